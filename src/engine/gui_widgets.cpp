// GUI services over Dear ImGui.
//
// Modals are two ordinary windows (a full-screen backdrop and the modal
// itself) rather than the toolkit's popup modals, so that the walkthrough's
// bubble can still be shown and used above some of them.
#include "engine/gui_widgets.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "engine/number_fields.hpp"

namespace engine {

namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

// With both flags set the null id is ignored, and a popup at any level of the stack counts.
bool any_popup_open() {
    return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// Reads the current window, so it is only meaningful between that window's Begin and End.
UiRect window_rect() {
    ImVec2 p = ImGui::GetWindowPos();
    ImVec2 s = ImGui::GetWindowSize();
    return {p.x, p.y, p.x + s.x, p.y + s.y};
}

}  // namespace

// Snaps to steps of 0.03125: 1.02 becomes 32.64 steps, rounds to 33 and gives 1.03125.
float round_to_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

// Submits the backdrop, then the modal with `content` inside it. Closing is only reported through
// `should_close`; the caller decides whether to stop showing the modal.
ModalResponse show_modal(GuiState& gui, const ModalDesc& desc, const std::function<void()>& content) {
    ModalResponse response;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Read once before `content` runs, so raising, focus, the backdrop click and Escape all follow
    // the same answer even if `content` opens or closes a popup.
    const bool popup_open = any_popup_open();
    // Whether a field types as the frame reaches the window, not as the
    // frame before left it: an entry that Enter ended in the last frame
    // leaves an Escape of this one to the window.
    if (desc.fields_take_escape && typing_in_progress()) gui.input.consume_key(Key::Escape, Modifiers{});

    // Backdrop: covers the window, takes the pointer, dims what lies behind.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(display);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 100));
    std::string backdrop = "##backdrop_" + desc.name;
    ImGui::Begin(backdrop.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoNav);
    // The backdrop is raised here and the modal after it, which keeps the modal on top. Raising
    // them with a popup open would bury the popup, and a `covered` modal must leave windows above
    // it where they are.
    if (!popup_open && !desc.covered) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const bool backdrop_hovered = ImGui::IsWindowHovered();
    // Kept past End because the shadow needs the modal's rectangle, which is known only once the
    // modal has begun.
    ImDrawList* backdrop_list = ImGui::GetWindowDrawList();
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    // Needs a full click, so a drag that ends over the backdrop does not close the modal. With a
    // popup open the click is left to the popup.
    if (backdrop_hovered && gui.input.button(MouseButton::Left).clicked && !popup_open) response.should_close = true;

    // The modal, centred unless placed, in the theme's popup frame.
    const ModalFrame& f = desc.frame;
    if (desc.position) {
        ImGui::SetNextWindowPos(*desc.position, ImGuiCond_Always, desc.pivot);
    } else {
        ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    // This sets the content width, to which the padding is added: width 300 with a margin of 10
    // gives a window 320 wide. The zero leaves the height to fit the content.
    if (desc.width > 0.0f) ImGui::SetNextWindowContentSize(ImVec2(desc.width, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(f.inner_margin, f.inner_margin));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, f.corner_radius);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, f.stroke_width);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, f.fill);
    ImGui::PushStyleColor(ImGuiCol_Border, f.stroke);
    std::string name = desc.name + "##modal";
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!popup_open && !desc.covered) {
        ImGui::BringWindowToDisplayFront(window);
        // Comparing root windows lets a child window inside the modal keep the focus; otherwise it
        // would be pulled back to the modal every frame.
        if (window->Appearing || GImGui->NavWindow == nullptr || GImGui->NavWindow->RootWindow != window->RootWindow)
            ImGui::FocusWindow(window);
    }
    response.rect = window_rect();
    // The shadow goes on the backdrop's layer, which lies under the modal.
    if (f.shadow_size > 0.0f && f.shadow.w > 0.0f) {
        // Four stacked rectangles, widest first, each at a quarter of the shadow's alpha, darken
        // towards the modal. With `shadow_size` 16 they grow by 16, 12, 8 and 4; the widest
        // reaches 8 to each side, 4 up and 12 down, so the shadow seems to fall downwards.
        for (int i = 4; i >= 1; --i) {
            float grow = f.shadow_size * static_cast<float>(i) / 4.0f;
            ImVec4 c = f.shadow;
            c.w *= 0.25f;
            backdrop_list->AddRectFilled(ImVec2(response.rect.min_x - grow * 0.5f, response.rect.min_y - grow * 0.25f),
                                         ImVec2(response.rect.max_x + grow * 0.5f, response.rect.max_y + grow * 0.75f),
                                         ImGui::ColorConvertFloat4ToU32(c), f.corner_radius + grow);
        }
    }
    // The wrap position is measured in the window's own coordinates, hence the cursor's x is added
    // to the width.
    if (desc.width > 0.0f) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + desc.width);
    content();
    if (desc.width > 0.0f) ImGui::PopTextWrapPos();
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);

    // Escape without Ctrl or Command, while no popup of the modal is open.
    if (!popup_open && gui.input.consume_key(Key::Escape, Modifiers{})) response.should_close = true;
    return response;
}

// Panels carve their space out of `gui.available` in call order, so an earlier panel takes its
// full edge and later ones fit into the rest. With y from 30 to 600 free, a height of 100 takes
// 500 to 600; a height of 700 is cut to start at 30.
UiRect bottom_panel(GuiState& gui, std::string_view id, float height, const std::function<void()>& content) {
    UiRect& a = gui.available;
    UiRect rect{a.min_x, std::max(a.min_y, a.max_y - height), a.max_x, a.max_y};
    ImGui::SetNextWindowPos(ImVec2(rect.min_x, rect.min_y));
    ImGui::SetNextWindowSize(ImVec2(rect.width(), rect.height()));
    std::string name(id);
    ImGui::Begin(name.c_str(), nullptr, kPanelFlags | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar);
    content();
    ImGui::End();
    // Shrunk only after `content`, which therefore still sees the area from before this panel.
    a.max_y = rect.min_y;
    return rect;
}

UiRect top_menu_bar(GuiState& gui, const std::function<void()>& content) {
    UiRect& a = gui.available;
    // An empty rectangle at the top edge stands in when the bar is not shown, so the free area
    // then stays as it was.
    UiRect rect{a.min_x, a.min_y, a.max_x, a.min_y};
    if (ImGui::BeginMainMenuBar()) {
        content();
        rect = window_rect();
        ImGui::EndMainMenuBar();
    }
    a.min_y = std::max(a.min_y, rect.max_y);
    return rect;
}

UiRect right_side_panel(GuiState& gui, std::string_view id, float default_width, float min_width,
                        const std::function<void()>& content) {
    UiRect& a = gui.available;
    const UiId width_id = ui_id(id);
    float& width = gui.memory.get_or_insert<float>(width_id, default_width);
    // Never below `min_width`, even when little space is left, because `std::clamp` requires its
    // lower bound not to exceed its upper one.
    const float max_width = std::max(min_width, a.width());
    width = std::clamp(width, min_width, max_width);
    // The pivot (1, 0) pins the top right corner, so a change of width moves the left edge.
    ImGui::SetNextWindowPos(ImVec2(a.max_x, a.min_y), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    // Equal minimum and maximum heights make the panel follow the free height each frame, although
    // the size below is applied only on appearing. Only the width stays adjustable.
    ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, a.height()), ImVec2(max_width, a.height()));
    // The remembered width is applied on appearing only; setting it every frame would compete with
    // the user's resizing.
    ImGui::SetNextWindowSize(ImVec2(width, a.height()), ImGuiCond_Appearing);
    std::string name(id);
    // Resized from its left edge only: the corner grip would fight the anchor.
    ImGui::PushStyleColor(ImGuiCol_ResizeGrip, 0);
    ImGui::PushStyleColor(ImGuiCol_ResizeGripHovered, 0);
    ImGui::PushStyleColor(ImGuiCol_ResizeGripActive, 0);
    ImGui::Begin(name.c_str(), nullptr, kPanelFlags);
    // Begin has already drawn the grip, so the colours are popped before `content` and do not
    // reach windows inside it.
    ImGui::PopStyleColor(3);
    UiRect rect = window_rect();
    content();
    ImGui::End();
    // Stores the width as the user left it, for the next time the panel appears.
    width = rect.width();
    a.max_x = std::max(a.min_x, rect.min_x);
    return rect;
}

// Floats over the rest: unlike the panels it takes nothing from `gui.available`.
UiRect fixed_area(GuiState&, std::string_view id, ImVec2 top_left, const std::function<void()>& content) {
    ImGui::SetNextWindowPos(top_left);
    std::string name(id);
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    UiRect rect = window_rect();
    content();
    ImGui::End();
    return rect;
}

ImDrawList* painter(const Layer& layer) {
    switch (layer.kind) {
        case LayerKind::Background: return ImGui::GetBackgroundDrawList();
        case LayerKind::Foreground: return ImGui::GetForegroundDrawList();
        case LayerKind::Window:
            // A window not submitted in this frame has its draw list left unrendered, so the
            // drawing goes to the foreground instead.
            if (ImGuiWindow* w = ImGui::FindWindowByID(layer.window); w && w->Active) return w->DrawList;
            return ImGui::GetForegroundDrawList();
    }
    return ImGui::GetForegroundDrawList();
}

// Holds the window's id, not a pointer; `painter` looks the window up when it is needed.
Layer current_window_layer() { return {LayerKind::Window, ImGui::GetCurrentWindow()->ID}; }

// Refers to the last item submitted, so call it directly after that item. The "%s" keeps percent
// signs in the text from being read as formats.
void hover_text_even_if_disabled(const char* text) {
    if (text && *text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// The mixed flag changes only how the box is drawn; a click still flips `*value`.
bool checkbox_mixed(const char* label, bool* value, bool mixed) {
    if (mixed) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
    bool clicked = ImGui::Checkbox(label, value);
    if (mixed) ImGui::PopItemFlag();
    return clicked;
}

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // A carriage return and line feed pair is one break: "a\r\nb" becomes "a b", with a
            // single space.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Works in one pass, remembering the last length that leaves room for the ellipsis. With every
// glyph 10 wide and a width of 35, "abc" fits at 30 and is returned whole, while "abcd" overflows
// at 40 and is cut back to "ab" plus the ellipsis. When nothing fits beside it, the ellipsis is
// returned alone, even if wider than `width`.
std::string fit_text(const ImFont& font, float size, std::string_view text, float width) {
    constexpr std::string_view kEllipsis = "\u2026";
    // Glyph advances are stored for the size the font was baked at and are scaled to the size
    // asked for.
    const float scale = font.FontSize > 0.0f ? size / font.FontSize : 1.0f;
    const auto advance = [&](unsigned int c) {
        // Code points beyond 16 bits are measured as the invalid-character glyph, since a narrow
        // ImWchar would truncate them to some other character.
        return font.GetCharAdvance(static_cast<ImWchar>(c <= 0xFFFF ? c : IM_UNICODE_CODEPOINT_INVALID)) * scale;
    };
    float ellipsis = 0.0f;
    for (const char* p = kEllipsis.data(); p < kEllipsis.data() + kEllipsis.size();) {
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, kEllipsis.data() + kEllipsis.size());
        ellipsis += advance(c);
    }
    std::string out;
    std::size_t cut = 0;  // the length of `out` that still leaves room for the ellipsis
    float used = 0.0f;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end) {
        unsigned int c = 0;
        int n = 0;
        if (*p == '\r' || *p == '\n') {
            n = (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
            c = ' ';
        } else {
            n = ImTextCharFromUtf8(&c, p, end);
            if (n <= 0) break;
        }
        const float a = advance(c);
        // Strictly greater, so text that exactly fills the width stays whole.
        if (used + a > width) {
            out.resize(cut);
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += kEllipsis;
            return out;
        }
        used += a;
        // A real space also has `c == ' '`, so the source byte tells a replaced line break from
        // text copied unchanged.
        if (c == ' ' && n > 0 && (*p == '\r' || *p == '\n')) {
            out += ' ';
        } else {
            out.append(p, static_cast<std::size_t>(n));
        }
        if (used + ellipsis <= width) cut = out.size();
        p += n;
    }
    return out;
}

// Measures with the font and size current at the call, so push the font the text will be drawn in
// first.
std::string fit_text(std::string_view text, float width) {
    return fit_text(*ImGui::GetFont(), ImGui::GetFontSize(), text, width);
}

// When this returns true the caller must submit the entries and call EndCombo.
bool combo_with_ellipsis(const char* id, std::string_view text) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Position, width and draw list are taken before BeginCombo, which advances the cursor, uses
    // up a pending item width and, when open, makes the popup the current window.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = ImGui::CalcItemWidth();
    const float height = ImGui::GetFrameHeight();
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool open = ImGui::BeginCombo(id, "");
    // The arrow button is a square of the frame's height at the right end.
    const ImVec2 text_min(min.x + style.FramePadding.x, min.y + style.FramePadding.y);
    // For a width of 200, a height of 24 and a padding of 4, the text ends 174 from the left edge.
    const ImVec2 text_max(min.x + width - height - style.FramePadding.x * 0.5f, min.y + height - style.FramePadding.y);
    ImGui::RenderTextEllipsis(list, text_min, text_max, text_max.x, text_max.x, text.data(), text.data() + text.size(),
                              nullptr);
    return open;
}

ImGuiID kept_id(KeptId& kept, std::string_view text) {
    const ImGuiID seed = ImGui::GetCurrentWindow()->IDStack.back();
    // Only the seed is compared, not the text: a KeptId must stay with one unchanging text, or the
    // old id is returned. A different id stack makes it hash again.
    if (!kept.known || kept.seed != seed) {
        // An empty range would be read up to a terminating zero.
        const ImGuiID id = text.empty() ? ImHashStr("", 0, seed) : ImHashStr(text.data(), text.size(), seed);
        kept = {seed, id, true};
    }
    return kept.id;
}

// The id is pushed as it is, without hashing it into the stack a second time. The caller balances
// this with PopID.
void push_kept_id(KeptId& kept, std::string_view text) { ImGui::PushOverrideID(kept_id(kept, text)); }

float animate_bool(GuiState& gui, World& world, UiId id, bool target, float seconds) {
    struct Anim {
        float value;
    };
    // The first call for an id starts at its target, so something that appears already switched on
    // does not animate in.
    Anim& anim = gui.memory.get_or_insert<Anim>(id, Anim{target ? 1.0f : 0.0f});
    const float goal = target ? 1.0f : 0.0f;
    if (anim.value != goal) {
        // With 0.2 seconds and frames of 0.05 the step is 0.25, so a full change takes four
        // frames. A duration of zero or less jumps straight to the goal.
        const float step = seconds > 0.0f ? ImGui::GetIO().DeltaTime / seconds : 1.0f;
        // Clamping to the goal lands on it exactly, which the exact float comparisons here rely on
        // to end the animation.
        anim.value = goal > anim.value ? std::min(goal, anim.value + step) : std::max(goal, anim.value - step);
        // Once the goal is reached no further frame is requested, so the windowed loop can settle
        // and wait.
        if (anim.value != goal) {
            if (auto* redraw = world.try_resource<RedrawRequest>()) redraw->continuous = true;
        }
    }
    return anim.value;
}

}  // namespace engine
