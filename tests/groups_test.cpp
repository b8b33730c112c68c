// Entering a group, the focus-truck restriction of the selection and the
// whole-group completion that the history runs after restoring a snapshot.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "document/document_store.hpp"
#include "document/packs.hpp"
#include "model/case_geometry.hpp"

#include "interaction/selection.hpp"
#include "model/case_records.hpp"
#include "model/groups.hpp"
#include "support/scene_builders.hpp"

namespace groups_test {

using case_::CaseScene;
using test_scene::box;
using test_scene::grouped;

// Truck 0 holds cases 0 and 1 (group 1), 3 (no group) and 4 (group 2);
// truck 1 holds case 2 (group 1) and 5 (group 2). Bar 0 is in truck 0, bar 1
// in truck 1.
CaseScene scene_with_groups() {
    CaseScene scene = test_scene::two_trucks();
    // The truck follows from the position: x = 0 stands in truck 0 and x = 5.486 in truck 1. Many
    // expectations below rest on this layout, so moving a case or changing its group here changes
    // their results.
    scene.placed = {grouped(box(1, 1, 1, 0, 0, 0), 1),      grouped(box(1, 1, 1, 0, 2, 0), 1),
                    grouped(box(1, 1, 1, 5.486f, 2, 0), 1), box(1, 1, 1, 0, -3, 0),
                    grouped(box(1, 1, 1, 0, 4, 0), 2),      grouped(box(1, 1, 1, 5.486f, 0, 0), 2)};
    // The first number of a bar is its truck.
    scene.bars = {{0, 0, 10}, {1, 2, 20}};
    return scene;
}

// The indices come in ascending order, whatever order the cases were selected in, so the expected
// lists below are written in that order.
std::vector<std::uint64_t> selected(const CaseScene& scene) { return case_::selected_case_indices(scene.placed); }

// enter_group takes the index of a case, not a group id; here case 1 happens to be in group 1. The
// bar and case 3 are selected beforehand to show that entering replaces the whole selection, bars
// included.
TEST(EnterGroup, OpensTheGroupAndSelectsTheCaseAlone) {
    CaseScene scene = scene_with_groups();
    scene.selected_bars = {0};
    scene.placed[3].selected = true;
    EXPECT_TRUE(groups::enter_group(scene, 1));
    EXPECT_EQ(scene.open_group, 1u);
    EXPECT_EQ(selected(scene), std::vector<std::uint64_t>{1});
    EXPECT_TRUE(scene.selected_bars.empty());
}

// A refused call must leave the scene as it was, the selection too. That is why case 5 is selected
// before the copy is taken and the whole scene is compared, not just the open group.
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
        // In the first row group 2 is open while case 0 belongs to group 1, so entering one group
        // from inside another is refused rather than switching between them.
        scene.open_group = row.open_group;
        scene.placed[5].selected = true;
        const CaseScene before = scene;
        EXPECT_FALSE(groups::enter_group(scene, row.index)) << row.what;
        EXPECT_EQ(scene, before) << row.what;
    }
}

TEST(RestrictSelectionToFocusTruck, DropsEverythingOutsideTheCurrentTruck) {
    CaseScene scene = scene_with_groups();
    // Two of these cases stand in truck 0 (0 and 3) and two in truck 1 (2 and 5). With truck 0
    // current, the restriction has to keep the first pair and drop the second.
    for (std::uint64_t i : {0, 2, 3, 5}) scene.placed[i].selected = true;
    scene.selected_bars = {1, 0};
    scene.truck_set.selected_truck = 1;

    // Run on a copy, so that the mixed selection is still there for the run with focus mode on.
    CaseScene unfocused = scene;
    groups::restrict_selection_to_focus_truck(unfocused);
    EXPECT_EQ(unfocused, scene) << "does nothing outside focus mode";

    scene.truck_set.focus_truck = true;
    groups::restrict_selection_to_focus_truck(scene);
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(scene.selected_bars, std::vector<std::uint64_t>{0});
    // Truck 1 was selected but truck 0 is the current one, so the truck selection goes as well.
    EXPECT_FALSE(scene.truck_set.selected_truck);

    scene.truck_set.selected_truck = 0;
    groups::restrict_selection_to_focus_truck(scene);
    EXPECT_EQ(scene.truck_set.selected_truck, 0u) << "the current truck stays selected";
}

// An open group survives as long as one of its members stands in the current truck. Group 1 has
// cases 0 and 1 in truck 0 and case 2 in truck 1, so it stays open from either side; group 9 has
// no case at all.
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
    // Group 7 does have a member, but the current truck is 0 and case 2 stands in truck 1, so the
    // group closes just as an empty one does.
    scene.open_group = 7;
    scene.truck_set.focus_truck = true;
    groups::restrict_selection_to_focus_truck(scene);
    EXPECT_FALSE(scene.open_group);
}

// The extension only adds. In focus mode the members it adds come from the current truck alone:
// case 1 brings in case 0 but not case 2. Case 2, when selected already, is kept and brings in 0
// and 1. With a group open its members are picked singly, so nothing is extended.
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

TEST(GroupBounds, IsTheBoxAroundTheCasesWithItsBottomCentreAsPosition) {
    const std::vector<case_::CaseRecord> placed = {box(1, 1, 1, 0, 0, 0), box(1, 2, 0.5f, 1, 0, 1), box(9, 9, 9)};
    // Only the listed indices count: the third box, 9 on each side, would swell the result if it
    // were included.
    const case_::CaseRecord b = groups::group_bounds(placed, {0, 1});
    EXPECT_FLOAT_EQ(b.width, 2.0f);
    EXPECT_FLOAT_EQ(b.depth, 2.0f);
    EXPECT_FLOAT_EQ(b.height, 1.5f);
    // Along x the cases span -0.5..0.5 and 0.5..1.5, together -0.5..1.5, so the width is 2 and the
    // centre 0.5. Along y the deeper case gives -1..1.
    EXPECT_FLOAT_EQ(b.position.x, 0.5f);
    EXPECT_FLOAT_EQ(b.position.y, 0.0f);
    // The z of a position is the underside of a case, not its middle: the box runs from 0 to 1.5
    // and its z is 0, not 0.75.
    EXPECT_FLOAT_EQ(b.position.z, 0.0f);
    EXPECT_TRUE(b.selected);
    EXPECT_FALSE(b.tipped);
    EXPECT_FALSE(b.group.has_value());
}

// The answer is true only when something is selected and every selected case carries the same
// group id. The group need not be selected whole: case 1 alone is enough, although group 1 has
// three members.
TEST(SelectionGroup, OneIdOverEverySelectedCase) {
    struct Row {
        const char* what;
        std::vector<std::uint64_t> chosen;
        bool expected;
    };
    const Row rows[] = {
        {"nothing selected", {}, false},
        {"one member of a group", {1}, true},
        {"two groups", {0, 4}, false},
        {"a group and an ungrouped case", {0, 3}, false},
        {"an ungrouped case first", {3, 0}, false},
        {"ungrouped alone", {3}, false},
    };
    for (const Row& row : rows) {
        CaseScene scene = scene_with_groups();
        for (std::uint64_t i : row.chosen) scene.placed[i].selected = true;
        EXPECT_EQ(groups::selection_group(scene.placed), row.expected) << row.what;
    }
}

TEST(ToggleInSelection, TogglesTheGroupOrTheCaseAlone) {
    CaseScene scene = scene_with_groups();
    // A click on one member acts for the whole group, including case 2 in the other truck, since
    // focus mode is off.
    groups::toggle_in_selection(scene, 0);
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t>{0, 1, 2}));
    groups::toggle_in_selection(scene, 3);
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t>{0, 1, 2, 3}));
    // Any member can switch the group off: case 2 takes 0 and 1 with it, and the ungrouped case 3
    // stays.
    groups::toggle_in_selection(scene, 2);
    EXPECT_EQ(selected(scene), std::vector<std::uint64_t>{3});

    // Focus on truck 0: the member in truck 1 stays out; a case outside is refused.
    scene.truck_set.focus_truck = true;
    groups::toggle_in_selection(scene, 1);
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t>{0, 1, 3}));
    groups::toggle_in_selection(scene, 5);
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t>{0, 1, 3}));

    // An open group: members toggle alone, others are refused.
    scene.truck_set.focus_truck = false;
    scene.open_group = 1;
    // Case 0 leaves alone while its fellow member 1 stays selected. Case 4 belongs to group 2 and
    // is refused. Case 3 is no member either, but it was selected before and is not dropped.
    groups::toggle_in_selection(scene, 0);
    groups::toggle_in_selection(scene, 4);
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t>{1, 3}));
}

TEST(GroupCommands, GroupTakesTheNextIdAndMergesUngroupRemovesWholeGroups) {
    CaseScene scene = scene_with_groups();
    scene.placed[0].selected = scene.placed[4].selected = true;
    EXPECT_TRUE(groups::group_selection(scene));
    // Ids 1 and 2 are in use, so the new group gets 3. Both cases leave their old groups for it.
    EXPECT_EQ(scene.placed[0].group, 3u);
    EXPECT_EQ(scene.placed[4].group, 3u);
    EXPECT_EQ(scene.placed[1].group, 1u);          // unselected members keep theirs
    EXPECT_FALSE(groups::group_selection(scene));  // already one group

    // Ungroup a selection of two groups: every member of both loses its id.
    for (auto& c : scene.placed) c.selected = false;
    // By now group 1 is down to cases 1 and 2, and group 2 to case 5. Selecting 1 and 5 therefore
    // clears 1, 2 and 5, though 2 was not selected, while case 0 keeps the id 3 it got above.
    scene.placed[1].selected = scene.placed[5].selected = true;
    groups::ungroup_selection(scene);
    for (std::uint64_t i : {1, 2, 5}) EXPECT_FALSE(scene.placed[i].group.has_value()) << i;
    EXPECT_EQ(scene.placed[0].group, 3u);

    // Fewer than two, or a group open, changes nothing.
    CaseScene one = scene_with_groups();
    one.placed[3].selected = true;
    EXPECT_FALSE(groups::group_selection(one));
    CaseScene open = scene_with_groups();
    open.open_group = 1;
    open.placed[0].selected = open.placed[3].selected = true;
    EXPECT_FALSE(groups::group_selection(open));
    // Compared with a scene built afresh by the same steps, so any change made by the refused call
    // would show, not only a new group id.
    EXPECT_EQ(open, [] {
        CaseScene s = scene_with_groups();
        s.open_group = 1;
        s.placed[0].selected = s.placed[3].selected = true;
        return s;
    }());

    // Ungrouping the open group's last members closes it.
    groups::ungroup_selection(open);
    // Unlike grouping, ungrouping does work while a group is open.
    EXPECT_FALSE(open.open_group.has_value());
}

// A project may hold ids up to one below the largest 64-bit value; after
// that the next new group takes the smallest free id instead of one the
// project could not store.
TEST(GroupCommands, PastTheHighestStorableIdTheSmallestFreeOneIsTaken) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::vector<std::uint64_t> used;
        std::size_t count;
        std::vector<std::uint64_t> ids;
    };
    // The ids are chosen as one batch: either all of them follow the highest id in use, or all are
    // the smallest free ones. With kMax - 2 in use and two wanted, the first could still be kMax -
    // 1, but the second could not, so both come from the bottom as 0 and 1. Without any ids the
    // count starts at 1, so 0 is handed out only by the fallback.
    const Case cases[] = {
        {{}, 2, {1, 2}},
        {{1, 2}, 1, {3}},
        {{kMax - 3}, 2, {kMax - 2, kMax - 1}},
        {{kMax - 2}, 2, {0, 1}},  // max + 2 would be the forbidden value
        {{kMax - 1}, 1, {0}},     // the highest id in use: max + 1 is not allowed
        {{0, 1, 3, kMax - 1}, 3, {2, 4, 5}},
        {{kMax}, 1, {0}},  // an id no project holds, still never followed
    };
    for (const Case& c : cases) {
        std::vector<case_::CaseRecord> placed;
        for (std::uint64_t id : c.used) placed.push_back(grouped(box(1, 1, 1), id));
        // A case without a group must not affect the choice.
        placed.push_back(box(1, 1, 1));
        EXPECT_EQ(groups::new_group_ids(placed, c.count), c.ids) << c.used.size() << " " << c.count;
    }

    CaseScene scene = scene_with_groups();
    scene.placed[5].group = kMax - 1;
    scene.placed[0].selected = scene.placed[3].selected = true;
    EXPECT_TRUE(groups::group_selection(scene));
    // Ids 1, 2 and kMax - 1 are in use, so nothing can follow the highest, and 0 is the smallest
    // free id.
    EXPECT_EQ(scene.placed[0].group, 0u);
    EXPECT_EQ(scene.placed[3].group, 0u);
    // And the project still saves.
    EXPECT_FALSE(document_store::validate_project(packs::all_packs(scene)));
}

TEST(PrefabFromSelection, CasesSitRelativeToTheMinimumCorner) {
    // The third case is not selected and must neither enter the prefab nor widen the box the
    // positions are measured from.
    std::vector<case_::CaseRecord> placed = {grouped(box(1, 1, 1, 0, 2, 0), 7), box(1, 1, 1, 1, 2, 0),
                                             box(1, 1, 1, 5, 5, 0)};
    placed[0].selected = placed[1].selected = true;
    placed[1].preset_name = "Amp rack";
    const libraries::Prefab prefab = groups::prefab_from_selection(placed);
    ASSERT_EQ(prefab.cases.size(), 2u);
    EXPECT_TRUE(prefab.name.empty());
    // The box spans x -0.5..1.5, y 1.5..2.5, z 0..1.
    EXPECT_EQ(prefab.cases[0].position, glm::vec3(0.5f, 0.5f, 0.0f));
    // Position minus minimum corner: 1 - (-0.5) = 1.5 and 2 - 1.5 = 0.5. Halves are exact in
    // floating point, so comparing with == is sound.
    EXPECT_EQ(prefab.cases[1].position, glm::vec3(1.5f, 0.5f, 0.0f));
    // The group id and the selection flag belong to the scene and are dropped, while the preset
    // name goes along.
    EXPECT_FALSE(prefab.cases[0].group.has_value());
    EXPECT_FALSE(prefab.cases[0].selected);
    EXPECT_EQ(prefab.cases[1].preset_name, "Amp rack");
}

TEST(OutlineHitsRect, WindowEnclosesCrossingTouches) {
    const engine::UiRect rect{0, 0, 10, 10};
    // The corners are not listed in order around the square, so the function cannot take
    // neighbouring points of the list as edges.
    const std::vector<glm::vec2> square = {{2, 2}, {8, 2}, {2, 8}, {8, 8}};
    const std::vector<glm::vec2> one_corner_out = {{2, 2}, {8, 2}, {2, 8}, {11, 8}};
    // Only the corner (10, 10) meets the rectangle, on its border: enough for a crossing, while a
    // window needs every point inside.
    const std::vector<glm::vec2> touching_corner = {{10, 10}, {14, 10}, {10, 14}, {14, 14}};
    // A diamond whose bounding box overlaps the rectangle but whose hull does not.
    const std::vector<glm::vec2> diamond_beside = {{16, 11}, {11, 16}, {21, 16}, {16, 21}};
    struct Row {
        const char* what;
        const std::vector<glm::vec2>* points;
        bool window;
        bool crossing;
    };
    const std::vector<glm::vec2> none;
    const Row rows[] = {
        {"inside", &square, true, true},
        {"one corner out", &one_corner_out, false, true},
        {"touching at a corner", &touching_corner, false, true},
        {"diagonal gap", &diamond_beside, false, false},
        {"empty list", &none, false, false},
    };
    for (const Row& row : rows) {
        // The last argument picks the mode: false for window, true for crossing. An empty list
        // hits in neither, although "every point is inside" would hold for no points.
        EXPECT_EQ(selection::outline_hits_rect(*row.points, rect, false), row.window) << row.what;
        EXPECT_EQ(selection::outline_hits_rect(*row.points, rect, true), row.crossing) << row.what;
    }
}

TEST(RowSelection, SelectsTheCasesBesideAcrossTheTruck) {
    CaseScene scene = case_::default_scene();
    const auto& t = scene.truck_set.trucks[0];
    scene.placed = {box(0.6f, 1, 1, t.x - 0.6f, t.y, t.z),         // clicked
                    box(0.6f, 1, 1, t.x + 0.6f, t.y + 0.3f, t.z),  // beside, overlaps 0.7
                    box(0.6f, 1, 1, t.x, t.y, t.z + 1.0f),         // stacked on top
                    box(0.6f, 1, 1, t.x + 0.2f, t.y + 0.7f, t.z),  // overlaps only 0.3
                    box(0.6f, 1, 1, t.x + 50.0f, t.y, t.z)};       // outside every truck
    // A bar and the truck are selected first, to show that a plain click on a case clears both.
    scene.selected_bars = {0};
    scene.truck_set.selected_truck = 0;
    selection::click_select_case(scene, 0, false);
    // Case 1 joins although a gap of 0.6 lies between the two: it stands at the same height and
    // overlaps case 0 along the truck by 0.7 of its depth. An overlap of 0.3 is too little for
    // case 3, and case 2 stands a level higher.
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_TRUE(scene.selected_bars.empty());
    EXPECT_FALSE(scene.truck_set.selected_truck.has_value());
    selection::click_select_case(scene, 4, false);
    EXPECT_EQ(selected(scene), std::vector<std::uint64_t>{4});
    // With true the row is added to what is selected, so case 4 stays; with false, as above, it
    // replaces the selection.
    selection::click_select_case(scene, 0, true);
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t>{0, 1, 4}));
}

}  // namespace groups_test
