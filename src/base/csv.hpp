// The one CSV tokeniser of the program. The case-list reader and the
// inventory reader both read through it, so a file means the same thing to
// each of their passes.
//
// Rules: one UTF-8 byte-order mark at the very start is skipped (spreadsheets
// write one); records end at LF, CR or CRLF outside quotes; a comma separates
// fields; a double quote opens a quoted field, also after blanks, and two
// quotes inside it stand for one; blanks may follow the closing quote, other
// text may not, and a quote inside an unquoted field is refused, so broken
// quoting is reported instead of silently read into names; every field is
// trimmed of spaces and tabs after unquoting and must be UTF-8; lines with
// nothing on them and rows whose every field is empty (",,,," for the blank
// rows a spreadsheet leaves at the end of a sheet) hold no record; every
// record after the first must have as many fields as the first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

class Reader {
public:
    explicit Reader(std::string_view text);

    // The fields of the next record, or the reader's description of why it
    // cannot be read; none at the end of the text. After an error the reader
    // stops. The first record is the header.
    struct Record {
        std::vector<std::string> fields;
        std::optional<std::string> error;
    };
    std::optional<Record> next();

private:
    std::optional<Record> read_one();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::optional<std::size_t> header_size_;
    bool stopped_ = false;
};

// Spreadsheets in locales with a decimal comma write semicolons between
// fields. A file whose header line holds semicolons and no comma is such a
// file: read as CSV it is one column, and its rows would be refused for a
// missing column that is in fact there.
bool semicolon_separated(std::string_view text);
inline constexpr std::string_view kSemicolonMessage =
    "The file must use commas between fields; this one uses semicolons.";

}  // namespace csv
