// The start-up scene and the floor grid.
//
// Grid colours are sRGB and are submitted as they are: the renderer works in
// sRGB throughout and converts nothing to linear light (engine/render.hpp).
#include "scene/startup_scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include "engine/render.hpp"
#include "kit/theme.hpp"
#include "scene/camera.hpp"
#include "scene/scene_mirror.hpp"
#include "scene/view.hpp"

namespace {

// Sets up the scene once and then draws the floor grid through the camera. Setup adjusts the
// selection outline line group, which must already be registered, and queues truck surfaces, case
// meshes and the sun through the world's commands. The grid pass turns the camera's view volume
// into a world box, picks one stride for both directions, and walks the lines of constant x, then
// those of constant y. Each line starts whole, is cut by the trucks it crosses, and what remains
// is appended to the default line group.
constexpr glm::vec3 grid_rgb8(float r, float g, float b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

const glm::vec3 kGridAxisAlongY{0.25f, 0.75f, 0.35f};  // the line x = 0
const glm::vec3 kGridAxisAlongX{0.85f, 0.25f, 0.25f};  // the line y = 0
const glm::vec3 kGridMajorDark = grid_rgb8(86, 99, 120);
const glm::vec3 kGridMinorDark = grid_rgb8(67, 76, 94);
const glm::vec3 kGridMajorLight = grid_rgb8(118, 136, 159);
const glm::vec3 kGridMinorLight = grid_rgb8(153, 167, 185);
constexpr float kGridAlphaGroupOpen = 0.12f;

// The biggest stride tried; far beyond any camera, it only stops the loop.
constexpr std::int64_t kMaxGridStride = 1220703125;  // 5^13

// Integer division rounds towards zero, so a negative value needs one step further down: -7 by 5
// gives q = -1, and -5 lies above -7, so q becomes -2 and the result -10. The multiple must be
// positive.
std::int64_t floor_to_multiple(std::int64_t v, std::int64_t m) {
    std::int64_t q = v / m;
    if (q * m > v) q--;
    return q * m;
}

// Here the positive values need the extra step: 7 by 5 gives q = 1, then 2, so 10, while -7
// already lands on -5.
std::int64_t ceil_to_multiple(std::int64_t v, std::int64_t m) {
    std::int64_t q = v / m;
    if (q * m < v) q++;
    return q * m;
}

// floor(v) − 1 or ceil(v) + 1 as a signed 32-bit value, saturating; none
// for a coordinate that is not finite.
std::optional<std::int64_t> grid_bound(float v, bool lower) {
    if (!std::isfinite(v)) return std::nullopt;
    // Worked in double because the largest 32-bit integer has no exact float. For 2.3 the lower
    // bound is 1 and the upper bound 4.
    const double b = lower ? std::floor(static_cast<double>(v)) - 1.0 : std::ceil(static_cast<double>(v)) + 1.0;
    const double lo = std::numeric_limits<std::int32_t>::min();
    const double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(std::clamp(b, lo, hi));
}

bool truck_spans(const case_::TruckRecord& t, GridAxis running, float r) {
    // A line running along Y is crossed by the truck's width, one running
    // along X by its length; both bounds count.
    const float centre = running == GridAxis::Y ? t.x : t.y;
    const float size = running == GridAxis::Y ? t.width : t.length;
    // A truck centred at 3 with size 2 spans 2 to 4, so the lines at 2, 3 and 4 are all cut.
    const float t0 = centre - size * 0.5f;
    return t0 <= r && r <= t0 + size;
}

}  // namespace

GridPieces split_grid_line(GridSegment segment, const case_::TruckRecord& truck, GridAxis axis) {
    // The axes are swapped against truck_spans: that one tests across the line, this one cuts
    // along it. The caller must have made the crossing test first, as nothing here looks at it.
    const float centre = axis == GridAxis::Y ? truck.y : truck.x;
    const float size = axis == GridAxis::Y ? truck.length : truck.width;
    const float t0 = centre - size * 0.5f;
    const float t1 = t0 + size;
    GridPieces out;
    // A segment that merely touches the truck's edge stays whole.
    if (t0 >= segment.hi || segment.lo >= t1) {
        out.pieces[out.count++] = segment;
        return out;
    }
    // With a truck from 0 to 6, the segment -3 to 10 leaves -3 to 0 and 6 to 10, while 1 to 4
    // leaves nothing. The strict comparisons keep out pieces of zero length.
    if (t0 > segment.lo) out.pieces[out.count++] = {segment.lo, t0};
    if (segment.hi > t1) out.pieces[out.count++] = {t1, segment.hi};
    return out;
}

std::int64_t grid_stride(double metres_per_pixel, std::int64_t span) {
    std::int64_t stride = 1;
    // At 0.01 metres per pixel and a span of 30000, stride 1 would count 30002 lines, so it grows
    // to 5, which counts 6002. At 7 metres per pixel it goes on to 25.
    while (stride < kMaxGridStride &&
           (static_cast<double>(stride) < metres_per_pixel || span / stride + 2 > kMaxGridLinesPerPass))
        stride *= kGridMajorPeriod;
    return stride;
}

void setup(engine::World& world) {
    auto& groups = world.resource<engine::LineGroups>();
    engine::LineGroup* outline = nullptr;
    for (auto& [name, group] : groups.groups)
        if (name == kSelectionOutline) outline = &group;
    // The pointer is dereferenced right below, so the group has to exist before this system runs.
    if (!outline) engine::broken_invariant("the selection outline line group is not registered");
    outline->config.width = kSelectionOutlineWidth;
    outline->config.depth_bias = kSelectionOutlineDepthBias;

    engine::Commands& commands = world.commands();
    const auto& scene = world.resource<case_::CaseScene>();
    for (const auto& t : scene.truck_set.trucks) scene::spawn_truck_surfaces(commands, t);
    // As stored: the first mirror pass rebuilds what "Complex models" shows
    // differently.
    auto& meshes = world.init_resource<scene::CaseMeshCache>();
    for (std::size_t i = 0; i < scene.placed.size(); ++i) scene::spawn_case_mesh(commands, i, scene.placed[i], meshes);

    world.insert_resource(engine::AmbientLight{glm::vec3(1.0f), kAmbientBrightness});

    const engine::Transform sun =
        engine::Transform::looking_at(kSunPosition, kSunPosition + kSunDirection, glm::vec3(0.0f, 0.0f, 1.0f));
    const engine::Entity light = commands.spawn();
    commands.insert(light, engine::DirectionalLight{glm::vec3(1.0f), kSunIlluminance});
    commands.insert(light, sun);
    commands.insert(light, engine::GlobalTransform{sun.matrix()});
}

void draw_grid(engine::World& world) {
    const auto* view_settings = world.try_resource<view::ViewSettings>();
    const auto* scene = world.try_resource<case_::CaseScene>();
    auto* groups = world.try_resource<engine::LineGroups>();
    if (!view_settings || !view_settings->grid_lines || !scene || !groups) return;
    const auto* theme = world.try_resource<theme::Theme>();
    const bool dark = !theme || theme->dark;

    std::size_t cameras = 0;
    engine::Entity camera_entity;
    world.each<camera::CadCamera>([&](engine::Entity e, const camera::CadCamera&) {
        cameras++;
        camera_entity = e;
    });
    // With no camera the entity is unset, and with several it would be whichever came last.
    if (cameras != 1) return;
    const auto* projection = world.get<engine::OrthographicCamera>(camera_entity);
    const auto* global = world.get<engine::GlobalTransform>(camera_entity);
    if (!projection || !global) return;

    // The corners of the view volume: the clip cube taken back through the
    // projection gives the view rectangle at the near and far planes.
    const glm::mat4 clip_to_camera = glm::inverse(projection->projection);
    float min_x = std::numeric_limits<float>::infinity(), max_x = -min_x;
    float min_y = min_x, max_y = -min_x;
    glm::vec4 bottom(0.0f), top(0.0f);
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the signs of x, y and z. Corners 0 and 2 differ in y
        // alone, so their distance in camera space is the view height.
        glm::vec4 c =
            clip_to_camera * glm::vec4(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f, 1.0f);
        if (!(c.w != 0.0f)) return;
        c /= c.w;
        if (i == 0) bottom = c;
        if (i == 2) top = c;
        const glm::vec4 w = global->matrix * c;
        min_x = std::min(min_x, w.x);
        max_x = std::max(max_x, w.x);
        min_y = std::min(min_y, w.y);
        max_y = std::max(max_y, w.y);
    }
    const auto x0 = grid_bound(min_x, true), x1 = grid_bound(max_x, false);
    const auto y0 = grid_bound(min_y, true), y1 = grid_bound(max_y, false);
    // A NaN corner leaves std::min and std::max at their old values; if no corner is usable the
    // bounds stay infinite and the grid is skipped.
    if (!x0 || !x1 || !y0 || !y1) return;

    const double view_height = std::abs(static_cast<double>(top.y) - static_cast<double>(bottom.y));
    // A 20 metre view on 1000 pixels gives 0.02. Without a viewport height the 0 leaves the stride
    // to the line count alone.
    const double metres_per_pixel =
        projection->viewport_size.y > 0.0f ? view_height / projection->viewport_size.y : 0.0;
    // The longer side decides, so both directions share one spacing.
    const std::int64_t stride = grid_stride(metres_per_pixel, std::max(*x1 - *x0, *y1 - *y0));

    const float alpha = scene->open_group ? kGridAlphaGroupOpen : 1.0f;
    const glm::vec3 major = dark ? kGridMajorDark : kGridMajorLight;
    const glm::vec3 minor = dark ? kGridMinorDark : kGridMinorLight;
    const auto& trucks = scene->truck_set.trucks;
    auto& lines = groups->group("default").lines;

    std::vector<GridSegment> segments, cut;
    // First pass: lines of constant x, running along Y; second pass: lines of
    // constant y, running along X.
    for (const GridAxis running : {GridAxis::Y, GridAxis::X}) {
        const bool along_y = running == GridAxis::Y;
        const std::int64_t lo = along_y ? *x0 : *y0;
        const std::int64_t hi = along_y ? *x1 : *y1;
        const GridSegment whole = along_y ? GridSegment{static_cast<float>(*y0), static_cast<float>(*y1)}
                                          : GridSegment{static_cast<float>(*x0), static_cast<float>(*x1)};
        if (lo > hi) continue;
        // Counting from multiples of the stride ties the lines to the world, so they stay put as
        // the camera moves: -7 to 12 at stride 5 draws -10 to 15.
        const std::int64_t first = floor_to_multiple(lo, stride);
        const std::int64_t last = ceil_to_multiple(hi, stride);
        for (std::int64_t r = first; r <= last; r += stride) {
            const float rf = static_cast<float>(r);
            // Zero is tested first because it is also a multiple of the major period.
            glm::vec3 rgb =
                r == 0 ? (along_y ? kGridAxisAlongY : kGridAxisAlongX) : (r % kGridMajorPeriod == 0 ? major : minor);
            const glm::vec4 colour(rgb, alpha);

            segments.assign(1, whole);
            for (const auto& t : trucks) {
                if (!truck_spans(t, running, rf)) continue;
                cut.clear();
                for (const GridSegment& s : segments) {
                    const GridPieces pieces = split_grid_line(s, t, running);
                    cut.insert(cut.end(), pieces.pieces.begin(), pieces.pieces.begin() + pieces.count);
                }
                // Each truck cuts what the earlier ones left: -5 to 20 with trucks over 0 to 6 and
                // 8 to 14 ends as -5 to 0, 6 to 8 and 14 to 20.
                segments.swap(cut);
            }
            for (const GridSegment& s : segments) {
                if (along_y)
                    lines.push_back({{rf, s.lo, 0.0f}, {rf, s.hi, 0.0f}, colour});
                else
                    lines.push_back({{s.lo, rf, 0.0f}, {s.hi, rf, 0.0f}, colour});
            }
        }
    }
}
