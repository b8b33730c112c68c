// Pieces of the main window: the error modal and the bottom panel's content.
#include <utility>

#include <imgui.h>

#include "engine/gui_widgets.hpp"
#include "kit/status.hpp"
#include "kit/widgets.hpp"
#include "ui/ui.hpp"

namespace ui {

// Returns true only in the frame the second button is pressed; a null `second_button` leaves "OK"
// alone. Either button empties `error_slot`. `error` may refer to the string inside that slot, so
// it is drawn first and must not be read after a reset.
bool document_error_modal(engine::GuiState& gui, const std::string& error, std::optional<std::string>& error_slot,
                          const char* second_button) {
    widgets::modal_heading(gui, "Unable to complete action");
    ImGui::TextWrapped("%s", error.c_str());
    ImGui::Separator();
    if (ImGui::Button("OK")) error_slot.reset();
    if (!second_button) return false;
    ImGui::SameLine();
    if (!ImGui::Button(second_button)) return false;
    error_slot.reset();
    return true;
}

bool document_error_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, const std::string& error,
                               std::optional<std::string>& error_slot, const char* second_button) {
    engine::ModalDesc desc = modal;
    desc.width = 360.0f;
    // Neither Escape nor a backdrop click closes it: only its buttons do,
    // and Enter, which presses "OK".
    const bool enter = widgets::consume_enter(gui);
    bool second = false;
    engine::show_modal(gui, desc, [&] { second = document_error_modal(gui, error, error_slot, second_button); });
    // Enter is taken before the modal is drawn but acted on only here, once the text has been
    // shown. If the second button was pressed in the same frame, its answer stands and the slot is
    // already empty.
    if (enter && !second) error_slot.reset();
    return second;
}

void show_mode_hints(engine::GuiState& gui, const case_::CaseScene& scene, const engine::Layer& layer,
                     const engine::UiRect& panel) {
    status::StatusLine line;
    if (scene.pack_mode) {
        line.title = "Pack";
        line.message = "Choose a waiting case to place in the truck.";
        line.hint = "M: move | C: copy | Escape: cancel | Home: fit view";
    } else {
        line.title = "Plan";
        line.message = "Add a case from the library or choose New case.";
        line.hint = "N: new case | M: move | C: copy | Home: fit view";
    }
    line.layer = layer;
    // Inset by 4 points on each side: a panel from x 0 to 200 gives a line from 4 to 196.
    line.rect = {panel.min_x + 4.0f, panel.min_y + 4.0f, panel.max_x - 4.0f, panel.max_y - 4.0f};
    // Stamps the line with the pass that produced it.
    line.pass = gui.pass;
    status::store_status_line(gui, std::move(line));
}

bool key_pressed_plain(engine::GuiState& gui, engine::Key key) { return gui.input.key_pressed_plain(key); }

}  // namespace ui
