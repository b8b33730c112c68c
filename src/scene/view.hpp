// How the 3D view is shown and the pending one-shot camera request, with the
// bodies of the View menu and its Camera orientation submenu; the view's
// camera and the projection of world points into GUI points through it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/ui_rect.hpp"

namespace engine {
class World;
struct GlobalTransform;
struct OrthographicCamera;
}  // namespace engine

namespace theme {
struct Theme;
}

namespace view {

inline constexpr std::array<std::string_view, 7> kPresetNames{"Front", "Back",   "Left",     "Right",
                                                              "Top",   "Bottom", "Isometric"};

struct Orientation {
    std::uint8_t preset = 0;  // index into kPresetNames
    bool operator==(const Orientation&) const = default;
};
struct FitTruck {
    bool operator==(const FitTruck&) const = default;
};
struct FitAll {
    bool operator==(const FitAll&) const = default;
};
using ViewRequest = std::variant<Orientation, FitTruck, FitAll>;

struct ViewSettings {
    std::optional<ViewRequest> request;      // taken by the camera in the same frame
    std::optional<engine::UiRect> viewport;  // left free by the panels; logical points, y downward
    bool focus_truck = false;                // dim other trucks, restrict interaction to the current one
    bool grid_lines = true;
    bool complex_models = true;  // false: every case as its full packing box
    bool wireframe = false;      // outlines only, no meshes
    bool case_names = false;     // names painted on the cases' faces
};

// World points to GUI points through the camera, as the camera's own
// world_to_viewport gives them (engine::project_to_viewport), with the
// camera's matrices combined once per frame instead of once per point. The
// camera covers the whole window, so its viewport points are GUI points.
class ViewProjector {
public:
    ViewProjector(const engine::OrthographicCamera& camera, const engine::GlobalTransform& transform);
    // The camera has been given a viewport to draw into.
    bool has_target() const { return viewport_.x > 0.0f && viewport_.y > 0.0f; }
    // None for a point that is not finite, outside the near and far clip
    // planes, or that does not project to a finite position.
    std::optional<glm::vec2> project(glm::vec3 world) const;

    glm::vec2 viewport() const { return viewport_; }

    // For a projection without perspective (every orthographic one): the
    // most GUI points a metre spans on screen, in whatever direction it
    // lies. None for a perspective projection.
    std::optional<float> max_points_per_metre() const { return max_points_per_metre_; }

private:
    glm::mat4 world_to_clip_{1.0f};
    glm::vec2 viewport_{0.0f};
    std::optional<float> max_points_per_metre_;
};

// The 3D camera of the view: the entity with CadCamera.
struct ViewCamera {
    const engine::OrthographicCamera* camera = nullptr;
    const engine::GlobalTransform* transform = nullptr;
};
std::optional<ViewCamera> find_view_camera(engine::World& world);

// The body of the View menu: the Theme submenu, the five view flags, the
// Camera orientation submenu and the two fit buttons.
void view_menu_ui(ViewSettings& view, theme::Theme& theme);

// One button per view preset; a click stores its Orientation request.
void camera_orientation_menu_ui(std::optional<ViewRequest>& request);

}  // namespace view
