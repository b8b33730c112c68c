// The imperial flag in the GUI memory and the length editor.
//
// The flag lives in the GUI memory rather than in a global so that every
// widget of a pass reads the same value and two GUI states (tests) never
// see each other's.
#include "kit/units_ui.hpp"

#include <algorithm>

#include <imgui.h>

#include "base/units.hpp"
#include "engine/number_fields.hpp"

namespace units {

void publish_imperial_flag(engine::GuiState& gui, bool imperial) { gui.memory.insert(kImperialFlagId, imperial); }

bool imperial_flag(const engine::GuiState& gui) {
    const bool* flag = gui.memory.get<bool>(kImperialFlagId);
    return flag ? *flag : false;
}

bool length_drag_value(const engine::GuiState& gui, const char* id, float& metres, float min, float max) {
    const bool imperial = imperial_flag(gui);
    const float factor = length_factor(imperial);
    // 0.01 m of change per point of pointer travel in either unit.
    const float speed = 0.01f * factor;
    float shown = metres * factor;
    // Without NoRoundToFormat a drag would snap the stored metres to the
    // displayed decimals; the value must only change by what the user did.
    const ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat;
    const bool changed =
        engine::drag_number(id, shown, speed, min * factor, max * factor, imperial ? "%.3f ft" : "%.3f m", flags);
    // The field keeps the shown number within the range times the factor;
    // divided again, its ends can land a hair outside the range in metres
    // (98.4252 ft is 30.0000019 m), where the settings reader and the truck
    // rules would refuse them. The range holds in metres.
    if (changed) metres = min < max ? std::clamp(shown / factor, min, max) : shown / factor;
    return changed;
}

}  // namespace units
