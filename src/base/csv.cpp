// The CSV tokeniser shared by the case-list and inventory readers.
#include "base/csv.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_record(char c) { return c == '\n' || c == '\r'; }

// The result is a view into `s`, so it lasts no longer than the bytes behind `s`. Text of blanks
// alone gives an empty view, as `begin` stops at `end`.
std::string_view trimmed(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && is_blank(s[begin])) ++begin;
    while (end > begin && is_blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

}  // namespace

// Only a view of the text is kept, so the caller's bytes must outlive the reader.
Reader::Reader(std::string_view text) : text_(text) {
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) pos_ = kByteOrderMark.size();
}

// Filters what `read_one` returns: errors and the end pass straight through, and empty rows are
// dropped before the header size is set, so blank rows above the header do not fix the field
// count.
std::optional<Reader::Record> Reader::next() {
    for (;;) {
        auto record = read_one();
        if (!record || record->error) return record;
        const bool all_empty =
            std::all_of(record->fields.begin(), record->fields.end(), [](const std::string& f) { return f.empty(); });
        if (all_empty) continue;
        if (!header_size_) {
            header_size_ = record->fields.size();
        } else if (record->fields.size() != *header_size_) {
            const std::size_t found = record->fields.size();
            // The mismatch is reported once; the next call then finds `stopped_` and returns none.
            stopped_ = true;
            Record failed;
            failed.error = "the record has " + std::to_string(found) + (found == 1 ? " field" : " fields") +
                           " but the header row has " + std::to_string(*header_size_) + ".";
            return failed;
        }
        return record;
    }
}

std::optional<Reader::Record> Reader::read_one() {
    if (stopped_) return std::nullopt;
    // Lines with nothing on them hold no record.
    while (pos_ < text_.size() && ends_record(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) {
        stopped_ = true;
        return std::nullopt;
    }

    Record record;
    // Every record the caller keeps has the header's field count.
    record.fields.reserve(header_size_.value_or(0));
    // Clears the fields already read, so a failed record never carries part of a row.
    auto fail = [&](std::string why) {
        stopped_ = true;
        record.fields.clear();
        record.error = std::move(why);
        return record;
    };
    for (;;) {
        std::string unquoted;  // a quoted field's text, its doubled quotes made one
        std::string_view raw;
        // `p` looks ahead past blanks for a quote while `pos_` stays at the field's start, where
        // an unquoted field is still read from.
        std::size_t p = pos_;
        while (p < text_.size() && is_blank(text_[p])) ++p;
        if (p < text_.size() && text_[p] == '"') {
            ++p;
            for (;;) {
                if (p >= text_.size()) return fail("a quoted field is not closed.");
                if (text_[p] == '"') {
                    // A quote followed by another is text, a lone one closes the field: "a""b" in
                    // quotes yields a"b. Commas and line ends in here are plain text, so one
                    // record may span several lines.
                    if (p + 1 < text_.size() && text_[p + 1] == '"') {
                        unquoted += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                unquoted += text_[p++];
            }
            // `raw` now points into `unquoted`, which is declared outside this branch so that it
            // lives until the field is copied below.
            raw = unquoted;
            while (p < text_.size() && is_blank(text_[p])) ++p;
            if (p < text_.size() && text_[p] != ',' && !ends_record(text_[p]))
                return fail("unexpected text after a closing quote.");
        } else {
            const std::size_t start = pos_;
            while (p < text_.size() && text_[p] != ',' && !ends_record(text_[p])) {
                if (text_[p] == '"') return fail("a quote inside an unquoted field.");
                ++p;
            }
            // Read in place: only the trimmed field is copied.
            raw = text_.substr(start, p - start);
        }
        if (!utf8::valid(raw)) return fail("a field is not valid UTF-8.");
        record.fields.emplace_back(trimmed(raw));
        pos_ = p;
        if (pos_ < text_.size() && text_[pos_] == ',') {
            // A comma promises another field, even at the end of the text: "a," gives "a" and an
            // empty field.
            ++pos_;
            continue;
        }
        if (pos_ < text_.size() && text_[pos_] == '\r') {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        } else if (pos_ < text_.size() && text_[pos_] == '\n') {
            ++pos_;
        }
        return record;
    }
}

bool semicolon_separated(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    // With no line end, `find_first_of` gives npos and the minimum takes the whole text. Quotes
    // are not interpreted here, so a separator inside a quoted name counts too.
    const std::string_view header = text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
    return header.find(';') != std::string_view::npos && header.find(',') == std::string_view::npos;
}

}  // namespace csv
