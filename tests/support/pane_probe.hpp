// Places the main-pass tests click: a widget found by the pointer, a field
// of the side panel's pane, a menu bar's title. Each fails the test that
// asks when the widget is not there, and gives (0, 0) instead.
#pragma once

#include <initializer_list>
#include <optional>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <glm/vec2.hpp>

#include "support/gui_probe.hpp"
#include "support/harness.hpp"

namespace harness {

// Where the widget `id` of the window named like `window` is, found by the
// pointer.
inline glm::vec2 found(Harness& h, const char* window, ImGuiID id) {
    const auto at = sweep_for(h, window_named_like(window), id, 24.0f);
    if (!at) ADD_FAILURE() << "nothing of id " << id << " in " << window;
    return at ? glm::vec2(at->x, at->y) : glm::vec2(0.0f);
}

// Where the side panel's pane shows the widget named by `scopes`.
inline glm::vec2 in_pane(Harness& h, std::initializer_list<IdScope> scopes) {
    return found(h, "properties_scroll", id_under("properties_scroll", scopes));
}

// The id of the menu bar's menu `label`; 0 without the bar.
inline ImGuiID menu_id(const char* label) {
    ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
    return bar ? ImHashStr(label, 0, bar->GetID("##menubar")) : 0;
}

// Where the pointer hovers the menu bar's title `label`.
inline glm::vec2 menu_bar_button(Harness& h, const char* label) {
    const std::optional<ImVec2> at = menu_button(h, label);
    EXPECT_TRUE(at) << "no menu " << label;
    return at ? glm::vec2(at->x, at->y) : glm::vec2(0.0f);
}

}  // namespace harness
