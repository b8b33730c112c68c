// Pinch gestures from XInput 2.4 on SDL's X11 window.
//
// SDL hands every X event to the application as a window system event, but
// the data of an XInput event is freed as soon as SDL's own handling of it
// returns; it can only be read from inside an event filter. The filter also
// drops the window system events that are not gestures, so that they neither
// fill the queue nor wake the idle frame loop (SDL sees the raw pointer motion
// of the whole screen); a gesture event is let through to wake the loop for
// the frame that shows it.
#include "platform/pinch.hpp"

#include <cmath>
#include <optional>

#include <SDL.h>
#include <SDL_syswm.h>

#include "engine/input.hpp"
#include "platform/event_filter.hpp"

// Xlib last: its macros (None, Bool, Status, ...) must not reach other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "platform/xinput_select.hpp"

namespace platform {

#if defined(XI_GesturePinchBegin)

struct PinchGestures::State {
    engine::World* world = nullptr;
    Display* display = nullptr;
    ::Window window = 0;
    int xi_opcode = 0;
    double last_scale = 1.0;
    std::optional<EventFilterLink> link;

    // Returns whether the event was one of the window's pinch gestures.
    bool handle(const SDL_SysWMmsg& msg) {
        if (msg.subsystem != SDL_SYSWM_X11) return false;
        const XEvent& xev = msg.msg.x11.event;
        if (xev.type != GenericEvent || xev.xcookie.extension != xi_opcode || !xev.xcookie.data) return false;
        const int type = xev.xcookie.evtype;
        if (type != XI_GesturePinchBegin && type != XI_GesturePinchUpdate && type != XI_GesturePinchEnd) return false;
        const auto* e = static_cast<const XIGesturePinchEvent*>(xev.xcookie.data);
        if (e->event != window) return false;
        if (type == XI_GesturePinchBegin) {
            last_scale = e->scale > 0.0 ? e->scale : 1.0;
            return true;
        }
        if (e->scale > 0.0 && std::isfinite(e->scale)) {
            const double delta = std::log(e->scale / last_scale);
            last_scale = e->scale;
            if (delta != 0.0) world->send(engine::PinchGesture{static_cast<float>(delta)});
        }
        if (type == XI_GesturePinchEnd) last_scale = 1.0;
        return true;
    }
};

namespace {

int SDLCALL pinch_filter(void* userdata, SDL_Event* event) {
    auto* state = static_cast<PinchGestures::State*>(userdata);
    if (event->type == SDL_SYSWMEVENT && event->syswm.msg) {
        if (state->handle(*event->syswm.msg)) return 1;
        if (!state->link->window_events_wanted_before()) return 0;
    }
    return state->link->pass_on(event);
}

}  // namespace

PinchGestures::PinchGestures(SDL_Window* window, engine::World& world) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;

    int opcode = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error)) return;
    // Gestures need 2.4; the server answers with the highest version it has.
    int major = 2, minor = 4;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 4)) return;
    if (!add_xi_events(display, info.info.x11.window,
                       {XI_GesturePinchBegin, XI_GesturePinchUpdate, XI_GesturePinchEnd}))
        return;

    auto state = std::make_unique<State>();
    state->world = &world;
    state->display = display;
    state->window = info.info.x11.window;
    state->xi_opcode = opcode;
    state->link.emplace(pinch_filter, state.get());
    state_ = std::move(state);
}

PinchGestures::~PinchGestures() = default;

#else  // XInput headers without gestures

struct PinchGestures::State {};
PinchGestures::PinchGestures(SDL_Window*, engine::World&) {}
PinchGestures::~PinchGestures() = default;

#endif

}  // namespace platform
