// The status line.
#include "status.hpp"

namespace status {

void draw(engine::World&) {}

}  // namespace status
