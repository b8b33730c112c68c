// Groups of placed cases: entering and leaving a group, the bounding box of
// a set of cases, the Shift toggle, the selection fix-ups that run after the
// current truck or the document changed, and making a prefab of the
// selection. Plain functions over the records; the per-frame group
// interaction is in groups_ui.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/case_records.hpp"
#include "model/prefab_records.hpp"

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

// The box around the listed cases (at least one) as a case record: the proxy
// that moves a closed group as one.
case_::CaseRecord group_bounds(const std::vector<case_::CaseRecord>& placed, const std::vector<std::uint64_t>& indices);

// At least one case is selected and every selected case carries the first
// one's group id.
bool selection_group(const std::vector<case_::CaseRecord>& placed);

// Shift-click on a case: toggles it alone inside an open group or when it is
// ungrouped, else its whole group (in focus mode only inside the current truck).
void toggle_in_selection(case_::CaseScene& scene, std::uint64_t case_index);

// Leaves the open group: its first case (index order) becomes the only selection.
void leave_group(case_::CaseScene& scene);

// Ungroup: every case sharing an id with a selected grouped case loses it;
// an open group left without members closes.
void ungroup_selection(case_::CaseScene& scene);

// `count` distinct ids no placed case uses, for new groups: the ids after the
// largest in use, as long as they stay below the largest 64-bit value (which
// a project may not store); past that, the smallest ids nobody uses. Fewer
// than `count` only when the ids are all but exhausted.
std::vector<std::uint64_t> new_group_ids(const std::vector<case_::CaseRecord>& placed, std::size_t count);

// Group: with no group open, two or more selected cases that are not one
// group already take a new id (see new_group_ids). Returns whether it did.
bool group_selection(case_::CaseScene& scene);

// The context menu's prefab: the selected cases, ungrouped and unselected,
// placed relative to the minimum corner of their bounding box.
libraries::Prefab prefab_from_selection(const std::vector<case_::CaseRecord>& placed);

}  // namespace groups
