// The SDL event filter that feeds DroppedPresses.
//
// The filter sees each event as SDL queues it: the window system event of
// an X event comes just before the events SDL makes of it, so a press put
// back from inside the filter is queued in its place, before the release
// that follows. The filter chains to the ones installed before it (the
// pinch gestures' and the key releases' filters).
//
// SDL gives a button event the place where it last had the pointer, not the
// one X reports for the press or release. The two differ after the pointer
// came back into the window in one jump: SDL takes the crossing's place as
// the one it had and drops the motion there as no motion, so it keeps the
// place where the pointer left, outside the window. A click there (a
// remote desktop, a pen, a touch screen, a drag cut by another window and
// the pointer thrown back) would press at one place and release at
// another, and make no click. Each button event goes at X's place instead.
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
    // Where X had the window's button event just read; SDL's event of it
    // comes next.
    std::optional<SDL_Point> x_place;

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
            state->x_place.reset();
            if ((xev.type == ButtonPress || xev.type == ButtonRelease) && xev.xbutton.window == state->x_window) {
                // Pushed from inside this event's filter call, the press is
                // queued ahead of what SDL makes of the event.
                if (const auto dropped = state->presses.x_button(xev.xbutton.button, xev.type == ButtonPress))
                    state->put_back(*dropped, xev.xbutton);
                state->x_place = SDL_Point{xev.xbutton.x, xev.xbutton.y};
            } else {
                state->presses.x_event();
            }
            if (!state->link->window_events_wanted_before()) return 0;
        } else if ((event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) &&
                   event->button.which != SDL_TOUCH_MOUSEID) {
            if (!state->presses.sdl_button(event->button.button, event->type == SDL_MOUSEBUTTONDOWN)) return 0;
            if (state->x_place) {
                event->button.x = state->x_place->x;
                event->button.y = state->x_place->y;
            }
        }
    }
    return state->link->pass_on(event);
}

}  // namespace

ButtonPressFilter::ButtonPressFilter(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (!sdl_x11_backend_known()) return;
    auto state = std::make_unique<State>();
    state->x_window = info.info.x11.window;
    state->window_id = SDL_GetWindowID(window);
    state->link.emplace(button_press_filter, state.get());
    state_ = std::move(state);
}

ButtonPressFilter::ButtonPressFilter(unsigned long x_window, std::uint32_t window_id) {
    auto state = std::make_unique<State>();
    state->x_window = x_window;
    state->window_id = window_id;
    state->link.emplace(button_press_filter, state.get());
    state_ = std::move(state);
}

ButtonPressFilter::~ButtonPressFilter() = default;

}  // namespace platform
