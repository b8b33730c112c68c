// The tool bar's buttons, shortcuts and tool actions.
#include "interaction/tools.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <imgui.h>
#include <uuid/uuid.h>

#include "engine/gui_widgets.hpp"
#include "kit/theme.hpp"
#include "kit/tutorial_anchor.hpp"
#include "model/case_geometry.hpp"
#include "model/truck.hpp"

namespace tools {

namespace {

// Walkthrough steps that point at the buttons.
constexpr std::uint32_t kNewCaseAnchor = 0;
// These ids, like the one above, are passed by tool_bar to tutorial::register_anchor with the
// button's rectangle. They must match the ids the walkthrough steps use.
constexpr std::uint32_t kMoveSelectedAnchor = 2;
constexpr std::uint32_t kNewTruckAnchor = 12;

// New case and New truck share the N key, so the key alone does not identify a tool;
// shortcut_matches tells the two apart by their modifiers.
engine::Key tool_key(Tool tool) {
    switch (tool) {
        case Tool::NewCase: return engine::Key::N;
        case Tool::MoveSelected: return engine::Key::M;
        case Tool::NewTruck: return engine::Key::N;
        case Tool::NewLoadBar: return engine::Key::B;
        case Tool::TapeMeasure: return engine::Key::T;
    }
    return engine::Key::Unknown;
}

// Only a fresh, unconsumed press counts. Auto-repeat is refused so that holding a key down does
// not start the tool again and again.
bool shortcut_matches(Tool tool, const engine::KeyEvent& e) {
    if (!e.pressed || e.repeat || e.consumed || e.key != tool_key(tool)) return false;
    const engine::Modifiers& m = e.modifiers;
    // New truck takes Ctrl or Command together with Shift, while the other tools need the bare
    // key. Ctrl+Shift+N therefore cannot also start New case.
    if (tool == Tool::NewTruck) return (m.ctrl || m.command) && m.shift && !m.alt;
    return !m.alt && !m.ctrl && !m.shift && !m.command && !m.super;
}

// The scale touches only the alpha: an alpha of 200 at scale 0.5 becomes 100, with red, green and
// blue unchanged. The clamp comes before packing because IM_COL32 shifts its values into place
// without limiting them to 0..255.
ImU32 packed(const theme::Rgb& c, float scale = 1.0f) {
    // Premultiplied fade: every channel times the scale, then back to the
    // painter's straight alpha.
    const float a = static_cast<float>(c.a) * scale;
    return IM_COL32(c.r, c.g, c.b, static_cast<int>(std::lround(std::clamp(a, 0.0f, 255.0f))));
}

// All coordinates are offsets from the centre c, with y growing downwards, so an icon can be
// placed anywhere without changing its numbers.
void paint_icon(ImDrawList* dl, Tool tool, ImVec2 c, ImU32 col) {
    constexpr float w = 1.7f;
    auto at = [&](float x, float y) { return ImVec2(c.x + x, c.y + y); };
    auto line = [&](float x0, float y0, float x1, float y1) { dl->AddLine(at(x0, y0), at(x1, y1), col, w); };
    auto rect = [&](float x0, float y0, float x1, float y1) { dl->AddRect(at(x0, y0), at(x1, y1), col, 2.0f, 0, w); };
    switch (tool) {
        case Tool::NewCase:
            rect(-10, -5, 8, 9);
            line(-4, -5, -4, -9);
            line(-4, -9, 2, -9);
            line(2, -9, 2, -5);
            line(7, -9, 13, -9);
            line(10, -12, 10, -6);
            break;
        case Tool::MoveSelected:
            line(0, 0, 11, 0);
            line(0, 0, -11, 0);
            line(0, 0, 0, 11);
            line(0, 0, 0, -11);
            // Each pass draws one barb on all four arrowheads. The right tip at (11, 0) gets
            // strokes to (7, -3) and then to (7, 3).
            for (float s : {-3.0f, 3.0f}) {
                line(11, 0, 7, s);
                line(-11, 0, -7, s);
                line(0, 11, s, 7);
                line(0, -11, s, -7);
            }
            break;
        case Tool::NewTruck:
            rect(-12, -5, 2, 6);
            line(2, -2, 8, -2);
            line(8, -2, 12, 2);
            line(12, 2, 12, 6);
            line(12, 6, 2, 6);
            dl->AddCircleFilled(at(-7, 8), 2.2f, col);
            dl->AddCircleFilled(at(7, 8), 2.2f, col);
            line(5, -9, 11, -9);
            line(8, -12, 8, -6);
            break;
        case Tool::NewLoadBar:
            rect(-11, -3, 11, 4);
            line(-12, -8, -12, 9);
            line(12, -8, 12, 9);
            line(-3, -9, 3, -9);
            line(0, -12, 0, -6);
            break;
        case Tool::TapeMeasure:
            rect(-10, -6, 10, 6);
            for (float x : {-6.0f, -2.0f, 2.0f, 6.0f}) line(x, -6, x, 0);
            break;
    }
}

// The rectangle is the one drawn this frame in screen coordinates, so the walkthrough follows a
// button while it widens.
struct ButtonResult {
    bool clicked = false;
    ImVec2 min, max;
};

// Handles one button for one frame. Its width and focus live in gui.memory under ids that include
// the tool's number, so the five buttons expand independently. The remembered width decides
// whether the pointer is over the button, that drives the animation, and the animation gives the
// new width.
ButtonResult tool_button(engine::GuiState& gui, engine::World& world, const ToolInfo& info, bool enabled, bool dark) {
    const theme::Palette& pal = theme::palette(dark);
    const float round32 = 32.0f;
    // Rounds to the nearest 1/32 of a point: 100.02 becomes 3201/32 = 100.03125.
    auto r32 = [&](float v) { return std::round(v * round32) / round32; };
    // The column is centred on the screen with a pitch of 56, which leaves gaps of 12 between
    // buttons 44 high. On a screen from 0 to 800, slot 0 starts at 400 - 22 = 378 and slot -2 at
    // 400 - 112 - 22 = 266.
    const float top = r32((r32(gui.screen.min_y) + r32(gui.screen.max_y)) * 0.5f) +
                      56.0f * static_cast<float>(info.slot) - kButtonSize / 2.0f;
    const float left = r32(gui.screen.min_x) + 16.0f;

    const engine::UiId width_id = engine::ui_id("tool_bar_width", static_cast<std::uint64_t>(info.tool));
    // Last frame's width breaks a circle: this frame's width depends on whether the pointer is
    // over the button, which in turn depends on its width.
    const float remembered = gui.memory.get_or_insert<float>(width_id, kButtonSize);
    const std::string area_id = "tool_bar_" + std::to_string(static_cast<int>(info.tool));
    // Keyboard focus as the button had it at the end of the last frame.
    const engine::UiId focus_id = engine::ui_id("tool_bar_focus", static_cast<std::uint64_t>(info.tool));
    // Read here to choose the width and overwritten once the button has been submitted, so a
    // change of focus starts the expansion one frame later.
    bool& focused = gui.memory.get_or_insert<bool>(focus_id, false);
    const glm::vec2 p = gui.input.pointer;
    // Tested by hand because ImGui can only report hovering after the item exists. The enabled
    // flag is not consulted, so a disabled tool still opens to show its name and shortcut.
    const bool pointer_over =
        gui.input.pointer_inside && p.x >= left && p.x <= left + remembered && p.y >= top && p.y <= top + kButtonSize;
    const float s =
        engine::animate_bool(gui, world, engine::ui_id("tool_bar_expand", static_cast<std::uint64_t>(info.tool)),
                             pointer_over || focused, kExpandSeconds);
    // Blends between the bare button and the full card: s = 0 gives 44, s = 0.5 gives 134 and s =
    // 1 gives 224.
    const float width = s * kCardWidth + (1.0f - s) * kButtonSize;
    gui.memory.insert<float>(width_id, width);

    ButtonResult result;
    // ImGui reads the window padding when a window begins, so it is pushed before the area opens
    // and popped after it closes. The push and the pop must stay paired.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    engine::fixed_area(gui, area_id, ImVec2(left, top), [&] {
        // The disabled state stops interaction, but the colours below are given to the draw list
        // directly and do not pick up ImGui's dimming. The grey look of a disabled tool comes from
        // choosing weak_text for its icon.
        ImGui::BeginDisabled(!enabled);
        result.clicked = ImGui::InvisibleButton(area_id.c_str(), ImVec2(width, kButtonSize)) && enabled;
        // These queries describe the last submitted item, so no other widget may come between the
        // button and them. Without a flag asking for it, IsItemHovered is false for a disabled
        // item, so such a button opens under the pointer without the hover fill.
        const bool hovered = ImGui::IsItemHovered();
        const bool held = ImGui::IsItemActive();
        focused = ImGui::IsItemFocused();
        ImGui::EndDisabled();
        result.min = ImGui::GetItemRectMin();
        result.max = ImGui::GetItemRectMax();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // Later calls paint over earlier ones: the shadow goes first, shifted down by 3, then the
        // body, the border and the icon.
        dl->AddRectFilled(ImVec2(result.min.x, result.min.y + 3.0f), ImVec2(result.max.x, result.max.y + 3.0f),
                          packed(pal.window_shadow.colour), 12.0f);
        const theme::Rgb& body = (held || hovered || focused) ? pal.selection_fill : pal.extreme_background;
        dl->AddRectFilled(result.min, result.max, packed(body), 10.0f);
        const theme::Rgb& border = focused ? pal.link : pal.weak_text;
        dl->AddRect(result.min, result.max, packed(border), 10.0f, 0, 1.0f);
        const theme::Rgb& icon = enabled ? pal.text : pal.weak_text;
        // 22 is half the collapsed width, so the icon is centred in the small button and stays put
        // while the card grows to the right.
        const ImVec2 c(result.min.x + 22.0f, (result.min.y + result.max.y) * 0.5f);
        paint_icon(dl, info.tool, c, packed(icon));
        // The clip rectangle runs from 44 after the left edge to 8 before the right one, so it has
        // no width until the card is wider than 52.
        if (width > 52.0f) {
            const std::string name(info.name);
            const std::string shortcut(info.shortcut);
            ImFont* font = gui.font(engine::TextStyle::Body);
            if (!font) font = ImGui::GetFont();
            const ImVec4 clip(result.min.x + 44.0f, result.min.y, result.max.x - 8.0f, result.max.y);
            // The label fades in with the same s that widens the card, using the icon's colour so
            // that a disabled tool's text is weak too.
            const ImU32 text_col = packed(icon, s);
            const ImVec2 name_size = font->CalcTextSizeA(16.0f, FLT_MAX, 0.0f, name.c_str());
            const ImVec2 key_size = font->CalcTextSizeA(14.0f, FLT_MAX, 0.0f, shortcut.c_str());
            dl->AddText(font, 16.0f, ImVec2(result.min.x + 54.0f, c.y - 10.0f - name_size.y * 0.5f), text_col,
                        name.c_str(), nullptr, 0.0f, &clip);
            dl->AddText(font, 14.0f, ImVec2(result.min.x + 54.0f, c.y + 10.0f - key_size.y * 0.5f), text_col,
                        shortcut.c_str(), nullptr, 0.0f, &clip);
        }
    });
    ImGui::PopStyleVar();
    return result;
}

}  // namespace

// The one rule for both ways of choosing a tool: tool_bar uses it to disable buttons and
// shortcut_tool to skip tools.
bool tool_enabled(Tool tool, const case_::CaseScene& scene, bool busy, bool window_focused) {
    if (busy || !window_focused) return false;
    switch (tool) {
        case Tool::NewCase: return !scene.pack_mode;
        case Tool::NewTruck:
        case Tool::NewLoadBar: return !scene.open_group.has_value();
        case Tool::MoveSelected: {
            // One selected case is enough, whatever the bars. Without a case there must be exactly
            // one selected bar; two bars alone leave the tool disabled.
            return case_::any_case_selected(scene.placed) || scene.selected_bars.size() == 1;
        }
        case Tool::TapeMeasure: return true;
    }
    return false;
}

std::optional<Tool> shortcut_tool(const engine::GuiState& gui, const case_::CaseScene& scene, bool busy,
                                  bool window_focused) {
    if (!window_focused || gui.wants_keyboard || busy) return std::nullopt;
    // The outer loop runs over tools, so layout order decides and not the order of the presses: if
    // B and then T arrive in one frame, Tape measure wins.
    for (const ToolInfo& info : kLayout) {
        if (!tool_enabled(info.tool, scene, busy, window_focused)) continue;
        for (const engine::KeyEvent& e : gui.input.keys)
            if (shortcut_matches(info.tool, e)) return info.tool;
    }
    return std::nullopt;
}

std::optional<Tool> tool_bar(engine::GuiState& gui, engine::World& world, const case_::CaseScene& scene, bool busy,
                             bool window_focused, bool dark) {
    std::optional<Tool> chosen;
    // Every button is drawn even after one has been clicked, since each must keep its animation
    // and its walkthrough rectangle current.
    for (const ToolInfo& info : kLayout) {
        const bool enabled = tool_enabled(info.tool, scene, busy, window_focused);
        const ButtonResult button = tool_button(gui, world, info, enabled, dark);
        if (button.clicked && !chosen) chosen = info.tool;
        switch (info.tool) {
            case Tool::NewCase:
                // In pack mode New case is disabled, so the walkthrough gets its rectangle as an
                // obstacle instead of a target to point at.
                if (!scene.pack_mode)
                    tutorial::register_anchor(button.min, button.max, {kNewCaseAnchor});
                else
                    tutorial::register_obstacle(button.min, button.max);
                break;
            case Tool::MoveSelected: tutorial::register_anchor(button.min, button.max, {kMoveSelectedAnchor}); break;
            case Tool::NewTruck: tutorial::register_anchor(button.min, button.max, {kNewTruckAnchor}); break;
            default: tutorial::register_obstacle(button.min, button.max); break;
        }
    }
    // A click takes precedence; the keys are looked at only when no button was clicked.
    if (!chosen) chosen = shortcut_tool(gui, scene, busy, window_focused);
    return chosen;
}

std::string new_truck_identity() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    // The text form has 36 characters, and uuid_unparse_lower adds a terminating zero.
    char text[37];
    uuid_unparse_lower(bytes, text);
    return text;
}

// Needs at least one truck in the set, because the size, the height position and the alignment of
// the new one are read from existing trucks.
bool add_truck(case_::CaseScene& scene, truck::RowFault* fault) {
    auto& set = scene.truck_set;
    // Finds the rightmost edge of the row; x is a truck's centre, hence the half width. Minus
    // infinity lets the first truck win whatever its position.
    float right = -INFINITY;
    std::set<std::string> names;
    for (const case_::TruckRecord& t : set.trucks) {
        right = std::max(right, t.x + t.width / 2.0f);
        names.insert(t.name);
    }
    // After a deletion the count would repeat a name still in use.
    std::uint64_t n = 1;
    while (names.count("Truck " + std::to_string(n))) ++n;

    // The index is limited to the last truck in case current_truck lies beyond the list. Both
    // references point into the vector, so they must not be used after the push_back below, which
    // may move its elements.
    const case_::TruckRecord& current = set.trucks[std::min<std::size_t>(set.current_truck, set.trucks.size() - 1)];
    const case_::TruckRecord& first = set.trucks.front();
    case_::TruckRecord added;
    added.identity = new_truck_identity();
    added.name = "Truck " + std::to_string(n);
    added.width = current.width;
    added.length = current.length;
    added.height = current.height;
    added.z = first.z;
    // Leaves a gap of 3 to the rightmost edge: with that edge at 5 and a width of 2.4, the centre
    // is at 9.2 and the near side at 8.
    added.x = right + 3.0f + added.width / 2.0f;
    // Lines up the +Y ends: if the first truck has y = 0 and length 13, its end is at 6.5, and a
    // new one of length 7 gets y = 3, which also ends at 6.5.
    added.y = first.y + first.length / 2.0f - added.length / 2.0f;
    set.trucks.push_back(std::move(added));
    // The row is laid out before anything else changes, so that a truck it
    // has no room for leaves the selection and the current truck as they were.
    if (!truck::rearrange_all_trucks(scene, set.trucks.size() - 1, fault)) {
        set.trucks.pop_back();
        return false;
    }
    // Bars and cases are deselected so that the new truck is the only thing selected.
    scene.selected_bars.clear();
    for (auto& c : scene.placed) c.selected = false;
    const std::uint64_t index = set.trucks.size() - 1;
    set.current_truck = index;
    set.selected_truck = index;
    set.frame_request = index;
    return true;
}

std::optional<std::string> run_tool_action(Tool tool, case_::CaseScene& scene, snapped_move::SnappedMove& move,
                                           history::History& history, load_bar::BarMove& bar_move, std::uint64_t pass) {
    // Leaves before the checkpoint, so asking for the tape measure here does not touch the
    // history.
    if (tool == Tool::TapeMeasure) return std::nullopt;
    history::commit(history, scene, false);
    // Keeps the scene as it was before the action. A snapshot that is already pending is older and
    // stays in place.
    if (!history.pending) history.pending = scene;
    const bool case_selected = case_::any_case_selected(scene.placed);
    // The moves start without the camera: their first frame update chooses
    // the drag plane from it before the cases follow the pointer.
    switch (tool) {
        case Tool::NewCase:
            // Checked again here, so a call in pack mode or during a running move adds no case and
            // returns no message.
            if (!scene.pack_mode && !move.moving)
                snapped_move::begin_new_case_move(move, scene, nullptr, case_::default_case_record(), pass);
            break;
        case Tool::NewTruck: {
            truck::RowFault fault;
            // A Reach fault has a fixed message; for the other kinds carry_refusal words the
            // reason from the scene and the fault.
            if (!add_truck(scene, &fault))
                return fault.kind == truck::RowFault::Kind::Reach ? std::string(truck::kNoRoomMessage)
                                                                  : truck::carry_refusal(scene, fault);
            break;
        }
        case Tool::NewLoadBar: load_bar::add_load_bar(bar_move, scene, true, pass); break;
        case Tool::MoveSelected:
            // Selected cases go to the snapped move; a lone selected bar moves here.
            if (!case_selected && !scene.selected_bars.empty()) {
                // The flag is false here and true for New load bar, which separates moving the
                // selected bar from adding one. If a case is selected as well, the snapped move
                // below is used instead.
                load_bar::add_load_bar(bar_move, scene, false, pass);
            } else {
                snapped_move::begin_move_selection(move, scene, nullptr, pass);
            }
            break;
        default: break;
    }
    return std::nullopt;
}

}  // namespace tools
