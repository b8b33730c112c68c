// The status line at the bottom of the window: a per-pass record of the mode
// or tool's title, message and key hint, written by the main UI and the
// tools and painted after the main UI.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/gui.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/world.hpp"

namespace status {

struct StatusLine {
    std::string title;
    std::string message;
    std::string hint;
    engine::Layer layer;
    engine::UiRect rect;
    std::uint64_t pass = 0;
};

inline constexpr engine::UiId kStatusLineId = engine::ui_id("status_line");

// Stores the base record of this pass, replacing the previous one.
void store_status_line(engine::GuiState& gui, StatusLine line);
// Replaces the three texts of this pass's record; no effect without one.
void set_status_hint(engine::GuiState& gui, std::string_view title, std::string_view message, std::string_view hint);
// This pass's record, if one was stored in it.
const StatusLine* current_status_line(engine::GuiState& gui);

// UI-pass system after the main UI: paints this pass's status line.
void draw(engine::World& world);

}  // namespace status
