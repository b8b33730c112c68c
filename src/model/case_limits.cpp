// The limits of a case's values, one rule for every reader and writer.
#include "model/case_limits.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace case_limits {

bool size_ok(float metres) { return std::isfinite(metres) && metres > 0.0f && metres <= kMaxCaseSize; }

// Infinity comes back as 1000, but NaN fails the comparison and passes through unchanged, as do
// zero and negative sizes, so a clamped size can still fail size_ok.
float clamp_size(float metres) { return metres > kMaxCaseSize ? kMaxCaseSize : metres; }

void clamp_sizes(case_::CaseRecord& record) {
    record.width = clamp_size(record.width);
    record.depth = clamp_size(record.depth);
    record.height = clamp_size(record.height);
}

bool coordinate_ok(float metres) { return std::isfinite(metres) && std::fabs(metres) <= kMaxCoordinate; }

bool rotation_ok(const glm::quat& q) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return false;
    // Huge finite parts can overflow this sum to infinity, which then fails the tolerance test
    // below.
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(squared - 1.0f) <= kRotationTolerance;
}

std::optional<Fault> case_fault(const case_::CaseRecord& record, bool placed) {
    if (!size_ok(record.width)) return Fault::Width;
    if (!size_ok(record.depth)) return Fault::Depth;
    if (!size_ok(record.height)) return Fault::Height;
    // A position of 20000 m on one axis is thus Fault::Position for a placed case but passes for a
    // waiting one.
    const auto position_ok = [placed](float value) { return placed ? coordinate_ok(value) : std::isfinite(value); };
    if (!position_ok(record.position.x) || !position_ok(record.position.y) || !position_ok(record.position.z))
        return Fault::Position;
    if (!rotation_ok(record.rotation)) return Fault::Rotation;
    // One more than this id would wrap to 0. An empty group never equals a number, so ungrouped
    // cases pass.
    if (record.group == std::numeric_limits<std::uint64_t>::max()) return Fault::Group;
    return std::nullopt;
}

}  // namespace case_limits
