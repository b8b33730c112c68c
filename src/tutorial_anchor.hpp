// The walkthrough's anchor registration, as widgets outside the walkthrough
// module see it: a widget hands over its screen rectangle and the anchor keys
// of the steps that may point at it.
#pragma once

#include <cstdint>
#include <initializer_list>

#include <imgui.h>

namespace tutorial {

void register_anchor(ImVec2 min, ImVec2 max, std::initializer_list<std::uint32_t> keys);

}  // namespace tutorial
