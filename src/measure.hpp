// The tape measure.
#pragma once

#include <optional>

#include <glm/vec3.hpp>

namespace measure {

struct TapeMeasure {
    bool active = false;
    std::optional<glm::vec3> start;
    std::optional<glm::vec3> end;
};

}  // namespace measure
