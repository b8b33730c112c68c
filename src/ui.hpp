// The main window: the hub system that runs every frame's UI, the interaction
// modes and the modal windows in their fixed order, and the small shared UI
// pieces (modal frame and heading, the error modal, the case row, the 3D
// view's area).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "case_.hpp"
#include "engine/gui.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/world.hpp"
#include "packs.hpp"
#include "truck_delete.hpp"

namespace ui {

// Per-system state of the main UI.
struct ItemUiLocal {
    bool fonts_installed = false;
    std::string catalogue_search;
    // The last rejected case-size edit: the selection it was made for and its message.
    std::optional<case_::DimensionError> dimension_error;
    std::uint64_t seen_load_counter = 0;
    bool about_open = false;
    packs::PackUi pack_ui;  // the New pack dialog and the pack rename buffer
    truck_delete::DeleteTruckUi delete_truck;  // "Cannot delete truck" and "Delete truck?"
};

enum class UndoRequest : std::uint8_t { Undo = 0, Redo = 1, None = 2 };

// UI-pass system, second in the chain.
void item_ui(engine::World& world, ItemUiLocal& local);

// ---- shared pieces

inline constexpr engine::UiId kCasePaneId = engine::ui_id("case_pane");
inline constexpr float kCasePaneDefaultWidth = 340.0f;

// Every modal window of the program has this frame.
engine::ModalDesc modal_for_id(engine::GuiState& gui, std::string_view id_text);
// The title at size 19 in the strong text colour, then 8 points of space.
void modal_heading(engine::GuiState& gui, std::string_view title);
// "Unable to complete action": closed only by its "OK" button.
void document_error_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, const std::string& error,
                               std::optional<std::string>& error_slot);
void document_error_modal(engine::GuiState& gui, const std::string& error, std::optional<std::string>& error_slot);
// The "new_pack" modal with the New pack dialog as its content.
struct NewPackModalResponse {
    bool create = false;
    bool cancel = false;
    bool should_close = false;  // Escape, or a click on the backdrop
};
NewPackModalResponse new_pack_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, packs::PackUi& pack_ui,
                                         const case_::CaseScene& scene);
// One case type as a 34-point clickable line; returns whether it was clicked.
bool case_row(engine::GuiState& gui, const case_::CaseRecord& record, std::uint64_t count);
// The hover text of a case row.
std::string case_row_hover_text(const case_::CaseRecord& record, bool imperial);

// The area of the 3D view: what the top and bottom panels leave, less the
// remembered width of the side panel, never narrower than 180 points.
engine::UiRect view_area_rect(engine::GuiState& gui);
void remember_case_pane_width(engine::GuiState& gui, float left, float right);
// The bottom panel's content: the status line's base record of this pass.
void show_mode_hints(engine::GuiState& gui, const case_::CaseScene& scene, const engine::Layer& layer,
                     const engine::UiRect& panel);
bool key_pressed_plain(engine::GuiState& gui, engine::Key key);

// The top menu bar and its menus.
void top_bar(engine::World& world, bool busy);

}  // namespace ui
