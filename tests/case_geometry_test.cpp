// Case extents, boxes, containment, mesh transforms, ray hits, picking and
// the selection and deletion operations on the live document.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "support/scene_builders.hpp"

namespace case_geometry_test {

using case_::CaseRecord;
using case_::CaseScene;
using test_scene::box;
using test_scene::down_at;
using test_scene::grouped;
using test_scene::turn_z;

// Comparisons with it are false, so it shows whether a check treats a failed comparison as a miss
// or lets the value slip through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Checks the components one by one, so a failure names the axis; the tolerance of 0.00001 covers
// rounding in the sums and quaternion products.
void expect_vec_near(const glm::vec3& actual, const glm::vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// ---------------------------------------------------------------------------
// Extents and boxes

TEST(CaseFootprint, ExtentsAreThePermutedSizesUnderTurnsAndTipping) {
    struct Row {
        const char* what;
        glm::quat rotation;
        bool tipped;
        glm::vec3 extents;
    };
    // The sizes are chosen all different, so a mix-up of two axes shows. Tipping exchanges depth
    // and height, a quarter turn exchanges x and y, and tipping comes first: 0.6, 1.22, 0.9
    // becomes 0.6, 0.9, 1.22 and then 0.9, 0.6, 1.22. Three composed turns pile up float error,
    // which the exact comparison below must not see.
    const Row rows[] = {
        {"standing", turn_z(0), false, {0.6f, 1.22f, 0.9f}},
        {"tipped", turn_z(0), true, {0.6f, 0.9f, 1.22f}},
        {"turned 90", turn_z(1), false, {1.22f, 0.6f, 0.9f}},
        {"turned 90, tipped", turn_z(1), true, {0.9f, 0.6f, 1.22f}},
        {"turned 180", turn_z(2), false, {0.6f, 1.22f, 0.9f}},
        {"three composed quarter turns", turn_z(1) * turn_z(1) * turn_z(1), false, {1.22f, 0.6f, 0.9f}},
        {"turned 90 about X", glm::angleAxis(1.5707964f, glm::vec3(1, 0, 0)), false, {0.6f, 0.9f, 1.22f}},
    };
    for (const Row& row : rows) {
        CaseRecord c = box(0.6f, 1.22f, 0.9f);
        c.rotation = row.rotation;
        c.tipped = row.tipped;
        // Exact: the rounding leaves no float noise, the sizes come through as they are.
        EXPECT_EQ(case_::case_footprint(c), row.extents) << row.what;
    }
}

TEST(CaseBox, StandsOnItsPositionWithTheFootprintCentred) {
    CaseRecord c = box(0.6f, 1.22f, 0.9f, 1.0f, 2.0f, 0.5f);
    c.tipped = true;
    const case_::CaseBox b = case_::case_box(c);
    EXPECT_EQ(b.extents, glm::vec3(0.6f, 0.9f, 1.22f));
    // The position marks the middle of the bottom face, so x and y pass through and z gains half
    // of the upright size, which is the 1.22 m depth of a tipped case.
    EXPECT_EQ(b.centre, glm::vec3(1.0f, 2.0f, 0.5f + 0.61f));
}

// ---------------------------------------------------------------------------
// Containment

TEST(CaseInTruck, AllowsTheSlackOnEverySideAndNoMore) {
    const case_::TruckRecord truck = case_::default_scene().truck_set.trucks[0];  // 2.472 x 13.58 x 2.936
    const float w = 0.6f, d = 1.22f, h = 0.9f;
    // Positions that put one face of the case exactly on a wall, then move it
    // out by `out` metres.
    struct Side {
        const char* name;
        // The position at which the case just touches this side.
        glm::vec3 flush;
        // A unit vector pointing out of the truck, so that multiplying it by an offset moves the
        // case by that many metres.
        glm::vec3 outward;
    };
    // Sideways the position is half a size away from the wall, but upwards it is the bottom of the
    // case: flush with the roof means the full height below 2.936, and flush with the floor means
    // 0.
    const Side sides[] = {
        {"right wall", {1.236f - w / 2, 0.0f, 0.0f}, {1, 0, 0}},
        {"left wall", {-1.236f + w / 2, 0.0f, 0.0f}, {-1, 0, 0}},
        {"end wall", {0.0f, 6.79f - d / 2, 0.0f}, {0, 1, 0}},
        {"open end", {0.0f, -6.79f + d / 2, 0.0f}, {0, -1, 0}},
        {"floor", {0.0f, 0.0f, 0.0f}, {0, 0, -1}},
        {"roof", {0.0f, 0.0f, 2.936f - h}, {0, 0, 1}},
    };
    struct Offset {
        float out;
        bool inside;
    };
    // The offsets lie on both sides of the slack: 0.05 mm out is still inside and 0.2 mm out is
    // not. The negative one moves the case 0.1 m inwards, away from the wall.
    const Offset offsets[] = {{0.0f, true}, {0.00005f, true}, {0.0002f, false}, {-0.1f, true}};
    for (const Side& side : sides) {
        for (const Offset& offset : offsets) {
            const glm::vec3 p = side.flush + side.outward * offset.out;
            EXPECT_EQ(case_::case_in_truck(box(w, d, h, p.x, p.y, p.z), truck), offset.inside)
                << side.name << " out by " << offset.out;
        }
    }
}

TEST(CaseInTruck, UsesTheTurnedBoxAndFailsOnNaN) {
    // 1 m wide, 3 m long and 2 m high, so the 2 m long case fits lengthwise only and the answer
    // depends on its turn.
    const case_::TruckRecord truck = test_scene::truck(0, 0, 0, 1.0f, 3.0f, 2.0f);
    CaseRecord long_case = box(0.5f, 2.0f, 0.5f);
    EXPECT_TRUE(case_::case_in_truck(long_case, truck));
    long_case.rotation = turn_z(1);  // now 2 m across a 1 m wide truck
    EXPECT_FALSE(case_::case_in_truck(long_case, truck));

    struct Row {
        const char* what;
        CaseRecord record;
        case_::TruckRecord truck;
    };
    case_::TruckRecord nan_truck = truck;
    nan_truck.height = kNaN;
    // Each row spoils one input of the check, position, bottom, case size or truck size, and all
    // of them must count as outside. A check that looks for a crossed wall would say inside, as no
    // comparison with NaN is true.
    const Row rows[] = {
        {"NaN position", box(0.5f, 0.5f, 0.5f, kNaN, 0, 0), truck},
        {"NaN bottom", box(0.5f, 0.5f, 0.5f, 0, 0, kNaN), truck},
        {"NaN size", box(kNaN, 0.5f, 0.5f), truck},
        {"NaN truck", box(0.5f, 0.5f, 0.5f), nan_truck},
    };
    for (const Row& row : rows) EXPECT_FALSE(case_::case_in_truck(row.record, row.truck)) << row.what;
}

// ---------------------------------------------------------------------------
// Mesh transform

TEST(CaseCarries, ABottomAtTheTopOverFootprintsThatShareMoreThanTheSlack) {
    const CaseRecord lower = box(0.6f, 1.2f, 0.9f);  // x -0.3..0.3, y -0.6..0.6, top 0.9
    CaseRecord turned_on_top = box(0.6f, 1.2f, 0.5f, 0.0f, 0.0f, 0.9f);
    turned_on_top.rotation = turn_z(1);  // 1.2 along x: overhangs on both sides
    struct Row {
        const char* what;
        CaseRecord upper;
        bool carried;
    };
    // The corner row covers x 0.25 to 0.65 and y 0.55 to 0.95, so it shares a patch of 0.05 by
    // 0.05 m with the lower case, and that is enough. The case at x 0.5 begins at 0.3, just where
    // the lower one ends, and shares nothing. In height, 0.05 mm above the top still counts as
    // standing on it and 0.2 mm does not.
    const std::vector<Row> rows = {
        {"centred on its top", box(0.4f, 0.4f, 0.4f, 0.0f, 0.0f, 0.9f), true},
        {"overhanging, a corner over it", box(0.4f, 0.4f, 0.4f, 0.45f, 0.75f, 0.9f), true},
        {"turned, wider than it", turned_on_top, true},
        {"within the slack above its top", box(0.4f, 0.4f, 0.4f, 0.0f, 0.0f, 0.90005f), true},
        {"a hair above its top", box(0.4f, 0.4f, 0.4f, 0.0f, 0.0f, 0.9002f), false},
        {"beside it, face to face", box(0.4f, 0.4f, 0.4f, 0.5f, 0.0f, 0.9f), false},
        {"standing beside it on the floor", box(0.4f, 0.4f, 0.4f, 0.6f, 0.0f, 0.0f), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(case_::case_carries(lower, row.upper), row.carried) << row.what;
        // Carrying has a direction: the lower case's bottom is at 0, never at the top of the upper
        // one, so the swapped call must be false in every row.
        EXPECT_FALSE(case_::case_carries(row.upper, lower)) << row.what << ", the other way round";
    }
    // A case does not carry itself, because its own bottom is 0.9 m below its top; a loop over all
    // pairs needs no exception for equal indices on that account.
    EXPECT_FALSE(case_::case_carries(lower, lower));
}

TEST(CaseTransform, LiftsAPlainBoxOnCastersAndPlacesModelsByTheirBottom) {
    struct Row {
        const char* what;
        case_::CaseModel model;
        float height;
        bool casters;
        glm::vec3 scale;
        glm::vec3 translation;
    };
    // The lift is 0.14 m for the 0.9 m case and 0.1 m, half the height, for the 0.2 m one. The
    // cube is shortened by the lift and its centre raised by half of it, so the top stays put:
    // 0.52 plus 0.38 is 0.9, and 0.15 plus 0.05 is 0.2. The models keep scale 1 and sit at the
    // position itself, with casters set or not.
    const Row rows[] = {
        // box centre z = height / 2; a lift m moves the drawn cube up by m / 2
        {"0.9 on casters", case_::kFlightcase, 0.9f, true, {0.6f, 1.2f, 0.76f}, {1, 2, 0.45f + 0.07f}},
        {"0.2 on casters", case_::kFlightcase, 0.2f, true, {0.6f, 1.2f, 0.1f}, {1, 2, 0.1f + 0.05f}},
        {"0.9 without casters", case_::kFlightcase, 0.9f, false, {0.6f, 1.2f, 0.9f}, {1, 2, 0.45f}},
        {"truss", case_::kTruss, 0.9f, true, {1, 1, 1}, {1, 2, 0}},
        {"set cart", case_::kSetCart, 0.9f, false, {1, 1, 1}, {1, 2, 0}},
    };
    for (const Row& row : rows) {
        CaseRecord c = box(0.6f, 1.2f, row.height, 1.0f, 2.0f, 0.0f);
        c.model = row.model;
        c.casters = row.casters;
        const case_::CaseTransform t = case_::case_transform(c);
        expect_vec_near(t.scale, row.scale, row.what);
        expect_vec_near(t.translation, row.translation, row.what);
        // None of these cases is tipped, so the drawn rotation is the record's own, unchanged.
        EXPECT_EQ(t.rotation, c.rotation) << row.what;
    }
}

TEST(CaseTransform, TippedCaseIsLiftedAlongItsOwnHeightAxis) {
    CaseRecord c = box(0.6f, 1.22f, 0.9f);
    c.tipped = true;  // own height now runs along world +Y
    const case_::CaseTransform t = case_::case_transform(c);
    // The case stands 1.22 m high, which puts its centre at 0.61. The 0.14 m lift follows the
    // case's own height, now along y, so half of it shows up in y and none in z.
    expect_vec_near(t.translation, {0.0f, 0.07f, 0.61f}, "tipped plain box");
    // In a quaternion product the right factor acts first: the case is tipped and then turned.
    // Swapping the factors would tip a turned case about the wrong axis.
    EXPECT_EQ(t.rotation, c.rotation * case_::kTipTurn);

    c.model = case_::kTruss;  // mesh origin at the centre of its bottom face, which faces -Y
    // The bottom face lies half the 0.9 m height towards -Y, hence -0.45, and its middle is as
    // high as the centre of the box, 0.61.
    expect_vec_near(case_::case_transform(c).translation, {0.0f, -0.45f, 0.61f}, "tipped truss");
}

// ---------------------------------------------------------------------------
// Ray against box

TEST(RayBoxHit, SlabTest) {
    // With a size of 1 the box covers -0.5 to 0.5 in x and y and 0 to 1 in z.
    const glm::vec3 centre(0.0f, 0.0f, 0.5f);
    const glm::vec3 size(1.0f, 1.0f, 1.0f);
    struct Row {
        const char* what;
        case_::Ray ray;
        std::optional<float> distance;
    };
    // The distance runs to the point of entry: from z 5 down to the top at 1 is 4, and from x -3
    // to the face at -0.5 is 2.5. A start inside counts as 0, and a box behind the start is a
    // miss. The parallel rays have no x movement, so only their start decides, with the boundary
    // itself counting as a hit.
    const Row rows[] = {
        {"from above", {{0.2f, 0.1f, 5.0f}, {0, 0, -1}}, 4.0f},
        {"from the side", {{-3.0f, 0.0f, 0.5f}, {1, 0, 0}}, 2.5f},
        {"starting inside", {{0.0f, 0.0f, 0.5f}, {0, 0, -1}}, 0.0f},
        {"box behind", {{0.0f, 0.0f, 5.0f}, {0, 0, 1}}, std::nullopt},
        {"parallel, just outside the slab", {{0.5001f, 0.0f, 5.0f}, {0, 0, -1}}, std::nullopt},
        {"parallel, on the slab boundary", {{0.5f, 0.0f, 5.0f}, {0, 0, -1}}, 4.0f},
        {"passing beside", {{2.0f, 0.0f, 5.0f}, glm::normalize(glm::vec3(0, 1, -1))}, std::nullopt},
        {"NaN direction", {{0.0f, 0.0f, 5.0f}, {0, 0, kNaN}}, std::nullopt},
        {"NaN origin", {{kNaN, 0.0f, 5.0f}, glm::normalize(glm::vec3(1, 0, -1))}, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto hit = case_::ray_box_hit(row.ray, centre, size);
        // Stops the test when only one side has a value, so both can be dereferenced below.
        ASSERT_EQ(hit.has_value(), row.distance.has_value()) << row.what;
        if (hit) {
            EXPECT_NEAR(*hit, *row.distance, 1e-6f) << row.what;
        }
    }
    EXPECT_FALSE(case_::ray_box_hit({{0, 0, 5}, {0, 0, -1}}, {kNaN, 0, 0.5f}, size)) << "NaN box";
}

// ---------------------------------------------------------------------------
// Picking

TEST(PickCase, NearestHitWinsAndTiesGoToTheLowerIndex) {
    CaseScene scene = case_::default_scene();
    EXPECT_FALSE(case_::pick_case(scene, down_at(0, 0))) << "no cases";

    // Cases 0 and 1 share one place, case 2 stands on them and case 3 is off to the side.
    scene.placed = {box(1, 1, 1, 0, 0, 0), box(1, 1, 1, 0, 0, 0), box(1, 1, 1, 0, 0, 1), box(1, 1, 1, 3, 0, 0)};
    EXPECT_EQ(case_::pick_case(scene, down_at(0, 0)), 2u) << "the stacked case is nearer";
    // Removing the stacked case uncovers the two coincident ones and moves the case at x 3 from
    // index 3 to 2, the index expected for it below.
    scene.placed.erase(scene.placed.begin() + 2);
    EXPECT_EQ(case_::pick_case(scene, down_at(0, 0)), 0u) << "coincident cases: lower index";
    EXPECT_EQ(case_::pick_case(scene, down_at(3, 0)), 2u);
    EXPECT_FALSE(case_::pick_case(scene, down_at(5, 5)));
}

TEST(PickCase, OpenGroupAndFocusTruckLimitWhatCanBePicked) {
    CaseScene scene = test_scene::two_trucks();
    // Case 0 ungrouped and case 1 of group 4 stacked in truck 0; case 2 of group 4 in truck 1.
    scene.placed = {box(1, 1, 1, 0, 0, 0), grouped(box(1, 1, 1, 0, 0, 1), 4), grouped(box(1, 1, 1, 5.486f, 2, 0), 4)};
    // With no group open and no focus, nothing is filtered and the upper case of the stack wins.
    EXPECT_EQ(case_::pick_case(scene, down_at(0, 0)), 1u);

    scene.open_group = 9;
    EXPECT_FALSE(case_::pick_case(scene, down_at(0, 0))) << "no member of group 9";
    // Both cases at the origin are without a group from here on, so opening group 4 leaves only
    // the case in truck 1 to be picked.
    scene.placed[1].group.reset();
    scene.open_group = 4;
    EXPECT_FALSE(case_::pick_case(scene, down_at(0, 0))) << "ungrouped cases are outside every group";
    EXPECT_EQ(case_::pick_case(scene, down_at(5.486f, 2)), 2u);

    // The group is closed first, so that the checks below show the effect of the focus truck
    // alone.
    scene.open_group.reset();
    scene.truck_set.focus_truck = true;
    EXPECT_FALSE(case_::pick_case(scene, down_at(5.486f, 2))) << "outside the current truck";
    EXPECT_EQ(case_::pick_case(scene, down_at(0, 0)), 1u);
    // Moving the current truck turns the two answers round: the case in truck 1 can be picked and
    // the stack in truck 0 cannot.
    scene.truck_set.current_truck = 1;
    EXPECT_EQ(case_::pick_case(scene, down_at(5.486f, 2)), 2u);
    EXPECT_FALSE(case_::pick_case(scene, down_at(0, 0)));
}

// ---------------------------------------------------------------------------
// Selection

// Truck 0 holds cases 0 (group 1), 1 (group 1) and 3 (no group); truck 1
// holds case 2 (group 1). Bar 0 is in truck 0, bar 1 in truck 1.
CaseScene selection_scene() {
    CaseScene scene = test_scene::two_trucks();
    scene.placed = {grouped(box(1, 1, 1, 0, 0, 0), 1), grouped(box(1, 1, 1, 0, 2, 0), 1),
                    grouped(box(1, 1, 1, 5.486f, 2, 0), 1), box(1, 1, 1, 0, -3, 0)};
    // The first number of a bar is the index of its truck.
    scene.bars = {{0, 0, 10}, {1, 2, 20}};
    return scene;
}

// The indices of the selected cases in the scene, for comparing a selection as one list.
std::vector<std::uint64_t> selected(const CaseScene& scene) { return case_::selected_case_indices(scene.placed); }

TEST(SelectCase, SelectsWholeGroupsExclusively) {
    struct Row {
        const char* what;
        std::optional<std::uint64_t> open_group;
        bool focus;
        std::uint64_t current_truck;
        std::uint64_t index;
        std::vector<std::uint64_t> selection;
        // The current truck after the call: that of the case picked, or the old one when the pick
        // is refused.
        std::uint64_t current_after;
    };
    // Group 1 spans both trucks, so its size depends on the mode: three members normally, the two
    // in truck 0 under focus, and one when the group is open for editing. The refused rows expect
    // an empty selection, so a refused pick still drops what was selected before.
    const Row rows[] = {
        {"grouped case, no group open", std::nullopt, false, 0, 0, {0, 1, 2}, 0},
        {"grouped case in focus mode: members in the current truck", std::nullopt, true, 0, 1, {0, 1}, 0},
        {"grouped case with its group open: that case alone", 1, false, 0, 1, {1}, 0},
        {"case in truck 1 becomes current", std::nullopt, false, 0, 2, {0, 1, 2}, 1},
        {"ungrouped case", std::nullopt, false, 1, 3, {3}, 0},
        {"refused: outside the open group", 1, false, 0, 3, {}, 0},
        {"refused: outside the focus truck", std::nullopt, true, 0, 2, {}, 0},
    };
    for (const Row& row : rows) {
        CaseScene scene = selection_scene();
        scene.placed[3].selected = true;  // an earlier selection that must go
        // A selected bar and a selected truck are set up as well, since picking a case has to
        // clear all three kinds of selection.
        scene.selected_bars = {1};
        scene.truck_set.selected_truck = 1;
        scene.open_group = row.open_group;
        scene.truck_set.focus_truck = row.focus;
        scene.truck_set.current_truck = row.current_truck;

        case_::select_case(scene, row.index);
        EXPECT_EQ(selected(scene), row.selection) << row.what;
        EXPECT_TRUE(scene.selected_bars.empty()) << row.what;
        EXPECT_FALSE(scene.truck_set.selected_truck) << row.what;
        EXPECT_EQ(scene.truck_set.current_truck, row.current_after) << row.what;
        EXPECT_EQ(scene.open_group, row.open_group) << row.what;
    }
}

TEST(SelectCase, NoneOrAStaleIndexClearsTheSelection) {
    // No index is a click on empty space, and 99 is past the four cases, as an index kept from
    // before a deletion may be; both must end the same way.
    for (std::optional<std::uint64_t> index : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{99}}) {
        CaseScene scene = selection_scene();
        scene.placed[0].selected = true;
        scene.selected_bars = {0};
        scene.truck_set.selected_truck = 0;
        case_::select_case(scene, index);
        EXPECT_TRUE(selected(scene).empty());
        EXPECT_TRUE(scene.selected_bars.empty());
        EXPECT_FALSE(scene.truck_set.selected_truck);
    }
}

TEST(SelectCase, CaseInNoTruckKeepsTheCurrentTruck) {
    CaseScene scene = selection_scene();
    // x 40 is outside both trucks, so there is no truck to make current, yet the case itself can
    // be selected.
    scene.placed.push_back(box(1, 1, 1, 40, 0, 0));
    scene.truck_set.current_truck = 1;
    case_::select_case(scene, 4);
    EXPECT_EQ(selected(scene), std::vector<std::uint64_t>{4});
    EXPECT_EQ(scene.truck_set.current_truck, 1u);
}

TEST(SelectedCases, IndicesAndSingle) {
    std::vector<CaseRecord> placed(4, box(1, 1, 1));
    EXPECT_TRUE(case_::selected_case_indices(placed).empty());
    // Empty both for no selected case and for more than one, so a caller that needs exactly one
    // case has a single test to make.
    EXPECT_FALSE(case_::single_selected_case(placed));
    placed[2].selected = true;
    EXPECT_EQ(case_::single_selected_case(placed), 2u);
    placed[0].selected = true;
    EXPECT_EQ(case_::selected_case_indices(placed), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_FALSE(case_::single_selected_case(placed));
}

TEST(ToggleBarSelection, ExclusiveOrAdditive) {
    CaseScene scene = selection_scene();
    scene.placed[0].selected = true;
    // Set so that the additive click below can show that it drops a selected truck even though it
    // keeps the cases.
    scene.truck_set.selected_truck = 0;

    case_::toggle_bar_selection(scene, 1, true);
    EXPECT_EQ(scene.selected_bars, std::vector<std::uint64_t>{1});
    EXPECT_EQ(selected(scene), std::vector<std::uint64_t>{0}) << "additive keeps the cases";
    EXPECT_FALSE(scene.truck_set.selected_truck);
    EXPECT_EQ(scene.truck_set.current_truck, 1u) << "the bar's truck becomes current";

    // The calls build on each other: the selection goes from {1} to {1, 0}, and the second click
    // on bar 1 takes it out again, leaving {0}.
    case_::toggle_bar_selection(scene, 0, true);
    case_::toggle_bar_selection(scene, 1, true);
    EXPECT_EQ(scene.selected_bars, std::vector<std::uint64_t>{0}) << "twice on one bar unselects it";

    case_::toggle_bar_selection(scene, 1, false);
    EXPECT_EQ(scene.selected_bars, std::vector<std::uint64_t>{1});
    EXPECT_TRUE(selected(scene).empty()) << "exclusive unselects every case";

    case_::toggle_bar_selection(scene, 1, false);
    EXPECT_EQ(scene.selected_bars, std::vector<std::uint64_t>{1}) << "an exclusive click keeps the bar selected";
}

TEST(ToggleBarSelection, FocusModeIgnoresBarsOfOtherTrucks) {
    CaseScene scene = selection_scene();
    scene.truck_set.focus_truck = true;
    scene.placed[0].selected = true;
    // The current truck is 0 and bar 1 belongs to truck 1. The copy includes the selected case, so
    // an ignored exclusive click must not clear the selection either.
    const CaseScene before = scene;
    case_::toggle_bar_selection(scene, 1, false);
    EXPECT_EQ(scene, before);
    case_::toggle_bar_selection(scene, 7, false);
    EXPECT_EQ(scene, before) << "an index past the bars changes nothing";
}

// ---------------------------------------------------------------------------
// Deletion

TEST(DeleteSelection, PackModeReturnsCasesToTheWaitingList) {
    for (bool pack_mode : {true, false}) {
        CaseScene scene = selection_scene();
        scene.pack_mode = pack_mode;
        // One case is already waiting, so the returned ones must be added behind it, at places 1
        // and 2.
        scene.waiting = {box(0.5f, 0.5f, 0.5f)};
        scene.placed[0].selected = true;
        scene.placed[2].selected = true;  // two cases of group 1
        scene.placed[2].rotation = turn_z(1);
        // Copied before the deletion, because erasing moves the remaining cases to other indices.
        const CaseRecord first = scene.placed[0];
        const CaseRecord second = scene.placed[2];
        const auto trucks = scene.truck_set;

        case_::delete_selection(scene);
        ASSERT_EQ(scene.placed.size(), 2u);
        EXPECT_EQ(scene.placed[0].position, glm::vec3(0, 2, 0)) << "the rest keep their order";
        EXPECT_EQ(scene.placed[1].position, glm::vec3(0, -3, 0));
        EXPECT_EQ(scene.truck_set, trucks);
        if (!pack_mode) {
            // Outside pack mode the deleted cases are gone for good and the waiting list keeps its
            // single entry.
            EXPECT_EQ(scene.waiting.size(), 1u);
            continue;
        }
        ASSERT_EQ(scene.waiting.size(), 3u);
        CaseRecord expect_first = first, expect_second = second;
        // Only the group and the selected flag are reset; the turn, position and sizes must come
        // back as they were, which is why the second case was rotated above.
        for (CaseRecord* c : {&expect_first, &expect_second}) {
            c->group.reset();
            c->selected = false;
        }
        EXPECT_EQ(scene.waiting[1], expect_first);
        EXPECT_EQ(scene.waiting[2], expect_second);
    }
}

TEST(DeleteSelection, RemovesEachSelectedBarOnce) {
    CaseScene scene = selection_scene();
    scene.bars = {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    // The list is out of order and names bar 2 twice. Erasing by these numbers one after another
    // would hit the wrong bars, as each removal shifts those behind it; bars 1 and 3 have to
    // remain.
    scene.selected_bars = {2, 0, 2, 17};  // 17 is stale and must not be erased
    case_::delete_selection(scene);
    EXPECT_EQ(scene.bars, (std::vector<case_::LoadBar>{{0, 1, 2}, {0, 3, 4}}));
    EXPECT_TRUE(scene.selected_bars.empty());
    // No case is selected here, so deleting bars must leave the four cases alone.
    EXPECT_EQ(scene.placed.size(), 4u);
}

TEST(DeleteSelection, ClosesTheOpenGroupWhenItsLastCaseGoes) {
    CaseScene scene = selection_scene();
    scene.open_group = 1;
    scene.placed[0].selected = true;
    case_::delete_selection(scene);
    EXPECT_EQ(scene.open_group, 1u) << "two members are left";
    // The first deletion moved the other two members of group 1 down to indices 0 and 1, so these
    // lines select the rest of the group.
    scene.placed[0].selected = true;
    scene.placed[1].selected = true;
    case_::delete_selection(scene);
    EXPECT_FALSE(scene.open_group);
}

}  // namespace case_geometry_test
