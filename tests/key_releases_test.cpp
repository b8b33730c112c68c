// The releases SDL's X11 backend drops from keys typed at full speed are put
// back in their place, and nothing else changes: the X events and SDL's own
// key events below are as SDL delivered them, read off a real X server.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/key_releases.hpp"

namespace key_releases_test {

// Events as they reach the filter, one word each: "x+K" and "x-K" an X press
// and release of X key code K, "x" another X event; "dS", "rS" and "uS"
// SDL's press, repeat and release of scancode S. Returns what the program
// is handed, in SDL's words.
std::string seen(const std::string& events) {
    platform::DroppedReleases releases;
    std::istringstream in(events);
    std::string word, out;
    const auto hand = [&](char kind, int scancode) {
        out += (out.empty() ? "" : " ") + std::string(1, kind) + std::to_string(scancode);
    };
    while (in >> word) {
        if (word[0] == 'x') {
            const bool key = word.size() > 1;
            const auto keycode = key ? static_cast<unsigned>(std::stoi(word.substr(2))) : 0u;
            if (auto up = releases.x_event(key, key && word[1] == '+', keycode)) hand('u', *up);
            continue;
        }
        const int scancode = std::stoi(word.substr(1));
        if (word[0] == 'u') {
            releases.sdl_key(false, scancode, false);
            hand('u', scancode);
        } else {
            const auto verdict = releases.sdl_key(true, scancode, word[0] == 'r');
            if (verdict.put_back_first) hand('u', scancode);
            hand(verdict.repeat ? 'r' : 'd', scancode);
        }
    }
    return out;
}

// X key codes 23 (Tab), 10 (1) and 22 (Backspace); SDL scancodes 43, 30
// and 42 for the same keys.
TEST(KeyReleases, PutsBackWhatSdlDropsAndNothingElse) {
    struct Case {
        const char* name;
        const char* events;
        const char* handed;
    };
    const Case cases[] = {
        // "Tab 1 1 Tab" typed at full speed: SDL dropped the first Tab's
        // release (the second Tab's press was in the queue within 2 ms) and
        // the first 1's, and called the second presses repeats.
        {"Tab 1 1 Tab at full speed", "x+23 d43 x-23 x+10 d30 x-10 x+10 r30 x-10 u30 x+23 r43 x-23 u43",
         "d43 u43 d30 u30 d30 u30 d43 u43"},
        // A held key: X sends its repeats as presses alone.
        {"Backspace held", "x+22 d42 x+22 r42 x x+22 r42 x-22 u42", "d42 r42 r42 u42"},
        // Tapped, then held after a release SDL dropped: only the first press
        // after the release is a press of its own.
        {"tapped, then held", "x+10 d30 x-10 x+10 r30 x+10 r30 x-10 u30", "d30 u30 d30 r30 u30"},
        // A press an input method took reaches SDL with no X event of its
        // own, after the release SDL dropped for it.
        {"presses through an input method", "x+10 d30 x-10 r30 x-10 r30 x-10 u30", "d30 u30 d30 u30 d30 u30"},
        // The window lost the keyboard: SDL releases what it holds by itself,
        // and a release X sends later for a key SDL no longer holds is none
        // that SDL dropped.
        {"keyboard lost while a key is down", "x+10 d30 x u30 x-10 x", "d30 u30"},
        // A release of a key pressed before the window had the keyboard:
        // SDL never reported it down.
        {"release of a key pressed elsewhere", "x-23 x+10 d30 x-10 u30", "d30 u30"},
        // SDL looks ahead past other keys' events for the press that makes it
        // drop a release; an input method passed the release of one of them
        // straight on, with no X event of its own. 1's release still waits.
        {"another key's release between", "x+10 d30 x+23 d43 x-10 u43 x+10 r30 x-10 u30", "d30 d43 u43 u30 d30 u30"},
        // Shift (X 50, SDL 225) held as the window got the keyboard: SDL
        // presses it on its own, then drops the release of a quick re-tap.
        {"modifier held into the window, tapped again", "x d225 x-50 x+50 r225 x-50 u225", "d225 u225 d225 u225"},
        // The same with other keys' events between the release and the
        // press; the key's X code is known from then on.
        {"modifier re-tapped past another key", "x d225 x-50 x+10 d30 x+50 r225 x-10 u30 x-50 x+50 r225 x-50 u225",
         "d225 d30 u225 d225 u30 u225 d225 u225"},
        // A press an input method passed straight on, then a quick re-tap.
        {"re-tap of a key an input method pressed", "d30 x-10 x+10 r30 x-10 u30", "d30 u30 d30 u30"},
        // A release of some other key that goes unanswered while a key SDL
        // pressed on its own is down says nothing about that key.
        {"own press held, other releases", "x d225 x-23 x+10 d30 x-10 u30 x+23 d43 x-50 u225", "d225 d30 u30 d43 u225"},
        // An X key held by SDL's own press repeats: those stay repeats.
        {"key pressed on its own, held", "x d30 x+10 r30 x+10 r30 x-10 u30", "d30 r30 r30 u30"},
    };
    for (const Case& c : cases) EXPECT_EQ(seen(c.events), c.handed) << c.name;
}

// A model of SDL's X11 keyboard handling, fed random streams of keys typed
// by someone and read late: SDL reads what waits in the queue in one go,
// drops a release when a press of the same X key follows anywhere in what
// waits within 2 ms, and calls a press of a key it holds a repeat. What the
// filter hands on is checked against what was typed: every quick re-tap
// SDL reports comes as a release and a press of its own, and nothing else
// changes.
namespace model {

struct Key {
    unsigned keycode;
    int scancode;
    bool modifier;
};
// Tab, 1 and the left Shift.
constexpr std::array<Key, 3> keys{{{23, 43, false}, {10, 30, false}, {50, 225, true}}};

// An input method either keeps some presses (SDL reports none, though the
// window system event reached the filter), or takes one key's presses
// before SDL hands them over and passes them on to SDL straight, with no
// window system event (and now and then a release of another key); one
// setup does one or the other.
enum class Streams { plain, input_method_keeps, input_method_passes, focus };

struct XEvent {
    enum Kind { press, release, focus_out, focus_in } kind;
    int key = 0;
    unsigned time = 0;  // ms
    // taken: an input method keeps the press, SDL reports none; passed: an
    // input method hands the event to SDL straight on, with no window
    // system event of its own.
    enum Route { normal, taken, passed } route = normal;
    std::array<bool, keys.size()> held{};  // at focus_in: the keys down on the keyboard
};

struct Typed {
    std::vector<XEvent> events;
    std::vector<std::size_t> reads;  // where SDL reads the queue: the events before each wait in it
};

Typed type(std::mt19937& random, Streams streams) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    Typed typed;
    std::array<bool, keys.size()> held{};
    bool focused = true;
    unsigned time = 0;
    const int passed_key = pick(2);  // Tab or 1
    const auto send = [&](XEvent::Kind kind, int key) {
        if (!focused) return;
        XEvent e{kind, key, time};
        if (streams == Streams::input_method_keeps && kind == XEvent::press && !keys[key].modifier && chance(0.2))
            e.route = XEvent::taken;
        if (streams == Streams::input_method_passes && (kind == XEvent::press ? key == passed_key : chance(0.2)))
            e.route = XEvent::passed;
        typed.events.push_back(e);
    };
    const int steps = 4 + pick(24);
    for (int step = 0; step < steps; ++step) {
        time += chance(0.6) ? static_cast<unsigned>(pick(2)) : 2u + static_cast<unsigned>(pick(40));
        if (!typed.events.empty() && chance(0.15)) typed.reads.push_back(typed.events.size());
        if (streams == Streams::focus && chance(0.15)) {
            focused = !focused;
            time += 5;
            XEvent e{focused ? XEvent::focus_in : XEvent::focus_out, 0, time};
            e.held = held;
            typed.events.push_back(e);
            continue;
        }
        const int key = streams == Streams::focus && chance(0.5) ? 2 : pick(static_cast<int>(keys.size()));
        if (!held[key]) {
            held[key] = true;
            send(XEvent::press, key);
        } else if (!keys[key].modifier && chance(0.25)) {
            send(XEvent::press, key);  // the server's repeat of a held key
        } else if (chance(0.5)) {
            send(XEvent::release, key);  // a re-tap at full speed
            time += static_cast<unsigned>(pick(2));
            send(XEvent::press, key);
        } else {
            held[key] = false;
            send(XEvent::release, key);
        }
    }
    typed.reads.push_back(typed.events.size());
    return typed;
}

// SDL's keyboard state, the filter as the event filter drives it, and what
// the program is handed.
struct Run {
    platform::DroppedReleases releases;
    std::array<bool, keys.size()> sdl_down{};
    std::array<bool, keys.size()> passed_down{};  // the event filter's record of presses
    std::array<bool, keys.size()> handed_down{};
    std::array<bool, keys.size()> dropped{};  // SDL dropped a release and reported nothing of the key since
    int retaps = 0;
    std::string words;
    std::string fault;

    static int key_of(int scancode) {
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (keys[k].scancode == scancode) return static_cast<int>(k);
        return 0;
    }
    void word(const std::string& w) { words += (words.empty() ? "" : " ") + w; }
    void fail(const std::string& what, int key) {
        if (fault.empty()) fault = what + " (scancode " + std::to_string(keys[key].scancode) + ") after\n  " + words;
    }
    void put_back(int key) {
        if (!passed_down[key]) return;
        passed_down[key] = false;
        if (!dropped[key]) fail("a release put back that SDL never dropped", key);
        handed_down[key] = false;
    }
    void x(bool key, bool press, int k) {
        const unsigned keycode = key ? keys[k].keycode : 0u;
        word(key ? std::string(press ? "x+" : "x-") + std::to_string(keycode) : "x");
        if (const auto up = releases.x_event(key, press, keycode)) put_back(key_of(*up));
    }
    void sdl(bool down, int key) {
        const int scancode = keys[key].scancode;
        bool repeat = false;
        if (down) {
            repeat = sdl_down[key];
            sdl_down[key] = true;
        } else {
            if (!sdl_down[key]) return;  // SDL passes on no release of a key it does not hold
            sdl_down[key] = false;
        }
        word(std::string(1, down ? (repeat ? 'r' : 'd') : 'u') + std::to_string(scancode));
        const auto verdict = releases.sdl_key(down, scancode, repeat);
        if (verdict.put_back_first) put_back(key);
        passed_down[key] = down;
        if (!down) {
            handed_down[key] = false;
            dropped[key] = false;
            return;
        }
        if (dropped[key]) {
            ++retaps;
            if (handed_down[key] || verdict.repeat) fail("a quick re-tap handed on as the key held", key);
            dropped[key] = false;
        } else if (verdict.repeat != repeat) {
            fail(repeat ? "a held key's repeat handed on as a press" : "a press handed on as a repeat", key);
        }
        handed_down[key] = true;
    }

    void read(const std::vector<XEvent>& queue, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const XEvent& e = queue[i];
            switch (e.kind) {
                case XEvent::focus_out:
                    x(false, false, 0);
                    for (std::size_t k = 0; k < keys.size(); ++k) sdl(false, static_cast<int>(k));
                    break;
                case XEvent::focus_in:
                    // SDL takes the keyboard's state: modifiers held are
                    // pressed, keys it holds that are up released.
                    x(false, false, 0);
                    for (std::size_t k = 0; k < keys.size(); ++k) {
                        if (e.held[k] && keys[k].modifier && !sdl_down[k]) sdl(true, static_cast<int>(k));
                        if (!e.held[k] && sdl_down[k]) sdl(false, static_cast<int>(k));
                    }
                    break;
                case XEvent::press:
                    if (e.route != XEvent::passed) x(true, true, e.key);
                    if (e.route != XEvent::taken) sdl(true, e.key);
                    break;
                case XEvent::release: {
                    if (e.route == XEvent::passed) {
                        sdl(false, e.key);
                        break;
                    }
                    x(true, false, e.key);
                    bool repeat_follows = false;
                    for (std::size_t j = i + 1; j < to; ++j)
                        if (queue[j].kind == XEvent::press && queue[j].key == e.key && queue[j].time - e.time < 2)
                            repeat_follows = true;
                    if (!repeat_follows)
                        sdl(false, e.key);
                    else if (sdl_down[e.key])
                        dropped[e.key] = true;
                    break;
                }
            }
        }
    }
};

}  // namespace model

TEST(KeyReleases, EveryQuickRetapSurvivesRandomStreams) {
    struct Kind {
        const char* name;
        model::Streams streams;
    };
    const Kind kinds[] = {
        {"plain", model::Streams::plain},
        {"an input method keeping presses", model::Streams::input_method_keeps},
        {"an input method passing keys on", model::Streams::input_method_passes},
        {"focus changes with a modifier held", model::Streams::focus},
    };
    constexpr int streams_each = 30000;
    for (std::size_t kind = 0; kind < std::size(kinds); ++kind) {
        int ran = 0, retaps = 0, lost = 0;
        for (int n = 0; n < streams_each; ++n) {
            const unsigned seed = static_cast<unsigned>(kind * 1000000 + n);
            std::mt19937 random(seed);
            const model::Typed typed = model::type(random, kinds[kind].streams);
            model::Run run;
            std::size_t from = 0;
            for (const std::size_t to : typed.reads) {
                run.read(typed.events, from, to);
                from = to;
            }
            ++ran;
            retaps += run.retaps;
            if (run.fault.empty()) continue;
            if (lost++ == 0) ADD_FAILURE() << kinds[kind].name << ", seed " << seed << ": " << run.fault;
        }
        std::cout << kinds[kind].name << ": " << ran << " streams, " << retaps << " quick re-taps checked, " << lost
                  << " streams wrong\n";
        EXPECT_EQ(lost, 0) << kinds[kind].name;
        // Streams that never drop a release would prove nothing.
        EXPECT_GT(retaps, streams_each / 10) << kinds[kind].name;
    }
}

}  // namespace key_releases_test
