// Group helpers shared by the click selection and the undo history.
#include "groups.hpp"

#include <algorithm>
#include <vector>

#include "truck.hpp"

namespace groups {

bool enter_group(case_::CaseScene& scene, std::uint64_t case_index) {
    // An open group must be closed before another can be entered, and the index is checked before
    // it is used below.
    if (scene.open_group || case_index >= scene.placed.size()) return false;
    const auto group = scene.placed[case_index].group;
    if (!group) return false;
    // Open first: with the group open the selection takes the case alone.
    scene.open_group = group;
    case_::select_case(scene, case_index);
    return true;
}

void restrict_selection_to_focus_truck(case_::CaseScene& scene) {
    const case_::TruckSet& set = scene.truck_set;
    if (!set.focus_truck) return;

    if (scene.open_group) {
        // One member inside is enough to keep the group open. If two of three members lie
        // elsewhere, the group stays open and only those two lose their selection below.
        const bool member_inside = std::any_of(scene.placed.begin(), scene.placed.end(), [&](const auto& record) {
            return record.group == scene.open_group && truck::case_in_focus_truck(set, record);
        });
        if (!member_inside) scene.open_group.reset();
    }
    for (auto& record : scene.placed) {
        if (record.selected && !truck::case_in_focus_truck(set, record)) record.selected = false;
    }
    std::erase_if(scene.selected_bars, [&](std::uint64_t bar) {
        // The range test comes first, so an index left over from a removed bar is dropped without
        // being looked up.
        return bar >= scene.bars.size() || scene.bars[bar].truck != set.current_truck;
    });
    if (set.selected_truck != set.current_truck) scene.truck_set.selected_truck.reset();
}

void select_whole_groups(case_::CaseScene& scene) {
    if (scene.open_group) return;
    std::vector<std::uint64_t> selected_groups;
    for (const auto& record : scene.placed) {
        // Groups are collected in a first pass so that members stored before the selected case are
        // found too.
        if (record.selected && record.group) selected_groups.push_back(*record.group);
    }
    if (selected_groups.empty()) return;
    // The binary search below needs sorted ids. Repeats do no harm: 7, 3, 7 becomes 3, 7, 7.
    std::sort(selected_groups.begin(), selected_groups.end());
    for (auto& record : scene.placed) {
        if (record.selected || !record.group) continue;
        if (std::binary_search(selected_groups.begin(), selected_groups.end(), *record.group) &&
            truck::case_in_focus_truck(scene.truck_set, record)) {
            record.selected = true;
        }
    }
}

}  // namespace groups
