// The snapped move: placing, moving or copying cases by following the pointer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/world.hpp"

namespace snapped_move {

struct MovingCase {
    std::uint64_t index = 0;      // into placed
    glm::vec3 offset{0.0f};       // from the lead case's position when the move started
};

struct MovingSet {
    std::uint64_t lead = 0;       // index into placed of the case that follows the pointer
    std::vector<MovingCase> others;
};

struct SnappedMove {
    bool in_progress = false;
    std::optional<MovingSet> moving;
};

// Post-update line drawing of the moving cases at their candidate position.
void draw_preview(engine::World& world);

}  // namespace snapped_move
