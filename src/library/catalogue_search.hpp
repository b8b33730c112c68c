// The rows of a case list and the word search that narrows them: each case
// has a search descriptor (name, category, model, colour and its sizes in
// millimetres), a query's words must each occur in it as a subsequence, and
// what is left is sorted by kind, category and name. The side panel's
// catalogue and the inventory editor's library list share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_records.hpp"

namespace catalogue {

// One row of a case list.
struct CatalogueRow {
    case_::CaseRecord case_;                   // the waiting case or the library template
    std::size_t count = 0;                     // what the row stands for; the list decides
    std::optional<std::size_t> waiting_index;  // waiting rows only: the first case of the group

    bool operator==(const CatalogueRow&) const = default;
};

// "name category model colour width depth height", the sizes in whole
// millimetres (ties to even), never in inches.
std::string search_descriptor(const case_::CaseRecord& record);

// Full Unicode lower case of UTF-8 text (invalid bytes become U+FFFD).
std::string lowered(std::string_view text);

// Every word of the query (split at Unicode white space) occurs, after both
// are lowered, as a subsequence of the descriptor. No words: everything.
bool case_matches_search(std::string_view query, const case_::CaseRecord& record);

// The lowered descriptor of a case: what a query is matched against.
std::string lowered_descriptor(const case_::CaseRecord& record);

// A query split into its lowered words once, to be matched against many
// lowered descriptors.
class SearchQuery {
public:
    explicit SearchQuery(std::string_view query);
    bool empty() const { return words_.empty(); }
    bool matches(std::string_view lowered_descriptor) const;

private:
    struct Word {
        std::vector<std::uint32_t> chars;  // code points
        std::string ascii;                 // the same word as bytes, when it is plain ASCII
        bool is_ascii = true;
    };
    std::vector<Word> words_;
};

// Whether every case `after` matches is matched by `before` too, so that
// `after` need only be tried on what `before` found: `after` is `before`
// itself, or `before` with text added at its end (a letter typed), both
// plain ASCII.
bool search_narrows(std::string_view before, std::string_view after);

// Drops the rows that do not match, then sorts what is left: waiting rows
// first, then by lowered category, stored category, lowered name, and the
// order before sorting.
void filter_case_rows(std::vector<CatalogueRow>& rows, std::string_view query);

}  // namespace catalogue
