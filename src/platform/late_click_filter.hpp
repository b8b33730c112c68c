// Puts the keys typed after a click that reached the window before it back
// behind it (platform/late_clicks.hpp tells when they do), from an SDL event
// filter on the window's X events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct SDL_Window;

namespace platform {

// Works while it lives, on an X11 window whose server has XInput 2;
// elsewhere (Wayland) it does nothing. Installed after the window's other
// filters, so that it sees first what they queue.
class LateClickFilter {
public:
    explicit LateClickFilter(SDL_Window* window);

    // What X has sent and SDL has not read yet: each such event (an XEvent)
    // handed to `look` with `arg`, none taken. On a window of SDL's own,
    // Xlib's queue.
    using Look = void (*)(const void* x_event, void* arg);
    using LookAhead = std::function<void(Look look, void* arg)>;
    // The filter on X window `x_window`, whose XInput 2 events come with
    // `xi_opcode`, for X events that reach SDL's queue by someone else's
    // hand (the tests'), with what is still to come seen through
    // `look_ahead`.
    LateClickFilter(unsigned long x_window, int xi_opcode, LookAhead look_ahead);

    ~LateClickFilter();
    LateClickFilter(const LateClickFilter&) = delete;
    LateClickFilter& operator=(const LateClickFilter&) = delete;

    bool active() const { return state_ != nullptr; }

    // Lets go of what waited for a press on its way for longer than the
    // limit, by the clock: keys typed during a press the window never gets
    // (one held on the window manager's frame) go on however long it is
    // held, whether or not another X event comes. Returns how many events
    // went into SDL's queue. The frame loop calls it after it read the
    // window's events.
    std::size_t check_clock();
    // How long, in milliseconds, until check_clock has something to let go
    // of; none while nothing waits. The frame loop waits for events no
    // longer than that.
    std::optional<std::uint32_t> next_check_ms() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform
