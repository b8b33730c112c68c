// The windowed frame loop: an SDL2 window with an OpenGL 3.3 core context,
// SDL events turned into the engine's input state and messages, and the
// engine's render data and the GUI drawn after every frame.
#pragma once

#include "engine/app.hpp"

namespace platform {

// Opens the main window and runs frames until the application exits.
// Returns the process exit status.
int run(engine::App& app);

}  // namespace platform
