// The tool bar: five floating buttons at the left edge of the 3D view, each
// with a keyboard shortcut, and the actions of the tools they choose. The
// bar only reports the chosen tool; the main UI pass starts the tape measure
// itself and hands every other tool to run_tool_action.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "engine/world.hpp"
#include "interaction/load_bar.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"

namespace tools {

enum class Tool : std::uint8_t { NewCase = 0, MoveSelected = 1, NewTruck = 2, NewLoadBar = 3, TapeMeasure = 4 };

struct ToolInfo {
    Tool tool;
    std::string_view name;
    std::string_view shortcut;
    int slot;  // offset from the middle button, in button pitches
};

// Top to bottom; shortcuts are tried in this order too.
inline constexpr std::array<ToolInfo, 5> kLayout{{
    {Tool::TapeMeasure, "Tape measure", "T", -2},
    {Tool::MoveSelected, "Move selected", "M", -1},
    {Tool::NewCase, "New case", "N", 0},
    {Tool::NewTruck, "New truck", "Ctrl+Shift+N", 1},
    {Tool::NewLoadBar, "New load bar", "B", 2},
}};

inline constexpr float kButtonSize = 44.0f;
inline constexpr float kCardWidth = 224.0f;
inline constexpr float kExpandSeconds = 0.18f;

// Whether the tool may be chosen now.
bool tool_enabled(Tool tool, const case_::CaseScene& scene, bool busy, bool window_focused);

// The tool whose shortcut was pressed in this frame's keys, among the
// enabled ones in layout order; none while the GUI holds the keyboard.
std::optional<Tool> shortcut_tool(const engine::GuiState& gui, const case_::CaseScene& scene, bool busy,
                                  bool window_focused);

// Draws the buttons and returns the tool chosen by a click or a shortcut.
std::optional<Tool> tool_bar(engine::GuiState& gui, engine::World& world, const case_::CaseScene& scene, bool busy,
                             bool window_focused, bool dark);

// The action of every tool but the tape measure. Takes the history
// checkpoint first, so the action's change is an undo step of its own.
// Returns why the tool did nothing, for the status line: a New truck the
// row has no room for.
std::optional<std::string> run_tool_action(Tool tool, case_::CaseScene& scene, snapped_move::SnappedMove& move,
                                           history::History& history, load_bar::BarMove& bar_move, std::uint64_t pass);

// A new truck beside the others: the current truck's size, its +Y end level
// with the first truck's, named "Truck n" with the smallest n no truck of the
// pack uses, with a fresh identity; it becomes current, selected and framed.
// When the row would put it (or move another truck, or a case one holds)
// beyond the limits the project file holds, or could not carry a case of
// another truck so that it still rests, nothing changes and false is
// returned; `fault`, when given, says why.
bool add_truck(case_::CaseScene& scene, truck::RowFault* fault = nullptr);

// A random version-4 UUID, lowercase, 8-4-4-4-12.
std::string new_truck_identity();

}  // namespace tools
