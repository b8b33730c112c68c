// Load-bar mirror and outlines.
#include "load_bar.hpp"

namespace load_bar {

void sync_meshes(engine::World&) {}
void draw(engine::World&) {}

}  // namespace load_bar
