// The keys typed after a click that a window manager held reach the program
// behind the click, in the order of X's times, and nothing else changes
// order. The X events below come in the order SDL reads them, as read off a
// real X server under openbox for a click on a field and digits typed at
// once after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/late_clicks.hpp"

namespace late_clicks_test {

using Time = platform::LateClicks::Time;

Time time_of(const std::string& word) { return static_cast<Time>(std::stoul(word.substr(word.find('@') + 1))); }

// Events as they reach the event filter, one word each. X events: "r+B@T"
// and "r-B@T" a raw press and release of button B at time T, "x+@T" and
// "x-@T" a press and release of the window's, "k@T" a key's press or
// release, "f" the window losing the keyboard, "o" any other X event; "|"
// marks how far X had sent its events when SDL read the one before it.
// SDL's own events: "d" and "u" its button press and release, any other
// word a keyboard event (a key going down or up, text). Returns the SDL
// events in the order they reach the queue, as the filter feeds them.
std::string handed(const std::string& events) {
    std::vector<std::string> words;
    std::istringstream in(events);
    for (std::string w; in >> w;) words.push_back(w);

    platform::LateClicks clicks;
    std::deque<std::string> waiting;
    std::string out;
    const auto queue = [&](const std::string& w) { out += (out.empty() ? "" : " ") + w; };
    const auto go_on = [&](std::size_t n) {
        for (; n > 0 && !waiting.empty(); --n) {
            queue(waiting.front());
            waiting.pop_front();
        }
    };
    // What the filter finds in Xlib's queue after word i.
    const auto go_on_ready = [&](std::size_t i) {
        if (waiting.empty()) return;
        std::optional<Time> coming;
        bool raw_press = false;
        for (std::size_t j = i + 1; j < words.size() && words[j] != "|"; ++j) {
            const std::string& w = words[j];
            if (w[0] == 'x' && !coming) coming = time_of(w);
            if (w.rfind("r+", 0) == 0) raw_press = true;
        }
        go_on(clicks.ready(coming, raw_press));
    };

    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "|") continue;
        const bool x_event = w == "f" || w == "o" || w.find('@') != std::string::npos;
        if (x_event) {
            clicks.button_made();
            if (w[0] == 'r') clicks.raw_button(static_cast<unsigned>(w[2] - '0'), w[1] == '+', time_of(w));
            if (w[0] == 'x') clicks.window_button(w[1] == '+', time_of(w));
            if (w[0] == 'k') clicks.time_passed(time_of(w));
            if (w == "f") go_on(clicks.keyboard_lost());
            go_on_ready(i);
            if (w[0] == 'k') clicks.key(time_of(w));
        } else if (w == "d" || w == "u") {
            clicks.button_made();
            queue(w);
            go_on_ready(i);
        } else if (clicks.waits()) {
            waiting.push_back(w);
        } else {
            queue(w);
        }
    }
    return out;
}

TEST(LateClicks, KeysTypedAfterAHeldClickGoBehindItAndNothingElseMoves) {
    struct Case {
        const char* name;
        const char* events;
        const char* handed;
    };
    const Case cases[] = {
        // The window manager holds the press and the release until it has
        // raised the window; "12" typed at once reaches the window first,
        // within the click's millisecond and after it.
        {"a held click, then 12", "r+1@10 k@10 +1 t1 k@10 -1 k@11 +2 t2 k@11 -2 | x+@10 d r-1@10 x-@10 u",
         "d u +1 t1 -1 +2 t2 -2"},
        // Keys typed while the button was still down go between its press
        // and its release.
        {"a held press, keys, then the release", "r+1@10 k@11 +1 t1 k@12 -1 | x+@10 d r-1@20 x-@20 u k@21 +2",
         "d +1 t1 -1 u +2"},
        {"keys before a click no one holds, and after it",
         "k@5 +a k@6 -a r+1@10 x+@10 d r-1@12 x-@12 u k@13 +1 t1 k@13 -1", "+a -a d u +1 t1 -1"},
        {"Ctrl held from before a held click to after it", "k@9 +ctrl r+1@10 k@11 -ctrl | x+@10 d r-1@10 x-@10 u",
         "+ctrl d u -ctrl"},
        // The window manager lets the second press go only after the first
        // click has gone, and holds it in turn.
        {"a held double click, then 1",
         "r+1@10 k@12 +1 t1 k@12 -1 | x+@10 d r-1@10 x-@10 u r+1@11 | x+@11 d r-1@11 x-@11 u", "d u d u +1 t1 -1"},
        // A click on the window manager's frame, or one it keeps for itself:
        // what waited goes on when the button is let go.
        {"a click that went elsewhere", "r+1@10 k@10 +1 t1 k@11 -1 r-1@12 k@13 +2", "+1 t1 -1 +2"},
        {"a click that gave another window the keyboard", "r+1@10 k@10 +1 f r-1@11", "+1"},
        // SDL drops the click that activates the window: nothing is made of
        // its press or release, and the keys go on at the next X event.
        {"a held click SDL drops", "r+1@10 k@10 +1 | x+@10 r-1@10 x-@10 o", "+1"},
        // The key release put back as the press is read (SDL had dropped it)
        // is of the key event before the click.
        {"a key's release put back at the click's press", "k@10 +1 k@10 r+1@11 x+@11 -1 d r-1@11 x-@11 u", "+1 -1 d u"},
        {"a press whose raw release never came", "r+1@10 k@10 +1 k@5011 +2", "+1 +2"},
        {"a held click as X's clock wraps round", "r+1@4294967295 k@0 +1 | x+@4294967295 d r-1@0 x-@0 u", "d u +1"},
    };
    for (const Case& c : cases) EXPECT_EQ(handed(c.events), c.handed) << c.name;
}

}  // namespace late_clicks_test
