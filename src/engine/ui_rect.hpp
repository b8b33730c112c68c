// A rectangle on the screen in logical points, y downward: what the panels
// leave free, a widget's or a modal's area, a walkthrough anchor. Plain
// data without the GUI toolkit, so model and view code can hold one.
#pragma once

#include <glm/vec2.hpp>

namespace engine {

struct UiRect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;

    float width() const { return max_x - min_x; }
    float height() const { return max_y - min_y; }
    bool contains(glm::vec2 p) const { return p.x >= min_x && p.x < max_x && p.y >= min_y && p.y < max_y; }
    bool operator==(const UiRect&) const = default;
};

}  // namespace engine
