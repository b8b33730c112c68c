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

#include <algorithm>
#include <cstdint>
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

// Notes a button event of the window that X has sent and SDL not read yet.
void look(const void* x_event, void* arg) {
    const auto* event = static_cast<const XEvent*>(x_event);
    auto* coming = static_cast<Coming*>(arg);
    if ((event->type == ButtonPress || event->type == ButtonRelease) && event->xbutton.window == coming->window &&
        !wheel(event->xbutton.button)) {
        if (!coming->button) coming->button = static_cast<LateClicks::Time>(event->xbutton.time);
    } else if (event->type == GenericEvent && event->xcookie.extension == coming->xi_opcode &&
               event->xcookie.evtype == XI_RawButtonPress) {
        coming->raw_press = true;
    }
}

// Xlib's queue seen through XCheckIfEvent, whose test takes no event.
struct XlibQueue {
    Display* display;
    void operator()(LateClickFilter::Look visit, void* arg) const {
        struct Visit {
            LateClickFilter::Look look;
            void* arg;
        } v{visit, arg};
        XEvent none;
        XCheckIfEvent(
            display, &none,
            [](Display*, XEvent* event, XPointer visit_arg) -> Bool {
                const auto* each = reinterpret_cast<const Visit*>(visit_arg);
                each->look(event, each->arg);
                return False;
            },
            reinterpret_cast<XPointer>(&v));
    }
};

}  // namespace

struct LateClickFilter::State {
    LateClicks clicks;
    std::deque<SDL_Event> waiting;
    std::optional<EventFilterLink> link;
    LateClickFilter::LookAhead look_ahead;
    ::Window x_window = 0;
    int xi_opcode = 0;
    // X's clock as read here: the time of the last raw button event read
    // (every press on its way came as one), and SDL's clock then.
    std::optional<LateClicks::Time> x_time;
    Uint64 x_time_read_at = 0;

    void x_clock(LateClicks::Time time) {
        x_time = time;
        x_time_read_at = SDL_GetTicks64();
    }
    // X's time now: the last one read and what has passed since by SDL's
    // clock, which runs at the same pace.
    std::optional<LateClicks::Time> x_now() const {
        if (!x_time) return std::nullopt;
        return static_cast<LateClicks::Time>(*x_time + (SDL_GetTicks64() - x_time_read_at));
    }

    static void queue(SDL_Event& event) { SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0); }

    std::size_t go_on(std::size_t count) {
        std::size_t queued = 0;
        for (; count > 0 && !waiting.empty(); --count, ++queued) {
            queue(waiting.front());
            waiting.pop_front();
        }
        return queued;
    }

    // Queues what no longer waits. Only what X has already sent is looked
    // at: a click whose press the window has had comes out of the window
    // manager's hold in one piece, press and release together.
    std::size_t go_on_ready() {
        if (waiting.empty()) return 0;
        Coming coming{x_window, xi_opcode, std::nullopt, false};
        look_ahead(look, &coming);
        return go_on(clicks.ready(coming.button, coming.raw_press));
    }

    std::size_t check_clock() {
        const std::optional<LateClicks::Time> now = x_now();
        if (waiting.empty() || !now) return 0;
        clicks.time_passed(*now);
        return go_on_ready();
    }

    std::optional<std::uint32_t> next_check_ms() const {
        const std::optional<LateClicks::Time> lost_at = clicks.first_lost_at();
        const std::optional<LateClicks::Time> now = x_now();
        if (waiting.empty() || !lost_at || !now) return std::nullopt;
        // Past the moment by one millisecond: a press is lost once it is
        // older than the limit.
        const auto left = static_cast<std::int32_t>(*lost_at - *now);
        return static_cast<std::uint32_t>(std::max(left, 0) + 1);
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
                    x_clock(static_cast<LateClicks::Time>(raw->time));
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
    if (!sdl_x11_backend_known()) return;
    Display* display = info.info.x11.display;
    int opcode = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error)) return;
    // Raw events go to the root window alone.
    if (!add_xi_events(display, DefaultRootWindow(display), {XI_RawButtonPress, XI_RawButtonRelease})) return;

    auto state = std::make_unique<State>();
    state->look_ahead = XlibQueue{display};
    state->x_window = info.info.x11.window;
    state->xi_opcode = opcode;
    state->link.emplace(late_click_filter, state.get());
    state_ = std::move(state);
}

LateClickFilter::LateClickFilter(unsigned long x_window, int xi_opcode, LookAhead look_ahead) {
    auto state = std::make_unique<State>();
    state->look_ahead = std::move(look_ahead);
    state->x_window = x_window;
    state->xi_opcode = xi_opcode;
    state->link.emplace(late_click_filter, state.get());
    state_ = std::move(state);
}

LateClickFilter::~LateClickFilter() = default;

std::size_t LateClickFilter::check_clock() { return state_ ? state_->check_clock() : 0; }

std::optional<std::uint32_t> LateClickFilter::next_check_ms() const {
    return state_ ? state_->next_check_ms() : std::nullopt;
}

}  // namespace platform
