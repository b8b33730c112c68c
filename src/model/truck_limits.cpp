// The limits of a truck's values, one rule for every reader and writer.
#include "model/truck_limits.hpp"

#include <cmath>

namespace truck_limits {
namespace {

// False for NaN as well.
bool between(float value, float low, float high) { return value >= low && value <= high; }

}  // namespace

bool position_ok(const glm::vec3& floor) {
    using case_limits::coordinate_ok;
    return coordinate_ok(floor.x) && coordinate_ok(floor.y) && coordinate_ok(floor.z);
}

// Stricter than position_ok: a 30 m truck centred at y = 9990 passes there, but its far end lies
// at 9990 + 15 = 10005, so it fails here.
bool inner_space_within_reach(const glm::vec3& floor, const case_::TruckSize& size) {
    using case_limits::coordinate_ok;
    const float half_width = size.width * 0.5f, half_length = size.length * 0.5f;
    // Height is measured up from the floor, so z needs only the top tested besides position_ok; x
    // and y extend half a size both ways.
    return position_ok(floor) && coordinate_ok(floor.x - half_width) && coordinate_ok(floor.x + half_width) &&
           coordinate_ok(floor.y - half_length) && coordinate_ok(floor.y + half_length) &&
           coordinate_ok(floor.z + size.height);
}

std::optional<Fault> size_fault(const case_::TruckSize& size) {
    if (!between(size.width, kMinWidth, kMaxWidth)) return Fault::Width;
    if (!between(size.length, kMinLength, kMaxLength)) return Fault::Length;
    if (!between(size.height, kMinHeight, kMaxHeight)) return Fault::Height;
    return std::nullopt;
}

std::optional<Fault> truck_fault(const case_::TruckRecord& t) {
    if (!position_ok({t.x, t.y, t.z})) return Fault::Position;
    // The values go in by position, so their order must match TruckSize's members; swapped, a
    // length would be tested against the width range.
    return size_fault({t.width, t.length, t.height});
}

}  // namespace truck_limits
