// Load bars on e-track rails: their move state, mirror and outlines.
#pragma once

#include "engine/world.hpp"

namespace load_bar {

struct BarMove {
    bool active = false;  // a load-bar move or gizmo drag is in progress
};

// Post-update systems.
void sync_meshes(engine::World& world);
void draw(engine::World& world);

}  // namespace load_bar
