// Reading painted text back from the GUI's draw lists.
#include "support/painted_text.hpp"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace harness {

// Matches a quad by the texture corners of its first three vertices: top left, top right, bottom
// right. Without a match the scan moves on by one vertex, not four, because other shapes may use
// any number of vertices and a glyph can start at any offset.
std::vector<DrawnGlyph> drawn_glyphs(const ImDrawList& list) {
    const ImVector<ImDrawVert>& v = list.VtxBuffer;
    std::vector<DrawnGlyph> out;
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
            out.push_back({hit->Codepoint, v[i].pos.x, v[i].pos.y, v[i + 2].pos.x, v[i + 2].pos.y});
            // With the loop's own step this passes all four vertices: a glyph at 8 makes 12 the
            // next start. The break then keeps the remaining fonts from being tested against the
            // moved index.
            i += 3;
            break;
        }
    }
    return out;
}

bool painted_on_one_line(const ImDrawList& list, std::string_view letters) {
    const std::vector<DrawnGlyph> glyphs = drawn_glyphs(list);
    // The sum on the left avoids an unsigned wrap when there are fewer glyphs than letters. Empty
    // `letters` match at once and give true.
    for (std::size_t i = 0; i + letters.size() <= glyphs.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; match && k < letters.size(); ++k)
            match = glyphs[i + k].codepoint == static_cast<unsigned char>(letters[k]);
        if (!match) continue;
        bool one_line = true;
        // Tops are compared with the run's first glyph and vary with letter shape, hence the
        // margin. A run broken over two lines does not end the search; a later one may still fit.
        for (std::size_t k = 0; k < letters.size(); ++k)
            one_line = one_line && std::abs(glyphs[i + k].min_y - glyphs[i].min_y) < 6.0f;
        if (one_line) return true;
    }
    return false;
}

std::string drawn_letters(const ImDrawList& list) {
    std::string out;
    for (const DrawnGlyph& g : drawn_glyphs(list)) {
        // Up to four bytes of UTF-8 and the terminating zero.
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, static_cast<unsigned int>(g.codepoint));
        out += utf8;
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
    // CreateContext leaves an already current context in place, and GetIO addresses the current
    // one, so call this with none current.
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Fetching the pixels is what builds the atlas, which a frame needs even though nothing is
    // uploaded here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.MousePos = ImVec2(-1000, -1000);
    return context;
}

}  // namespace harness
