// The window's own SDL event filters, as the program installs them, fed X
// events and SDL's own events through SDL's real event queue, with no X
// server: what reaches the queue is what the program reads.
//
// The keys typed after a click that a window manager held reach the program
// behind the click, in the order of X's times, and nothing else changes
// order; a press and its release go at the places X gives them. The X
// events below come in the order SDL reads them, as read off a real X
// server under openbox; SDL's own events are the ones SDL 2.26's X11
// backend makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/button_press_filter.hpp"
#include "platform/late_click_filter.hpp"
#include "platform/late_clicks.hpp"

// Xlib last: its macros (None, Bool, Status, ...) must not reach other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace late_clicks_test {

using Time = platform::LateClicks::Time;

constexpr ::Window kXWindow = 0x400006;
constexpr Uint32 kWindowId = 1;
constexpr int kXiOpcode = 131;

// SDL's event queue, alone: no window, no video.
class WindowFilters : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

struct Place {
    int x = 0;
    int y = 0;
};

// "@T" and ":X,Y" at the end of a word: its time and its place.
Time time_of(const std::string& word) {
    const auto at = word.find('@');
    return at == std::string::npos ? 0 : static_cast<Time>(std::stoul(word.substr(at + 1)));
}
std::optional<Place> place_of(const std::string& word) {
    const auto colon = word.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto comma = word.find(',', colon);
    return Place{std::stoi(word.substr(colon + 1, comma - colon - 1)), std::stoi(word.substr(comma + 1))};
}
std::string stem(const std::string& word) { return word.substr(0, word.find_first_of("@:")); }

// An X event, and the raw event it points at if it is one.
struct XRecord {
    XEvent event{};
    XIRawEvent raw{};
};

// Events as they reach the window's filters, one word each. X events:
// "r+B@T" and "r-B@T" a raw press and release of button B at time T, "x+@T"
// and "x-@T" a press and release of the window's (":X,Y" after it: at that
// place), "k@T" a key's press or release, "f" the window losing the
// keyboard, "o" any other X event; "|" marks how far X had sent its events
// when SDL read the one before it. SDL's own events: "d" and "u" its press
// and release of the left button (":X,Y": the place SDL gives it), any other
// word a keyboard event: "+K" and "-K" key K down and up, "tK" its text.
class Feed {
public:
    Feed()
        : presses_(kXWindow, kWindowId),
          late_(kXWindow, kXiOpcode, [this](auto look, void* arg) { look_ahead(look, arg); }) {}

    platform::LateClickFilter& late() { return late_; }

    // Hands SDL the events, one after the other, as its X11 backend would.
    void push(const std::string& events) {
        words_.clear();
        std::istringstream in(events);
        for (std::string w; in >> w;) words_.push_back(w);
        x_.assign(words_.size(), XRecord{});
        for (std::size_t i = 0; i < words_.size(); ++i) x_[i] = x_event(words_[i]);
        for (XRecord& r : x_)
            if (r.event.type == GenericEvent) r.event.xcookie.data = &r.raw;
        for (reading_ = 0; reading_ < words_.size(); ++reading_) push_word(reading_);
    }

    // The events in the order they reached SDL's queue, taken from it;
    // buttons with their places when `places` is set.
    std::string take(bool places = false) {
        std::string out;
        const auto hand = [&](const std::string& w) { out += (out.empty() ? "" : " ") + w; };
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            switch (ev.type) {
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    std::string b = ev.type == SDL_MOUSEBUTTONDOWN ? "d" : "u";
                    if (places) b += ":" + std::to_string(ev.button.x) + "," + std::to_string(ev.button.y);
                    hand(b);
                    break;
                }
                case SDL_TEXTINPUT: hand(std::string("t") + ev.text.text); break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    hand((ev.type == SDL_KEYDOWN ? "+" : "-") + names_.at(static_cast<std::size_t>(ev.key.keysym.sym)));
                    break;
                default: hand("?"); break;
            }
        }
        return out;
    }

private:
    // What X has sent and SDL not read yet, after the event being read.
    void look_ahead(platform::LateClickFilter::Look look, void* arg) {
        for (std::size_t j = reading_ + 1; j < words_.size() && words_[j] != "|"; ++j)
            if (x_[j].event.type != 0) look(&x_[j].event, arg);
    }

    static XRecord x_event(const std::string& w) {
        XRecord r;
        XEvent& e = r.event;
        if (w[0] == 'r') {
            e.xcookie.type = GenericEvent;
            e.xcookie.extension = kXiOpcode;
            e.xcookie.evtype = w[1] == '+' ? XI_RawButtonPress : XI_RawButtonRelease;
            r.raw.type = GenericEvent;
            r.raw.evtype = e.xcookie.evtype;
            r.raw.detail = w[2] - '0';
            r.raw.time = time_of(w);
        } else if (w[0] == 'x') {
            e.xbutton.type = w[1] == '+' ? ButtonPress : ButtonRelease;
            e.xbutton.window = kXWindow;
            e.xbutton.button = Button1;
            e.xbutton.time = time_of(w);
            const Place at = place_of(w).value_or(Place{});
            e.xbutton.x = at.x;
            e.xbutton.y = at.y;
        } else if (w[0] == 'k') {
            e.xkey.type = KeyPress;
            e.xkey.window = kXWindow;
            e.xkey.time = time_of(w);
        } else if (w == "f") {
            e.xfocus.type = FocusOut;
            e.xfocus.window = kXWindow;
            e.xfocus.mode = NotifyNormal;
        } else if (w == "o") {
            e.xproperty.type = PropertyNotify;
            e.xproperty.window = kXWindow;
        }
        return r;
    }

    void push_word(std::size_t i) {
        const std::string& w = words_[i];
        if (w == "|") return;
        SDL_Event ev{};
        if (x_[i].event.type != 0) {
            SDL_SysWMmsg msg{};
            SDL_VERSION(&msg.version);
            msg.subsystem = SDL_SYSWM_X11;
            msg.msg.x11.event = x_[i].event;
            ev.syswm.type = SDL_SYSWMEVENT;
            ev.syswm.msg = &msg;
            SDL_PushEvent(&ev);
            return;
        }
        if (stem(w) == "d" || stem(w) == "u") {
            ev.button.type = w[0] == 'd' ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            ev.button.windowID = kWindowId;
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.state = w[0] == 'd' ? SDL_PRESSED : SDL_RELEASED;
            const Place at = place_of(w).value_or(Place{});
            ev.button.x = at.x;
            ev.button.y = at.y;
        } else if (w[0] == 't') {
            ev.text.type = SDL_TEXTINPUT;
            SDL_strlcpy(ev.text.text, w.c_str() + 1, sizeof(ev.text.text));
        } else {
            ev.key.type = w[0] == '+' ? SDL_KEYDOWN : SDL_KEYUP;
            ev.key.keysym.sym = static_cast<SDL_Keycode>(names_.size());
            names_.push_back(w.substr(1));
        }
        SDL_PushEvent(&ev);
    }

    // In the program's order: the key releases' filter (not here) first,
    // then the presses', then the late clicks', which runs first.
    platform::ButtonPressFilter presses_;
    platform::LateClickFilter late_;
    std::vector<std::string> words_;
    std::vector<XRecord> x_;
    std::size_t reading_ = 0;
    std::vector<std::string> names_;  // the keys, by their number in SDL's events
};

std::string handed(const std::string& events, bool places = false) {
    Feed feed;
    feed.push(events);
    return feed.take(places);
}

struct Case {
    const char* name;
    const char* events;
    const char* handed;
};

TEST_F(WindowFilters, KeysTypedAfterAHeldClickGoBehindItAndNothingElseMoves) {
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
        // The press already sent when the key is read: the key waits for
        // it though its X event is not read yet.
        {"a press X has sent, then a key", "r+1@10 k@11 +1 x+@10 d | r-1@12 x-@12 u", "d +1 u"},
        // A click on the window manager's frame, or one it keeps for itself:
        // what waited goes on when the button is let go.
        {"a click that went elsewhere", "r+1@10 k@10 +1 t1 k@11 -1 r-1@12 k@13 +2", "+1 t1 -1 +2"},
        {"a click that gave another window the keyboard", "r+1@10 k@10 +1 f", "+1"},
        // SDL drops the click that activates the window: nothing is made of
        // its press or release, and the keys go on at the next X event.
        {"a held click SDL drops", "r+1@10 k@10 +1 | x+@10 r-1@10 x-@10 o", "+1"},
        // The key release put back as the press is read (SDL had dropped it)
        // is of the key event before the click.
        {"a key's release put back at the click's press", "k@10 +1 k@10 r+1@11 x+@11 -1 d r-1@11 x-@11 u", "+1 -1 d u"},
        // A press held on the window manager's frame: the keys typed half a
        // second after it wait no longer than the limit, here read off the
        // next key's time.
        {"a press held on the frame, keys, then one past the limit", "r+1@10 k@500 +1 k@511 +2", "+1 +2"},
        // X's buttons 4 to 7 are the wheel: no click comes of them.
        {"a wheel turn", "r+4@10 k@11 +1 t1", "+1 t1"},
        // The button let go before the window manager let the press go:
        // the raw release is read first, with the window's press and
        // release sent behind it; a key typed between the two waits for the
        // press, the earliest of what X has sent.
        {"a held click let go before it reached the window", "r+1@10 k@15 +1 | r-1@20 x+@10 d x-@20 u", "d +1 u"},
        {"a held click as X's clock wraps round", "r+1@4294967295 k@0 +1 | x+@4294967295 d r-1@0 x-@0 u", "d u +1"},
    };
    for (const Case& c : cases) EXPECT_EQ(handed(c.events), c.handed) << c.name;
}

TEST_F(WindowFilters, KeysBehindAPressTheWindowNeverGetsGoOnByTheClock) {
    // A press held on the window manager's frame, and a key typed during it:
    // no other X event comes, yet the key goes on once the press has been
    // on its way for the limit.
    Feed feed;
    EXPECT_EQ(feed.late().next_check_ms(), std::nullopt);
    feed.push("r+1@10 k@20 +1 t1");
    EXPECT_EQ(feed.take(), "");
    const std::optional<std::uint32_t> first = feed.late().next_check_ms();
    ASSERT_TRUE(first);
    EXPECT_LE(*first, platform::LateClicks::kLongestWait + 1);
    std::size_t went = 0;
    const Uint64 end = SDL_GetTicks64() + 30'000;
    while (went == 0 && SDL_GetTicks64() < end) {
        const std::optional<std::uint32_t> next = feed.late().next_check_ms();
        ASSERT_TRUE(next);
        SDL_Delay(std::min<std::uint32_t>(*next, 20));
        went = feed.late().check_clock();
    }
    EXPECT_EQ(went, 2u);
    EXPECT_EQ(feed.take(), "+1 t1");
    EXPECT_EQ(feed.late().next_check_ms(), std::nullopt) << "nothing waits any more";
    // Keys typed later go on at once.
    feed.push("k@30 -1");
    EXPECT_EQ(feed.take(), "-1");
}

TEST_F(WindowFilters, ButtonsGoAtThePlacesXGivesThem) {
    const Case cases[] = {
        // SDL's places and X's alike: nothing changes.
        {"a click", "x+@10:40,50 d:40,50 x-@11:40,50 u:40,50", "d:40,50 u:40,50"},
        // A drag in the view, cut by another window taking the keyboard;
        // the button is let go over that window, and SDL never hears of
        // it. The keyboard comes back, the pointer jumps onto a field and
        // clicks: SDL drops the press as one of a button it holds, and
        // gives the release the place where the pointer left the window.
        {"a click after a cut drag and a jump back",
         "x+@10:120,160 d:120,160 o o f o o x+@20:1137,187 x-@21:1137,187 u:-3,170", "d:120,160 d:1137,187 u:1137,187"},
        // SDL had the pointer elsewhere: after a jump into the window it
        // takes the crossing's place for the one it had, and drops the
        // motion to it.
        {"a click after a jump into the window", "o o x+@10:600,300 d:20,-4 x-@11:600,300 u:20,-4",
         "d:600,300 u:600,300"},
    };
    for (const Case& c : cases) EXPECT_EQ(handed(c.events, true), c.handed) << c.name;
}

}  // namespace late_clicks_test
