// Packs in the window: the pack selector over the 3D view, the pack section
// of the properties pane (rename, counts, "+ New pack") and the New pack
// dialog with the creation of a pack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "model/case_records.hpp"

namespace packs {

// Per-system state of the main UI for the New pack dialog and renaming;
// reset to its default with every new, opened or closed document.
struct PackUi {
    struct Rename {
        std::string source;       // the active pack's name when the state was made
        std::uint64_t index = 0;  // the pack it was made for
        std::string text;         // the edit text
    };
    std::optional<std::string> new_pack_name;  // the dialog is open while present
    bool duplicate_current = false;            // "Duplicate current pack"
    bool focus_name = false;                   // one-shot: give the name field the keyboard
    std::optional<Rename> rename;
};

// What the New pack dialog reports to the main UI in one pass.
struct NewPackReport {
    bool create = false;
    bool cancel = false;
};

// ---- the widgets

// The selector over the 3D view, in Pack mode or with more than one pack;
// returns whether another pack became the live document.
bool pack_selector(PackUi& ui, engine::GuiState& gui, case_::CaseScene& scene, history::History& history, bool busy);
// The selector's content: the combo box of the active pack; returns the
// pack chosen in its popup, if any.
std::optional<std::uint64_t> pack_tabs(PackUi& ui, engine::GuiState& gui, const case_::CaseScene& scene, bool busy);
// The combo box's popup; returns the chosen pack, if any.
std::optional<std::uint64_t> pack_list_ui(PackUi& ui, const case_::CaseScene& scene);

// The pack section of the properties pane.
void pack_list_widget(PackUi& ui, engine::GuiState& gui, case_::CaseScene& scene, history::History& history, bool busy);
// Its content: renaming, the counts and "+ New pack".
void pack_manager(PackUi& ui, engine::GuiState& gui, case_::CaseScene& scene, history::History& history);

// Opens the New pack dialog with the first free name "Pack n".
void open_new_pack_dialog(PackUi& ui, const std::vector<case_::PackRecord>& packs);
// The body of the modal "new_pack".
NewPackReport new_pack_dialog(engine::GuiState& gui, PackUi& ui, const case_::CaseScene& scene);
NewPackReport new_pack_buttons(engine::GuiState& gui, bool can_create);
// Adds the dialog's pack (a copy of the active pack, or its trucks with
// every case waiting) and switches to it, as one entry "Create pack".
void create_pack(PackUi& ui, case_::CaseScene& scene, history::History& history);

// "A pack with this name already exists." in `colour`.
void duplicate_pack_name_label(engine::GuiState& gui, const ImVec4& colour);
// The colour of error texts in the pack widgets.
ImVec4 error_text_colour();

}  // namespace packs
