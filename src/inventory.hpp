// The inventory editor's records and logic: the waiting cases of the active
// pack edited as a draft of rows with quantities, the merge rule that folds
// equal cases into one row, saving the draft back as one undo step, and the
// last-stage system that runs the CSV import and export of the draft.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "case_.hpp"
#include "engine/world.hpp"
#include "history.hpp"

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

    bool operator==(const InventoryUi&) const = default;
};

// Whether two cases belong in one row: the same kind of case standing the
// same way (rotation times the tip turn when tipped, compared per component).
bool row_equal(const case_::CaseRecord& a, const case_::CaseRecord& b);

// Rows from waiting cases in their order: each case adds 1 to the first
// row-equal row, or starts a new row that is a full copy of it.
std::vector<InventoryRow> build_inventory_rows(const std::vector<case_::CaseRecord>& waiting);

// The waiting list a draft saves to: each row's case repeated `quantity`
// times in row order, a blank category (Unicode white space only) saved as
// "Uncategorised".
std::vector<case_::CaseRecord> expand_inventory_rows(const std::vector<InventoryRow>& rows);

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
void edit_case_inventory_menu_item(InventoryUi& inventory, const case_::CaseScene& scene,
                                   std::size_t current_library);

// Last-stage system: takes the one-shot import and export requests of the
// editor and runs them through the native file dialogs, on the main thread.
void csv_dialog(engine::World& world);

}  // namespace inventory
