// Which of the program's pointer buttons an SDL button is.
#pragma once

#include <optional>

#include "engine/input.hpp"

namespace platform {

// SDL's numbers of the mouse buttons (SDL_BUTTON_LEFT and the rest); kept
// here as numbers so that the mapping runs without SDL, in the tests.
inline constexpr int kSdlButtonLeft = 1;
inline constexpr int kSdlButtonMiddle = 2;
inline constexpr int kSdlButtonRight = 3;

// The program's button for SDL's `sdl_button`; none for the extra buttons
// (back and forward, SDL's 4 and 5) and any button above them, which have
// no meaning here: they do nothing rather than act as another.
std::optional<engine::MouseButton> program_button(int sdl_button);

}  // namespace platform
