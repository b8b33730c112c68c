// The SDL event filter that feeds LateClicks and keeps the keyboard events
// that wait.
//
// The filter sees each event as SDL is about to queue it: the window system
// event of an X event comes just before the events SDL makes of it. It is
// installed last, so it runs first: what the filters before it make of an
// event (a key release put back, a press put back) comes back through it
// from inside their call, in its place, and what it keeps from the queue
// they have already counted as queued. What waits goes into the queue later
// by SDL_PeepEvents, which the filters do not see again.
#include "platform/late_click_filter.hpp"

#include <deque>
#include <optional>

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/event_filter.hpp"
#include "platform/late_clicks.hpp"

// Xlib last: its macros (None, Bool, Status, ...) must not reach other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "platform/xinput_select.hpp"

namespace platform {

namespace {

// X's buttons 4 to 7 are the wheel, which SDL reports as no button.
bool wheel(unsigned x_button) { return x_button >= 4 && x_button <= 7; }

// The button events of the window that X has sent and SDL not yet read.
struct Coming {
    ::Window window = 0;
    int xi_opcode = 0;
    std::optional<LateClicks::Time> button;
    bool raw_press = false;
};

// Looks at each event waiting in Xlib's queue and takes none.
Bool look(Display*, XEvent* event, XPointer arg) {
    auto* coming = reinterpret_cast<Coming*>(arg);
    if ((event->type == ButtonPress || event->type == ButtonRelease) && event->xbutton.window == coming->window &&
        !wheel(event->xbutton.button)) {
        if (!coming->button) coming->button = static_cast<LateClicks::Time>(event->xbutton.time);
    } else if (event->type == GenericEvent && event->xcookie.extension == coming->xi_opcode &&
               event->xcookie.evtype == XI_RawButtonPress) {
        coming->raw_press = true;
    }
    return False;
}

}  // namespace

struct LateClickFilter::State {
    LateClicks clicks;
    std::deque<SDL_Event> waiting;
    std::optional<EventFilterLink> link;
    Display* display = nullptr;
    ::Window x_window = 0;
    int xi_opcode = 0;

    static void queue(SDL_Event& event) { SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0); }

    void go_on(std::size_t count) {
        for (; count > 0 && !waiting.empty(); --count) {
            queue(waiting.front());
            waiting.pop_front();
        }
    }

    // Queues what no longer waits. Only what X has already sent is looked
    // at: a click whose press the window has had comes out of the window
    // manager's hold in one piece, press and release together.
    void go_on_ready() {
        if (waiting.empty()) return;
        Coming coming{x_window, xi_opcode, std::nullopt, false};
        XEvent none;
        XCheckIfEvent(display, &none, look, reinterpret_cast<XPointer>(&coming));
        go_on(clicks.ready(coming.button, coming.raw_press));
    }

    void x_event(const XEvent& xev) {
        // SDL makes its event of an X event before it reads the next.
        clicks.button_made();
        switch (xev.type) {
            case GenericEvent:
                if (xev.xcookie.extension == xi_opcode && xev.xcookie.data &&
                    (xev.xcookie.evtype == XI_RawButtonPress || xev.xcookie.evtype == XI_RawButtonRelease)) {
                    const auto* raw = static_cast<const XIRawEvent*>(xev.xcookie.data);
                    const auto button = static_cast<unsigned>(raw->detail);
                    if (!wheel(button))
                        clicks.raw_button(button, xev.xcookie.evtype == XI_RawButtonPress,
                                          static_cast<LateClicks::Time>(raw->time));
                }
                break;
            case ButtonPress:
            case ButtonRelease:
                if (xev.xbutton.window == x_window && !wheel(xev.xbutton.button))
                    clicks.window_button(xev.type == ButtonPress, static_cast<LateClicks::Time>(xev.xbutton.time));
                break;
            case KeyPress:
            case KeyRelease: clicks.time_passed(static_cast<LateClicks::Time>(xev.xkey.time)); break;
            case FocusOut:
                // The keys typed before it were the window's.
                if (xev.xfocus.window == x_window) go_on(clicks.keyboard_lost());
                break;
            default: break;
        }
        go_on_ready();
    }

    // After the filters before this one have seen the X event: a key
    // release they put back there is of the key event before it, and SDL's
    // own events of this one come next.
    void x_event_seen(const XEvent& xev) {
        if (xev.type == KeyPress || xev.type == KeyRelease) clicks.key(static_cast<LateClicks::Time>(xev.xkey.time));
    }
};

namespace {

int SDLCALL late_click_filter(void* userdata, SDL_Event* event) {
    auto* state = static_cast<LateClickFilter::State*>(userdata);
    switch (event->type) {
        case SDL_SYSWMEVENT: {
            const XEvent* xev = event->syswm.msg && event->syswm.msg->subsystem == SDL_SYSWM_X11
                                    ? &event->syswm.msg->msg.x11.event
                                    : nullptr;
            if (xev) state->x_event(*xev);
            const int kept = state->link->window_events_wanted_before() ? state->link->pass_on(event) : 0;
            if (xev) state->x_event_seen(*xev);
            return kept;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            if (state->link->pass_on(event) == 0) return 0;
            if (!state->clicks.waits()) return 1;
            state->waiting.push_back(*event);
            return 0;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event->button.which == SDL_TOUCH_MOUSEID) break;
            if (state->link->pass_on(event) == 0) return 0;
            state->clicks.button_made();
            if (!state->clicks.any_waiting()) return 1;
            // Ahead of what waited for it.
            LateClickFilter::State::queue(*event);
            state->go_on_ready();
            return 0;
        default: break;
    }
    return state->link->pass_on(event);
}

}  // namespace

LateClickFilter::LateClickFilter(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    int opcode = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error)) return;
    // Raw events go to the root window alone.
    if (!add_xi_events(display, DefaultRootWindow(display), {XI_RawButtonPress, XI_RawButtonRelease})) return;

    auto state = std::make_unique<State>();
    state->display = display;
    state->x_window = info.info.x11.window;
    state->xi_opcode = opcode;
    state->link.emplace(late_click_filter, state.get());
    state_ = std::move(state);
}

LateClickFilter::~LateClickFilter() = default;

}  // namespace platform
