// Catalogue rows, the prefab filter and the greedy prefab match.
#include "library/catalogue_rows.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include <glib.h>

#include "model/case_geometry.hpp"
#include "model/case_limits.hpp"
#include "model/case_records.hpp"

namespace catalogue {

namespace {

// The code points of a valid UTF-8 text.
std::vector<gunichar> code_points(std::string_view text) {
    // The text must be valid UTF-8: each step trusts the lead byte for the length, so a sequence
    // cut short would carry the pointer past the end.
    std::vector<gunichar> out;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end) {
        out.push_back(g_utf8_get_char(p));
        p = g_utf8_next_char(p);
    }
    return out;
}

}  // namespace

// Lowering comes first because it also yields the valid UTF-8 that code_points needs. Only the
// ends are trimmed; white space between words stays.
std::string trimmed_lowered(std::string_view text) {
    const std::string low = lowered(text);
    const std::vector<gunichar> cps = code_points(low);
    // For a text of nothing but white space, begin reaches end, the second loop has nothing to do
    // and the result is empty.
    std::size_t begin = 0, end = cps.size();
    while (begin < end && g_unichar_isspace(cps[begin])) ++begin;
    while (end > begin && g_unichar_isspace(cps[end - 1])) --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        // Six bytes is the most g_unichar_to_utf8 writes. It adds no terminator, so the append
        // goes by the returned length.
        char buffer[6];
        const gint n = g_unichar_to_utf8(cps[i], buffer);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

case_::CaseRecord library_row_case(const case_::CaseRecord& templ) {
    case_::CaseRecord row = templ;
    case_limits::clamp_sizes(row);
    return row;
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
        // Cases that share a hash may still need separate rows, so row_equal decides. The map
        // holds indices, not pointers, because rows may reallocate as it grows.
        for (auto [it, end] = waiting_rows.equal_range(h); it != end; ++it) {
            CatalogueRow& row = rows[it->second];
            if (case_::row_equal(row.case_, c)) {
                ++row.count;
                merged = true;
                break;
            }
        }
        if (merged) continue;
        waiting_rows.emplace(h, rows.size());
        // The index kept is that of the first case merged into the row: waiting cases A, B, A give
        // A with count 2 and index 0, then B with count 1 and index 1.
        rows.push_back({c, 1, i});
    }
    if (scene.pack_mode || libs.current >= libs.libraries.size()) return rows;

    // Library rows count the pack's cases of their kind, placed and waiting:
    // the pack's kind hashes sorted once, each template looked up in them.
    std::vector<std::pair<std::size_t, const case_::CaseRecord*>> pack;
    pack.reserve(scene.placed.size() + scene.waiting.size());
    // The pointers lead into the scene's own lists, which must not change while the templates are
    // counted.
    for (const auto* list : {&scene.placed, &scene.waiting})
        for (const case_::CaseRecord& c : *list) pack.emplace_back(case_::case_kind_hash(c), &c);
    std::sort(pack.begin(), pack.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto& templates = libs.libraries[libs.current].cases;
    rows.reserve(rows.size() + templates.size());
    for (const case_::CaseRecord& stored : templates) {
        // The sizes are clamped before hashing; a hash of the stored sizes could miss pack cases
        // made from the clamped copy.
        case_::CaseRecord t = library_row_case(stored);
        const std::size_t h = case_::case_kind_hash(t);
        std::size_t count = 0;
        auto it =
            std::lower_bound(pack.begin(), pack.end(), h, [](const auto& e, std::size_t v) { return e.first < v; });
        for (; it != pack.end() && it->first == h; ++it)
            if (case_::same_case_kind(*it->second, t)) ++count;
        // The missing waiting index marks a library row, which filter_case_rows places after the
        // waiting ones. A template with no such case in the pack keeps its row, with count 0.
        rows.push_back({std::move(t), count, std::nullopt});
    }
    return rows;
}

std::vector<const libraries::Prefab*> filter_prefabs(const libraries::Libraries& libs, const case_::CaseScene& scene,
                                                     std::string_view lowered_search) {
    // The result points into the library's prefabs, so it is good only until that list changes.
    std::vector<const libraries::Prefab*> out;
    if (libs.current >= libs.libraries.size()) return out;
    for (const libraries::Prefab& prefab : libs.libraries[libs.current].prefabs) {
        if (prefab.cases.empty()) continue;
        if (scene.pack_mode) {
            // A waiting case fills one prefab case at most, so a prefab with two equal cases needs
            // two of them waiting.
            const auto matches = prefabs::match_prefab_cases(prefab.cases, scene.waiting);
            if (!std::all_of(matches.begin(), matches.end(), [](const auto& m) { return m.found; })) continue;
        }
        // The name must contain the search as one unbroken run, unlike the case search, which
        // accepts scattered letters.
        if (!lowered_search.empty() && lowered(prefab.name).find(lowered_search) == std::string::npos) continue;
        out.push_back(&prefab);
    }
    return out;
}

}  // namespace catalogue

namespace prefabs {

std::vector<PrefabMatch> match_prefab_cases(const std::vector<case_::CaseRecord>& prefab_cases,
                                            const std::vector<case_::CaseRecord>& candidates) {
    std::vector<bool> taken(candidates.size(), false);
    std::vector<PrefabMatch> out;
    out.reserve(prefab_cases.size());
    for (const case_::CaseRecord& p : prefab_cases) {
        // Until a candidate fits, the index is one past the last, so check found before using it.
        PrefabMatch match{false, candidates.size()};
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i]) continue;
            const case_::CaseRecord& c = candidates[i];
            // Sizes as the prefab places them: within the case limits.
            if (c.model == p.model && c.preset_name == p.preset_name && c.width == case_limits::clamp_size(p.width) &&
                c.depth == case_limits::clamp_size(p.depth) && c.height == case_limits::clamp_size(p.height) &&
                c.colour == p.colour && c.casters == p.casters && c.start_tipped == p.start_tipped) {
                // Prefab cases A, A against candidates A, B give {true, 0} and {false, 2}.
                // Candidates that fit the same prefab case agree in every compared field, so
                // taking the first costs later cases no match.
                taken[i] = true;
                match = {true, i};
                break;
            }
        }
        out.push_back(match);
    }
    return out;
}

}  // namespace prefabs
