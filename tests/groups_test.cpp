// Entering a group, the focus-truck restriction of the selection and the
// whole-group completion that the history runs after restoring a snapshot.
#include <vector>

#include <gtest/gtest.h>

#include "case_.hpp"
#include "groups.hpp"
#include "support/scene_builders.hpp"

namespace {

using case_::CaseScene;
using test_scene::box;
using test_scene::grouped;

// Truck 0 holds cases 0 and 1 (group 1), 3 (no group) and 4 (group 2);
// truck 1 holds case 2 (group 1) and 5 (group 2). Bar 0 is in truck 0, bar 1
// in truck 1.
CaseScene scene_with_groups() {
    CaseScene scene = test_scene::two_trucks();
    scene.placed = {grouped(box(1, 1, 1, 0, 0, 0), 1),       grouped(box(1, 1, 1, 0, 2, 0), 1),
                    grouped(box(1, 1, 1, 5.486f, 2, 0), 1),  box(1, 1, 1, 0, -3, 0),
                    grouped(box(1, 1, 1, 0, 4, 0), 2),       grouped(box(1, 1, 1, 5.486f, 0, 0), 2)};
    scene.bars = {{0, 0, 10}, {1, 2, 20}};
    return scene;
}

std::vector<std::uint64_t> selected(const CaseScene& scene) { return case_::selected_case_indices(scene.placed); }

TEST(EnterGroup, OpensTheGroupAndSelectsTheCaseAlone) {
    CaseScene scene = scene_with_groups();
    scene.selected_bars = {0};
    scene.placed[3].selected = true;
    EXPECT_TRUE(groups::enter_group(scene, 1));
    EXPECT_EQ(scene.open_group, 1u);
    EXPECT_EQ(selected(scene), std::vector<std::uint64_t>{1});
    EXPECT_TRUE(scene.selected_bars.empty());
}

TEST(EnterGroup, ChangesNothingWhenItCannotEnter) {
    struct Row {
        const char* what;
        std::optional<std::uint64_t> open_group;
        std::uint64_t index;
    };
    const Row rows[] = {
        {"a group is open already", 2, 0},
        {"the case has no group", std::nullopt, 3},
        {"index past the cases", std::nullopt, 40},
    };
    for (const Row& row : rows) {
        CaseScene scene = scene_with_groups();
        scene.open_group = row.open_group;
        scene.placed[5].selected = true;
        const CaseScene before = scene;
        EXPECT_FALSE(groups::enter_group(scene, row.index)) << row.what;
        EXPECT_EQ(scene, before) << row.what;
    }
}

TEST(RestrictSelectionToFocusTruck, DropsEverythingOutsideTheCurrentTruck) {
    CaseScene scene = scene_with_groups();
    for (std::uint64_t i : {0, 2, 3, 5}) scene.placed[i].selected = true;
    scene.selected_bars = {1, 0};
    scene.truck_set.selected_truck = 1;

    CaseScene unfocused = scene;
    groups::restrict_selection_to_focus_truck(unfocused);
    EXPECT_EQ(unfocused, scene) << "does nothing outside focus mode";

    scene.truck_set.focus_truck = true;
    groups::restrict_selection_to_focus_truck(scene);
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(scene.selected_bars, std::vector<std::uint64_t>{0});
    EXPECT_FALSE(scene.truck_set.selected_truck);

    scene.truck_set.selected_truck = 0;
    groups::restrict_selection_to_focus_truck(scene);
    EXPECT_EQ(scene.truck_set.selected_truck, 0u) << "the current truck stays selected";
}

TEST(RestrictSelectionToFocusTruck, ClosesAGroupWithNoMemberInTheCurrentTruck) {
    struct Row {
        const char* what;
        std::uint64_t group;
        std::uint64_t current_truck;
        bool stays_open;
    };
    const Row rows[] = {
        {"members in both trucks, current 1", 1, 1, true},
        {"members in both trucks, current 0", 1, 0, true},
        {"no member at all", 9, 0, false},
    };
    for (const Row& row : rows) {
        CaseScene scene = scene_with_groups();
        scene.truck_set.focus_truck = true;
        scene.open_group = row.group;
        scene.truck_set.current_truck = row.current_truck;
        groups::restrict_selection_to_focus_truck(scene);
        EXPECT_EQ(scene.open_group.has_value(), row.stays_open) << row.what;
    }

    CaseScene scene = scene_with_groups();
    scene.placed[2].group = 7;  // group 7 stands in truck 1 only
    scene.open_group = 7;
    scene.truck_set.focus_truck = true;
    groups::restrict_selection_to_focus_truck(scene);
    EXPECT_FALSE(scene.open_group);
}

TEST(SelectWholeGroups, ExtendsTheSelectionToEveryMember) {
    struct Row {
        const char* what;
        std::vector<std::uint64_t> before;
        bool focus;
        std::optional<std::uint64_t> open_group;
        std::vector<std::uint64_t> after;
    };
    const Row rows[] = {
        {"one member selected", {1}, false, std::nullopt, {0, 1, 2}},
        {"two groups", {0, 4}, false, std::nullopt, {0, 1, 2, 4, 5}},
        {"ungrouped case stays alone", {3}, false, std::nullopt, {3}},
        {"focus mode: members in the current truck", {1}, true, std::nullopt, {0, 1}},
        {"a selected member outside the focus truck stays selected", {2}, true, std::nullopt, {0, 1, 2}},
        {"group open: nothing changes", {1}, false, 1, {1}},
    };
    for (const Row& row : rows) {
        CaseScene scene = scene_with_groups();
        for (std::uint64_t i : row.before) scene.placed[i].selected = true;
        scene.truck_set.focus_truck = row.focus;
        scene.open_group = row.open_group;
        groups::select_whole_groups(scene);
        EXPECT_EQ(selected(scene), row.after) << row.what;
    }
}

}  // namespace
