// Colour images to the machine: the GUI's textures as OpenGL textures, and
// the window icon.
#pragma once

#include "engine/textures.hpp"

struct SDL_Window;

namespace platform {

// Uploads the images loaded since the last call and frees the textures no
// handle holds any more. Needs the GL context current; call it before the
// GUI's draw data is rendered.
void upload_gui_textures(engine::Textures& textures);
// Frees every uploaded texture; the GL context must still be current.
void release_gui_textures(engine::Textures& textures);

// Sets the window's icon from an RGBA image; an empty image does nothing.
void set_window_icon(SDL_Window* window, const engine::ColorImage& image);

}  // namespace platform
