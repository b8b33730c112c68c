// The snapped move's frame update: keys and clicks, the M start, cancelling,
// rotation steps, following the pointer with snapping and settling, the
// blocked test, fills, placing, walkthrough events and the status line.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <imgui.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "interaction/selection.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "kit/status.hpp"
#include "kit/tutorial_events.hpp"
#include "model/case_geometry.hpp"
#include "model/case_support.hpp"
#include "model/groups.hpp"
#include "model/load_bar_rules.hpp"
#include "model/truck.hpp"

namespace snapped_move {

namespace {

struct FrameInput {
    bool m_requested = false;
    bool cancel_requested = false;
    bool place_requested = false;
    bool enter = false;  // Enter, which places wherever the pointer is
    bool alt = false;
    bool shift = false;
};

bool any_modifier(const engine::Modifiers& m) { return m.alt || m.ctrl || m.shift || m.command || m.super; }

FrameInput read_input(const engine::GuiState& gui) {
    FrameInput in;
    const engine::InputFrame& input = gui.input;
    for (const auto& e : input.keys) {
        if (e.consumed || !e.pressed) continue;
        if (e.key == engine::Key::M) in.m_requested = true;
        if (e.key == engine::Key::Escape) in.cancel_requested = true;
        if (e.key == engine::Key::Enter) in.place_requested = in.enter = true;
    }
    if (any_modifier(input.modifiers)) in.m_requested = false;
    const auto& right = input.button(engine::MouseButton::Right);
    if (right.released && right.clicked) in.cancel_requested = true;
    const auto& left = input.button(engine::MouseButton::Left);
    if (left.released && left.clicked) in.place_requested = true;
    in.alt = input.modifiers.alt;
    in.shift = input.modifiers.shift;
    return in;
}

std::vector<std::uint64_t> moving_indices(const MovingSet& moving) {
    std::vector<std::uint64_t> indices{moving.lead};
    for (const auto& f : moving.followers) indices.push_back(f.index);
    return indices;
}

// The lead and its followers where they stood when the move began, as they
// were to the bit.
void put_back(const MovingSet& moving, case_::CaseScene& scene) {
    case_::CaseRecord& lead = scene.placed.at(moving.lead);
    lead.position = moving.origin_position;
    lead.tipped = moving.origin_tipped;
    lead.rotation = moving.origin_rotation;
    for (std::size_t k = 0; k < moving.follower_origins.size(); ++k)
        scene.placed.at(moving.followers.at(k).index).position = moving.follower_origins[k];
}

// The lifted load bars back at their places in the bar list, and the bar
// selection as it was.
void put_back_bars(const MovingSet& moving, case_::CaseScene& scene) {
    for (const auto& lifted : moving.lifted_bars) {
        const auto at = std::min<std::uint64_t>(lifted.index, scene.bars.size());
        scene.bars.insert(scene.bars.begin() + static_cast<std::ptrdiff_t>(at), lifted.bar);
    }
    scene.selected_bars = moving.prior_bar_selection;
}

// Whether a move of placed cases has its lead where and as it stood when
// the move began (the followers keep their offsets): the load as it was.
bool at_home(const MovingSet& moving, const case_::CaseScene& scene) {
    if (moving.creates_cases) return false;
    const case_::CaseRecord& lead = scene.placed.at(moving.lead);
    return lead.position == moving.origin_position && lead.rotation == moving.origin_rotation &&
           lead.tipped == moving.origin_tipped;
}

void cancel_move(SnappedMove& move, case_::CaseScene& scene, std::uint64_t pass) {
    move.ended_pass = pass;
    MovingSet moving = std::move(*move.moving);
    move.moving.reset();
    move.nearest_fit = {};
    move.context_memo.reset();
    if (moving.creates_cases) {
        if (moving.lead < scene.placed.size())
            scene.placed.erase(scene.placed.begin() + static_cast<std::ptrdiff_t>(moving.lead), scene.placed.end());
        for (const auto& taken : moving.taken_waiting) {
            const auto at = std::min<std::uint64_t>(taken.index, scene.waiting.size());
            scene.waiting.insert(scene.waiting.begin() + static_cast<std::ptrdiff_t>(at), taken.record);
        }
        scene.truck_set.selected_truck.reset();
        for (auto& record : scene.placed) record.selected = false;
        scene.selected_bars = moving.prior_bar_selection;
        for (const auto index : moving.prior_selection) {
            if (index < scene.placed.size()) scene.placed[index].selected = true;
        }
        return;
    }
    put_back_bars(moving, scene);
    put_back(moving, scene);
}

std::optional<case_::Ray> frame_ray(const engine::GuiState& gui, const engine::OrthographicCamera* camera,
                                    const engine::GlobalTransform* transform) {
    if (!camera || !transform || !gui.input.pointer_inside) return std::nullopt;
    return selection::pointer_ray(*camera, *transform, gui.input.pointer);
}

// Where the ray meets the plane through `point` with normal `n`; none when
// it runs parallel or the plane lies behind the camera.
std::optional<glm::vec3> meet_plane(const case_::Ray& ray, const glm::vec3& n, const glm::vec3& point) {
    const float dn = glm::dot(ray.direction, n);
    if (std::fabs(dn) < kParallelThreshold) return std::nullopt;
    const float t = glm::dot(point - ray.origin, n) / dn;
    if (!(t >= 0.0f)) return std::nullopt;
    return ray.origin + ray.direction * t;
}

glm::quat snap_quarter_turns(const glm::quat& q) {
    glm::mat3 m = glm::mat3_cast(q);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) m[c][r] = std::round(m[c][r]);
    return glm::normalize(glm::quat_cast(m));
}

// One rotation step of a lone lead; ignored when the turned case would not
// fit its truck.
void rotate_lead(MovingSet& moving, case_::CaseScene& scene, int axis, float sign) {
    case_::CaseRecord& lead = scene.placed.at(moving.lead);
    glm::vec3 world_axis(0.0f);
    world_axis[axis] = 1.0f;
    const glm::quat step = glm::angleAxis(sign * kStepAngle, world_axis);
    case_::CaseRecord turned = lead;
    turned.rotation = snap_quarter_turns(step * lead.rotation);
    const glm::vec3 e = case_::case_footprint(turned);
    const case_::TruckRecord& t = scene.truck_set.trucks[snap_truck(scene, lead.position.x, lead.position.y)];
    if (!(e.x <= t.width && e.y <= t.length && e.z <= t.height)) return;
    turned.position = {
        std::clamp(turned.position.x, t.x - t.width * 0.5f + e.x * 0.5f, t.x + t.width * 0.5f - e.x * 0.5f),
        std::clamp(turned.position.y, t.y - t.length * 0.5f + e.y * 0.5f, t.y + t.length * 0.5f - e.y * 0.5f),
        std::clamp(turned.position.z, t.z, t.z + t.height - e.z)};
    lead = turned;
    moving.centre_offset = centre_offset(lead);
    moving.anchor = lead.position + moving.centre_offset;
    moving.snap_kind = SnapKind::FollowingCursor;
    moving.blocked = blocked_at(scene, moving.lead, lead.position);
    moving.left_unsupported.reset();
}

bool collide(const case_::CaseBox& a, const case_::CaseBox& b) {
    return boxes_collide(a.centre, a.extents, b.centre, b.extents);
}

// Raises the candidate out of every non-moving case a moving case sits in.
// Returns the case that raised it last when the raise settled.
std::optional<std::uint64_t> settle_raise(const case_::CaseScene& scene, const MovingSet& moving,
                                          const std::vector<bool>& is_moving, const std::vector<case_::CaseBox>& boxes,
                                          glm::vec3& p) {
    struct Mover {
        glm::vec3 extents;
        glm::vec3 offset;
    };
    std::vector<Mover> movers;
    movers.push_back({case_::case_footprint(scene.placed[moving.lead]), glm::vec3(0.0f)});
    for (const auto& f : moving.followers) movers.push_back({case_::case_footprint(scene.placed[f.index]), f.offset});
    const std::size_t limit = movers.size() * scene.placed.size() + 1;
    bool raised_any = false;
    bool settled = false;
    std::optional<std::uint64_t> last;
    for (std::size_t pass = 0; pass < limit; ++pass) {
        bool raised = false;
        for (const auto& m : movers) {
            for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
                if (is_moving[i]) continue;
                const case_::CaseBox& other = boxes[i];
                const case_::CaseBox mine = box_at(p + m.offset, m.extents);
                if (!collide(mine, other)) continue;
                const float top = other.centre.z + other.extents.z * 0.5f;
                const float z = top - m.offset.z;
                if (z > p.z) {
                    p.z = z;
                    raised = true;
                    last = i;
                }
            }
        }
        if (!raised) {
            settled = true;
            break;
        }
        raised_any = true;
    }
    if (raised_any && settled) return last;
    return std::nullopt;
}

// A fingerprint of everything the nearest-fit answer depends on: the
// candidate, the moving cases' shapes and offsets, and the rest of the
// document. Hashing is linear in the document but far cheaper than a search.
class Fingerprint {
public:
    // One word at a time through SplitMix64's finaliser: every bit of the
    // word reaches every bit of the state, at a few operations a word (the
    // document is hashed every frame of a move).
    void add(std::uint64_t v) {
        std::uint64_t z = v + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        h_ = (h_ ^ z) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
    void add(float f) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        add(static_cast<std::uint64_t>(bits));
    }
    void add(const glm::vec3& v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 1469598103934665603ull;
};

// A fingerprint of everything the snap context depends on: the moving
// cases' shapes and offsets, the bars they carry, and the rest of the
// document. During a move only the pointer changes, so the context is built
// once and kept.
std::uint64_t context_key(const case_::CaseScene& scene, const MovingSet& moving, const std::vector<bool>& is_moving,
                          const std::vector<case_::CaseBox>& boxes) {
    Fingerprint fp;
    fp.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&scene)));
    for (const auto& lifted : moving.lifted_bars) {
        fp.add(lifted.bar.truck);
        fp.add(lifted.bar.track);
        fp.add(lifted.bar.slot);
    }
    fp.add(static_cast<std::uint64_t>(moving.lead));
    fp.add(case_::case_footprint(scene.placed[moving.lead]));
    for (const auto& f : moving.followers) {
        fp.add(static_cast<std::uint64_t>(f.index));
        fp.add(f.offset);
        fp.add(case_::case_footprint(scene.placed[f.index]));
    }
    fp.add(static_cast<std::uint64_t>(scene.placed.size()));
    for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
        if (is_moving[i]) continue;
        fp.add(boxes[i].centre);
        fp.add(boxes[i].extents);
    }
    fp.add(static_cast<std::uint64_t>(scene.bars.size()));
    for (const auto& bar : scene.bars) {
        fp.add(bar.truck);
        fp.add(bar.track);
        fp.add(bar.slot);
    }
    for (const auto& t : scene.truck_set.trucks) {
        fp.add(glm::vec3(t.x, t.y, t.z));
        fp.add(glm::vec3(t.width, t.length, t.height));
    }
    fp.add(static_cast<std::uint64_t>(scene.truck_set.focus_truck ? 1 : 0));
    fp.add(scene.truck_set.current_truck);
    fp.add(static_cast<std::uint64_t>(scene.open_group.value_or(~0ull)));
    return fp.value();
}

std::uint64_t nearest_fit_key(std::uint64_t context, const glm::vec3& candidate) {
    Fingerprint fp;
    fp.add(context);
    fp.add(candidate);
    return fp.value();
}

void apply_candidate(MovingSet& moving, case_::CaseScene& scene, const SnapResult& r) {
    moving.snap_kind = r.kind;
    moving.snap_point = r.corner;
    moving.surface = r.surface;
    moving.face_axis = r.axis;
    moving.face_sign = r.sign;
    scene.placed.at(moving.lead).position = r.position;
    for (const auto& f : moving.followers) scene.placed.at(f.index).position = r.position + f.offset;
}

// Whether the set, where it stands now, leaves a truck, collides with a
// case or a load bar, or is blocked by a deck. `reslotted` are the carried
// bars where they would go: beside them a bar left in place may be a beam
// or a wall, so the moving cases are tested against the bars as they will
// stand.
bool placement_overlaps(const case_::CaseScene& scene, const MovingSet& moving, const SnapContext& context,
                        const std::optional<std::vector<case_::LoadBar>>& reslotted) {
    const glm::vec3 lead = scene.placed.at(moving.lead).position;
    for (const auto& unit : context.units)
        if (!containing_truck(scene, lead + unit.offset, unit.extents)) return true;
    // Bars and decks meet the cases themselves, not a group's bounding box.
    for (const auto& box : context.case_boxes)
        if (blocked_by_bars(context.obstacles, lead + box.offset, box.extents)) return true;
    // Every moving case against the cases that stay, through the obstacles'
    // grid, and against the other moving cases: the test of
    // case_overlaps_any for each of them, without a pass over the whole load
    // per moving case.
    const auto& boxes = context.case_boxes;
    for (std::size_t a = 0; a < boxes.size(); ++a) {
        const glm::vec3 at = lead + boxes[a].offset;
        if (collides_with_cases(context.obstacles, at, boxes[a].extents)) return true;
        const case_::CaseBox mine = box_at(at, boxes[a].extents);
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
            if (collide(mine, box_at(lead + boxes[b].offset, boxes[b].extents))) return true;
    }
    if (reslotted && !reslotted->empty()) {
        case_::CaseScene bars_only;
        bars_only.truck_set.trucks = scene.truck_set.trucks;
        bars_only.bars = scene.bars;
        bars_only.bars.insert(bars_only.bars.end(), reslotted->begin(), reslotted->end());
        for (const case_::LoadBar& bar : bars_only.bars) {
            const load_bar::BarBox b = load_bar::bar_box(bars_only, bar);
            for (const auto& box : boxes) {
                const case_::CaseBox mine = box_at(lead + box.offset, box.extents);
                if (boxes_collide(mine.centre, mine.extents, b.centre, b.size)) return true;
            }
        }
    }
    return false;
}

// A set that stands on the load bars it carries moves with them: the bars
// take the slots nearest to where the pointer takes them, and the set
// follows the bars' own step, so its cases stay on the deck however the
// pointer wavers above or below it. Across the truck the bars span it all,
// so there the set follows the pointer. From above the bars keep their
// track. None when the bars find no slot there.
std::optional<SnapResult> ride_bars(const case_::CaseScene& scene, const MovingSet& moving, const glm::vec3& target,
                                    bool horizontal) {
    glm::vec3 delta = target - moving.origin_position;
    if (horizontal) delta.z = 0.0f;
    const auto& trucks = scene.truck_set.trucks;
    const case_::LoadBar& from = moving.lifted_bars.front().bar;
    const auto to = moved_bar(trucks, from, delta);
    if (!to || !load_bar::bar_is_valid(*to, trucks) || from.truck >= trucks.size()) return std::nullopt;
    const case_::TruckRecord& a = trucks[from.truck];
    const case_::TruckRecord& b = trucks[to->truck];
    const glm::vec3 step(b.x - a.x, load_bar::slot_y(b, to->slot) - load_bar::slot_y(a, from.slot),
                         load_bar::deck_level(b, to->track) - load_bar::deck_level(a, from.track));
    SnapResult r;
    r.kind = SnapKind::FollowingCursor;
    r.position = moving.origin_position + step;
    r.position.x = target.x;
    return r;
}

// Ends the move where the set stands. `home`: it stands where it began, and
// the lifted bars go back to their own places in the bar list.
void place_move(SnappedMove& move, engine::GuiState& gui, case_::CaseScene& scene,
                const std::optional<std::vector<case_::LoadBar>>& reslotted, bool home) {
    MovingSet& moving = *move.moving;
    if (home) put_back_bars(moving, scene);
    if (move.fill_active && move.fill_positions.size() > 1) {
        const bool consume = scene.pack_mode || !moving.taken_waiting.empty();
        const case_::CaseRecord lead = scene.placed.at(moving.lead);
        for (std::size_t k = 1; k < move.fill_positions.size(); ++k) {
            case_::CaseRecord copy = lead;
            copy.position = move.fill_positions[k];
            if (consume) {
                const auto found = std::find_if(scene.waiting.begin(), scene.waiting.end(),
                                                [&](const auto& w) { return same_move_kind(w, lead); });
                if (found == scene.waiting.end()) break;  // the fill limit keeps this from happening
                copy.category = found->category;
                scene.waiting.erase(found);
            }
            scene.placed.push_back(std::move(copy));
        }
    }
    move.fill_positions.clear();
    if (reslotted) {
        for (const auto& bar : *reslotted) {
            scene.bars.push_back(bar);
            scene.selected_bars.push_back(scene.bars.size() - 1);
        }
    }
    if (moving.creates_cases) {
        tutorial::signal_event(gui, tutorial::TutorialEvent::NewCasePlaced);
        if (move.from_library) tutorial::signal_event(gui, tutorial::TutorialEvent::LibraryCasePlaced);
        if (scene.pack_mode) {
            tutorial::signal_event(gui, tutorial::TutorialEvent::WaitingCasePlaced);
            remember_case_in_ui_memory(gui, scene.placed, moving.lead);
        }
    } else {
        tutorial::signal_event(gui, tutorial::TutorialEvent::CasesMoved);
    }
    move.moving.reset();
    move.nearest_fit = {};
    move.context_memo.reset();
    move.ended_pass = gui.pass;
}

// Whether the pointer ray is still the one M started the move with, and
// the lead not turned since: the user has not moved the load yet.
bool held_where_it_began(const MovingSet& moving, const case_::CaseScene& scene, const case_::Ray& ray) {
    if (!moving.held_ray || moving.creates_cases) return false;
    const case_::CaseRecord& lead = scene.placed.at(moving.lead);
    return ray.origin == moving.held_ray->origin && ray.direction == moving.held_ray->direction &&
           lead.rotation == moving.origin_rotation && lead.tipped == moving.origin_tipped;
}

// Back where it began, the set is the load as it stood, whatever bars,
// barriers or decks stand around it: never blocked, and placing it there
// changes nothing. True when `place` ended the move.
bool rest_at_home(SnappedMove& move, engine::GuiState& gui, case_::CaseScene& scene, bool place) {
    MovingSet& moving = *move.moving;
    put_back(moving, scene);
    moving.blocked = false;
    moving.slot_blocked = false;
    moving.left_unsupported.reset();
    if (!place) return false;
    place_move(move, gui, scene, std::nullopt, true);
    return true;
}

// What a frame of the move has worked out about the set and the document.
struct FrameWork {
    const std::vector<std::uint64_t>& indices;  // the lead, then the followers
    const std::vector<bool>& is_moving;         // by placed index
    const std::vector<case_::CaseBox>& boxes;   // every placed case's world box
    const SnapContext& context;
    std::uint64_t context_key = 0;
};

// Where the pointer aims the set with nothing snapped, its lead's bottom at
// `level`: from above, where the ray meets that level, the set's box kept in
// its truck as the target is; on an upright drag plane, the target at that
// level. None when the ray does not meet the level.
std::optional<glm::vec3> aimed_at_level(const case_::CaseScene& scene, const case_::Ray& ray, bool horizontal,
                                        const glm::vec3& target, const glm::vec3& box_offset,
                                        const glm::vec3& box_extents, float level) {
    if (!horizontal) return glm::vec3(target.x, target.y, level);
    const auto hit = meet_plane(ray, glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 0.0f, level + box_offset.z));
    if (!hit) return std::nullopt;
    return truck::nearest_truck(scene.truck_set, *hit, {box_extents.x, box_extents.y}, box_extents.z) - box_offset;
}

// Where the pointer takes the set: the target on the drag plane, the snap
// candidate, the raise out of other cases and the nearest fit. None when the
// pointer ray misses the drag plane.
std::optional<SnapResult> follow_pointer(SnappedMove& move, const case_::CaseScene& scene, const case_::Ray& ray,
                                         const FrameWork& w) {
    const MovingSet& moving = *move.moving;
    const SnapContext& context = w.context;

    // 11. Target on the drag plane.
    const case_::CaseRecord bounds = groups::group_bounds(scene.placed, w.indices);
    const glm::vec3 lead_position = scene.placed.at(moving.lead).position;
    const glm::vec3 b = moving.followers.empty() ? glm::vec3(0.0f) : bounds.position - lead_position;
    const bool horizontal = moving.plane_normal == glm::vec3(0.0f, 0.0f, 1.0f);
    glm::vec3 target;
    if (horizontal) {
        // The flat plane lies on the floor of the truck under the pointer, so
        // an elevated floor keeps the case under the pointer.
        const auto ground = meet_plane(ray, moving.plane_normal, glm::vec3(0.0f));
        if (!ground) return std::nullopt;
        const case_::TruckRecord& t = scene.truck_set.trucks[snap_truck(scene, ground->x, ground->y)];
        const auto hit = meet_plane(ray, moving.plane_normal, glm::vec3(0.0f, 0.0f, t.z));
        if (!hit) return std::nullopt;
        const glm::vec3 e = case_::case_footprint(bounds);
        target = truck::nearest_truck(scene.truck_set, *hit, {e.x, e.y}, e.z) - b;
    } else {
        const auto hit = meet_plane(ray, moving.plane_normal, moving.anchor);
        if (!hit) return std::nullopt;
        const glm::vec3 e = case_::case_footprint(scene.placed.at(moving.lead));
        target = truck::nearest_truck(scene.truck_set, *hit - moving.centre_offset, {e.x, e.y}, e.z);
    }

    // 12. Candidate.
    const bool riding = !moving.bar_riders.empty() && !moving.lifted_bars.empty();
    SnapResult candidate;
    if (riding) {
        candidate.kind = SnapKind::FollowingCursor;
        candidate.position = target;
        if (const auto on_bars = ride_bars(scene, moving, target, horizontal)) candidate = *on_bars;
    } else if (moving.followers.empty()) {
        candidate = place_under_cursor(context.obstacles, moving.lead, ray);
        if (candidate.kind == SnapKind::FollowingCursor)
            candidate = find_snap_position(context.obstacles, moving.lead, target);
    } else {
        candidate = group_candidate(scene, moving, context, ray, target);
    }

    // 13. Settle: raise out of other cases.
    // A set riding on its bars goes where the bars go, or nowhere: no raise
    // and no nearest fit takes it off them.
    glm::vec3 raised = candidate.position;
    const auto raiser = riding ? std::nullopt : settle_raise(scene, moving, w.is_moving, w.boxes, raised);
    if (raiser && moving_set_placeable(context, raised.x, raised.y, raised.z)) {
        candidate.position = raised;
        candidate.kind = SnapKind::Face;
        candidate.surface = SupportSurface::placed_case(*raiser);
        candidate.axis = 2;
        candidate.sign = 1.0f;
    }

    // 14. Settle: the whole set must fit and rest on something, else the
    // nearest place where it does.
    if (riding) return candidate;
    const glm::vec3 at = candidate.position;
    const bool rests = moving_set_supported(context, at.x, at.y, at.z);
    if (rests && moving_set_fits(context, at.x, at.y, at.z)) return candidate;
    // A snap may offer a place where the set would not rest while the place
    // aimed at does: a long case whose end is aligned with the end of a
    // shorter top has its centre on the top's other edge, its tipping point,
    // and the places the nearest fit builds from faces and tops all put that
    // centre on or past an edge. So the place aimed at, at the level the
    // snap found, comes first: an overhang that rests is reached wherever
    // the pointer puts it.
    if (!rests) {
        const auto aimed = aimed_at_level(scene, ray, horizontal, target, b, case_::case_footprint(bounds), at.z);
        if (aimed && *aimed != at && moving_set_placeable(context, aimed->x, aimed->y, aimed->z)) {
            candidate.position = *aimed;
            candidate.kind = SnapKind::FollowingCursor;
            return candidate;
        }
    }
    const std::uint64_t fit_key = nearest_fit_key(w.context_key, at);
    if (!move.nearest_fit.valid || move.nearest_fit.key != fit_key) {
        move.nearest_fit.answer = nearest_fit(scene, moving, context, at);
        move.nearest_fit.key = fit_key;
        move.nearest_fit.valid = true;
    }
    if (const auto fit = move.nearest_fit.answer) {
        candidate.position = *fit;
        candidate.kind = SnapKind::FollowingCursor;
    }
    return candidate;
}

void write_status(const SnappedMove& move, engine::GuiState& gui, bool shift) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    const MovingSet& moving = *move.moving;
    const bool group = !moving.followers.empty();
    status::set_status_hint(gui, group ? "Move group" : "Move case", status_message(move, shift),
                            moving.creates_cases && !group ? kCreatingHint : kMovingHint);
}

}  // namespace

bool case_overlaps_any(const std::vector<case_::CaseRecord>& placed, std::uint64_t index) {
    const case_::CaseBox mine = case_::case_box(placed.at(index));
    for (std::uint64_t i = 0; i < placed.size(); ++i) {
        if (i != index && collide(mine, case_::case_box(placed[i]))) return true;
    }
    return false;
}

void remember_case_in_ui_memory(engine::GuiState& gui, const std::vector<case_::CaseRecord>& placed,
                                std::uint64_t index) {
    gui.memory.insert(kLastPlacedWaitingCaseKey, placed.at(index));
}

std::optional<case_::CaseRecord> last_placed_waiting_case(engine::GuiState& gui) {
    if (const auto* record = gui.memory.get<case_::CaseRecord>(kLastPlacedWaitingCaseKey)) return *record;
    return std::nullopt;
}

std::string status_message(const SnappedMove& move, bool shift_held) {
    const MovingSet& moving = *move.moving;
    if (move.fill_active) {
        std::string text = shift_held ? "Flood toward door" : "Whole row";
        text += " \u00b7 " + std::to_string(move.fill_positions.size()) + " cases \u00b7 click to place";
        if (moving.blocked) text += " \u00b7 no supported space";
        return text;
    }
    if (moving.blocked) {
        if (moving.slot_blocked) return kSlotBlocked;
        if (moving.left_unsupported)
            return support_surface_label(SupportSurface::placed_case(*moving.left_unsupported)) +
                   " would be left without support.";
        return kBlockedMessage;
    }
    switch (moving.snap_kind) {
        case SnapKind::FollowingCursor: return "Following cursor";
        case SnapKind::CornerAligned:
            return "Snap: " + support_surface_label(moving.surface) + " \u00b7 corner aligned";
        case SnapKind::Face: break;
    }
    static const char* const kAxes[] = {"X", "Y", "Z"};
    return "Snap: " + support_surface_label(moving.surface) + " \u00b7 " + (moving.face_sign > 0.0f ? "+" : "\u2212") +
           kAxes[std::min<std::uint64_t>(moving.face_axis, 2)] + " face";
}

void update_snapped_move(SnappedMove& move, engine::GuiState& gui, case_::CaseScene& scene,
                         const engine::OrthographicCamera* camera, const engine::GlobalTransform* camera_transform,
                         bool window_focused, bool gizmo_busy) {
    // 1. Frame start.
    move.fill_positions.clear();
    move.fill_active = false;
    move.busy = move.moving.has_value() || move.ended_pass == gui.pass;

    // 2. Input. Nothing of the pass a move started in places or cancels it.
    FrameInput in = read_input(gui);
    if (move.moving && move.moving->start_pass == gui.pass) {
        in.cancel_requested = false;
        in.place_requested = in.enter = false;
    }

    // 3. Cancel.
    if (in.cancel_requested || !window_focused) {
        if (move.moving) cancel_move(move, scene, gui.pass);
        return;
    }

    // 4, 5. The pointer.
    const std::optional<case_::Ray> ray = frame_ray(gui, camera, camera_transform);
    const bool ui_has_pointer = gui.wants_pointer;

    // 6. M starts moving the selection.
    if (in.m_requested && !gizmo_busy && !move.busy && !ui_has_pointer && !gui.wants_keyboard && ray) {
        const auto selected = case_::selected_case_indices(scene.placed);
        if (!selected.empty()) {
            const case_::CaseRecord& first = scene.placed[selected.front()];
            const glm::vec3 n = drag_plane_normal(camera_transform);
            if (meet_plane(*ray, n, first.position + centre_offset(first))) {
                begin_move_selection(move, scene, camera_transform, gui.pass);
                in.place_requested = in.enter = false;
                in.cancel_requested = false;
            }
        }
    }

    // 7. Rotation steps of a lone lead.
    if (!gui.wants_keyboard) {
        for (const auto& e : gui.input.keys) {
            if (e.consumed || !e.pressed || e.repeat || any_modifier(e.modifiers)) continue;
            int axis = -1;
            float sign = 1.0f;
            switch (e.key) {
                case engine::Key::A:
                    axis = 2;
                    sign = 1.0f;
                    break;
                case engine::Key::D:
                    axis = 2;
                    sign = -1.0f;
                    break;
                case engine::Key::E:
                    axis = 1;
                    sign = 1.0f;
                    break;
                case engine::Key::Q:
                    axis = 1;
                    sign = -1.0f;
                    break;
                case engine::Key::S:
                    axis = 0;
                    sign = 1.0f;
                    break;
                case engine::Key::W:
                    axis = 0;
                    sign = -1.0f;
                    break;
                default: break;
            }
            if (axis < 0 || !move.moving || !move.moving->followers.empty()) continue;
            rotate_lead(*move.moving, scene, axis, sign);
        }
    }

    // 8. Idle: nothing more.
    if (!move.moving) return;
    MovingSet& moving = *move.moving;

    // 9. The drag plane follows the camera.
    const glm::vec3 normal = drag_plane_normal(camera_transform);
    if (normal != moving.plane_normal) {
        moving.plane_normal = normal;
        moving.anchor = scene.placed.at(moving.lead).position + moving.centre_offset;
    }

    // The pointer over the 3D view in the pass a move of placed cases began
    // (M, or its tool's key): while it stays there the load stays put.
    if (moving.start_pass == gui.pass && !moving.creates_cases && !moving.held_ray && !ui_has_pointer && ray)
        moving.held_ray = *ray;

    // 10. Over a panel the cases stay where they are; where they began,
    // Enter places the load as it stood (a click belongs to the panel).
    if (ui_has_pointer || !ray) {
        if (at_home(moving, scene) && rest_at_home(move, gui, scene, in.enter)) return;
        write_status(move, gui, in.shift);
        return;
    }

    // The snap context of the set, kept while the document under it stays.
    const std::vector<std::uint64_t> indices = moving_indices(moving);
    std::vector<bool> is_moving(scene.placed.size(), false);
    for (const auto i : indices) is_moving[i] = true;
    std::vector<case_::CaseBox> boxes;
    boxes.reserve(scene.placed.size());
    for (const auto& record : scene.placed) boxes.push_back(case_::case_box(record));
    const std::uint64_t key = context_key(scene, moving, is_moving, boxes);
    if (!move.context_memo || move.context_memo->key != key) {
        move.context_memo = SnapContextMemo{key, collect_snap_context(moving.lead, moving.followers, scene)};
        if (!moving.creates_cases) keep_origin_off_decks(move.context_memo->context, moving.origin_position);
        if (!moving.lifted_bars.empty()) {
            std::vector<case_::LoadBar> carried;
            for (const auto& lifted : moving.lifted_bars) carried.push_back(lifted.bar);
            carry_bars(move.context_memo->context, carried, moving.origin_position);
        }
    }
    const SnapContext& context = move.context_memo->context;

    // 11-14. Where the pointer takes the set; while M's pointer and camera
    // have not moved, where it stood.
    SnapResult candidate;
    if (held_where_it_began(moving, scene, *ray)) {
        candidate.kind = SnapKind::FollowingCursor;
        candidate.position = moving.origin_position;
    } else if (const auto followed =
                   follow_pointer(move, scene, *ray, FrameWork{indices, is_moving, boxes, context, key})) {
        candidate = *followed;
    } else {
        write_status(move, gui, in.shift);
        return;
    }

    // 15. Apply.
    apply_candidate(moving, scene, candidate);

    if (at_home(moving, scene)) {
        if (rest_at_home(move, gui, scene, in.place_requested)) return;
        write_status(move, gui, in.shift);
        return;
    }

    // 16. Blocked, and why: overlapping or outside a truck; a carried bar
    // with no slot; a moving case resting on nothing (named, unless one bar
    // alone would carry it, which the overlap text covers); or a case that
    // stood on the set or on a lifted bar left without support.
    std::optional<std::vector<case_::LoadBar>> reslotted;
    if (!moving.lifted_bars.empty())
        reslotted = reslot_lifted_bars(scene, moving.lifted_bars, candidate.position - moving.origin_position);
    moving.slot_blocked = false;
    moving.left_unsupported.reset();
    moving.blocked = placement_overlaps(scene, moving, context, reslotted);
    if (!moving.blocked && !moving.lifted_bars.empty() && !reslotted) {
        moving.blocked = true;
        moving.slot_blocked = true;
    }
    if (!moving.blocked) {
        if (const auto unsupported =
                first_unsupported_in_set(context, candidate.position.x, candidate.position.y, candidate.position.z)) {
            moving.blocked = true;
            if (unsupported->why != case_support::Failure::OneBar) moving.left_unsupported = unsupported->index;
        } else {
            moving.left_unsupported = first_left_unsupported(context, candidate.position, moving.resting_on_set);
            moving.blocked = moving.left_unsupported.has_value();
        }
    }

    // 17. Fill.
    if (in.alt && moving.creates_cases && moving.followers.empty()) {
        move.fill_active = true;
        const bool counted = scene.pack_mode || !moving.taken_waiting.empty();
        const std::size_t limit =
            counted ? static_cast<std::size_t>(count_cases_of_same_kind(scene.waiting, scene.placed[moving.lead])) + 1
                    : kCopyLimit;
        move.fill_positions = fill_row_preview(context.obstacles, moving.lead, in.shift, limit);
        moving.blocked = move.fill_positions.empty();
        moving.slot_blocked = false;
    }

    // 18. Place.
    if (in.place_requested && !moving.blocked) {
        place_move(move, gui, scene, reslotted, false);
        return;
    }

    // 19. Status line.
    write_status(move, gui, in.shift);
}

}  // namespace snapped_move
