// Puts the keys typed after a click that reached the window before it back
// behind it (platform/late_clicks.hpp tells when they do), from an SDL event
// filter on the window's X events.
#pragma once

#include <memory>

struct SDL_Window;

namespace platform {

// Works while it lives, on an X11 window whose server has XInput 2;
// elsewhere (Wayland) it does nothing. Installed after the window's other
// filters, so that it sees first what they queue.
class LateClickFilter {
public:
    explicit LateClickFilter(SDL_Window* window);
    ~LateClickFilter();
    LateClickFilter(const LateClickFilter&) = delete;
    LateClickFilter& operator=(const LateClickFilter&) = delete;

    bool active() const { return state_ != nullptr; }

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform
