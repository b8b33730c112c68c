// The guided walkthroughs: their state and the overlay drawn last in the UI pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/world.hpp"

namespace tutorial {

enum class TutorialState { Off, Invited, Running };

struct Tutorial {
    TutorialState state = TutorialState::Off;
    std::uint32_t track = 0;  // 0: Basics
    std::uint32_t first_step = 0;
    std::uint32_t step = 0;
    std::optional<std::filesystem::path> marker_path;  // "Haulvane/tutorial-v1"
    std::uint64_t baseline_loads = 0;
    std::uint64_t baseline_saves = 0;
};

// Builds the walkthrough's start state from the marker file and the option.
Tutorial initial_tutorial(const std::optional<std::filesystem::path>& roaming, bool first_launch);

// UI-pass system, last in the chain.
void draw(engine::World& world);

}  // namespace tutorial
