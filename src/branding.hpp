// The product logo: window icon and the mark painted over the 3D view.
#pragma once

#include "engine/world.hpp"

namespace branding {

// Start-up system; the window icon is left to the desktop on this platform.
void set_app_icon(engine::World& world);

}  // namespace branding
