// The View menu, the view's camera and the projection through it.
#include "scene/view.hpp"

#include <cmath>
#include <string>

#include <imgui.h>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "engine/render.hpp"
#include "engine/world.hpp"
#include "kit/theme.hpp"
#include "scene/camera.hpp"

namespace view {
namespace {

void hover_text(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

}  // namespace

void view_menu_ui(ViewSettings& view, theme::Theme& theme) {
    if (ImGui::BeginMenu("Theme")) {
        theme::theme_menu(theme);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    // Check boxes keep the menu open, so several flags can be switched in one go.
    ImGui::Checkbox("Focus current truck     F", &view.focus_truck);
    hover_text(
        "Dim other trucks and restrict interaction to the current truck. Toggle with F. Switch trucks with "
        "Ctrl+Arrow or click an outlined truck.");
    ImGui::Checkbox("Grid lines", &view.grid_lines);
    ImGui::Checkbox("Complex models", &view.complex_models);
    hover_text("Turn off to show every case as its full packing box.");
    ImGui::Checkbox("Wireframe mode", &view.wireframe);
    ImGui::Checkbox("Case names on faces", &view.case_names);
    ImGui::Separator();
    if (ImGui::BeginMenu("Camera orientation")) {
        camera_orientation_menu_ui(view.request);
        ImGui::EndMenu();
    }
    // Menu items close the whole menu when clicked.
    if (ImGui::MenuItem("Fit camera to truck")) view.request = FitTruck{};
    if (ImGui::MenuItem("Fit camera to all")) view.request = FitAll{};
}

void camera_orientation_menu_ui(std::optional<ViewRequest>& request) {
    for (std::size_t i = 0; i < kPresetNames.size(); ++i) {
        // The shortcut goes in the menu's own shortcut column, so the keys
        // line up whatever the length of the preset's name.
        const std::string name(kPresetNames[i]);
        const std::string shortcut = "Ctrl+" + std::to_string(i + 1);
        if (ImGui::MenuItem(name.c_str(), shortcut.c_str())) request = Orientation{static_cast<std::uint8_t>(i)};
    }
}

// ---------------------------------------------------------------------------
// Projection

ViewProjector::ViewProjector(const engine::OrthographicCamera& camera, const engine::GlobalTransform& transform)
    : world_to_clip_(camera.projection * glm::inverse(transform.matrix)), viewport_(camera.viewport_size) {
    const glm::mat4& m = world_to_clip_;
    if (m[0][3] != 0.0f || m[1][3] != 0.0f || m[2][3] != 0.0f || m[3][3] != 1.0f) return;
    // Without perspective a world step d moves a point by (a·d, b·d) on
    // screen; the longest such move per metre is the larger singular value
    // of the rows a and b.
    const glm::vec3 a = glm::vec3(m[0][0], m[1][0], m[2][0]) * (0.5f * viewport_.x);
    const glm::vec3 b = glm::vec3(m[0][1], m[1][1], m[2][1]) * (0.5f * viewport_.y);
    const float aa = glm::dot(a, a), bb = glm::dot(b, b), ab = glm::dot(a, b);
    const float largest = 0.5f * (aa + bb) + std::sqrt(0.25f * (aa - bb) * (aa - bb) + ab * ab);
    if (std::isfinite(largest)) max_points_per_metre_ = std::sqrt(largest);
}

std::optional<glm::vec2> ViewProjector::project(glm::vec3 world) const {
    return engine::project_to_viewport(world_to_clip_, viewport_, world);
}

std::optional<ViewCamera> find_view_camera(engine::World& world) {
    std::size_t count = 0;
    engine::Entity entity;
    world.each<camera::CadCamera>([&](engine::Entity e, const camera::CadCamera&) {
        count++;
        entity = e;
    });
    if (count != 1) return std::nullopt;
    ViewCamera found{world.get<engine::OrthographicCamera>(entity), world.get<engine::GlobalTransform>(entity)};
    if (!found.camera || !found.transform) return std::nullopt;
    return found;
}

}  // namespace view
