// The case search: descriptors, the subsequence matcher and the row order.
// Lower case and white space follow Unicode through GLib's tables, so a
// search for "ÉTUI" finds "étui".
#include "catalogue_search.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include <glib.h>

#include "utf8.hpp"

namespace catalogue {
namespace {

std::string whole_millimetres(float metres) {
    const float mm = metres * 1000.0f;
    // nearbyint rounds halves to even in the default rounding mode.
    const double r = std::nearbyint(static_cast<double>(mm));
    if (!std::isfinite(r)) return std::to_string(mm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", r);
    return buffer;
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
    std::string text(display_name(record));
    text += ' ';
    text += record.category;
    text += ' ';
    text += models::model_name(record.model);
    text += ' ';
    text += case_::colour_label(record.colour);
    text += ' ';
    text += whole_millimetres(record.width);
    text += ' ';
    text += whole_millimetres(record.depth);
    text += ' ';
    text += whole_millimetres(record.height);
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

using Word = std::vector<gunichar>;

// The lowered query split at Unicode white space; no words for a blank query.
std::vector<Word> query_words(std::string_view query) {
    const std::vector<gunichar> q = code_points(lowered(query));
    std::vector<Word> words;
    for (std::size_t i = 0; i < q.size();) {
        while (i < q.size() && g_unichar_isspace(q[i])) ++i;
        if (i == q.size()) break;
        Word& word = words.emplace_back();
        for (; i < q.size() && !g_unichar_isspace(q[i]); ++i) word.push_back(q[i]);
    }
    return words;
}

bool matches_words(const std::vector<Word>& words, const case_::CaseRecord& record) {
    if (words.empty()) return true;
    const std::vector<gunichar> d = code_points(lowered(search_descriptor(record)));
    for (const Word& word : words) {
        // Each of the word's characters further along the descriptor.
        std::size_t at = 0;
        for (const gunichar ch : word) {
            while (at < d.size() && d[at] != ch) ++at;
            if (at == d.size()) return false;
            ++at;
        }
    }
    return true;
}

}  // namespace

bool case_matches_search(std::string_view query, const case_::CaseRecord& record) {
    return matches_words(query_words(query), record);
}

void filter_case_rows(std::vector<CatalogueRow>& rows, std::string_view query) {
    const std::vector<Word> words = query_words(query);
    if (!words.empty())
        std::erase_if(rows, [&](const CatalogueRow& row) { return !matches_words(words, row.case_); });
    if (rows.size() < 2) return;
    // The categories are few: rank them once (lowered, then as stored) so
    // that most comparisons are of two numbers, not of two texts.
    std::vector<std::pair<std::string, const std::string*>> categories;
    categories.reserve(rows.size());
    for (const auto& row : rows) categories.emplace_back(std::string(), &row.case_.category);
    std::sort(categories.begin(), categories.end(),
              [](const auto& a, const auto& b) { return *a.second < *b.second; });
    categories.erase(std::unique(categories.begin(), categories.end(),
                                 [](const auto& a, const auto& b) { return *a.second == *b.second; }),
                     categories.end());
    for (auto& c : categories) c.first = lowered(*c.second);
    std::stable_sort(categories.begin(), categories.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto category_rank = [&](const std::string& category) {
        const auto it = std::find_if(categories.begin(), categories.end(),
                                     [&](const auto& c) { return *c.second == category; });
        return static_cast<std::size_t>(it - categories.begin());
    };
    struct Key {
        bool library;
        std::size_t category;  // rank: lowered text, then stored bytes
        std::string name;      // lowered
        std::size_t position;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    std::unordered_map<std::string_view, std::size_t> ranks;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = rows[i].case_;
        auto [it, fresh] = ranks.try_emplace(c.category, 0);
        if (fresh) it->second = category_rank(c.category);
        keys.push_back({!rows[i].waiting_index.has_value(), it->second, lowered(display_name(c)), i});
    }
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Key& x = keys[a];
        const Key& y = keys[b];
        if (x.library != y.library) return !x.library;
        if (x.category != y.category) return x.category < y.category;
        if (x.name != y.name) return x.name < y.name;
        return x.position < y.position;
    });
    std::vector<CatalogueRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
    // Assigned element by element so the caller's buffer (and the row
    // addresses widgets are keyed by) stays where it is.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(sorted[i]);
}

}  // namespace catalogue
