// The catalogue's rows: the waiting cases of the pack merged by kind and
// orientation, the current library's templates with how many of each the
// pack holds, and the prefabs the catalogue offers (the search and the order
// of rows are in catalogue_search). Everything here works on the live
// document and keeps nothing; the panels keep what it built until its inputs
// change.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/catalogue_search.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"

namespace catalogue {

// "  Stage  " -> "stage": trimmed of Unicode white space, then lowered, as
// the prefab search takes it.
std::string trimmed_lowered(std::string_view text);

// The case a row of `templ` stands for, in the catalogue and in the
// inventory editor's library list: the template with its sizes within the
// case limits. Earlier builds kept templates beyond them in the libraries,
// which keep them as stored; the row's count, its hover text, its search and
// the case a click on it makes all see this one copy, so they agree.
case_::CaseRecord library_row_case(const case_::CaseRecord& templ);

// The waiting rows of the pack, then (in Plan mode, with a current library)
// one row per template (as library_row_case makes it) counting the pack's
// placed and waiting cases of its kind.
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
