// Keys typed after a click that reach the window before it, put back behind
// it.
//
// A window manager that acts on a click inside a window (openbox, xfwm,
// metacity and others focus and raise it on the press) holds the pointer
// from the press on: X keeps the press, and every pointer event after it,
// until the window manager lets them go on to the window. The keyboard is
// not held, so keys typed meanwhile reach the window first. A click on a
// number field and digits typed at once after it (a fast hand, a pasting
// tool, a window manager that answers late on a loaded machine) arrive as
// digits typed before the click: they go wherever the keyboard was, and the
// field the click opens never sees them.
//
// X still tells the true order. Every press reaches the root window at once
// as a raw event (XInput 2), whatever holds the pointer, and each X event
// carries the server's time, which a held press and release keep. So while
// a press is on its way, the keyboard's events wait; each goes on once every
// button event of the window from before it in time has gone: one typed
// after the click's release goes behind the release, one typed while the
// button was still down behind the press. A press that never reaches the
// window (a click on another window, on the window manager's frame) ends
// with its raw release, and what waited for it goes on at that point.
//
// This part knows only times and the order of events; the SDL event filter
// that feeds it, and keeps what waits, is in late_click_filter.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace platform {

class LateClicks {
public:
    // X's server time in milliseconds; it wraps round after 49 days.
    using Time = std::uint32_t;

    // Longest a press may stay on its way before it is taken for lost: keys
    // wait no longer than this behind a press the window never gets (one on
    // the window manager's frame held still, one on a dock that takes no
    // keyboard, one whose raw release never comes). A window manager lets
    // a click go within a few milliseconds on an idle machine, and within
    // 112 ms at the latest of 30 clicks with 48 busy loops on the core of
    // the X server and the window manager; half a second is four times that
    // and still short of what a typist takes for a hang.
    static constexpr Time kLongestWait = 500;

    // A raw press or release of pointer button `button` (X's number before
    // any mapping, as raw events give it) at `time`.
    void raw_button(unsigned button, bool press, Time time);
    // A press or release of the window's own from X at `time`: SDL's event of
    // it comes next, and what waits for it goes on after that.
    void window_button(bool press, Time time);
    // SDL's event of that press or release is going into the queue, or the
    // next X event came without one (SDL dropped it).
    void button_made() { making_.reset(); }
    // An X event at `time`: a press on its way since longer than
    // kLongestWait is taken for lost.
    void time_passed(Time now);
    // A key's X press or release at `time`: SDL's events of it (the key, its
    // text) come next.
    void key(Time time);
    // Whether SDL's next keyboard event (of the last key) waits: when it is
    // of a key typed after a press on its way or after the button event SDL
    // is about to make, and while anything else waits, so that none
    // overtakes another.
    bool waits();
    // How many of the waiting events go on now, oldest first: those from
    // before every press on its way, the window's button event SDL is about
    // to make and `coming`, the earliest button event of the window X has
    // sent that SDL has not read yet. With `raw_press_coming`, a raw press is
    // among those, whose time is not known yet: nothing goes before it.
    std::size_t ready(std::optional<Time> coming, bool raw_press_coming);
    // The window lost the keyboard: no press is on its way to it any more,
    // and every waiting event goes on now. Returns how many.
    std::size_t keyboard_lost();

    bool any_waiting() const { return !waiting_.empty(); }
    // When the earliest press on its way is taken for lost, by X's clock;
    // none while no press is on its way.
    std::optional<Time> first_lost_at() const;

private:
    struct Press {
        unsigned button = 0;
        Time time = 0;
    };

    // The earliest of the presses on their way and the button event SDL is
    // to make.
    std::optional<Time> first_button() const;

    std::vector<Press> on_the_way_;  // raw presses the window has not had yet
    std::optional<Time> making_;     // the window's button event SDL is to make
    std::deque<Time> waiting_;       // the times of the keyboard events that wait
    Time last_key_ = 0;
};

}  // namespace platform
