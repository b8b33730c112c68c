// The inventory editor's records and logic: the waiting cases of the active
// pack edited as a draft of rows with quantities, the merge rule that folds
// equal cases into one row, saving the draft back as one undo step, and the
// last-stage system that runs the CSV import and export of the draft.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <span>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "engine/world.hpp"
#include "library/catalogue_search.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"

namespace inventory {

// One row of the draft: a case and how many equal waiting cases it stands for.
struct InventoryRow {
    case_::CaseRecord case_;     // saved unchanged, group, position and rotation included
    std::uint64_t quantity = 1;  // may exceed what the editor lets the user type

    bool operator==(const InventoryRow&) const = default;
};

struct InventoryUi {
    std::string search;                              // the library panel's search text
    std::optional<std::vector<InventoryRow>> draft;  // present exactly while the editor is open
    std::optional<std::string> status;               // status or error line of the CSV actions
    std::size_t library = 0;                         // library shown beside the table
    std::uint64_t csv_exports = 0;                   // successful exports since the document loaded
    std::uint64_t custom_rows_added = 0;             // rows added by "Add custom case"
    std::uint64_t library_rows_added = 0;            // cases added from the library panel
    bool csv_page = false;                           // the import page replaces the table
    bool import_requested = false;                   // one-shot, taken by csv_dialog
    bool export_requested = false;                   // one-shot, taken by csv_dialog
    bool confirm_discard = false;                    // "Discard changes?" is asked above the editor

    bool operator==(const InventoryUi&) const = default;
};

// Rows from waiting cases in their order: each case adds 1 to the first
// case_::row_equal row, or starts a new row that is a full copy of it.
std::vector<InventoryRow> build_inventory_rows(const std::vector<case_::CaseRecord>& waiting);

// The waiting list a draft saves to: each row's case repeated `quantity`
// times in row order, a blank category (Unicode white space only) saved as
// "Uncategorised".
std::vector<case_::CaseRecord> expand_inventory_rows(const std::vector<InventoryRow>& rows);

// Whether saving `rows` would change `waiting` as the editor shows it: the
// rows the saved list would make (equal cases merged wherever they stand)
// differ from those `waiting` makes. What the editor asks about before
// Escape or a click beside it throws the draft away.
bool draft_changes_waiting(const std::vector<InventoryRow>& rows, const std::vector<case_::CaseRecord>& waiting);

// Opens the editor on the active pack's waiting cases, dropping any old draft.
void open_editor(InventoryUi& inventory, const case_::CaseScene& scene, std::size_t current_library);

// "Save inventory": takes the draft and replaces the waiting cases by its
// expansion as one undo entry; a change pending before it is committed on
// its own first. Returns true when the new waiting list is not empty (the
// walkthrough counts that as the inventory saved). Without a draft nothing
// happens and the result is false.
bool save_inventory(InventoryUi& inventory, case_::CaseScene& scene, history::History& history);

// "Cancel", Escape or a click outside: the draft is dropped, nothing else.
void cancel_inventory(InventoryUi& inventory);

// The menu item "Edit case inventory…" in the current menu or popup; a click
// opens the editor. Its rectangle is the anchor of walkthrough step 3.
void edit_case_inventory_menu_item(InventoryUi& inventory, const case_::CaseScene& scene, std::size_t current_library);

// ---------------------------------------------------------------------------
// The editor window (inventory_editor.cpp), its library panel
// (inventory_library.cpp) and its table rows (inventory_rows.cpp)

// The sizes the window works out from the screen each frame.
struct EditorLayout {
    bool narrow = false;        // a walkthrough runs on a screen below 1200 points: the window sits low
    float window_width = 0.0f;  // the body's exact width
    float area_height = 0.0f;   // height of the table side and the library side
};
EditorLayout editor_layout(float screen_width, float screen_height, bool tutorial_running, bool csv_page);
// The library side's width for the width available in the window.
float library_width(float available);

// What the window's pieces share in one frame.
struct EditorFrame {
    engine::GuiState& gui;
    InventoryUi& inventory;
    std::vector<InventoryRow>& draft;
    const case_::CaseScene& scene;
    const libraries::Libraries& libraries;
    EditorLayout layout;
    float library_width = 0.0f;
    float table_width = 0.0f;
    bool save_clicked = false;
    bool cancel_clicked = false;
};

// Shows the modal "case_inventory_editor" while the draft exists, then saves
// or drops the draft as its buttons, Escape or a click outside ask. Returns
// whether the editor was open in this frame (the main pass then ends).
bool inventory_editor_window(InventoryUi& inventory, engine::GuiState& gui, case_::CaseScene& scene,
                             const libraries::Libraries& libraries, history::History& history);
void inventory_window_body(EditorFrame& frame);
void inventory_editor_columns(EditorFrame& frame);
void inventory_editor_body(EditorFrame& frame);
void inventory_table(EditorFrame& frame, std::vector<InventoryRow>& rows, float width,
                     std::optional<std::size_t>& pending_removal);
void inventory_table_header(bool imperial);
std::optional<std::string> inventory_table_body(std::vector<InventoryRow>& rows,
                                                std::optional<std::size_t>& pending_removal, bool imperial);

struct SaveCancel {
    bool save = false;
    bool cancel = false;
};
SaveCancel save_inventory_buttons();
void csv_buttons(InventoryUi& inventory);
void csv_import_page(InventoryUi& inventory);
void csv_format_help(engine::GuiState& gui);

// "{n} placed · {m} waiting": the placed cases of the pack and what the
// draft would leave waiting.
std::string counts_label(const case_::CaseScene& scene, const std::vector<InventoryRow>& draft);

// The library side: the library choice, the search and the case list.
void library_side(EditorFrame& frame);
void inventory_library_panel(EditorFrame& frame);
void library_choice_list(InventoryUi& inventory, const libraries::Libraries& libraries);
void library_case_list_area(EditorFrame& frame);
void library_case_list(EditorFrame& frame);
void library_case_click_to_add(EditorFrame& frame, std::span<catalogue::CatalogueRow> rows);
// One row of a section: its count, the row, its hover text and its click.
void library_case_row(EditorFrame& frame, catalogue::CatalogueRow& row, bool hint);

// The waiting case a library row's case becomes (the template within the
// case limits, catalogue::library_row_case): its kind in its start
// orientation, unplaced, ungrouped, unselected.
case_::CaseRecord case_from_template(const case_::CaseRecord& templ);
// A click on a library row's case: one more on the first row-equal draft
// row that has room (quantity up to 9999), else a new row; `separate`
// always appends.
void add_library_case(InventoryUi& inventory, const case_::CaseRecord& templ, bool separate);
// Placed cases of the template's kind plus the draft's quantities of it.
std::uint64_t library_case_count(const case_::CaseRecord& templ, const case_::CaseScene& scene,
                                 const std::vector<InventoryRow>& draft);

// One row of the table: its eleven cells edit the draft row in place, sizes
// in the unit `imperial` names; the Remove button only marks the row in
// `pending_removal`. A Qty or size cell that refused a typed text that is no
// number (the value stays as it was) gives the reason, for the status line.
std::optional<std::string> inventory_table_rows(std::vector<InventoryRow>& rows,
                                                std::optional<std::size_t>& pending_removal, std::size_t row,
                                                bool imperial);

// What the CSV page says when a file would make the project too large to
// save and open again; nothing is imported then.
inline constexpr const char* kImportTooLarge =
    "This file would make the project too large to save and open again: a project holds at most "
    "1,000,000 cases, trucks, load bars and packs, with 64 MB of names and categories. Nothing was imported.";

// Appends the cases of the CSV file at `path` to the open draft and says how
// it went in `status`; a file that cannot be read, does not parse, would
// take the project (`scene` and its other packs) past what a project may
// hold once the draft is saved, or does not fit in memory changes nothing.
void import_csv_file(InventoryUi& inventory, const case_::CaseScene& scene, const std::filesystem::path& path);

// Last-stage system: takes the one-shot import and export requests of the
// editor and runs them through the native file dialogs, on the main thread.
void csv_dialog(engine::World& world);

}  // namespace inventory
