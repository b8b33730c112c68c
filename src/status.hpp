// The status line at the bottom of the window.
#pragma once

#include "engine/world.hpp"

namespace status {

// UI-pass system after the main UI: paints this pass's status line.
void draw(engine::World& world);

}  // namespace status
