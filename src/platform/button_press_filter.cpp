// The SDL event filter that feeds DroppedPresses.
//
// The filter sees each event as SDL queues it: the window system event of
// an X event comes just before the events SDL makes of it, so a press put
// back from inside the filter is queued in its place, before the release
// that follows. The filter chains to the ones installed before it (the
// pinch gestures' and the key releases' filters).
#include "platform/button_press_filter.hpp"

#include <optional>

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/button_presses.hpp"
#include "platform/event_filter.hpp"

// Xlib last: its macros (None, Bool, Status, ...) must not reach other headers.
#include <X11/Xlib.h>

namespace platform {

struct ButtonPressFilter::State {
    DroppedPresses presses;
    std::optional<EventFilterLink> link;
    Window x_window = 0;
    Uint32 window_id = 0;
    bool putting_back = false;

    void put_back(int button, const XButtonEvent& x) {
        SDL_Event down{};
        down.button.type = SDL_MOUSEBUTTONDOWN;
        down.button.windowID = window_id;
        down.button.which = 0;
        down.button.button = static_cast<Uint8>(button);
        down.button.state = SDL_PRESSED;
        down.button.clicks = 1;
        down.button.x = x.x;
        down.button.y = x.y;
        putting_back = true;
        SDL_PushEvent(&down);
        putting_back = false;
    }
};

namespace {

int SDLCALL button_press_filter(void* userdata, SDL_Event* event) {
    auto* state = static_cast<ButtonPressFilter::State*>(userdata);
    if (!state->putting_back) {
        if (event->type == SDL_SYSWMEVENT && event->syswm.msg && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
            const XEvent& xev = event->syswm.msg->msg.x11.event;
            if ((xev.type == ButtonPress || xev.type == ButtonRelease) && xev.xbutton.window == state->x_window) {
                // Pushed from inside this event's filter call, the press is
                // queued ahead of what SDL makes of the event.
                if (const auto dropped = state->presses.x_button(xev.xbutton.button, xev.type == ButtonPress))
                    state->put_back(*dropped, xev.xbutton);
            } else {
                state->presses.x_event();
            }
            if (!state->link->window_events_wanted_before()) return 0;
        } else if ((event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) &&
                   event->button.which != SDL_TOUCH_MOUSEID) {
            if (!state->presses.sdl_button(event->button.button, event->type == SDL_MOUSEBUTTONDOWN)) return 0;
        }
    }
    return state->link->pass_on(event);
}

}  // namespace

ButtonPressFilter::ButtonPressFilter(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    auto state = std::make_unique<State>();
    state->x_window = info.info.x11.window;
    state->window_id = SDL_GetWindowID(window);
    state->link.emplace(button_press_filter, state.get());
    state_ = std::move(state);
}

ButtonPressFilter::~ButtonPressFilter() = default;

}  // namespace platform
