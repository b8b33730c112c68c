// The pure geometry under the snapped move: the box conventions of every
// placement test, the per-frame obstacle data, the moving set broken into
// rigid units, the snap search around a target, the placement under the
// pointer, and the whole-row and flood fills.
//
// Nothing here changes the document or keeps state between calls. A frame
// of a drag builds one Obstacles (or one SnapContext, which holds one) and
// hands it to every search and test of that frame: the overloads that take
// an Obstacles skip the rebuild that the scene-taking forms do.
//
// Index
//   constants and records ........ SnapKind, SupportSurface, SnapResult, OffsetBox, Follower, MovementUnit, Rect
//   obstacle data ................ BoxGrid, Obstacles, SnapContext
//   box conventions .............. box_at, boxes_collide, box_in_truck, containing_truck, deck_blocks, ...
//   snap context ................. collect_obstacles, other_case_boxes, movement_units, collect_snap_context, ...
//   snap search .................. find_snap_position, placement_fits, blocked_at
//   placement under the pointer .. place_under_cursor, top_face_hit, fits_on_surface, pick_box
//   fills ........................ fill_row_preview, fill_copy_fits, uncovered_pieces
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/case_support.hpp"
#include "model/load_bar_rules.hpp"

namespace snapped_move {

// ---- constants and records (metres)

inline constexpr float kTolerance = 0.0001f;    // containment, overlap and support slack
inline constexpr float kSnapReach = 0.2f;       // how far a face, bar or wall pulls a case; edge alignment too
inline constexpr float kCornerReach = 0.2001f;  // neighbour nearness and corner candidate reach
inline constexpr float kTopReach = 0.2f;        // how far beside a top the pointer ray still means that top

// The signs of a box's eight corners about its centre, x varying fastest.
inline constexpr std::array<glm::vec3, 8> kCornerSigns{
    {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}};

// The squared length, for comparing distances without the root.
inline float squared_length(const glm::vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// How the position of a snap result was obtained.
enum class SnapKind : std::uint8_t {
    Face = 0,             // flush against a face of the surface (see axis and sign)
    CornerAligned = 1,    // a corner coincides with a corner of the surface; SnapResult::corner holds it
    FollowingCursor = 2,  // no snap: the unsnapped target
};

// What a snapped case rests on or is pushed against.
struct SupportSurface {
    enum class Kind : std::uint8_t { Case = 0, Truck = 1, LoadBar = 2, DetectedFloor = 3 };

    Kind kind = Kind::Truck;
    std::uint64_t index = 0;   // placed-case index (Case) or load-bar index (LoadBar)
    load_bar::BarDeck deck{};  // the deck's free area (DetectedFloor)

    static SupportSurface placed_case(std::uint64_t case_index) { return {Kind::Case, case_index, {}}; }
    static SupportSurface truck() { return {Kind::Truck, 0, {}}; }
    static SupportSurface bar(std::uint64_t bar_index) { return {Kind::LoadBar, bar_index, {}}; }
    static SupportSurface detected_floor(const load_bar::BarDeck& deck) { return {Kind::DetectedFloor, 0, deck}; }

    bool operator==(const SupportSurface&) const = default;
};

// The outcome of one snap search. With FollowingCursor only `position` and
// `kind` mean anything.
struct SnapResult {
    glm::vec3 position{0.0f};  // footprint centre x, y and bottom z
    SnapKind kind = SnapKind::FollowingCursor;
    glm::vec3 corner{0.0f};  // the shared corner of a CornerAligned snap
    SupportSurface surface;
    std::uint64_t axis = 0;  // 0 X, 1 Y, 2 Z: the axis of the face touched
    float sign = 1.0f;       // -1 the surface's face towards -axis, +1 towards +axis

    bool operator==(const SnapResult&) const = default;
};

// A box relative to the lead case of a moving set.
struct OffsetBox {
    glm::vec3 extents{0.0f};  // world sizes along X, Y, Z
    glm::vec3 offset{0.0f};   // box position (footprint centre, bottom) minus the lead's position

    bool operator==(const OffsetBox&) const = default;
};

// One moving case other than the lead, with its position minus the lead's
// position at the start of the move.
struct Follower {
    std::uint64_t index = 0;  // into CaseScene::placed
    glm::vec3 offset{0.0f};

    bool operator==(const Follower&) const = default;
};

// A rigid unit of a moving set: a closed group as its bounding box, any other
// case as itself.
struct MovementUnit {
    case_::CaseRecord record;  // the unit's box (a bounding-box record for a group)
    glm::vec3 offset{0.0f};    // the unit's position minus the lead's position

    bool operator==(const MovementUnit&) const = default;
};

using case_::Rect;

// ---- obstacle data

// A uniform XY grid over the obstacle case boxes, so that a fit test looks
// at the boxes near it instead of every placed case. Boxes with a
// non-finite bound live in `loose` and are looked at by every query.
struct BoxGrid {
    glm::vec2 origin{0.0f};
    float cell = 1.0f;
    std::uint32_t nx = 0;
    std::uint32_t ny = 0;
    std::vector<std::uint32_t> starts;  // nx * ny + 1 offsets into `items`
    std::vector<std::uint32_t> items;   // case-box numbers, ascending within a cell
    std::vector<std::uint32_t> loose;
    // Per case box, the first cell it covers along X and Y: a box spanning
    // several cells is reported from one of them only, and a query should
    // not work out each box's cells again.
    std::vector<std::uint32_t> first_x;
    std::vector<std::uint32_t> first_y;
    // `items` again with each cell sorted by the top of its boxes, and those
    // tops: the boxes of a cell whose top lies at one level, found by a
    // binary search.
    std::vector<std::uint32_t> by_top;
    std::vector<float> top_levels;
    float min_z = 0.0f;  // lowest bottom and highest top of the gridded boxes
    float max_z = 0.0f;
};

// Everything a moving case may collide with, built once per frame.
struct Obstacles {
    std::vector<case_::CaseBox> case_boxes;       // world box of every placed case not excluded, placed order
    std::vector<std::uint64_t> case_indices;      // the placed index of each case box
    std::vector<case_::CaseBox> bar_boxes;        // load_bar::bar_box of every bar, bar order
    std::vector<load_bar::BarDeck> decks;         // load_bar::deck_surfaces with the same exclusions
    std::vector<load_bar::DeckSupport> supports;  // the same decks with their bars, as support
    load_bar::DeckCrossings crossings;            // what crosses each deck level (none made without a deck)
    const case_::CaseScene* document = nullptr;   // the document the lists were built from
    BoxGrid grid;                                 // spatial index over case_boxes
};

// The moving set prepared for whole-set tests.
struct SnapContext {
    std::vector<OffsetBox> units;             // rigid units, the lead's first
    Obstacles obstacles;                      // built with the lead and every follower excluded
    std::vector<OffsetBox> case_boxes;        // one per moving case: the lead (offset 0), then the followers
    std::vector<std::uint64_t> case_indices;  // the placed index of each case box
    const case_::CaseScene* document = nullptr;
    // Per case box: where the tops of the other moving cases touch its
    // bottom (relative to the lead's x and y), and whether those contacts
    // alone carry it. The set keeps its shape, so neither depends on where
    // it goes.
    std::vector<std::vector<Rect>> set_contacts;
    std::vector<bool> carried_in_set;
    // Load bars that travel with the set and the lead's position where they
    // were lifted: a case rests on them as they will be re-slotted (set by
    // carry_bars).
    std::vector<case_::LoadBar> carried_bars;
    glm::vec3 bars_origin{0.0f};
};

// The surface the pointer designates in a placement under the pointer.
struct Surface {
    SupportSurface support;  // Case for a case top, DetectedFloor for a deck
    glm::vec2 centre{0.0f};  // of the case's footprint or the deck's free rectangle
    glm::vec2 size{0.0f};
    float level = 0.0f;     // the case's top or the deck level
    float distance = 0.0f;  // along the ray to the hit
};

// A ray hit on the plane of a case's top.
struct TopHit {
    SupportSurface surface;  // Case (index)
    float distance = 0.0f;
};

// ---- spatial queries

// The grid cell holding `value` along one axis, clamped into the grid (0 for a NaN).
std::uint32_t grid_cell(float value, float origin, float cell, std::uint32_t count);

// Calls visit(i) once for every case box i of the obstacles that may overlap
// `box` grown by `margin` in X and Y (a superset: callers test exactly); stops
// when visit returns true. The order is not the placed order.
template <typename Visit>
void for_each_case_near(const Obstacles& obstacles, const case_::CaseBox& box, float margin, Visit&& visit) {
    const BoxGrid& g = obstacles.grid;
    for (const std::uint32_t i : g.loose)
        if (visit(i)) return;
    if (g.nx == 0) return;
    const float hx = box.extents.x * 0.5f + margin;
    const float hy = box.extents.y * 0.5f + margin;
    const std::uint32_t qx0 = grid_cell(box.centre.x - hx, g.origin.x, g.cell, g.nx);
    const std::uint32_t qx1 = grid_cell(box.centre.x + hx, g.origin.x, g.cell, g.nx);
    const std::uint32_t qy0 = grid_cell(box.centre.y - hy, g.origin.y, g.cell, g.ny);
    const std::uint32_t qy1 = grid_cell(box.centre.y + hy, g.origin.y, g.cell, g.ny);
    for (std::uint32_t y = qy0; y <= qy1; ++y) {
        for (std::uint32_t x = qx0; x <= qx1; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * g.nx + x;
            for (std::uint32_t k = g.starts[c]; k < g.starts[c + 1]; ++k) {
                const std::uint32_t i = g.items[k];
                // A box spanning several cells is reported from the first
                // cell it shares with the query only.
                const std::uint32_t bx0 = g.first_x[i];
                const std::uint32_t by0 = g.first_y[i];
                if ((bx0 > qx0 ? bx0 : qx0) != x || (by0 > qy0 ? by0 : qy0) != y) continue;
                if (visit(i)) return;
            }
        }
    }
}

// The same for the case boxes whose top lies at `level` (within the
// tolerance): the tops a box standing at that level may rest on.
template <typename Visit>
void for_each_top_near(const Obstacles& obstacles, const case_::CaseBox& box, float level, Visit&& visit) {
    const BoxGrid& g = obstacles.grid;
    for (const std::uint32_t i : g.loose) {
        const case_::CaseBox& b = obstacles.case_boxes[i];
        if (!(std::fabs(b.centre.z + b.extents.z * 0.5f - level) <= case_support::level_tolerance(level, level)))
            continue;
        if (visit(i)) return;
    }
    // The same reach in level as the support rule's, which grows with the
    // rounding of positions far from the origin.
    const float reach = case_support::level_tolerance(level, level);
    if (g.nx == 0 || !(level >= g.min_z - reach && level <= g.max_z + reach)) return;
    const float hx = box.extents.x * 0.5f;
    const float hy = box.extents.y * 0.5f;
    const std::uint32_t qx0 = grid_cell(box.centre.x - hx, g.origin.x, g.cell, g.nx);
    const std::uint32_t qx1 = grid_cell(box.centre.x + hx, g.origin.x, g.cell, g.nx);
    const std::uint32_t qy0 = grid_cell(box.centre.y - hy, g.origin.y, g.cell, g.ny);
    const std::uint32_t qy1 = grid_cell(box.centre.y + hy, g.origin.y, g.cell, g.ny);
    const float low = level - reach;
    for (std::uint32_t y = qy0; y <= qy1; ++y) {
        for (std::uint32_t x = qx0; x <= qx1; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * g.nx + x;
            const auto first = g.top_levels.begin() + g.starts[c];
            const auto last = g.top_levels.begin() + g.starts[c + 1];
            for (auto it = std::lower_bound(first, last, low); it != last && *it <= level + reach; ++it) {
                const std::uint32_t i = g.by_top[static_cast<std::size_t>(it - g.top_levels.begin())];
                const std::uint32_t bx0 = g.first_x[i];
                const std::uint32_t by0 = g.first_y[i];
                if ((bx0 > qx0 ? bx0 : qx0) != x || (by0 > qy0 ? by0 : qy0) != y) continue;
                if (visit(i)) return;
            }
        }
    }
}

// The case boxes near `box` (as above) in ascending order, i.e. placed order.
void cases_near(const Obstacles& obstacles, const case_::CaseBox& box, float margin, std::vector<std::uint32_t>& out);

// ---- box conventions

// The world box of a case of extents `extents` standing at `position`.
case_::CaseBox box_at(const glm::vec3& position, const glm::vec3& extents);

// Whether the boxes interpenetrate by more than the tolerance on all axes.
bool boxes_collide(const glm::vec3& centre_a, const glm::vec3& size_a, const glm::vec3& centre_b,
                   const glm::vec3& size_b);

// Whether a box of `extents` at `position` lies inside the truck's inner box.
bool box_in_truck(const case_::TruckRecord& truck, const glm::vec3& position, const glm::vec3& extents);

// The first truck in document order that contains the box.
std::optional<std::uint64_t> containing_truck(const case_::CaseScene& scene, const glm::vec3& position,
                                              const glm::vec3& extents);

// Whether a footprint shares an area more than the tolerance wide with a
// rectangle on both axes.
bool footprint_over_rect(float x, float y, float ex, float ey, const Rect& rect);

// The deck rule: the box passes through the deck level inside its free
// rectangle. A box standing at the level is judged by the support rule
// (bars and tops together), which every placement asks.
bool deck_blocks(const load_bar::DeckSupport& deck, const glm::vec3& position, const glm::vec3& extents);

// The truck a snap or fill works in: truck::placement_truck of (x, y).
std::uint64_t snap_truck(const case_::CaseScene& scene, float x, float y);

// Whether a box of `extents` at `position` collides with any case box of the
// obstacles.
bool collides_with_cases(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents);

// ---- snap context

// "Case {n}", "Truck", "Load bar {n}" or "Detected floor"; n is the index + 1.
std::string support_surface_label(const SupportSurface& surface);

// Every excluded index must name a placed case.
Obstacles collect_obstacles(const case_::CaseScene& scene, const std::vector<std::uint64_t>& excluded);

// The world boxes of the placed cases not excluded, in placed order, then the
// box of every load bar in bar order.
std::vector<case_::CaseBox> other_case_boxes(const case_::CaseScene& scene, const std::vector<std::uint64_t>& excluded);

// The rigid units of the moving set `lead` + `followers`: with no group open
// a closed group is one bounding box, every other case is its own unit.
std::vector<MovementUnit> movement_units(std::uint64_t lead, const std::vector<Follower>& followers,
                                         const case_::CaseScene& scene);

SnapContext collect_snap_context(std::uint64_t lead, const std::vector<Follower>& followers,
                                 const case_::CaseScene& scene);

// Whether the whole moving set, its lead at (x, y) with bottom z, lies in
// trucks and collides with nothing. Support from below is not tested.
bool moving_set_fits(const SnapContext& context, float x, float y, float z);

// What a box may stand on besides the obstacles' tops and decks.
struct ExtraSupport {
    std::span<const Rect> contacts;        // contacts already known to lie at its bottom level
    std::span<const case_::CaseBox> tops;  // world boxes that are not among the obstacles (moving cases)
    const std::vector<load_bar::DeckSupport>* decks = nullptr;  // in place of the obstacles' decks
};

// Whether a box of `extents` at `position` rests, and if not why: the
// support rule (case_support) with the tops found through the obstacles'
// grid, the extra contacts and tops, and the obstacles' decks (or the
// extra ones).
case_support::Failure box_support(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents,
                                  const ExtraSupport& extra = {});
bool box_supported(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents);
// The same, with `extra_tops` counted as tops too.
bool box_supported(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents,
                   const std::vector<case_::CaseBox>& extra_tops);

// Hands the context the load bars the set carries, lifted when the lead
// stood at `origin`: they carry moving cases as they will be re-slotted, and
// a bar left in place beside one of them stays a beam of their deck.
void carry_bars(SnapContext& context, const std::vector<case_::LoadBar>& bars, const glm::vec3& origin);
// Counts the moving cases, where they stood when the move began (the lead
// at `origin`), among what crosses the decks: a case that stood through a
// deck's level may be put back there, while the rest of that deck stays
// closed to it.
void keep_origin_off_decks(SnapContext& context, const glm::vec3& origin);
// The decks of the bars left in place and the carried ones moved with the
// lead to `lead`; none when the set carries no bars.
std::optional<std::vector<load_bar::DeckSupport>> carried_decks(const SnapContext& context, const glm::vec3& lead);

// A moving case that would not rest, and why.
struct Unsupported {
    std::uint64_t index = 0;  // placed index
    case_support::Failure why = case_support::Failure::NoContact;
};
// The first moving case that would rest on nothing with the lead at (x, y)
// with bottom z: not on a floor, the tops of cases (moving ones included) or
// a deck (the carried bars re-slotted). A closed group is judged member by
// member.
std::optional<Unsupported> first_unsupported_in_set(const SnapContext& context, float x, float y, float z);
bool moving_set_supported(const SnapContext& context, float x, float y, float z);

// The placed cases outside `moving` that rest on a moving case now (they
// touch a moving case's top and are supported), in placed order.
std::vector<std::uint64_t> cases_resting_on(const case_::CaseScene& scene, const std::vector<std::uint64_t>& moving);

// The first of `resting` (placed indices outside the moving set) that would
// be left without support with the set's lead at `lead`, if any.
std::optional<std::uint64_t> first_left_unsupported(const SnapContext& context, const glm::vec3& lead,
                                                    const std::vector<std::uint64_t>& resting);

// Where a load bar lands when its point moves by `delta`: the slot nearest
// to the moved point on the first truck that holds it; none outside every
// truck. Validity and clearance are the caller's to test.
std::optional<case_::LoadBar> moved_bar(const std::vector<case_::TruckRecord>& trucks, const case_::LoadBar& bar,
                                        const glm::vec3& delta);

// Where a moving set may be placed: it fits and every unit rests on something.
bool moving_set_placeable(const SnapContext& context, float x, float y, float z);

// Whether a box at `position` collides with a load bar or is blocked by a deck.
bool blocked_by_bars(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents);

// ---- snap search

// Where the moving case `case_index`, aimed at `target` (footprint centre,
// bottom), should go: corner to corner, flush against a face, a load bar or
// the truck, or following the target. The obstacles must have been built
// with exactly the moving case excluded.
SnapResult find_snap_position(const case_::CaseScene& scene, std::uint64_t case_index, const glm::vec3& target);
SnapResult find_snap_position(const Obstacles& obstacles, std::uint64_t case_index, const glm::vec3& target);

// Inside a truck, clear of the obstacles' cases and bars and not blocked by a
// deck.
bool placement_fits(const case_::CaseScene& scene, const glm::vec3& extents, const Obstacles& obstacles,
                    const glm::vec3& position);

// Whether the case, put at `position`, collides with another placed case or a
// load bar or is blocked by a deck; trucks are not consulted.
bool blocked_at(const case_::CaseScene& scene, std::uint64_t case_index, const glm::vec3& position);
bool blocked_at(const Obstacles& obstacles, std::uint64_t case_index, const glm::vec3& position);

// The cases near a target that count as its neighbours (in focus mode only
// those inside the current truck), as case-box numbers in placed order.
std::vector<std::uint32_t> snap_neighbours(const Obstacles& obstacles, const glm::vec3& target,
                                           const glm::vec3& extents);

namespace detail {

// The candidate phases shared by the snap search and the placement on a
// surface, each with its own neighbours and fit test.
using FitTest = bool (*)(const void* context, const glm::vec3& position);
struct PhaseResult {
    bool corner = false;             // `best` is a corner candidate: the search ends with it
    std::optional<SnapResult> best;  // the corner, or the best face or bar candidate
    std::optional<SnapResult> wall;  // the wall candidate, when it fits and is strictly nearer than `best`
    bool wall_formed = false;        // a wall candidate was formed, whether or not it fitted
};
PhaseResult snap_phases(const Obstacles& obstacles, const std::vector<std::uint32_t>& neighbours,
                        const glm::vec3& extents, const glm::vec3& target, float recorded_y, FitTest fit_test,
                        const void* fit_context);

}  // namespace detail

// ---- placement under the pointer

// The case's box without its casters, what the pointer ray is tested against.
case_::CaseBox pick_box(const case_::CaseRecord& record);

// Places the moving case on the case top or deck the ray points at, snapped
// to what stands on that surface; FollowingCursor when the ray points at
// nothing usable. The obstacles must have been built with exactly the moving
// case excluded.
SnapResult place_under_cursor(const case_::CaseScene& scene, std::uint64_t case_index, const case_::Ray& ray);
SnapResult place_under_cursor(const Obstacles& obstacles, std::uint64_t case_index, const case_::Ray& ray);

// The ray against the plane of the case's top, reaching up to kTopReach
// beside it; returned only when no best exists yet or it is strictly nearer.
std::optional<TopHit> top_face_hit(const case_::Ray& ray, std::uint64_t case_index, const case_::CaseRecord& record,
                                   std::optional<float> best_distance);

// The fit test of a case standing on `surface` at `level`.
bool fits_on_surface(float level, const Surface& surface, const case_::CaseScene& scene, const glm::vec3& extents,
                     const Obstacles& obstacles, const glm::vec3& position);

// ---- fills

// The moving case's own position followed by every copy that fits and is
// supported, side by side across the truck and, for a flood, row after row
// towards the door; at most `limit` positions. Empty when the moving case
// itself has no supported space.
std::vector<glm::vec3> fill_row_preview(const case_::CaseScene& scene, std::uint64_t case_index, bool flood,
                                        std::size_t limit);
std::vector<glm::vec3> fill_row_preview(const Obstacles& obstacles, std::uint64_t case_index, bool flood,
                                        std::size_t limit);

// Inside the fill truck, colliding with nothing, and carried by a floor, two
// bars of a deck or the tops of cases covering the whole footprint.
bool fill_copy_fits(const case_::TruckRecord& truck, const glm::vec3& extents, const Obstacles& obstacles,
                    const glm::vec3& position);

// The parts of each rectangle, in list order, outside the hole; slivers of
// the tolerance or less count as covered.
std::vector<Rect> uncovered_pieces(const std::vector<Rect>& rectangles, const Rect& hole);

}  // namespace snapped_move
