// The "Save changes?" prompt of the document actions (documents_prompt.cpp):
// shown while an action that would replace or leave a modified document
// waits, it decides whether that action runs after a save, runs without one,
// or is dropped. The rules it answers for stay in document/documents.hpp.
#pragma once

#include "document/documents.hpp"
#include "engine/gui.hpp"
#include "engine/gui_widgets.hpp"

namespace documents {

// Shows the modal built for "save_changes" while an action waits.
void save_changes_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, Documents& docs);
void save_changes_modal(engine::GuiState& gui, Documents& docs);
// "Save", "Discard" and "Cancel" in one row.
void save_changes_buttons(Documents& docs);

}  // namespace documents
