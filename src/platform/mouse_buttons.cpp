/*
 * Maps SDL button numbers to the engine's buttons through a stateless switch.
 */
#include "platform/mouse_buttons.hpp"

namespace platform {

std::optional<engine::MouseButton> program_button(int sdl_button) {
    switch (sdl_button) {
        case kSdlButtonLeft: return engine::MouseButton::Left;
        case kSdlButtonMiddle: return engine::MouseButton::Middle;
        case kSdlButtonRight: return engine::MouseButton::Right;
        // Zero and negative numbers also end here, as 0 does.
        default: return std::nullopt;
    }
}

}  // namespace platform
