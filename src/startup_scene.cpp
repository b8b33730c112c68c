// The start-up scene and the floor grid.
#include "startup_scene.hpp"

#include "engine/render.hpp"

void setup(engine::World& world) {
    auto& group = world.resource<engine::LineGroups>().group(kSelectionOutline);
    group.config.width = 4.0f;
    group.config.depth_bias = -0.0001f;
}

void draw_grid(engine::World&) {}
