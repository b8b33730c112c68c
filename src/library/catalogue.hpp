// The case-list CSV: the one text format for lists of case types, read for
// the compiled-in libraries, for a CSV imported as a library and for the case
// columns of the inventory CSV. The whole text becomes a list of templates or
// one message; nothing partial is ever returned.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_records.hpp"

namespace catalogue {

// A parsed list, or the first failure's message.
struct ParseResult {
    std::vector<case_::CaseRecord> cases;
    std::optional<std::string> error;  // set: `cases` is empty
    bool too_many = false;             // the text holds more than `most_cases` cases (`error` says so)
};

// Parses a case-list CSV text (UTF-8, header row first). With `unique_names`
// every name must be non-blank and differ from all earlier names. A text of
// more than `most_cases` cases fails as soon as the one past it is read.
ParseResult parse_case_csv(std::string_view text, bool unique_names,
                           std::size_t most_cases = std::numeric_limits<std::size_t>::max());

// The header that equals `column` when exactly one does; none when no header
// or several do.
std::optional<std::size_t> required_column_index(const std::vector<std::string>& headers, std::string_view column);

// Where each column of a case-list CSV sits in a record.
struct CaseColumns {
    std::size_t name = 0;
    std::size_t width = 0;
    std::size_t depth = 0;
    std::size_t height = 0;
    std::size_t colour = 0;
    std::size_t start_tipped = 0;
    std::size_t casters = 0;
    std::optional<std::size_t> category;  // "category", else "group"
    std::optional<std::size_t> model;
};

// One data record (fields already trimmed) as a template case, or the
// message of its first failing field. `row` is the record's row number.
// The unique-name rule needs the earlier records and is the caller's.
struct RowResult {
    std::optional<case_::CaseRecord> record;
    std::string error;
};
RowResult parse_case_row(const std::vector<std::string>& fields, const CaseColumns& columns, std::size_t row);

// The compiled-in starter library and the older built-in library.
std::string_view starter_case_csv();
std::string_view legacy_case_csv();

}  // namespace catalogue
