// The draw plan of the placed cases: hidden cases and cases drawn as boxes.
#include "scene/case_draw_plan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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

std::vector<std::uint8_t> covered_sides(const std::vector<CoverBox>& boxes, float max_gap) {
    std::vector<std::uint8_t> covered(boxes.size(), 0);
    // Every covering box under each cell its solid part touches, sorted by cell.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> cells;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const CoverBox& b = boxes[i];
        if (!b.covers || !in_grid_range(b.solid_min) || !in_grid_range(b.solid_max)) continue;
        const std::int64_t x0 = cell_of(b.solid_min.x), x1 = cell_of(b.solid_max.x);
        const std::int64_t y0 = cell_of(b.solid_min.y), y1 = cell_of(b.solid_max.y);
        const std::int64_t z0 = cell_of(b.solid_min.z), z1 = cell_of(b.solid_max.z);
        if (x1 - x0 >= kMaxCellsPerAxis || y1 - y0 >= kMaxCellsPerAxis || z1 - z0 >= kMaxCellsPerAxis) continue;
        for (std::int64_t x = x0; x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y)
                for (std::int64_t z = z0; z <= z1; ++z)
                    cells.emplace_back(cell_key(x, y, z), static_cast<std::uint32_t>(i));
    }
    std::sort(cells.begin(), cells.end());

    constexpr float tol = kCoverTolerance;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const CoverBox& a = boxes[i];
        if (!a.hideable || !in_grid_range(a.min) || !in_grid_range(a.max)) continue;
        const glm::vec3 centre = 0.5f * (a.min + a.max);
        for (int axis = 0; axis < 3; ++axis) {
            for (const int sign : {1, -1}) {
                const std::uint8_t bit = static_cast<std::uint8_t>(1u << (axis * 2 + (sign > 0 ? 0 : 1)));
                const float face = sign > 0 ? a.max[axis] : a.min[axis];
                // A cover starting within the gap and thicker than it holds
                // this point just beyond the gap.
                glm::vec3 probe = centre;
                probe[axis] = face + static_cast<float>(sign) * (max_gap + 2.0f * tol);
                const std::uint64_t key = cell_key(cell_of(probe.x), cell_of(probe.y), cell_of(probe.z));
                auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, std::uint32_t{0}));
                for (; it != cells.end() && it->first == key; ++it) {
                    if (it->second == i) continue;
                    const CoverBox& b = boxes[it->second];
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
                        covered[i] |= bit;
                        break;
                    }
                }
            }
        }
    }
    return covered;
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
    // instead of working out every case's box again.
    const bool same_inputs = plan.seen_any && complex_models == plan.seen_complex_models &&
                             wireframe == plan.seen_wireframe && scene.open_group == plan.seen_open_group &&
                             moving == plan.seen_moving && scene.truck_set == plan.seen_trucks &&
                             placed == plan.seen_placed;
    bool remake = false;
    if (!same_inputs || boxed_changed) {
        ++plan.version;
        if (!same_inputs) {
            plan.seen_any = true;
            plan.seen_complex_models = complex_models;
            plan.seen_wireframe = wireframe;
            plan.seen_open_group = scene.open_group;
            plan.seen_moving = moving;
            plan.seen_trucks = scene.truck_set;
            plan.seen_placed = placed;
        }
        std::vector<CoverBox> boxes;
        boxes.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const CaseRecord& r = placed[i];
            const CaseModel kind = plan.boxed[i] ? kTruss : scene::shown_kind(r, complex_models);
            boxes.push_back(cover_box(scene, r, kind, i < moving.size() && moving[i], wireframe));
        }
        remake = boxes != plan.cover_boxes;
        if (remake) {
            plan.covered = covered_sides(boxes);
            plan.touching = covered_sides(boxes, 0.0f);
            plan.cover_boxes = std::move(boxes);
            ++plan.cover_passes;
        }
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
            const std::uint8_t covered = static_cast<std::uint8_t>(plan.touching[i] | (plan.covered[i] & oblique));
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
