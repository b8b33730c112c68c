// The trucks of a pack: their row in the 3D view, the current truck, picking
// a truck floor, clamping a box into a truck, and resizing a truck with what
// it holds. The size ranges live in model/truck_limits.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/truck_limits.hpp"

namespace truck {

inline constexpr float kRowGap = 3.0f;                // between neighbouring side walls
inline constexpr float kInPlaceTolerance = 0.00001f;  // a truck this close to its row slot stays put
inline constexpr float kPickSlabThickness = 0.004f;   // the pickable slab just under a floor

// Why a new truck, or a new size, is refused when the row would put a truck
// (or a case it holds) beyond the limits.
inline constexpr const char* kNoRoomMessage =
    "No room for another truck: trucks must stand within 10 km of the origin.";
inline constexpr const char* kNoRoomForSizeMessage =
    "No room for this size: trucks must stand within 10 km of the origin.";
// A size refused because the row would move another truck past the reach,
// with that truck's name in place of {}.
inline constexpr const char* kNoRoomToMoveMessage =
    "No room for this size: the row would move {} more than 10 km from the origin.";
static_assert(truck_limits::kMaxCoordinate == 10000.0f, "the messages above name the limit");
// Why a size outside the limits, or a typed text that is no number, is
// refused.
inline constexpr const char* kSizeRangeMessage =
    "Use finite dimensions: length 1\u201330 m, width and height 0.5\u20135 m.";

// Why a row was not made.
struct RowFault {
    enum class Kind : std::uint8_t {
        Reach,         // `truck` would stand, or a case it carries, beyond the limits
        Unsupported,   // carrying `truck` would leave placed case `case_index` without support
        OutsideTruck,  // carrying `truck` would leave placed case `case_index` outside it
    };
    Kind kind = Kind::Reach;
    std::uint64_t truck = 0;       // an index into the scene's trucks
    std::uint64_t case_index = 0;  // an index into the scene's placed cases, for a case's fault
};

// Puts every truck at its row position (truck 0 stays, the others follow it
// left to right with kRowGap between walls, end walls on one line, floors at
// one height) and moves each placed case with the truck that held it in
// `before`, the truck list as it was before the change. `changed` is the
// truck whose place or size the change itself set (a new truck, a resized
// one), if any. A row that would put a truck beyond truck_limits, or carry
// a case beyond case_limits, is not made: the scene stays as it was and
// false is returned. Beyond truck_limits means, for the changed truck and
// every truck the row moves, an inner space reaching past kMaxCoordinate;
// a truck the change leaves where it stood need only stand within it, as
// the project file asks.
//
// A carried case keeps its place relative to its truck's floor, worked out
// from there once rather than moved by a rounded offset, and its level from
// what it stood on, placed before it, so that what stood on what still does
// wherever the truck goes. A row that would still leave a case that rested
// without support, or one that lay in its truck outside it, is not made
// either. `fault`, when given, says why a row was not made.
bool arrange_trucks(case_::CaseScene& scene, const std::vector<case_::TruckRecord>& before,
                    std::optional<std::uint64_t> changed, RowFault* fault = nullptr);

// arrange_trucks with the current list as `before`: each case follows its own
// truck. For after a truck was added (`changed` the new one) or deleted.
bool rearrange_all_trucks(case_::CaseScene& scene, std::optional<std::uint64_t> changed = std::nullopt,
                          RowFault* fault = nullptr);

// The refusal of a change for a row that could not carry a case (the
// Unsupported and OutsideTruck faults), naming the truck and the case.
std::string carry_refusal(const case_::CaseScene& scene, const RowFault& fault);

// True outside focus mode; in focus mode whether the case lies in the
// current truck.
bool case_in_focus_truck(const case_::TruckSet& set, const case_::CaseRecord& record);

// The truck whose floor slab the ray hits first (lower index on a tie); in
// focus mode only the current truck counts.
std::optional<std::uint64_t> pick_truck(const case_::TruckSet& set, const case_::Ray& ray);

// Steps the current truck by `step` with wrap-around and asks the camera to
// frame it; a selected truck moves along. Returns the new current index.
std::uint64_t cycle_truck(case_::TruckSet& set, std::int64_t step);

// The truck a position (footprint centre x, y) belongs to: the current one in
// focus mode; else the truck whose floor rectangle holds the point, or, when
// none does, the one whose floor rectangle lies nearest (lower index on a
// tie). Measuring to the rectangle and not to its centre keeps a position near
// the end of a long truck in that truck, beside a shorter one. 0 without
// trucks.
std::uint64_t placement_truck(const case_::TruckSet& set, const glm::vec2& point);

// Clamps a box (footprint centre and bottom `position`, footprint size along
// X and Y, height) into its placement truck (placement_truck). A box larger
// than that truck, or a set without trucks, gives the position back unchanged.
glm::vec3 nearest_truck(const case_::TruckSet& set, const glm::vec3& position, const glm::vec2& footprint,
                        float height);

// Resizing a truck: every case and load bar inside it must still fit. On
// success the truck list and placed cases are replaced, the camera is asked
// to frame the truck and none is returned; otherwise the document stays as
// it was and the reason is returned. A whole copy of the scene is tried
// first, so a rejected size never disturbs a case or a load bar.
std::optional<std::string> resize_truck(case_::CaseScene& scene, std::uint64_t truck, const case_::TruckSize& size);

}  // namespace truck
