// The draw plan of the placed cases: hidden cases and cases drawn as boxes.
#include "scene/case_draw_plan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "engine/render.hpp"
#include "model/case_geometry.hpp"
#include "scene/scene_mirror.hpp"
#include "scene/scene_outlines.hpp"
#include "scene/view.hpp"

namespace case_ {
namespace {

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Kinds whose mesh fills their box (or, on casters, the body above the
// wheels) without gaps.
bool solid_kind(CaseModel kind) { return kind == kFlightcase || kind == kTruss || kind >= kModelCount; }

// The world box of a local box (centre relative to the case's box centre)
// turned by a rotation that maps axes onto axes.
void turned_box(const glm::mat3& turn, glm::vec3 centre, glm::vec3 offset, glm::vec3 size, glm::vec3& lo,
                glm::vec3& hi) {
    glm::vec3 extents(0.0f);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            extents[row] += std::round(std::abs(turn[column][row])) * size[column];
    const glm::vec3 c = centre + turn * offset;
    lo = c - extents * 0.5f;
    hi = c + extents * 0.5f;
}

// A rotation that keeps every axis on an axis: quarter turns, tipping.
bool axis_aligned(const glm::mat3& turn) {
    for (int column = 0; column < 3; ++column) {
        const glm::vec3 c = turn[column];
        if (std::max({std::abs(c.x), std::abs(c.y), std::abs(c.z)}) < 1.0f - 1e-4f) return false;
    }
    return true;
}

// What of a case the covers depend on: everything but its texts (the name
// and the category, which a user may make as long as they like). The plan
// keeps these and compares them every frame; a new field of the record that
// changes how a case looks belongs here too.
CaseRecord shape_of(const CaseRecord& r) {
    CaseRecord s;
    s.group = r.group;
    s.rotation = r.rotation;
    s.model = r.model;
    s.width = r.width;
    s.depth = r.depth;
    s.height = r.height;
    s.position = r.position;
    s.tipped = r.tipped;
    s.start_tipped = r.start_tipped;
    s.casters = r.casters;
    s.selected = r.selected;
    s.colour = r.colour;
    return s;
}

bool same_shape(const CaseRecord& a, const CaseRecord& b) {
    return a.group == b.group && a.rotation == b.rotation && a.model == b.model && a.width == b.width &&
           a.depth == b.depth && a.height == b.height && a.position == b.position && a.tipped == b.tipped &&
           a.start_tipped == b.start_tipped && a.casters == b.casters && a.selected == b.selected &&
           a.colour == b.colour;
}

CoverBox cover_box(const CaseScene& scene, const CaseRecord& record, CaseModel kind, bool moving, bool wireframe) {
    CoverBox box;
    // A case of a move in progress is shown translucent and changes every
    // frame: it takes no part, so that the covers stay as they are.
    if (moving || wireframe) return box;
    const glm::mat3 turn = glm::mat3_cast(case_orientation(record));
    if (!axis_aligned(turn)) return box;
    const CaseBox whole = case_box(record);
    const float w = record.width, d = record.depth, h = record.height;
    const float lift = record.casters && kind != kTruss ? std::min(h * 0.5f, kMaxCasterLift) : 0.0f;
    CoverBox made;
    turned_box(turn, whole.centre, {0.0f, 0.0f, 0.0f}, {w, d, h}, made.min, made.max);
    turned_box(turn, whole.centre, {0.0f, 0.0f, lift * 0.5f}, {w, d, h - lift}, made.solid_min, made.solid_max);
    if (!finite(made.min) || !finite(made.max) || !finite(made.solid_min) || !finite(made.solid_max)) return box;
    if (!(made.min.x < made.max.x && made.min.y < made.max.y && made.min.z < made.max.z)) return box;
    // A translucent case shows what lies behind it.
    made.covers = solid_kind(kind) && scene::case_tint(scene, record, false).alpha_mode == engine::AlphaMode::Opaque;
    // A selected case stays drawn: its thick outline shows through the
    // gaps between its neighbours.
    made.hideable = !record.selected;
    return made;
}

// Cells of a uniform grid over the covering boxes, one metre on a side.
constexpr float kCell = 1.0f;
// A box spanning more cells than this along an axis is left out of the
// grid: no case is that large, and it would flood the grid.
constexpr int kMaxCellsPerAxis = 64;

std::int64_t cell_of(float v) { return static_cast<std::int64_t>(std::floor(v / kCell)); }

std::uint64_t cell_key(std::int64_t x, std::int64_t y, std::int64_t z) {
    auto part = [](std::int64_t v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1FFFFFu; };
    return part(x) << 42 | part(y) << 21 | part(z);
}

bool in_grid_range(glm::vec3 v) {
    constexpr float kReach = static_cast<float>(1 << 19) * kCell;
    return std::abs(v.x) < kReach && std::abs(v.y) < kReach && std::abs(v.z) < kReach;
}

}  // namespace

namespace {

using CellMap = std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>;

// The two passes the index keeps, in the order of its two side lists.
constexpr float kIndexGaps[2] = {kCoverGap, 0.0f};

// Calls `f` with every cell the solid part of a covering box reaches into;
// a box that is not in the grid calls it for none.
template <class F>
void each_cover_cell(const CoverBox& b, F f) {
    if (!b.covers || !in_grid_range(b.solid_min) || !in_grid_range(b.solid_max)) return;
    const std::int64_t x0 = cell_of(b.solid_min.x), x1 = cell_of(b.solid_max.x);
    const std::int64_t y0 = cell_of(b.solid_min.y), y1 = cell_of(b.solid_max.y);
    const std::int64_t z0 = cell_of(b.solid_min.z), z1 = cell_of(b.solid_max.z);
    if (x1 - x0 >= kMaxCellsPerAxis || y1 - y0 >= kMaxCellsPerAxis || z1 - z0 >= kMaxCellsPerAxis) return;
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t z = z0; z <= z1; ++z) f(cell_key(x, y, z));
}

bool seeks_cover(const CoverBox& a) { return a.hideable && in_grid_range(a.min) && in_grid_range(a.max); }

// The cell holding the point just beyond side (axis, sign) of `a` and the
// gap: a cover starting within the gap and thicker than it holds that point.
std::uint64_t probe_cell(const CoverBox& a, int axis, int sign, float max_gap) {
    glm::vec3 probe = 0.5f * (a.min + a.max);
    const float face = sign > 0 ? a.max[axis] : a.min[axis];
    probe[axis] = face + static_cast<float>(sign) * (max_gap + 2.0f * kCoverTolerance);
    return cell_key(cell_of(probe.x), cell_of(probe.y), cell_of(probe.z));
}

// Calls `f` with each cell box `a` looks for a cover in, in either pass of
// the index (a cell may come more than once).
template <class F>
void each_probe_cell(const CoverBox& a, F f) {
    if (!seeks_cover(a)) return;
    for (const float gap : kIndexGaps)
        for (int axis = 0; axis < 3; ++axis)
            for (const int sign : {1, -1}) f(probe_cell(a, axis, sign, gap));
}

// The sides of box `i` that lie against a cover listed in `covers`.
std::uint8_t sides_of(const std::vector<CoverBox>& boxes, std::size_t i, const CellMap& covers, float max_gap) {
    const CoverBox& a = boxes[i];
    if (!seeks_cover(a)) return 0;
    constexpr float tol = kCoverTolerance;
    std::uint8_t covered = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (const int sign : {1, -1}) {
            const std::uint8_t bit = static_cast<std::uint8_t>(1u << (axis * 2 + (sign > 0 ? 0 : 1)));
            const float face = sign > 0 ? a.max[axis] : a.min[axis];
            const auto cell = covers.find(probe_cell(a, axis, sign, max_gap));
            if (cell == covers.end()) continue;
            for (const std::uint32_t j : cell->second) {
                if (j == i) continue;
                const CoverBox& b = boxes[j];
                // The cover's near side: from touching to the largest gap.
                const float near = sign > 0 ? b.solid_min[axis] - face : face - b.solid_max[axis];
                const float far = sign > 0 ? b.solid_max[axis] - face : face - b.solid_min[axis];
                if (!(near >= -tol && near <= max_gap + tol && far > near)) continue;
                bool spans = true;
                for (int other = 0; other < 3 && spans; ++other) {
                    if (other == axis) continue;
                    spans = b.solid_min[other] <= a.min[other] + tol && b.solid_max[other] >= a.max[other] - tol;
                }
                if (spans) {
                    covered |= bit;
                    break;
                }
            }
        }
    }
    return covered;
}

void add_to(CellMap& map, std::uint64_t key, std::uint32_t i) {
    auto& list = map[key];
    // A box reaches a cell once; a seeker may probe one cell from several sides.
    if (list.empty() || list.back() != i) list.push_back(i);
}

void remove_from(CellMap& map, std::uint64_t key, std::uint32_t i) {
    const auto cell = map.find(key);
    if (cell == map.end()) return;
    auto& list = cell->second;
    std::erase(list, i);
    if (list.empty()) map.erase(cell);
}

void enter(CoverIndex& index, std::size_t i) {
    const CoverBox& b = index.boxes[i];
    const auto id = static_cast<std::uint32_t>(i);
    each_cover_cell(b, [&](std::uint64_t key) { add_to(index.covers, key, id); });
    each_probe_cell(b, [&](std::uint64_t key) { add_to(index.seekers, key, id); });
}

void leave(CoverIndex& index, std::size_t i) {
    const CoverBox& b = index.boxes[i];
    const auto id = static_cast<std::uint32_t>(i);
    each_cover_cell(b, [&](std::uint64_t key) { remove_from(index.covers, key, id); });
    each_probe_cell(b, [&](std::uint64_t key) { remove_from(index.seekers, key, id); });
}

// Every box that looks for a cover where box `i` covers.
void seekers_near(const CoverIndex& index, std::size_t i, std::vector<std::uint32_t>& out) {
    each_cover_cell(index.boxes[i], [&](std::uint64_t key) {
        if (const auto cell = index.seekers.find(key); cell != index.seekers.end())
            out.insert(out.end(), cell->second.begin(), cell->second.end());
    });
}

void work_out(CoverIndex& index, std::size_t i) {
    index.covered[i] = sides_of(index.boxes, i, index.covers, kIndexGaps[0]);
    index.touching[i] = sides_of(index.boxes, i, index.covers, kIndexGaps[1]);
}

}  // namespace

std::vector<std::uint8_t> covered_sides(const std::vector<CoverBox>& boxes, float max_gap) {
    CellMap covers;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        each_cover_cell(boxes[i], [&](std::uint64_t key) { add_to(covers, key, static_cast<std::uint32_t>(i)); });
    std::vector<std::uint8_t> covered(boxes.size(), 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) covered[i] = sides_of(boxes, i, covers, max_gap);
    return covered;
}

void rebuild_covers(CoverIndex& index, std::vector<CoverBox> boxes) {
    index.boxes = std::move(boxes);
    index.covers.clear();
    index.seekers.clear();
    const std::size_t n = index.boxes.size();
    for (std::size_t i = 0; i < n; ++i) enter(index, i);
    index.covered.assign(n, 0);
    index.touching.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) work_out(index, i);
    index.recomputed = n;
}

void change_covers(CoverIndex& index, std::size_t first, std::size_t removed, std::size_t added,
                   const std::vector<std::pair<std::size_t, CoverBox>>& changes) {
    std::vector<std::uint32_t> affected;
    if (removed > 0 || added > 0) {
        // The removed boxes leave first; their neighbours lose a cover.
        for (std::size_t i = first; i < first + removed; ++i) {
            seekers_near(index, i, affected);
            leave(index, i);
        }
        const auto from = static_cast<std::uint32_t>(first + removed);
        const auto shift = static_cast<std::int64_t>(added) - static_cast<std::int64_t>(removed);
        auto moved = [&](std::uint32_t& i) {
            if (i >= from) i = static_cast<std::uint32_t>(static_cast<std::int64_t>(i) + shift);
        };
        std::erase_if(affected, [&](std::uint32_t i) { return i >= first && i < from; });
        if (shift != 0) {
            for (auto* map : {&index.covers, &index.seekers})
                for (auto& [_, list] : *map)
                    for (std::uint32_t& i : list) moved(i);
            for (std::uint32_t& i : affected) moved(i);
        }
        const auto at = static_cast<std::ptrdiff_t>(first);
        const auto gone = static_cast<std::ptrdiff_t>(first + removed);
        index.boxes.erase(index.boxes.begin() + at, index.boxes.begin() + gone);
        index.covered.erase(index.covered.begin() + at, index.covered.begin() + gone);
        index.touching.erase(index.touching.begin() + at, index.touching.begin() + gone);
        // The new boxes come in empty, covering nothing and never hidden,
        // and get their own boxes through `changes`.
        index.boxes.insert(index.boxes.begin() + at, added, CoverBox{});
        index.covered.insert(index.covered.begin() + at, added, 0);
        index.touching.insert(index.touching.begin() + at, added, 0);
    }
    for (const auto& [i, box] : changes) {
        if (i >= index.boxes.size() || index.boxes[i] == box) continue;
        CoverBox& old = index.boxes[i];
        affected.push_back(static_cast<std::uint32_t>(i));
        // When only whether it may be hidden changed (a selection), the
        // box covers as before: its own sides change, nobody else's.
        CoverBox as_cover = old;
        as_cover.hideable = box.hideable;
        const bool same_cover = as_cover == box;
        if (!same_cover) seekers_near(index, i, affected);
        leave(index, i);
        old = box;
        enter(index, i);
        if (!same_cover) seekers_near(index, i, affected);
    }
    std::sort(affected.begin(), affected.end());
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
    for (const std::uint32_t i : affected) work_out(index, i);
    index.recomputed = affected.size();
}

std::uint8_t facing_sides(glm::vec3 v) {
    std::uint8_t sides = 0;
    if (v.x > kFacingDot) sides |= kPlusX;
    if (v.x < -kFacingDot) sides |= kMinusX;
    if (v.y > kFacingDot) sides |= kPlusY;
    if (v.y < -kFacingDot) sides |= kMinusY;
    if (v.z > kFacingDot) sides |= kPlusZ;
    if (v.z < -kFacingDot) sides |= kMinusZ;
    return sides;
}

std::vector<bool> moving_flags(const MovingCases* moving, std::size_t count) {
    std::vector<bool> flags(count, false);
    if (moving)
        for (const std::uint64_t i : moving->indices)
            if (i < count) flags[i] = true;
    return flags;
}

void update_draw_plan(CaseDrawPlan& plan, const CaseScene& scene, bool complex_models, bool wireframe,
                      const std::vector<bool>& moving, glm::vec3 towards_viewer, float pixels_per_metre) {
    const auto& placed = scene.placed;
    const std::size_t n = placed.size();

    // Level of detail, with the two thresholds apart.
    bool boxed_changed = plan.boxed.size() != n;
    plan.boxed.resize(n, 0);
    const bool sized = complex_models && pixels_per_metre > 0.0f && std::isfinite(pixels_per_metre);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t boxed = 0;
        if (sized) {
            const CaseRecord& r = placed[i];
            const float pixels = std::max({r.width, r.depth, r.height}) * pixels_per_metre;
            boxed = plan.boxed[i] ? !(pixels > kDetailedAbovePixels) : pixels < kBoxedBelowPixels;
        }
        boxed_changed = boxed_changed || boxed != plan.boxed[i];
        plan.boxed[i] = boxed;
    }

    // A still frame, the common case, compares what the covers come from
    // instead of working out every case's box again; an edit works out the
    // boxes of the cases it changed.
    const bool same_view = plan.seen_any && complex_models == plan.seen_complex_models &&
                           wireframe == plan.seen_wireframe && scene.open_group == plan.seen_open_group &&
                           scene.truck_set == plan.seen_trucks;
    auto moving_at = [](const std::vector<bool>& flags, std::size_t i) { return i < flags.size() && flags[i]; };
    const std::size_t old_n = plan.seen_placed.size();
    auto same_case = [&](std::size_t old_i, std::size_t new_i) {
        return moving_at(plan.seen_moving, old_i) == moving_at(moving, new_i) &&
               plan.seen_boxed[old_i] == plan.boxed[new_i] && same_shape(plan.seen_placed[old_i], placed[new_i]);
    };
    // The cases that differ: the old list's [first, first + removed) became
    // the new list's [first, first + added), and `changed` lists every index
    // of the new list whose cover box must be made again.
    std::size_t first = 0, removed = 0, added = 0;
    std::vector<std::size_t> changed;
    if (same_view && n == old_n) {
        for (std::size_t i = 0; i < n; ++i)
            if (!same_case(i, i)) changed.push_back(i);
    } else if (same_view) {
        const std::size_t common = std::min(n, old_n);
        while (first < common && same_case(first, first)) ++first;
        std::size_t tail = 0;
        while (tail < common - first && same_case(old_n - 1 - tail, n - 1 - tail)) ++tail;
        removed = old_n - first - tail;
        added = n - first - tail;
        for (std::size_t i = first; i < first + added; ++i) changed.push_back(i);
    }
    const bool same_inputs = same_view && n == old_n && changed.empty();
    bool remake = false;
    if (!same_inputs || boxed_changed) {
        ++plan.version;
        ++plan.cases_version;
        auto box_at = [&](std::size_t i) {
            const CaseRecord& r = placed[i];
            const CaseModel kind = plan.boxed[i] ? kTruss : scene::shown_kind(r, complex_models);
            return cover_box(scene, r, kind, moving_at(moving, i), wireframe);
        };
        // Past about half the cases, making the index anew costs no more.
        if (!same_view || changed.size() + removed > n / 2) {
            plan.seen_any = true;
            plan.seen_complex_models = complex_models;
            plan.seen_wireframe = wireframe;
            plan.seen_open_group = scene.open_group;
            plan.seen_trucks = scene.truck_set;
            plan.seen_placed.resize(n);
            for (std::size_t i = 0; i < n; ++i) plan.seen_placed[i] = shape_of(placed[i]);
            plan.seen_moving.assign(n, false);
            for (std::size_t i = 0; i < n; ++i) plan.seen_moving[i] = moving_at(moving, i);
            plan.seen_boxed = plan.boxed;
            std::vector<CoverBox> boxes;
            boxes.reserve(n);
            for (std::size_t i = 0; i < n; ++i) boxes.push_back(box_at(i));
            remake = boxes != plan.covers.boxes;
            if (remake) {
                rebuild_covers(plan.covers, std::move(boxes));
                ++plan.full_cover_passes;
            }
        } else if (!changed.empty() || removed > 0) {
            const auto at = static_cast<std::ptrdiff_t>(first);
            const auto gone = static_cast<std::ptrdiff_t>(first + removed);
            if (removed > 0 || added > 0) {
                plan.seen_placed.erase(plan.seen_placed.begin() + at, plan.seen_placed.begin() + gone);
                plan.seen_placed.insert(plan.seen_placed.begin() + at, added, CaseRecord{});
                plan.seen_moving.erase(plan.seen_moving.begin() + at, plan.seen_moving.begin() + gone);
                plan.seen_moving.insert(plan.seen_moving.begin() + at, added, false);
                plan.seen_boxed.erase(plan.seen_boxed.begin() + at, plan.seen_boxed.begin() + gone);
                plan.seen_boxed.insert(plan.seen_boxed.begin() + at, added, 0);
            }
            std::vector<std::pair<std::size_t, CoverBox>> boxes;
            boxes.reserve(changed.size());
            for (const std::size_t i : changed) {
                plan.seen_placed[i] = shape_of(placed[i]);
                plan.seen_moving[i] = moving_at(moving, i);
                plan.seen_boxed[i] = plan.boxed[i];
                boxes.emplace_back(i, box_at(i));
                // Before a splice the index's boxes are the old ones, whose
                // places need not match.
                remake = remake || removed > 0 || added > 0 || !(boxes.back().second == plan.covers.boxes[i]);
            }
            remake = remake || removed > 0 || added > 0;
            if (remake) change_covers(plan.covers, first, removed, added, boxes);
        }
        if (remake) ++plan.cover_passes;
    }
    const bool have_view = finite(towards_viewer) && towards_viewer != glm::vec3(0.0f);
    if (!remake && have_view == plan.have_view && (!have_view || towards_viewer == plan.towards_viewer) &&
        plan.hidden.size() == n)
        return;
    plan.have_view = have_view;
    plan.towards_viewer = towards_viewer;
    std::vector<std::uint8_t> hidden(n, 0);
    const std::uint8_t facing = have_view ? facing_sides(towards_viewer) : 0;
    if (facing) {
        // The facing sides whose gapped covers count in this view.
        std::uint8_t oblique = 0;
        const glm::vec3 d = glm::abs(towards_viewer);
        for (int axis = 0; axis < 3; ++axis)
            if (d[(axis + 1) % 3] >= kObliqueDot && d[(axis + 2) % 3] >= kObliqueDot)
                oblique |= static_cast<std::uint8_t>(3u << (axis * 2));
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t covered =
                static_cast<std::uint8_t>(plan.covers.touching[i] | (plan.covers.covered[i] & oblique));
            hidden[i] = (covered & facing) == facing;
        }
    }
    if (hidden != plan.hidden) {
        plan.hidden = std::move(hidden);
        ++plan.version;
    }
}

void plan_drawing(engine::World& world) {
    const CaseScene* scene = world.try_resource<CaseScene>();
    if (!scene) return;
    CaseDrawPlan& plan = world.init_resource<CaseDrawPlan>();
    const auto* view_settings = world.try_resource<view::ViewSettings>();
    const bool complex_models = !view_settings || view_settings->complex_models;
    const bool wireframe = view_settings && view_settings->wireframe;
    const std::size_t n = scene->placed.size();
    const std::vector<bool> moving = moving_flags(world.try_resource<MovingCases>(), n);

    // The camera the renderer uses: the one with the lowest entity index.
    glm::vec3 towards_viewer(0.0f);
    float pixels_per_metre = 0.0f;
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    const auto* window = world.try_resource<engine::Window>();
    world.each<engine::OrthographicCamera, engine::Transform>(
        [&](engine::Entity e, const engine::OrthographicCamera& cam, const engine::Transform& pose) {
            if (e.index > best) return;
            best = e.index;
            towards_viewer = glm::normalize(pose.rotation * glm::vec3(0.0f, 0.0f, 1.0f));
            const float scale = window && window->scale_factor > 0.0f ? window->scale_factor : 1.0f;
            const float framebuffer_height = window ? window->logical_size.y * scale : 0.0f;
            const float metres = cam.vertical_extent * cam.scale;
            pixels_per_metre = metres > 0.0f ? framebuffer_height / metres : 0.0f;
        });
    update_draw_plan(plan, *scene, complex_models, wireframe, moving, towards_viewer, pixels_per_metre);
}

}  // namespace case_
