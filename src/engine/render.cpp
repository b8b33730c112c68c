// Transform propagation, the orthographic camera's projection, and small
// helpers for building render data.
#include "engine/render.hpp"

#include <array>
#include <atomic>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

namespace engine {

// Turns entity placement, cameras and line sets into the data a renderer reads. Matrices come from
// each Transform, and camera projections from the window size; world_to_viewport joins the stored
// projection with the inverse of the camera's world matrix, so its answers are only as fresh as
// the last update_cameras run. Line groups persist by name while their contents are emptied, and
// line blocks get their bounds and version numbers here.
glm::mat4 Transform::matrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), translation);
    m *= glm::mat4_cast(rotation);
    // Scale is multiplied on last, so it acts on a point first: with translation (5, 0, 0), scale
    // 2 and no rotation, (1, 0, 0) lands at (7, 0, 0).
    return glm::scale(m, scale);
}

Transform Transform::looking_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up) {
    Transform t;
    t.translation = eye;
    const glm::vec3 to = target - eye;
    const float distance = glm::length(to);
    // The negated test also catches a NaN distance, leaving the identity rotation at `eye`.
    if (!(distance > 0.0f) || !std::isfinite(distance)) return t;
    const glm::vec3 forward = to / distance;
    glm::vec3 right = glm::cross(forward, up);
    // `forward` has unit length, so comparing against the length of `up` makes this a test of the
    // angle alone; a zero `up` lands here too.
    if (!(glm::length(right) > 1e-6f * glm::length(up))) {
        // The wanted up runs along the view: any perpendicular will do, so
        // take the world axis least aligned with the view.
        const glm::vec3 fallback = std::abs(forward.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        right = glm::cross(forward, fallback);
    }
    right = glm::normalize(right);
    const glm::vec3 true_up = glm::cross(right, forward);
    // The columns are where local X, Y and Z go, so -Z maps to `forward`. They form a right-handed
    // set, which the quaternion conversion needs.
    t.rotation = glm::normalize(glm::quat_cast(glm::mat3(right, true_up, -forward)));
    return t;
}

glm::vec3 GlobalTransform::forward() const {
    const glm::vec3 z(matrix[2]);
    const float length = glm::length(z);
    // A zero Z scale or a non-finite matrix gives the default axis instead of a division that
    // yields NaN.
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, -1.0f};
    return -z / length;
}

MeshData box_mesh(glm::vec3 size) {
    const glm::vec3 h = 0.5f * size;
    // Each face as four corners running counter-clockwise seen from outside.
    struct Face {
        glm::vec3 normal;
        std::array<glm::vec3, 4> corners;
    };
    const std::array<Face, 6> faces{{
        {{1, 0, 0}, {{{h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}, {h.x, -h.y, h.z}}}},
        {{-1, 0, 0}, {{{-h.x, h.y, -h.z}, {-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}}}},
        {{0, 1, 0}, {{{h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {-h.x, h.y, h.z}, {h.x, h.y, h.z}}}},
        {{0, -1, 0}, {{{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}}}},
        {{0, 0, 1}, {{{-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}}}},
        {{0, 0, -1}, {{{-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}}}},
    }};
    MeshData mesh;
    mesh.positions.reserve(36);
    mesh.normals.reserve(36);
    for (const Face& f : faces) {
        // Two triangles share the 0-2 diagonal and both keep the face's winding; six faces of six
        // vertices fill the 36 reserved.
        for (int i : {0, 1, 2, 0, 2, 3}) {
            mesh.positions.push_back(f.corners[static_cast<std::size_t>(i)]);
            mesh.normals.push_back(f.normal);
        }
    }
    return mesh;
}

void propagate_transforms(World& world) {
    // The scene has no hierarchy: every entity's world matrix is its own.
    world.each<Transform, GlobalTransform>(
        [](Entity, const Transform& t, GlobalTransform& g) { g.matrix = t.matrix(); });
}

void update_cameras(World& world) {
    const Window* window = world.try_resource<Window>();
    glm::vec2 size = window ? window->logical_size : glm::vec2(0.0f);
    world.each<OrthographicCamera>([&](Entity, OrthographicCamera& cam) {
        cam.viewport_size = size;
        // A missing window or zero height falls back to a square aspect. For 1280 by 800 with
        // extent 10 and scale 1, half_h is 5 and half_w is 8.
        float aspect = size.y > 0.0f ? size.x / size.y : 1.0f;
        float half_h = 0.5f * cam.vertical_extent * cam.scale;
        float half_w = half_h * aspect;
        cam.projection = glm::ortho(-half_w, half_w, -half_h, half_h, cam.near_plane, cam.far_plane);
    });
}

std::optional<glm::vec2> OrthographicCamera::world_to_viewport(const glm::mat4& camera_world, glm::vec3 point) const {
    return project_to_viewport(projection * glm::inverse(camera_world), viewport_size, point);
}

std::optional<glm::vec2> project_to_viewport(const glm::mat4& world_to_clip, glm::vec2 viewport_size, glm::vec3 point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return std::nullopt;
    const glm::vec4 clip = world_to_clip * glm::vec4(point, 1.0f);
    if (clip.w == 0.0f) return std::nullopt;
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // Written so that a NaN depth fails too.
    if (!(ndc.z >= -1.0f && ndc.z <= 1.0f)) return std::nullopt;
    // Y flips because clip space points up: in a 1280 by 800 viewport, ndc (0.5, 0.5) becomes
    // (960, 200). Points beyond the sides still get a position, outside the viewport.
    const glm::vec2 at((ndc.x + 1.0f) * 0.5f * viewport_size.x, (1.0f - ndc.y) * 0.5f * viewport_size.y);
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
    return at;
}

LineGroup& LineGroups::group(const std::string& name) {
    for (auto& [n, g] : groups)
        if (n == name) return g;
    // Growing the vector can move the groups, so a reference from an earlier call may not outlive
    // this one.
    groups.emplace_back(name, LineGroup{});
    return groups.back().second;
}

void LineGroups::clear_lines() {
    for (auto& [_, g] : groups) {
        g.lines.clear();
        g.blocks.clear();
    }
}

void LineBlock::fit_bounds() {
    auto finite = [](const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    bool any = false;
    glm::vec3 lo(0.0f), hi(0.0f);
    for (const Line& line : lines) {
        for (const glm::vec3& p : {line.a, line.b}) {
            if (!finite(p)) continue;
            // The first finite end seeds both corners; otherwise the origin would be pulled into
            // the box.
            lo = any ? glm::min(lo, p) : p;
            hi = any ? glm::max(hi, p) : p;
            any = true;
        }
    }
    bounded = any;
    bounds_min = lo;
    bounds_max = hi;
}

std::uint64_t LineBlock::next_version() {
    static std::atomic<std::uint64_t> last{0};
    // Counting starts at 1, so 0 stays free for `base_version` to mean a whole change; the atomic
    // keeps numbers distinct across threads.
    return ++last;
}

}  // namespace engine
