// The start-up scene (lights, the selection line group, the first render
// entities) and the floor grid.
#pragma once

#include "engine/world.hpp"

// The line group of selection outlines.
inline constexpr const char* kSelectionOutline = "SelectionOutline";

// Start-up system.
void setup(engine::World& world);
// Post-update system: the floor grid under the visible floor.
void draw_grid(engine::World& world);
