// Anchor registration for the walkthrough overlay. Until the walkthrough
// keeps its anchors, registering one has no effect.
#include "tutorial_anchor.hpp"

namespace tutorial {

void register_anchor(ImVec2, ImVec2, std::initializer_list<std::uint32_t>) {}

}  // namespace tutorial
