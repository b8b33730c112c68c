// Group helpers shared by the click selection, the moves and the undo
// history. The per-frame group interaction is in groups_ui.cpp.
#include "model/groups.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "model/case_geometry.hpp"
#include "model/truck.hpp"

namespace groups {

bool enter_group(case_::CaseScene& scene, std::uint64_t case_index) {
    // The range test comes before `placed[case_index]` is read, so an index that no longer names a
    // case is refused like a second group.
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
        const bool member_inside = std::any_of(scene.placed.begin(), scene.placed.end(), [&](const auto& record) {
            return record.group == scene.open_group && truck::case_in_focus_truck(set, record);
        });
        if (!member_inside) scene.open_group.reset();
    }
    for (auto& record : scene.placed) {
        // Membership of the current truck is asked only of selected cases; unselected ones cannot
        // change here.
        if (record.selected && !truck::case_in_focus_truck(set, record)) record.selected = false;
    }
    // The bars are selected by index, so an index past the end of the list is dropped as well.
    // That test must stay first: it guards the read of `bars[bar]`.
    std::erase_if(scene.selected_bars, [&](std::uint64_t bar) {
        return bar >= scene.bars.size() || scene.bars[bar].truck != set.current_truck;
    });
    // `set` is a const reference to this same truck set, so the reset has to go through `scene`.
    if (set.selected_truck != set.current_truck) scene.truck_set.selected_truck.reset();
}

void select_whole_groups(case_::CaseScene& scene) {
    if (scene.open_group) return;
    // The ids are gathered in a first pass and applied in a second, so members listed before the
    // selected case are reached too: with case 3 of group 7 selected, case 0 of group 7 joins the
    // selection.
    std::vector<std::uint64_t> selected_groups;
    for (const auto& record : scene.placed) {
        if (record.selected && record.group) selected_groups.push_back(*record.group);
    }
    if (selected_groups.empty()) return;
    // The binary search below needs sorted ids. Repeated ids, from several selected members of one
    // group, do it no harm.
    std::sort(selected_groups.begin(), selected_groups.end());
    for (auto& record : scene.placed) {
        if (record.selected || !record.group) continue;
        if (std::binary_search(selected_groups.begin(), selected_groups.end(), *record.group) &&
            truck::case_in_focus_truck(scene.truck_set, record)) {
            record.selected = true;
        }
    }
}

case_::CaseRecord group_bounds(const std::vector<case_::CaseRecord>& placed,
                               const std::vector<std::uint64_t>& indices) {
    // The bounds start inside out, so the first valid box replaces both corners. `lowest()` is
    // needed for `hi`, as `min()` of a float is the smallest positive value and would be wrong for
    // boxes at negative coordinates.
    glm::vec3 lo(std::numeric_limits<float>::max());
    glm::vec3 hi(std::numeric_limits<float>::lowest());
    for (const auto index : indices) {
        if (index >= placed.size()) continue;
        const case_::CaseBox box = case_::case_box(placed[index]);
        lo = glm::min(lo, box.centre - box.extents * 0.5f);
        hi = glm::max(hi, box.centre + box.extents * 0.5f);
    }
    if (lo.x > hi.x) lo = hi = glm::vec3(0.0f);  // no valid index: an empty box at the origin
    case_::CaseRecord proxy;
    proxy.category = "Uncategorised";
    proxy.preset_name.reset();
    proxy.group.reset();
    // No rotation, so the width, depth and height below run along the world axes whatever way the
    // members are turned.
    proxy.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    proxy.model = 0;
    proxy.tipped = false;
    proxy.start_tipped = true;
    proxy.casters = false;
    proxy.selected = true;
    proxy.colour = case_::CaseColour::Blue;
    proxy.width = hi.x - lo.x;
    proxy.depth = hi.y - lo.y;
    proxy.height = hi.z - lo.z;
    // A record's position is the footprint centre and the bottom, not the middle of the box.
    // Bounds of x 1 to 3, y 0 to 2 and z 0.5 to 1.5 give the position (2, 1, 0.5) and a size of 2
    // by 2 by 1.
    proxy.position = glm::vec3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, lo.z);
    return proxy;
}

bool selection_group(const std::vector<case_::CaseRecord>& placed) {
    std::optional<std::uint64_t> first_group;
    bool any = false;
    for (const auto& record : placed) {
        if (!record.selected) continue;
        if (!any) {
            any = true;
            if (!record.group) return false;
            first_group = record.group;
        } else if (record.group != first_group) {
            return false;
        }
    }
    return any;
}

void toggle_in_selection(case_::CaseScene& scene, std::uint64_t case_index) {
    if (case_index >= scene.placed.size()) return;
    const case_::CaseRecord& clicked = scene.placed[case_index];
    if (scene.open_group && clicked.group != scene.open_group) return;
    if (!truck::case_in_focus_truck(scene.truck_set, clicked)) return;
    // Taken before anything is written, because `clicked` refers to a record the loop below
    // changes. The clicked case decides for the whole group, so a partly selected group ends up
    // all selected or all unselected.
    const bool state = !clicked.selected;
    if (scene.open_group || !clicked.group) {
        scene.placed[case_index].selected = state;
        return;
    }
    const auto group = *clicked.group;
    for (auto& record : scene.placed) {
        if (record.group == group && truck::case_in_focus_truck(scene.truck_set, record)) record.selected = state;
    }
    scene.placed[case_index].selected = state;
}

void leave_group(case_::CaseScene& scene) {
    const auto group = scene.open_group;
    scene.open_group.reset();
    std::optional<std::uint64_t> first;
    for (std::size_t i = 0; i < scene.placed.size(); ++i) {
        // The test of `group` itself matters: two empty optionals compare equal, so without it a
        // call with no group open would pick the first ungrouped case.
        if (group && scene.placed[i].group == group) {
            first = i;
            break;
        }
    }
    case_::select_case(scene, first);
}

void ungroup_selection(case_::CaseScene& scene) {
    std::vector<std::uint64_t> ids;
    for (const auto& record : scene.placed) {
        if (record.selected && record.group) ids.push_back(*record.group);
    }
    std::sort(ids.begin(), ids.end());
    // Runs over every case, so unselected members lose the id too, as do members outside the
    // current truck.
    for (auto& record : scene.placed) {
        if (record.group && std::binary_search(ids.begin(), ids.end(), *record.group)) record.group.reset();
    }
    if (scene.open_group) {
        const bool still_used = std::any_of(scene.placed.begin(), scene.placed.end(),
                                            [&](const auto& record) { return record.group == scene.open_group; });
        if (!still_used) scene.open_group.reset();
    }
}

std::vector<std::uint64_t> new_group_ids(const std::vector<case_::CaseRecord>& placed, std::size_t count) {
    // The largest 64-bit value is no valid id, so the highest usable one is
    // one below it; ids never wrap around onto ones in use.
    constexpr std::uint64_t kHighest = std::numeric_limits<std::uint64_t>::max() - 1;
    std::vector<std::uint64_t> used;
    for (const auto& record : placed)
        if (record.group) used.push_back(*record.group);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());

    std::vector<std::uint64_t> ids;
    const std::uint64_t largest = used.empty() ? 0 : used.back();
    // The first test keeps the subtraction from wrapping when the largest id is at or above the
    // highest usable one; subtracting instead of adding `count` avoids an overflow. With ids 3 and
    // 7 in use, two new ones are 8 and 9; with none in use they start at 1.
    if (largest < kHighest && kHighest - largest >= count) {
        for (std::uint64_t k = 1; k <= count; ++k) ids.push_back(largest + k);
        return ids;
    }
    std::uint64_t candidate = 0;
    // Walks the candidates and the sorted used ids side by side, stepping past each id in use.
    // With 0, 1, 3 and the highest id taken, two new ones are 2 and 4.
    for (auto it = used.begin(); ids.size() < count && candidate <= kHighest;) {
        if (it != used.end() && *it == candidate) {
            ++it;
        } else {
            ids.push_back(candidate);
        }
        if (candidate == kHighest) break;
        ++candidate;
    }
    return ids;
}

bool group_selection(case_::CaseScene& scene) {
    // Only a selection that is exactly one group's members or part of them is refused. A mix of
    // groups, or of grouped and ungrouped cases, goes on.
    if (scene.open_group || selection_group(scene.placed)) return false;
    if (case_::selected_case_indices(scene.placed).size() < 2) return false;
    const auto ids = new_group_ids(scene.placed, 1);
    if (ids.empty()) return false;
    const std::uint64_t id = ids.front();
    for (auto& record : scene.placed) {
        // This takes a case out of the group it had; unselected members of that group keep the old
        // id.
        if (record.selected) record.group = id;
    }
    return true;
}

libraries::Prefab prefab_from_selection(const std::vector<case_::CaseRecord>& placed) {
    libraries::Prefab prefab;
    const auto indices = case_::selected_case_indices(placed);
    if (indices.empty()) return prefab;
    // Positions are kept from the box's minimum corner, the point a placed
    // prefab puts on the truck's floor centre.
    const case_::CaseRecord box = group_bounds(placed, indices);
    // Only x and y go back by half the size, since z is already the bottom. A box at (2, 1, 0.5),
    // 2 wide and 2 deep, has its corner at (1, 0, 0.5), and a case at (1.5, 0.5, 0.5) is stored at
    // (0.5, 0.5, 0).
    const glm::vec3 corner = box.position - glm::vec3(box.width * 0.5f, box.depth * 0.5f, 0.0f);
    for (const auto index : indices) {
        case_::CaseRecord copy = placed[index];
        copy.group.reset();
        copy.selected = false;
        copy.position -= corner;
        prefab.cases.push_back(std::move(copy));
    }
    return prefab;
}

}  // namespace groups
