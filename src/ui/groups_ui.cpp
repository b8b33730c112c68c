// The group interaction of the main UI pass: Escape leaves the open group,
// a right click opens the selection's context menu, Ctrl+G groups.
#include "ui/groups_ui.hpp"

#include <algorithm>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "interaction/selection.hpp"
#include "model/case_geometry.hpp"
#include "model/groups.hpp"

namespace groups {

namespace {

// What the shortcut or the menu asked for. It is only noted at first and carried out once, at the
// end of the pass.
enum class Command { Group, Ungroup };

// Only looks, without consuming the event, and accepts the key with any modifiers and on repeats.
bool has_key_press(const engine::InputFrame& input, engine::Key key) {
    return std::any_of(input.keys.begin(), input.keys.end(),
                       [&](const engine::KeyEvent& e) { return !e.consumed && e.pressed && e.key == key; });
}

}  // namespace

// The early returns set the priority: a blocked pass drops the menu, then Escape closes the menu,
// then the open group is left, and only then can a menu open or a command run. `group_ui.menu`
// holds the menu's position between frames and, by being set, marks it as open.
void group_interaction(GroupUi& group_ui, engine::GuiState& gui, case_::CaseScene& scene, history::History& history,
                       const engine::OrthographicCamera* camera, const engine::GlobalTransform* camera_transform,
                       bool window_focused, bool busy) {
    if (busy || !window_focused) {
        group_ui.menu.reset();
        return;
    }
    const engine::InputFrame& input = gui.input;
    const bool escape = has_key_press(input, engine::Key::Escape);
    const bool right_click = input.button(engine::MouseButton::Right).clicked;
    const bool in_view = !gui.wants_pointer;
    const std::optional<glm::vec2> pointer =
        input.pointer_inside ? std::optional<glm::vec2>(input.pointer) : std::nullopt;

    // Returning here makes one Escape do one thing: with the menu open inside an open group, the
    // first press closes the menu and the next leaves the group.
    if (escape && group_ui.menu) {
        group_ui.menu.reset();
        return;
    }
    // The right click that leaves a group is used up by the return, so it does not open a menu as
    // well.
    if (scene.open_group && (escape || (right_click && in_view)) && !gui.wants_keyboard) {
        leave_group(scene);
        group_ui.menu.reset();
        return;
    }
    if (right_click && in_view && pointer) {
        if (camera && camera_transform) {
            if (const auto ray = selection::pointer_ray(*camera, *camera_transform, *pointer)) {
                const auto hit = case_::pick_case(scene, *ray);
                // A right click on a case already selected keeps the whole selection: with cases 2
                // and 5 selected, clicking 5 leaves both. Clicking unselected case 7 selects it
                // first, and a miss changes nothing.
                if (hit && !scene.placed[*hit].selected) case_::select_case(scene, hit);
            }
        }
        // Set even when no case was hit or there is no camera; the items below are then enabled by
        // the selection as it stands.
        group_ui.menu = *pointer;
    }

    std::optional<Command> command;
    if (!gui.wants_keyboard) {
        for (const auto& e : input.keys) {
            // Repeats are skipped because the shortcut toggles: holding the keys down would
            // otherwise group and ungroup in turn.
            if (e.consumed || !e.pressed || e.repeat || e.key != engine::Key::G) continue;
            if (!(e.modifiers.ctrl || e.modifiers.command) || e.modifiers.alt || e.modifiers.shift) continue;
            command = selection_group(scene.placed) ? Command::Ungroup : Command::Group;
            break;
        }
    }

    if (group_ui.menu) {
        const auto selected = case_::selected_case_indices(scene.placed);
        const bool any_grouped = std::any_of(selected.begin(), selected.end(),
                                             [&](std::uint64_t i) { return scene.placed[i].group.has_value(); });
        ImGui::SetNextWindowPos(ImVec2(group_ui.menu->x, group_ui.menu->y));
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
        // This is an ordinary window dressed as a popup, so the toolkit does not close it on an
        // outside click; that is done by hand below.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ImGui::GetStyle().PopupRounding);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
        ImGui::Begin("##selection_context_menu", nullptr, flags);
        // The window does not take focus when it appears, so it is raised on each frame to stay
        // above the others.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        if (selected.size() == 1 && !scene.placed[selected.front()].preset_name) {
            if (ImGui::MenuItem(kAddToLibraryItem)) {
                group_ui.add_to_library = scene.placed[selected.front()];
                group_ui.menu.reset();
            }
        }
        const bool can_group = !scene.open_group && selected.size() >= 2 && !selection_group(scene.placed);
        // The shortcut passed here is only shown as text; the key itself is handled by the loop
        // above.
        if (ImGui::MenuItem(kGroupItem, kGroupShortcut, false, can_group)) command = Command::Group;
        if (ImGui::MenuItem(kPrefabItem, nullptr, false, !selected.empty())) {
            group_ui.prefab = prefab_from_selection(scene.placed);
            group_ui.menu.reset();
        }
        if (ImGui::MenuItem(kUngroupItem, kGroupShortcut, false, any_grouped)) command = Command::Ungroup;
        // Position and size must be read before End(), while the menu is still the current window.
        const ImVec2 pos = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        const engine::UiRect area{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
        // A press with the pointer outside the program's window counts as outside too. A menu at
        // (100, 50) sized 180 by 90 covers up to (280, 140).
        const bool pressed_outside =
            input.button(engine::MouseButton::Left).pressed && !(input.pointer_inside && area.contains(input.pointer));
        if (pressed_outside) group_ui.menu.reset();
    }

    if (command) {
        // The history gets the scene before it is changed in place; after the command the earlier
        // state would be gone. A pending state already there is kept.
        history::commit(history, scene, false);
        if (!history.pending) history.pending = scene;
        if (*command == Command::Ungroup) {
            ungroup_selection(scene);
        } else {
            group_selection(scene);
        }
        group_ui.menu.reset();
    }
}

}  // namespace groups
