// Length display: lengths are metres in memory and shown either in metres and
// millimetres or in feet and inches, by the imperial flag that the settings
// publish into the GUI memory every frame (kit/units_ui.hpp, with the length
// editor).
#pragma once

#include <string>

namespace units {

inline constexpr float kFeetPerMetre = 3.28084f;
inline constexpr float kInchesPerMetre = 39.37008f;  // case sizes shown in inches
// The inch itself, for the tape measure's feet and inches: exact, where the
// factor above is the rounded one that case sizes have always been shown at.
inline constexpr double kMetresPerInch = 0.0254;

// Edited lengths (truck sizes, layer split): metres or decimal feet.
inline float length_factor(bool imperial) { return imperial ? kFeetPerMetre : 1.0f; }
// Case widths, depths and heights in tables and rows: millimetres or inches.
inline float case_size_factor(bool imperial) { return imperial ? kInchesPerMetre : 1000.0f; }
// Case sizes in tables are shown and kept in a fixed form, as the other
// size fields are: a size of 100 m or more is neither written with an
// exponent nor rounded to a few significant digits. Tenths of a millimetre,
// hundredths of an inch.
inline const char* case_size_format(bool imperial) { return imperial ? "%.2f" : "%.1f"; }
// A size in metres as a table shows it, in millimetres or inches.
std::string case_size_text(float metres, bool imperial);

}  // namespace units
