// Anchor and obstacle storage. Dear ImGui has no general per-context memory,
// so the board hangs off a context hook of our own, freed by the same hook
// when the context is destroyed; two contexts (tests) never share one.
#include "kit/tutorial_anchor.hpp"

#include <array>

#include <imgui_internal.h>

namespace tutorial {

namespace {

constexpr ImGuiID kBoardOwner = 0x54555442;  // marks our hook among the context's hooks
constexpr std::size_t kAnchorSlots = 18;

struct Anchor {
    Rect rect;
    std::uint64_t pass = 0;
};

struct Board {
    std::array<std::optional<Anchor>, kAnchorSlots> anchors;
    std::uint64_t obstacle_pass = 0;
    std::vector<Rect> obstacles;
    std::optional<std::uint32_t> highlighted_step;
};

Board* board(bool create) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return nullptr;
    for (ImGuiContextHook& hook : context->Hooks) {
        if (hook.Owner == kBoardOwner && hook.Type == ImGuiContextHookType_Shutdown && hook.UserData)
            return static_cast<Board*>(hook.UserData);
    }
    if (!create) return nullptr;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = kBoardOwner;
    hook.UserData = IM_NEW(Board)();
    hook.Callback = [](ImGuiContext*, ImGuiContextHook* self) {
        IM_DELETE(static_cast<Board*>(self->UserData));
        self->UserData = nullptr;
    };
    ImGui::AddContextHook(context, &hook);
    return static_cast<Board*>(hook.UserData);
}

std::uint64_t current_pass() { return static_cast<std::uint64_t>(ImGui::GetFrameCount()); }

// The painter of the widget's own window. A widget registered after its
// window has ended (a tool bar button) leaves only the toolkit's fallback
// window current; its window is then the frontmost one drawn this pass that
// holds the rectangle's centre.
ImDrawList* widget_painter(ImVec2 min, ImVec2 max) {
    ImGuiContext& g = *GImGui;
    if (g.CurrentWindow && !g.CurrentWindow->IsFallbackWindow) return ImGui::GetWindowDrawList();
    const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    for (int i = g.Windows.Size - 1; i >= 0; --i) {
        ImGuiWindow* w = g.Windows[i];
        if (!w->Active || w->Hidden || w->IsFallbackWindow) continue;
        if (w->Rect().Contains(centre)) return w->DrawList;
    }
    return ImGui::GetBackgroundDrawList();
}

void paint_highlight(ImVec2 min, ImVec2 max) {
    ImDrawList* list = widget_painter(min, max);
    const ImU32 colour = ImGui::GetColorU32(ImGui::GetStyle().Colors[ImGuiCol_NavHighlight]);
    const ImVec2 a(min.x - 2.0f, min.y - 2.0f);
    const ImVec2 b(max.x + 2.0f, max.y + 2.0f);
    // The outline lies outside the widget, where the window's clipping of
    // its items would cut it at a panel's edge.
    list->PushClipRect(ImVec2(a.x - 2.0f, a.y - 2.0f), ImVec2(b.x + 2.0f, b.y + 2.0f), false);
    list->AddRect(a, b, colour, 4.0f, 0, 2.0f);
    list->PopClipRect();
}

}  // namespace

void register_obstacle(ImVec2 min, ImVec2 max) {
    Board* b = board(true);
    if (!b) return;
    const std::uint64_t pass = current_pass();
    if (b->obstacle_pass != pass) {
        b->obstacles.clear();
        b->obstacle_pass = pass;
    }
    b->obstacles.push_back(rect_of(min, max));
}

void register_anchor(ImVec2 min, ImVec2 max, std::initializer_list<std::uint32_t> keys) {
    register_obstacle(min, max);
    Board* b = board(true);
    if (!b) return;
    const std::uint64_t pass = current_pass();
    bool highlight = false;
    for (const std::uint32_t key : keys) {
        if (key < kAnchorSlots) b->anchors[key] = Anchor{rect_of(min, max), pass};
        if (b->highlighted_step && *b->highlighted_step == key) highlight = true;
    }
    if (highlight) paint_highlight(min, max);
}

std::optional<Rect> current_anchor(std::uint32_t step) {
    Board* b = board(false);
    if (!b || step >= kAnchorSlots) return std::nullopt;
    const auto& anchor = b->anchors[step];
    if (!anchor || anchor->pass != current_pass()) return std::nullopt;
    return anchor->rect;
}

std::vector<Rect> current_obstacles() {
    Board* b = board(false);
    if (!b || b->obstacle_pass != current_pass()) return {};
    return b->obstacles;
}

void set_highlighted_step(std::optional<std::uint32_t> step) {
    if (Board* b = board(step.has_value())) b->highlighted_step = step;
}

}  // namespace tutorial
