// The pointer-button presses SDL's X11 backend drops, put back.
//
// SDL passes a press on only if it changes the button's state as SDL keeps
// it. A drag cut by another window taking the keyboard leaves that state
// wrong: SDL lets go of its pointer grab when the window loses the
// keyboard, the button is let go over the other window, and SDL never
// hears of the release. Back in the window, SDL takes the next press of the
// button for no change and drops it, and passes its release on: the
// program sees a release with no press (the click is lost), and the keys
// typed next go where the click was to have moved them from.
//
// SDL hands every X event over as a window system event just before its
// own handling of it, so the X event stream shows each press that reaches
// the window; one of a button SDL holds is one SDL is about to drop, and it
// goes back in at that point. The release that follows SDL passes on itself.
// A press SDL drops while it holds the button up (the click that gives an
// inactive window the keyboard, which SDL keeps from acting) stays dropped.
//
// This part knows only button numbers and the order of events; the SDL
// event filter that feeds it is in button_press_filter.cpp.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

class DroppedPresses {
public:
    // An X press or release of X button `x_button` reached SDL. Returns the
    // SDL button whose press SDL is about to drop: its press is to go in
    // here, before anything the event brings.
    std::optional<int> x_button(unsigned x_button, bool press);
    // Any other X event reached SDL.
    void x_event();
    // SDL's own button event (of the mouse, not of a touch), about to be
    // queued. Returns whether it goes on: a press of a button whose press
    // went in here already does not.
    bool sdl_button(int button, bool down);

    // SDL's numbers for X's buttons: the first three alike, X's 4 to 7 the
    // wheel (none), its 8 and 9 the extra buttons.
    static std::optional<int> sdl_button_of(unsigned x_button);

private:
    bool sdl_holds(int button) const;

    std::uint32_t sdl_down_ = 0;   // the buttons SDL holds down, one bit each
    std::optional<int> put_back_;  // put back for the X press just read
};

}  // namespace platform
