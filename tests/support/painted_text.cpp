// Reading painted text back from the GUI's draw lists.
#include "support/painted_text.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace harness {

std::string drawn_letters(const ImDrawList& list) {
    const ImVector<ImDrawVert>& v = list.VtxBuffer;
    std::string out;
    for (int i = 0; i + 3 < v.Size; ++i) {
        for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
            const ImFontGlyph* hit = nullptr;
            for (const ImFontGlyph& g : font->Glyphs) {
                if (g.Visible && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 1].uv.x == g.U1 &&
                    v[i + 1].uv.y == g.V0 && v[i + 2].uv.x == g.U1 && v[i + 2].uv.y == g.V1) {
                    hit = &g;
                    break;
                }
            }
            if (!hit) continue;
            char utf8[5] = {};
            ImTextCharToUtf8(utf8, hit->Codepoint);
            out += utf8;
            i += 3;
            break;
        }
    }
    return out;
}

std::string drawn_letters_of_frame() {
    std::string text;
    if (const ImDrawData* data = ImGui::GetDrawData()) {
        for (int l = 0; l < data->CmdListsCount; ++l) text += drawn_letters(*data->CmdLists[l]) + '\n';
    }
    return text;
}

std::string drawn_letters_of_window(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (!w || !w->Active) return {};
    return drawn_letters(*w->DrawList);
}

std::string without_blanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

}  // namespace harness

namespace harness {

ImGuiContext* create_bare_gui_context(float width, float height) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.MousePos = ImVec2(-1000, -1000);
    return context;
}

}  // namespace harness
