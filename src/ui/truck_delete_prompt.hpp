// The two windows of a truck deletion in the main UI: "Delete truck?", which
// asks before a truck that holds something goes, and "Cannot delete truck",
// which gives the reason a deletion was refused. What they ask about and
// what the answer does are the document's (document/truck_delete.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/gui.hpp"
#include "engine/gui_widgets.hpp"
#include "model/case_records.hpp"

namespace truck_delete {

// What the "Delete truck?" window reports to the main UI in one pass.
struct DeleteTruckReport {
    bool cancel = false;        // "Cancel" or Escape
    bool delete_truck = false;  // "Delete truck"
};

// "Cannot delete truck" (modal id "delete_truck_error"): "OK" or Escape
// clears `error_slot`.
void cannot_delete_truck_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, const std::string& message,
                                    std::optional<std::string>& error_slot);
void cannot_delete_truck_body(engine::GuiState& gui, const std::string& message,
                              std::optional<std::string>& error_slot);

// "Delete truck?" (modal id "delete_truck") for the live truck `truck`; the
// wording follows the mode.
DeleteTruckReport delete_truck_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, std::uint64_t truck,
                                          bool pack_mode, const std::vector<case_::TruckRecord>& trucks);
DeleteTruckReport delete_truck_dialog(engine::GuiState& gui, std::uint64_t truck, bool pack_mode,
                                      const std::vector<case_::TruckRecord>& trucks);
DeleteTruckReport delete_truck_buttons(engine::GuiState& gui);

}  // namespace truck_delete
