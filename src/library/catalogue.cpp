// The case-list CSV reader and the compiled-in case lists.
#include "library/catalogue.hpp"

#include "base/csv.hpp"
#include "base/text.hpp"
#include "model/case_limits.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <span>
#include <unordered_set>

#include <haulvane_data.hpp>

namespace catalogue {

namespace {

// ---------------------------------------------------------------------------
// Field values

// A decimal number: optional sign, digits with an optional point, optional
// exponent. None for anything else or a value out of single range.
std::optional<float> decimal_float(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "+" do not. Empty text also ends here, before s[0] is read below.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    // Anything left over, such as the unit in "12mm", refuses the field. Since the scan accepts
    // only digits, signs, a point and an exponent, the "inf" and "nan" that from_chars would read
    // never reach it.
    if (i != s.size()) return std::nullopt;
    // from_chars takes no leading '+'.
    const std::size_t start = (s[0] == '+') ? 1 : 0;
    float value = 0.0f;
    const auto r = std::from_chars(s.data() + start, s.data() + s.size(), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for single precision: zero, which the size rule refuses.
        // Too large: infinite, refused too.
        return 0.0f;
    }
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

// A size in millimetres as metres, when within the case limits: a size a
// project could not be saved with is refused here, where the row is named,
// not at every later save.
std::optional<float> size_in_metres(std::string_view s) {
    const auto mm = decimal_float(s);
    if (!mm) return std::nullopt;
    // The text "1200" becomes 1.2. The limits are checked on the metres that will be stored, and
    // an unreadable number and a size outside the limits end in the same empty result.
    const float metres = *mm / 1000.0f;
    if (!case_limits::size_ok(metres)) return std::nullopt;
    return metres;
}

// Only the exact characters count: "true", "01" and an empty field are refused.
std::optional<bool> flag(std::string_view s) {
    if (s == "0") return false;
    if (s == "1") return true;
    return std::nullopt;
}

std::optional<case_::CaseModel> model_number(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size()) return std::nullopt;
    // Checking every character after the sign refuses "2.0", and also "+-1", which would otherwise
    // be read as -1 once the plus is skipped.
    for (std::size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
    // from_chars reads '-' but not '+'.
    const std::size_t start = (s[0] == '+') ? 1 : 0;
    std::int64_t value = 0;
    const auto r = std::from_chars(s.data() + start, s.data() + s.size(), value);
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
    // The range is checked before the cast, so the enum never holds a number without a model. "-0"
    // reads as 0 and is accepted.
    if (value < 0 || value >= static_cast<std::int64_t>(case_::kModelCount)) return std::nullopt;
    return static_cast<case_::CaseModel>(value);
}

// Tries each colour's display label in enum order, so the file uses the same words as the case
// row's hover text, in any ASCII letter case.
std::optional<case_::CaseColour> colour_any_case(std::string_view s) {
    for (std::size_t i = 0; i < case_::kColourCount; ++i) {
        const auto colour = static_cast<case_::CaseColour>(i);
        if (text::equal_ignoring_ascii_case(s, case_::colour_label(colour))) return colour;
    }
    return std::nullopt;
}

std::string row_error(std::size_t row, std::string_view what) {
    return "CSV row " + std::to_string(row) + ": " + std::string(what);
}

std::string_view as_text(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<std::size_t> required_column_index(const std::vector<std::string>& headers, std::string_view column) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i] != column) continue;
        // A repeated header gives the same empty result as a missing one, which is why the
        // caller's message asks for one column. Names are compared exactly, so "Width" does not
        // match "width".
        if (found) return std::nullopt;
        found = i;
    }
    return found;
}

// Every index in `columns` must lie within `fields`, because nothing is checked here;
// parse_case_csv gets that from the reader, which holds records to the header's field count.
// Fields are tested one after another and the first failure is the one reported.
RowResult parse_case_row(const std::vector<std::string>& fields, const CaseColumns& columns, std::size_t row) {
    RowResult result;
    case_::CaseRecord record;
    const auto width = size_in_metres(fields[columns.width]);
    if (!width) return {std::nullopt, row_error(row, "invalid width.")};
    const auto depth = size_in_metres(fields[columns.depth]);
    if (!depth) return {std::nullopt, row_error(row, "invalid depth.")};
    const auto height = size_in_metres(fields[columns.height]);
    if (!height) return {std::nullopt, row_error(row, "invalid height.")};
    const auto colour = colour_any_case(fields[columns.colour]);
    if (!colour) return {std::nullopt, row_error(row, "invalid colour.")};
    const auto start_tipped = flag(fields[columns.start_tipped]);
    if (!start_tipped) return {std::nullopt, row_error(row, "invalid start_tipped.")};
    // The flight case stands only when the list has no model column; where the column exists, an
    // empty field is an error.
    case_::CaseModel model = case_::kFlightcase;
    if (columns.model) {
        const auto m = model_number(fields[*columns.model]);
        if (!m) return {std::nullopt, row_error(row, "invalid model.")};
        model = *m;
    }
    const std::string& name = fields[columns.name];
    // Gives the reference below a string to bind to when there is no category column, so neither
    // branch copies.
    static const std::string none;
    const std::string& category = columns.category ? fields[*columns.category] : none;
    const auto casters = flag(fields[columns.casters]);
    if (!casters) return {std::nullopt, row_error(row, "invalid casters.")};

    record.group.reset();
    // glm's constructor takes w first, so this is the identity rotation. A template carries no
    // group, place or selection from the list.
    record.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    record.position = glm::vec3(0.0f);
    record.model = model;
    record.category = category.empty() ? "Uncategorised" : category;
    // An empty name is stored as none, which the case row shows as "Custom case".
    record.preset_name = name.empty() ? std::nullopt : std::optional<std::string>(name);
    record.width = *width;
    record.depth = *depth;
    record.height = *height;
    record.start_tipped = *start_tipped;
    record.tipped = *start_tipped;
    record.casters = *casters;
    record.selected = false;
    record.colour = *colour;
    result.record = std::move(record);
    return result;
}

ParseResult parse_case_csv(std::string_view text, bool unique_names, std::size_t most_cases) {
    // Every failure goes through here and returns an empty list, so the cases read before the bad
    // row are dropped.
    auto fail = [](std::string message) { return ParseResult{{}, std::move(message)}; };
    // Asked before any header is looked up, so such a text gets its own message instead of a
    // complaint about a missing column.
    if (csv::semicolon_separated(text)) return fail(std::string(csv::kSemicolonMessage));
    csv::Reader reader(text);

    std::vector<std::string> headers;
    // When the reader yields no record, the headers stay empty and the lookup below fails on
    // 'name'.
    if (auto header = reader.next()) {
        if (header->error) return fail(*header->error);
        headers = std::move(header->fields);
    }

    CaseColumns columns;
    // A "category" column wins wherever it stands: with the headers "group,category" index 1 is
    // taken. Of several equal headers the first is used, unlike the required columns, where a
    // repeat is an error.
    for (const char* name : {"category", "group"}) {
        for (std::size_t i = 0; i < headers.size() && !columns.category; ++i)
            if (headers[i] == name) columns.category = i;
        if (columns.category) break;
    }
    // Each entry points at the member to fill, so the loop below writes straight into `columns`.
    // The order here decides which missing column is reported first.
    const std::pair<const char*, std::size_t*> required[] = {
        {"name", &columns.name},       {"width", &columns.width},   {"depth", &columns.depth},
        {"height", &columns.height},   {"colour", &columns.colour}, {"start_tipped", &columns.start_tipped},
        {"casters", &columns.casters},
    };
    for (const auto& [name, index] : required) {
        const auto found = required_column_index(headers, name);
        if (!found) return fail("Expected one '" + std::string(name) + "' column.");
        *index = *found;
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i] != "model") continue;
        if (columns.model) return fail("Expected at most one 'model' column.");
        columns.model = i;
    }

    ParseResult result;
    // Room for as many cases as the text has lines (a record ends a line; a
    // record takes a byte per field at least), so that the list is not moved
    // as it grows: a library may hold a million of them.
    const auto count = [&](char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); };
    // Taking the larger count makes a CRLF pair one line, not two. The second bound stops blank
    // lines from inflating the reservation: 700 bytes with 300 newlines and 7 columns reserve
    // min(301, 100), which is 100.
    const std::size_t lines = std::max(count('\n'), count('\r')) + 1;
    result.cases.reserve(std::min(lines, text.size() / std::max<std::size_t>(headers.size(), 1)));
    std::unordered_set<std::string> names;
    if (unique_names) names.reserve(result.cases.capacity());
    // The header is row 1, so the first data record is reported as row 2. Records are counted, not
    // lines of text.
    std::size_t row = 1;
    while (auto record = reader.next()) {
        ++row;
        // The reader holds every record to the header's field count.
        if (record->error) return fail(row_error(row, *record->error));
        // Each accepted record adds one case, so the size is the number read so far. With a limit
        // of 2 the third record fails here before its fields are examined, while a text of exactly
        // 2 passes.
        if (result.cases.size() == most_cases) {
            ParseResult too_many = fail("more than " + std::to_string(most_cases) + " cases");
            too_many.too_many = true;
            return too_many;
        }
        if (unique_names) {
            const std::string& name = record->fields[columns.name];
            // insert reports false for a name already seen. Names compare exactly, so two that
            // differ only in letter case are both accepted, and a row with a bad name and a bad
            // size is reported for its name.
            if (name.empty() || !names.insert(name).second) return fail(row_error(row, "invalid or duplicate name."));
        }
        auto parsed = parse_case_row(record->fields, columns, row);
        if (!parsed.record) return fail(std::move(parsed.error));
        result.cases.push_back(std::move(*parsed.record));
    }
    return result;
}

// Both lists are handed out as CSV text viewed in place, without a copy; a caller gets cases by
// passing them to parse_case_csv.
std::string_view starter_case_csv() { return as_text(haulvane_data::starter_library_csv); }
std::string_view legacy_case_csv() { return as_text(haulvane_data::legacy_default_library_csv); }

}  // namespace catalogue
