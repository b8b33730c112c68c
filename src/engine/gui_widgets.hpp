// Services the program's UI builds on that the toolkit lacks or offers only
// in part: modal windows over a backdrop that report when they should close,
// panels that shrink the free area, fixed areas over the 3D view, painters on
// layers, a disabled scope that keeps its hover text, a mixed-value check
// box, and boolean animations.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "engine/gui.hpp"

namespace engine {

// ---- modal windows

struct ModalFrame {
    ImVec4 fill{0.1f, 0.1f, 0.1f, 1.0f};
    ImVec4 stroke{0.3f, 0.3f, 0.3f, 1.0f};
    float stroke_width = 1.0f;
    float corner_radius = 6.0f;
    ImVec4 shadow{0.0f, 0.0f, 0.0f, 0.38f};
    float shadow_size = 16.0f;
    float inner_margin = 16.0f;
};

struct ModalDesc {
    UiId id = 0;
    std::string name;  // the id text, for the toolkit's window name
    ModalFrame frame;
    float width = 0.0f;  // fixed content width; 0 sizes to the content
    // Another modal shown later in this pass lies over this one: this one
    // stays behind it and leaves it the focus, or a click on the upper one
    // would lose its press to this one taking the focus back.
    bool covered = false;
    // Where the window sits: this screen point at `pivot` (fractions of the
    // window's size); none centres it on the screen.
    std::optional<ImVec2> position;
    ImVec2 pivot{0.5f, 0.5f};
    // A window whose fields hold work (a setting, a draft): Escape while a
    // field of it types ends that entry alone, giving its old value back,
    // and the next Escape closes the window. Otherwise Escape closes it at
    // once (a dialog asking for a name).
    bool fields_take_escape = false;
};

struct ModalResponse {
    bool should_close = false;  // backdrop clicked, or Escape while topmost with no popup open
    UiRect rect;                // the modal's screen rectangle
};

// Shows a modal window (centred unless placed) over a backdrop of black at alpha 100, with
// `content` drawn inside. Escape is consumed when it closes the modal, and
// when it goes to a field (ModalDesc::fields_take_escape).
ModalResponse show_modal(GuiState& gui, const ModalDesc& desc, const std::function<void()>& content);

// ---- panels and areas

// A panel across the bottom of the free area, exactly `height` points high.
// Returns the panel's rectangle; `content` draws inside it.
UiRect bottom_panel(GuiState& gui, std::string_view id, float height, const std::function<void()>& content);
// The menu bar across the top of the free area. Returns its rectangle.
UiRect top_menu_bar(GuiState& gui, const std::function<void()>& content);
// A resizable panel on the right edge of the free area; its width is kept in
// the GUI memory under `id` (start `default_width`, never below `min_width`).
UiRect right_side_panel(GuiState& gui, std::string_view id, float default_width, float min_width,
                        const std::function<void()>& content);
// A borderless, non-movable area at a fixed screen position over the 3D view.
UiRect fixed_area(GuiState& gui, std::string_view id, ImVec2 top_left, const std::function<void()>& content);

// ---- layers

enum class LayerKind { Background, Foreground, Window };
struct Layer {
    LayerKind kind = LayerKind::Background;
    ImGuiID window = 0;  // for LayerKind::Window
    bool operator==(const Layer&) const = default;
};
// The painter of a layer in the current pass; a window layer whose window
// is not shown in this pass falls back to the foreground.
ImDrawList* painter(const Layer& layer);
// The layer of the window being drawn.
Layer current_window_layer();

// ---- widget helpers

// Ends a disabled scope started with ImGui::BeginDisabled; the last item's
// hover text still shows while disabled.
void hover_text_even_if_disabled(const char* text);
// A check box that can show a mixed value; returns whether it was clicked.
bool checkbox_mixed(const char* label, bool* value, bool mixed);
// `text` with each line break (CR, LF or CRLF) made one blank: what a
// single-line field, label or title shows of a text that holds line breaks
// (a quoted CSV field may), so it stays on its one line.
std::string one_line(std::string_view text);
// `text` laid out on one line (each line break, CR, LF or CRLF, read as a
// blank) as it fits in `width` points of `font` at `size`: whole when it
// fits, else cut at a character and ended with "…", so a cut name shows
// that it goes on. The work is bounded by the width, not by the text.
std::string fit_text(const ImFont& font, float size, std::string_view text, float width);
// The same in the current font at the current size.
std::string fit_text(std::string_view text, float width);
// ImGui::BeginCombo whose button shows `text` cut to its width with "…",
// as every cut name is; the toolkit's own preview only clips.
bool combo_with_ellipsis(const char* id, std::string_view text);

// The toolkit id of a text under the current window's id stack (what
// ImGui::PushID(begin, end) makes of it), kept with the text by its owner.
// Hashing a text costs its length, and a collapsing section keyed by a
// category of any length needs its id every frame: the id is worked out
// again only when the stack's top differs from the last call.
struct KeptId {
    ImGuiID seed = 0;
    ImGuiID id = 0;
    bool known = false;
};
ImGuiID kept_id(KeptId& kept, std::string_view text);
// ImGui::PushID(text) through the kept id; ImGui::PopID ends it.
void push_kept_id(KeptId& kept, std::string_view text);
// Eases from 0 to 1 (or back) over `seconds` while `target` holds (is false);
// asks for further frames while moving.
float animate_bool(GuiState& gui, World& world, UiId id, bool target, float seconds = 0.1f);

// Rounds to a multiple of 1/32 point.
float round_to_32nd(float v);

}  // namespace engine
