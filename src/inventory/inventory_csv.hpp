// The inventory CSV: the quantity column read beside the case columns, the
// import of a file's bytes into draft rows, and the writer of the export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/csv.hpp"
#include "inventory/inventory.hpp"
#include "library/libraries.hpp"

namespace inventory_csv {

inline constexpr std::string_view kHeader =
    "name,category,quantity,width,depth,height,colour,start_tipped,casters,model";

// Lowest and highest quantity a file may give one case.
inline constexpr std::uint64_t kMinQuantity = 1;
inline constexpr std::uint64_t kMaxQuantity = 10000;

// The program's CSV tokeniser (see csv.hpp), under the name the inventory
// code has always used.
using CsvReader = csv::Reader;

// Either a value or one message.
template <class T>
struct Result {
    std::optional<T> value;
    std::string error;  // set exactly when value is none
};

// The first header field that occurs more than once (trimmed, byte-equal,
// letter case counting), whether or not anything reads that column.
std::optional<std::string> duplicate_column(const std::vector<std::string>& header);

// One quantity per record: 1 for every record without a "quantity" column,
// else the field as a whole number from 1 to 10000 ("+7" is 7). Stops at the
// first header error, duplicate column, unreadable record or bad quantity,
// and with inventory::kImportTooLarge as soon as the quantities add up to
// more than `most_cases`.
Result<std::vector<std::uint64_t>> read_quantities(
    std::string_view text, std::uint64_t most_cases = std::numeric_limits<std::uint64_t>::max());

// What reads the case columns: catalogue::parse_case_csv in the program.
using CaseParser = std::function<catalogue::ParseResult(std::string_view text, bool unique_names)>;

// The rows a file adds to the draft, in file order: the quantity pass first,
// then the case columns (names need not be unique). The first error wins;
// more than `most_cases` cases in all stop the quantity pass there.
Result<std::vector<inventory::InventoryRow>> import_rows(
    std::string_view text, const CaseParser& parse_cases,
    std::uint64_t most_cases = std::numeric_limits<std::uint64_t>::max());
Result<std::vector<inventory::InventoryRow>> import_rows(
    std::string_view text, std::uint64_t most_cases = std::numeric_limits<std::uint64_t>::max());

// A size in millimetres as the export writes it: metres x 1000 in single
// precision, the shortest text that reads back to that float, no exponent.
std::string millimetres_text(float metres);

// The export's text: the header, then one record per row, each ending in LF.
std::string write_inventory_csv(const std::vector<inventory::InventoryRow>& rows);

// The path with ".csv" added when its file name has no "." after its first
// character ("stock" and ".stock" gain it, "stock.txt" and "stock." do not).
std::filesystem::path with_csv_extension(const std::filesystem::path& path);

}  // namespace inventory_csv
