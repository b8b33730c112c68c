// The window's SDL event filters, one chain: SDL keeps a single filter, so
// each one installed remembers the one before it, passes on what it does
// not take, and puts it back when it goes.
#pragma once

#include <SDL.h>

namespace platform {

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
