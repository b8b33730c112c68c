// The snapping geometry of the snapped move: box conventions and the deck
// rule, obstacles and their grid, movement units and the whole-set test, the
// snap search around a target, the placement under the pointer, and the
// whole-row and flood fills. Every scene is built by hand; the truck of the
// default document spans x -1.236..1.236, y -6.79..6.79 (door at -Y), z 0..2.936.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "interaction/snapped_move/snapped_move_geometry.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/load_bar_rules.hpp"
#include "support/scene_builders.hpp"

namespace snapped_move_geometry_test {

using case_::CaseRecord;
using case_::CaseScene;
using snapped_move::SnapKind;
using snapped_move::SnapResult;
using snapped_move::SupportSurface;
using test_scene::box;

// Slack in metres for positions that come out of sums of floats. Rows that probe the geometry's
// own tolerance stay clear of this value, with overlaps of 0.00005 or 0.0002.
constexpr float kNear = 1e-4f;

// Keeps the default document's truck and replaces its case list. A case's place in `placed` is the
// index by which the tests name it, so adding a case in the middle of a list shifts the expected
// surfaces.
CaseScene scene_with(std::vector<CaseRecord> placed) {
    CaseScene scene = case_::default_scene();
    scene.placed = std::move(placed);
    return scene;
}

// Index of the case added last, which the larger scenes use as the moving case. The scene must
// hold at least one case: with none, the unsigned subtraction wraps to a huge index.
std::uint64_t last(const CaseScene& scene) { return scene.placed.size() - 1; }

// Centre y of a slot of the default truck.
float slot_y(std::uint64_t slot) { return load_bar::slot_y(case_::default_scene().truck_set.trucks[0], slot); }

// Two bars on track 0 at slots 10 and 30: a deck standing at 0.35 m whose
// free rectangle spans the truck's width from bar to bar.
constexpr std::uint64_t kDeckSlotA = 10;
constexpr std::uint64_t kDeckSlotB = 30;
// Appends the pair, so bars already in the scene keep their indices. Call it before
// collect_obstacles, which gathers bar boxes and decks at the time of the call.
void add_deck(CaseScene& scene) {
    scene.bars.push_back({0, 0, kDeckSlotA});
    scene.bars.push_back({0, 0, kDeckSlotB});
}
// Halfway between the two bars. A case centred here rests on the deck only if it is long enough to
// reach both: 1.2 m is, 0.4 and 0.6 m are not.
float deck_mid_y() { return (slot_y(kDeckSlotA) + slot_y(kDeckSlotB)) / 2.0f; }

// Compares each axis by itself, so a failure tells which one is off, and does not stop the test,
// so the remaining rows of a table still run.
void expect_position(const glm::vec3& actual, const glm::vec3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kNear) << what;
    EXPECT_NEAR(actual.y, expected.y, kNear) << what;
    EXPECT_NEAR(actual.z, expected.z, kNear) << what;
}

// Takes a direction of any length but zero. Made a unit vector, it lets distances along the ray be
// read in metres.
case_::Ray ray_towards(const glm::vec3& origin, const glm::vec3& direction) {
    return {origin, glm::normalize(direction)};
}

// ---------------------------------------------------------------------------
// Box conventions, obstacles and the snap context

TEST(SnapContext, CollisionNeedsMoreThanTheToleranceOnEveryAxis) {
    struct Row {
        glm::vec3 offset;  // of a unit box from another unit box
        bool collides;
        const char* what;
    };
    // The unit boxes overlap by 1 minus the offset on each axis: 0.99995 leaves 0.00005, under the
    // tolerance, and 0.9998 leaves 0.0002, over it. One axis without enough overlap is enough to
    // keep them apart. Any comparison with NaN is false, so a box with a broken coordinate
    // collides with nothing.
    for (const Row& r : {
             Row{{1.0f, 0.0f, 0.0f}, false, "face to face"},
             Row{{0.99995f, 0.0f, 0.0f}, false, "overlap 0.00005 on x"},
             Row{{0.9998f, 0.9998f, 0.9998f}, true, "overlap 0.0002 on all axes"},
             Row{{0.9998f, 0.9998f, 1.0f}, false, "overlap on two axes, touching on z"},
             Row{{0.0f, 0.0f, 0.0f}, true, "same box"},
             Row{{0.0f, std::nanf(""), 0.0f}, false, "NaN"},
         }) {
        EXPECT_EQ(snapped_move::boxes_collide({0, 0, 0}, {1, 1, 1}, r.offset, {1, 1, 1}), r.collides) << r.what;
    }
}

TEST(SnapContext, ContainmentAllowsTheToleranceBeyondEachWall) {
    const CaseScene scene = scene_with({});
    // An empty exclusion list: nothing is moving, and the scene has neither cases nor bars, so
    // only the truck's walls can refuse a placement here.
    const auto obstacles = snapped_move::collect_obstacles(scene, {});
    struct Row {
        float width;
        float x;
        bool fits;
    };
    // The walls are at x -1.236 and 1.236. A width of 2.472 fills the truck exactly, while 2.4724
    // sticks out 0.0002 on each side. A 0.6 wide box at 0.9360 ends at 1.236, and at 0.9363 it
    // ends 0.0003 beyond, which is too much.
    for (const Row& r : {Row{2.472f, 0.0f, true}, Row{2.4724f, 0.0f, false}, Row{0.6f, 0.9360f, true},
                         Row{0.6f, 0.9363f, false}, Row{0.6f, std::nanf(""), false}}) {
        EXPECT_EQ(snapped_move::placement_fits(scene, {r.width, 1.0f, 1.0f}, obstacles, {r.x, 0.0f, 0.0f}), r.fits)
            << r.width << " at " << r.x;
    }
    // A box lies in the first truck that contains it.
    const CaseScene two = test_scene::two_trucks();
    // The result is the truck's index counted from zero, so 1 is the second truck of the scene.
    EXPECT_EQ(snapped_move::containing_truck(two, {5.486f, 2.79f, 0.0f}, {1, 1, 1}), std::optional<std::uint64_t>(1));
    // This box covers x 2.5 to 3.5, past the first truck's wall at 1.236 and inside neither truck,
    // so there is no index to give.
    EXPECT_EQ(snapped_move::containing_truck(two, {3.0f, 0.0f, 0.0f}, {1, 1, 1}), std::nullopt);
}

// Surfaces hold indices that count from zero and the label adds one, so case 0 reads "Case 1" and
// bar 4 reads "Load bar 5". The truck and a detected floor carry no number in their labels.
TEST(SnapContext, SupportSurfaceLabelsCountFromOne) {
    EXPECT_EQ(snapped_move::support_surface_label(SupportSurface::placed_case(0)), "Case 1");
    EXPECT_EQ(snapped_move::support_surface_label(SupportSurface::bar(4)), "Load bar 5");
    EXPECT_EQ(snapped_move::support_surface_label(SupportSurface::truck()), "Truck");
    EXPECT_EQ(snapped_move::support_surface_label(SupportSurface::detected_floor({})), "Detected floor");
}

TEST(SnapContext, ObstaclesLeaveOutTheExcludedCasesAndListBarsInOrder) {
    CaseScene scene = scene_with(
        {box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f), box(0.6f, 0.6f, 0.6f, 0.0f, 1.0f), box(0.6f, 0.6f, 0.6f, 0.0f, 2.0f)});
    {
        const auto o = snapped_move::collect_obstacles(scene, {1});
        // The entries are indices into the document's case list, not renumbered after the
        // exclusion, so a result found through the obstacles still names the right case.
        EXPECT_EQ(o.case_indices, (std::vector<std::uint64_t>{0, 2}));
        EXPECT_TRUE(o.bar_boxes.empty());
        EXPECT_TRUE(o.decks.empty());
        // The obstacles keep a pointer to the scene they were collected from, so the scene has to
        // outlive them.
        EXPECT_EQ(o.document, &scene);
    }
    add_deck(scene);
    scene.bars.push_back({0, 2, 200});  // alone on its track: a full-height barrier
    // Collected again because the bars were added after the first call, whose lists stay as they
    // were.
    const auto o = snapped_move::collect_obstacles(scene, {1});
    ASSERT_EQ(o.bar_boxes.size(), 3u);
    // A bar that is part of a deck is a box only 0.1 m high. The lone bar on track 2 fills the
    // truck's whole height of 2.936 m. The boxes follow the order of `scene.bars`, so the index of
    // a bar surface can be used directly.
    EXPECT_NEAR(o.bar_boxes[0].extents.z, 0.1f, kNear);
    EXPECT_NEAR(o.bar_boxes[2].extents.z, 2.936f, kNear);
    // Only the pair on track 0 makes a deck; the lone bar adds none.
    ASSERT_EQ(o.decks.size(), 1u);
    EXPECT_NEAR(o.decks[0].min_z, 0.35f, kNear);

    // Here the bars follow the cases in one list, so an index past the remaining cases means a
    // bar.
    const auto boxes = snapped_move::other_case_boxes(scene, {0, 2});
    ASSERT_EQ(boxes.size(), 4u);  // case 1, then the three bars
    EXPECT_NEAR(boxes[0].centre.y, 1.0f, kNear);
    EXPECT_NEAR(boxes[3].extents.z, 2.936f, kNear);
}

// The deck blocks a box passing through its level; one standing at the
// level is the support rule's to judge, as every placement asks it.
TEST(SnapContext, DeckRuleBlocksPassingThroughAndSupportJudgesStanding) {
    // Each row asks two separate questions. `blocked` is whether a bar or the deck is in the way,
    // and `rests` is whether something carries the box. A tall case on the floor under the deck is
    // carried and blocked at once, so neither answer can stand in for the other.
    CaseScene scene = scene_with({});
    add_deck(scene);
    scene.bars.push_back({0, 2, 200});  // a barrier at y = slot_y(200)
    const auto obstacles = snapped_move::collect_obstacles(scene, {});
    const float mid = deck_mid_y();
    struct Row {
        glm::vec3 position;
        glm::vec3 extents;
        bool blocked;
        bool rests;
        const char* what;
    };
    // The deck level is z 0.35. A box from 0 to 0.9 crosses it and one from 0 to 0.2 stays below.
    // One starting exactly at 0.35 only touches it, which is not a crossing. The barrier row sits
    // at z 1.0 to 1.5 and is still blocked, since a lone bar reaches up to the roof.
    for (const Row& r : {
             Row{{0.0f, mid, 0.35f}, {0.6f, 1.2f, 0.5f}, false, true, "standing on both bars"},
             Row{{0.0f, slot_y(kDeckSlotA) + 0.1f, 0.35f}, {0.6f, 0.4f, 0.5f}, false, false, "standing over one bar"},
             Row{{0.0f, mid, 0.35f}, {0.6f, 0.4f, 0.5f}, false, false, "standing between the bars"},
             Row{{0.0f, mid, 0.0f}, {0.6f, 0.4f, 0.9f}, true, true, "tall case through the deck level"},
             Row{{0.0f, mid, 0.0f}, {0.6f, 0.4f, 0.2f}, false, true, "wholly below the deck"},
             Row{{0.0f, mid, 0.5f}, {0.6f, 0.4f, 0.5f}, false, false, "wholly above the deck"},
             Row{{0.0f, 0.0f, 0.0f}, {0.6f, 0.4f, 0.9f}, false, true, "through the level outside the deck"},
             Row{{0.0f, slot_y(200), 1.0f}, {0.6f, 0.4f, 0.5f}, true, false, "across the barrier"},
         }) {
        EXPECT_EQ(snapped_move::blocked_by_bars(obstacles, r.position, r.extents), r.blocked) << r.what;
        EXPECT_EQ(snapped_move::box_supported(obstacles, r.position, r.extents), r.rests) << r.what;
    }
}

// Three grouped cases, one ungrouped, and one of another group.
CaseScene grouped_scene() {
    using test_scene::grouped;
    // The tests below name followers by these indices, so new cases belong at the end. Cases 0 and
    // 1 meet at x 0.3, which counts as touching and not as a collision.
    return scene_with({
        grouped(box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f), 7),        // 0
        grouped(box(0.6f, 0.6f, 0.6f, 0.6f, 0.0f), 7),        // 1
        grouped(box(0.6f, 0.6f, 0.6f, 0.6f, 0.0f, 0.6f), 7),  // 2, on top of 1
        box(0.6f, 0.6f, 0.6f, 0.0f, 2.0f),                    // 3
        grouped(box(0.6f, 0.6f, 0.6f, 0.0f, 4.0f), 9),        // 4
    });
}

// A follower keeps its index and its offset from the lead as they are when the move starts, so one
// lead position is enough to place the whole set. The lead itself must not be in `indices`.
std::vector<snapped_move::Follower> followers_of(const CaseScene& scene, std::uint64_t lead,
                                                 const std::vector<std::uint64_t>& indices) {
    std::vector<snapped_move::Follower> out;
    out.reserve(indices.size());
    for (const auto i : indices) out.push_back({i, scene.placed[i].position - scene.placed[lead].position});
    return out;
}

TEST(SnapContext, ClosedGroupMovesAsOneBoxAndOpenGroupCaseByCase) {
    CaseScene scene = grouped_scene();
    {
        // Case 0 leads and belongs to group 7, so followers 1 and 2 merge with it into the first
        // unit and case 3 makes the second. The unit that holds the lead comes first.
        const auto units = snapped_move::movement_units(0, followers_of(scene, 0, {1, 2, 3}), scene);
        ASSERT_EQ(units.size(), 2u);
        // The group's bounding box: x -0.3..0.9, y -0.3..0.3, z 0..1.2.
        EXPECT_NEAR(units[0].record.width, 1.2f, kNear);
        // Two cases of 0.6 stacked, 0.6 + 0.6 = 1.2. The merged record is an upright one, so its
        // width and height can be read straight as sizes along x and z.
        EXPECT_NEAR(units[0].record.height, 1.2f, kNear);
        EXPECT_FALSE(units[0].record.tipped);
        // The offset runs from the lead to the middle of the merged box, (-0.3 + 0.9) / 2 = 0.3 on
        // x, so it is not zero even though the lead is a member.
        expect_position(units[0].offset, {0.3f, 0.0f, 0.0f}, "group offset");
        expect_position(units[1].offset, {0.0f, 2.0f, 0.0f}, "ungrouped follower");
    }
    {
        // A lead outside the group; two followers of one group make one unit.
        const auto units = snapped_move::movement_units(3, followers_of(scene, 3, {1, 2, 4}), scene);
        // The lead alone, then group 7's two followers as one unit, then group 9. Case 0 is in
        // group 7 as well but does not move here, so the merged box must leave it out.
        ASSERT_EQ(units.size(), 3u);
        // A lead that merges with nothing keeps its own record unchanged, where a merged group
        // gets a record built from its bounding box.
        EXPECT_EQ(units[0].record, scene.placed[3]);
        EXPECT_NEAR(units[1].record.width, 0.6f, kNear);  // cases 1 and 2 only: x 0.3..0.9, z 0..1.2
        EXPECT_NEAR(units[1].record.height, 1.2f, kNear);
        expect_position(units[1].offset, glm::vec3(0.6f, 0.0f, 0.0f) - scene.placed[3].position, "members 1 and 2");
        // Case 4 stands at y 4 and the lead at y 2, so a group with a single moving member has the
        // plain offset of that member.
        expect_position(units[2].offset, {0.0f, 2.0f, 0.0f}, "group 9");
    }
    // Opening the group splits it for movement: its members are then separate units, so each of
    // them snaps and collides with its own 0.6 m box instead of the group's 1.2 m one.
    scene.open_group = 7;
    const auto units = snapped_move::movement_units(0, followers_of(scene, 0, {1, 2, 3}), scene);
    ASSERT_EQ(units.size(), 4u);
    for (std::size_t i = 0; i < units.size(); ++i) EXPECT_NEAR(units[i].record.width, 0.6f, kNear) << i;
}

TEST(SnapContext, WholeSetFitsOnlyInsideTrucksAndClearOfEverything) {
    CaseScene scene = grouped_scene();
    // Added after the grouped cases so that their indices, used in the follower list below, stay
    // the same.
    scene.placed.push_back(box(0.6f, 0.6f, 0.6f, 0.0f, -3.0f));  // 5: an obstacle
    const auto context = snapped_move::collect_snap_context(0, followers_of(scene, 0, {1, 2, 3}), scene);
    // Two units but four case boxes: units merge closed groups, while the case boxes keep one
    // entry for each moving case.
    ASSERT_EQ(context.units.size(), 2u);
    ASSERT_EQ(context.case_boxes.size(), 4u);
    // The lead and its followers are not obstacles; otherwise the set would collide with the
    // places it is leaving.
    EXPECT_EQ(context.obstacles.case_indices, (std::vector<std::uint64_t>{4, 5}));
    // The three numbers are the lead's position, and the other units follow by their offsets. At
    // the lead's own place the set must fit, since nothing has moved yet.
    EXPECT_TRUE(snapped_move::moving_set_fits(context, 0.0f, 0.0f, 0.0f));
    // The follower 2 m beyond the lead lands on case 4.
    EXPECT_FALSE(snapped_move::moving_set_fits(context, 0.0f, 2.0f, 0.0f));
    // The lead lands on case 5.
    EXPECT_FALSE(snapped_move::moving_set_fits(context, 0.1f, -3.0f, 0.0f));
    // The group's box reaches past the +X wall although the lead does not.
    EXPECT_FALSE(snapped_move::moving_set_fits(context, 0.5f, -1.5f, 0.0f));
    // Under the roof: z up to 2.936 - 1.2.
    EXPECT_TRUE(snapped_move::moving_set_fits(context, 0.0f, -1.5f, 1.736f));
    // 1.74 + 1.2 = 2.94 passes the roof by 0.004. The accepted height of 1.736 has nothing beneath
    // it, so this check asks for room and not for support.
    EXPECT_FALSE(snapped_move::moving_set_fits(context, 0.0f, -1.5f, 1.74f));
}

// The grid exists to save work and must not change an answer. Random queries are therefore
// compared with a plain loop over every box, which needs no grid. The fixed seed makes a failing
// query number repeatable.
TEST(SnapContext, GridFindsTheSameCollisionsAsAScanOverEveryCase) {
    // Cases of mixed sizes over two trucks, some far outside, one broken.
    std::mt19937 random(7);
    // The x range covers both trucks and the gap between them, and the ranges reach past the
    // walls, so queries also fall on cells with few or no cases.
    std::uniform_real_distribution<float> x(-2.0f, 8.0f), y(-8.0f, 8.0f), z(0.0f, 2.5f), size(0.3f, 1.6f);
    CaseScene scene = test_scene::two_trucks();
    for (int i = 0; i < 150; ++i)
        scene.placed.push_back(box(size(random), size(random), size(random), x(random), y(random), z(random)));
    // This far from the rest, the case stretches the area the grid has to cover. The NaN case
    // after it has no cell of its own at all.
    scene.placed.push_back(box(0.6f, 0.6f, 0.6f, 60.0f, -40.0f));
    scene.placed.push_back(box(0.6f, 0.6f, 0.6f, std::nanf(""), 0.0f));
    // Leaving out case 3 makes positions in `case_boxes` differ from case indices from there on,
    // so a mix-up of the two numberings would show in the checks below.
    const auto obstacles = snapped_move::collect_obstacles(scene, {3});
    {
        // Cases so far apart that their span overflows: still found.
        CaseScene far = scene_with({box(1, 1, 1, -3e38f, 0), box(1, 1, 1, 3e38f, 0), box(1, 1, 1, 0, 0)});
        // From -3e38 to 3e38 is 6e38, more than a float can hold, so the span becomes infinite and
        // no cell size can be worked out from it.
        const auto spread = snapped_move::collect_obstacles(far, {});
        // One query overlaps the case at the origin by half a metre, one lies on the case at 3e38,
        // and the last is 5 m from the nearest case and must find nothing.
        EXPECT_TRUE(snapped_move::collides_with_cases(spread, {0.5f, 0.5f, 0.0f}, {1, 1, 1}));
        EXPECT_TRUE(snapped_move::collides_with_cases(spread, {3e38f, 0.0f, 0.0f}, {1, 1, 1}));
        EXPECT_FALSE(snapped_move::collides_with_cases(spread, {5.0f, 0.0f, 0.0f}, {1, 1, 1}));
    }
    int hits = 0;
    for (int q = 0; q < 3000; ++q) {
        const glm::vec3 p(x(random), y(random), z(random));
        const glm::vec3 e(size(random), size(random), size(random));
        // boxes_collide works on box centres, while placements are given by the position of a
        // case, so the query is converted once and used for every comparison.
        const auto query = snapped_move::box_at(p, e);
        bool scan = false;
        for (const auto& b : obstacles.case_boxes)
            scan = scan || snapped_move::boxes_collide(query.centre, query.extents, b.centre, b.extents);
        // Stops at the first difference, with the query number to repeat it, because thousands of
        // further failures would say no more.
        ASSERT_EQ(snapped_move::collides_with_cases(obstacles, p, e), scan) << q;
        hits += scan ? 1 : 0;

        std::vector<std::uint32_t> near;
        // Returns positions in `case_boxes` within a margin of the query. It may return more than
        // needed but must not miss a close case, which is why only misses are checked below.
        snapped_move::cases_near(obstacles, query, 0.2f, near);
        // Ascending order is part of the result: the binary search below needs it, and where two
        // cases are equally good the earlier one has to be met first.
        ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
        // A case can lie in several grid cells, and must still be listed once.
        ASSERT_EQ(std::adjacent_find(near.begin(), near.end()), near.end()) << "a case reported twice";
        for (std::uint32_t i = 0; i < obstacles.case_boxes.size(); ++i) {
            const auto& b = obstacles.case_boxes[i];
            // Closeness is asked on x and y only, at any height: half of both sizes plus the 0.2
            // margin. For the NaN case both comparisons are false, so it is not required to be in
            // the list.
            const bool close = std::fabs(b.centre.x - p.x) <= (b.extents.x + e.x) / 2 + 0.2f &&
                               std::fabs(b.centre.y - p.y) <= (b.extents.y + e.y) / 2 + 0.2f;
            if (close) {
                ASSERT_TRUE(std::binary_search(near.begin(), near.end(), i)) << q << " misses " << i;
            }
        }
    }
    // Keeps the comparison meaningful. If the ranges above were changed so that almost no query or
    // almost every query collided, the grid and the scan would agree without testing much.
    EXPECT_GT(hits, 100);  // the queries do meet cases
    EXPECT_LT(hits, 2900);
}

// ---------------------------------------------------------------------------
// Snap search around a target

TEST(SnapSearch, CornerOfANeighbourBeatsANearerFace) {
    // N2, a long case to the left, offers its +X face 0.05 m away; N1, off
    // the moving case's +X -Y corner, offers a corner 0.1 and 0.15 m away.
    CaseScene scene = scene_with({box(0.6f, 3.0f, 2.0f, -0.9f, 0.0f),    // 0: N2
                                  box(0.6f, 0.6f, 0.6f, 0.45f, -0.25f),  // 1: N1
                                  box(0.6f, 0.6f, 0.6f, 0.0f, 4.0f)});   // 2: moving
    // At the target the moving case covers x -0.55 to 0.05 and y 0.2 to 0.8. N1's nearest corner
    // is (0.15, 0.05), so the case moves by +0.1 and -0.15 to (-0.15, 0.35). N2's face at x -0.6
    // would need only 0.05, yet the corner wins.
    const SnapResult r = snapped_move::find_snap_position(scene, 2, {-0.25f, 0.5f, 0.0f});
    ASSERT_EQ(r.kind, SnapKind::CornerAligned);
    EXPECT_EQ(r.surface, SupportSurface::placed_case(1));
    expect_position(r.position, {-0.15f, 0.35f, 0.0f}, "corner position");
    expect_position(r.corner, {0.15f, 0.05f, 0.0f}, "corner point");
    // Axis and sign name the side of the neighbour that is touched: 0 and -1 are N1's -X face.
    EXPECT_EQ(r.axis, 0u);
    EXPECT_EQ(r.sign, -1.0f);

    // Without N1 the face wins, its y left alone (N2's edges are far).
    scene.placed.erase(scene.placed.begin() + 1);
    const SnapResult face = snapped_move::find_snap_position(scene, 1, {-0.25f, 0.5f, 0.0f});
    ASSERT_EQ(face.kind, SnapKind::Face);
    EXPECT_EQ(face.surface, SupportSurface::placed_case(0));
    // N2's +X face is at -0.9 + 0.3 = -0.6, and half the moving width puts the centre at -0.3.
    expect_position(face.position, {-0.3f, 0.5f, 0.0f}, "face position");
    EXPECT_EQ(face.axis, 0u);
    EXPECT_EQ(face.sign, 1.0f);
}

TEST(SnapSearch, FlushAgainstAFaceWithEdgesAlignedWithinReach) {
    // N floats at z 0.5..1.5 so that no corner lies within reach in z.
    struct Row {
        glm::vec3 target;
        glm::vec3 expected;
        std::uint64_t axis;
        // A sign of 0 marks a row where no snap is expected; the columns after the target are then
        // not compared.
        float sign;
        const char* what;
    };
    // N covers x -0.8 to -0.2 and y -0.5 to 0.5. In the first row the moving case's left side is
    // at -0.05, 0.15 off the +X face, so x becomes 0.1. Its +Y edge at 0.4 is 0.1 short of 0.5, so
    // y becomes 0.2. With y at 0.45 that edge is 0.25 away and y stays.
    for (const Row& r : {
             Row{{0.25f, 0.1f, 0.8f}, {0.1f, 0.2f, 0.8f}, 0, 1.0f, "+X face, y edge 0.1 away"},
             Row{{0.25f, 0.45f, 0.8f}, {0.1f, 0.45f, 0.8f}, 0, 1.0f, "+X face, y edge 0.25 away"},
             Row{{-1.0f, 0.1f, 0.8f}, {-0.5f, 0.1f, 0.8f}, 0, 0.0f, "-X face would leave the truck"},
             Row{{-0.5f, -0.9f, 0.8f}, {-0.5f, -0.8f, 0.8f}, 1, -1.0f, "-Y face, x edges level"},
         }) {
        const CaseScene scene = scene_with({box(0.6f, 1.0f, 1.0f, -0.5f, 0.0f, 0.5f), box(0.6f, 0.6f, 0.4f)});
        const SnapResult s = snapped_move::find_snap_position(scene, 1, r.target);
        // In this row a place flush with the -X face would put the centre at -1.1 and the outer
        // side at -1.4, beyond the wall at -1.236. A candidate that does not fit is dropped, and
        // the result is the plain target.
        if (r.sign == 0.0f) {
            EXPECT_EQ(s.kind, SnapKind::FollowingCursor) << r.what;
            continue;
        }
        ASSERT_EQ(s.kind, SnapKind::Face) << r.what;
        EXPECT_EQ(s.surface, SupportSurface::placed_case(0)) << r.what;
        expect_position(s.position, r.expected, r.what);
        EXPECT_EQ(s.axis, r.axis) << r.what;
        EXPECT_EQ(s.sign, r.sign) << r.what;
    }
}

// The scene holds one case and no bars, so every snap here comes from the truck itself. The
// surface is the same for walls, floor and roof, and axis and sign tell which of them was met.
TEST(SnapSearch, TruckWallsFloorAndRoof) {
    struct Row {
        float truck_width;
        glm::vec3 target;
        SnapKind kind;
        glm::vec3 expected;
        std::uint64_t axis;
        float sign;
        const char* what;
    };
    const glm::vec3 none{};
    // A 0.6 cube touches a side wall at 1.236 - 0.3 = 0.936, an end at 6.79 - 0.3 = 6.49 and the
    // roof at 2.936 - 0.6 = 2.336. A target already on the floor needs no shift and counts as
    // following the cursor. One result can move on three axes and still name one. In the 0.9 m
    // truck both walls are 0.15 away, and the +X one is taken.
    for (const Row& r : {
             Row{2.472f, {0.0f, 0.0f, 0.0f}, SnapKind::FollowingCursor, {0.0f, 0.0f, 0.0f}, 0, 0, "on the floor"},
             Row{2.472f, {0.0f, 0.0f, 1.0f}, SnapKind::FollowingCursor, {0.0f, 0.0f, 1.0f}, 0, 0, "in mid air"},
             Row{2.472f, {0.0f, 0.0f, 0.1f}, SnapKind::Face, {0.0f, 0.0f, 0.0f}, 2, -1.0f, "down to the floor"},
             Row{2.472f, {0.0f, 0.0f, 2.2f}, SnapKind::Face, {0.0f, 0.0f, 2.336f}, 2, 1.0f, "up to the roof"},
             Row{2.472f, {1.0f, 0.0f, 0.0f}, SnapKind::Face, {0.936f, 0.0f, 0.0f}, 0, 1.0f, "+X wall"},
             Row{2.472f, {-0.85f, 0.0f, 0.0f}, SnapKind::Face, {-0.936f, 0.0f, 0.0f}, 0, -1.0f, "-X wall"},
             Row{2.472f, {0.0f, -6.6f, 0.0f}, SnapKind::Face, {0.0f, -6.49f, 0.0f}, 1, -1.0f, "open end"},
             Row{2.472f, {0.0f, 6.4f, 0.0f}, SnapKind::Face, {0.0f, 6.49f, 0.0f}, 1, 1.0f, "end wall"},
             Row{2.472f, {0.9f, 6.4f, 0.1f}, SnapKind::Face, {0.936f, 6.49f, 0.0f}, 2, -1.0f, "corner and floor"},
             Row{0.9f, {0.0f, 0.0f, 0.0f}, SnapKind::Face, {0.15f, 0.0f, 0.0f}, 0, 1.0f, "narrow truck: +X wall"},
         }) {
        CaseScene scene = scene_with({box(0.6f, 0.6f, 0.6f)});
        scene.truck_set.trucks[0].width = r.truck_width;
        const SnapResult s = snapped_move::find_snap_position(scene, 0, r.target);
        ASSERT_EQ(s.kind, r.kind) << r.what;
        expect_position(s.position, r.expected, r.what);
        // Without a snap there is no surface, so axis and sign carry no meaning and are not
        // compared.
        if (r.kind == SnapKind::FollowingCursor) continue;
        EXPECT_EQ(s.surface, SupportSurface::truck()) << r.what;
        EXPECT_EQ(s.axis, r.axis) << r.what;
        EXPECT_EQ(s.sign, r.sign) << r.what;
    }
    (void)none;
}

TEST(SnapSearch, LoadBarSidesWithTheRecordedSideFirst) {
    // Taken from the slot rule and not written as a number, so the expected positions follow the
    // truck's slot layout.
    const float bar = slot_y(130);  // a lone bar on track 1: a barrier
    // Centre to centre distance when the case is flush with the bar: half the bar's 0.05 plus half
    // the case's 0.6 is 0.325.
    const float h = (0.05f + 0.6f) / 2.0f;
    struct Row {
        float recorded_y;
        float target_y;
        std::optional<float> expected_y;
        float sign;
        const char* what;
    };
    // In the middle of the bar both sides are 0.325 away, so the case's recorded position decides
    // and it stays on the side it came from. At 0.1 off the middle the far side needs 0.225 and
    // the near one 0.425, so the nearer side wins even though the case came from the other. From
    // outside, 0.15 is within reach and 0.3 is not.
    for (const Row& r : {
             Row{-3.0f, bar, bar - h, -1.0f, "centred in the bar, came from the door side"},
             Row{3.0f, bar, bar + h, 1.0f, "centred in the bar, came from the end wall side"},
             Row{-3.0f, bar + 0.1f, bar + h, 1.0f, "inside the bar, nearer its far side"},
             Row{-3.0f, bar - h - 0.15f, bar - h, -1.0f, "0.15 short of the bar"},
             Row{-3.0f, bar - h - 0.3f, std::nullopt, 0.0f, "out of reach"},
         }) {
        // The recorded y is where the case stands in the document; the target is passed separately
        // and does not change it.
        CaseScene scene = scene_with({box(0.6f, 0.6f, 0.6f, 0.0f, r.recorded_y)});
        scene.bars.push_back({0, 1, 130});
        const SnapResult s = snapped_move::find_snap_position(scene, 0, {0.0f, r.target_y, 0.0f});
        if (!r.expected_y) {
            EXPECT_EQ(s.kind, SnapKind::FollowingCursor) << r.what;
            continue;
        }
        ASSERT_EQ(s.kind, SnapKind::Face) << r.what;
        EXPECT_EQ(s.surface, SupportSurface::bar(0)) << r.what;
        expect_position(s.position, {0.0f, *r.expected_y, 0.0f}, r.what);
        EXPECT_EQ(s.axis, 1u) << r.what;
        EXPECT_EQ(s.sign, r.sign) << r.what;
    }
}

TEST(SnapSearch, FocusModeIgnoresNeighboursInOtherTrucks) {
    CaseScene scene = test_scene::two_trucks();
    scene.placed = {box(0.6f, 0.6f, 0.6f, 5.486f, 2.0f), box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f)};
    // In the second truck, 0.65 m beside case 0. Two 0.6 m cases are flush at 0.6, so a gap of
    // 0.05 is left to snap across.
    const glm::vec3 target{5.486f + 0.65f, 2.0f, 0.0f};
    EXPECT_EQ(snapped_move::find_snap_position(scene, 1, target).surface, SupportSurface::placed_case(0));
    // With focus on, only the current truck's contents count. The same target is asked with each
    // truck as the current one, so the difference can come only from which truck is in focus.
    scene.truck_set.focus_truck = true;
    scene.truck_set.current_truck = 0;
    EXPECT_EQ(snapped_move::find_snap_position(scene, 1, target).kind, SnapKind::FollowingCursor);
    scene.truck_set.current_truck = 1;
    EXPECT_EQ(snapped_move::find_snap_position(scene, 1, target).surface, SupportSurface::placed_case(0));
}

TEST(SnapSearch, NeverSnapsIntoACaseOrADeckOrOutOfTheTrucks) {
    // A dense truck with stacked cases and a deck; the moving case is aimed
    // all around it. Every snapped answer is checked against every case by a
    // plain scan, not by the search's own grid.
    std::mt19937 random(11);
    // Shifts each case by up to 0.05 so that edges do not line up. Columns 0.8 apart still leave
    // at least 0.1 between 0.6 m cases, and rows 0.7 apart cannot overlap either.
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    CaseScene scene = scene_with({});
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < 3; ++col) {
            const float x = -0.8f + 0.8f * static_cast<float>(col) + jitter(random);
            const float y = 0.5f + 0.7f * static_cast<float>(row) + jitter(random);
            // The height grows with the column: 0.6, 0.8 and 1.0, so neighbours offer tops at
            // different levels.
            scene.placed.push_back(box(0.6f, 0.6f, 0.6f + 0.2f * static_cast<float>(col), x, y));
            // `back()` is the lower case pushed just before, so its height is the level of the
            // stacked one. This has to stay directly after that push.
            if ((row + col) % 3 == 0) scene.placed.push_back(box(0.5f, 0.5f, 0.5f, x, y, scene.placed.back().height));
        }
    add_deck(scene);
    scene.placed.push_back(box(0.7f, 0.5f, 0.6f, 0.0f, -2.0f));
    const std::uint64_t moving = last(scene);
    // Collected once for all the queries, as a drag would do, with the moving case left out so
    // that it does not block itself.
    const auto obstacles = snapped_move::collect_obstacles(scene, {moving});
    const glm::vec3 e = case_::case_footprint(scene.placed[moving]);
    // Reaches beyond the walls and slightly below the floor, so targets outside the truck are
    // tried too.
    std::uniform_real_distribution<float> x(-1.5f, 1.5f), y(-7.0f, 7.0f), z(-0.1f, 2.6f);
    int snapped = 0;
    for (int q = 0; q < 4000; ++q) {
        const glm::vec3 target(x(random), y(random), z(random));
        const SnapResult r = snapped_move::find_snap_position(obstacles, moving, target);
        if (r.kind == SnapKind::FollowingCursor) {
            // Without a snap the target comes back exactly as given. It may well overlap a case,
            // so the checks below are for snapped answers only.
            ASSERT_EQ(r.position, target);
            continue;
        }
        ++snapped;
        const auto b = snapped_move::box_at(r.position, e);
        for (const auto& other : obstacles.case_boxes)
            ASSERT_FALSE(snapped_move::boxes_collide(b.centre, b.extents, other.centre, other.extents)) << q;
        ASSERT_TRUE(case_::case_in_truck(
            [&] {
                // case_in_truck judges a whole record, so a copy is moved to the answer and the
                // scene stays as it was for the next query.
                CaseRecord at = scene.placed[moving];
                at.position = r.position;
                return at;
            }(),
            scene.truck_set.trucks[0]))
            << q;
        ASSERT_FALSE(snapped_move::blocked_by_bars(obstacles, r.position, e)) << q;
    }
    // If nearly every query merely followed the cursor, the loop would check nothing; this makes
    // sure that a fair share really snapped.
    EXPECT_GT(snapped, 500);
}

TEST(SnapSearch, BlockedAtIgnoresTrucksButNotCasesOrBars) {
    CaseScene scene = scene_with({box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f), box(0.6f, 0.6f, 0.6f, 0.0f, 3.0f)});
    add_deck(scene);
    // Offset by 0.3 on x and y, the 0.6 cubes overlap by 0.3 on both. At 0.6 on x, in the next
    // check, they only touch and the place is free.
    EXPECT_TRUE(snapped_move::blocked_at(scene, 1, {0.3f, 0.3f, 0.0f}));
    EXPECT_FALSE(snapped_move::blocked_at(scene, 1, {0.6f, 0.0f, 0.0f}));
    EXPECT_FALSE(snapped_move::blocked_at(scene, 1, {10.0f, 0.0f, 0.0f}));        // outside every truck
    EXPECT_TRUE(snapped_move::blocked_at(scene, 1, {0.0f, deck_mid_y(), 0.0f}));  // through the deck
    EXPECT_FALSE(snapped_move::blocked_at(scene, 1, {0.0f, 3.0f, 0.0f}));         // its own place
}

// ---------------------------------------------------------------------------
// Placement under the pointer

CaseRecord plain(CaseRecord record) {
    record.casters = false;
    return record;
}

TEST(PlaceUnderCursor, StacksOnTheTopPointedAtWithEdgesSnappedWithinReach) {
    // A 1.0 x 1.2 x 0.8 case at the origin; the moving case is 0.6 x 0.6 x 0.5.
    struct Row {
        float x, y;
        SnapKind kind;
        glm::vec3 expected;
        const char* what;
    };
    // The top covers x -0.5 to 0.5 and y -0.6 to 0.6. At x 0.1 the moving case's right edge is at
    // 0.4, so it shifts 0.1 to 0.2. At y 0.2 its edge is at 0.5 and shifts to 0.6 as well, and two
    // aligned edges make a corner. A pointer slightly beside the top still picks it, at 0.15 but
    // not at 0.25.
    for (const Row& r : {
             Row{0.1f, 0.0f, SnapKind::Face, {0.2f, 0.0f, 0.8f}, "x edge within reach"},
             Row{0.1f, 0.2f, SnapKind::CornerAligned, {0.2f, 0.3f, 0.8f}, "both edges within reach"},
             Row{0.65f, 0.0f, SnapKind::Face, {0.65f, 0.0f, 0.8f}, "0.15 beside the top"},
             Row{0.75f, 0.0f, SnapKind::FollowingCursor, {}, "0.25 beside the top"},
         }) {
        // The moving case is parked at y -4, away from the top being pointed at.
        const CaseScene scene = scene_with({box(1.0f, 1.2f, 0.8f), box(0.6f, 0.6f, 0.5f, 0.0f, -4.0f)});
        const SnapResult s = snapped_move::place_under_cursor(scene, 1, test_scene::down_at(r.x, r.y));
        ASSERT_EQ(s.kind, r.kind) << r.what;
        if (r.kind == SnapKind::FollowingCursor) continue;
        expect_position(s.position, r.expected, r.what);
        EXPECT_EQ(s.surface, SupportSurface::placed_case(0)) << r.what;
        // Axis 2 with a positive sign is the upper face of the case it stands on, whichever side
        // edges were aligned.
        EXPECT_EQ(s.axis, 2u) << r.what;
        EXPECT_EQ(s.sign, 1.0f) << r.what;
        if (r.kind == SnapKind::CornerAligned) expect_position(s.corner, {0.5f, 0.6f, 0.8f}, r.what);
    }
}

TEST(PlaceUnderCursor, UnusableAimsFollowTheCursor) {
    const CaseScene scene = scene_with({plain(box(1.0f, 1.2f, 0.8f)), box(0.6f, 0.6f, 0.5f, 0.0f, -4.0f)});
    // Pointing up, and pointing at the side of the case.
    EXPECT_EQ(snapped_move::place_under_cursor(scene, 1, {{0, 0, 0.2f}, {0, 0, 1}}).kind, SnapKind::FollowingCursor);
    // The ray falls 0.05 for each metre travelled, so from x 3 it reaches the face at x 0.5 at z
    // 0.4 - 0.125 = 0.275, well below the top at 0.8.
    const auto side = ray_towards({3.0f, 0.0f, 0.4f}, {-1.0f, 0.0f, -0.05f});
    // Makes sure that the ray really meets the case, so the answer below cannot come from a plain
    // miss.
    ASSERT_TRUE(case_::ray_box_hit(side, case_::case_box(scene.placed[0]).centre, scene.placed[0].position + 1.0f));
    EXPECT_EQ(snapped_move::place_under_cursor(scene, 1, side).kind, SnapKind::FollowingCursor);
    // Nothing under the pointer at all.
    EXPECT_EQ(snapped_move::place_under_cursor(scene, 1, test_scene::down_at(0.0f, 3.0f)).kind,
              SnapKind::FollowingCursor);
}

TEST(PlaceUnderCursor, CastersAreNotPartOfThePickBox) {
    // A ray that passes under the body of case 0, through its caster band,
    // and comes down on the flat case 1 behind it.
    const auto ray = ray_towards({0.9f, 0.0f, 0.12f}, {-1.0f, 0.0f, -0.05f});
    // The ray crosses case 0 between z 0.09 and z 0.06, under the 0.14 m that casters lift the
    // body, and reaches z 0.05 at x -0.5, on top of case 1. Without casters the body goes down to
    // the floor, so the ray stops at its side, and a side gives no place to stand.
    for (const bool casters : {true, false}) {
        CaseRecord front = box(0.6f, 0.6f, 0.9f);
        front.casters = casters;
        const CaseScene scene = scene_with({front, box(0.6f, 0.6f, 0.05f, -0.75f, 0.0f), box(0.6f, 0.6f, 0.5f, 0, 4)});
        const SnapResult s = snapped_move::place_under_cursor(scene, 2, ray);
        if (casters) {
            EXPECT_EQ(s.surface, SupportSurface::placed_case(1));
            EXPECT_NEAR(s.position.z, 0.05f, kNear);
        } else {
            EXPECT_EQ(s.kind, SnapKind::FollowingCursor);
        }
    }
    // Upright, the box loses its lowest 0.14 m; tipped, the lift runs along y.
    const auto upright = snapped_move::pick_box(box(0.6f, 0.8f, 0.9f));
    // 0.9 - 0.14 leaves a height of 0.76, and the centre moves up to 0.14 + 0.76 / 2 = 0.52.
    expect_position(upright.centre, {0.0f, 0.0f, 0.52f}, "upright centre");
    expect_position(upright.extents, {0.6f, 0.8f, 0.76f}, "upright size");
    CaseRecord tipped = box(0.6f, 0.8f, 0.9f);
    tipped.tipped = true;
    const auto on_end = snapped_move::pick_box(tipped);
    const auto world = case_::case_box(tipped);
    EXPECT_NEAR(on_end.extents.z, world.extents.z, kNear);
    // Taking 0.14 off one end moves the centre by half of that. The absolute value leaves open
    // which end in y carries the casters.
    EXPECT_NEAR(std::fabs(on_end.centre.y - world.centre.y), 0.07f, kNear);
    EXPECT_NEAR(on_end.extents.y, world.extents.y - 0.14f, kNear);
    CaseRecord low = box(0.6f, 0.8f, 0.2f);  // the lift is at most half the height
    // Half of 0.2 is 0.1, less than 0.14, so 0.1 is removed and 0.1 stays. The limit keeps a flat
    // case from losing its whole pick box.
    EXPECT_NEAR(snapped_move::pick_box(low).extents.z, 0.1f, kNear);
}

TEST(PlaceUnderCursor, DeckFreeAreaIsADetectedFloorWithinItsWidth) {
    // The moving case spans both bars in y.
    CaseScene scene = scene_with({box(0.6f, 1.2f, 0.5f, 0.0f, 3.0f)});
    add_deck(scene);
    const float mid = deck_mid_y();
    // Aimed at x 1.2, close to the wall. Half the case's width has to stay inside, so x is pulled
    // back to 1.236 - 0.3 = 0.936, while y is kept.
    const SnapResult s = snapped_move::place_under_cursor(scene, 0, test_scene::down_at(1.2f, mid));
    ASSERT_EQ(s.kind, SnapKind::Face);
    ASSERT_EQ(s.surface.kind, SupportSurface::Kind::DetectedFloor);
    // The surface carries the deck itself and not an index, so it compares equal to the deck
    // worked out from the bars.
    EXPECT_EQ(s.surface.deck, load_bar::deck_surfaces(scene, {0}).at(0));
    expect_position(s.position, {0.936f, mid, 0.35f}, "clamped to the deck's width");
    EXPECT_EQ(snapped_move::support_surface_label(s.surface), "Detected floor");

    // 2.5 exceeds the 2.472 between the walls, so no x exists that could be clamped to, and the
    // deck offers no placement.
    scene.placed[0].width = 2.5f;  // wider than the deck
    EXPECT_EQ(snapped_move::place_under_cursor(scene, 0, test_scene::down_at(0.0f, mid)).kind,
              SnapKind::FollowingCursor);
}

TEST(PlaceUnderCursor, DeckWinsOverACaseOnlyWhenStrictlyNearer) {
    struct Row {
        float case_height;
        SupportSurface::Kind surface;
        const char* what;
    };
    // Looking down, the deck at 0.35 is met before a case top at 0.3. With the top at 0.35 both
    // are equally far, and the case keeps the surface.
    for (const Row& r : {Row{0.3f, SupportSurface::Kind::DetectedFloor, "deck above the case"},
                         Row{0.35f, SupportSurface::Kind::Case, "case top level with the deck"}}) {
        CaseScene scene =
            scene_with({plain(box(0.6f, 0.6f, r.case_height, 0.0f, deck_mid_y())), box(0.6f, 1.2f, 0.5f, 0.0f, 3.0f)});
        add_deck(scene);
        const SnapResult s = snapped_move::place_under_cursor(scene, 1, test_scene::down_at(0.0f, deck_mid_y()));
        EXPECT_EQ(s.surface.kind, r.surface) << r.what;
        // The height is 0.35 in both rows, so only the surface kind tells which of the two was
        // chosen.
        EXPECT_NEAR(s.position.z, 0.35f, kNear) << r.what;
    }
}

TEST(PlaceUnderCursor, ACaseOnTheSameTopPullsTheMovingCase) {
    // Case 1 stands on the 2 m wide case 0; the moving case comes down beside it.
    struct Row {
        float y;
        SnapKind kind;
        glm::vec3 expected;
        const char* what;
    };
    // Case 1 ends at x -0.2. At x 0.25 the moving case starts at -0.05, so it shifts 0.15 to x
    // 0.1. At y 0.05 the side edges are 0.05 apart and line up, which makes a corner. At y 0.35
    // they are 0.35 apart, out of reach, and y stays.
    for (const Row& r : {
             Row{0.05f, SnapKind::CornerAligned, {0.1f, 0.0f, 0.8f}, "corner to corner"},
             Row{0.35f, SnapKind::Face, {0.1f, 0.35f, 0.8f}, "flush against its +X face"},
         }) {
        const CaseScene scene = scene_with(
            {box(2.0f, 1.2f, 0.8f), box(0.6f, 0.6f, 0.5f, -0.5f, 0.0f, 0.8f), box(0.6f, 0.6f, 0.5f, 0.0f, -4.0f)});
        const SnapResult s = snapped_move::place_under_cursor(scene, 2, test_scene::down_at(0.25f, r.y));
        ASSERT_EQ(s.kind, r.kind) << r.what;
        // The surface names case 1, whose side is touched, although the moving case stands on case
        // 0; the axis is therefore x and not z.
        EXPECT_EQ(s.surface, SupportSurface::placed_case(1)) << r.what;
        expect_position(s.position, r.expected, r.what);
        EXPECT_EQ(s.axis, 0u) << r.what;
        EXPECT_EQ(s.sign, 1.0f) << r.what;
        if (r.kind == SnapKind::CornerAligned) expect_position(s.corner, {-0.2f, -0.3f, 0.8f}, r.what);
    }
}

TEST(PlaceUnderCursor, FocusModeIgnoresSurfacesInOtherTrucks) {
    CaseScene scene = test_scene::two_trucks();
    scene.placed = {box(1.0f, 1.2f, 0.8f, 5.486f, 2.0f), box(0.6f, 0.6f, 0.5f)};
    const auto ray = test_scene::down_at(5.486f, 2.0f);
    EXPECT_EQ(snapped_move::place_under_cursor(scene, 1, ray).surface, SupportSurface::placed_case(0));
    scene.truck_set.focus_truck = true;
    // The same ray and scene as before; with focus on, a top in a truck that is not the current
    // one is no longer a place to stand.
    EXPECT_EQ(snapped_move::place_under_cursor(scene, 1, ray).kind, SnapKind::FollowingCursor);
}

TEST(PlaceUnderCursor, TopsAtEqualDistanceKeepTheEarlierCase) {
    // Two tops of one height, the ray between them, 0.1 m beside each: the
    // hits are equally far, so the earlier case keeps the surface.
    const CaseScene scene = scene_with(
        {box(0.8f, 0.8f, 0.8f, -0.5f, 0.0f), box(0.8f, 0.8f, 0.8f, 0.5f, 0.0f), box(0.6f, 0.6f, 0.5f, 0.0f, -4.0f)});
    const auto ray = test_scene::down_at(0.0f, 0.0f);
    // The last argument is the best distance so far, and none means that any hit counts. The
    // caller can pass each hit's distance on to the next case.
    const auto first = snapped_move::top_face_hit(ray, 0, scene.placed[0], std::nullopt);
    ASSERT_TRUE(first);
    // From the ray's start at z 10 down to the top at z 0.8.
    EXPECT_NEAR(first->distance, 9.2f, kNear);
    EXPECT_FALSE(snapped_move::top_face_hit(ray, 1, scene.placed[1], first->distance));
    // A hit farther than the best by less than the tolerance does not replace it.
    EXPECT_FALSE(snapped_move::top_face_hit(ray, 1, scene.placed[1], first->distance - 0.00005f));
    // A clear gain of 0.001 does replace the best hit. Needing more than the tolerance keeps
    // rounding from switching the surface between two tops of equal height.
    EXPECT_TRUE(snapped_move::top_face_hit(ray, 1, scene.placed[1], first->distance + 0.001f));
    EXPECT_EQ(snapped_move::place_under_cursor(scene, 2, ray).surface, SupportSurface::placed_case(0));
}

TEST(PlaceUnderCursor, AWallCandidateThatDoesNotFitLeavesThePlainPlacement) {
    // Under a 1.5 m roof the roof pulls a case on the 0.9 m top up to 1.0 m,
    // off the top; with no other candidate the case still stands on the top.
    CaseScene scene = scene_with({box(1.0f, 1.2f, 0.9f), box(0.6f, 0.6f, 0.5f, 0.0f, -4.0f)});
    // 1.5 - 0.5 = 1.0 is the height at which the moving case would touch the roof, 0.1 above the
    // top it is aimed at and so within reach.
    scene.truck_set.trucks[0].height = 1.5f;
    const SnapResult s = snapped_move::place_under_cursor(scene, 1, test_scene::down_at(0.1f, 0.0f));
    ASSERT_EQ(s.kind, SnapKind::Face);
    EXPECT_EQ(s.surface, SupportSurface::placed_case(0));
    expect_position(s.position, {0.2f, 0.0f, 0.9f}, "on the top, x edge aligned");
    EXPECT_EQ(s.axis, 2u);
}

TEST(PlaceUnderCursor, SharedObstaclesGiveTheSameAnswers) {
    CaseScene scene = scene_with(
        {box(2.0f, 1.2f, 0.8f), box(0.6f, 0.6f, 0.5f, -0.5f, 0.0f, 0.8f), box(0.6f, 0.6f, 0.5f, 0.0f, -4.0f)});
    add_deck(scene);
    // The overloads that take a scene collect the obstacles themselves. Passing them in saves that
    // work for repeated queries, but case 2, the moving one, must then be left out here by hand.
    const auto obstacles = snapped_move::collect_obstacles(scene, {2});
    for (float x = -1.2f; x <= 1.2f; x += 0.13f)
        for (float y = -6.5f; y <= 1.0f; y += 0.21f) {
            // A slanted ray, so that the pointer also meets the sides of cases, not only their
            // tops. From z 6 it moves 1.8 m along y before it reaches the floor.
            const auto ray = ray_towards({x, y - 2.0f, 6.0f}, {0.0f, 0.3f, -1.0f});
            EXPECT_EQ(snapped_move::place_under_cursor(obstacles, 2, ray),
                      snapped_move::place_under_cursor(scene, 2, ray));
            // Targets 0.1 m above the floor, so the floor is within reach in every query and
            // competes with cases and bars.
            EXPECT_EQ(snapped_move::find_snap_position(obstacles, 2, {x, y, 0.1f}),
                      snapped_move::find_snap_position(scene, 2, {x, y, 0.1f}));
        }
}

TEST(PlaceUnderCursor, GridPruningGivesTheAnswersOfAFullScan) {
    // The same dense scene searched with the grid and with every case in the
    // grid's always-visited list: rays, targets and fills must agree.
    CaseScene scene = test_scene::two_trucks();
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 4; ++col) {
            // Columns 0.61 and rows 0.63 apart leave gaps of 0.01 and 0.03 between 0.6 m cases.
            // Many candidates are then almost equally good, where a different visiting order would
            // show.
            const float x = -0.9f + 0.61f * static_cast<float>(col);
            const float y = 6.4f - 0.63f * static_cast<float>(row);
            const float h = 0.5f + 0.1f * static_cast<float>((row + col) % 4);
            scene.placed.push_back(box(0.6f, 0.6f, h, x, y));
            // Three out of four cases get another on top, so that both open tops and covered ones
            // are met.
            if ((row * 3 + col) % 4 != 0) scene.placed.push_back(box(0.6f, 0.6f, 0.6f, x, y, h));
        }
    scene.placed.push_back(box(1.0f, 1.0f, 0.9f, 5.486f, 2.0f));
    add_deck(scene);
    scene.placed.push_back(box(0.6f, 0.3f, 0.5f, 0.0f, -3.0f));
    const std::uint64_t moving = last(scene);
    const auto gridded = snapped_move::collect_obstacles(scene, {moving});
    // A copy, so both searches work on the same boxes, bars and decks and differ in the grid
    // alone.
    auto scanned = gridded;
    scanned.grid = {};
    // The list must be in ascending order like the grid's answers, since among equal candidates
    // the earlier case wins.
    for (std::uint32_t i = 0; i < scanned.case_boxes.size(); ++i) scanned.grid.loose.push_back(i);

    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(-1.6f, 7.0f), y(-7.0f, 7.0f), z(0.0f, 2.5f), tilt(-0.6f, 0.6f);
    int on_surface = 0;
    int snapped = 0;
    for (int q = 0; q < 3000; ++q) {
        const glm::vec3 aim(x(random), y(random), 0.0f);
        // The eye is 7 m up and 3.6 to 8.4 m towards the door from the aimed point, so rays come
        // in at many angles. The aim lies on the floor, and the ray may meet a case before it gets
        // there.
        const glm::vec3 eye = aim + glm::vec3(tilt(random) * 8.0f, -6.0f + tilt(random) * 4.0f, 7.0f);
        const case_::Ray ray{eye, glm::normalize(aim - eye)};
        const SnapResult placed = snapped_move::place_under_cursor(gridded, moving, ray);
        // Compares the whole result, surface, axis, sign and corner included, so equal positions
        // reached in different ways do not pass.
        ASSERT_EQ(placed, snapped_move::place_under_cursor(scanned, moving, ray)) << q;
        on_surface += placed.kind != SnapKind::FollowingCursor ? 1 : 0;
        const glm::vec3 target(aim.x, aim.y, z(random));
        const SnapResult found = snapped_move::find_snap_position(gridded, moving, target);
        ASSERT_EQ(found, snapped_move::find_snap_position(scanned, moving, target)) << q;
        // Counts only snaps to a case. Snaps to walls and floor would happen without any neighbour
        // and say nothing about the grid.
        snapped += found.surface.kind == SupportSurface::Kind::Case && found.kind != SnapKind::FollowingCursor;
    }
    EXPECT_GT(on_surface, 300);
    EXPECT_GT(snapped, 100);
    for (const float top : {0.5f, 0.6f, 1.1f, 1.2f}) {
        // Moving the case in the scene is enough for both obstacle sets: they refer to the scene
        // and hold no box of the moving case. At 0.5 it stands on the corner case, which has
        // nothing stacked on it.
        scene.placed[moving].position = {-0.9f, 6.4f, top};
        EXPECT_EQ(snapped_move::fill_row_preview(gridded, moving, true, 10000),
                  snapped_move::fill_row_preview(scanned, moving, true, 10000))
            << top;
    }
}

// ---------------------------------------------------------------------------
// Whole-row and flood fills

// A 0.6 x 1.2 x 0.9 case 0.05 m from the -X wall, at y.
CaseRecord row_case(float y) { return box(0.6f, 1.2f, 0.9f, -1.236f + 0.05f + 0.3f, y); }

// Rounds to whole millimetres so that the lists can be compared with == against plain decimal
// numbers, without the last digits that adding widths leaves behind.
std::vector<float> xs_of(const std::vector<glm::vec3>& positions) {
    std::vector<float> xs;
    xs.reserve(positions.size());
    for (const auto& p : positions) xs.push_back(std::round(p.x * 1000.0f) / 1000.0f);
    return xs;
}

TEST(Fill, WholeRowLaysCopiesAtWholeWidthsAndSkipsBlockedOnes) {
    {
        const CaseScene scene = scene_with({row_case(0.0f)});
        const auto row = snapped_move::fill_row_preview(scene, 0, false, 10000);
        // The first entry is the moving case's own place, and each copy is 0.6 further. The fourth
        // ends at 1.214, inside the wall at 1.236; a fifth at 1.514 would be outside, as would one
        // at -1.486 on the other side.
        EXPECT_EQ(xs_of(row), (std::vector<float>{-0.886f, -0.286f, 0.314f, 0.914f}));
        for (const auto& p : row) EXPECT_EQ(p.y, 0.0f);
    }
    {
        // A case where the second copy would stand: the row goes on past it.
        const CaseScene scene = scene_with({box(0.6f, 0.6f, 0.6f, 0.314f, 0.2f), row_case(0.0f)});
        // The blocker covers x 0.014 to 0.614, exactly the place of the copy at 0.314. That one is
        // left out, and the copy at 0.914 is still tried.
        EXPECT_EQ(xs_of(snapped_move::fill_row_preview(scene, 1, false, 10000)),
                  (std::vector<float>{-0.886f, -0.286f, 0.914f}));
    }
    {
        // From the middle: the -X side first.
        CaseScene scene = scene_with({row_case(0.0f)});
        scene.placed[0].position.x = 0.314f;
        // The moving case stays first in the list. The copies on its -X side then run from the
        // wall inwards, followed by those on the +X side.
        EXPECT_EQ(xs_of(snapped_move::fill_row_preview(scene, 0, false, 10000)),
                  (std::vector<float>{0.314f, -0.886f, -0.286f, 0.914f}));
    }
}

TEST(Fill, LimitIsCheckedBeforeEveryCandidate) {
    const CaseScene scene = scene_with({row_case(0.0f)});
    // The moving case's own place counts towards the limit: 0 gives an empty list, 1 gives only
    // that place, and 3 cuts a row of four short.
    for (const std::size_t limit : {0u, 1u, 3u}) {
        const auto row = snapped_move::fill_row_preview(scene, 0, true, limit);
        EXPECT_EQ(row.size(), limit) << limit;
        if (!row.empty()) {
            EXPECT_EQ(row[0], scene.placed[0].position);
        }
    }
}

TEST(Fill, FloodFillsRowsTowardsTheDoorAndStopsAtAFullRow) {
    // Half the case's length of 1.2 off the end wall at 6.79, so y is 6.19 and no row fits behind
    // the first.
    const float back = 6.79f - 0.6f;  // against the end wall
    {
        const CaseScene scene = scene_with({row_case(back)});
        const auto flood = snapped_move::fill_row_preview(scene, 0, true, 10000);
        // floor((6.19 - 0.6 + 6.79) / 1.2) = 10 rows after the first, 4 cases each.
        ASSERT_EQ(flood.size(), 44u);
        // Ten rows of 1.2 m after the first put the last one 12 m nearer to the door.
        EXPECT_NEAR(flood.back().y, back - 12.0f, kNear);
        // Entry 4 is the first of the second row. Rows after the first start at the -X end, at the
        // same x as the moving case has here.
        EXPECT_NEAR(flood[4].y, back - 1.2f, kNear);
        EXPECT_NEAR(flood[4].x, -0.886f, kNear);
    }
    {
        // Row 2 is taken across the whole width; rows 3 on are free but never reached.
        const CaseScene scene = scene_with({box(2.472f, 1.2f, 0.9f, 0.0f, back - 2.4f), row_case(back)});
        // Two rows of four. A row that takes no copy at all ends the flood, so nothing is placed
        // beyond a full barrier.
        EXPECT_EQ(snapped_move::fill_row_preview(scene, 1, true, 10000).size(), 8u);
        // Partly taken (x 0.014..1.214): the row keeps its first two copies
        // and the flood goes on.
        const CaseScene half = scene_with({box(1.2f, 1.2f, 0.9f, 0.614f, back - 2.4f), row_case(back)});
        const auto flood = snapped_move::fill_row_preview(half, 1, true, 10000);
        // The blocker takes the last two places of one row: 44 - 2 = 42.
        ASSERT_EQ(flood.size(), 42u);
        // Entries 8 and 9 are the two copies kept in the partly taken row, and entry 10 already
        // starts the next one.
        EXPECT_EQ(xs_of({flood[8], flood[9], flood[10]}), (std::vector<float>{-0.886f, -0.286f, -0.886f}));
    }
}

TEST(Fill, CopiesNeedFullSupportFromTopsOrTwoBars) {
    struct Row {
        float gap;    // between two 0.6 m lower cases
        float shift;  // of the 1.2 m copy from their middle
        bool fits;
        const char* what;
    };
    // The copy is 1.2 wide, exactly as wide as the two lower cases together. Shifted by 0.1 it
    // reaches x 0.7 while their tops end at 0.6, and a part without support is enough to refuse
    // it.
    for (const Row& r : {
             Row{0.0f, 0.0f, true, "over two tops that meet"},
             Row{0.00005f, 0.0f, true, "a gap of 0.00005 counts as covered"},
             Row{0.001f, 0.0f, false, "a gap of 0.001 is not covered"},
             Row{0.0f, 0.1f, false, "over the edge of the lower cases"},
         }) {
        const CaseScene scene =
            scene_with({box(0.6f, 0.6f, 0.5f, -0.3f - r.gap / 2, 0.0f), box(0.6f, 0.6f, 0.5f, 0.3f + r.gap / 2, 0.0f)});
        const auto obstacles = snapped_move::collect_obstacles(scene, {});
        EXPECT_EQ(snapped_move::fill_copy_fits(scene.truck_set.trucks[0], {1.2f, 0.6f, 0.3f}, obstacles,
                                               {r.shift, 0.0f, 0.5f}),
                  r.fits)
            << r.what;
    }
    CaseScene scene = scene_with({});
    add_deck(scene);
    const auto obstacles = snapped_move::collect_obstacles(scene, {});
    const auto& truck = scene.truck_set.trucks[0];
    EXPECT_TRUE(snapped_move::fill_copy_fits(truck, {0.6f, 1.2f, 0.5f}, obstacles, {0.0f, deck_mid_y(), 0.35f}));
    // Only 0.6 m long, this copy does not reach both bars, and standing on the deck's level alone
    // does not count as support.
    EXPECT_FALSE(snapped_move::fill_copy_fits(truck, {0.6f, 0.6f, 0.5f}, obstacles, {0.0f, deck_mid_y(), 0.35f}));
    EXPECT_FALSE(snapped_move::fill_copy_fits(truck, {0.6f, 0.6f, 0.5f}, obstacles, {0.0f, 0.0f, 0.3f}));  // in the air
    EXPECT_FALSE(
        snapped_move::fill_copy_fits(truck, {0.6f, 0.6f, 0.5f}, obstacles, {1.0f, 0.0f, 0.0f}));  // past a wall
}

TEST(Fill, NothingWhenTheMovingCaseItselfIsUnsupported) {
    CaseScene scene = scene_with({row_case(0.0f)});
    // Lifted to 0.5 with nothing below. The starting place has to pass the support rule too, so
    // the fill gives nothing, not even the moving case's own position.
    scene.placed[0].position.z = 0.5f;
    EXPECT_TRUE(snapped_move::fill_row_preview(scene, 0, true, 10000).empty());
    scene.placed[0].position.z = 0.0f;
    // Copies are laid one width apart, so a width this small would mean about 49,000 steps across
    // the truck. Widths below the tolerance give an empty fill instead.
    scene.placed[0].width = 0.00005f;
    EXPECT_TRUE(snapped_move::fill_row_preview(scene, 0, false, 10000).empty());
    // An infinite width would make the next position infinite as well, so it is refused before any
    // copy is laid.
    scene.placed[0].width = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(snapped_move::fill_row_preview(scene, 0, false, 10000).empty());
}

TEST(Fill, UncoveredPiecesDropSliversOfTheTolerance) {
    using snapped_move::Rect;
    // A rectangle is given as its least x and y, then its greatest x and y.
    const std::vector<Rect> unit{{0.0f, 0.0f, 1.0f, 1.0f}};
    struct Row {
        Rect hole;
        std::vector<Rect> pieces;
        const char* what;
    };
    // The pieces on the left and right take the full height and those below and above only the
    // hole's width, so no two overlap. A remainder of 0.00005 is dropped and one of 0.0002 is
    // kept, which is why two tops with a tiny gap between them still carry a case.
    for (const Row& r : {
             Row{{0.25f, 0.25f, 0.75f, 0.75f},
                 {{0, 0, 0.25f, 1}, {0.75f, 0, 1, 1}, {0.25f, 0, 0.75f, 0.25f}, {0.25f, 0.75f, 0.75f, 1}},
                 "hole in the middle: left, right, bottom, top"},
             Row{{2.0f, 0.0f, 3.0f, 1.0f}, {{0, 0, 1, 1}}, "hole elsewhere"},
             Row{{1.0f, 0.0f, 2.0f, 1.0f}, {{0, 0, 1, 1}}, "hole touching an edge"},
             Row{{-1.0f, -1.0f, 2.0f, 2.0f}, {}, "hole over all of it"},
             Row{{0.00005f, -1.0f, 2.0f, 2.0f}, {}, "a sliver of 0.00005 left"},
             Row{{0.0002f, -1.0f, 2.0f, 2.0f}, {{0, 0, 0.0002f, 1}}, "a strip of 0.0002 left"},
         }) {
        EXPECT_EQ(snapped_move::uncovered_pieces(unit, r.hole), r.pieces) << r.what;
    }
    // Every rectangle of the list, in order.
    const std::vector<Rect> two{{0, 0, 1, 1}, {1, 0, 2, 1}};
    // The hole covers x 0.5 to 1.5, so it takes the right half of the first rectangle and the left
    // half of the second. Each is cut by itself, and the pieces keep the order of the list.
    EXPECT_EQ(snapped_move::uncovered_pieces(two, {0.5f, -1.0f, 1.5f, 2.0f}),
              (std::vector<Rect>{{0, 0, 0.5f, 1}, {1.5f, 0, 2, 1}}));
}

}  // namespace snapped_move_geometry_test
