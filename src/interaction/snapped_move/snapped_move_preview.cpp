// The move preview: outlines of where the moving cases are, where they came
// from, the fill copies and the snap that holds the lead, in colours that
// tell blocked, free and snapped apart.
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "interaction/snapped_move/snapped_move.hpp"
#include "kit/theme.hpp"
#include "model/case_geometry.hpp"
#include "model/load_bar_rules.hpp"
#include "scene/case_draw_plan.hpp"
#include "scene/startup_scene.hpp"

namespace snapped_move {

namespace {

// Colours are RGBA with channels from 0 to 1. This grey marks where a case came from; the colours
// below it show the state of the moving cases.
constexpr glm::vec4 kOriginColour{0.431373f, 0.470588f, 0.529412f, 1.0f};
constexpr glm::vec4 kBlockedColour{1.0f, 0.313726f, 0.313726f, 1.0f};
constexpr glm::vec4 kSnappedColour{0.313726f, 0.941176f, 0.921569f, 1.0f};
// The free state has two shades, near white for the dark theme and dark for the light one, so the
// outline contrasts with either.
constexpr glm::vec4 kFreeDark{0.941176f, 0.941176f, 0.941176f, 1.0f};
constexpr glm::vec4 kFreeLight{0.180392f, 0.203922f, 0.250980f, 1.0f};
constexpr float kCornerCube = 0.08f;

// Adds the twelve edges of a box, with `size` measured along the box's own axes before rotation.
// The three bits of a corner number pick the low or high side in x, y and z, so corner 5 is high
// x, low y, high z.
void box_lines(std::vector<engine::Line>& out, const glm::vec3& centre, const glm::quat& rotation,
               const glm::vec3& size, const glm::vec4& colour) {
    auto corner = [&](int k) {
        const glm::vec3 local((k & 1) ? 0.5f : -0.5f, (k & 2) ? 0.5f : -0.5f, (k & 4) ? 0.5f : -0.5f);
        return centre + rotation * (local * size);
    };
    for (int k = 0; k < 8; ++k) {
        for (int bit : {1, 2, 4}) {
            // Corners that differ in one bit share an edge. Starting only from the corner whose
            // bit is clear adds each edge once: corner 0 starts three edges, corner 7 none.
            if (k & bit) continue;
            out.push_back({corner(k), corner(k | bit), colour});
        }
    }
}

// Outlines the case as a world-aligned box, hence the identity rotation. `position` is the centre
// of the bottom face, so the box centre lies half a height above it.
void current_box(std::vector<engine::Line>& out, const case_::CaseRecord& record, const glm::vec3& position,
                 const glm::vec4& colour) {
    const glm::vec3 e = case_::case_footprint(record);
    box_lines(out, position + glm::vec3(0.0f, 0.0f, e.z * 0.5f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), e, colour);
}

// The case's body above its casters, in its own orientation. Only the
// shape is copied: the preview is drawn every frame of a move, and a name
// may be long.
void body_box(std::vector<engine::Line>& out, const case_::CaseRecord& of, const glm::vec3& position,
              const glm::quat& rotation, bool tipped, const glm::vec4& colour) {
    case_::CaseRecord record;
    record.model = of.model;
    record.width = of.width;
    record.depth = of.depth;
    record.height = of.height;
    record.casters = of.casters;
    record.rotation = rotation;
    record.tipped = tipped;
    record.position = position;
    const glm::vec3 e = case_::case_footprint(record);
    const float c = case_::caster_lift(record);
    const glm::quat q = case_::case_orientation(record);
    // Half the footprint height reaches the centre of the whole case, and half the caster lift
    // along the case's own up axis reaches the centre of the body. An upright case 1.0 high with a
    // lift of 0.2 gets its centre at 0.6 and a body 0.8 high, which spans 0.2 to 1.0.
    const glm::vec3 centre = position + glm::vec3(0.0f, 0.0f, e.z * 0.5f) + q * glm::vec3(0.0f, 0.0f, c * 0.5f);
    box_lines(out, centre, q, glm::vec3(record.width, record.depth, record.height - c), colour);
}

// Gives the box whose face the snap touches, so that preview_lines can outline that face. The
// indices are read with at(), so a stale one throws instead of reading past the end.
std::optional<case_::CaseBox> surface_box(const case_::CaseScene& scene, const MovingSet& moving) {
    switch (moving.surface.kind) {
        case SupportSurface::Kind::Case: return case_::case_box(scene.placed.at(moving.surface.index));
        case SupportSurface::Kind::Truck: {
            if (scene.truck_set.trucks.empty()) return std::nullopt;
            const glm::vec3 p = scene.placed.at(moving.lead).position;
            // A truck surface carries no index, so the truck is looked up again from the lead's
            // present position.
            const case_::TruckRecord& t = scene.truck_set.trucks[snap_truck(scene, p.x, p.y)];
            // The truck's z is its floor, so the centre is half a height higher; width runs along
            // x and length along y.
            return case_::CaseBox{{t.x, t.y, t.z + t.height * 0.5f}, {t.width, t.length, t.height}};
        }
        case SupportSurface::Kind::LoadBar: {
            const load_bar::BarBox b = load_bar::bar_box(scene, scene.bars.at(moving.surface.index));
            return case_::CaseBox{b.centre, b.size};
        }
        case SupportSurface::Kind::DetectedFloor: {
            const auto& d = moving.surface.deck;
            // A deck has no thickness. With a height of zero, the face on the z axis lies at min_z
            // whichever sign the snap has.
            return case_::CaseBox{{(d.min_x + d.max_x) * 0.5f, (d.min_y + d.max_y) * 0.5f, d.min_z},
                                  {d.max_x - d.min_x, d.max_y - d.min_y, 0.0f}};
        }
    }
    return std::nullopt;
}

}  // namespace

// Returns no lines when no move is running. Present positions come from the scene's records, while
// the origin outlines come from what the move saved, so the records must already hold the move's
// latest positions.
std::vector<engine::Line> preview_lines(const case_::CaseScene& scene, const SnappedMove& move, bool dark) {
    std::vector<engine::Line> out;
    if (!move.moving) return out;
    const MovingSet& moving = *move.moving;
    const case_::CaseRecord& lead = scene.placed.at(moving.lead);

    if (!moving.creates_cases)
        body_box(out, lead, moving.origin_position, moving.origin_rotation, moving.origin_tipped, kOriginColour);
    // Blocked is tested first, so a case that is snapped and blocked shows as blocked. The one
    // colour serves the lead, the fill copies, the followers and the snap marker.
    const glm::vec4 state = moving.blocked                                  ? kBlockedColour
                            : moving.snap_kind == SnapKind::FollowingCursor ? (dark ? kFreeDark : kFreeLight)
                                                                            : kSnappedColour;
    current_box(out, lead, lead.position, state);
    if (move.fill_positions.size() >= 2) {
        // Entry 0 is skipped because the lead is already outlined from its own record. Three fill
        // positions therefore add two outlines.
        for (std::size_t k = 1; k < move.fill_positions.size(); ++k)
            current_box(out, lead, move.fill_positions[k], state);
    }
    for (const auto& f : moving.followers) {
        const case_::CaseRecord& record = scene.placed.at(f.index);
        // A follower's origin is rebuilt from the lead's origin plus its offset, because its
        // record already moves along. Rotation and tipping are taken from the record as it is now.
        if (!moving.creates_cases)
            body_box(out, record, moving.origin_position + f.offset, record.rotation, record.tipped, kOriginColour);
        current_box(out, record, record.position, state);
    }

    if (moving.snap_kind == SnapKind::CornerAligned) {
        box_lines(out, moving.snap_point, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(kCornerCube), state);
    } else if (moving.snap_kind == SnapKind::Face) {
        if (const auto box = surface_box(scene, moving)) {
            // The axis indexes a vec3 below, so it is capped at 2 to stay in range.
            const int axis = static_cast<int>(std::min<std::uint64_t>(moving.face_axis, 2));
            glm::vec3 centre = box->centre;
            // Moves from the box centre to the centre of the touched face. With a centre at z 1.0,
            // a height of 2.0, axis 2 and sign +1, the face lies at z 2.0.
            centre[axis] += moving.face_sign * box->extents[axis] * 0.5f;
            // u and v are the two axes that span the face: y and z for axis 0, x and z for axis 1,
            // x and y for axis 2.
            const int u = axis == 0 ? 1 : 0;
            const int v = axis == 2 ? 1 : 2;
            auto point = [&](float su, float sv) {
                glm::vec3 p = centre;
                p[u] += su * box->extents[u] * 0.5f;
                p[v] += sv * box->extents[v] * 0.5f;
                return p;
            };
            // The corners run round the face in order, so the first four lines below are its sides
            // and the last two its diagonals.
            const glm::vec3 a = point(-1, -1), b = point(1, -1), c = point(1, 1), d = point(-1, 1);
            out.push_back({a, b, state});
            out.push_back({b, c, state});
            out.push_back({c, d, state});
            out.push_back({d, a, state});
            out.push_back({a, c, state});
            out.push_back({b, d, state});
        }
    }
    return out;
}

// Appends to the selection outline group and keeps the lines already in it, so a second call
// before the group is emptied would double the preview. Without a theme resource the dark colours
// are used.
void draw_preview(engine::World& world) {
    const auto* move = world.try_resource<SnappedMove>();
    const auto* scene = world.try_resource<case_::CaseScene>();
    auto* groups = world.try_resource<engine::LineGroups>();
    if (!move || !scene || !groups || !move->moving) return;
    const auto* theme = world.try_resource<theme::Theme>();
    auto lines = preview_lines(*scene, *move, theme ? theme->dark : true);
    auto& group = groups->group(kSelectionOutline).lines;
    group.insert(group.end(), lines.begin(), lines.end());
}

void mark_moving_cases(engine::World& world) {
    auto& marked = world.init_resource<case_::MovingCases>();
    // Cleared before the check for a running move, so the marks of a finished move disappear. The
    // lead comes first in the list, then the followers.
    marked.indices.clear();
    const auto* move = world.try_resource<SnappedMove>();
    if (!move || !move->moving) return;
    marked.indices.push_back(move->moving->lead);
    for (const auto& other : move->moving->followers) marked.indices.push_back(other.index);
}

}  // namespace snapped_move
