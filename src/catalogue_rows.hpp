// The catalogue's rows: the waiting cases of the pack merged by kind and
// orientation, the current library's templates with how many of each the
// pack holds, the search that narrows them, their order, and the prefabs the
// catalogue offers. Everything here is rebuilt every frame from the live
// document; nothing is cached.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "case_.hpp"
#include "libraries.hpp"

namespace catalogue {

struct CatalogueRow {
    case_::CaseRecord case_;                   // the first waiting case of its kind, or the template
    std::size_t count = 0;                     // cases merged, or cases of this kind in the pack
    std::optional<std::size_t> waiting_index;  // present exactly for a waiting row

    bool operator==(const CatalogueRow&) const = default;
};

// Unicode text helpers of the search: full lowercase mapping, and white
// space by the Unicode definition. Invalid UTF-8 is read with replacement
// characters.
std::string lowered(std::string_view text);
std::string trimmed_lowered(std::string_view text);

// "name category model colour width depth height", sizes in whole
// millimetres (ties to even) whatever the display units.
std::string search_descriptor(const case_::CaseRecord& c);

// Every white-space separated word of the query occurs in the lowered
// descriptor as a subsequence; no words match everything.
bool case_matches_search(std::string_view query, const case_::CaseRecord& c);

// Keeps the matching rows and sorts them: waiting rows first, then by
// category lowered and as stored, then by name lowered, then build order.
void filter_case_rows(std::vector<CatalogueRow>& rows, std::string_view query);

// The waiting rows of the pack, then (in Plan mode, with a current library)
// one row per template counting the pack's placed and waiting cases of its kind.
std::vector<CatalogueRow> build_case_rows(const case_::CaseScene& scene, const libraries::Libraries& libs);

// The prefabs of the current library the catalogue offers: with cases, in
// Pack mode only those the waiting cases fill completely, and whose lowered
// name contains `lowered_search` (already trimmed and lowered).
std::vector<const libraries::Prefab*> filter_prefabs(const libraries::Libraries& libs, const case_::CaseScene& scene,
                                                     std::string_view lowered_search);

}  // namespace catalogue

namespace prefabs {

struct PrefabMatch {
    bool found = false;
    std::size_t index = 0;  // into the candidates; their count when not found
    bool operator==(const PrefabMatch&) const = default;
};

// Greedy, in prefab order: each prefab case takes the first candidate not yet
// taken with the same model, name, sizes, colour, casters and start_tipped
// (category, rotation and tipped are not compared).
std::vector<PrefabMatch> match_prefab_cases(const std::vector<case_::CaseRecord>& prefab_cases,
                                            const std::vector<case_::CaseRecord>& candidates);

}  // namespace prefabs
