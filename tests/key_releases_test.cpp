// The releases SDL's X11 backend drops from keys typed at full speed are put
// back in their place, and nothing else changes: the X events and SDL's own
// key events below are as SDL delivered them, read off a real X server.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
    };
    for (const Case& c : cases) EXPECT_EQ(seen(c.events), c.handed) << c.name;
}

}  // namespace key_releases_test
