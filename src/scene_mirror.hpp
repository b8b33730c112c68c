// The 3D mirror of the live document: a mesh entity per placed case and two
// surface entities per truck, compared and updated every frame.
#pragma once

#include "engine/world.hpp"

namespace case_ {
void sync_meshes(engine::World& world);
}
namespace truck {
void sync_surfaces(engine::World& world);
}
namespace view {
void sync_wireframe(engine::World& world);
}
