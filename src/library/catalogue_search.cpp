// The case search: descriptors, the subsequence matcher and the row order.
// Lower case and white space follow Unicode through GLib's tables, so a
// search for "ÉTUI" finds "étui".
#include "library/catalogue_search.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>

#include <glib.h>

#include "base/utf8.hpp"

namespace catalogue {
namespace {

void append_whole_millimetres(std::string& out, float metres) {
    const float mm = metres * 1000.0f;
    // nearbyint rounds halves to even in the default rounding mode.
    const double r = std::nearbyint(static_cast<double>(mm));
    if (!std::isfinite(r)) {
        out += std::to_string(mm);
        return;
    }
    char buffer[64];
    char* end = buffer;
    if (std::fabs(r) < 1e15) {
        end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(r)).ptr;
    } else {
        end = buffer + std::snprintf(buffer, sizeof buffer, "%.0f", r);
    }
    out.append(buffer, end);
}

std::vector<gunichar> code_points(const std::string& text) {
    std::vector<gunichar> out;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) out.push_back(g_utf8_get_char(p));
    return out;
}

std::string_view display_name(const case_::CaseRecord& record) {
    return record.preset_name ? std::string_view(*record.preset_name) : std::string_view("Custom case");
}

}  // namespace

std::string search_descriptor(const case_::CaseRecord& record) {
    const std::string_view name = display_name(record);
    std::string text;
    text.reserve(name.size() + record.category.size() + 48);
    text += name;
    text += ' ';
    text += record.category;
    text += ' ';
    text += models::model_name(record.model);
    text += ' ';
    text += case_::colour_label(record.colour);
    for (const float size : {record.width, record.depth, record.height}) {
        text += ' ';
        append_whole_millimetres(text, size);
    }
    return text;
}

std::string lowered(std::string_view text) {
    // Plain ASCII, by far the common case, needs no tables and no copy
    // through GLib; the rows are lowered several times a frame.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    const std::string valid = utf8::lossy(text);
    gchar* lower = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string out = lower ? lower : "";
    g_free(lower);
    return out;
}

namespace {

// The bytes of `word`, in order, somewhere along `text`.
bool byte_subsequence(std::string_view text, std::string_view word) {
    std::size_t at = 0;
    for (const char ch : word) {
        at = text.find(ch, at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    return true;
}

}  // namespace

SearchQuery::SearchQuery(std::string_view query) {
    // The lowered query split at Unicode white space; no words for a blank query.
    const std::vector<gunichar> q = code_points(lowered(query));
    for (std::size_t i = 0; i < q.size();) {
        while (i < q.size() && g_unichar_isspace(q[i])) ++i;
        if (i == q.size()) break;
        Word& word = words_.emplace_back();
        for (; i < q.size() && !g_unichar_isspace(q[i]); ++i) {
            word.chars.push_back(q[i]);
            if (q[i] < 0x80) {
                word.ascii += static_cast<char>(q[i]);
            } else {
                word.is_ascii = false;
            }
        }
    }
}

bool SearchQuery::matches(std::string_view d) const {
    std::optional<std::vector<gunichar>> chars;  // only for words beyond ASCII
    for (const Word& word : words_) {
        // An ASCII byte never occurs inside a longer UTF-8 sequence, so an
        // ASCII word can be looked for byte by byte.
        if (word.is_ascii) {
            if (!byte_subsequence(d, word.ascii)) return false;
            continue;
        }
        if (!chars) chars = code_points(std::string(d));
        std::size_t at = 0;
        for (const gunichar ch : word.chars) {
            while (at < chars->size() && (*chars)[at] != ch) ++at;
            if (at == chars->size()) return false;
            ++at;
        }
    }
    return true;
}

std::string lowered_descriptor(const case_::CaseRecord& record) { return lowered(search_descriptor(record)); }

bool search_narrows(std::string_view before, std::string_view after) {
    const auto ascii = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    // The same text finds the same cases, whatever its letters.
    if (before == after) return true;
    return after.size() >= before.size() && after.substr(0, before.size()) == before && ascii(after);
}

bool case_matches_search(std::string_view query, const case_::CaseRecord& record) {
    const SearchQuery q(query);
    return q.empty() || q.matches(lowered_descriptor(record));
}

void filter_case_rows(std::vector<CatalogueRow>& rows, std::string_view query) {
    const SearchQuery q(query);
    if (!q.empty())
        std::erase_if(rows, [&](const CatalogueRow& row) { return !q.matches(lowered_descriptor(row.case_)); });
    if (rows.size() < 2) return;
    // The categories are few: rank them once (lowered, then as stored) so
    // that most comparisons are of two numbers, not of two texts.
    std::unordered_map<std::string_view, std::size_t> ranks;
    for (const auto& row : rows) ranks.try_emplace(row.case_.category, 0);
    std::vector<std::pair<std::string, std::string_view>> categories;
    categories.reserve(ranks.size());
    for (const auto& [category, rank] : ranks) categories.emplace_back(lowered(category), category);
    std::sort(categories.begin(), categories.end());
    for (std::size_t i = 0; i < categories.size(); ++i) ranks[categories[i].second] = i;
    struct Key {
        bool library;
        std::size_t category;  // rank: lowered text, then stored bytes
        std::string name;      // lowered
        std::size_t position;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = rows[i].case_;
        keys.push_back({!rows[i].waiting_index.has_value(), ranks[c.category], lowered(display_name(c)), i});
    }
    // Kind and category first by counting (two kinds, few categories), then
    // each group's names sorted on their own.
    const std::size_t groups = 2 * categories.size();
    auto group_of = [&](const Key& k) { return (k.library ? categories.size() : 0) + k.category; };
    std::vector<std::size_t> starts(groups + 1, 0);
    for (const Key& k : keys) ++starts[group_of(k) + 1];
    for (std::size_t g = 0; g < groups; ++g) starts[g + 1] += starts[g];
    std::vector<std::size_t> order(rows.size());
    {
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < keys.size(); ++i) order[next[group_of(keys[i])]++] = i;
    }
    for (std::size_t g = 0; g < groups; ++g) {
        // Within a group the build order is already ascending, so a stable
        // sort by name keeps it for equal names.
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(starts[g]),
                         order.begin() + static_cast<std::ptrdiff_t>(starts[g + 1]),
                         [&](std::size_t a, std::size_t b) { return keys[a].name < keys[b].name; });
    }
    std::vector<CatalogueRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
    // Assigned element by element so the caller's buffer (and the row
    // addresses widgets are keyed by) stays where it is.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(sorted[i]);
}

}  // namespace catalogue
