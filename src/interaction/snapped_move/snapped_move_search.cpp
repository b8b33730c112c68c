// The snap search around a target and the single-case fit test.
//
// The search tries, in this order, corners of the neighbours (a corner ends
// the search), faces of the neighbours, the sides of load bars and the
// truck's walls, floor and roof; the nearest candidate that fits wins, the
// earliest on equal distances. Only neighbours the grid finds near the target
// are looked at, and a candidate is fit-tested only when it would improve the
// best.
#include <array>
#include <cmath>
#include <limits>

#include "interaction/snapped_move/snapped_move_geometry.hpp"
#include "model/case_geometry.hpp"

namespace snapped_move {

using case_::CaseBox;
using case_::CaseScene;

namespace {

// The best candidate so far; `fits` is asked only for a candidate that would
// replace it.
struct Best {
    bool found = false;
    float distance = std::numeric_limits<float>::infinity();
    SnapResult result;

    // The phases offer squared distances, so a candidate 0.1 away competes as 0.01 and a plain
    // length must not be mixed in. The state changes only after the fit test passes, so a near
    // candidate that does not fit cannot shut out a farther one that does.
    template <typename Fits>
    bool offer(float d, const SnapResult& candidate, Fits&& fits) {
        if (found && !(d < distance)) return false;
        if (!fits(candidate.position)) return false;
        found = true;
        distance = d;
        result = candidate;
        return true;
    }
};

}  // namespace

// `position` is the centre of the bottom face, as in a case record. The box must lie in a truck
// and be clear of both cases and load bars.
bool placement_fits(const CaseScene& scene, const glm::vec3& extents, const Obstacles& obstacles,
                    const glm::vec3& position) {
    if (!containing_truck(scene, position, extents)) return false;
    if (collides_with_cases(obstacles, position, extents)) return false;
    return !blocked_by_bars(obstacles, position, extents);
}

// Collects the obstacles anew for this one call. For several positions of the same case, collect
// them once and use the overload below.
bool blocked_at(const CaseScene& scene, std::uint64_t case_index, const glm::vec3& position) {
    return blocked_at(collect_obstacles(scene, {case_index}), case_index, position);
}

// Unlike placement_fits this does not ask for a truck, so a case outside every truck is not
// blocked for that reason alone.
bool blocked_at(const Obstacles& obstacles, std::uint64_t case_index, const glm::vec3& position) {
    const glm::vec3 extents = case_::case_footprint(obstacles.document->placed.at(case_index));
    return collides_with_cases(obstacles, position, extents) || blocked_by_bars(obstacles, position, extents);
}

SnapResult find_snap_position(const CaseScene& scene, std::uint64_t case_index, const glm::vec3& target) {
    return find_snap_position(collect_obstacles(scene, {case_index}), case_index, target);
}

namespace detail {

// Reports the wall apart from the best candidate, because the callers rank the two differently. A
// corner that fits is returned alone, with no wall looked at; otherwise `best` is the nearest face
// or bar candidate, and `wall` is set only when it fits and is strictly nearer than that.
PhaseResult snap_phases(const Obstacles& obstacles, const std::vector<std::uint32_t>& neighbours, const glm::vec3& E,
                        const glm::vec3& target, float recorded_y, FitTest fit_test, const void* fit_context) {
    const CaseScene& scene = *obstacles.document;
    // Targets and results are bottom centres, but the geometry below works with box centres. Half
    // the height is added here and taken off again in each result.
    const glm::vec3 C(target.x, target.y, target.z + E.z * 0.5f);
    // The caller supplies the fit test and its context, so the same phases serve both the free
    // search and the placement on a surface.
    auto fits = [&](const glm::vec3& p) { return fit_test(fit_context, p); };
    const std::vector<std::uint32_t>& near = neighbours;
    PhaseResult out;
    Best best;
    // Phase 1: corner to corner.
    for (const std::uint32_t i : near) {
        const glm::vec3 O = obstacles.case_boxes[i].centre;
        const glm::vec3 F = obstacles.case_boxes[i].extents;
        // The gap between the two boxes on each axis, negative where they overlap. No pairing of
        // corners can move the case less than this, so a gap beyond the reach rules out the whole
        // neighbour. Sizes 1.0 and 1.0 with centres 1.5 apart leave a gap of 0.5.
        const glm::vec3 gap = glm::abs(C - O) - (E + F) * 0.5f;
        if (!(gap.x <= kCornerReach && gap.y <= kCornerReach && gap.z <= kCornerReach)) continue;
        for (std::size_t ai = 0; ai < kCornerSigns.size(); ++ai) {
            const glm::vec3 a = kCornerSigns[ai];
            const glm::vec3 P = O + a * F * 0.5f;
            for (std::size_t bi = 0; bi < kCornerSigns.size(); ++bi) {
                // With equal signs both boxes would lie on the same side of the shared corner on
                // every axis, and so overlap.
                if (bi == ai) continue;
                const glm::vec3 b = kCornerSigns[bi];
                // Puts corner b of the moving box on corner a of the neighbour. In x, a neighbour
                // at 0 of size 1.0 with a = +1 gives P = 0.5; a moving size of 0.6 with b = -1
                // then gives a centre of 0.8, side by side.
                const glm::vec3 centre = P - b * E * 0.5f;
                const glm::vec3 off = glm::abs(centre - C);
                if (!(off.x <= kCornerReach && off.y <= kCornerReach && off.z <= kCornerReach)) continue;
                SnapResult r;
                r.position = {centre.x, centre.y, centre.z - E.z * 0.5f};
                r.kind = SnapKind::CornerAligned;
                r.corner = P;
                r.surface = SupportSurface::placed_case(obstacles.case_indices[i]);
                // Where the signs differ, the boxes lie on opposite sides of P and touch. If they
                // differ on several axes, the first of x, y and z is reported.
                r.axis = a.x != b.x ? 0 : (a.y != b.y ? 1 : 2);
                r.sign = a[static_cast<int>(r.axis)];
                best.offer(squared_length(centre - C), r, fits);
            }
        }
    }
    if (best.found) {
        out.corner = true;
        out.best = best.result;
        return out;
    }

    // Phase 2: flush against a neighbour's face, edges aligned within reach.
    for (const std::uint32_t i : near) {
        const glm::vec3 O = obstacles.case_boxes[i].centre;
        const glm::vec3 F = obstacles.case_boxes[i].extents;
        bool overlap[3];
        float aligned[3];
        float flush[3][2];
        for (int k = 0; k < 3; ++k) {
            // The overlap must exceed the tolerance, so boxes that would only meet along an edge
            // do not count as face to face.
            overlap[k] = std::fabs(C[k] - O[k]) < (E[k] + F[k]) * 0.5f - kTolerance;
            // `lo` lines up the low edges and `hi` the high edges. A neighbour at 0 of size 2.0
            // and a case of size 1.0 give -0.5 and 0.5. If neither is within reach, the case keeps
            // its own coordinate and slides freely along the face.
            const float lo = O[k] - (F[k] - E[k]) * 0.5f;
            const float hi = O[k] + (F[k] - E[k]) * 0.5f;
            const float pick = std::fabs(hi - C[k]) < std::fabs(lo - C[k]) ? hi : lo;
            aligned[k] = std::fabs(pick - C[k]) > kSnapReach ? C[k] : pick;
            // The centres at which the case touches the neighbour's low and high face; the same
            // sizes give -1.5 and 1.5.
            flush[k][0] = O[k] - (E[k] + F[k]) * 0.5f;
            flush[k][1] = O[k] + (E[k] + F[k]) * 0.5f;
        }
        for (int k = 0; k < 3; ++k) {
            // u and v are the other two axes. Both must overlap, or the case would be set flush
            // beside a face it does not meet. With k = 2 this covers standing on top of a
            // neighbour or directly below it.
            const int u = (k + 1) % 3;
            const int v = (k + 2) % 3;
            if (!overlap[u] || !overlap[v]) continue;
            for (int side = 0; side < 2; ++side) {
                if (!(std::fabs(C[k] - flush[k][side]) <= kSnapReach)) continue;
                glm::vec3 centre;
                centre[k] = flush[k][side];
                centre[u] = aligned[u];
                centre[v] = aligned[v];
                SnapResult r;
                r.position = {centre.x, centre.y, centre.z - E.z * 0.5f};
                r.kind = SnapKind::Face;
                r.surface = SupportSurface::placed_case(obstacles.case_indices[i]);
                r.axis = static_cast<std::uint64_t>(k);
                r.sign = side == 0 ? -1.0f : 1.0f;
                best.offer(squared_length(centre - C), r, fits);
            }
        }
    }

    // Phase 3: against a load bar, the side the case stands on first.
    for (std::size_t j = 0; j < obstacles.bar_boxes.size(); ++j) {
        const glm::vec3 B = obstacles.bar_boxes[j].centre;
        const glm::vec3 S = obstacles.bar_boxes[j].extents;
        if (!(std::fabs(C.x - B.x) < (E.x + S.x) * 0.5f - kTolerance)) continue;
        if (!(std::fabs(C.z - B.z) < (E.z + S.z) * 0.5f - kTolerance)) continue;
        const float h = (S.y + E.y) * 0.5f;
        // The side comes from the recorded y, not the target. When the target is at the bar's
        // centre both sides are equally far, and the first one offered wins, so the case stays on
        // the side it came from.
        const float s = recorded_y < B.y ? -1.0f : 1.0f;
        // A target that overlaps the bar gets both sides as candidates however far they are, since
        // it has to move off the bar. Outside, a side must be within snap reach. A bar 0.1 deep
        // and a case 1.0 deep give h = 0.55.
        const bool inside = std::fabs(C.y - B.y) < h;
        const std::array<std::pair<float, float>, 2> sides{{{B.y + s * h, s}, {B.y - s * h, -s}}};
        for (const auto& [y, sign] : sides) {
            if (!inside && !(std::fabs(y - target.y) <= kSnapReach)) continue;
            SnapResult r;
            r.position = {target.x, y, target.z};
            r.kind = SnapKind::Face;
            r.surface = SupportSurface::bar(j);
            r.axis = 1;
            r.sign = sign;
            // Only y changes, so this equals the squared centre distance used for the face
            // candidates.
            best.offer((y - target.y) * (y - target.y), r, fits);
        }
    }

    // Phase 4: the truck's walls, floor and roof.
    if (!scene.truck_set.trucks.empty()) {
        const case_::TruckRecord& truck = scene.truck_set.trucks[snap_truck(scene, target.x, target.y)];
        const float min_x = truck.x - truck.width * 0.5f;
        const float max_x = truck.x + truck.width * 0.5f;
        const float min_y = truck.y - truck.length * 0.5f;
        const float max_y = truck.y + truck.length * 0.5f;
        SnapResult wall;
        wall.kind = SnapKind::Face;
        wall.surface = SupportSurface::truck();
        const float flush_low_x = min_x + E.x * 0.5f;
        const float flush_high_x = max_x - E.x * 0.5f;
        float x = target.x;
        bool snapped_high_x = false;
        bool snapped = false;
        // The high x wall is tested first and wins when the truck is so narrow that both walls are
        // within reach.
        if (std::fabs(target.x - flush_high_x) <= kSnapReach) {
            x = flush_high_x;
            snapped_high_x = true;
            snapped = true;
        } else if (std::fabs(target.x - flush_low_x) <= kSnapReach) {
            x = flush_low_x;
            snapped = true;
        }
        const float flush_low_y = min_y + E.y * 0.5f;
        const float flush_high_y = max_y - E.y * 0.5f;
        float y = target.y;
        if (std::fabs(target.y - flush_low_y) <= kSnapReach) {
            y = flush_low_y;
            wall.axis = 1;
            wall.sign = -1.0f;
            snapped = true;
        } else {
            // This is only a default: it counts when an x wall has snapped, and a y wall, the
            // floor or the roof overwrites it below.
            wall.axis = 0;
            wall.sign = snapped_high_x ? 1.0f : -1.0f;
        }
        // Not an else branch: when both y walls are within reach, the high one replaces the low
        // one.
        if (std::fabs(target.y - flush_high_y) <= kSnapReach) {
            y = flush_high_y;
            wall.axis = 1;
            wall.sign = 1.0f;
            snapped = true;
        }
        const float floor = truck.z;
        const float roof = truck.z + truck.height - E.z;
        const float d = std::fabs(target.z - floor);
        std::optional<float> z;
        const bool near_roof = std::fabs(target.z - roof) <= kSnapReach;
        // A target already on the floor gets no floor snap, as does one too far above or below it.
        // Such a case forms a candidate only through the roof or a side wall, and with a side wall
        // it keeps its height.
        if (d > kSnapReach || d < kTolerance) {
            if (near_roof) {
                z = roof;
                wall.axis = 2;
                wall.sign = 1.0f;
            } else if (snapped) {
                z = target.z;
            }
        } else if (near_roof) {
            z = roof;
            wall.axis = 2;
            wall.sign = 1.0f;
        } else {
            z = floor;
            wall.axis = 2;
            wall.sign = -1.0f;
        }
        if (z) {
            // Set before the fit test, so it tells that a wall candidate existed even if it is
            // then rejected.
            out.wall_formed = true;
            // One candidate can snap on x, y and z together, while `axis` names a single face: z
            // goes before y, and y before x.
            wall.position = {x, y, *z};
            const glm::vec3 centre(x, y, *z + E.z * 0.5f);
            const float dist = squared_length(centre - C);
            if ((!best.found || dist < best.distance) && fits(wall.position)) out.wall = wall;
        }
    }
    if (best.found) out.best = best.result;
    return out;
}

}  // namespace detail

std::vector<std::uint32_t> snap_neighbours(const Obstacles& obstacles, const glm::vec3& target,
                                           const glm::vec3& extents) {
    const CaseScene& scene = *obstacles.document;
    std::vector<std::uint32_t> near;
    // The reach matches the limit of the corner test, with the tolerance added so that neighbours
    // right at the limit are not lost to rounding.
    cases_near(obstacles, box_at(target, extents), kCornerReach + kTolerance, near);
    const auto& set = scene.truck_set;
    if (set.focus_truck) {
        std::erase_if(near, [&](std::uint32_t i) {
            // In focus mode a current truck index out of range leaves no neighbours at all.
            if (set.current_truck >= set.trucks.size()) return true;
            const CaseBox& b = obstacles.case_boxes[i];
            return !box_in_truck(set.trucks[set.current_truck], b.centre - glm::vec3(0, 0, b.extents.z * 0.5f),
                                 b.extents);
        });
    }
    return near;
}

// Takes a corner first, then a wall, then the best face or bar. If nothing snaps, the target is
// returned unchanged and without a fit test, so the result may still collide.
SnapResult find_snap_position(const Obstacles& obstacles, std::uint64_t case_index, const glm::vec3& target) {
    const CaseScene& scene = *obstacles.document;
    const case_::CaseRecord& record = scene.placed.at(case_index);
    struct Fit {
        const CaseScene* scene;
        const Obstacles* obstacles;
        glm::vec3 extents;
    };
    const Fit fit{&scene, &obstacles, case_::case_footprint(record)};
    // The lambda captures nothing, so it can be passed as a plain function pointer; the context
    // must point to this Fit, which lives until the phases return.
    const auto test = [](const void* c, const glm::vec3& p) {
        const Fit& f = *static_cast<const Fit*>(c);
        return placement_fits(*f.scene, f.extents, *f.obstacles, p);
    };
    const detail::PhaseResult phases = detail::snap_phases(obstacles, snap_neighbours(obstacles, target, fit.extents),
                                                           fit.extents, target, record.position.y, test, &fit);
    if (phases.corner) return *phases.best;
    // A wall is present only if it beat the best candidate, so no distances need comparing here.
    if (phases.wall) return *phases.wall;
    if (phases.best) return *phases.best;
    SnapResult follow;
    follow.position = target;
    return follow;
}

}  // namespace snapped_move
