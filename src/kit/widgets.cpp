// The small UI pieces every window of the program shares: the modal frame
// and heading, the "Discard changes?" question, Enter and Ctrl+Q for the
// prompts, the case row, the name field, and the 3D view's area.
#include "kit/widgets.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <utility>

#include <imgui.h>
#include <imgui_stdlib.h>
#include <glm/vec3.hpp>

#include "base/name_clip.hpp"
#include "base/units.hpp"
#include "kit/units_ui.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/models.hpp"

namespace widgets {

namespace {

// Draws the windows' shared pieces with Dear ImGui and reports what the user did through return
// values, leaving the action to the caller. The discard question builds on modal_for_id for its
// frame and modal_heading for its title. The key functions scan the pass's key events and mark the
// one they take as consumed, so the first caller to ask gets it. The view area is worked out from
// the pane width last stored in the GUI memory, or from zero before any is stored.
bool any_popup_open() {
    return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

}  // namespace

engine::ModalDesc modal_for_id(engine::GuiState&, std::string_view id_text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    engine::ModalDesc desc;
    desc.id = engine::ui_id(id_text);
    desc.name = std::string(id_text);
    desc.frame.fill = style.Colors[ImGuiCol_WindowBg];
    // The window stays opaque even when the style's window background is translucent.
    desc.frame.fill.w = 1.0f;
    desc.frame.stroke = style.Colors[ImGuiCol_Border];
    // A style without window borders has size 0; the modal keeps an outline of at least 1 point.
    desc.frame.stroke_width = std::max(style.WindowBorderSize, 1.0f);
    desc.frame.corner_radius = style.PopupRounding;
    desc.frame.inner_margin = 16.0f;
    return desc;
}

void modal_heading(engine::GuiState& gui, std::string_view title) {
    ImGui::PushFont(gui.font(engine::TextStyle::Heading));
    // The end pointer is passed because a string_view need not end in a null character.
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

bool consume_enter(engine::GuiState& gui) {
    if (gui.wants_keyboard || any_popup_open()) return false;
    for (engine::KeyEvent& e : gui.input.keys) {
        // One press is taken per call; a second Enter in the same pass stays in the list for the
        // next caller.
        if (e.consumed || !e.pressed || e.repeat || e.key != engine::Key::Enter) continue;
        if (e.modifiers.ctrl || e.modifiers.command || e.modifiers.alt) continue;
        e.consumed = true;
        return true;
    }
    return false;
}

bool consume_quit_key(engine::GuiState& gui) {
    // Unlike consume_enter, this asks neither about keyboard focus in a widget nor about open
    // popups, so the shortcut also works while a text field is being edited.
    if (!gui.input.focused) return false;
    for (engine::KeyEvent& e : gui.input.keys) {
        if (e.consumed || !e.pressed || e.repeat || e.key != engine::Key::Q) continue;
        if (!(e.modifiers.ctrl || e.modifiers.command) || e.modifiers.alt || e.modifiers.shift) continue;
        e.consumed = true;
        return true;
    }
    return false;
}

DiscardAnswer discard_changes_modal_host(engine::GuiState& gui, std::string_view what) {
    DiscardAnswer answer;
    engine::ModalDesc desc = modal_for_id(gui, "discard_changes");
    desc.width = 360.0f;
    const engine::ModalResponse response = engine::show_modal(gui, desc, [&] {
        modal_heading(gui, "Discard changes?");
        // The precision bounds the read to the view's length, and the fixed format keeps a percent
        // sign in the text literal.
        ImGui::TextWrapped("%.*s", static_cast<int>(what.size()), what.data());
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        answer.discard = ImGui::Button("Discard");
        ImGui::SameLine();
        answer.keep = ImGui::Button("Keep editing");
    });
    // Escape or a click beside the question counts as keeping the draft. While the question stays
    // open with no button clicked, both flags are false and the caller has nothing to do yet.
    if (response.should_close) answer.keep = true;
    return answer;
}

std::string case_row_hover_text(const case_::CaseRecord& record, bool imperial) {
    const double scale = units::case_size_factor(imperial);
    const char* unit = imperial ? "in" : "mm";
    char dims[160];
    // snprintf cuts the text at the buffer's end and still terminates it, so huge sizes shorten
    // the line instead of overrunning it.
    std::snprintf(dims, sizeof dims, "W %.2f \u00b7 D %.2f \u00b7 H %.2f %s", record.width * scale,
                  record.depth * scale, record.height * scale, unit);
    std::string text = dims;
    text += " \u00b7 ";
    text += case_::colour_label(record.colour);
    text += " \u00b7 ";
    text += models::model_name(record.model);
    text += "\nStarts tipped: ";
    text += record.start_tipped ? "Yes" : "No";
    text += " \u00b7 Casters: ";
    text += record.casters ? "Yes" : "No";
    return text;
}

bool name_input(const char* id, std::string& name, const char* hint) {
    // The limit is compared with the length in bytes; a name of exactly that length is still
    // edited in place.
    if (name.size() <= name_clip::kEditableCharacters) return ImGui::InputTextWithHint(id, hint, &name);
    // Laying out a huge name costs every frame: the field holds its
    // beginning, and an edit there becomes the name.
    std::string field(name_clip::editable(name));
    // Returning before the assignment keeps a long name whole while it is only shown. Once edited,
    // the name becomes the field's text and everything past the editable beginning is dropped.
    if (!ImGui::InputTextWithHint(id, hint, &field)) return false;
    name = std::move(field);
    return true;
}

bool case_row(engine::GuiState& gui, const case_::CaseRecord& record, std::uint64_t count) {
    const bool imperial = units::imperial_flag(gui);
    // A name of any length costs what its shown part costs: the widget id
    // hashes its beginning (the row's address already tells rows apart),
    // and only what can fit on the line is measured.
    const std::string_view name = record.preset_name ? std::string_view(*record.preset_name) : "Custom case";
    const std::string id(name_clip::editable(name));
    const glm::vec3 rgb = case_::colour_rgb(record.colour);
    // Clamping comes before the cast, so a channel outside 0 to 1 cannot spill into its neighbours
    // in the packed colour; 0.5 gives 127.5 and is cut to 127.
    auto channel = [](float c) { return static_cast<int>(std::clamp(c * 255.0f, 0.0f, 255.0f)); };
    const ImU32 swatch = IM_COL32(channel(rgb.r), channel(rgb.g), channel(rgb.b), 255);

    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::PushID(&record);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The button only supplies the hit area and its state. ImGui asserts on a zero size, hence at
    // least 1 point of width when the panel leaves none.
    const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(width, 1.0f), 34.0f));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const bool focused = ImGui::IsItemFocused();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::PopID();

    // Painting through the draw list adds no item, so the button remains the last item and the
    // catalogue can ask for its hover state and rectangle after this call.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cy = (min.y + max.y) * 0.5f;
    if (hovered || active || focused)
        dl->AddRectFilled(min, max, ImGui::GetColorU32(active ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered), 3.0f);
    dl->AddRectFilled(ImVec2(min.x + 7, cy - 7), ImVec2(min.x + 21, cy + 7), swatch, 2.0f);
    ImFont* font = gui.font(engine::TextStyle::Button);
    const float size = font->FontSize;
    // A name longer than its room ends in "…" where it is cut, 60 points
    // before the row's end, so it never runs under the count.
    const std::string shown = engine::fit_text(*font, size, name_clip::shown(name), max.x - 60.0f - (min.x + 30.0f));
    // In a row from x 0 to 300 the name starts at 30 and is clipped at 240, which leaves 210
    // points. The last argument intersects this with the clip already set, so a partly scrolled
    // row does not paint outside its list.
    dl->PushClipRect(min, ImVec2(max.x - 60.0f, max.y), true);
    dl->AddText(font, size, ImVec2(min.x + 30, cy - size * 0.5f), ImGui::GetColorU32(ImGuiCol_Text), shown.c_str());
    dl->PopClipRect();
    const std::string digits = std::to_string(count);
    const ImVec2 count_size = font->CalcTextSizeA(size, FLT_MAX, 0.0f, digits.c_str());
    // The count is right-aligned 8 points from the row's end; up to 52 points wide, it stays clear
    // of the name.
    dl->AddText(font, size, ImVec2(max.x - 8 - count_size.x, cy - size * 0.5f),
                ImGui::GetColorU32(ImGuiCol_TextDisabled), digits.c_str());
    if (hovered) ImGui::SetTooltip("%s", case_row_hover_text(record, imperial).c_str());
    (void)gui;
    return clicked;
}

engine::UiRect view_area_rect(engine::GuiState& gui) {
    engine::UiRect r = gui.available;
    r.min_x = engine::round_to_32nd(r.min_x);
    r.min_y = engine::round_to_32nd(r.min_y);
    r.max_x = engine::round_to_32nd(r.max_x);
    r.max_y = engine::round_to_32nd(r.max_y);
    const float* pane = gui.memory.get<float>(kCasePaneId);
    r.max_x -= pane ? *pane : 0.0f;
    // Written as a negated comparison so that a NaN width also falls back to 180. With an area
    // from 0 to 400 and a pane of 300, the 100 points left become 180 and the view reaches under
    // the pane.
    if (!(r.max_x >= r.min_x + 180.0f)) r.max_x = r.min_x + 180.0f;
    return r;
}

void remember_case_pane_width(engine::GuiState& gui, float left, float right) {
    // The type is spelled out because view_area_rect looks the entry up as a float.
    gui.memory.insert<float>(kCasePaneId, right - left);
}

}  // namespace widgets
