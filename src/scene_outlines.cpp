// Truck and case outlines.
#include "scene_outlines.hpp"

namespace case_ {
void draw(engine::World&) {}
}
namespace truck {
void draw(engine::World&) {}
}
