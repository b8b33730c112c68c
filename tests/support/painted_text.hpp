// GUI test helpers: a bare headless context, and reading back the text the
// GUI painted, so tests check labels and messages by
// what reached the screen, not by what the code meant to show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ImDrawList;

namespace harness {

// The letters painted in one draw list, in drawing order, as UTF-8. Blanks
// paint no glyph, so the text has none. A glyph is a quad whose corners carry
// its texture corners in the font atlas; every other shape uses the atlas's
// white pixel, so no shape passes for a letter.
std::string drawn_letters(const ImDrawList& list);
// The glyphs painted in one draw list, in drawing order, with the screen
// rectangle of each.
struct DrawnGlyph {
    char32_t codepoint = 0;
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};
std::vector<DrawnGlyph> drawn_glyphs(const ImDrawList& list);
// Whether the ASCII `letters` (no blanks) were painted one after the other
// in `list`, all on one line (their tops less than 6 points apart).
bool painted_on_one_line(const ImDrawList& list, std::string_view letters);
// The letters of every draw list of the last rendered frame, each list
// followed by a line break.
std::string drawn_letters_of_frame();
// The letters the window of that name painted in the last pass; empty when
// it was not shown.
std::string drawn_letters_of_window(const char* name);
// `text` with its blanks and line breaks removed, to compare with the above.
std::string without_blanks(std::string text);

}  // namespace harness

struct ImGuiContext;

namespace harness {

// A bare headless GUI context of `width` × `height` points, made current:
// no ini file, a built font atlas, 60 frames a second and the pointer
// outside the window. Destroy it with ImGui::DestroyContext.
ImGuiContext* create_bare_gui_context(float width, float height);

}  // namespace harness
