// How the 3D view is shown and the pending one-shot camera request, with the
// bodies of the View menu and its Camera orientation submenu.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "engine/ui_rect.hpp"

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
    std::optional<ViewRequest> request;  // taken by the camera in the same frame
    std::optional<engine::UiRect> viewport;  // left free by the panels; logical points, y downward
    bool focus_truck = false;            // dim other trucks, restrict interaction to the current one
    bool grid_lines = true;
    bool complex_models = true;  // false: every case as its full packing box
    bool wireframe = false;      // outlines only, no meshes
    bool case_names = false;     // names painted on the cases' faces
};

// The body of the View menu: the Theme submenu, the five view flags, the
// Camera orientation submenu and the two fit buttons.
void view_menu_ui(ViewSettings& view, theme::Theme& theme);

// One button per view preset; a click stores its Orientation request.
void camera_orientation_menu_ui(std::optional<ViewRequest>& request);

}  // namespace view
