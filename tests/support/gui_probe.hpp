// Finding the main window's widgets in a headless harness run: by window
// name and toolkit id, with the pointer swept until the toolkit reports the
// item hovered, as a user's pointer would find it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <variant>

#include <imgui.h>

#include "engine/input.hpp"
#include "engine/ui_rect.hpp"

struct ImGuiWindow;

namespace harness {

class Harness;

// The first active window whose name contains `fragment`.
ImGuiWindow* window_named_like(const char* fragment);
// The id of `label` in that window's id scope; 0 without the window.
ImGuiID id_in(const char* window_fragment, const char* label);
// One step of a widget's id path: a label, or a number pushed as an id.
using IdScope = std::variant<const char*, int>;
// The id of the widget whose label is the last scope, under the others, in
// the window named like `window_fragment`; 0 without the window.
ImGuiID id_under(const char* window_fragment, std::initializer_list<IdScope> scopes);
// Moves the pointer down a column `dx` points into the window until `id` is hovered.
std::optional<ImVec2> find_item(Harness& h, const char* window_fragment, ImGuiID id, float dx = 24.0f);
// Sweeps the pointer over the whole of `w`, column by column `x_step`
// points apart, until `id` is hovered; none without the window.
std::optional<ImVec2> sweep_for(Harness& h, ImGuiWindow* w, ImGuiID id, float x_step = 40.0f);
// Where the pointer hovers the menu bar's button `label`; none when it
// was not found.
std::optional<ImVec2> menu_button(Harness& h, const char* label);
// Opens a menu of the menu bar by a click on its button; false when the
// button was not found.
bool open_menu(Harness& h, const char* label);
// Clicks the entry `label` of the open menu; false when it was not found.
bool click_menu_entry(Harness& h, const char* label);

// Taps `key` with Ctrl held. The Ctrl press gets a pass of its own: the
// toolkit still holds the keyboard in the pass after a click.
void with_ctrl(Harness& h, engine::Key key);

// How many vertices of font-atlas triangles the background layer holds from
// the last pass within exactly the clip rectangle `clip`: the labels the
// view paints over the scene.
std::size_t background_text_vertices(const engine::UiRect& clip);

}  // namespace harness
