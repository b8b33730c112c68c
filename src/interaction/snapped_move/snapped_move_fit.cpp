// The searches a moving set needs beyond the single-case geometry: the snap
// of a set of several cases as a whole, and the nearest position around a
// candidate where the whole set fits. Also the re-slotting of the load bars
// a move carries.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "interaction/snapped_move/snapped_move.hpp"
#include "model/case_geometry.hpp"
#include "model/groups.hpp"
#include "model/load_bar_rules.hpp"
#include "model/truck.hpp"

namespace snapped_move {

namespace {

// A copy of the document for the searches of a set: the non-moving cases
// (in focus mode those inside the current truck), then one case standing
// for what moves; `live` maps its placed indices back to the document.
struct WorkingCopy {
    case_::CaseScene scene;
    // Entry n belongs to placed case n of the copy. The case appended later for the moving set
    // gets no entry, so the size of this list is also the number of neighbours.
    std::vector<std::uint64_t> live;
};

// `is_moving` needs one flag for each placed case of the document. Trucks and bars are copied
// whole, so their indices stay the same and only case indices need mapping back.
WorkingCopy working_copy(const case_::CaseScene& scene, const std::vector<bool>& is_moving) {
    WorkingCopy copy;
    copy.scene.truck_set.trucks = scene.truck_set.trucks;
    copy.scene.truck_set.current_truck = scene.truck_set.current_truck;
    copy.scene.truck_set.focus_truck = scene.truck_set.focus_truck;
    copy.scene.bars = scene.bars;
    copy.scene.pack_mode = scene.pack_mode;
    const auto& set = scene.truck_set;
    for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
        if (is_moving[i]) continue;
        // The focus filter applies only while the current truck index is valid; otherwise the
        // cases of all trucks are kept.
        if (set.focus_truck && set.current_truck < set.trucks.size() &&
            !case_::case_in_truck(scene.placed[i], set.trucks[set.current_truck]))
            continue;
        copy.scene.placed.push_back(scene.placed[i]);
        copy.scene.placed.back().selected = false;
        // Must be pushed together with the placed case, or the indices of the two lists drift
        // apart.
        copy.live.push_back(i);
    }
    return copy;
}

// Surfaces other than cases pass through unchanged, as does a case index beyond the map, which is
// the one appended for the moving set.
SupportSurface to_live(const SupportSurface& surface, const std::vector<std::uint64_t>& live) {
    if (surface.kind == SupportSurface::Kind::Case && surface.index < live.size())
        return SupportSurface::placed_case(live[surface.index]);
    return surface;
}

// The bounds are already measured along the axes, so the rotation is reset to identity and the
// tipped and caster flags are cleared; position and size stay.
case_::CaseRecord box_record(const case_::CaseRecord& bounds) {
    case_::CaseRecord record = bounds;
    record.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    record.tipped = false;
    record.casters = false;
    record.selected = false;
    return record;
}

struct UnitAnswer {
    SnapResult result;  // for the lead
    // Squared distance between the unit's wanted centre and its snapped centre, so it may be
    // compared with other squared distances only.
    float distance = 0.0f;
};

// The four phases of the single-case snap search for one unit of a set,
// with the whole-set fit as the test of every candidate.
std::optional<UnitAnswer> unit_search(const WorkingCopy& work, const std::vector<case_::CaseBox>& neighbour_boxes,
                                      const SnapContext& context, const OffsetBox& unit, const glm::vec3& unit_position,
                                      const glm::vec3& target) {
    const glm::vec3 e = unit.extents;
    const glm::vec3 u = unit.offset;
    // Two reference points are in use from here on: `tu` is the middle of the unit's underside,
    // `c` the middle of its box. With a target height of 0, an offset of 1 and a unit 2 high,
    // `tu.z` is 1 and `c.z` is 2, and `lead_of` turns 2 back into 2 - 1 - 1 = 0.
    const glm::vec3 tu = target + u;
    const glm::vec3 c = tu + glm::vec3(0.0f, 0.0f, e.z * 0.5f);
    auto fits_centre = [&](const glm::vec3& centre) {
        const glm::vec3 lead = centre - glm::vec3(0.0f, 0.0f, e.z * 0.5f) - u;
        return moving_set_placeable(context, lead.x, lead.y, lead.z);
    };
    auto lead_of = [&](const glm::vec3& centre) { return centre - glm::vec3(0.0f, 0.0f, e.z * 0.5f) - u; };

    std::optional<UnitAnswer> best;
    // Takes a candidate only when it is strictly nearer than the best so far, so on a tie the
    // earlier one stays. The distance is compared first because it spares the fit test of the
    // whole set. The position in `shape` is ignored and replaced by that of the lead.
    auto offer = [&](const glm::vec3& centre, float d, const SnapResult& shape) {
        if (best && !(d < best->distance)) return;
        if (!fits_centre(centre)) return;
        UnitAnswer answer{shape, d};
        answer.result.position = lead_of(centre);
        best = answer;
    };

    const std::size_t neighbours = neighbour_boxes.size();  // the stand-in case is not a neighbour

    // Phase 1: corners.
    for (std::size_t n = 0; n < neighbours; ++n) {
        const case_::CaseBox& nb = neighbour_boxes[n];
        const glm::vec3 o = nb.centre, f = nb.extents;
        // Flush corners put the centres at most half the summed extents apart on each axis, so a
        // neighbour farther off than that plus the reach cannot give a corner pair and all its
        // pairs are skipped.
        if (std::fabs(c.x - o.x) > (e.x + f.x) * 0.5f + kCornerReach ||
            std::fabs(c.y - o.y) > (e.y + f.y) * 0.5f + kCornerReach ||
            std::fabs(c.z - o.z) > (e.z + f.z) * 0.5f + kCornerReach)
            continue;
        for (std::size_t ai = 0; ai < 8; ++ai) {
            const glm::vec3 a = kCornerSigns[ai];
            const glm::vec3 corner = o + a * f * 0.5f;
            for (std::size_t bi = 0; bi < 8; ++bi) {
                // Joining the same corner of both boxes would put one inside the other, so that
                // pairing is left out.
                if (bi == ai) continue;
                const glm::vec3 b = kCornerSigns[bi];
                // Puts the unit's corner `b` on the neighbour's corner `a`. On one axis, with a
                // neighbour 2 wide at 0 and a unit 1 wide, a = +1 and b = -1 give 1 + 0.5 = 1.5,
                // beside the neighbour; b = +1 gives 0.5, with the high edges in line.
                const glm::vec3 centre = corner - b * e * 0.5f;
                const glm::vec3 delta = centre - c;
                if (std::fabs(delta.x) > kCornerReach || std::fabs(delta.y) > kCornerReach ||
                    std::fabs(delta.z) > kCornerReach)
                    continue;
                SnapResult shape;
                shape.kind = SnapKind::CornerAligned;
                shape.corner = corner;
                shape.surface = SupportSurface::placed_case(n);
                // The first axis on which the two corners differ is one on which the boxes lie
                // side by side, and the sign tells on which side of the neighbour the unit sits.
                shape.axis = a.x != b.x ? 0 : (a.y != b.y ? 1 : 2);
                shape.sign = a[static_cast<int>(shape.axis)];
                offer(centre, squared_length(delta), shape);
            }
        }
    }
    // A corner that fits ends the search here, even if a face, bar or wall would have been nearer.
    if (best) return best;

    // Phase 2: faces of the neighbours.
    for (std::size_t n = 0; n < neighbours; ++n) {
        const case_::CaseBox& nb = neighbour_boxes[n];
        const glm::vec3 o = nb.centre, f = nb.extents;
        glm::bvec3 overlap;
        glm::vec3 aligned, low, high;
        // Prepares each axis for two roles: `low` and `high` are the centres that bring the unit
        // flush outside the neighbour, `aligned` the centre that lines up their nearer edges. For
        // a neighbour 2 wide at 0 and a unit 1 wide, the flush centres are -1.5 and 1.5 and the
        // edge centres -0.5 and 0.5. A centre at 0.4 picks 0.5 if that is within reach and
        // otherwise stays at 0.4.
        for (int k = 0; k < 3; ++k) {
            overlap[k] = std::fabs(c[k] - o[k]) < (e[k] + f[k]) * 0.5f - kTolerance;
            const float lo_edge = o[k] - (f[k] - e[k]) * 0.5f;
            const float hi_edge = o[k] + (f[k] - e[k]) * 0.5f;
            const float pick = std::fabs(hi_edge - c[k]) < std::fabs(lo_edge - c[k]) ? hi_edge : lo_edge;
            aligned[k] = std::fabs(pick - c[k]) > kSnapReach ? c[k] : pick;
            low[k] = o[k] - (e[k] + f[k]) * 0.5f;
            high[k] = o[k] + (e[k] + f[k]) * 0.5f;
        }
        for (int face = 0; face < 6; ++face) {
            // Faces are numbered in pairs, low then high, for x, y and z; face 3 is thus the high
            // y face.
            const int k = face / 2;
            const bool is_high = face % 2 == 1;
            const float flush = is_high ? high[k] : low[k];
            if (std::fabs(c[k] - flush) > kSnapReach) continue;
            // Without overlap on both other axes the faces would not meet, and the unit would snap
            // to a plane beside the neighbour. The overlap is measured at the wanted position,
            // before the edges are lined up.
            if (!overlap[(k + 1) % 3] || !overlap[(k + 2) % 3]) continue;
            glm::vec3 centre = aligned;
            centre[k] = flush;
            SnapResult shape;
            shape.kind = SnapKind::Face;
            shape.surface = SupportSurface::placed_case(n);
            shape.axis = static_cast<std::uint64_t>(k);
            shape.sign = is_high ? 1.0f : -1.0f;
            offer(centre, squared_length(centre - c), shape);
        }
    }

    // Phase 3: load bars.
    const auto& bars = context.obstacles.bar_boxes;
    // Bars are met only along y, in front or behind, and only where the unit overlaps them in x
    // and z.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const glm::vec3 bc = bars[i].centre, s = bars[i].extents;
        if (!(std::fabs(c.x - bc.x) < (e.x + s.x) * 0.5f - kTolerance) ||
            !(std::fabs(c.z - bc.z) < (e.z + s.z) * 0.5f - kTolerance))
            continue;
        const float h = (s.y + e.y) * 0.5f;
        // The side on which the unit stood before the move is offered first, and since a tie keeps
        // the earlier candidate, a unit held exactly at the bar stays on its old side.
        const float side = unit_position.y < bc.y ? -1.0f : 1.0f;
        const bool inside = std::fabs(c.y - bc.y) < h;
        for (const float sign : {side, -side}) {
            const float y = bc.y + sign * h;
            // A unit that already overlaps the bar along y may be pushed out to either side
            // however far that is; from outside, the flush position must lie within reach.
            if (!inside && std::fabs(y - tu.y) > kSnapReach) continue;
            SnapResult shape;
            shape.kind = SnapKind::Face;
            shape.surface = SupportSurface::bar(i);
            shape.axis = 1;
            shape.sign = sign;
            const glm::vec3 centre(c.x, y, c.z);
            offer(centre, (y - tu.y) * (y - tu.y), shape);
        }
    }

    // Phase 4: truck walls.
    const auto& trucks = work.scene.truck_set.trucks;
    // The truck is chosen by the unit's own position, not the lead's, so units of one set may look
    // at different trucks. There must be at least one truck.
    const case_::TruckRecord& t = trucks[snap_truck(work.scene, tu.x, tu.y)];
    const float lo_x = t.x - t.width * 0.5f + e.x * 0.5f, hi_x = t.x + t.width * 0.5f - e.x * 0.5f;
    const float lo_y = t.y - t.length * 0.5f + e.y * 0.5f, hi_y = t.y + t.length * 0.5f - e.y * 0.5f;
    float x = tu.x, y = tu.y, z = tu.z;
    bool snapped_high_x = false;
    // When both side walls are within reach, the high one is taken.
    if (std::fabs(tu.x - hi_x) <= kSnapReach) {
        x = hi_x;
        snapped_high_x = true;
    } else if (std::fabs(tu.x - lo_x) <= kSnapReach) {
        x = lo_x;
    }
    // Axis and sign report a single surface although x, y and z may all snap at once: an end wall
    // replaces a side wall, and the floor or roof replaces both. The defaults set here are
    // reported only when a side wall has moved the unit.
    std::uint64_t axis = 0;
    float sign = 1.0f;
    if (std::fabs(tu.y - lo_y) <= kSnapReach) {
        y = lo_y;
        axis = 1;
        sign = -1.0f;
    } else {
        axis = 0;
        sign = snapped_high_x ? 1.0f : -1.0f;
    }
    // Tested after the low end and on its own, so the high end wins when both are within reach.
    if (std::fabs(tu.y - hi_y) <= kSnapReach) {
        y = hi_y;
        axis = 1;
        sign = 1.0f;
    }
    // Only a real shift counts: a unit already exactly at the wall leaves this false.
    const bool wall = x != tu.x || y != tu.y;
    const float floor = t.z, roof = t.z + t.height - e.z;
    const float d = std::fabs(tu.z - floor);
    bool have_wall = true;
    // The floor is no target when it is out of reach or the unit already stands on it. Then the
    // roof is tried, and failing that a wall snap keeps the wanted height; with neither there is
    // no candidate from the truck.
    if (d > kSnapReach || d < kTolerance) {
        if (std::fabs(tu.z - roof) <= kSnapReach) {
            z = roof;
            axis = 2;
            sign = 1.0f;
        } else if (wall) {
            z = tu.z;
        } else {
            have_wall = false;
        }
    } else if (std::fabs(tu.z - roof) <= kSnapReach) {
        // With floor and roof both within reach, as for a unit nearly as high as the truck, the
        // roof is taken.
        z = roof;
        axis = 2;
        sign = 1.0f;
    } else {
        z = floor;
        axis = 2;
        sign = -1.0f;
    }
    if (have_wall) {
        const glm::vec3 centre(x, y, z + e.z * 0.5f);
        const float dw = squared_length(centre - c);
        // Competes with the faces and bars found above by the same squared distance, and must be
        // strictly nearer to replace them.
        if ((!best || dw < best->distance) && fits_centre(centre)) {
            SnapResult shape;
            shape.kind = SnapKind::Face;
            shape.surface = SupportSurface::truck();
            shape.axis = axis;
            shape.sign = sign;
            shape.position = lead_of(centre);
            return UnitAnswer{shape, dw};
        }
    }
    return best;
}

}  // namespace

// Finds where the lead should go for a wanted position `target`. A set that forms one unit is
// searched as if it were a single case; a set of several units tries the cursor with its bounding
// box first and then lets each unit search for itself. Every position returned is the lead's, and
// surface indices refer to the document.
SnapResult group_candidate(const case_::CaseScene& scene, const MovingSet& moving, const SnapContext& context,
                           const std::optional<case_::Ray>& ray, const glm::vec3& target) {
    std::vector<bool> is_moving(scene.placed.size(), false);
    is_moving[moving.lead] = true;
    for (const auto& f : moving.followers) is_moving[f.index] = true;
    WorkingCopy work = working_copy(scene, is_moving);
    const glm::vec3 lead_position = scene.placed[moving.lead].position;
    const std::vector<MovementUnit> units = movement_units(moving.lead, moving.followers, scene);

    SnapResult following;
    following.kind = SnapKind::FollowingCursor;
    following.position = target;

    if (units.size() == 1) {
        const MovementUnit& unit = units.front();
        // The appended box plays the moving case in the single-case searches, so its index is the
        // last one in the copy.
        work.scene.placed.push_back(box_record(unit.record));
        const std::uint64_t stand_in = work.scene.placed.size() - 1;
        const glm::vec3 e = case_::case_footprint(unit.record);
        const glm::vec3 unit_target = truck::nearest_truck(scene.truck_set, target + unit.offset, {e.x, e.y}, e.z);
        SnapResult r;
        // Starting as following the cursor makes the snap search run both when there is no ray and
        // when the ray finds no place.
        r.kind = SnapKind::FollowingCursor;
        if (ray) r = place_under_cursor(work.scene, stand_in, *ray);
        if (r.kind == SnapKind::FollowingCursor) r = find_snap_position(work.scene, stand_in, unit_target);
        // The searches answer for the unit, so its offset is taken off again to get the lead.
        r.position -= unit.offset;
        r.surface = to_live(r.surface, work.live);
        return r;
    }

    // Keep every moving case inside the truck of T when the set can fit it.
    glm::vec3 t = target;
    {
        const case_::TruckRecord& truck = scene.truck_set.trucks[snap_truck(scene, target.x, target.y)];
        glm::vec3 lo(-std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::max());
        // Each moving case allows the lead a range, and the ranges are intersected. In a truck
        // from -1.2 to 1.2, cases 0.8 wide at offsets 0 and 0.8 allow -0.8..0.8 and -1.6..0, which
        // leaves -0.8..0.
        for (const auto& box : context.case_boxes) {
            const glm::vec3 e = box.extents, o = box.offset;
            lo.x = std::max(lo.x, truck.x - truck.width * 0.5f + e.x * 0.5f - o.x);
            hi.x = std::min(hi.x, truck.x + truck.width * 0.5f - e.x * 0.5f - o.x);
            lo.y = std::max(lo.y, truck.y - truck.length * 0.5f + e.y * 0.5f - o.y);
            hi.y = std::min(hi.y, truck.y + truck.length * 0.5f - e.y * 0.5f - o.y);
            lo.z = std::max(lo.z, truck.z - o.z);
            hi.z = std::min(hi.z, truck.z + truck.height - e.z - o.z);
        }
        // An empty range on any axis means the set cannot fit this truck; the target then stays as
        // it is, since clamping needs ordered limits.
        if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) t = glm::clamp(t, lo, hi);
    }
    following.position = t;

    std::vector<std::uint64_t> indices{moving.lead};
    for (const auto& f : moving.followers) indices.push_back(f.index);
    const case_::CaseRecord bounds = groups::group_bounds(scene.placed, indices);
    work.scene.placed.push_back(box_record(bounds));
    const std::uint64_t stand_in = work.scene.placed.size() - 1;
    if (ray) {
        SnapResult r = place_under_cursor(work.scene, stand_in, *ray);
        if (r.kind != SnapKind::FollowingCursor) {
            // The answer holds for the bounding box, whose position differs from the lead's by
            // this fixed vector.
            r.position -= bounds.position - lead_position;
            r.surface = to_live(r.surface, work.live);
            return r;
        }
    }

    std::vector<case_::CaseBox> neighbour_boxes;
    neighbour_boxes.reserve(work.live.size());
    // Built once for all units. Stopping at the size of `live` leaves out the box appended above,
    // and keeps n equal to the case index that `to_live` maps back.
    for (std::size_t n = 0; n < work.live.size(); ++n) neighbour_boxes.push_back(case_::case_box(work.scene.placed[n]));
    std::optional<UnitAnswer> winner;
    for (std::size_t k = 0; k < context.units.size(); ++k) {
        const auto answer =
            unit_search(work, neighbour_boxes, context, context.units[k], lead_position + context.units[k].offset, t);
        if (!answer) continue;
        if (!winner) {
            winner = answer;
            continue;
        }
        const bool corner = answer->result.kind == SnapKind::CornerAligned;
        const bool winner_corner = winner->result.kind == SnapKind::CornerAligned;
        // A corner found by any unit beats a face found by another, whatever their distances; only
        // answers of the same rank are compared by how far they shift the lead.
        if (corner != winner_corner) {
            if (corner) winner = answer;
            continue;
        }
        if (squared_length(answer->result.position - t) < squared_length(winner->result.position - t)) winner = answer;
    }
    // No unit found a fitting snap, so the set follows the cursor at the clamped target, which has
    // not been tested for collisions here.
    if (!winner) return following;
    SnapResult r = winner->result;
    r.surface = to_live(r.surface, work.live);
    return r;
}

// Collects promising coordinates for each axis on its own, then tests their combinations outwards
// from the candidate. Gives nothing when the set is larger than the truck or when no tested
// combination fits.
std::optional<glm::vec3> nearest_fit(const case_::CaseScene& scene, const MovingSet& moving, const SnapContext& context,
                                     const glm::vec3& candidate, const NearestFitLimits& limits) {
    std::vector<std::uint64_t> indices{moving.lead};
    for (const auto& f : moving.followers) indices.push_back(f.index);
    const case_::CaseRecord bounds = groups::group_bounds(scene.placed, indices);
    const glm::vec3 size(bounds.width, bounds.depth, bounds.height);
    const glm::vec3 box_offset = bounds.position - scene.placed[moving.lead].position;
    // The truck is looked up under the set's bounding box, because the lead may sit at its edge.
    const glm::vec3 box_at_p = candidate + box_offset;
    const case_::TruckRecord& t = scene.truck_set.trucks[snap_truck(scene, box_at_p.x, box_at_p.y)];

    glm::vec3 lo(t.x - t.width * 0.5f + size.x * 0.5f - box_offset.x,
                 t.y - t.length * 0.5f + size.y * 0.5f - box_offset.y, t.z - box_offset.z);
    glm::vec3 hi(t.x + t.width * 0.5f - size.x * 0.5f - box_offset.x,
                 t.y + t.length * 0.5f - size.y * 0.5f - box_offset.y, t.z + t.height - size.z - box_offset.z);
    // Written as a negation so that a limit that is not a number also ends the search.
    for (int k = 0; k < 3; ++k)
        if (!(lo[k] <= hi[k])) return std::nullopt;

    const float reach = limits.reach;
    std::array<std::vector<float>, 3> values;
    auto add = [&](int k, float v) {
        // The reach holds for each axis separately, so a diagonal shift may be longer than the
        // reach.
        if (std::fabs(v - candidate[k]) <= reach) values[k].push_back(v);
    };
    for (int k = 0; k < 3; ++k) {
        // The clamped candidate goes in without the reach test, so each axis has at least one
        // value and the loops below have something to test.
        values[k].push_back(std::clamp(candidate[k], lo[k], hi[k]));
        add(k, lo[k]);
        add(k, hi[k]);
    }
    // Every moving case flush against every obstacle face, and standing on
    // every obstacle top. A load is full of shared faces and a moving set of
    // shared sizes, so the distinct faces and the distinct reaches of the
    // moving cases are paired instead of every obstacle with every case.
    std::array<std::vector<float>, 3> low_faces, high_faces;  // z: the tops
    auto from_box = [&](const case_::CaseBox& b) {
        for (int k = 0; k < 2; ++k) {
            low_faces[k].push_back(b.centre[k] - b.extents[k] * 0.5f);
            high_faces[k].push_back(b.centre[k] + b.extents[k] * 0.5f);
        }
        // Only tops are collected for z, since a set can stand on an obstacle but is not offered
        // places hanging under one; `low_faces[2]` stays empty.
        high_faces[2].push_back(b.centre.z + b.extents.z * 0.5f);
    };
    // A case farther than the reach from the set's box on some axis cannot
    // touch the set anywhere the search may put it, so its faces and top are
    // no candidates; the grid hands over the cases near the set only.
    {
        // `lowest` is needed for the upper corner, as `min` of a float is the smallest positive
        // number.
        glm::vec3 lo_box(std::numeric_limits<float>::max()), hi_box(std::numeric_limits<float>::lowest());
        for (const auto& m : context.case_boxes) {
            const glm::vec3 bottom = candidate + m.offset;
            lo_box = glm::min(lo_box, bottom - glm::vec3(m.extents.x * 0.5f, m.extents.y * 0.5f, 0.0f));
            hi_box = glm::max(hi_box, bottom + glm::vec3(m.extents.x * 0.5f, m.extents.y * 0.5f, m.extents.z));
        }
        const case_::CaseBox set_box{(lo_box + hi_box) * 0.5f, hi_box - lo_box};
        for_each_case_near(context.obstacles, set_box, reach, [&](std::uint32_t i) {
            const case_::CaseBox& b = context.obstacles.case_boxes[i];
            // Cases too far above or below are left out here. With two boxes 1 high and centres 3
            // apart, the gap is 3 - 1 = 2, so the case counts only if the reach is at least 2.
            if (std::fabs(b.centre.z - set_box.centre.z) <= (b.extents.z + set_box.extents.z) * 0.5f + reach)
                from_box(b);
            return false;
        });
    }
    for (const auto& b : context.obstacles.bar_boxes) from_box(b);
    std::array<std::vector<float>, 3> below, beyond;  // what a moving case reaches past the lead on each side
    // For a case 0.8 wide at offset 0.8, `below` is 0.4 + 0.8 = 1.2 and `beyond` is 0.4 - 0.8 =
    // -0.4. Against a low face at 3.0 the lead goes to 3.0 - 1.2 = 1.8, so the case spans
    // 2.2..3.0; against a high face at 1.0 it goes to 1.0 - 0.4 = 0.6, so the case spans 1.0..1.8.
    for (const auto& m : context.case_boxes) {
        for (int k = 0; k < 2; ++k) {
            below[k].push_back(m.extents[k] * 0.5f + m.offset[k]);
            beyond[k].push_back(m.extents[k] * 0.5f - m.offset[k]);
        }
        // A moving case's offset in z is that of its underside, so it stands on a top when the
        // lead is at the top minus this offset.
        below[2].push_back(m.offset.z);
    }
    // Removes exact duplicates only; values that differ by rounding are merged further down, once
    // they have become positions.
    auto distinct = [](std::vector<float>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    for (int k = 0; k < 3; ++k) {
        for (auto* list : {&low_faces[k], &high_faces[k], &below[k], &beyond[k]}) distinct(*list);
    }
    for (int k = 0; k < 2; ++k) {
        for (const float f : low_faces[k])
            for (const float r : below[k]) add(k, f - r);
        for (const float f : high_faces[k])
            for (const float r : beyond[k]) add(k, f + r);
    }
    for (const float top : high_faces[2])
        for (const float r : below[2]) add(2, top - r);

    for (int k = 0; k < 3; ++k) {
        auto& v = values[k];
        // Drops positions that would push the bounding box out of the truck. The clamped candidate
        // lies within the limits and stays.
        v.erase(std::remove_if(v.begin(), v.end(), [&](float x) { return !(x >= lo[k] && x <= hi[k]); }), v.end());
        std::sort(v.begin(), v.end());
        std::vector<float> kept;
        // Each value is compared with the last one kept, not with its direct predecessor, so a
        // chain of close values cannot collapse into one: of 0, 0.6 and 1.2 tolerances, the first
        // and last remain.
        for (const float x : v)
            if (kept.empty() || !(std::fabs(x - kept.back()) < kTolerance)) kept.push_back(x);
        // The loops below rely on this order, nearest first; of two values equally far away the
        // lower comes first.
        std::stable_sort(kept.begin(), kept.end(),
                         [&](float a, float b) { return std::fabs(a - candidate[k]) < std::fabs(b - candidate[k]); });
        v = std::move(kept);
    }

    std::optional<glm::vec3> best;
    float best_d = std::numeric_limits<float>::infinity();
    std::size_t tests = 0;
    for (const float x : values[0]) {
        const float dx = (x - candidate.x) * (x - candidate.x);
        // As values only get farther from here on, the first one that cannot beat the best ends
        // its loop. With a best squared distance of 0.01, an x that is 0.2 away already costs 0.04
        // and stops the search.
        if (!(dx < best_d)) break;
        for (const float y : values[1]) {
            const float dxy = dx + (y - candidate.y) * (y - candidate.y);
            if (!(dxy < best_d)) break;
            for (const float z : values[2]) {
                const float d = dxy + (z - candidate.z) * (z - candidate.z);
                if (!(d < best_d)) break;
                // The budget counts fit tests over the whole search. When it is spent, the best
                // position so far is returned, which may be none and need not be the nearest.
                if (tests >= limits.max_tests) return best;
                ++tests;
                if (moving_set_placeable(context, x, y, z)) {
                    best = glm::vec3(x, y, z);
                    best_d = d;
                }
            }
        }
    }
    return best;
}

// Moves the lifted bars by `delta` as a whole: if one of them finds no valid, free slot clear of
// the cases, the entire move is refused. An empty list of bars gives an empty list, which is not a
// refusal.
std::optional<std::vector<case_::LoadBar>> reslot_lifted_bars(const case_::CaseScene& scene,
                                                              const std::vector<LiftedBar>& lifted,
                                                              const glm::vec3& delta) {
    const auto& trucks = scene.truck_set.trucks;
    std::vector<case_::LoadBar> out;
    for (const auto& item : lifted) {
        const auto moved = moved_bar(trucks, item.bar, delta);
        if (!moved) return std::nullopt;
        const case_::LoadBar bar = *moved;
        if (!load_bar::bar_is_valid(bar, trucks)) return std::nullopt;
        auto same_slot = [&](const case_::LoadBar& other) {
            return other.truck == bar.truck && other.track == bar.track && other.slot == bar.slot;
        };
        // Bars already placed in this run count too, so two lifted bars cannot end in the same
        // slot. A lifted bar still listed in the scene would block its own old slot.
        if (std::any_of(scene.bars.begin(), scene.bars.end(), same_slot) ||
            std::any_of(out.begin(), out.end(), same_slot))
            return std::nullopt;
        if (!load_bar::bar_clear_of_cases(scene, bar, bar)) return std::nullopt;
        out.push_back(bar);
    }
    return out;
}

}  // namespace snapped_move
