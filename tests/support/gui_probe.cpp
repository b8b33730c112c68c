/*
 * Finds widgets by computing the id the toolkit gives them and moving the pointer, one frame per
 * position, until that id is the hovered one. The id functions look a window up by name and hash
 * labels from its id; the sweeps return the point where the match happened, which the menu helpers
 * then click. A missing window or an exhausted sweep ends in 0, none or false rather than an
 * exception. A menu has to be opened before its entries can be found.
 */
#include "support/gui_probe.hpp"

#include <string>

#include <imgui_internal.h>

#include "support/harness.hpp"

namespace harness {

ImGuiWindow* window_named_like(const char* fragment) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && std::string(w->Name).find(fragment) != std::string::npos) return w;
    }
    return nullptr;
}

ImGuiID id_in(const char* window_fragment, const char* label) {
    ImGuiWindow* w = window_named_like(window_fragment);
    return w ? w->GetID(label) : 0;
}

ImGuiID id_under(const char* window_fragment, std::initializer_list<IdScope> scopes) {
    ImGuiWindow* w = window_named_like(window_fragment);
    if (w == nullptr) return 0;
    ImGuiID id = w->ID;
    for (const IdScope& s : scopes) {
        if (const char* const* text = std::get_if<const char*>(&s)) {
            // Each scope's hash seeds the next, so order matters: {"list", 2, "Delete"} hashes the
            // label under 2 under "list", as nested PushID calls would.
            id = ImHashStr(*text, 0, id);
        } else {
            const int n = std::get<int>(s);
            // Hashes the bytes of the int, as PushID(int) does; the text "2" would give another
            // id.
            id = ImHashData(&n, sizeof n, id);
        }
    }
    return id;
}

std::optional<ImVec2> find_item(Harness& h, const char* window_fragment, ImGuiID id, float dx) {
    ImGuiWindow* w = window_named_like(window_fragment);
    if (!w) return std::nullopt;
    const float x = w->Pos.x + dx;
    const float top = w->Pos.y, bottom = w->Pos.y + w->Size.y;
    for (float y = top + 2.0f; y < bottom; y += 5.0f) {
        h.move_pointer(x, y);
        h.step();
        // The toolkit works out HoveredId while a frame is built, so it is read after the step.
        if (GImGui->HoveredId == id) return ImVec2(x, y);
    }
    return std::nullopt;
}

std::optional<ImVec2> sweep_for(Harness& h, ImGuiWindow* w, ImGuiID id, float x_step) {
    if (!w) return std::nullopt;
    const ImRect r = w->Rect();
    for (float x = r.Min.x + 12.0f; x < r.Max.x; x += x_step) {
        for (float y = r.Min.y + 2.0f; y < r.Max.y; y += 4.0f) {
            h.move_pointer(x, y);
            h.step();
            if (GImGui->HoveredId == id) return ImVec2(x, y);
        }
    }
    return std::nullopt;
}

std::optional<ImVec2> menu_button(Harness& h, const char* label) {
    ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
    if (!bar) return std::nullopt;
    // The bar's items live under the menu bar's own id scope.
    const ImGuiID id = ImHashStr(label, 0, bar->GetID("##menubar"));
    const float y = bar->Pos.y + bar->Size.y * 0.5f;
    for (float x = bar->Pos.x + 30.0f; x < bar->Pos.x + 500.0f; x += 6.0f) {
        h.move_pointer(x, y);
        h.step();
        if (GImGui->HoveredId == id) return ImVec2(x, y);
    }
    return std::nullopt;
}

bool open_menu(Harness& h, const char* label) {
    const std::optional<ImVec2> at = menu_button(h, label);
    if (!at) return false;
    h.click(at->x, at->y);
    h.step();
    return true;
}

bool click_menu_entry(Harness& h, const char* label) {
    // ##Menu_00 is the window the toolkit gives a first-level menu, so entries of submenus are not
    // reached.
    const auto at = find_item(h, "##Menu_00", id_in("##Menu_00", label));
    if (!at) return false;
    h.click(at->x, at->y);
    return true;
}

void with_ctrl(Harness& h, engine::Key key) {
    h.key_down(engine::Key::LeftCtrl);
    h.step();
    h.tap(key);
    h.key_up(engine::Key::LeftCtrl);
    h.step();
}

std::size_t background_text_vertices(const engine::UiRect& clip) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    std::size_t n = 0;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.TextureId != ImGui::GetIO().Fonts->TexID) continue;
        if (cmd.ClipRect.x != clip.min_x || cmd.ClipRect.y != clip.min_y || cmd.ClipRect.z != clip.max_x ||
            cmd.ClipRect.w != clip.max_y)
            continue;
        // ElemCount counts indices, so a glyph drawn as two triangles adds 6, not 4.
        n += cmd.ElemCount;
    }
    return n;
}

}  // namespace harness
