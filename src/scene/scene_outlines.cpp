// Truck and case outlines.
//
// Line colours are sRGB and are submitted as they are: the renderer works in
// sRGB throughout and converts nothing to linear light (engine/render.hpp).
#include "scene/scene_outlines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "kit/theme.hpp"
#include "model/case_geometry.hpp"
#include "model/models.hpp"
#include "model/truck.hpp"
#include "scene/case_draw_plan.hpp"
#include "scene/startup_scene.hpp"
#include "scene/view.hpp"

namespace {

// Red, green and blue are given on a 0 to 255 scale but alpha already on 0 to 1: rgb8(255, 220,
// 40) is about (1.0, 0.86, 0.16) with alpha 1.
constexpr glm::vec4 rgb8(float r, float g, float b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

constexpr glm::vec4 kSelectionDark = rgb8(255, 220, 40);
constexpr glm::vec4 kSelectionLight = rgb8(0, 80, 165);
// The one base colour here that starts translucent. Group and focus factors multiply this 0.3,
// while truck_outline gives the grid an alpha of its own instead.
constexpr glm::vec4 kTruckDark{0.6f, 0.85f, 0.95f, 0.3f};
constexpr glm::vec4 kTruckLight = rgb8(56, 82, 110);
constexpr glm::vec4 kCaseEdgeDark = rgb8(157, 176, 195);
constexpr glm::vec4 kCaseDetailDark = rgb8(124, 145, 166);
constexpr glm::vec4 kCaseEdgeLight = rgb8(87, 107, 131);
constexpr glm::vec4 kCaseDetailLight = rgb8(69, 91, 118);

// Far above the 480 pitches of the longest valid truck.
constexpr float kMaxGridSteps = 10000.0f;

// How a case's local points reach the world: take off half the height, turn
// by the case's orientation, add the centre of its world box.
struct CaseFrame {
    glm::mat3 turn{1.0f};
    // Kept beside the matrix because a model part has its own rotation, which case_outline
    // composes with this one before making a matrix of the product.
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 centre{0.0f};
    // Half the record's own height, along the case's local z axis, so it is taken off before the
    // turn and stays right for a tipped case.
    float half_height = 0.0f;

    explicit CaseFrame(const case_::CaseRecord& record)
        : turn(glm::mat3_cast(case_::case_orientation(record))),
          orientation(case_::case_orientation(record)),
          centre(case_::case_box(record).centre),
          half_height(record.height * 0.5f) {}

    // Local z is 0 at the base and the full height at the top, while the turn is about the middle.
    // With height 1.0, the local point (0, 0, 0.5) becomes the zero vector and lands exactly on
    // the centre.
    glm::vec3 place(glm::vec3 local) const { return centre + turn * (local - glm::vec3(0.0f, 0.0f, half_height)); }
};

void add_line(std::vector<engine::Line>& out, glm::vec3 a, glm::vec3 b, glm::vec4 colour) {
    out.push_back({a, b, colour});
}

// The twelve edges of a box placed in the world: its bottom loop, its top
// loop, then the four uprights.
void box_edges(const glm::mat3& turn, glm::vec3 centre, glm::vec3 size, glm::vec4 colour,
               std::vector<engine::Line>& out) {
    // The loops below take corners 0 to 3 as one face walked round its rim and 4 to 7 as the
    // opposite face in the same order. Any other order would draw diagonals instead of edges.
    const std::array<glm::vec3, 8> local = models::box_corners(size);
    std::array<glm::vec3, 8> c;
    for (std::size_t i = 0; i < 8; ++i) c[i] = centre + turn * local[i];
    // The remainder closes the loop: at i = 3 the edge runs from corner 3 back to corner 0.
    for (std::size_t i = 0; i < 4; ++i) add_line(out, c[i], c[(i + 1) % 4], colour);
    for (std::size_t i = 0; i < 4; ++i) add_line(out, c[4 + i], c[4 + (i + 1) % 4], colour);
    for (std::size_t i = 0; i < 4; ++i) add_line(out, c[i], c[4 + i], colour);
}

// cos and sin of k · 2π / 20 for k = 0..20, the last equal to the first.
struct WheelTable {
    // One entry more than there are segments, so the end of the last segment can be read at k + 1
    // without wrapping the index.
    std::array<float, scene::kWheelSegments + 1> cos{};
    std::array<float, scene::kWheelSegments + 1> sin{};
    WheelTable() {
        for (int k = 0; k <= scene::kWheelSegments; ++k) {
            // The angle is wrapped before the sine is taken, so the last entry equals the first
            // bit for bit. The sine of a rounded 2π is not exactly 0 and would leave the wheel's
            // circle slightly open.
            const double a =
                static_cast<double>(k % scene::kWheelSegments) * 2.0 * std::numbers::pi / scene::kWheelSegments;
            cos[static_cast<std::size_t>(k)] = static_cast<float>(std::cos(a));
            sin[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(a));
        }
    }
};
const WheelTable kWheel;

// A NaN inset (from a NaN size) puts the caster on the centre line.
float caster_offset(float half_size, float inset) {
    // A half size of 0.3 with an inset of 0.1 gives 0.2. A half size of 0.05 gives a negative
    // offset, raised to 0 so the casters of opposite sides meet on the centre line rather than
    // swap sides. NaN needs its own test because std::max returns its first argument when the
    // comparison is false.
    const float a = half_size - inset;
    return std::isnan(a) ? 0.0f : std::max(a, 0.0f);
}

// Draws one caster around (cx, cy) in the case's local coordinates: two wheel rims with treads
// between them, two fork legs and the axle. The axle lies along local x, so the rims are circles
// in the y-z plane, and each point goes through the frame to turn with the case.
void caster_lines(const CaseFrame& frame, float cx, float cy, glm::vec4 colour, std::vector<engine::Line>& out) {
    using scene::kWheelCentreHeight;
    using scene::kWheelRadius;
    auto wheel_point = [&](float x, int k) {
        const auto i = static_cast<std::size_t>(k);
        return frame.place({x, cy + kWheelRadius * kWheel.cos[i], kWheelCentreHeight + kWheelRadius * kWheel.sin[i]});
    };
    const float half_width = scene::kWheelWidth * 0.5f;
    for (const float side : {-1.0f, 1.0f}) {
        const float x = cx + side * half_width;
        for (int k = 0; k < scene::kWheelSegments; ++k) {
            add_line(out, wheel_point(x, k), wheel_point(x, k + 1), colour);
            // Treads join the two rims, so they are added in the second pass alone. By then x is
            // the far rim, and adding them in both passes would double each one.
            if (side > 0.0f && k % scene::kTreadEvery == 0)
                add_line(out, wheel_point(cx - half_width, k), wheel_point(x, k), colour);
        }
        const float leg = cx + side * scene::kForkLegOffset;
        add_line(out, frame.place({leg, cy, kWheelCentreHeight}), frame.place({leg, cy, scene::kForkTop}), colour);
    }
    add_line(out, frame.place({cx - scene::kAxleHalfLength, cy, kWheelCentreHeight}),
             frame.place({cx + scene::kAxleHalfLength, cy, kWheelCentreHeight}), colour);
}

// Both pointers lead into the LineGroups resource and hold only until another group is created, so
// they are fetched for each draw and not stored.
struct LineTargets {
    std::vector<engine::Line>* plain = nullptr;
    std::vector<engine::Line>* selection = nullptr;
};

// The default and selection line groups, both created when missing. Looked
// up after creating, since creating a group may move the others.
LineTargets line_targets(engine::LineGroups& groups) {
    groups.group(kSelectionOutline);
    groups.group("default");
    return {&groups.group("default").lines, &groups.group(kSelectionOutline).lines};
}

bool dark_theme(engine::World& world) {
    // Without a theme resource the dark colours are used.
    const auto* theme = world.try_resource<theme::Theme>();
    return !theme || theme->dark;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared colours

namespace scene {

// The records this file draws from.
using case_::CaseDrawPlan;
using case_::CaseModel;
using case_::CaseRecord;
using case_::CaseScene;
using case_::caster_lift;
using case_::colour_rgb;
using case_::kFlightcase;
using case_::kTruss;

glm::vec4 selection_colour(bool dark) { return dark ? kSelectionDark : kSelectionLight; }

// Scales the colour and its alpha together, so applying it twice dims twice. truck_outline uses
// that for the grid of a truck out of focus.
glm::vec4 dimmed(glm::vec4 c) { return {c.r * kDimColour, c.g * kDimColour, c.b * kDimColour, c.a * kDimAlpha}; }

}  // namespace scene

// ---------------------------------------------------------------------------
// Trucks

namespace scene {

// With no focus every truck counts as active; with focus only the current one does.
bool truck_active(const case_::TruckSet& set, std::size_t index) {
    return !set.focus_truck || index == set.current_truck;
}

// The factors multiply: in the dark theme an unselected truck out of focus has alpha 0.3 ·
// kGroupOpenAlpha · kDimAlpha while a group is open. Selection changes the base colour but does
// not exempt a truck from either factor.
glm::vec4 truck_outline_colour(bool selected, bool dark, bool group_open, bool active) {
    glm::vec4 c = selected ? scene::selection_colour(dark) : (dark ? kTruckDark : kTruckLight);
    if (group_open) c.a *= kGroupOpenAlpha;
    if (!active) c = scene::dimmed(c);
    return c;
}

void truck_outline(const case_::TruckRecord& t, glm::vec4 colour, bool grid, bool dark, bool group_open, bool active,
                   std::vector<engine::Line>& out) {
    // The truck's position is the centre of its floor, not of its volume: x and y are spread by
    // half the size each way, while z is the floor itself and the height goes on top. At x = 0, a
    // width of 2.4 spans -1.2 to 1.2.
    const float x0 = t.x - t.width * 0.5f, x1 = t.x + t.width * 0.5f;
    const float y0 = t.y - t.length * 0.5f, y1 = t.y + t.length * 0.5f;
    const float z = t.z, top = t.z + t.height;

    const std::array<glm::vec3, 4> floor{{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}};
    for (std::size_t i = 0; i < 4; ++i) add_line(out, floor[i], floor[(i + 1) % 4], colour);
    // The end wall at y1; the other end is the open door side.
    const std::array<glm::vec3, 4> wall{{{x1, y1, z}, {x0, y1, z}, {x0, y1, top}, {x1, y1, top}}};
    for (std::size_t i = 0; i < 4; ++i) add_line(out, wall[i], wall[(i + 1) % 4], colour);
    if (!grid) return;

    // The grid keeps the outline's red, green and blue, selection colour included, but replaces
    // its alpha. That drops the open-group factor already in the outline's alpha, so it has to be
    // applied again.
    glm::vec4 g = colour;
    g.a = dark ? kGridAlphaDark : kGridAlphaLight;
    if (group_open) g.a *= kGroupOpenAlpha;
    // The outline colour is dimmed already; the grid of a truck out of focus
    // is dimmed once more.
    if (!active) g = scene::dimmed(g);

    // The pitch comes from the width alone and serves the length and height too, which makes the
    // cells square.
    const float e = t.width / kGridDivisions;
    // Written as a negation so that a NaN pitch is refused along with zero and negative ones. The
    // pitch is a divisor below, and an infinite one would put lines at infinity.
    if (!(e > 0.0f) || !std::isfinite(e)) return;
    // Starts at 1 and stops short of the last division because the outline already draws both
    // borders. Each step adds a line along the floor and its continuation up the end wall.
    for (int j = 1; j < static_cast<int>(kGridDivisions); ++j) {
        const float xj = x0 + static_cast<float>(j) * e;
        add_line(out, {xj, y0, z}, {xj, y1, z}, g);
        add_line(out, {xj, y1, z}, {xj, y1, top}, g);
    }
    // Whole numbers of pitches from the end wall. Valid sizes give at most
    // 479 of them; a size that is not a number gives none, and an absurd one
    // is cut short rather than flooding the frame.
    auto steps = [&](float size) -> long {
        const float n = std::ceil(size / e);
        if (!std::isfinite(n) || n < 1.0f) return 0;
        // Limited while still a float, since converting a float too large for long is undefined.
        return static_cast<long>(std::min(n, kMaxGridSteps));
    };
    const long n = steps(t.length);
    for (long j = 1; j < n; ++j) {
        // Counted from the end wall towards the open end, so a partial cell falls at the door side
        // and the floor grid meets the wall in a full cell.
        const float yj = y1 - static_cast<float>(j) * e;
        add_line(out, {x0, yj, z}, {x1, yj, z}, g);
    }
    const long m = steps(t.height);
    for (long j = 1; j < m; ++j) {
        const float zj = z + static_cast<float>(j) * e;
        add_line(out, {x0, y1, zj}, {x1, y1, zj}, g);
    }
}

void truck_outlines(const case_::CaseScene& scene, bool grid_lines, bool dark, std::vector<engine::Line>& out) {
    const auto& set = scene.truck_set;
    const bool group_open = scene.open_group.has_value();
    for (std::size_t i = 0; i < set.trucks.size(); ++i) {
        const bool active = truck_active(set, i);
        const glm::vec4 colour = truck_outline_colour(set.selected_truck == i, dark, group_open, active);
        truck_outline(set.trucks[i], colour, grid_lines, dark, group_open, active, out);
    }
}

// Rebuilds the truck lines on each call, with default view settings when none are present. Even a
// selected truck goes to the plain group; it differs from the others by colour alone.
void draw_trucks(engine::World& world) {
    const auto* scene = world.try_resource<case_::CaseScene>();
    auto* groups = world.try_resource<engine::LineGroups>();
    if (!scene || !groups) return;
    const auto* view_settings = world.try_resource<view::ViewSettings>();
    const bool grid_lines = view_settings ? view_settings->grid_lines : view::ViewSettings{}.grid_lines;
    truck_outlines(*scene, grid_lines, dark_theme(world), *line_targets(*groups).plain);
}

}  // namespace scene

// ---------------------------------------------------------------------------
// Cases

namespace scene {

// kTruss stands for the plain full-size box, and case_outline relies on that when it leaves out
// the extra selection box for this kind.
CaseModel shown_kind(const CaseRecord& record, bool complex_models) { return complex_models ? record.model : kTruss; }

// An open group is tested first: a case outside it is inactive even in the focused truck. A case
// that passes still has to satisfy the truck focus.
bool case_active(const CaseScene& scene, const CaseRecord& record) {
    if (scene.open_group && record.group != scene.open_group) return false;
    return truck::case_in_focus_truck(scene.truck_set, record);
}

// Selection wins over wireframe, and wireframe's own case colour wins over the theme. Dimming
// comes after that choice, so a selected case outside the open group or the focused truck is
// dimmed too.
CaseLineColours case_line_colours(const CaseRecord& record, bool active, bool wireframe, bool dark) {
    CaseLineColours c;
    if (record.selected) {
        c.edge = c.detail = scene::selection_colour(dark);
    } else if (wireframe) {
        c.edge = c.detail = glm::vec4(colour_rgb(record.colour), 1.0f);
    } else {
        c.edge = dark ? kCaseEdgeDark : kCaseEdgeLight;
        c.detail = dark ? kCaseDetailDark : kCaseDetailLight;
    }
    if (!active) {
        c.edge = scene::dimmed(c.edge);
        c.detail = scene::dimmed(c.detail);
    }
    return c;
}

glm::vec3 case_point(const CaseRecord& record, glm::vec3 local) { return CaseFrame(record).place(local); }

// Appends the lines of one case without clearing either list. The body edges of a selected case go
// to the selection list, but the lid seam and casters stay in the plain one whatever the
// selection. `kind` decides the shape and may differ from the record's own model.
void case_outline(const CaseRecord& record, CaseModel kind, const CaseLineColours& colours,
                  std::vector<engine::Line>& plain, std::vector<engine::Line>& selection) {
    const CaseFrame frame(record);
    std::vector<engine::Line>& edges = record.selected ? selection : plain;
    const float w = record.width, d = record.depth, h = record.height;

    if (kind != kFlightcase) {
        // The parts are looked up from a record, so a copy carries the shown kind while the
        // caller's record stays as it is.
        CaseRecord shown = record;
        shown.model = kind;
        for (const models::ModelPart& part : models::model_parts(shown)) {
            // The part's rotation is the right-hand factor and so acts first, within the case; the
            // case's orientation then turns the result. Swapping them would misplace rotated parts
            // in any turned case.
            const glm::mat3 turn = glm::mat3_cast(frame.orientation * part.rotation);
            box_edges(turn, frame.place(part.centre), part.size, colours.edge, edges);
        }
        // The parts of a model leave gaps; a selection shows the whole box.
        if (record.selected && kind != kTruss) box_edges(frame.turn, frame.centre, {w, d, h}, colours.edge, selection);
        return;
    }

    // On casters the body starts at the lift, not at the base. With h = 1.0 and a lift of 0.2 the
    // box is 0.8 high and centred at 0.6, spanning 0.2 to 1.0, so the total height is unchanged.
    const float lift = caster_lift(record);
    box_edges(frame.turn, frame.place({0.0f, 0.0f, (h + lift) * 0.5f}), {w, d, h - lift}, colours.edge, edges);

    // Measured down from the top as a share of the body without the casters, so the lid keeps its
    // proportion when the lift changes.
    const float seam = h - kLidSeamShare * (h - lift);
    const std::array<glm::vec3, 4> lid{
        {{-w / 2, -d / 2, seam}, {w / 2, -d / 2, seam}, {w / 2, d / 2, seam}, {-w / 2, d / 2, seam}}};
    for (std::size_t i = 0; i < 4; ++i)
        add_line(plain, frame.place(lid[i]), frame.place(lid[(i + 1) % 4]), colours.detail);

    if (!record.casters) return;
    const float ax = caster_offset(w * 0.5f, kCasterInsetX);
    const float ay = caster_offset(d * 0.5f, kCasterInsetY);
    const std::array<glm::vec2, 4> casters{{{-ax, -ay}, {ax, -ay}, {-ax, ay}, {ax, ay}}};
    for (const glm::vec2 c : casters) caster_lines(frame, c.x, c.y, colours.detail, plain);
}

// The direct route: makes every case's lines anew and takes no draw plan, so nothing is hidden or
// reduced to a box here. update_outline_cache picks colours and shapes by the same functions,
// which keeps both routes looking alike.
void case_outlines(const CaseScene& scene, const view::ViewSettings& view_settings, bool dark,
                   std::vector<engine::Line>& plain, std::vector<engine::Line>& selection) {
    for (const CaseRecord& record : scene.placed) {
        const CaseLineColours colours =
            case_line_colours(record, case_active(scene, record), view_settings.wireframe, dark);
        case_outline(record, shown_kind(record, view_settings.complex_models), colours, plain, selection);
    }
}

void draw_cases(engine::World& world) {
    const auto* scene = world.try_resource<CaseScene>();
    auto* groups = world.try_resource<engine::LineGroups>();
    if (!scene || !groups) return;
    const auto* view_settings = world.try_resource<view::ViewSettings>();
    const LineTargets targets = line_targets(*groups);
    case_outlines(*scene, view_settings ? *view_settings : view::ViewSettings{}, dark_theme(world), *targets.plain,
                  *targets.selection);
}

// Holds what case_outline draws from, so equal keys mean equal lines and the cache may reuse them.
// Group, focus, wireframe and theme enter through the colours they produce. Anything further that
// case_outline comes to read must be added here, or cached lines go stale.
OutlineKey outline_key(const CaseRecord& record, CaseModel kind, const CaseLineColours& colours) {
    return {kind,          record.width,   record.depth,    record.height, record.position, record.rotation,
            record.tipped, record.casters, record.selected, colours};
}

namespace {

// Replaces the lines of `block` (made on first use) as a whole change: a
// fresh version with no base, so a renderer takes the block anew.
void publish(std::shared_ptr<engine::LineBlock>& block, std::vector<engine::Line>&& lines) {
    if (!block) block = std::make_shared<engine::LineBlock>();
    block->lines = std::move(lines);
    block->version = engine::LineBlock::next_version();
    block->base_version = 0;
    block->dirty_first = block->dirty_count = 0;
    block->fit_bounds();
}

// Marks the lines in [lo, hi) of an unchanged length as rewritten.
void bump(engine::LineBlock& block, std::size_t lo, std::size_t hi) {
    // Callers start with lo at its maximum and hi at 0, so a block in which nothing was rewritten
    // ends here and keeps its version.
    if (hi <= lo) return;
    // The old version has to be saved before it is replaced: it names the state to which the dirty
    // range applies.
    block.base_version = block.version;
    block.version = engine::LineBlock::next_version();
    block.dirty_first = lo;
    block.dirty_count = hi - lo;
    block.fit_bounds();
}

// Takes positions rather than iterators, as cache entries store them. The two vectors must be
// different ones, because inserting a vector's own range into itself is not allowed.
void append_range(std::vector<engine::Line>& to, const std::vector<engine::Line>& from, std::size_t first,
                  std::size_t count) {
    to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(first),
              from.begin() + static_cast<std::ptrdiff_t>(first + count));
}

// The shown ranges of a block from its cases' entries: the lines of the
// drawn ones, neighbours merged; none when every case is drawn.
using EntryIt = std::vector<OutlineCache::Entry>::const_iterator;
// The two member pointers choose whether the plain or the selection positions of each entry are
// read, so one routine serves both blocks.
void show_drawn(engine::LineBlock& block, EntryIt from, EntryIt to, std::size_t OutlineCache::Entry::*first,
                std::size_t OutlineCache::Entry::*count) {
    std::vector<engine::LineRange> ranges;
    bool all = true;
    for (auto e = from; e != to; ++e) {
        const std::size_t lines = (*e).*count;
        // A case without lines in this block, such as an unselected one in the selection block, is
        // passed over. Hiding it neither splits a range nor forces a list of ranges.
        if (lines == 0) continue;
        if (!e->drawn) {
            all = false;
            continue;
        }
        // Three cases of 12 lines with the middle one hidden give {0, 12} and {24, 12}; with only
        // the last hidden, the first two merge into {0, 24}.
        if (!ranges.empty() && ranges.back().first + ranges.back().count == (*e).*first) {
            ranges.back().count += lines;
        } else {
            ranges.push_back({(*e).*first, lines});
        }
    }
    // No list means the block is shown whole, while an empty list means that none of it is. A
    // block whose cases are all hidden must therefore keep its empty list.
    if (all) {
        block.shown.reset();
    } else {
        block.shown = std::move(ranges);
    }
}

// The shown ranges of both of a run's blocks.
void show_drawn(OutlineCache::Run& run, EntryIt from, EntryIt to) {
    show_drawn(*run.plain, from, to, &OutlineCache::Entry::plain_first, &OutlineCache::Entry::plain_count);
    show_drawn(*run.selection, from, to, &OutlineCache::Entry::selection_first, &OutlineCache::Entry::selection_count);
}

// Takes the drawn flags of the run's cases from `drawn_at` and, when any of
// them changed, the shown ranges of both its blocks. Returns whether they did.
template <class DrawnAt>
bool redraw(OutlineCache::Run& run, std::vector<OutlineCache::Entry>& entries, std::size_t first, std::size_t last,
            DrawnAt drawn_at) {
    // Goes through the whole run even after a difference is found, since every flag must be stored
    // before the ranges are worked out from them.
    bool changed = false;
    for (std::size_t i = first; i < last; ++i) {
        const bool drawn = drawn_at(i);
        changed = changed || entries[i].drawn != drawn;
        entries[i].drawn = drawn;
    }
    if (!changed) return false;
    show_drawn(run, entries.cbegin() + static_cast<std::ptrdiff_t>(first),
               entries.cbegin() + static_cast<std::ptrdiff_t>(last));
    return true;
}

}  // namespace

// Brings the cache up to the scene run by run, matching cases by their index in `placed`. A run
// whose keys all match keeps its lines; one whose changed cases keep their line counts is
// rewritten in place; any other is built anew from copied and fresh lines. Inserting or removing a
// case early in the list shifts the later ones, so their keys may differ although the cases
// themselves did not change.
void update_outline_cache(OutlineCache& cache, const CaseScene& scene, const view::ViewSettings& view_settings,
                          bool dark, const CaseDrawPlan* plan) {
    const std::vector<CaseRecord>& placed = scene.placed;
    const std::size_t n = placed.size();
    const std::size_t old_n = cache.entries.size();
    cache.cases_made = 0;
    cache.runs_reshown = 0;

    std::vector<OutlineKey> keys;
    // Kept apart from the keys so that hiding a case leaves its lines untouched and alters only
    // the shown ranges.
    std::vector<bool> drawn(n, true);
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CaseRecord& record = placed[i];
        const CaseLineColours colours =
            case_line_colours(record, case_active(scene, record), view_settings.wireframe, dark);
        // The plan's box overrides the view settings. It enters the key as the kind, so a case
        // that becomes boxed or stops being so has its lines remade if the kind differs.
        const bool boxed = plan && plan->is_boxed(i);
        keys.push_back(outline_key(record, boxed ? kTruss : shown_kind(record, view_settings.complex_models), colours));
        drawn[i] = !(plan && plan->is_hidden(i));
    }

    // Scratch lists shared by all calls of `make`; each call overwrites them, so results needed
    // later are copied out first.
    std::vector<engine::Line> plain, selection;
    auto make = [&](std::size_t i) {
        plain.clear();
        selection.clear();
        case_outline(placed[i], keys[i].kind, keys[i].colours, plain, selection);
        ++cache.cases_made;
    };

    // Rounds up, so a partly filled last run is counted and an empty scene has no runs.
    const std::size_t run_count = (n + kOutlineRunCases - 1) / kOutlineRunCases;
    // Read before the resize, which drops surplus runs and adds new ones; the count tells which
    // runs carry earlier content.
    const std::size_t old_runs = cache.runs.size();
    cache.runs.resize(run_count);
    // Filled beside the old entries, which are still needed for comparing keys and finding the old
    // lines.
    std::vector<OutlineCache::Entry> entries(n);
    std::vector<std::size_t> changed;
    std::vector<std::pair<std::vector<engine::Line>, std::vector<engine::Line>>> made;
    for (std::size_t r = 0; r < run_count; ++r) {
        OutlineCache::Run& run = cache.runs[r];
        const std::size_t first = r * kOutlineRunCases;
        const std::size_t last = std::min(n, first + kOutlineRunCases);
        const auto from = entries.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = entries.begin() + static_cast<std::ptrdiff_t>(last);
        const bool existed = r < old_runs && run.plain && run.selection;
        // The run held these very cases before (by place in the list).
        const bool same_cases = existed && std::min(old_n, first + kOutlineRunCases) == last;
        auto same_key = [&](std::size_t i) { return i < old_n && cache.entries[i].key == keys[i]; };

        changed.clear();
        made.clear();
        // Whether the run's blocks kept their lines where they were, so
        // that only the shown ranges may need doing again.
        bool kept = false;
        if (same_cases) {
            for (std::size_t i = first; i < last; ++i)
                if (!same_key(i)) changed.push_back(i);
            // In place: every changed case keeps its number of lines in both
            // groups. Hidden or not, its lines stay in the blocks.
            bool fits = true;
            // `made` runs parallel to `changed`: its k-th pair holds the lines of the k-th changed
            // case. It may end up shorter, as the loop stops at the first case that does not fit.
            made.reserve(changed.size());
            for (std::size_t i : changed) {
                const auto& e = cache.entries[i];
                make(i);
                fits = fits && plain.size() == e.plain_count && selection.size() == e.selection_count;
                made.emplace_back(plain, selection);
                if (!fits) break;
            }
            if (fits) {
                // Besides positions and counts this carries over the old drawn flags, which
                // `redraw` compares with the new ones to see whether the ranges need work.
                std::copy(cache.entries.begin() + static_cast<std::ptrdiff_t>(first),
                          cache.entries.begin() + static_cast<std::ptrdiff_t>(last), from);
                auto rewrite = [](engine::LineBlock& block, std::size_t at, const std::vector<engine::Line>& lines,
                                  std::size_t& lo, std::size_t& hi) {
                    if (lines.empty()) return;
                    std::copy(lines.begin(), lines.end(), block.lines.begin() + static_cast<std::ptrdiff_t>(at));
                    lo = std::min(lo, at);
                    hi = std::max(hi, at + lines.size());
                };
                std::size_t plain_lo = SIZE_MAX, plain_hi = 0, selection_lo = SIZE_MAX, selection_hi = 0;
                for (std::size_t k = 0; k < changed.size(); ++k) {
                    auto& e = entries[changed[k]];
                    rewrite(*run.plain, e.plain_first, made[k].first, plain_lo, plain_hi);
                    rewrite(*run.selection, e.selection_first, made[k].second, selection_lo, selection_hi);
                    e.key = keys[changed[k]];
                }
                bump(*run.plain, plain_lo, plain_hi);
                bump(*run.selection, selection_lo, selection_hi);
                kept = true;
            }
        }

        if (!kept) {
            // Anew: unchanged cases copy their lines from where the run kept
            // them, the others are made.
            std::vector<engine::Line> new_plain, new_selection;
            // Gathered in new lists because unchanged cases are still being copied from the old
            // blocks; those are replaced only after the loop.
            if (existed) {
                new_plain.reserve(run.plain->lines.size());
                new_selection.reserve(run.selection->lines.size());
            }
            for (std::size_t i = first; i < last; ++i) {
                OutlineCache::Entry& e = entries[i];
                e.key = keys[i];
                e.drawn = drawn[i];
                e.plain_first = new_plain.size();
                e.selection_first = new_selection.size();
                // The lines made for the in-place attempt, when there was one.
                const auto already = std::lower_bound(changed.begin(), changed.end(), i);
                // The size test covers an attempt that stopped early. With cases 3, 5 and 9
                // changed and 5 not fitting, `made` has two entries; case 9 is at position 2, so
                // its lines are made below.
                const bool tried = already != changed.end() && *already == i &&
                                   static_cast<std::size_t>(already - changed.begin()) < made.size();
                if (tried) {
                    const auto& lines = made[static_cast<std::size_t>(already - changed.begin())];
                    new_plain.insert(new_plain.end(), lines.first.begin(), lines.first.end());
                    new_selection.insert(new_selection.end(), lines.second.begin(), lines.second.end());
                } else if (existed && same_key(i)) {
                    // The old entry gives the place in the old block. This also works when the run
                    // has grown or shrunk, since the index still falls in the same run.
                    const OutlineCache::Entry& old = cache.entries[i];
                    append_range(new_plain, run.plain->lines, old.plain_first, old.plain_count);
                    append_range(new_selection, run.selection->lines, old.selection_first, old.selection_count);
                } else {
                    make(i);
                    new_plain.insert(new_plain.end(), plain.begin(), plain.end());
                    new_selection.insert(new_selection.end(), selection.begin(), selection.end());
                }
                e.plain_count = new_plain.size() - e.plain_first;
                e.selection_count = new_selection.size() - e.selection_first;
            }
            publish(run.plain, std::move(new_plain));
            publish(run.selection, std::move(new_selection));
            // Done without comparing flags, because the lines have moved and earlier ranges no
            // longer apply. It needs the entries of the whole run, so it follows the loop.
            show_drawn(run, from, to);
            continue;
        }

        // Kept in place: cases the plan hides or shows again change the
        // shown ranges alone.
        if (redraw(run, entries, first, last, [&](std::size_t i) { return bool(drawn[i]); })) ++cache.runs_reshown;
    }
    // Last of all, since every run compares against the old entries.
    cache.entries = std::move(entries);
}

// The short route for a change in hiding alone: it makes no lines and leaves block versions as
// they are. The entries must already match the plan's cases by index, which `draw_cached` checks
// first, at least by version and count.
void reshow_outline_cache(OutlineCache& cache, const CaseDrawPlan& plan) {
    cache.cases_made = 0;
    cache.runs_reshown = 0;
    const std::size_t n = cache.entries.size();
    for (std::size_t r = 0; r < cache.runs.size(); ++r) {
        const std::size_t first = r * kOutlineRunCases;
        const std::size_t last = std::min(n, first + kOutlineRunCases);
        if (redraw(cache.runs[r], cache.entries, first, last, [&](std::size_t i) { return !plan.is_hidden(i); }))
            ++cache.runs_reshown;
    }
}

// Chooses the least work that brings the cache up to date, then hands its blocks to the line
// groups. Unchanged versions need nothing, a new plan version alone needs new shown ranges, and
// anything else goes through the full comparison.
void draw_cached(engine::World& world, OutlineCache& cache) {
    const auto* scene = world.try_resource<CaseScene>();
    auto* groups = world.try_resource<engine::LineGroups>();
    if (!scene || !groups) return;
    const auto* view_settings = world.try_resource<view::ViewSettings>();
    const auto* plan = world.try_resource<CaseDrawPlan>();
    const bool dark = dark_theme(world);
    // Selection, colours and view settings are not compared here: the plan's cases version has to
    // stand for them. Without a plan this is false, so each call compares all keys, though
    // matching cases still reuse their lines.
    const bool same_cases = plan && plan->cases_version == cache.synced_cases_version && dark == cache.synced_dark &&
                            cache.entries.size() == scene->placed.size();
    if (same_cases && plan->version != cache.synced_plan_version) {
        // Only the hidden set changed: what the lines are made from stands.
        reshow_outline_cache(cache, *plan);
        cache.synced_plan_version = plan->version;
    } else if (!same_cases) {
        update_outline_cache(cache, *scene, view_settings ? *view_settings : view::ViewSettings{}, dark, plan);
        // Stored after the update together with the cases version and theme, so the next call
        // compares with what the lines were really made from.
        cache.synced_plan_version = plan ? plan->version : 0;
        cache.synced_cases_version = plan ? plan->cases_version : 0;
        cache.synced_dark = dark;
    }
    // Looked up after creating both, as in `draw`.
    line_targets(*groups);
    auto& plain = groups->group("default");
    auto& selection = groups->group(kSelectionOutline);
    // The blocks are added on each call, including those in which nothing changed. They are
    // shared, not copied, and a run with no selected case adds no selection block.
    for (const OutlineCache::Run& run : cache.runs) {
        if (!run.plain->lines.empty()) plain.add_block(run.plain);
        if (!run.selection->lines.empty()) selection.add_block(run.selection);
    }
}

}  // namespace scene
