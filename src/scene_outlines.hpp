// Outlines of trucks and cases drawn as lines in the 3D view.
#pragma once

#include "engine/world.hpp"

namespace case_ {
void draw(engine::World& world);
}
namespace truck {
void draw(engine::World& world);
}
