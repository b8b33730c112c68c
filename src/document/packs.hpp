// Packs: the alternative loading plans of one project. The list operations
// that read and switch packs and the rules for pack names. The pack widgets
// and the New pack dialog are in packs_ui.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/case_records.hpp"

namespace packs {

// A project with no stored packs is this one pack holding the live content.
inline constexpr std::string_view kImplicitPackName = "Pack 1";

// ---- the pack list

// The pack names in list order; "Pack 1" alone for an empty list.
std::vector<std::string_view> pack_names(const std::vector<case_::PackRecord>& packs);

// The whole pack list with the live content, selection cleared, written into
// the active slot; one pack "Pack 1" when no packs are stored.
std::vector<case_::PackRecord> all_packs(const case_::CaseScene& scene);

// Makes the pack at `index` (of all_packs) the live document: no selection,
// no open group, current truck 0 framed; the mode stays. An index outside
// the list changes nothing. No history entry of its own.
void switch_pack(case_::CaseScene& scene, std::uint64_t index);

// ---- names

// Whether `name` equals one of `names` (except the one at `except`) when the
// letters A-Z and a-z are taken as equal; every other character compares
// exactly.
bool name_taken(std::string_view name, const std::vector<std::string_view>& names,
                std::optional<std::size_t> except = std::nullopt);

}  // namespace packs
