// The right side panel "case_pane": the properties area on top (a heading
// naming what is selected and the properties pane in its own scroll area,
// in a region whose height the user drags), and below it the case
// libraries area with the catalogue's search field.
#include <algorithm>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "kit/theme.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/tutorial_events.hpp"
#include "library/catalogue_panel.hpp"
#include "ui/ui.hpp"

namespace ui {

namespace {

constexpr engine::UiId kPropertiesHeightId = engine::ui_id("properties_region_height");
constexpr float kSplitterHeight = 6.0f;

// Whether every selected case belongs to one and the same group.
bool selection_is_one_group(const case_::CaseScene& scene, const std::vector<std::uint64_t>& selected) {
    if (selected.empty()) return false;
    const std::optional<std::uint64_t> group = scene.placed[selected.front()].group;
    if (!group) return false;
    return std::all_of(selected.begin(), selected.end(),
                       [&](std::uint64_t i) { return scene.placed[i].group == group; });
}

}  // namespace

std::string_view properties_heading(const case_::CaseScene& scene, const std::vector<std::uint64_t>& selected) {
    if (scene.open_group) return "Group edit";
    if (scene.selected_bars.size() == 1 && selected.empty()) return "Selected load bar";
    if (!scene.selected_bars.empty()) return "Selected objects";
    if (selection_is_one_group(scene, selected)) return "Selected group";
    if (scene.truck_set.selected_truck) return "Selected truck";
    if (!scene.pack_mode || !selected.empty()) return "Selected case";
    return "Pack";
}

void properties_section(PaneContext& pane) {
    const std::string_view heading = properties_heading(pane.scene, pane.selected);
    ImFont* font = pane.gui.font(engine::TextStyle::Heading);
    if (font) ImGui::PushFont(font);
    ImGui::TextUnformatted(heading.data(), heading.data() + heading.size());
    if (font) ImGui::PopFont();
    ImGui::BeginChild("properties_scroll", ImVec2(0.0f, 0.0f), false);
    properties_pane(pane);
    ImGui::EndChild();
}

void case_pane(PaneContext& pane, libraries::Libraries& libs, std::string& catalogue_search) {
    // The properties region: default 320 points, between 80 and what leaves
    // the case libraries area at least 150 points.
    const float available = ImGui::GetContentRegionAvail().y;
    const float limit = std::max(available - 150.0f, 80.0f);
    // The memory keeps the height the user chose; a window too small for it
    // shows less, and the region grows back to it when the window does.
    float& chosen = pane.gui.memory.get_or_insert<float>(kPropertiesHeightId, 320.0f);
    const float height = std::clamp(chosen, 80.0f, limit);
    ImGui::BeginChild("properties_region", ImVec2(0.0f, height), false, ImGuiWindowFlags_NoScrollbar);
    properties_section(pane);
    ImGui::EndChild();
    // The separator under the region is its drag handle.
    const ImVec2 handle = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::InvisibleButton("properties_splitter", ImVec2(width, kSplitterHeight));
    if (ImGui::IsItemActive()) chosen = std::clamp(height + ImGui::GetIO().MouseDelta.y, 80.0f, limit);
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    const float line_y = handle.y + kSplitterHeight * 0.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(handle.x, line_y), ImVec2(handle.x + width, line_y),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    // The "Cases" header; a library switched in its menu is saved at once.
    const std::size_t library_before = libs.current;
    libraries::cases_panel(pane.gui, libs, !pane.interaction && !pane.context_menu_open, [&] {
        if (pane.scene.pack_mode && pane.inventory) {
            inventory::edit_case_inventory_menu_item(*pane.inventory, pane.scene, libs.current);
            ImGui::Separator();
        }
        libraries::case_options_library_items(libs);
    });
    if (libs.current != library_before) {
        libs.error = libraries::save_libraries(libs);
        catalogue_search.clear();
    }
    if (!pane.scene.pack_mode || !pane.scene.waiting.empty()) {
        if (libs.error) {
            const theme::Rgb& e = theme::palette(pane.dark).error;
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(e.r / 255.0f, e.g / 255.0f, e.b / 255.0f, 1.0f));
            ImGui::TextWrapped("%s", libs.error->c_str());
            ImGui::PopStyleColor();
        }
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputTextWithHint("##catalogue_search", "Search cases\u2026", &catalogue_search);
        if (pane.scene.pack_mode) {
            tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {8});
        } else {
            tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {1});
        }
        ImGui::BeginChild("catalogue_scroll", ImVec2(0.0f, 0.0f), false);
        if (pane.move) {
            catalogue::CatalogueContext context{pane.gui, pane.scene, pane.history, *pane.move, libs, catalogue_search};
            context.camera = pane.camera;
            context.interaction = pane.interaction;
            context.context_menu_open = pane.context_menu_open;
            if (tutorial::is_running(pane.gui)) context.walkthrough_step = tutorial::published_step(pane.gui);
            context.returned_case = tutorial::published_returned_case(pane.gui);
            catalogue::catalogue_scroll_body(context);
        }
        ImGui::EndChild();
    } else {
        ImGui::TextDisabled("All inventory placed.");
    }
}

}  // namespace ui
