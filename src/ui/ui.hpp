// The main window: the hub system that runs every frame's UI, the interaction
// modes and the modal windows in their fixed order, and the hub's own pieces
// (the error modal, the bottom panel). The widgets the feature windows share
// are in widgets.hpp.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/truck_delete.hpp"
#include "engine/gui.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/world.hpp"
#include "interaction/selection.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "inventory/inventory.hpp"
#include "kit/case_editors.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "ui/groups_ui.hpp"
#include "ui/packs_ui.hpp"

namespace ui {

// Per-system state of the main UI.
// The editor whose changed draft a close request asked about.
enum class DraftQuestion : std::uint8_t { None = 0, Inventory = 1, Library = 2 };

// The window's close request (its close button, Ctrl+Q).
struct CloseRequest {
    bool operator==(const CloseRequest&) const = default;
};
// The export shortcut, which opens the export dialog.
struct OpenExport {
    bool operator==(const OpenExport&) const = default;
};
// An action that waits its turn behind the typing or an earlier action.
struct AfterEntry {
    std::variant<documents::DocumentAction, CloseRequest, OpenExport> action;
    bool ends_entry = false;  // asked for while a field typed: that entry is still to be ended
};

struct ItemUiLocal {
    bool fonts_installed = false;
    std::string catalogue_search;
    // The last rejected case-size edit: the selection it was made for and its message.
    std::optional<case_::DimensionError> dimension_error;
    std::uint64_t seen_load_counter = 0;
    bool about_open = false;
    packs::PackUi pack_ui;                     // the New pack dialog and the pack rename buffer
    truck_delete::DeleteTruckUi delete_truck;  // "Cannot delete truck" and "Delete truck?"
    selection::SelectionDrag selection_drag;   // the primary button's press and box drag in the 3D view
    groups::GroupUi group_ui;                  // the selection's context menu and its one-shot requests
    // A close request waits for the answer of this editor's "Discard changes?".
    DraftQuestion quit_after = DraftQuestion::None;
    // What the user asked for while a field was being typed into, or while
    // something asked for before still waited: each runs in its turn, in
    // the order it was asked for, once the field it found typing has
    // handed over what it shows and the document has finished the action
    // before it.
    std::deque<AfterEntry> after_entry;
    // A question of the document ("Save changes?", "Unable to complete
    // action") was painted in the last pass, or stood behind another window:
    // from this pass on what is pressed goes to what is in front. Before,
    // it waits its turn behind the action that asks.
    bool question_seen = false;
    bool question_painted = false;  // in this pass
    bool question_reached = false;  // this pass got as far as laying out the questions
    // Why the last tool chosen did nothing (a New truck with no room left),
    // under the tool's name: the status line shows it until the next press of
    // a key or a button, since the line is written afresh in every pass.
    std::optional<std::pair<std::string, std::string>> tool_refusal;
};

enum class UndoRequest : std::uint8_t { Undo = 0, Redo = 1, None = 2 };

// UI-pass system, second in the chain. Last in every frame it sets how much
// input the camera may take (camera::CameraInput).
void item_ui(engine::World& world, ItemUiLocal& local);

// ---- shared pieces

inline constexpr float kCasePaneDefaultWidth = 340.0f;

// "Unable to complete action": closed only by its "OK" button, or by a
// second button after it when `second_button` names one; returns whether
// that one was clicked.
bool document_error_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, const std::string& error,
                               std::optional<std::string>& error_slot, const char* second_button = nullptr);
bool document_error_modal(engine::GuiState& gui, const std::string& error, std::optional<std::string>& error_slot,
                          const char* second_button = nullptr);
// The "new_pack" modal with the New pack dialog as its content.
struct NewPackModalResponse {
    bool create = false;
    bool cancel = false;
    bool should_close = false;  // Escape, or a click on the backdrop
};
NewPackModalResponse new_pack_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, packs::PackUi& pack_ui,
                                         const case_::CaseScene& scene);
// The bottom panel's content: the status line's base record of this pass.
void show_mode_hints(engine::GuiState& gui, const case_::CaseScene& scene, const engine::Layer& layer,
                     const engine::UiRect& panel);
bool key_pressed_plain(engine::GuiState& gui, engine::Key key);

// ---- menu bar (ui_menus.cpp)

// What the pass works out once before the menu bar is drawn.
struct MenuFlags {
    bool busy = false;  // an interaction is in progress
    bool library_editor_open = false;
    bool inventory_editor_open = false;
    bool export_open = false;
    bool context_menu_open = false;  // the selection's context menu

    bool editors_closed() const { return !library_editor_open && !inventory_editor_open; }
    // Not busy, editors closed, export not open, context menu not open.
    bool idle() const { return !busy && editors_closed() && !export_open && !context_menu_open; }
};

// Escape closes the popup on top (a menu, a submenu, a list), one level a
// press, before anything else of the pass sees the key; a field that types
// keeps its own Escape. The toolkit closes its popups on Escape only with
// keyboard navigation on, which would also hand the arrow keys (the
// camera's) to the widgets.
void close_popup_on_escape(engine::GuiState& gui);
// The top panel with the menu bar; the Edit menu may overwrite `undo_request`.
void top_bar(engine::World& world, const MenuFlags& flags, UndoRequest& undo_request, bool& about_open);
void menu_bar_ui(engine::World& world, const MenuFlags& flags, UndoRequest& undo_request, bool& about_open);
// The document entries: New, Open, Open Recent, Save, Save As, Close Project.
void document_actions_menu_group(bool enabled, documents::Documents& docs, const case_::CaseScene& scene);
// Whether the document entries may be used now.
bool document_rule(const MenuFlags& flags, const documents::Documents& docs);
void file_menu_ui(engine::World& world, const MenuFlags& flags, bool& about_open);
void edit_menu_ui(const history::History& history, UndoRequest& undo_request);
// The entry texts of the Edit menu: the bare word, or it and the newest label.
std::string undo_entry_text(const history::History& history);
std::string redo_entry_text(const history::History& history);

// ---- Plan/Pack switch (ui_bottom_bar.cpp)

inline constexpr float kModeSwitchWidth = 156.0f;
inline constexpr float kModeSwitchHeight = 34.0f;
inline constexpr engine::UiId kModeSwitchId = engine::ui_id("mode_switch");

// The switch floating at the top centre of the 3D view; returns the mode it
// holds afterwards (the given one unless a segment was clicked).
bool mode_switch_area(engine::World& world, engine::GuiState& gui, bool pack_mode, bool busy);
void mode_switch(engine::World& world, engine::GuiState& gui, bool enabled, bool pack_mode, bool& picked);
// The bottom panel is 58 points high, 88 when the window is narrower than 900.
float bottom_panel_height(float window_width);

// ---- side panel and properties pane (ui_side_panel.cpp, ui_properties.cpp)

// Everything the properties pane reads or changes in one pass.
struct PaneContext {
    engine::GuiState& gui;
    case_::CaseScene& scene;
    history::History& history;
    truck_delete::DeleteTruckUi& delete_truck;
    packs::PackUi& pack_ui;
    std::optional<case_::DimensionError>& dimension_error;
    const std::vector<std::uint64_t>& selected;  // ascending indices of the selected placed cases
    bool imperial = false;
    bool tape_busy = false;    // tape measure active or ended in this pass
    bool move_active = false;  // a snapped move has a moving set
    bool bar_move_active = false;
    bool gizmo_busy = false;
    bool interaction = false;  // an interaction is in progress
    bool context_menu_open = false;
    bool dark = true;  // which palette the error colour comes from
    // What the catalogue's clicks start: the snapped move, with the camera
    // that chooses its drag plane.
    snapped_move::SnappedMove* move = nullptr;
    const engine::GlobalTransform* camera = nullptr;
    inventory::InventoryUi* inventory = nullptr;  // for the Case options popup's inventory entry

    bool tool_active() const { return move_active || bar_move_active || gizmo_busy; }
};

void case_pane(PaneContext& pane, libraries::Libraries& libs, std::string& catalogue_search);
void properties_section(PaneContext& pane);
// The heading over the properties pane, by what is selected.
std::string_view properties_heading(const case_::CaseScene& scene, const std::vector<std::uint64_t>& selected);
void properties_pane(PaneContext& pane);

// The message of the last rejected truck resize and the truck it belongs to,
// kept in the GUI memory until an accepted resize changes one of the sizes
// it refused, the row of one of them begins a new entry, or another truck
// (or nothing) is selected: a length refused when Tab left it stays in view
// while the width and height after it are typed and taken. It names a truck
// by index, so it goes with the document, the pack and the truck list it was
// made in.
struct TruckResizeError {
    std::uint64_t truck = 0;
    std::string message;
    std::uint8_t components = 0b111;  // truck::kWidthBit and so on: what the refused edit changed
};
inline constexpr engine::UiId kTruckResizeErrorId = engine::ui_id("truck_resize_error");
const std::string* truck_resize_error(engine::GuiState& gui, std::uint64_t truck);
void clear_truck_resize_error(engine::GuiState& gui);

}  // namespace ui
