// Length editor in metres or feet. The drag speed is 0.01 m per point of
// pointer travel in both units, and the value never leaves its range, whether
// dragged or typed.
#include "units_length.hpp"

namespace units {

// Nothing publishes the units choice yet, so lengths show in metres.
bool imperial_flag() { return false; }

bool length_drag_value(const char* id, float& metres, float min, float max) {
    const bool imperial = imperial_flag();
    const float factor = imperial ? kFeetPerMetre : 1.0f;
    float shown = metres * factor;
    const bool changed = ImGui::DragFloat(id, &shown, 0.01f * factor, min * factor, max * factor,
                                          imperial ? "%.3f ft" : "%.3f m", ImGuiSliderFlags_AlwaysClamp);
    if (changed) metres = shown / factor;
    return changed;
}

}  // namespace units
