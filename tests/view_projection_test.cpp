// The one world-to-screen projection: the camera's own world_to_viewport
// and the view's per-frame projector give the same point, or both none, for
// points in view, off to the side, not finite, and in front of the near or
// beyond the far clip plane.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render.hpp"
#include "scene/view.hpp"

namespace view_projection_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ViewProjection, OnePointOrNoneForTheCameraAndTheProjector) {
    // Straight above the origin at 50 m, 25 × 20 m across 1000 × 800 points,
    // clip planes 0.1 m and 200 m ahead.
    engine::OrthographicCamera camera;
    camera.viewport_size = {1000.0f, 800.0f};
    camera.projection = glm::ortho(-12.5f, 12.5f, -10.0f, 10.0f, 0.1f, 200.0f);
    engine::GlobalTransform transform;
    transform.matrix = engine::Transform::looking_at({0, 0, 50}, {0, 0, 0}, {0, 1, 0}).matrix();
    const view::ViewProjector projector(camera, transform);

    struct Row {
        const char* what;
        glm::vec3 world;
        std::optional<glm::vec2> gui;
    };
    const Row rows[] = {
        {"the view's centre", {0.0f, 0.0f, 0.0f}, glm::vec2(500.0f, 400.0f)},
        {"a corner", {-12.5f, 10.0f, 0.0f}, glm::vec2(0.0f, 0.0f)},
        {"off to the side, still between the planes", {25.0f, 0.0f, 0.0f}, glm::vec2(1500.0f, 400.0f)},
        {"NaN", {kNaN, 0.0f, 0.0f}, std::nullopt},
        {"NaN height", {0.0f, 0.0f, kNaN}, std::nullopt},
        {"infinite", {kInf, 0.0f, 0.0f}, std::nullopt},
        {"infinitely low", {0.0f, 0.0f, -kInf}, std::nullopt},
        {"in front of the near plane", {0.0f, 0.0f, 49.95f}, std::nullopt},
        {"behind the camera", {0.0f, 0.0f, 60.0f}, std::nullopt},
        {"beyond the far plane", {0.0f, 0.0f, -151.0f}, std::nullopt},
        {"just inside the far plane", {0.0f, 0.0f, -149.0f}, glm::vec2(500.0f, 400.0f)},
    };
    for (const Row& row : rows) {
        const auto by_camera = camera.world_to_viewport(transform.matrix, row.world);
        const auto by_projector = projector.project(row.world);
        ASSERT_EQ(by_camera.has_value(), row.gui.has_value()) << row.what;
        ASSERT_EQ(by_projector.has_value(), row.gui.has_value()) << row.what;
        if (!row.gui) continue;
        EXPECT_NEAR(by_camera->x, row.gui->x, 1e-3f) << row.what;
        EXPECT_NEAR(by_camera->y, row.gui->y, 1e-3f) << row.what;
        EXPECT_EQ(*by_projector, *by_camera) << row.what;
    }
}

}  // namespace view_projection_test
