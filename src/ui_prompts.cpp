// What the prompts share: Enter for the primary button, Ctrl+Q for the
// window's close button, and the question an editor asks before a changed
// draft is thrown away.
#include <imgui.h>

#include "ui.hpp"

namespace ui {

namespace {

// With these two flags the null id matches a popup of any id, at any level of the popup stack.
bool any_popup_open() { return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

}  // namespace

// Takes at most one fresh Enter press per call, and none while the keyboard is wanted elsewhere or
// a popup is open. Shift is not checked, so Shift+Enter counts too.
bool consume_enter(engine::GuiState& gui) {
    if (gui.wants_keyboard || any_popup_open()) return false;
    for (engine::KeyEvent& e : gui.input.keys) {
        if (e.consumed || !e.pressed || e.repeat || e.key != engine::Key::Enter) continue;
        if (e.modifiers.ctrl || e.modifiers.command || e.modifiers.alt) continue;
        // Marked so that a later reader of the same key list skips this press.
        e.consumed = true;
        return true;
    }
    return false;
}

// Unlike Enter, this still works during typing or under an open popup; it needs only window focus.
bool consume_quit_key(engine::GuiState& gui) {
    if (!gui.input.focused) return false;
    for (engine::KeyEvent& e : gui.input.keys) {
        if (e.consumed || !e.pressed || e.repeat || e.key != engine::Key::Q) continue;
        if (!(e.modifiers.ctrl || e.modifiers.command) || e.modifiers.alt || e.modifiers.shift) continue;
        e.consumed = true;
        return true;
    }
    return false;
}

// Both answers stay false while the question is still open.
DiscardAnswer discard_changes_modal_host(engine::GuiState& gui, std::string_view what) {
    DiscardAnswer answer;
    engine::ModalDesc desc = modal_for_id(gui, "discard_changes");
    desc.width = 360.0f;
    const engine::ModalResponse response = engine::show_modal(gui, desc, [&] {
        modal_heading(gui, "Discard changes?");
        // The precision bounds the read, since a string_view need not end in a null.
        ImGui::TextWrapped("%.*s", static_cast<int>(what.size()), what.data());
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        answer.discard = ImGui::Button("Discard");
        ImGui::SameLine();
        answer.keep = ImGui::Button("Keep editing");
    });
    // Closing the modal without a button keeps the draft.
    if (response.should_close) answer.keep = true;
    return answer;
}

}  // namespace ui
