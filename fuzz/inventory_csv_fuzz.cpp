// Fuzz target for the inventory CSV reader: any bytes give rows or one
// message, every row's quantity is within 1..10000, and rows that read back
// are written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "inventory/inventory_csv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto rows = inventory_csv::import_rows(text);
    if (!rows.value) return 0;
    for (const auto& row : *rows.value) {
        if (row.quantity < 1 || row.quantity > 10000) {
            std::fprintf(stderr, "quantity %llu read\n", static_cast<unsigned long long>(row.quantity));
            std::abort();
        }
    }
    const auto again = inventory_csv::import_rows(inventory_csv::write_inventory_csv(*rows.value));
    if (!again.value || *again.value != *rows.value) {
        std::fprintf(stderr, "written rows read back %s\n", again.value ? "differently" : again.error.c_str());
        std::abort();
    }
    return 0;
}
