// Puts back the pointer-button presses SDL's X11 backend drops
// (platform/button_presses.hpp tells when it does), and gives SDL's button
// events the places X gave them, from an SDL event filter on the window's X
// events.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;

namespace platform {

// Works while it lives, on an X11 window; elsewhere (Wayland) it does
// nothing.
class ButtonPressFilter {
public:
    explicit ButtonPressFilter(SDL_Window* window);
    // The same for X window `x_window`, SDL's window `window_id`, whose X
    // events reach SDL's queue by someone else's hand (the tests').
    ButtonPressFilter(unsigned long x_window, std::uint32_t window_id);
    ~ButtonPressFilter();
    ButtonPressFilter(const ButtonPressFilter&) = delete;
    ButtonPressFilter& operator=(const ButtonPressFilter&) = delete;

    bool active() const { return state_ != nullptr; }

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform
