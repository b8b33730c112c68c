// The length editor every length field uses: metres in memory, metres or feet
// on screen by the imperial flag.
#pragma once

#include <imgui.h>

namespace units {

inline constexpr float kFeetPerMetre = 3.28084f;

// The imperial flag published for this frame; false until one is published.
bool imperial_flag();

// A drag value over `metres`, shown in metres (" m") or feet (" ft") and kept
// within [min, max] metres. Returns true when the user changed the value.
bool length_drag_value(const char* id, float& metres, float min, float max);

}  // namespace units
