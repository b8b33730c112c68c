// The presses SDL's X11 backend drops for a button it wrongly holds are put
// back in their place, and nothing else changes: the X events and SDL's own
// button events below are in the order SDL delivers them, as read off a
// real X server for the drag cut by another window.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/button_presses.hpp"

namespace button_presses_test {

// Events as they reach the filter, one word each: "x+B" and "x-B" an X
// press and release of X button B, "x" another X event (a motion, the
// keyboard lost or gained); "dB" and "uB" SDL's own press and release of
// SDL button B. Returns what the program is handed, in SDL's words.
std::string seen(const std::string& events) {
    platform::DroppedPresses presses;
    std::istringstream in(events);
    std::string word, out;
    const auto hand = [&](char kind, int button) {
        out += (out.empty() ? "" : " ") + std::string(1, kind) + std::to_string(button);
    };
    while (in >> word) {
        if (word[0] == 'x') {
            if (word.size() == 1) {
                presses.x_event();
            } else if (const auto down =
                           presses.x_button(static_cast<unsigned>(std::stoi(word.substr(2))), word[1] == '+')) {
                hand('d', *down);
            }
            continue;
        }
        const int button = std::stoi(word.substr(1));
        if (presses.sdl_button(button, word[0] == 'd')) hand(word[0], button);
    }
    return out;
}

TEST(ButtonPresses, PutsBackWhatSdlDropsForAButtonItHoldsAndNothingElse) {
    struct Case {
        const char* name;
        const char* events;
        const char* handed;
    };
    const Case cases[] = {
        {"a click", "x+1 d1 x-1 u1", "d1 u1"},
        // The drag's release went to the window that took the keyboard; SDL
        // still holds the button, drops the next press and passes its
        // release on. The click after it is a click again.
        {"a drag cut by another window, then two clicks", "x+1 d1 x x x x+1 x-1 u1 x x+1 d1 x-1 u1", "d1 d1 u1 d1 u1"},
        // The same with nothing between: the pointer came back by a jump.
        {"a cut drag, then a click at once", "x+1 d1 x x+1 x-1 u1", "d1 d1 u1"},
        // Held after the press: the press is in before any motion comes.
        {"a cut drag, then a drag", "x+1 d1 x x+1 x x x-1 u1", "d1 d1 u1"},
        // The click that gives an inactive window the keyboard: SDL drops
        // both its press and its release on purpose.
        {"the click that activates the window", "x x+1 x-1 x", ""},
        {"a cut drag of the right button, then a left click and a right one", "x+3 d3 x x+1 d1 x-1 u1 x+3 x-3 u3",
         "d3 d1 u1 d3 u3"},
        // X's buttons 4 to 7 are the wheel, which SDL reports as such.
        {"the wheel turned during a cut drag", "x+1 d1 x x+4 x-4 x+5 x-5 x+1 x-1 u1", "d1 d1 u1"},
        // X's 8 and 9 are SDL's extra buttons 4 and 5.
        {"a cut drag of an extra button", "x+8 d4 x x+8 x-8 u4", "d4 d4 u4"},
        // SDL let go of the button by itself: it passes the next press on.
        {"a button SDL released with no release from X", "x+1 d1 x u1 x x+1 d1 x-1 u1", "d1 u1 d1 u1"},
        // Should SDL ever pass on a press of a button it holds, the press
        // put back already stands for it.
        {"a press SDL passes on though it held the button", "x+1 d1 x x+1 d1 x-1 u1", "d1 d1 u1"},
    };
    for (const Case& c : cases) EXPECT_EQ(seen(c.events), c.handed) << c.name;
}

}  // namespace button_presses_test
