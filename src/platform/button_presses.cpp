// Which presses SDL drops, read from the buttons SDL holds.
#include "platform/button_presses.hpp"

namespace platform {

namespace {

// SDL's own numbers go from 1 (left) to 5 (the second extra button).
constexpr int kButtons = 5;

std::uint32_t bit(int button) { return std::uint32_t{1} << static_cast<unsigned>(button - 1); }

}  // namespace

std::optional<int> DroppedPresses::sdl_button_of(unsigned x_button) {
    if (x_button >= 1 && x_button <= 3) return static_cast<int>(x_button);
    if (x_button >= 8 && x_button <= 9) return static_cast<int>(x_button) - 4;
    return std::nullopt;
}

bool DroppedPresses::sdl_holds(int button) const { return (sdl_down_ & bit(button)) != 0; }

std::optional<int> DroppedPresses::x_button(unsigned x_button, bool press) {
    put_back_.reset();
    const std::optional<int> button = sdl_button_of(x_button);
    if (!button || !press || !sdl_holds(*button)) return std::nullopt;
    put_back_ = button;
    return button;
}

void DroppedPresses::x_event() { put_back_.reset(); }

bool DroppedPresses::sdl_button(int button, bool down) {
    if (button < 1 || button > kButtons) return true;
    const bool doubled = down && put_back_ == button;
    put_back_.reset();
    if (down)
        sdl_down_ |= bit(button);
    else
        sdl_down_ &= ~bit(button);
    // SDL passing on a press of a button it held would be news; the one put
    // back stands for it.
    return !doubled;
}

}  // namespace platform
