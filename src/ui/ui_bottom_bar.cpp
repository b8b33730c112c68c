// The Plan/Pack switch floating at the top centre of the 3D view, and the
// bottom panel's height. The bottom panel's content (the status line's base
// record) is in ui_parts.cpp next to the other small shared pieces.
#include <imgui.h>

#include "kit/theme.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/widgets.hpp"
#include "ui/ui.hpp"

namespace ui {

namespace {

// Half the switch, 156 / 2 = 78 points. A segment holds the knob with its inset on both sides, 3 +
// 72 + 3 = 78, and the height fits likewise, 3 + 28 + 3 = 34, so these sizes must change together.
constexpr float kSegmentWidth = kModeSwitchWidth / 2.0f;
constexpr float kKnobWidth = 72.0f;
constexpr float kKnobHeight = 28.0f;
constexpr float kKnobInset = 3.0f;
constexpr float kKnobSeconds = 0.16f;

// Scales the 0 to 255 channels to ImGui's 0 to 1. GetColorU32 also multiplies in the current style
// alpha, so colours fetched between BeginDisabled and EndDisabled come out dimmed while the switch
// is disabled.
ImU32 colour(const theme::Rgb& rgb) {
    return ImGui::GetColorU32(ImVec4(rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f, rgb.a / 255.0f));
}

}  // namespace

float bottom_panel_height(float window_width) { return window_width < 900.0f ? 88.0f : 58.0f; }

// Writes `picked` only on a click, so the caller must set it beforehand. Knob and labels follow
// `pack_mode`, which stays as given for the whole call, so a click shows once the caller passes
// the new mode.
void mode_switch(engine::World& world, engine::GuiState& gui, bool enabled, bool pack_mode, bool& picked) {
    const theme::Palette& pal = theme::palette(world.resource<theme::Theme>().dark);
    ImGui::BeginDisabled(!enabled);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + kModeSwitchWidth, min.y + kModeSwitchHeight);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, colour(pal.extreme_background), kModeSwitchHeight / 2.0f);
    const float t = engine::animate_bool(gui, world, kModeSwitchId, pack_mode, kKnobSeconds);
    // At t = 0 the knob spans 3 to 75 points from the left edge, at t = 1 it spans 81 to 153,
    // leaving the same 3 point inset on the right.
    const ImVec2 knob(min.x + kKnobInset + kSegmentWidth * t, min.y + kKnobInset);
    dl->AddRectFilled(knob, ImVec2(knob.x + kKnobWidth, knob.y + kKnobHeight), colour(pal.selection_fill),
                      kKnobHeight / 2.0f);

    ImFont* font = gui.font(engine::TextStyle::Body);
    ImGui::PushID(static_cast<int>(kModeSwitchId));
    for (int segment = 0; segment < 2; ++segment) {
        const bool segment_pack = segment == 1;
        const char* label = segment_pack ? "Pack" : "Plan";
        const ImVec2 seg_min(min.x + kSegmentWidth * segment, min.y);
        ImGui::SetCursorScreenPos(seg_min);
        // The button draws nothing and only takes the click; the label is added to the draw list
        // after the track and knob, so it lies on top of both.
        if (ImGui::InvisibleButton(label, ImVec2(kSegmentWidth, kModeSwitchHeight))) picked = segment_pack;
        const bool current = segment_pack == pack_mode;
        const ImU32 text = current ? colour(pal.selection_stroke.colour) : colour(pal.noninteractive.foreground.colour);
        const float size = font ? font->FontSize : ImGui::GetFontSize();
        ImFont* draw_font = font ? font : ImGui::GetFont();
        const ImVec2 text_size = draw_font->CalcTextSizeA(size, FLT_MAX, 0.0f, label);
        dl->AddText(draw_font, size,
                    ImVec2(seg_min.x + (kSegmentWidth - text_size.x) * 0.5f,
                           seg_min.y + (kModeSwitchHeight - text_size.y) * 0.5f),
                    text, label);
        const ImVec2 seg_max(seg_min.x + kSegmentWidth, seg_min.y + kModeSwitchHeight);
        // The Pack segment is an anchor in both modes, the Plan segment only while Pack is the
        // current mode.
        if (segment_pack) {
            tutorial::register_anchor(seg_min, seg_max, {6, 8, 9, 10, 13});
        } else if (pack_mode) {
            tutorial::register_anchor(seg_min, seg_max, {0, 1});
        }
    }
    tutorial::register_obstacle(min, ImVec2(min.x + 2.0f * kSegmentWidth, min.y + kModeSwitchHeight));
    ImGui::PopID();
    ImGui::EndDisabled();
}

bool mode_switch_area(engine::World& world, engine::GuiState& gui, bool pack_mode, bool busy) {
    const engine::UiRect area = widgets::view_area_rect(gui);
    // Subtracting one segment, half the full width, centres the switch: a view from 340 to 1240
    // has its centre at 790, so the switch runs from 712 to 868.
    const ImVec2 top_left((area.min_x + area.max_x) * 0.5f - kSegmentWidth, area.min_y + 12.0f);
    bool picked = pack_mode;
    // Without padding the switch starts exactly at `top_left`. Both style values must be pushed
    // before the area's window begins, and popped together after it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    engine::fixed_area(gui, "mode_switch", top_left, [&] { mode_switch(world, gui, !busy, pack_mode, picked); });
    ImGui::PopStyleVar(2);
    return picked;
}

}  // namespace ui
