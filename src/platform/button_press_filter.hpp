// Puts back the pointer-button presses SDL's X11 backend drops
// (platform/button_presses.hpp tells when it does), from an SDL event filter
// on the window's X events.
#pragma once

#include <memory>

struct SDL_Window;

namespace platform {

// Works while it lives, on an X11 window; elsewhere (Wayland) it does
// nothing.
class ButtonPressFilter {
public:
    explicit ButtonPressFilter(SDL_Window* window);
    ~ButtonPressFilter();
    ButtonPressFilter(const ButtonPressFilter&) = delete;
    ButtonPressFilter& operator=(const ButtonPressFilter&) = delete;

    bool active() const { return state_ != nullptr; }

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform
