// Transform propagation and the orthographic camera's projection.
#include "engine/render.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

glm::mat4 Transform::matrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), translation);
    m *= glm::mat4_cast(rotation);
    return glm::scale(m, scale);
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
        float aspect = size.y > 0.0f ? size.x / size.y : 1.0f;
        float half_h = 0.5f * cam.vertical_extent * cam.scale;
        float half_w = half_h * aspect;
        cam.projection = glm::ortho(-half_w, half_w, -half_h, half_h, cam.near_plane, cam.far_plane);
    });
}

std::optional<glm::vec2> OrthographicCamera::world_to_viewport(const glm::mat4& camera_world,
                                                               glm::vec3 point) const {
    glm::vec4 clip = projection * glm::inverse(camera_world) * glm::vec4(point, 1.0f);
    if (clip.w == 0.0f) return std::nullopt;
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    if (ndc.z < -1.0f || ndc.z > 1.0f) return std::nullopt;
    return glm::vec2((ndc.x + 1.0f) * 0.5f * viewport_size.x, (1.0f - ndc.y) * 0.5f * viewport_size.y);
}

LineGroup& LineGroups::group(const std::string& name) {
    for (auto& [n, g] : groups)
        if (n == name) return g;
    groups.emplace_back(name, LineGroup{});
    return groups.back().second;
}

void LineGroups::clear_lines() {
    for (auto& [_, g] : groups) g.lines.clear();
}

}  // namespace engine
