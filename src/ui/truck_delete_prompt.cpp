// The two windows of a truck deletion: "Cannot delete truck" with its "OK",
// Enter and Escape, and "Delete truck?" with its wording by mode, its
// buttons, Enter and Escape.
#include "ui/truck_delete_prompt.hpp"

#include <imgui.h>

#include "base/name_clip.hpp"
#include "engine/input.hpp"
#include "kit/widgets.hpp"

namespace truck_delete {

namespace {

constexpr const char* kPackModeText =
    "This truck will be removed from all packs. Its cases will return to inventory in each pack, and its load bars "
    "will be removed.";
constexpr const char* kPlanModeText =
    "This truck and its load bars will be deleted from this plan. Its cases will be deleted from shared inventory.";

}  // namespace

void cannot_delete_truck_body(engine::GuiState& gui, const std::string& message,
                              std::optional<std::string>& error_slot) {
    widgets::modal_heading(gui, "Cannot delete truck");
    ImGui::TextUnformatted(message.data(), message.data() + message.size());
    const bool ok = ImGui::Button("OK");
    // Taken here, so the modal frame never reads it as a close request.
    const bool escape = gui.input.consume_key(engine::Key::Escape, engine::Modifiers{});
    if (ok || escape) error_slot.reset();
}

void cannot_delete_truck_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, const std::string& message,
                                    std::optional<std::string>& error_slot) {
    // A click on the backdrop does not close it: only "OK", Enter (which
    // presses it) and Escape do.
    const bool enter = widgets::consume_enter(gui);
    engine::show_modal(gui, modal, [&] { cannot_delete_truck_body(gui, message, error_slot); });
    if (enter) error_slot.reset();
}

DeleteTruckReport delete_truck_buttons(engine::GuiState& gui) {
    DeleteTruckReport report;
    report.cancel = ImGui::Button("Cancel");
    ImGui::SameLine();
    report.delete_truck = ImGui::Button("Delete truck");
    if (gui.input.consume_key(engine::Key::Escape, engine::Modifiers{})) report.cancel = true;
    return report;
}

DeleteTruckReport delete_truck_dialog(engine::GuiState& gui, std::uint64_t truck, bool pack_mode,
                                      const std::vector<case_::TruckRecord>& trucks) {
    widgets::modal_heading(gui, "Delete truck?");
    if (truck < trucks.size()) {
        const std::string name = name_clip::shown(trucks[truck].name);
        ImGui::TextUnformatted(name.data(), name.data() + name.size());
    }
    ImGui::TextUnformatted(pack_mode ? kPackModeText : kPlanModeText);
    return delete_truck_buttons(gui);
}

DeleteTruckReport delete_truck_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, std::uint64_t truck,
                                          bool pack_mode, const std::vector<case_::TruckRecord>& trucks) {
    engine::ModalDesc desc = modal;
    desc.width = 360.0f;
    DeleteTruckReport report;
    // A click on the backdrop does not answer the question; Enter answers
    // "Delete truck", as a click on it does.
    const bool enter = widgets::consume_enter(gui);
    engine::show_modal(gui, desc, [&] { report = delete_truck_dialog(gui, truck, pack_mode, trucks); });
    if (enter && !report.cancel) report.delete_truck = true;
    return report;
}

}  // namespace truck_delete
