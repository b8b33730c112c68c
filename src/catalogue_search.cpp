// The case search: descriptors, the subsequence matcher and the row order.
// Lower case and white space follow Unicode through GLib's tables, so a
// search for "ÉTUI" finds "étui".
#include "catalogue_search.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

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
    const std::string valid = utf8::lossy(text);
    gchar* lower = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string out = lower ? lower : "";
    g_free(lower);
    return out;
}

bool case_matches_search(std::string_view query, const case_::CaseRecord& record) {
    const std::vector<gunichar> q = code_points(lowered(query));
    const std::vector<gunichar> d = code_points(lowered(search_descriptor(record)));
    std::size_t i = 0;
    while (i < q.size()) {
        while (i < q.size() && g_unichar_isspace(q[i])) ++i;
        if (i == q.size()) break;
        // One word: each of its characters further along the descriptor.
        std::size_t at = 0;
        for (; i < q.size() && !g_unichar_isspace(q[i]); ++i) {
            while (at < d.size() && d[at] != q[i]) ++at;
            if (at == d.size()) return false;
            ++at;
        }
    }
    return true;
}

void filter_case_rows(std::vector<CatalogueRow>& rows, std::string_view query) {
    std::erase_if(rows, [&](const CatalogueRow& row) { return !case_matches_search(query, row.case_); });
    if (rows.size() < 2) return;
    using Key = std::tuple<bool, std::string, std::string, std::string, std::size_t>;
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = rows[i].case_;
        keys.emplace_back(!rows[i].waiting_index.has_value(), lowered(c.category), c.category,
                          lowered(display_name(c)), i);
    }
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<CatalogueRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
    // Assigned element by element so the caller's buffer (and the row
    // addresses widgets are keyed by) stays where it is.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(sorted[i]);
}

}  // namespace catalogue
