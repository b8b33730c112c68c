// The View menu.
#include "view.hpp"

#include <string>

#include <imgui.h>

#include "theme.hpp"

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

}  // namespace view
