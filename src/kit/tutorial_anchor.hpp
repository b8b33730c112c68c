// The walkthrough's anchors and obstacles, as widgets outside the walkthrough
// module see them: a widget hands over its screen rectangle and the numbers
// of the steps that may point at it. Everything is kept with the GUI
// toolkit's context and stamped with the pass number, so a rectangle counts
// only in the pass that registered it and no resource is passed around.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include <imgui.h>

#include "engine/ui_rect.hpp"

namespace tutorial {

// Anchors, obstacles and the bubble are screen rectangles like every other.
using Rect = engine::UiRect;

inline Rect rect_of(ImVec2 min, ImVec2 max) { return {min.x, min.y, max.x, max.y}; }

// Stores the rectangle under every listed step (the last registration of a
// pass wins), adds it to the obstacles, and outlines it when the running
// walkthrough's step is one of the keys. An empty list only adds the obstacle.
void register_anchor(ImVec2 min, ImVec2 max, std::initializer_list<std::uint32_t> keys);
void register_obstacle(ImVec2 min, ImVec2 max);

// The anchor of a step registered in the current pass.
std::optional<Rect> current_anchor(std::uint32_t step);
// The obstacles registered in the current pass, in order.
std::vector<Rect> current_obstacles();

// The running step as the anchors see it, set by the walkthrough's progress
// code each frame: it decides which widget is outlined.
void set_highlighted_step(std::optional<std::uint32_t> step);

}  // namespace tutorial
