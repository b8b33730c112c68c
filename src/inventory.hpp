// The inventory editor: waiting cases as rows with quantities, and the CSV
// import and export behind it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "case_.hpp"
#include "engine/world.hpp"

namespace inventory {

struct InventoryRow {
    case_::CaseRecord case_record;
    std::uint64_t quantity = 1;
};

struct InventoryUi {
    std::optional<std::vector<InventoryRow>> draft;
    std::string status;
    std::size_t library = 0;
    bool csv_page = false;
    bool import_request = false;
    bool export_request = false;
};

// Last-stage system: opens the CSV file dialogs asked for by the editor.
void csv_dialog(engine::World& world);

}  // namespace inventory
