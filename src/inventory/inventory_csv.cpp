// The inventory CSV reader, quantity pass, import and writer. Everything here
// works on bytes in memory; the dialogs and the files are the caller's.
#include "inventory/inventory_csv.hpp"
#include "base/utf8.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace inventory_csv {
namespace {

// The index counts records after the header from zero, and the header is row 1, so index 0 is
// reported as "CSV row 2". Records are counted, not text lines, so a quoted line break does not
// advance the number.
std::string row_prefix(std::size_t record_index) { return "CSV row " + std::to_string(record_index + 2) + ": "; }

}  // namespace

std::optional<std::string> duplicate_column(const std::vector<std::string>& header) {
    // Each name is compared with those after it, so the leftmost repeated column is reported:
    // a,b,b,a gives "a". Two blank names count as a duplicate too.
    for (std::size_t i = 0; i < header.size(); ++i)
        for (std::size_t j = i + 1; j < header.size(); ++j)
            if (header[i] == header[j]) return header[i];
    return std::nullopt;
}

namespace {

// "+7" and "7" are 7; a sign "-", a point, inner spaces or an overflow fail.
std::optional<std::uint64_t> whole_quantity(std::string_view field) {
    // Only one plus is dropped: "++7" then fails the digit check, and a lone "+" becomes empty and
    // fails below.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    for (char c : field)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // A string of digits can still exceed 64 bits, which from_chars reports through ec.
    if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    // Zero parses as a number but is refused here, while leading zeros pass: "007" is 7.
    if (value < kMinQuantity || value > kMaxQuantity) return std::nullopt;
    return value;
}

}  // namespace

Result<std::vector<std::uint64_t>> read_quantities(std::string_view text, std::uint64_t most_cases) {
    if (csv::semicolon_separated(text)) return {std::nullopt, std::string(csv::kSemicolonMessage)};
    CsvReader reader(text);
    std::vector<std::string> header;
    // With no first record the header stays empty, which has neither a duplicate nor a quantity
    // column.
    if (auto first = reader.next()) {
        if (first->error) return {std::nullopt, *first->error};
        header = std::move(first->fields);
    }
    // This must come before the column search below, which keeps the last match and relies on
    // there being at most one.
    if (auto column = duplicate_column(header)) return {std::nullopt, "Duplicate '" + *column + "' column."};

    std::optional<std::size_t> quantity_column;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == "quantity") quantity_column = i;

    std::vector<std::uint64_t> quantities;
    // A file past the limit is refused where it passes it: the rest of it
    // is never read, nor are its case columns.
    std::uint64_t cases = 0;
    while (auto record = reader.next()) {
        // Each accepted record adds exactly one quantity, so the size so far is the index of the
        // current record.
        const std::size_t index = quantities.size();
        if (record->error) return {std::nullopt, row_prefix(index) + *record->error};
        std::uint64_t quantity = 1;
        if (quantity_column) {
            const auto field = whole_quantity(record->fields[*quantity_column]);
            if (!field) return {std::nullopt, row_prefix(index) + "quantity must be a whole number from 1 to 10000."};
            quantity = *field;
        }
        cases += quantity;  // at most 10000 a record: no overflow before the limit
        // Reaching the limit exactly is allowed: with a limit of 5, quantities 3 and 2 pass, and a
        // further 1 makes 6 and is refused.
        if (cases > most_cases) return {std::nullopt, inventory::kImportTooLarge};
        quantities.push_back(quantity);
    }
    return {std::move(quantities), {}};
}

Result<std::vector<inventory::InventoryRow>> import_rows(std::string_view text, const CaseParser& parse_cases,
                                                         std::uint64_t most_cases) {
    // Running this pass first means that a file over the limit is refused before the case parser
    // builds anything from it.
    auto quantities = read_quantities(text, most_cases);
    if (!quantities.value) return {std::nullopt, std::move(quantities.error)};
    auto parsed = parse_cases(text, false);
    if (parsed.error) return {std::nullopt, std::move(*parsed.error)};
    // Both passes read the same records, so the counts agree; should they
    // ever not, pairing them would give cases the wrong quantities.
    if (parsed.cases.size() != quantities.value->size()) {
        return {std::nullopt, "Cannot import CSV: " + std::to_string(parsed.cases.size()) + " cases were read from " +
                                  std::to_string(quantities.value->size()) + " records."};
    }
    std::vector<inventory::InventoryRow> rows;
    rows.reserve(parsed.cases.size());
    // Cases and quantities are matched by position alone, which is why the counts must be equal
    // before this loop.
    for (std::size_t i = 0; i < parsed.cases.size(); ++i)
        rows.push_back({std::move(parsed.cases[i]), (*quantities.value)[i]});
    return {std::move(rows), {}};
}

Result<std::vector<inventory::InventoryRow>> import_rows(std::string_view text, std::uint64_t most_cases) {
    return import_rows(
        text, [](std::string_view t, bool unique) { return catalogue::parse_case_csv(t, unique); }, most_cases);
}

std::string millimetres_text(float metres) {
    // Staying in float keeps the text short: 0.6f gives 600, where a double product would show the
    // float's rounding error as extra decimals.
    const float millimetres = metres * 1000.0f;
    char buffer[64];
    // to_chars ignores the locale, so the decimal separator is a point and cannot split a field as
    // a comma would. It writes no terminator, hence the string is built from both ends.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, millimetres, std::chars_format::fixed);
    if (ec != std::errc{}) return {};
    return std::string(buffer, end);
}

namespace {

void append_field(std::string& out, std::string_view field) {
    // Only a comma, quote, CR or LF forces quoting; other text is written unchanged.
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        // A quote inside a quoted field is doubled, so 19" rack becomes "19"" rack".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string write_inventory_csv(const std::vector<inventory::InventoryRow>& rows) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& row : rows) {
        const case_::CaseRecord& c = row.case_;
        // An unnamed case is written as an empty first field, keeping the later columns in place.
        append_field(out, c.preset_name ? std::string_view(*c.preset_name) : std::string_view());
        out += ',';
        append_field(out, c.category);
        // Values are written by position, so this order must match kHeader; a new column needs a
        // change in both.
        out += ',' + std::to_string(row.quantity);
        out += ',' + millimetres_text(c.width);
        out += ',' + millimetres_text(c.depth);
        out += ',' + millimetres_text(c.height);
        out += ',';
        out += case_::colour_label(c.colour);
        out += c.start_tipped ? ",1" : ",0";
        out += c.casters ? ",1" : ",0";
        out += ',' + std::to_string(c.model);
        out += '\n';
    }
    return out;
}

std::filesystem::path with_csv_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // The name is empty when the path ends in a separator, and such a path is returned unchanged.
    if (name.empty() || name.find('.', 1) != std::string::npos) return path;
    std::filesystem::path out = path;
    // += extends the file name itself, where /= would add a new path component.
    out += ".csv";
    return out;
}

}  // namespace inventory_csv
