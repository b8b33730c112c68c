// The snapped move's preview outlines.
#include "snapped_move.hpp"

namespace snapped_move {

void draw_preview(engine::World&) {}

}  // namespace snapped_move
