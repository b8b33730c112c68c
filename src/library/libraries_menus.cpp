// The entry points to the case libraries outside the editor: the "Cases"
// heading of the side panel with its three-dot Case options button, the
// "Switch library" submenu and the three library items that open the editor
// or ask for a CSV import (also the body of the menu bar's "Case
// libraries" menu). They only set fields of Libraries; the editor, the
// import and the side panel's save act on them later.
#include <algorithm>

#include <imgui.h>

#include "base/name_clip.hpp"
#include "library/libraries.hpp"

namespace libraries {

namespace {

constexpr const char* kCaseOptionsPopup = "case_options_popup";

}  // namespace

bool case_options_menu_button(bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const ImVec2 size(24.0f, 28.0f);
    const bool clicked = ImGui::Button("##case_options", size);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    // The dots take the text colour of the button's state (dimmed while disabled).
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    for (float dx : {-5.0f, 0.0f, 5.0f}) painter->AddCircleFilled(ImVec2(centre.x + dx, centre.y), 1.5f, ink, 8);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Case options");
    if (clicked) ImGui::OpenPopup(kCaseOptionsPopup);
    return clicked;
}

void cases_panel(engine::GuiState& gui, Libraries&, bool enabled, const std::function<void()>& menu_body) {
    ImFont* heading = gui.font(engine::TextStyle::Heading);
    if (heading) ImGui::PushFont(heading);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Cases");
    if (heading) ImGui::PopFont();
    ImGui::SameLine();
    // The button stands at the row's right end.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 24.0f;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right));
    case_options_menu_button(enabled);
    if (ImGui::BeginPopup(kCaseOptionsPopup)) {
        menu_body();
        ImGui::EndPopup();
    }
}

void switch_library_menu(Libraries& libs) {
    if (libs.libraries.empty()) {
        ImGui::TextUnformatted("No libraries yet");
        return;
    }
    for (std::size_t i = 0; i < libs.libraries.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(name_clip::shown(libs.libraries[i].name).c_str(), i == libs.current)) libs.current = i;
        ImGui::PopID();
    }
}

void library_menu_items(Libraries& libs) {
    if (ImGui::MenuItem("View / edit current library\u2026", nullptr, false, !libs.libraries.empty())) {
        // Another running copy may have saved this library since it was read.
        reload_stored_libraries(libs);
        if (!libs.libraries.empty()) {
            const std::size_t index = std::min(libs.current, libs.libraries.size() - 1);
            open_library_editor(libs, libs.libraries[index], index);
        }
    }
    if (ImGui::MenuItem("New case library\u2026")) open_library_editor(libs, CaseLibrary{}, std::nullopt);
    if (ImGui::MenuItem("Import CSV as library\u2026")) libs.import_requested = true;
}

void case_options_library_items(Libraries& libs) {
    if (ImGui::IsWindowAppearing()) retry_locked_start(libs);
    ImGui::BeginDisabled(!libs.database_available);
    if (ImGui::BeginMenu("Switch library")) {
        switch_library_menu(libs);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    library_menu_items(libs);
    ImGui::EndDisabled();
}

}  // namespace libraries
