// The window's SDL event filters, one chain: SDL keeps a single filter, so
// each one installed remembers the one before it, passes on what it does
// not take, and puts it back when it goes.
//
// Three of them (the key releases', the button presses' and the late
// clicks') mend what SDL 2.26's X11 backend does with X's events: which
// releases it drops for repeats (a release and a press of one key within
// 2 ms), which presses it drops for a button it holds, that it hands each X
// event over as a window system event just before the events it makes of
// it, that it gives a button event the place where it last had the
// pointer, and that a key's events and its text come of one X event. None
// of that is promised by SDL's interface; another version may do any of it
// otherwise, and a filter mending it then would break what it mends. They
// act only on the SDL they were written for, read at run time (the
// program may be run with another SDL than it was built with).
#pragma once

#include <cstdio>

#include <SDL.h>

namespace platform {

// The SDL whose X11 backend the window's X11 filters were written for.
inline constexpr int kFilteredSdlMajor = 2;
inline constexpr int kFilteredSdlMinor = 26;

// Whether the SDL the program runs with is that one; says once on the
// error output when it is not, and the filters then stay off.
inline bool sdl_x11_backend_known() {
    SDL_version v;
    SDL_GetVersion(&v);
    const bool known = v.major == kFilteredSdlMajor && v.minor == kFilteredSdlMinor;
    static bool told = false;
    if (!known && !told) {
        told = true;
        std::fprintf(stderr, "SDL %d.%d.%d: the mends of the window's X11 input, written for SDL %d.%d, are off.\n",
                     v.major, v.minor, v.patch, kFilteredSdlMajor, kFilteredSdlMinor);
    }
    return known;
}

class EventFilterLink {
public:
    // Installs `filter` ahead of the filter installed before, and asks SDL
    // for the window system events (the X events) while it lives.
    EventFilterLink(SDL_EventFilter filter, void* userdata) {
        window_events_wanted_before_ = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) == SDL_ENABLE;
        if (!SDL_GetEventFilter(&previous_filter_, &previous_userdata_)) {
            previous_filter_ = nullptr;
            previous_userdata_ = nullptr;
        }
        SDL_SetEventFilter(filter, userdata);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    ~EventFilterLink() {
        SDL_EventState(SDL_SYSWMEVENT, window_events_wanted_before_ ? SDL_ENABLE : SDL_DISABLE);
        SDL_SetEventFilter(previous_filter_, previous_userdata_);
    }
    EventFilterLink(const EventFilterLink&) = delete;
    EventFilterLink& operator=(const EventFilterLink&) = delete;

    // What the filters installed before this one make of `event`: 1 to
    // queue it, 0 to drop it.
    int pass_on(SDL_Event* event) const { return previous_filter_ ? previous_filter_(previous_userdata_, event) : 1; }
    // Whether anything before this filter asked for window system events;
    // if not, the filter drops those it has read, so that they neither fill
    // the queue nor wake the idle frame loop.
    bool window_events_wanted_before() const { return window_events_wanted_before_; }

private:
    SDL_EventFilter previous_filter_ = nullptr;
    void* previous_userdata_ = nullptr;
    bool window_events_wanted_before_ = false;
};

}  // namespace platform
