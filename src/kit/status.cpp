// The status line.
#include "kit/status.hpp"

#include <algorithm>

#include <imgui.h>

namespace status {

void store_status_line(engine::GuiState& gui, StatusLine line) { gui.memory.insert(kStatusLineId, std::move(line)); }

const StatusLine* current_status_line(engine::GuiState& gui) {
    const StatusLine* line = gui.memory.get<StatusLine>(kStatusLineId);
    // The record outlives its pass in memory, so the stamp decides: one stored in pass 41 yields
    // null in pass 42.
    return line && line->pass == gui.pass ? line : nullptr;
}

void set_status_hint(engine::GuiState& gui, std::string_view title, std::string_view message, std::string_view hint) {
    StatusLine* line = gui.memory.get<StatusLine>(kStatusLineId);
    // Only the texts change below; layer, rectangle and stamp stay as stored, so this has to run
    // after store_status_line in the same pass.
    if (!line || line->pass != gui.pass) return;
    line->title = title;
    line->message = message;
    line->hint = hint;
}

void draw(engine::World& world) {
    auto* gui = world.try_resource<engine::GuiState>();
    if (!gui || !gui->in_frame) return;
    const StatusLine* line = current_status_line(*gui);
    if (!line) return;

    ImDrawList* dl = engine::painter(line->layer);
    const ImVec2 min(line->rect.min_x, line->rect.min_y);
    const ImVec2 max(line->rect.max_x, line->rect.max_y);
    dl->PushClipRect(min, max, true);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);

    ImFont* body = gui->font(engine::TextStyle::Body);
    ImFont* small = gui->font(engine::TextStyle::Small);
    const std::string first = line->title + ": " + line->message;
    // A 500 wide line wraps its first text at 400; at 200 wide the floor gives 160 instead of 100.
    // Below 160 the text can exceed the rectangle and is cut by the clip.
    const float first_wrap = std::max(line->rect.width() - 100.0f, 160.0f);
    // Measured with the same font, size and wrap width as the drawing call, so the hint starts 4
    // below the last wrapped line; change both together.
    const ImVec2 first_size = body->CalcTextSizeA(16.0f, FLT_MAX, first_wrap, first.c_str());
    dl->AddText(body, 16.0f, min, colour, first.c_str(), nullptr, first_wrap);
    if (!line->hint.empty()) {
        dl->AddText(small, 14.0f, ImVec2(min.x, min.y + first_size.y + 4.0f), colour, line->hint.c_str(), nullptr,
                    line->rect.width());
    }
    dl->PopClipRect();
}

}  // namespace status
