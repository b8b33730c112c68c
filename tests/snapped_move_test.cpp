// The snapped move's rules that need no GUI: the starts (group ids of
// copies, the drag plane, the new case's place), the nearest-fit search and
// its bound, the lifted-bar slots and the preview's lines and colours.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "model/case_records.hpp"
#include "support/scene_builders.hpp"

namespace snapped_move_test {

using test_scene::box;
using test_scene::grouped;

// The columns other than the third stay as a default GlobalTransform leaves them, so the result
// suits only code that reads the back axis. The fourth component is 0 because the column is a
// direction, not a point.
engine::GlobalTransform looking_along(glm::vec3 back) {
    engine::GlobalTransform t;
    // Only the third column (the camera's back axis) decides the plane.
    t.matrix[2] = glm::vec4(back, 0.0f);
    return t;
}

TEST(SnappedMoveStart, DragPlaneFollowsTheCameraAxis) {
    struct Case {
        glm::vec3 axis;
        glm::vec3 normal;
    };
    // Each row pairs a back axis with the world axis the plane must face. The small parts must not
    // leak into the normal: 0.98 along Y with a Z of 0.2 still gives exactly (0, 1, 0), and the
    // negative Z of the X row changes nothing. The last row goes to Z because 0.7 is larger than
    // both 0.5 parts.
    const Case table[] = {
        {{0.0f, 0.0f, 1.0f}, {0, 0, 1}},     // straight down
        {{0.0f, 0.98f, 0.2f}, {0, 1, 0}},    // along Y with a small tilt
        {{0.98f, 0.0f, -0.19f}, {1, 0, 0}},  // along X
        {{0.7f, 0.7f, 0.1f}, {0, 1, 0}},     // a tie picks Y
        {{0.5f, 0.5f, 0.7f}, {0, 0, 1}},     // steep enough for the floor
    };
    for (const auto& c : table) {
        const auto t = looking_along(c.axis);
        // The comparison is exact, so a normal that is merely close to an axis fails. All rows
        // share this check, and the printed axis tells which one broke.
        EXPECT_EQ(snapped_move::drag_plane_normal(&t), c.normal) << c.axis.x << "," << c.axis.y << "," << c.axis.z;
    }
}

TEST(SnappedMoveStart, NewCaseStartsOnTheCurrentTruckFloorCentreInTheOpenGroup) {
    case_::CaseScene scene = test_scene::two_trucks();
    // The truck's x and y are the middle of its floor and z is the floor's height, so the new case
    // must get these three numbers unchanged.
    scene.truck_set.trucks[1].x = 3.5f;
    scene.truck_set.trucks[1].y = 6.79f;
    scene.truck_set.trucks[1].z = 0.2f;
    // The second truck is made current so that a start which simply used the first truck would
    // fail.
    scene.truck_set.current_truck = 1;
    // A case of group 7 already stands in the scene, so the new record is appended at index 1, and
    // that index must become the lead.
    scene.placed = {grouped(box(0.5f, 0.5f, 0.5f, 3.5f, 3.0f, 0.2f), 7)};
    scene.open_group = 7;
    snapped_move::SnappedMove move;
    snapped_move::begin_new_case_move(move, scene, nullptr, case_::CaseRecord{}, 1);
    ASSERT_TRUE(move.moving.has_value());
    ASSERT_EQ(scene.placed.size(), 2u);
    EXPECT_EQ(scene.placed[1].position, glm::vec3(3.5f, 6.79f, 0.2f));
    EXPECT_EQ(scene.placed[1].group, std::optional<std::uint64_t>(7));
    EXPECT_EQ(move.moving->lead, 1u);
    // This flag marks a move whose cases did not exist before it. The preview relies on it: with
    // the flag set there is no origin outline, as there is no earlier place to show.
    EXPECT_TRUE(move.moving->creates_cases);
    EXPECT_TRUE(move.busy);
}

struct CopyIds {
    std::uint64_t a, b;           // the two copied groups
    std::uint64_t first, second;  // the new ids of their copies
};

// Copies of a selection form new groups: one past the largest id, or, when
// that passes the largest id a document may hold (the top value is refused
// on load), the smallest id not in use.
TEST(SnappedMoveStart, CopiesGetNewGroupIdsWithoutOverflow) {
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    // The second row is the plain case: the largest id is 9, so the copies get 10 and 11. In the
    // third, one past kTop - 1 is the refused top value, so the search starts from the bottom: 0
    // is in use, which gives 1 and then 2. In the fourth, kTop - 1 can still be given out once,
    // and the next group falls back to 0, the smallest id not in use.
    const CopyIds table[] = {
        {0, 3, 4, 5},
        {5, 9, 10, 11},
        {0, kTop - 1, 1, 2},
        {1, kTop - 2, kTop - 1, 0},
    };
    for (const auto& c : table) {
        case_::CaseScene scene = case_::default_scene();
        // The selection: two cases of group a, one of group b, one ungrouped.
        scene.placed = {grouped(box(0.3f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f), c.a),
                        grouped(box(0.3f, 0.3f, 0.3f, 0.3f, 0.0f, 0.0f), c.a),
                        grouped(box(0.3f, 0.3f, 0.3f, 0.6f, 0.0f, 0.0f), c.b), box(0.3f, 0.3f, 0.3f, 0.9f, 0.0f, 0.0f)};
        for (auto& p : scene.placed) p.selected = true;
        snapped_move::SnappedMove move;
        snapped_move::begin_copy_selection(move, scene, nullptr, 1);
        ASSERT_TRUE(move.moving.has_value()) << c.b;
        // The four originals keep indices 0 to 3, and the copies follow at 4 to 7 in the same
        // order. The checks below depend on that order.
        ASSERT_EQ(scene.placed.size(), 8u) << c.b;
        // Both cases of group a must land in one new group. Handing out an id for each case
        // instead of each source group would split the copy apart.
        EXPECT_EQ(scene.placed[4].group, std::optional<std::uint64_t>(c.first)) << c.b;
        EXPECT_EQ(scene.placed[5].group, std::optional<std::uint64_t>(c.first)) << c.b;
        EXPECT_EQ(scene.placed[6].group, std::optional<std::uint64_t>(c.second)) << c.b;
        EXPECT_EQ(scene.placed[7].group, std::nullopt) << c.b;
        // The selection passes from the originals to the copies, so that what is selected is what
        // moves.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(scene.placed[i].selected) << c.b;
        for (std::size_t i = 4; i < 8; ++i) EXPECT_TRUE(scene.placed[i].selected) << c.b;
        // The lead is the first copy and is not repeated among the followers, so four copies make
        // one lead and three followers.
        EXPECT_EQ(move.moving->lead, 4u);
        EXPECT_EQ(move.moving->followers.size(), 3u);
        // A copy move is blocked from the moment it starts; no pointer update has run at this
        // point.
        EXPECT_TRUE(move.moving->blocked);
    }
}

TEST(SnappedMoveStart, CopyInsideAnOpenGroupKeepsItsId) {
    case_::CaseScene scene = case_::default_scene();
    scene.placed = {grouped(box(0.3f, 0.3f, 0.3f), 3)};
    scene.placed[0].selected = true;
    // With the group open, the copy has to stay a member of it. A fresh id, as in the test above,
    // would put the copy outside the group being edited.
    scene.open_group = 3;
    snapped_move::SnappedMove move;
    snapped_move::begin_copy_selection(move, scene, nullptr, 1);
    ASSERT_EQ(scene.placed.size(), 2u);
    EXPECT_EQ(scene.placed[1].group, std::optional<std::uint64_t>(3));
}

TEST(SnappedMoveStart, MoveSelectionLiftsTheSelectedBars) {
    case_::CaseScene scene = case_::default_scene();
    scene.placed = {box(0.3f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f), box(0.3f, 0.3f, 0.3f, 0.5f, 0.0f, 0.0f)};
    for (auto& p : scene.placed) p.selected = true;
    scene.bars = {{0, 1, 10}, {0, 1, 40}, {0, 2, 60}};
    // The bars are selected out of order on purpose: the lifted list must still come back sorted
    // by index, 0 before 2.
    scene.selected_bars = {2, 0};
    snapped_move::SnappedMove move;
    snapped_move::begin_move_selection(move, scene, nullptr, 1);
    ASSERT_TRUE(move.moving.has_value());
    // Lifted bars leave the scene for the length of the move, and the selection is emptied with
    // them, since its indices would no longer match the shortened list.
    EXPECT_EQ(scene.bars, (std::vector<case_::LoadBar>{{0, 1, 40}}));
    EXPECT_TRUE(scene.selected_bars.empty());
    ASSERT_EQ(move.moving->lifted_bars.size(), 2u);
    EXPECT_EQ(move.moving->lifted_bars[0].index, 0u);
    // The index kept is the bar's place in the list before anything was removed. Bar 2 keeps the
    // number 2, although only one bar is left in the scene.
    EXPECT_EQ(move.moving->lifted_bars[1].index, 2u);
    EXPECT_EQ(move.moving->followers.size(), 1u);
    // Followers store their offset from the lead, not a position of their own: 0.5 - 0.0 = 0.5
    // along X.
    EXPECT_NEAR(move.moving->followers[0].offset.x, 0.5f, 1e-6f);
}

TEST(SnappedMoveStart, SameMoveKindIgnoresCategoryButNotColour) {
    case_::CaseRecord a;
    case_::CaseRecord b = a;
    b.category = "Other";
    b.position = {3, 4, 5};
    b.selected = true;
    // A different category, position and selection state leave two cases the same kind for a move,
    // while same_case_kind below is stricter and tells them apart.
    EXPECT_TRUE(snapped_move::same_move_kind(a, b));
    EXPECT_FALSE(case_::same_case_kind(a, b));
    b.colour = case_::CaseColour::Red;
    EXPECT_FALSE(snapped_move::same_move_kind(a, b));
    // Record b is red by now, so only the two copies of a count.
    EXPECT_EQ(snapped_move::count_cases_of_same_kind({a, b, a}, a), 2u);
    // The empty entry yields no match, and the others keep the order in which they were given: 2
    // comes before 0, not sorted.
    const auto matches = snapped_move::matched_waiting_cases({std::nullopt, 2, 0}, {a, b, a});
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].first, 2u);
    EXPECT_EQ(matches[1].first, 0u);
}

// ---- nearest fit

// A moving case stands inside a neighbour; the nearest-fit search pushes it
// out flush against the neighbour's face.
struct FitScene {
    case_::CaseScene scene = case_::default_scene();
    snapped_move::MovingSet moving;

    // A position is the middle of the footprint at the case's base. The neighbour spans x from
    // -0.5 to 0.5 and the moving case from 0.0 to 0.6, so the two overlap until the moving one is
    // shifted.
    FitScene() {
        scene.placed = {box(1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f), box(0.6f, 0.6f, 0.6f, 0.3f, 0.0f, 0.0f)};
        moving.lead = 1;
    }
    // The moving cases sit in scene.placed next to the standing ones. Lead and followers say which
    // records are moving, so that a case is not an obstacle to itself.
    snapped_move::SnapContext context() const {
        return snapped_move::collect_snap_context(moving.lead, moving.followers, scene);
    }
};

TEST(SnappedMoveFit, NearestFitPushesOutOfTheNeighbourAndTheBoundKeepsThatAnswer) {
    FitScene f;
    const auto context = f.context();
    const glm::vec3 p(0.3f, 0.0f, 0.0f);
    // The start has to be a position that does not fit, or the search could answer with the start
    // itself and the rest would prove nothing.
    ASSERT_FALSE(snapped_move::moving_set_fits(context, p.x, p.y, p.z));
    const auto bounded = snapped_move::nearest_fit(f.scene, f.moving, context, p);
    const auto plain = snapped_move::nearest_fit(f.scene, f.moving, context, p, snapped_move::kUnboundedNearestFit);
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(bounded.has_value());
    // The bound may only cut the search short. When it does find something, the answer must be the
    // very one the unbounded search gives, hence the exact comparison.
    EXPECT_EQ(*bounded, *plain);
    // The neighbour's face is at x = 0.5 and half the moving case is 0.3, which gives 0.8.
    EXPECT_NEAR(bounded->x, 0.8f, 1e-5f);  // flush against the +X face
    EXPECT_NEAR(bounded->y, 0.0f, 1e-5f);
}

TEST(SnappedMoveFit, ACaseThatFitsNowhereIsAnsweredQuicklyWithNothing) {
    // A full truck: 4 x 22 cases of 0.6 x 0.6 x 2.9 m, and a moving case
    // larger than every gap.
    case_::CaseScene scene = case_::default_scene();
    // This reference stays valid while cases are pushed, because only scene.placed grows and the
    // truck list is left alone.
    const auto& t = scene.truck_set.trucks[0];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 22; ++j)
            scene.placed.push_back(box(0.6f, 0.6f, 2.9f, t.x - t.width * 0.5f + 0.3f + 0.6f * static_cast<float>(i),
                                       t.y - t.length * 0.5f + 0.3f + 0.6f * static_cast<float>(j), t.z));
    scene.placed.push_back(box(0.6f, 0.6f, 0.6f, t.x, t.y, t.z));
    snapped_move::MovingSet moving;
    // The lead is an index into scene.placed, so it can be set only after the moving case has been
    // appended as the last record.
    moving.lead = scene.placed.size() - 1;
    const auto context = snapped_move::collect_snap_context(moving.lead, moving.followers, scene);
    const auto answer = snapped_move::nearest_fit(scene, moving, context, scene.placed.back().position);
    EXPECT_FALSE(answer.has_value());
}

// The only free place lies 5 m away: the plain search walks every
// combination until it gets there, the bounded one stops and shows the move
// blocked instead.
TEST(SnappedMoveFit, AFitBeyondTheReachOrTheTestCapIsNotSearchedFor) {
    case_::CaseScene scene = case_::default_scene();
    const auto& t = scene.truck_set.trucks[0];
    // The truck full of 0.6 m wide, full-height cases, but for the last 0.7 m at the door.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 21; ++j)
            scene.placed.push_back(box(0.618f, 0.613f, 2.936f,
                                       t.x - t.width * 0.5f + 0.309f + 0.618f * static_cast<float>(i),
                                       t.y + t.length * 0.5f - 0.3065f - 0.613f * static_cast<float>(j), t.z));
    // The moving case starts inside the packed cases, on the far side of the truck's middle from
    // the gap, so a near fit cannot exist.
    scene.placed.push_back(box(0.6f, 0.6f, 0.6f, t.x, t.y + 1.0f, t.z));
    snapped_move::MovingSet moving;
    moving.lead = scene.placed.size() - 1;
    const auto context = snapped_move::collect_snap_context(moving.lead, moving.followers, scene);
    const glm::vec3 p = scene.placed.back().position;
    const auto plain = snapped_move::nearest_fit(scene, moving, context, p, snapped_move::kUnboundedNearestFit);
    ASSERT_TRUE(plain.has_value());
    // The gap is at the -Y end. A case 0.6 m long fits there with its middle at least 0.3 m from
    // the end wall, and 0.7 m is the limit of the free strip, so any answer below it lies in the
    // gap.
    EXPECT_LT(plain->y, t.y - t.length * 0.5f + 0.7f);
    // With the default bound the search gives up, although the lines above have just shown that a
    // fit exists.
    EXPECT_FALSE(snapped_move::nearest_fit(scene, moving, context, p).has_value());
    // A reach wide enough but only a few tests allowed: nothing either.
    EXPECT_FALSE(snapped_move::nearest_fit(scene, moving, context, p, {100.0f, 5}).has_value());
    // The largest size_t takes the test cap away and 100 m reaches past the whole truck, so the
    // answer must equal the unbounded one. Together with the check above, this shows that reach
    // and test cap limit the search separately.
    EXPECT_EQ(snapped_move::nearest_fit(scene, moving, context, p, {100.0f, static_cast<std::size_t>(-1)}), plain);
}

TEST(SnappedMoveFit, AMovingSetWiderThanTheTruckFindsNothing) {
    case_::CaseScene scene = case_::default_scene();
    scene.placed = {box(3.0f, 0.6f, 0.6f, 0.0f, 0.0f, 0.0f)};
    // The set is left at its defaults and must describe the same lead 0 without followers that the
    // context on the next line is built for. The two arguments have to agree in every call of
    // nearest_fit.
    snapped_move::MovingSet moving;
    const auto context = snapped_move::collect_snap_context(0, {}, scene);
    EXPECT_FALSE(snapped_move::nearest_fit(scene, moving, context, scene.placed[0].position).has_value());
}

// ---- support

// Where a moving set may be placed: inside a truck, clear of everything, and
// every moving case (a closed group member by member) resting on the floor,
// on a deck carried by two bars, or on case tops (standing or moving) whose
// contacts hold its footprint's centre within their convex hull. The
// nearest-fit search answers a placeable position with itself (to the
// tolerance) and moves any other.
TEST(SnappedMoveSupport, EveryMovingCaseRestsOnSomething) {
    const case_::TruckRecord t = case_::default_scene().truck_set.trucks[0];
    // Slot s lies s + 1 pitches of 0.0508 m from the -Y end of the truck: slot 10 at 0.5588 m,
    // slot 20 at 1.0668 m. A 0.6 m case set midway, at 0.8128 m, reaches from 0.5128 to 1.1128 m
    // and so lies over both bars.
    auto slot = [&](int s) { return t.y - t.length * 0.5f + 0.0508f * static_cast<float>(s + 1); };
    const float between = (slot(10) + slot(20)) * 0.5f;
    // One arrangement to judge. The order within moving matters, since the offsets of the other
    // cases are measured from the first.
    struct Row {
        const char* name;
        std::vector<case_::CaseRecord> standing;  // not moving
        std::vector<case_::CaseRecord> moving;    // the first one leads
        std::vector<case_::LoadBar> bars;
        bool placeable;
    };
    const case_::CaseRecord cube = box(0.6f, 0.6f, 0.6f);
    // The rows come in near pairs that differ in one respect. A top reaching to y = 0.3 carries a
    // case whose middle is at 0.25 but not one at 0.316. A gap of 0.00005 m counts as contact and
    // 0.0002 m does not. Contacts on both sides of the middle carry a lid, while two contacts that
    // both start at x = 0.1 leave the middle at 0 outside their hull. A closed group is judged
    // member by member, so one member in the air fails the whole set.
    const std::vector<Row> rows = {
        {"on the floor", {}, {cube}, {}, true},
        {"in the air", {}, {box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.5f)}, {}, false},
        {"on a deck, over two bars", {}, {box(0.6f, 0.6f, 0.6f, 0.0f, between, 0.35f)}, {{0, 0, 10}, {0, 0, 20}}, true},
        {"on a deck, over one bar",
         {},
         {box(0.6f, 0.6f, 0.6f, 0.0f, slot(10), 0.35f)},
         {{0, 0, 10}, {0, 0, 40}},
         false},
        {"beside a deck at its level",
         {},
         {box(0.6f, 0.6f, 0.5f, 0.0f, slot(40) + 0.325f, 0.35f)},
         {{0, 0, 10}, {0, 0, 40}},
         false},
        {"on a top, overhanging with the centre carried", {cube}, {box(0.6f, 0.6f, 0.6f, 0.0f, 0.25f, 0.6f)}, {}, true},
        {"on a top, the centre beyond its edge", {cube}, {box(0.6f, 0.6f, 0.6f, 0.0f, 0.316f, 0.6f)}, {}, false},
        {"across two tops, the centre on their seam",
         {box(0.6f, 0.6f, 0.6f, -0.3f), box(0.6f, 0.6f, 0.6f, 0.3f)},
         {box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.6f)},
         {},
         true},
        {"within the tolerance above a top", {cube}, {box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.60005f)}, {}, true},
        {"0.0002 m above a top", {cube}, {box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.6002f)}, {}, false},
        {"a closed group on the floor, a member up in the air inside its box",
         {},
         {grouped(box(0.6f, 0.6f, 0.6f, -0.3f), 1), grouped(box(0.6f, 0.6f, 0.6f, 0.3f, 0.0f, 0.3f), 1)},
         {},
         false},
        {"a lid bridging two cases 0.2 m apart",
         {box(0.6f, 0.6f, 0.6f, -0.4f), box(0.6f, 0.6f, 0.6f, 0.4f)},
         {box(1.2f, 0.6f, 0.1f, 0.0f, 0.0f, 0.6f)},
         {},
         true},
        {"a console across two trunks 0.27 m apart",
         {box(0.6f, 0.6f, 0.6f, -0.435f), box(0.6f, 0.6f, 0.6f, 0.435f)},
         {box(1.6f, 0.6f, 0.3f, 0.0f, 0.0f, 0.6f)},
         {},
         true},
        {"a lid on four corner cases",
         {box(0.4f, 0.4f, 0.4f, -0.45f, -0.45f), box(0.4f, 0.4f, 0.4f, 0.45f, -0.45f),
          box(0.4f, 0.4f, 0.4f, -0.45f, 0.45f), box(0.4f, 0.4f, 0.4f, 0.45f, 0.45f)},
         {box(1.1f, 1.1f, 0.1f, 0.0f, 0.0f, 0.4f)},
         {},
         true},
        {"two contacts, both on one side of the centre",
         {box(0.6f, 0.6f, 0.6f, 0.4f, -0.4f), box(0.6f, 0.6f, 0.6f, 0.4f, 0.4f)},
         {box(1.2f, 1.2f, 0.1f, 0.0f, 0.0f, 0.6f)},
         {},
         false},
        {"a bridge over a standing and a moving case",
         {box(0.6f, 0.6f, 0.6f, -0.4f)},
         {box(1.2f, 0.6f, 0.1f, 0.0f, 0.0f, 0.6f), box(0.6f, 0.6f, 0.6f, 0.4f)},
         {},
         true},
        {"a closed group of two cubes 1.2 m apart on a post",
         {box(0.3f, 0.3f, 1.0f)},
         {grouped(box(0.4f, 0.4f, 0.4f, -0.8f, 0.0f, 1.0f), 1), grouped(box(0.4f, 0.4f, 0.4f, 0.8f, 0.0f, 1.0f), 1)},
         {},
         false},
        {"a closed group of two lids, one on each of two stacks",
         {box(0.6f, 0.6f, 0.6f, -0.4f), box(0.6f, 0.6f, 0.6f, 0.4f)},
         {grouped(box(0.5f, 0.5f, 0.1f, -0.45f, 0.0f, 0.6f), 1), grouped(box(0.5f, 0.5f, 0.1f, 0.45f, 0.0f, 0.6f), 1)},
         {},
         true},
        {"a closed group with a member on a case outside it",
         {box(0.6f, 0.6f, 0.6f, 0.6f)},
         {grouped(box(0.6f, 0.6f, 0.6f), 1), grouped(box(0.4f, 0.4f, 0.4f, 0.6f, 0.0f, 0.6f), 1)},
         {},
         true},
        {"the same group away from that case",
         {},
         {grouped(box(0.6f, 0.6f, 0.6f), 1), grouped(box(0.4f, 0.4f, 0.4f, 0.6f, 0.0f, 0.6f), 1)},
         {},
         false},
        {"the same cases ungrouped: the upper one hangs",
         {},
         {box(0.6f, 0.6f, 0.6f, -0.3f), box(0.6f, 0.6f, 0.6f, 0.3f, 0.0f, 0.3f)},
         {},
         false},
        {"a closed group whose box hangs off a top",
         {cube},
         {grouped(box(0.4f, 0.4f, 0.4f, 0.2f, 0.0f, 0.6f), 1), grouped(box(0.4f, 0.4f, 0.4f, 0.6f, 0.0f, 0.6f), 1)},
         {},
         false},
        {"ungrouped, one on the other, on the floor", {}, {cube, box(0.6f, 0.6f, 0.6f, 0.1f, 0.0f, 0.6f)}, {}, true},
        {"ungrouped, one on the other, in the air",
         {},
         {box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.4f), box(0.6f, 0.6f, 0.6f, 0.1f, 0.0f, 1.0f)},
         {},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        case_::CaseScene scene = case_::default_scene();
        scene.placed = row.standing;
        scene.bars = row.bars;
        snapped_move::MovingSet moving;
        // Standing cases come first, so the index of the first moving case is the count taken
        // before any moving case is pushed.
        moving.lead = scene.placed.size();
        for (const auto& c : row.moving) scene.placed.push_back(c);
        const glm::vec3 p = scene.placed[moving.lead].position;
        for (std::uint64_t i = moving.lead + 1; i < scene.placed.size(); ++i)
            moving.followers.push_back({i, scene.placed[i].position - p});
        const auto context = snapped_move::collect_snap_context(moving.lead, moving.followers, scene);
        EXPECT_EQ(snapped_move::moving_set_placeable(context, p.x, p.y, p.z), row.placeable);
        const auto answer = snapped_move::nearest_fit(scene, moving, context, p);
        // For a row that is not placeable, both outcomes pass: no answer, or an answer more than
        // 0.0001 m away. For a placeable row the answer must exist and stay put.
        EXPECT_EQ(answer && glm::length(*answer - p) <= 1e-4f, row.placeable);
        if (answer) {
            // Wherever the search moves the set, the new place has to obey the same support rule;
            // a spot that is merely free of collisions is not enough.
            EXPECT_TRUE(snapped_move::moving_set_placeable(context, answer->x, answer->y, answer->z));
        }
    }
}

// Row and flood copies keep to the same ground, and stricter: a copy is
// carried in full (floor, two bars, or tops covering its footprint).
TEST(SnappedMoveSupport, RowAndFloodCopiesRestOnSomething) {
    const case_::TruckRecord t = case_::default_scene().truck_set.trucks[0];
    auto slot = [&](int s) { return t.y - t.length * 0.5f + 0.0508f * static_cast<float>(s + 1); };
    const float left = t.x - t.width * 0.5f + 0.3f;  // a 0.6 m case against the -X wall
    struct Row {
        const char* name;
        std::vector<case_::CaseRecord> standing;
        std::vector<case_::LoadBar> bars;
        glm::vec3 lead;
        bool flood;
        // The count includes the place of the case being copied. That is why a case in the air
        // gives 0 and not 1: its own place is not supported either.
        std::size_t positions;
    };
    // Four cases of 0.6 m take 2.4 m of the truck's width and a fifth does not fit. The flood
    // stays at 4 because the next row along Y would reach from 1.1128 to 1.7128 m from the -Y end,
    // past the last bar at 1.0668 m. On the single top only the case's own place is carried, which
    // leaves 1.
    const std::vector<Row> rows = {
        {"a row on the floor", {}, {}, {left, 0.0f, 0.0f}, false, 4},
        {"a row on a deck of two bars",
         {},
         {{0, 0, 10}, {0, 0, 20}},
         {left, (slot(10) + slot(20)) * 0.5f, 0.35f},
         false,
         4},
        {"a flood from the deck stops where the deck ends",
         {},
         {{0, 0, 10}, {0, 0, 20}},
         {left, (slot(10) + slot(20)) * 0.5f, 0.35f},
         true,
         4},
        {"a row from a case in the air", {}, {}, {left, 0.0f, 0.5f}, false, 0},
        {"a row from a case on a top: the copies beside it would hang",
         {box(0.6f, 0.6f, 0.6f, left)},
         {},
         {left, 0.0f, 0.6f},
         false,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        case_::CaseScene scene = case_::default_scene();
        scene.placed = row.standing;
        scene.bars = row.bars;
        // The case to copy is appended last, and its index is taken as size() - 1 in the call
        // below.
        scene.placed.push_back(box(0.6f, 0.6f, 0.6f, row.lead.x, row.lead.y, row.lead.z));
        const auto positions = snapped_move::fill_row_preview(scene, scene.placed.size() - 1, row.flood, 100);
        EXPECT_EQ(positions.size(), row.positions);
    }
}

// ---- lifted bars

TEST(SnappedMoveFit, LiftedBarsFindTheirSlotOrBlockTheWholeMove) {
    case_::CaseScene scene = case_::default_scene();
    scene.bars = {{0, 2, 120}};
    // The lifted bar is held outside scene.bars, as begin_move_selection leaves it. The standing
    // bar at slot 120 is the only one it can collide with.
    const std::vector<snapped_move::LiftedBar> lifted{{0, {0, 2, 100}}};
    const float pitch = 0.0508f;
    // A shift along Y turns into whole slots: five pitches take slot 100 to 105. Twenty pitches
    // would give 120, which the standing bar holds.
    const auto moved = snapped_move::reslot_lifted_bars(scene, lifted, {0.0f, 5.0f * pitch, 0.0f});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, (std::vector<case_::LoadBar>{{0, 2, 105}}));
    EXPECT_FALSE(snapped_move::reslot_lifted_bars(scene, lifted, {0.0f, 20.0f * pitch, 0.0f}).has_value())
        << "the slot is taken";
    EXPECT_FALSE(snapped_move::reslot_lifted_bars(scene, lifted, {0.0f, 40.0f, 0.0f}).has_value())
        << "no truck holds the point";
    // The case's middle is 106 pitches from the -Y end, which is exactly slot 105. The same shift
    // that worked above must now fail.
    scene.placed = {box(2.4f, 0.3f, 2.8f, 0.0f, -6.79f + 0.0508f * 106.0f, 0.0f)};
    EXPECT_FALSE(snapped_move::reslot_lifted_bars(scene, lifted, {0.0f, 5.0f * pitch, 0.0f}).has_value())
        << "a case stands in the way";
}

// ---- preview

std::vector<glm::vec4> colours_of(const std::vector<engine::Line>& lines) {
    std::vector<glm::vec4> out;
    for (const auto& l : lines)
        if (std::find(out.begin(), out.end(), l.srgba) == out.end()) out.push_back(l.srgba);
    return out;
}

TEST(SnappedMovePreview, ColoursTellBlockedFreeSnappedAndOrigin) {
    // The values are eighths-of-a-byte style fractions of 255 written to six digits, such as 110 /
    // 255 = 0.431373. As the comparison is exact, a colour changed in the preview must be changed
    // here to the same digits.
    const glm::vec4 origin{0.431373f, 0.470588f, 0.529412f, 1};
    const glm::vec4 blocked{1.0f, 0.313726f, 0.313726f, 1};
    const glm::vec4 snapped{0.313726f, 0.941176f, 0.921569f, 1};
    // The near-white colour named dark goes with a last argument of true, and the dark one named
    // light with false.
    const glm::vec4 dark{0.941176f, 0.941176f, 0.941176f, 1};
    const glm::vec4 light{0.180392f, 0.203922f, 0.250980f, 1};

    case_::CaseScene scene = case_::default_scene();
    scene.placed = {box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.0f)};
    snapped_move::SnappedMove move;
    move.moving = snapped_move::MovingSet{};
    // This reference points into the optional, so move.moving must not be assigned again while m
    // is in use.
    auto& m = *move.moving;
    m.lead = 0;
    m.creates_cases = true;
    // A move without a moving set draws nothing.
    EXPECT_TRUE(snapped_move::preview_lines(scene, {}, true).empty());

    // A new case that follows the pointer: one box, no origin.
    auto lines = snapped_move::preview_lines(scene, move, true);
    // One box outline is 12 lines, one for each edge. The counts below are sums of such groups.
    EXPECT_EQ(lines.size(), 12u);
    EXPECT_EQ(colours_of(lines), (std::vector<glm::vec4>{dark}));
    EXPECT_EQ(colours_of(snapped_move::preview_lines(scene, move, false)), (std::vector<glm::vec4>{light}));

    // A moved case: the origin outline first, then the current one, blocked.
    m.creates_cases = false;
    m.blocked = true;
    lines = snapped_move::preview_lines(scene, move, true);
    EXPECT_EQ(lines.size(), 24u);
    EXPECT_EQ(colours_of(lines), (std::vector<glm::vec4>{origin, blocked}));

    // A wall snap: the touched face with its two diagonals.
    m.blocked = false;
    m.snap_kind = snapped_move::SnapKind::Face;
    m.surface = snapped_move::SupportSurface::truck();
    m.face_axis = 0;
    m.face_sign = -1.0f;
    lines = snapped_move::preview_lines(scene, move, true);
    // The 30 lines are 12 for the origin, 12 for the current outline and 6 for the face: four
    // edges and two diagonals.
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(colours_of(lines), (std::vector<glm::vec4>{origin, snapped}));
    for (std::size_t k = 24; k < 30; ++k) {
        // The touched face is the truck's wall at x = -1.236, not the side of the case, which ends
        // at -0.3.
        EXPECT_FLOAT_EQ(lines[k].a.x, -1.236f);
        EXPECT_FLOAT_EQ(lines[k].b.x, -1.236f);
    }

    // A corner snap: a 0.08 m cube at the corner point.
    m.snap_kind = snapped_move::SnapKind::CornerAligned;
    m.snap_point = {1.0f, 2.0f, 0.5f};
    lines = snapped_move::preview_lines(scene, move, true);
    // The cube's 12 edges take the place of the 6 face lines, giving 24 + 12 = 36, although
    // face_axis and surface are still set. The kind of snap alone decides which marker is drawn.
    ASSERT_EQ(lines.size(), 36u);
    // Half of the 0.08 m cube lies on each side of the corner point, so its edges are 0.04 m from
    // it.
    EXPECT_NEAR(std::abs(lines[24].a.x - 1.0f), 0.04f, 1e-6f);

    // A fill of five positions: five current outlines.
    m.snap_kind = snapped_move::SnapKind::FollowingCursor;
    m.creates_cases = true;
    move.fill_positions = {{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}, {-0.6f, 0, 0}, {-1.2f, 0, 0}};
    // Five outlines of 12 lines make 60. The lead gets no outline on top of these, because its own
    // place is already among the fill positions.
    EXPECT_EQ(snapped_move::preview_lines(scene, move, true).size(), 60u);
}

TEST(SnappedMovePreview, TheOriginOfACaseWithCastersStartsAboveThem) {
    case_::CaseScene scene = case_::default_scene();
    case_::CaseRecord record = box(0.6f, 0.6f, 1.0f, 2.0f, 0.0f, 0.0f);
    record.casters = true;
    scene.placed = {record};
    snapped_move::SnappedMove move;
    move.moving = snapped_move::MovingSet{};
    // The origin lies on the floor at z = 0, so whatever height its outline starts at comes from
    // the casters alone.
    move.moving->origin_position = {0, 0, 0};
    const auto lines = snapped_move::preview_lines(scene, move, true);
    // Both minimums start at 10 m, above every line of a 1 m high case, so the first line read
    // replaces them.
    float origin_low = 10.0f, current_low = 10.0f;
    // The origin outline is the first 12 lines and the current outline the next 12; the split
    // relies on that drawing order.
    for (std::size_t k = 0; k < 12; ++k) origin_low = std::min({origin_low, lines[k].a.z, lines[k].b.z});
    for (std::size_t k = 12; k < 24; ++k) current_low = std::min({current_low, lines[k].a.z, lines[k].b.z});
    // The origin outline leaves out the 0.14 m of the casters, while the current outline below
    // goes down to the floor.
    EXPECT_NEAR(origin_low, 0.14f, 1e-5f);
    EXPECT_NEAR(current_low, 0.0f, 1e-6f);
}

}  // namespace snapped_move_test
