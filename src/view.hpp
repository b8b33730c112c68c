// How the 3D view is shown and the pending one-shot camera request.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace view {

struct Orientation {
    std::uint8_t preset = 0;  // 0 Front, 1 Back, 2 Left, 3 Right, 4 Top, 5 Bottom, 6 Isometric
    bool operator==(const Orientation&) const = default;
};
struct FitTruck {
    bool operator==(const FitTruck&) const = default;
};
struct FitAll {
    bool operator==(const FitAll&) const = default;
};
using ViewRequest = std::variant<Orientation, FitTruck, FitAll>;

struct Rect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    bool operator==(const Rect&) const = default;
};

struct ViewSettings {
    std::optional<ViewRequest> request;
    std::optional<Rect> viewport;  // logical points, y downward
    bool focus_truck = false;
    bool grid_lines = true;
    bool complex_models = true;
    bool wireframe = false;
    bool case_names = false;
};

// The body of the View menu.
void view_menu_ui(ViewSettings& view);

}  // namespace view
