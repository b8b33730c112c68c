// Whole-row and flood fills: copies of the moving case side by side across
// the truck and, for a flood, row after row towards the door, each kept only
// when it fits and is carried in full by the floor, two bars or case tops.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "interaction/snapped_move/snapped_move_geometry.hpp"
#include "model/case_geometry.hpp"

namespace snapped_move {

using case_::CaseBox;
using case_::CaseScene;

namespace {

// A float's floor as a 32-bit count: saturating, 0 for a non-number.
std::int64_t saturating_floor(float value) {
    const float f = std::floor(value);
    if (std::isnan(f)) return 0;
    // The float 2147483647.0f is stored as 2147483648, so this test takes every value above the
    // 32-bit range before the cast.
    if (f >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int64_t>(f);
}

void append_uncovered(const Rect& a, const Rect& hole, std::vector<Rect>& out) {
    const Rect h{std::max(a.min_x, hole.min_x), std::max(a.min_y, hole.min_y), std::min(a.max_x, hole.max_x),
                 std::min(a.max_y, hole.max_y)};
    if (h.max_x <= h.min_x || h.max_y <= h.min_y) {
        out.push_back(a);
        return;
    }
    // Strips no wider than the tolerance are dropped, so a hairline gap between two neighbouring
    // case tops does not count as uncovered.
    auto keep = [&](const Rect& piece) {
        if (piece.max_x - piece.min_x > kTolerance && piece.max_y - piece.min_y > kTolerance) out.push_back(piece);
    };
    keep({a.min_x, a.min_y, h.min_x, a.max_y});
    keep({h.max_x, a.min_y, a.max_x, a.max_y});
    keep({h.min_x, a.min_y, h.max_x, h.min_y});
    keep({h.min_x, h.max_y, h.max_x, a.max_y});
}

// Whether the tops of the obstacles' cases that end at the footprint's bottom
// cover all of it.
bool covered_by_tops(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents) {
    std::vector<std::uint32_t> near;
    cases_near(obstacles, box_at(position, extents), 0.0f, near);
    // Starts with the whole footprint as one piece and lets each matching top cut away its share;
    // the footprint is covered once no piece remains.
    std::vector<Rect> pieces{{position.x - extents.x * 0.5f, position.y - extents.y * 0.5f,
                              position.x + extents.x * 0.5f, position.y + extents.y * 0.5f}};
    std::vector<Rect> next;
    for (const std::uint32_t i : near) {
        const CaseBox& b = obstacles.case_boxes[i];
        // `position.z` is the underside of the copy, so only a top level with it can carry. The
        // negated test also skips a height that is not a number.
        if (!(std::fabs(b.centre.z + b.extents.z * 0.5f - position.z) <= kTolerance)) continue;
        const Rect top{b.centre.x - b.extents.x * 0.5f, b.centre.y - b.extents.y * 0.5f,
                       b.centre.x + b.extents.x * 0.5f, b.centre.y + b.extents.y * 0.5f};
        next.clear();
        for (const Rect& piece : pieces) append_uncovered(piece, top, next);
        pieces.swap(next);
        if (pieces.empty()) return true;
    }
    return false;
}

}  // namespace

std::vector<Rect> uncovered_pieces(const std::vector<Rect>& rectangles, const Rect& hole) {
    std::vector<Rect> out;
    for (const Rect& a : rectangles) append_uncovered(a, hole, out);
    return out;
}

// The three rejecting tests come first, then one kind of support is enough. The floor may be that
// of any truck in the set, but the box must lie inside that truck as well as the given one.
bool fill_copy_fits(const case_::TruckRecord& truck, const glm::vec3& extents, const Obstacles& obstacles,
                    const glm::vec3& position) {
    if (!box_in_truck(truck, position, extents)) return false;
    if (collides_with_cases(obstacles, position, extents)) return false;
    if (blocked_by_bars(obstacles, position, extents)) return false;
    const CaseScene& scene = *obstacles.document;
    for (const auto& t : scene.truck_set.trucks)
        if (std::fabs(position.z - t.z) <= kTolerance && box_in_truck(t, position, extents)) return true;
    for (const auto& deck : obstacles.supports)
        if (case_support::bars_carry(deck, position, extents)) return true;
    // A copy may not overhang, even partly, unless bars carry it.
    return covered_by_tops(obstacles, position, extents);
}

std::vector<glm::vec3> fill_row_preview(const CaseScene& scene, std::uint64_t case_index, bool flood,
                                        std::size_t limit) {
    return fill_row_preview(collect_obstacles(scene, {case_index}), case_index, flood, limit);
}

// The case's own position comes first in the result and counts towards the limit. If that position
// does not fit, the result is empty. An index past the placed cases throws from `at`.
std::vector<glm::vec3> fill_row_preview(const Obstacles& obstacles, std::uint64_t case_index, bool flood,
                                        std::size_t limit) {
    const CaseScene& scene = *obstacles.document;
    const case_::CaseRecord& record = scene.placed.at(case_index);
    const glm::vec3 E = case_::case_footprint(record);
    std::vector<glm::vec3> result;
    if (limit == 0 || scene.truck_set.trucks.empty()) return result;
    if (!std::isfinite(E.x) || !std::isfinite(E.y) || !std::isfinite(E.z)) return result;
    // The extents divide the free room below, so flat or tiny cases must be turned away here.
    if (std::min({E.x, E.y, E.z}) <= kTolerance) return result;

    const glm::vec3 p = record.position;
    const case_::TruckRecord& truck = scene.truck_set.trucks[snap_truck(scene, p.x, p.y)];
    if (!fill_copy_fits(truck, E, obstacles, p)) return result;
    result.push_back(p);

    const float min_x = truck.x - truck.width * 0.5f;
    const float min_y = truck.y - truck.length * 0.5f;
    // Whole copies that fit on each side of the case. In a truck 2.4 wide centred on 0, a case 0.8
    // wide at 0 gives (0 - 0.4 + 1.2) / 0.8 = 1 on the left and 1 on the right. The tolerance
    // keeps a quotient just under a whole number from losing a copy.
    const std::int64_t left = saturating_floor((p.x - E.x * 0.5f - min_x + kTolerance) / E.x);
    const std::int64_t right = saturating_floor((min_x + truck.width - p.x - E.x * 0.5f + kTolerance) / E.x);
    const std::int64_t rows = flood ? saturating_floor((p.y - E.y * 0.5f - min_y + kTolerance) / E.y) : 0;
    for (std::int64_t s = 0; s <= rows; ++s) {
        // Remembers the count so that an empty row can be noticed. Row 0 is exempt, because the
        // start may have no free neighbours while the next row has room.
        const std::size_t before = result.size();
        for (std::int64_t c = -left; c <= right; ++c) {
            if (c == 0 && s == 0) continue;
            if (result.size() >= limit) return result;
            // Worked out from the start each time, so rounding errors do not add up along the row.
            // Copies lie one extent apart and are tested against the obstacles only, not against
            // each other; a blocked column is skipped without ending the row.
            const glm::vec3 candidate(p.x + static_cast<float>(c) * E.x, p.y - static_cast<float>(s) * E.y, p.z);
            if (fill_copy_fits(truck, E, obstacles, candidate)) result.push_back(candidate);
        }
        // A flood ends at the first row without room.
        if (s >= 1 && result.size() == before) break;
    }
    return result;
}

}  // namespace snapped_move
