// The one set of limits a truck's values must keep wherever a truck comes
// from or goes to: the project file (read and saved), the row the trucks
// stand in, a new truck and the size editor.
//
// The project file refuses a truck beyond these, so the row and the New
// truck tool keep to them too: a truck the program put where the file
// cannot hold it once made every later save fail, naming no truck.
#pragma once

#include <optional>

#include <glm/vec3.hpp>

#include "model/case_limits.hpp"
#include "model/case_records.hpp"

namespace truck_limits {

// The inner size, in metres, bounds included.
inline constexpr float kMinWidth = 0.5f, kMaxWidth = 5.0f;
inline constexpr float kMinLength = 1.0f, kMaxLength = 30.0f;
inline constexpr float kMinHeight = 0.5f, kMaxHeight = 5.0f;
// How far a truck's floor centre may stand from the origin, each axis: the
// reach of a placed case, so that the cases a truck holds can stand there.
inline constexpr float kMaxCoordinate = case_limits::kMaxCoordinate;

// A floor centre (x, y) and floor height (z): each finite and within
// kMaxCoordinate of 0.
bool position_ok(const glm::vec3& floor);

// Whether the whole inner space of a truck of `size` standing at `floor`
// (its floor centre and height) lies within kMaxCoordinate of the origin
// on each axis, so that every case it can hold can be saved too. The
// project file asks this of the floor centre alone; the row asks it of
// every truck a change places or sizes (a new truck, a resized one, one
// the row moves).
bool inner_space_within_reach(const glm::vec3& floor, const case_::TruckSize& size);

enum class Fault { Position, Width, Length, Height };

// The first size of a truck beyond its range, in the order width, length,
// height; each must be finite and within its range. The one size test for
// the project file, the size editor and the settings' default truck.
std::optional<Fault> size_fault(const case_::TruckSize& size);

// The first value of a truck beyond the limits, in the order they are
// checked: the floor centre and height (finite and within kMaxCoordinate),
// then the sizes as size_fault checks them.
std::optional<Fault> truck_fault(const case_::TruckRecord& truck);

}  // namespace truck_limits
