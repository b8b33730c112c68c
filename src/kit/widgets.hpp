// The small UI pieces every window of the program shares: the modal frame
// and heading, the "Discard changes?" question, Enter and Ctrl+Q for the
// prompts, the case row, the name field, and the area the panels leave to
// the 3D view. Feature windows include this header, never the hub's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/gui.hpp"
#include "engine/gui_widgets.hpp"

namespace case_ {
struct CaseRecord;
}

namespace widgets {

// ---- modal windows

// Every modal window of the program has this frame.
engine::ModalDesc modal_for_id(engine::GuiState& gui, std::string_view id_text);
// The title at size 19 in the strong text colour, then 8 points of space.
void modal_heading(engine::GuiState& gui, std::string_view title);

// "Discard changes?", asked above an editor before Escape or a click beside
// it throws away a changed draft. `what` says what would be lost.
struct DiscardAnswer {
    bool discard = false;
    bool keep = false;  // "Keep editing", Escape or a click beside the question
};
DiscardAnswer discard_changes_modal_host(engine::GuiState& gui, std::string_view what);

// ---- keys of the prompts

// Enter for a prompt's primary button: a press (not a repeat) without Ctrl,
// Command or Alt while no widget holds the keyboard (Enter in a text field
// only ends the typing) and no popup is open. The event is used up.
bool consume_enter(engine::GuiState& gui);
// Ctrl+Q (or Command+Q) without Alt or Shift, pressed in this pass while the
// window has focus. The event is used up.
bool consume_quit_key(engine::GuiState& gui);

// ---- rows and fields

// One case type as a 34-point clickable line; returns whether it was clicked.
bool case_row(engine::GuiState& gui, const case_::CaseRecord& record, std::uint64_t count);
// The hover text of a case row.
std::string case_row_hover_text(const case_::CaseRecord& record, bool imperial);
// A text field for a name of any length: a name longer than a field holds
// (name_clip::kEditableCharacters) is shown and edited from its beginning,
// and only an edit there replaces it. `hint` shows while the field is empty.
// Returns whether the name changed.
bool name_input(const char* id, std::string& name, const char* hint = nullptr);

// ---- the 3D view's area

// Where the GUI memory keeps the width of the side panel.
inline constexpr engine::UiId kCasePaneId = engine::ui_id("case_pane");

// The area of the 3D view: what the top and bottom panels leave, less the
// remembered width of the side panel, never narrower than 180 points.
engine::UiRect view_area_rect(engine::GuiState& gui);
void remember_case_pane_width(engine::GuiState& gui, float left, float right);

}  // namespace widgets
