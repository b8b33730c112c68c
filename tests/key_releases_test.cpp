// The releases SDL's X11 backend drops from keys typed at full speed are put
// back in their place, and nothing else changes: the X events and SDL's own
// key events below are as SDL delivered them, read off a real X server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_releases.hpp"

namespace key_releases_test {

// One event as it reaches the filter: an X event (a key's press or release
// by X key code, or another kind), or SDL's key event (by scancode).
struct Step {
    enum Kind { XPress, XRelease, XOther, Down, Repeat, Up } kind;
    int code = 0;
};

constexpr int kTabKeycode = 23, kOneKeycode = 10, kBackspaceKeycode = 22;
constexpr int kTab = 43, kOne = 30, kBackspace = 42;

// What the program is handed: "down N", "repeat N" and "up N" by scancode.
std::vector<std::string> seen(const std::vector<Step>& steps) {
    platform::DroppedReleases releases;
    std::vector<std::string> out;
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::XPress:
            case Step::XRelease:
            case Step::XOther:
                if (auto up = releases.x_event(s.kind != Step::XOther, s.kind == Step::XPress,
                                               static_cast<unsigned>(s.code)))
                    out.push_back("up " + std::to_string(*up));
                break;
            case Step::Down:
            case Step::Repeat: {
                const bool repeat = releases.sdl_key(true, s.code, s.kind == Step::Repeat);
                out.push_back((repeat ? "repeat " : "down ") + std::to_string(s.code));
                break;
            }
            case Step::Up:
                releases.sdl_key(false, s.code, false);
                out.push_back("up " + std::to_string(s.code));
                break;
        }
    }
    return out;
}

std::string down(int s) { return "down " + std::to_string(s); }
std::string repeat(int s) { return "repeat " + std::to_string(s); }
std::string up(int s) { return "up " + std::to_string(s); }

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

TEST(KeyReleases, PutsBackWhatSdlDropsAndNothingElse) {
    const std::vector<Case> cases = {
        // "Tab 1 1 Tab" typed at full speed: SDL dropped the first Tab's
        // release (the second Tab's press was in the queue within 2 ms) and
        // the first 1's, and called the second presses repeats.
        {"Tab 1 1 Tab at full speed",
         {{Step::XPress, kTabKeycode}, {Step::Down, kTab}, {Step::XRelease, kTabKeycode},
          {Step::XPress, kOneKeycode}, {Step::Down, kOne}, {Step::XRelease, kOneKeycode},
          {Step::XPress, kOneKeycode}, {Step::Repeat, kOne}, {Step::XRelease, kOneKeycode}, {Step::Up, kOne},
          {Step::XPress, kTabKeycode}, {Step::Repeat, kTab}, {Step::XRelease, kTabKeycode}, {Step::Up, kTab}},
         {down(kTab), up(kTab), down(kOne), up(kOne), down(kOne), up(kOne), down(kTab), up(kTab)}},
        // A held key: X sends its repeats as presses alone.
        {"Backspace held",
         {{Step::XPress, kBackspaceKeycode}, {Step::Down, kBackspace}, {Step::XPress, kBackspaceKeycode},
          {Step::Repeat, kBackspace}, {Step::XOther, 0}, {Step::XPress, kBackspaceKeycode},
          {Step::Repeat, kBackspace}, {Step::XRelease, kBackspaceKeycode}, {Step::Up, kBackspace}},
         {down(kBackspace), repeat(kBackspace), repeat(kBackspace), up(kBackspace)}},
        // A key pressed, then held after a release SDL dropped: only the
        // first press after the release is a press of its own.
        {"tapped, then held",
         {{Step::XPress, kOneKeycode}, {Step::Down, kOne}, {Step::XRelease, kOneKeycode},
          {Step::XPress, kOneKeycode}, {Step::Repeat, kOne}, {Step::XPress, kOneKeycode}, {Step::Repeat, kOne},
          {Step::XRelease, kOneKeycode}, {Step::Up, kOne}},
         {down(kOne), up(kOne), down(kOne), repeat(kOne), up(kOne)}},
        // The window lost the keyboard: SDL releases what it holds by itself,
        // and a release X sends later for a key SDL no longer holds is none
        // that SDL dropped.
        {"keyboard lost while a key is down",
         {{Step::XPress, kOneKeycode}, {Step::Down, kOne}, {Step::XOther, 0}, {Step::Up, kOne},
          {Step::XRelease, kOneKeycode}, {Step::XOther, 0}},
         {down(kOne), up(kOne)}},
        // A release of a key pressed before the window had the keyboard:
        // SDL never reported it down.
        {"release of a key pressed elsewhere",
         {{Step::XRelease, kTabKeycode}, {Step::XPress, kOneKeycode}, {Step::Down, kOne},
          {Step::XRelease, kOneKeycode}, {Step::Up, kOne}},
         {down(kOne), up(kOne)}},
    };
    for (const Case& c : cases) EXPECT_EQ(seen(c.steps), c.expected) << c.name;
}

}  // namespace key_releases_test
