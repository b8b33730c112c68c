// The truck size editor of the properties pane: a preset combo box and the
// Length, Width and Height rows, which the walkthrough points at.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/gui.hpp"
#include "model/case_records.hpp"

namespace truck {

// Size components as bits: the width, the length and the height.
inline constexpr std::uint8_t kWidthBit = 1;
inline constexpr std::uint8_t kLengthBit = 2;
inline constexpr std::uint8_t kHeightBit = 4;
// The components in which two sizes differ.
std::uint8_t changed_components(const case_::TruckSize& a, const case_::TruckSize& b);

// The size editor: a preset combo box and the Length, Width and Height rows,
// editing the caller's size triple in place. `preset` is the preset equal to
// the triple, if any; `truck_index` keeps the widgets of trucks apart.
// Returns the components whose row began an entry or a drag in this frame;
// `refused`, when given, gets those whose row refused a typed text that is
// no number (the size stays as it was).
std::uint8_t truck_size_editor(const engine::GuiState& gui, std::uint64_t truck_index,
                               const std::optional<case_::TruckPreset>& preset, case_::TruckSize& size,
                               std::uint8_t* refused = nullptr);

// The preset list of the size combo box.
void truck_preset_menu(case_::TruckSize& size);

// One size row; component 0 is the width, 1 the length, 2 the height.
// Returns whether its field began an entry or a drag in this frame;
// `refused` tells whether it refused a typed text that is no number.
bool truck_size_row(const engine::GuiState& gui, const char* label, case_::TruckSize& size, int component, float min,
                    float max, bool* refused = nullptr);

}  // namespace truck
