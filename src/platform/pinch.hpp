// Touchpad pinch gestures for the main window.
//
// SDL2 reports no pinch on Linux desktops, so on X11 the window selects the
// XInput 2.4 pinch gesture events itself and reads them from SDL's window
// system events. Each update becomes an engine::PinchGesture whose delta is
// the change of the logarithm of the gesture's scale, so that a whole pinch
// zooms by exactly the factor the fingers spread by.
#pragma once

#include <memory>

#include "engine/world.hpp"

struct SDL_Window;

namespace platform {

// Delivers the window's pinch gestures to `world` while it lives. Where the
// window system offers none (Wayland, an X server older than XInput 2.4) it
// does nothing.
class PinchGestures {
public:
    PinchGestures(SDL_Window* window, engine::World& world);
    ~PinchGestures();
    PinchGestures(const PinchGestures&) = delete;
    PinchGestures& operator=(const PinchGestures&) = delete;

    bool available() const { return state_ != nullptr; }

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform
