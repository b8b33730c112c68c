// Group helpers over the live document: entering a group, and the two
// selection fix-ups that run after the current truck or the document changed.
#pragma once

#include <cstdint>

#include "case_.hpp"

namespace groups {

// When no group is open and the case has one: opens that group and selects
// the case alone. Returns whether it did; otherwise nothing changes.
bool enter_group(case_::CaseScene& scene, std::uint64_t case_index);

// In focus mode only: closes an open group with no member inside the current
// truck, and drops from the selection the cases, load bars and truck that
// are not in (or are not) the current truck.
void restrict_selection_to_focus_truck(case_::CaseScene& scene);

// With no group open: every member of a selected case's group becomes
// selected too (in focus mode only members inside the current truck).
void select_whole_groups(case_::CaseScene& scene);

}  // namespace groups
