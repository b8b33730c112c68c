// The walkthrough bubble: where it goes, what it says, and the arrow to the
// widget its step is about. It is drawn after every other part of the pass,
// so the anchors and obstacles of this pass are complete, and above the
// program's own modal windows, so Back and Skip step work over them.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "engine/gui_widgets.hpp"
#include "kit/theme.hpp"
#include "tutorial/tutorial.hpp"

namespace tutorial {

namespace {

constexpr const char* kBubbleWindow = "##tutorial_bubble";
constexpr const char* kShadowWindow = "##tutorial_bubble_shadow";
constexpr float kOutlineWidth = 1.5f;
constexpr float kOutlineRadius = 12.0f;
constexpr float kInnerMargin = 10.0f;
constexpr float kTitleSize = 17.0f;
constexpr float kConnectorWidth = 2.0f;
constexpr float kArrowLength = 10.0f;
constexpr float kArrowHalfWidth = 5.0f;

Rect grown(const Rect& r, float by) { return {r.min_x - by, r.min_y - by, r.max_x + by, r.max_y + by}; }

// Closed intervals: sharing an edge counts as touching.
bool touches(const Rect& a, const Rect& b) {
    return a.min_x <= b.max_x && a.max_x >= b.min_x && a.min_y <= b.max_y && a.max_y >= b.min_y;
}

float shared_area(const Rect& a, const Rect& b) {
    const float w = std::min(a.max_x, b.max_x) - std::max(a.min_x, b.min_x);
    const float h = std::min(a.max_y, b.max_y) - std::max(a.min_y, b.min_y);
    return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

bool inside(const Rect& r, const Rect& s) {
    return r.min_x >= s.min_x && r.min_y >= s.min_y && r.max_x <= s.max_x && r.max_y <= s.max_y;
}

ImVec2 clamp_into(ImVec2 p, const Rect& safe, ImVec2 size) {
    const float max_x = std::max(safe.min_x, safe.max_x - size.x);
    const float max_y = std::max(safe.min_y, safe.max_y - size.y);
    return ImVec2(std::clamp(p.x, safe.min_x, max_x), std::clamp(p.y, safe.min_y, max_y));
}

ImVec2 clamp_point(ImVec2 p, const Rect& r) {
    return ImVec2(std::clamp(p.x, r.min_x, std::max(r.min_x, r.max_x)),
                  std::clamp(p.y, r.min_y, std::max(r.min_y, r.max_y)));
}

std::vector<ImVec2> candidates(const Rect& s, const Rect& a, ImVec2 size, const std::vector<Rect>& obstacles) {
    const float w = size.x;
    const float h = size.y;
    std::vector<ImVec2> out;
    const float cy = (a.min_y + a.max_y) * 0.5f - h * 0.5f;
    const ImVec2 right(a.max_x + kSideGap, cy);
    const ImVec2 left(a.min_x - w - kSideGap, cy);
    const ImVec2 above(a.min_x, a.min_y - h - kSideGap);
    const ImVec2 below(a.min_x, a.max_y + kSideGap);
    // An anchor in the band under the top edge (a menu button) has no room
    // above it: below comes first.
    if (a.min_y < s.min_y + kTopBand) {
        out.insert(out.end(), {below, right, left, above});
    } else {
        out.insert(out.end(), {right, left, above, below});
    }
    out.insert(out.end(), {ImVec2(s.min_x, s.min_y), ImVec2(s.max_x - w, s.min_y), ImVec2(s.min_x, s.max_y - h),
                           ImVec2(s.max_x - w, s.max_y - h)});
    for (const Rect& o : obstacles) {
        out.insert(out.end(), {ImVec2(o.max_x + kSideGap, o.min_y), ImVec2(o.min_x - w - kSideGap, o.min_y),
                               ImVec2(o.min_x, o.max_y + kSideGap), ImVec2(o.min_x, o.min_y - h - kSideGap)});
    }
    const float room_y = std::max(0.0f, (s.max_y - s.min_y) - h);
    const float room_x = std::max(0.0f, (s.max_x - s.min_x) - w);
    if (std::isfinite(room_x) && std::isfinite(room_y)) {
        const int rows = static_cast<int>(std::floor(room_y) / kGridStep);
        const int columns = static_cast<int>(std::floor(room_x) / kGridStep);
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= columns; ++x)
                out.emplace_back(s.min_x + static_cast<float>(x) * kGridStep,
                                 s.min_y + static_cast<float>(y) * kGridStep);
    }
    return out;
}

// The foreground areas of this pass other than the bubble: open menus and
// popups and the program's modal windows. Tooltips follow the pointer (the
// bubble's own among them) and backdrops cover the whole window, so neither
// is something to keep clear of.
void add_foreground_areas(std::vector<Rect>& obstacles) {
    ImGuiContext& g = *GImGui;
    for (ImGuiWindow* w : g.Windows) {
        if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow)) continue;
        if (w->Flags & ImGuiWindowFlags_Tooltip) continue;
        const std::string_view name(w->Name);
        const bool popup = (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0;
        const bool modal = name.size() >= 7 && name.substr(name.size() - 7) == "##modal";
        if (!popup && !modal) continue;
        if (name.find(kBubbleWindow) != std::string_view::npos) continue;
        const ImVec2 min(engine::round_to_32nd(w->Pos.x), engine::round_to_32nd(w->Pos.y));
        const ImVec2 max(engine::round_to_32nd(w->Pos.x + w->Size.x), engine::round_to_32nd(w->Pos.y + w->Size.y));
        obstacles.push_back(rect_of(min, max));
    }
}

struct BubbleDrag {
    bool active = false;
    ImVec2 grab{0.0f, 0.0f};  // pointer minus the bubble's corner at the press
};

bool step_button(const char* label, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    // The press itself counts: a modal under the bubble takes the focus back
    // every frame, which would cancel a click that waited for the release.
    const bool pressed = ImGui::ButtonEx(label, ImVec2(0.0f, 0.0f), ImGuiButtonFlags_PressedOnClick);
    ImGui::EndDisabled();
    return pressed && enabled;
}

void draw_connector(const Rect& anchor, const Rect& bubble) {
    const ImVec2 c((bubble.min_x + bubble.max_x) * 0.5f, (bubble.min_y + bubble.max_y) * 0.5f);
    const ImVec2 a = clamp_point(c, anchor);
    const ImVec2 b = clamp_point(a, bubble);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGui::GetStyle().Colors[ImGuiCol_NavHighlight]);
    list->AddLine(b, a, colour, kConnectorWidth);
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f) return;
    const ImVec2 d(dx / length, dy / length);
    const ImVec2 p(a.x - kArrowLength * d.x, a.y - kArrowLength * d.y);
    const ImVec2 n(-d.y * kArrowHalfWidth, d.x * kArrowHalfWidth);
    list->AddLine(ImVec2(p.x + n.x, p.y + n.y), a, colour, kConnectorWidth);
    list->AddLine(ImVec2(p.x - n.x, p.y - n.y), a, colour, kConnectorWidth);
}

// The style's popup shadow under the bubble. It lives on a window of its
// own just below the bubble, which takes no input, so it darkens what lies
// under the bubble without covering the bubble itself.
void paint_shadow(engine::World& world, ImVec2 position, ImVec2 size) {
    const auto* theme_state = world.try_resource<theme::Theme>();
    const theme::Shadow& shadow = theme::palette(theme_state ? theme_state->dark : true).popup_shadow;
    if (shadow.colour.a == 0) return;
    const float reach = shadow.blur + shadow.spread + std::max(std::abs(shadow.offset_x), std::abs(shadow.offset_y));
    const ImVec2 min(position.x - reach, position.y - reach);
    ImGui::SetNextWindowPos(min, ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(size.x + 2.0f * reach, size.y + 2.0f * reach), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin(kShadowWindow, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar();
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 a(position.x + shadow.offset_x - shadow.spread, position.y + shadow.offset_y - shadow.spread);
    const ImVec2 b(position.x + size.x + shadow.offset_x + shadow.spread,
                   position.y + size.y + shadow.offset_y + shadow.spread);
    // A blur of a few widening, fainter rounded rectangles.
    constexpr int kLayers = 4;
    for (int i = kLayers; i >= 1; --i) {
        const float grow = shadow.blur * static_cast<float>(i) / kLayers;
        const ImU32 colour = IM_COL32(shadow.colour.r, shadow.colour.g, shadow.colour.b, shadow.colour.a / kLayers);
        list->AddRectFilled(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow), colour,
                            kOutlineRadius + grow);
    }
    ImGui::End();
}

}  // namespace

float content_width(float safe_width) { return std::clamp(safe_width - 24.0f, 160.0f, 270.0f); }

bool position_is_free(const Rect& bubble, const Rect& safe, const Rect& anchor, const std::vector<Rect>& obstacles) {
    if (!inside(bubble, safe) || touches(bubble, grown(anchor, kTouchMargin))) return false;
    return std::none_of(obstacles.begin(), obstacles.end(),
                        [&](const Rect& o) { return touches(bubble, grown(o, kTouchMargin)); });
}

ImVec2 place_bubble(const Rect& safe, const Rect& anchor, ImVec2 size, const std::vector<Rect>& obstacles) {
    const std::vector<ImVec2> all = candidates(safe, anchor, size, obstacles);
    std::vector<Rect> clamped;
    clamped.reserve(all.size());
    for (const ImVec2& c : all) {
        const ImVec2 p = clamp_into(c, safe, size);
        clamped.push_back(rect_of(p, ImVec2(p.x + size.x, p.y + size.y)));
        if (position_is_free(clamped.back(), safe, anchor, obstacles)) return p;
    }
    // Nowhere free: the least covered place, the first of equals.
    const Rect a = grown(anchor, kTouchMargin);
    float best = INFINITY;
    std::optional<ImVec2> best_at;
    for (const Rect& r : clamped) {
        float overlap = shared_area(r, a);
        for (const Rect& o : obstacles) overlap += shared_area(r, grown(o, kTouchMargin));
        if (std::isfinite(overlap) && overlap < best) {
            best = overlap;
            best_at = ImVec2(r.min_x, r.min_y);
        }
    }
    return best_at.value_or(ImVec2(safe.min_x, safe.min_y));
}

std::string step_header_label(std::size_t step, std::size_t first_step) {
    const char* word = step < kVantorFirstStep ? "Basics" : "Vantor";
    return std::string(word) + " \u00b7 " + std::to_string(step - first_step + 1) + " / " +
           std::to_string(kStepCount - first_step);
}

std::string_view bubble_title(const Tutorial& t, bool library_hint) {
    if (library_hint) return "Add a case from the library";
    return steps()[t.step].title;
}

std::string_view bubble_text(const Tutorial& t, bool library_hint) {
    const TutorialProgress& now = t.latest;
    if (library_hint)
        return "Choose a case from the library on the right to add it to your waiting inventory. Search or expand a "
               "category to find a case.";
    if ((t.step == 0 || t.step == 1) && now.pack_mode) return "Switch to Plan, then place a case inside the truck.";
    if (t.step == 8 && now.pack_mode && now.waiting_count == 0 && !now.tool_active)
        return "Add a waiting case through Inventory \u2192 Edit case inventory\u2026, then place it here.";
    if (t.step == 14 && now.counters[8] > t.baseline.counters[8]) return "CSV exported. Close this dialog to continue.";
    return steps()[t.step].text;
}

void step_header(Tutorial& t) {
    const std::string label = step_header_label(t.step, t.first_step);
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", label.c_str());
    const char* close = "\u00d7";
    const float button_width = ImGui::CalcTextSize(close).x + ImGui::GetStyle().FramePadding.x * 2.0f;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - button_width));
    // Closing the bubble ends the walkthrough without writing the marker.
    if (step_button(close, true)) t.state = TutorialState::Off;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Exit tutorial \u00b7 Shift+Escape");
}

void step_buttons(Tutorial& t) {
    const std::size_t step = t.step;
    if (step_button("Back", step > t.first_step)) {
        enter_step(t, step - 1);
        return;
    }
    if (step == 7) {
        ImGui::SameLine();
        if (step_button("Continue", true)) {
            enter_step(t, step + 1);
            return;
        }
    }
    ImGui::SameLine();
    if (step_button("Skip step", true)) enter_step(t, step + 1);
}

void bubble_contents(engine::GuiState& gui, Tutorial& t, float width) {
    const bool hint = library_hint_active(gui);
    // The texts are taken before the buttons, which may change the step.
    const std::string title(bubble_title(t, hint));
    const std::string text(bubble_text(t, hint));
    step_header(t);
    ImFont* font = gui.font(engine::TextStyle::Heading);
    if (!font) font = ImGui::GetFont();
    const ImVec2 title_size = font->CalcTextSizeA(kTitleSize, FLT_MAX, width, title.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddText(font, kTitleSize, at, ImGui::GetColorU32(ImGuiCol_Text), title.c_str(), nullptr,
                                        width);
    ImGui::Dummy(ImVec2(std::min(width, title_size.x), title_size.y));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    step_buttons(t);
}

void draw(engine::World& world) {
    auto* gui_ptr = world.try_resource<engine::GuiState>();
    auto* tutorial = world.try_resource<Tutorial>();
    if (!gui_ptr || !gui_ptr->in_frame || !tutorial || !ImGui::GetCurrentContext()) return;
    engine::GuiState& gui = *gui_ptr;
    Tutorial& t = *tutorial;
    if (t.state != TutorialState::Running || t.step >= kStepCount) return;
    const std::size_t step = t.step;

    const Rect safe{gui.screen.min_x + kScreenMargin, gui.screen.min_y + kScreenMargin,
                    gui.screen.max_x - kScreenMargin, gui.screen.max_y - kScreenMargin};
    const std::optional<Rect> found = current_anchor(static_cast<std::uint32_t>(step));
    const ImVec2 point(safe.min_x + kDefaultAnchorOffsetX, safe.min_y + kDefaultAnchorOffsetY);
    const Rect anchor = found.value_or(rect_of(point, point));
    const float width = content_width(safe.max_x - safe.min_x);
    const engine::UiId height_id = engine::ui_id("tutorial_height", step);
    const float* remembered = gui.memory.get<float>(height_id);
    const ImVec2 size(width + 24.0f, remembered ? *remembered : kDefaultHeight);

    std::vector<Rect> obstacles = current_obstacles();
    add_foreground_areas(obstacles);
    if (t.latest.tool_active && gui.input.pointer_inside) {
        const ImVec2 p(gui.input.pointer.x, gui.input.pointer.y);
        obstacles.push_back(
            {p.x - kPointerClearance, p.y - kPointerClearance, p.x + kPointerClearance, p.y + kPointerClearance});
    }

    BubbleDrag& drag = gui.memory.get_or_insert<BubbleDrag>(engine::ui_id("tutorial_bubble_drag"));
    const engine::PointerButton& primary = gui.input.button(engine::MouseButton::Left);
    if (drag.active && !primary.down) drag.active = false;
    ImVec2 position;
    if (drag.active) {
        position = clamp_into(ImVec2(gui.input.pointer.x - drag.grab.x, gui.input.pointer.y - drag.grab.y), safe, size);
        t.bubble_position = position;
    } else if (t.bubble_position && position_is_free(rect_of(*t.bubble_position, ImVec2(t.bubble_position->x + size.x,
                                                                                        t.bubble_position->y + size.y)),
                                                     safe, anchor, obstacles)) {
        position = *t.bubble_position;
    } else {
        position = place_bubble(safe, anchor, size, obstacles);
    }
    position = clamp_into(position, safe, size);

    // The bubble sizes itself to its content one frame late, and it is
    // placed by the height its content had for this step. In the first
    // frame of a step that height is not known yet (nor is the size the
    // toolkit would give it: the last step's), so the bubble is laid out
    // unseen once and shows from the next frame on, placed inside the window
    // by its real height.
    std::size_t& shown_step = gui.memory.get_or_insert<std::size_t>(engine::ui_id("tutorial_bubble_step"), kStepCount);
    const bool measuring = !remembered || shown_step != step;
    shown_step = step;
    if (!measuring) paint_shadow(world, position, size);

    const ImVec4 link = ImGui::GetStyle().Colors[ImGuiCol_NavHighlight];
    ImVec4 fill = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    fill.w = 1.0f;
    // Seen from the next frame on: laid out and measured, but not drawn.
    if (ImGuiWindow* last = ImGui::FindWindowByName(kBubbleWindow); measuring && last)
        last->HiddenFramesCannotSkipItems = 2;  // the toolkit counts this frame down first
    ImGui::SetNextWindowPos(position, ImGuiCond_Always);
    ImGui::SetNextWindowContentSize(ImVec2(width, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kInnerMargin, kInnerMargin));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, kOutlineRadius);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, kOutlineWidth);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    ImGui::PushStyleColor(ImGuiCol_Border, link);
    ImGui::Begin(kBubbleWindow, nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::BringWindowToDisplayFront(window);
    bubble_contents(gui, t, width);
    // A press on the bubble away from its buttons starts a drag.
    if (primary.pressed && ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered()) {
        drag.active = true;
        drag.grab = ImVec2(gui.input.pointer.x - position.x, gui.input.pointer.y - position.y);
    }
    const Rect bubble = rect_of(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y));
    // The height of what was laid out in this frame, which the bubble takes
    // in the next; its size now is still that of the last frame's content.
    const float height = window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y + 2.0f * window->WindowPadding.y;
    ImGui::End();
    gui.memory.insert<float>(height_id, height);
    if (t.state != TutorialState::Running || t.step != step) {
        drag.active = false;
        return;  // a button changed the step: the next frame places the new bubble
    }
    if (found && !measuring) draw_connector(*found, bubble);
}

}  // namespace tutorial
