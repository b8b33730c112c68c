// Finding the main window's widgets in a headless harness run: by window
// name and toolkit id, with the pointer swept until the toolkit reports the
// item hovered, as a user's pointer would find it.
#pragma once

#include <optional>

#include <imgui.h>

struct ImGuiWindow;

namespace harness {

class Harness;

// The first active window whose name contains `fragment`.
ImGuiWindow* window_named_like(const char* fragment);
// The id of `label` in that window's id scope; 0 without the window.
ImGuiID id_in(const char* window_fragment, const char* label);
// Moves the pointer down a column `dx` points into the window until `id` is hovered.
std::optional<ImVec2> find_item(Harness& h, const char* window_fragment, ImGuiID id, float dx = 24.0f);
// Opens a menu of the menu bar by a click on its button; false when the
// button was not found.
bool open_menu(Harness& h, const char* label);
// Clicks the entry `label` of the open menu; false when it was not found.
bool click_menu_entry(Harness& h, const char* label);

}  // namespace harness
