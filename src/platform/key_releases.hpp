// The key releases SDL's X11 backend drops, put back.
//
// X sends a held key's repeats as presses alone once the client asks for
// detectable auto-repeat, which SDL does; SDL still takes a release followed
// by a press of the same key within 2 ms for a repeat of a held key, drops
// the release and marks the press as a repeat. A key typed twice at full
// speed (a pasting tool, xdotool, a fast typist on a slow frame) meets that
// test whenever the program reads the window's events late: SDL looks ahead
// through all that is waiting. The program then sees the key held from the
// first press to the last release, and a second Tab, Backspace or digit of
// the pair changes nothing.
//
// SDL hands every X event over as a window system event just before its
// own handling of it, so the X event stream shows each release SDL got:
// one that was not followed by SDL's own release before the next X event
// was dropped, and goes back in at that point, before the press that made
// SDL drop it, which then counts as a press of its own.
//
// SDL also presses keys with no X press of its own: a modifier held when
// the window gets the keyboard, a press an input method passes straight
// on. Such a key's X key code is unknown until X shows it (and an X press
// an input method keeps, with no press from SDL, can lend its code to the
// wrong key). An unanswered release of an X key not known down may then be
// that key's, dropped, and the X key's next press tells: when SDL calls it
// a press of a key it holds, the release goes back in just before it.
//
// This part knows only key codes and the order of events; the SDL event
// filter that feeds it is in key_release_filter.cpp.
#pragma once

#include <optional>
#include <vector>

namespace platform {

class DroppedReleases {
public:
    // An X event reached SDL: a key press or release of X key code
    // `keycode`, or (with `key` false) any other event. Returns the SDL
    // scancode of a key whose release SDL dropped: its release is to go in
    // before anything the event brings.
    std::optional<int> x_event(bool key, bool press, unsigned keycode);
    // What becomes of one of SDL's own key events.
    struct Verdict {
        bool repeat = false;          // the repeat flag it is to carry
        bool put_back_first = false;  // the key's dropped release goes in just before it
    };
    // SDL's own key event, about to be queued. A press after a release put
    // back is a press of its own.
    Verdict sdl_key(bool down, int scancode, bool repeat);

private:
    struct Down {
        unsigned keycode = 0;  // 0: not yet known (X key codes start at 8)
        int scancode = 0;
    };

    // The unanswered X release, taken as dropped: the scancode of its key
    // if SDL reported that key down.
    std::optional<int> settle_release();
    // Takes `it`'s key as released here.
    int drop(std::vector<Down>::iterator it);
    bool held(unsigned keycode) const;

    std::vector<Down> down_;           // keys SDL reported down, by the X key code that pressed them
    std::optional<unsigned> release_;  // an X release SDL has not yet answered
    std::optional<unsigned> press_;    // the X press SDL's next key press belongs to
    std::vector<int> put_back_;        // scancodes released here whose next press SDL calls a repeat
    std::vector<unsigned> unmatched_;  // unanswered X releases of keys not known down, while SDL held some
    bool retap_ = false;               // press_ is of an X key in unmatched_
};

}  // namespace platform
