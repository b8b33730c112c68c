// Whether placed cases rest where they stand, asked by edits that change a
// case's size or move a load bar. The rule itself is the snapped move's
// support test; this only puts a standing case to it, so that a case an edit
// leaves in the air is judged exactly as a case the snapped move would place.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/case_records.hpp"

namespace case_support {

// Whether placed case `index` rests where it stands: on a truck floor, on a
// deck carried by two bars, or on the tops of other cases. False for an
// index that names no placed case.
bool case_rests(const case_::CaseScene& scene, std::uint64_t index);

// The first of `candidates` that rests in `before` and would not in `after`;
// a candidate that rests in neither (lifted into the air on purpose) is not
// counted. Both scenes must hold the same placed cases, by index.
std::optional<std::uint64_t> first_case_left_unsupported(const case_::CaseScene& before, const case_::CaseScene& after,
                                                         const std::vector<std::uint64_t>& candidates);

// The placed cases of the bar's truck whose bottom lies at the deck level of
// its track, ascending: the cases a move of that bar can take a deck from or
// give one to.
std::vector<std::uint64_t> cases_at_bar_level(const case_::CaseScene& scene, const case_::LoadBar& bar);

// The first case that would be left without support if load bar `index` of
// the scene stood at `to` instead; none when every case that rests now still
// would. The scene is handed back as it came.
std::optional<std::uint64_t> case_stranded_by_bar(case_::CaseScene& scene, std::uint64_t index,
                                                  const case_::LoadBar& to);

// The same for a bar move under way: `before` is the document when the move
// began, `after` the document with load bar `index` where it is now.
std::optional<std::uint64_t> case_stranded_by_bar_move(const case_::CaseScene& before, const case_::CaseScene& after,
                                                       std::uint64_t index);

}  // namespace case_support
