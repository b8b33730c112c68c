// The one set of limits a case's values must keep wherever a case comes
// from or goes to: the project file (read and saved), the case-list and
// inventory CSV files, the case libraries and prefabs of the application
// database, and the size fields of the library and inventory tables.
//
// The project file has refused anything beyond these since before the other
// ways in kept them, so a case accepted anywhere is one every save can write:
// a value the program took in without a word once made every later save
// fail. Files the program wrote and read back before stay within them.
#pragma once

#include <optional>

#include <glm/ext/quaternion_float.hpp>

#include "model/case_records.hpp"

namespace case_limits {

// Wider, deeper or higher than any truck by far, yet small enough for the
// view, the snapping grid and the drawings in single precision.
inline constexpr float kMaxCaseSize = 1000.0f;  // metres
// How far from the origin a placed case (or a truck, or a prefab case from
// its arrangement's corner) may stand: far beyond any row of trucks, yet a
// view near 1e30 m would show nothing that could be placed.
inline constexpr float kMaxCoordinate = 10000.0f;  // metres, each axis
// How far the squared length of a rotation may be from 1. Rotations are
// stored in single precision; a turn made by the program is well within it.
inline constexpr float kRotationTolerance = 0.0002f;

// A width, depth or height: finite, greater than 0 and at most kMaxCaseSize.
bool size_ok(float metres);
// A size greater than kMaxCaseSize as kMaxCaseSize; any other unchanged.
// Earlier builds kept templates beyond the limit in the case libraries,
// which keep them as stored: such a template is brought within it where
// the catalogue and the inventory editor make their rows of it, and a
// prefab case where the prefab is placed or matched with waiting cases.
float clamp_size(float metres);
// The width, depth and height of `record`, each through clamp_size.
void clamp_sizes(case_::CaseRecord& record);
// One axis of a position: finite and within kMaxCoordinate of 0.
bool coordinate_ok(float metres);
// Every part finite and the squared length within kRotationTolerance of 1.
bool rotation_ok(const glm::quat& rotation);

// The first value of a case beyond the limits, in the order they are
// checked. A waiting case's position is never shown or used (placing it
// gives it a new one), so only a placed case's is held to kMaxCoordinate;
// a waiting one's need only be finite. The largest group id is kept back
// (a new group takes one more than the largest there is).
enum class Fault { Width, Depth, Height, Position, Rotation, Group };
std::optional<Fault> case_fault(const case_::CaseRecord& record, bool placed);

}  // namespace case_limits
