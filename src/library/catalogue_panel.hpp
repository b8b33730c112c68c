// The catalogue in the side panel: the current library's prefabs, the
// waiting cases of the pack and, in Plan mode, the library's templates, in
// collapsing sections by category. A click on a case row starts placing that
// case with the pointer; a click on a prefab places all its cases as a group.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "library/catalogue_rows.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"

namespace catalogue {

// What the catalogue borrows for one frame.
struct CatalogueContext {
    engine::GuiState& gui;
    case_::CaseScene& scene;
    history::History& history;
    snapped_move::SnappedMove& move;
    const libraries::Libraries& libs;
    std::string& search;  // the main UI's catalogue search text
    const engine::GlobalTransform* camera = nullptr;
    bool interaction = false;        // a move, drag, bar move or tape measure runs or ended this pass
    bool context_menu_open = false;  // the selection's context menu
    // The walkthrough: its current step while one runs, and the case it
    // returned to the inventory (the one it asks the user to place again).
    std::optional<std::uint32_t> walkthrough_step;
    std::optional<case_::CaseRecord> returned_case;
};

// The scroll area's content: the whole catalogue for this frame.
void catalogue_scroll_body(CatalogueContext& c);
void catalogue_panel(CatalogueContext& c);

// The rows of one category section: places `begin` to `end` of `shown`
// (indices into `rows`; none: `rows` themselves).
void catalogue_case_button(CatalogueContext& c, const std::vector<CatalogueRow>& rows,
                           const std::vector<std::uint32_t>* shown, std::size_t begin, std::size_t end);
// One button per prefab, "{name} · {n} cases".
void place_prefab_button(CatalogueContext& c, const std::vector<const libraries::Prefab*>& prefabs);

// What a click on a row does: takes the waiting case, or copies the row's
// case (the template as library_row_case makes it), and starts its snapped
// move. The history step comes first, so
// the placement is an undo step of its own. Returns whether a move started.
bool place_catalogue_row(CatalogueContext& c, const CatalogueRow& row);
// What a click on a prefab does: its cases become one new group (the open
// group when one is open) that follows the pointer, matching waiting cases
// used up first. Returns whether a move started.
bool place_prefab(CatalogueContext& c, const libraries::Prefab& prefab);

// "Stage left · 3 cases".
std::string prefab_button_label(const libraries::Prefab& prefab);

}  // namespace catalogue
