// Lengths in the GUI: the imperial flag, which the settings publish into the
// GUI memory every frame and every widget that shows a length or a case size
// reads back, and the drag value that edits one length in metres. The unit
// factors and formats themselves are plain numbers (base/units.hpp).
#pragma once

#include "engine/gui.hpp"
#include "engine/ui_memory.hpp"

namespace units {

// Where the GUI memory keeps the flag.
inline constexpr engine::UiId kImperialFlagId = engine::ui_id("units::imperial_flag");

// Stores the imperial flag in the GUI memory, replacing the last value.
void publish_imperial_flag(engine::GuiState& gui, bool imperial);
// The flag last published in this GUI memory; false when nothing has been
// published yet.
bool imperial_flag(const engine::GuiState& gui);

// A drag value over one length in metres, shown in metres or feet by the
// published flag and kept within [min, max] metres, so that the largest
// length typed in feet is the largest in metres. A typed length counts once the
// typing is left (engine::drag_number); a typed text that is not one number
// leaves the length as it was, and engine::typed_text_refused() right after
// says so. Returns true when the user changed the value; the widget's
// rectangle is the GUI's last item.
bool length_drag_value(const engine::GuiState& gui, const char* id, float& metres, float min, float max);

}  // namespace units
