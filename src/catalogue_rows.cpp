// Catalogue rows, the search matcher and sort, the prefab filter and the
// greedy prefab match. Lowering and white space follow Unicode through
// GLib's UTF-8 functions, so "É" finds "é" and a no-break space separates
// words like a space does.
#include "catalogue_rows.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include <fmt/format.h>
#include <glib.h>

#include "models.hpp"
#include "utf8.hpp"

namespace catalogue {

namespace {

// The code points of a valid UTF-8 text.
std::vector<gunichar> code_points(std::string_view text) {
    // Steps by whole characters up to the view's size, so no terminating zero is needed. The text
    // must already be valid UTF-8, which callers ensure by passing the result of lowered().
    std::vector<gunichar> out;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end) {
        out.push_back(g_utf8_get_char(p));
        p = g_utf8_next_char(p);
    }
    return out;
}

std::string size_text(float metres) {
    const float millimetres = metres * 1000.0f;
    if (!std::isfinite(millimetres)) return fmt::format("{}", millimetres);
    // The current rounding mode is to nearest, ties to even.
    return fmt::format("{:.0f}", static_cast<double>(std::nearbyint(millimetres)));
}

// The view may point into the record's own name, so the record must outlive it.
std::string_view display_name(const case_::CaseRecord& c) {
    return c.preset_name ? std::string_view(*c.preset_name) : std::string_view("Custom case");
}

// Rows merge only cases that stand the same way.
bool same_row(const case_::CaseRecord& a, const case_::CaseRecord& b) {
    // The quaternions are compared exactly, with no tolerance, so even a tiny difference in
    // orientation gives a case its own row.
    if (!case_::same_case_kind(a, b)) return false;
    const glm::quat qa = case_::case_orientation(a);
    const glm::quat qb = case_::case_orientation(b);
    return qa.x == qb.x && qa.y == qb.y && qa.z == qb.z && qa.w == qb.w;
}

}  // namespace

std::string lowered(std::string_view text) {
    // g_utf8_strdown needs valid UTF-8, so broken text is repaired first.
    const std::string valid = utf8::valid(text) ? std::string(text) : utf8::lossy(text);
    gchar* down = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string out(down);
    g_free(down);
    return out;
}

std::string trimmed_lowered(std::string_view text) {
    // Trimming works on code points because a white-space character can take several bytes. White
    // space between words stays, and text of nothing but white space becomes empty.
    const std::string low = lowered(text);
    const std::vector<gunichar> cps = code_points(low);
    std::size_t begin = 0, end = cps.size();
    while (begin < end && g_unichar_isspace(cps[begin])) ++begin;
    while (end > begin && g_unichar_isspace(cps[end - 1])) --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        // g_unichar_to_utf8 writes up to six bytes and no terminator, hence the append by length.
        char buffer[6];
        const gint n = g_unichar_to_utf8(cps[i], buffer);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

std::string search_descriptor(const case_::CaseRecord& c) {
    return fmt::format("{} {} {} {} {} {} {}", display_name(c), c.category, models::model_name(c.model),
                       case_::colour_label(c.colour), size_text(c.width), size_text(c.depth), size_text(c.height));
}

bool case_matches_search(std::string_view query, const case_::CaseRecord& c) {
    // Query and descriptor go through the same lowering, so plain code point equality is enough
    // below.
    const std::vector<gunichar> q = code_points(lowered(query));
    const std::vector<gunichar> d = code_points(lowered(search_descriptor(c)));
    std::size_t i = 0;
    while (i < q.size()) {
        while (i < q.size() && g_unichar_isspace(q[i])) ++i;
        if (i >= q.size()) break;
        // One word: its characters in order anywhere in the descriptor.
        std::size_t at = 0;
        // The descriptor position starts again at zero for each word, so the order of the words
        // does not matter. "cse" matches "custom case" through the c at 0, the s at 2 and the e at
        // 10.
        for (; i < q.size() && !g_unichar_isspace(q[i]); ++i) {
            while (at < d.size() && d[at] != q[i]) ++at;
            if (at >= d.size()) return false;
            // Stepping past the matched character makes a doubled letter in the query need two in
            // the descriptor.
            ++at;
        }
    }
    return true;
}

void filter_case_rows(std::vector<CatalogueRow>& rows, std::string_view query) {
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const CatalogueRow& r) { return !case_matches_search(query, r.case_); }),
               rows.end());
    if (rows.size() < 2) return;
    // Sort key built once per row, so lowering is not repeated in every comparison.
    struct Key {
        bool library;
        std::string category_low;
        // Points into `rows`, which must therefore stay untouched until the sort is done.
        const std::string* category;
        std::string name_low;
        std::size_t position;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keys.push_back({!rows[i].waiting_index.has_value(), lowered(rows[i].case_.category), &rows[i].case_.category,
                        lowered(display_name(rows[i].case_)), i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.library != b.library) return !a.library;
        if (a.category_low != b.category_low) return a.category_low < b.category_low;
        // Categories that differ only in case, such as "Audio" and "audio", stay in separate
        // blocks instead of mixing by name.
        if (*a.category != *b.category) return *a.category < *b.category;
        if (a.name_low != b.name_low) return a.name_low < b.name_low;
        // Positions are unique, so the order is total and the result is repeatable although
        // std::sort is not stable.
        return a.position < b.position;
    });
    std::vector<CatalogueRow> sorted;
    sorted.reserve(rows.size());
    // Each position occurs in exactly one key, so no row is moved from twice.
    for (const Key& k : keys) sorted.push_back(std::move(rows[k.position]));
    rows = std::move(sorted);
}

std::vector<CatalogueRow> build_case_rows(const case_::CaseScene& scene, const libraries::Libraries& libs) {
    std::vector<CatalogueRow> rows;
    // Waiting rows: a row per kind and orientation, found through a hash of
    // the kind so a long waiting list costs one pass.
    std::unordered_multimap<std::size_t, std::size_t> waiting_rows;
    for (std::size_t i = 0; i < scene.waiting.size(); ++i) {
        const case_::CaseRecord& c = scene.waiting[i];
        const std::size_t h = case_::case_kind_hash(c);
        bool merged = false;
        // An equal hash only nominates a row; same_row decides, since different kinds may collide
        // and one kind may stand in several ways.
        for (auto [it, end] = waiting_rows.equal_range(h); it != end; ++it) {
            CatalogueRow& row = rows[it->second];
            if (same_row(row.case_, c)) {
                ++row.count;
                merged = true;
                break;
            }
        }
        if (merged) continue;
        // Stores the index the next push_back will fill. An index stays valid when `rows`
        // reallocates, where a pointer would not.
        waiting_rows.emplace(h, rows.size());
        rows.push_back({c, 1, i});
    }
    if (scene.pack_mode || libs.current >= libs.libraries.size()) return rows;

    // Library rows count the pack's cases of their kind, placed and waiting.
    std::unordered_multimap<std::size_t, const case_::CaseRecord*> pack;
    pack.reserve(scene.placed.size() + scene.waiting.size());
    for (const auto* list : {&scene.placed, &scene.waiting})
        for (const case_::CaseRecord& c : *list) pack.emplace(case_::case_kind_hash(c), &c);
    for (const case_::CaseRecord& t : libs.libraries[libs.current].cases) {
        std::size_t count = 0;
        // Only the kind is compared here, not the orientation. A template with no case in the pack
        // still gets a row, with count 0.
        for (auto [it, end] = pack.equal_range(case_::case_kind_hash(t)); it != end; ++it)
            if (case_::same_case_kind(*it->second, t)) ++count;
        rows.push_back({t, count, std::nullopt});
    }
    return rows;
}

// The returned pointers lead into `libs` and hold only while its prefab lists are unchanged.
std::vector<const libraries::Prefab*> filter_prefabs(const libraries::Libraries& libs, const case_::CaseScene& scene,
                                                     std::string_view lowered_search) {
    std::vector<const libraries::Prefab*> out;
    if (libs.current >= libs.libraries.size()) return out;
    for (const libraries::Prefab& prefab : libs.libraries[libs.current].prefabs) {
        // Without this an empty prefab would pass in Pack mode, as all_of is true for an empty
        // range.
        if (prefab.cases.empty()) continue;
        if (scene.pack_mode) {
            // Each prefab is tried against the full waiting list, so two offered prefabs may rely
            // on the same waiting cases.
            const auto matches = prefabs::match_prefab_cases(prefab.cases, scene.waiting);
            if (!std::all_of(matches.begin(), matches.end(), [](const auto& m) { return m.found; })) continue;
        }
        // The name must contain the search as one unbroken piece, unlike the word-by-word
        // subsequences of case_matches_search.
        if (!lowered_search.empty() && lowered(prefab.name).find(lowered_search) == std::string::npos) continue;
        out.push_back(&prefab);
    }
    return out;
}

}  // namespace catalogue

namespace prefabs {

std::vector<PrefabMatch> match_prefab_cases(const std::vector<case_::CaseRecord>& prefab_cases,
                                            const std::vector<case_::CaseRecord>& candidates) {
    // Marks used candidates so that one candidate never fills two prefab cases. For prefab cases
    // A, A and candidates B, A the result is {true, 1}, {false, 2}.
    std::vector<bool> taken(candidates.size(), false);
    std::vector<PrefabMatch> out;
    out.reserve(prefab_cases.size());
    for (const case_::CaseRecord& p : prefab_cases) {
        PrefabMatch match{false, candidates.size()};
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i]) continue;
            const case_::CaseRecord& c = candidates[i];
            // Sizes must be exactly equal. As the test is plain equality of fields, taking the
            // first fit never costs a later prefab case its match.
            if (c.model == p.model && c.preset_name == p.preset_name && c.width == p.width && c.depth == p.depth &&
                c.height == p.height && c.colour == p.colour && c.casters == p.casters &&
                c.start_tipped == p.start_tipped) {
                taken[i] = true;
                match = {true, i};
                break;
            }
        }
        // Pushed whether found or not, so entry k of the result belongs to prefab case k.
        out.push_back(match);
    }
    return out;
}

}  // namespace prefabs
