// The "Save changes?" prompt: shown while an action that would replace or
// leave a modified document waits, it decides whether that action runs after
// a save, runs without one, or is dropped.
#include <utility>

#include <imgui.h>

#include "document/documents.hpp"
#include "kit/widgets.hpp"
#include "ui/documents_prompt.hpp"

namespace documents {

namespace {

void choose_save(Documents& docs) {
    // The waiting action runs only once the save has succeeded.
    docs.after_save = std::exchange(docs.waiting, std::nullopt);
    docs.pending = Save{};
}

}  // namespace

void save_changes_buttons(Documents& docs) {
    if (ImGui::Button("Save")) choose_save(docs);
    ImGui::SameLine();
    if (ImGui::Button("Discard")) docs.pending = std::exchange(docs.waiting, std::nullopt);
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) docs.waiting.reset();
}

void save_changes_modal(engine::GuiState& gui, Documents& docs) {
    widgets::modal_heading(gui, "Save changes?");
    const std::string name = document_name(docs);
    ImGui::TextUnformatted(name.data(), name.data() + name.size());
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    save_changes_buttons(docs);
}

void save_changes_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, Documents& docs) {
    engine::ModalDesc desc = modal;
    desc.width = 360.0f;
    // The prompt stays until it is answered: one of its three buttons,
    // Enter, which answers Save, or Escape, which answers Cancel. A click
    // beside it answers nothing.
    const bool escape = !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup) &&
                        gui.input.consume_key(engine::Key::Escape, engine::Modifiers{});
    const bool enter = widgets::consume_enter(gui);
    engine::show_modal(gui, desc, [&] { save_changes_modal(gui, docs); });
    if (escape) {
        docs.waiting.reset();
    } else if (enter && docs.waiting && !docs.pending) {
        choose_save(docs);
    }
}

}  // namespace documents
