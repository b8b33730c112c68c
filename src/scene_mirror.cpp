// The mesh mirror of the scene.
#include "scene_mirror.hpp"

namespace case_ {
void sync_meshes(engine::World&) {}
}
namespace truck {
void sync_surfaces(engine::World&) {}
}
namespace view {
void sync_wireframe(engine::World&) {}
}
