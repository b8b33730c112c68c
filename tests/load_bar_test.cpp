// Load bars: e-track slot and track geometry, bar shapes, validity,
// pointer mapping, clearance, decks, support and picking; the mesh mirror;
// the line drawing; and the track and slot controls.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bare_gui.hpp"
#include "engine/render.hpp"
#include "interaction/load_bar.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/case_support.hpp"
#include "model/load_bar_rules.hpp"
#include "scene/scene_mirror.hpp"
#include "scene/view.hpp"
#include "support/scene_builders.hpp"

namespace load_bar_test {

using case_::CaseScene;
using case_::LoadBar;
using case_::TruckRecord;
using test_scene::box;

// A tenth of a millimetre: wide enough for float rounding in sums of slot pitches, yet far below
// the 50.8 mm between two slots, so a bar one slot off still fails.
constexpr float kEps = 1e-4f;

// The truck is centred on x = 0 and y = 0 with its floor at z = 0, so with the default length its
// doors are at y = -6.79 and its walls at x = -1.236 and 1.236. The expected numbers in the tests
// below rest on this. Cases and bars are emptied, so a test starts with just what it adds.
CaseScene one_truck(float w = 2.472f, float l = 13.58f, float h = 2.936f) {
    CaseScene scene = case_::default_scene();
    scene.truck_set.trucks = {test_scene::truck(0.0f, 0.0f, 0.0f, w, l, h)};
    scene.placed.clear();
    scene.bars.clear();
    return scene;
}

// ---- geometry

TEST(ETrack, HighestSlotAndSlotPositions) {
    // Slot s lies s + 1 pitches of 0.0508 m from the doors, and the last slot must keep at least
    // one pitch to the far end. For 13.58 m, 267 whole pitches fit, which gives slot 265. Three
    // pitches (0.1524 m) give slot 1, two give slot 0, and a shorter truck stays at 0 instead of
    // wrapping below zero.
    struct Case {
        float length;
        std::uint64_t highest;
    };
    for (const Case c : {Case{13.58f, 265}, Case{1.0f, 17}, Case{0.1016f, 0}, Case{0.05f, 0}, Case{0.1524f, 1}}) {
        EXPECT_EQ(load_bar::highest_slot(c.length), c.highest) << c.length;
    }
    // A length that is not a number must also give slot 0, since converting NaN to an integer has
    // no defined result in C++.
    EXPECT_EQ(load_bar::highest_slot(std::nanf("")), 0u);
    // Taken by value, because the scene it comes from is a temporary that is gone after this line.
    const TruckRecord t = one_truck().truck_set.trucks[0];
    EXPECT_NEAR(load_bar::slot_y(t, 0), -6.79f + 0.0508f, kEps);
    EXPECT_NEAR(load_bar::slot_y(t, 265) + 6.79f, 13.5128f, kEps);
    // The rest behind slot 265 is 0.0672 m. One more slot would leave 0.0164 m, less than a pitch.
    EXPECT_NEAR(6.79f - load_bar::slot_y(t, 265), 0.0672f, kEps);
}

TEST(ETrack, TrackUsabilityAndValidityByTruckHeight) {
    // A track is usable when the top of its beam fits under the roof, and touching it is allowed.
    // The track 1 beam reaches from 0.75 to 0.85 m, so a 0.85 m truck still has it. Track 2 is
    // centred at 1.5 m, so its beam would stick out of a 1.5 m truck.
    struct Case {
        float height;
        std::array<bool, 4> usable;
    };
    for (const Case c : {Case{2.936f, {true, true, true, true}}, Case{1.5f, {true, true, false, false}},
                         Case{0.85f, {true, true, false, false}}, Case{0.5f, {true, false, false, false}}}) {
        const CaseScene scene = one_truck(2.472f, 13.58f, c.height);
        for (std::uint64_t track = 0; track < 4; ++track) {
            EXPECT_EQ(load_bar::track_usable(scene.truck_set.trucks[0], track), c.usable[track])
                << c.height << " track " << track;
            // Slot 10 exists in each of these trucks, so the track alone decides whether the bar
            // is valid.
            EXPECT_EQ(load_bar::bar_is_valid({0, track, 10}, scene.truck_set.trucks), c.usable[track])
                << c.height << " track " << track;
        }
    }
    const auto trucks = one_truck().truck_set.trucks;
    // One index is out of range at a time: a second truck, a fifth track, and further down the
    // slot just after the highest one, 265.
    EXPECT_FALSE(load_bar::bar_is_valid({1, 0, 0}, trucks));
    EXPECT_FALSE(load_bar::bar_is_valid({0, 4, 0}, trucks));
    EXPECT_TRUE(load_bar::bar_is_valid({0, 0, 265}, trucks));
    EXPECT_FALSE(load_bar::bar_is_valid({0, 0, 266}, trucks));
}

TEST(ETrack, LoneBarIsBarrierUntilAnotherSlotOnItsTrackMakesADeck) {
    CaseScene scene = one_truck();
    scene.bars = {{0, 1, 20}};
    // A barrier fills the truck from floor to roof whatever its track, so its centre is at half
    // the truck height: 2.936 / 2 = 1.468.
    load_bar::BarBox b = load_bar::bar_box(scene, scene.bars[0]);
    EXPECT_NEAR(b.size.z, 2.936f, kEps);
    EXPECT_NEAR(b.centre.z, 1.468f, kEps);

    scene.bars.push_back({0, 1, 20});  // the same slot: still barriers
    EXPECT_NEAR(load_bar::bar_box(scene, scene.bars[0]).size.z, 2.936f, kEps);
    scene.bars.push_back({0, 2, 30});  // another track: no deck either
    EXPECT_NEAR(load_bar::bar_box(scene, scene.bars[0]).size.z, 2.936f, kEps);

    scene.bars.push_back({0, 1, 40});
    // The new bar at slot 40 turns both track 1 bars into beams, also the one that was a barrier a
    // moment ago. The shape follows from the whole list and is worked out anew on each call, so
    // adding or removing one bar can reshape others.
    for (const LoadBar& bar : {scene.bars[0], scene.bars[3]}) {
        b = load_bar::bar_box(scene, bar);
        EXPECT_NEAR(b.size.z, 0.1f, kEps);
        EXPECT_NEAR(b.centre.z, 0.8f, kEps);
        EXPECT_NEAR(b.size.x, 2.472f, kEps);
        EXPECT_NEAR(b.size.y, 0.05f, kEps);
    }
    // The bar on track 2 is still alone on its track, so the deck on track 1 leaves it a barrier.
    EXPECT_NEAR(load_bar::bar_box(scene, scene.bars[2]).size.z, 2.936f, kEps);
}

TEST(ETrack, PointerToBar) {
    struct Case {
        float height;  // truck height
        float y, z;
        std::uint64_t track, slot;
    };
    const float door = -6.79f;
    // The factor 11 stands for slot 10, because slot 0 is already one pitch from the doors. In the
    // last row 5.6 pitches round to 6, which is slot 5. Positions outside the truck are clamped to
    // the first or last slot, and a height above the top track gives the highest usable track.
    const std::vector<Case> cases = {
        {2.936f, door + 0.0508f * 11, 0.55f, 0, 10},  // equally near tracks 0 and 1: the lower
        {2.936f, door + 0.0508f * 11, 1.85f, 2, 10},
        {2.936f, door + 0.0508f * 11, 9.0f, 3, 10},
        {1.5f, door + 0.0508f * 11, 2.5f, 1, 10},     // unusable tracks are skipped
        {2.936f, door - 3.0f, 0.3f, 0, 0},            // before the doors
        {2.936f, 20.0f, 0.3f, 0, 265},                // beyond the far end
        {2.936f, door + 0.0508f * 5.6f, 0.3f, 0, 5},  // rounds to the nearest slot
    };
    for (const Case& c : cases) {
        const auto trucks = one_truck(2.472f, 13.58f, c.height).truck_set.trucks;
        const LoadBar bar = load_bar::bar_at_pointer(0, c.y, c.z, trucks);
        EXPECT_EQ(bar, (LoadBar{0, c.track, c.slot})) << c.y << ", " << c.z;
    }
}

TEST(ETrack, ClearanceAndFreeSlots) {
    CaseScene scene = one_truck();
    const TruckRecord& t = scene.truck_set.trucks[0];
    // A case on the floor whose top passes track 0 (0.25..0.35) around slot 50.
    scene.placed = {box(1.0f, 0.5f, 0.6f, 0.0f, load_bar::slot_y(t, 50), 0.0f)};
    // The two bars are the start and the end of a move, and the space swept between them counts.
    // The same bar twice asks about one position only. The case reaches 0.6 m, so the track 1
    // beam, which starts at 0.75 m, passes above it.
    EXPECT_FALSE(load_bar::bar_clear_of_cases(scene, {0, 0, 50}, {0, 0, 50}));
    EXPECT_TRUE(load_bar::bar_clear_of_cases(scene, {0, 1, 50}, {0, 1, 50}));
    EXPECT_TRUE(load_bar::bar_clear_of_cases(scene, {0, 0, 20}, {0, 0, 20}));
    EXPECT_FALSE(load_bar::bar_clear_of_cases(scene, {0, 0, 20}, {0, 0, 80}));  // sweeps through it
    EXPECT_FALSE(load_bar::bar_clear_of_cases(scene, {0, 1, 50}, {0, 0, 50}));  // lowered into it
    // A case just touching the beam's underside does not block.
    scene.placed = {box(1.0f, 0.5f, 0.25f, 0.0f, load_bar::slot_y(t, 50), 0.0f)};
    // The case is 0.25 m high, exactly the underside of the track 0 beam, so the overlap test has
    // to be strict.
    EXPECT_TRUE(load_bar::bar_clear_of_cases(scene, {0, 0, 50}, {0, 0, 50}));

    // Half the case (0.15) plus half the beam (0.025) blocks 0.175 m on either side of slot 12.
    // Three slots are 0.1524 m away and blocked, four are 0.2032 m away and free, hence 9 to 15.
    scene.placed = {box(1.0f, 0.3f, 0.6f, 0.0f, load_bar::slot_y(t, 12), 0.0f)};
    scene.bars = {{0, 0, 10}};
    std::vector<std::uint64_t> slots;
    // Track 7 does not exist and is brought down to the highest usable track, 3. Slot 10 is free
    // there although a bar sits at slot 10 of track 0, as only bars on the same track take a slot.
    for (const LoadBar& b : load_bar::free_slots(scene, 0, 7, 8, 16)) {
        EXPECT_EQ(b.track, 3u);
        slots.push_back(b.slot);
    }
    EXPECT_EQ(slots, (std::vector<std::uint64_t>{8, 9, 10, 11, 12, 13, 14, 15, 16}));  // track 3 is above the case
    slots.clear();
    for (const LoadBar& b : load_bar::free_slots(scene, 0, 0, 8, 16)) slots.push_back(b.slot);
    EXPECT_EQ(slots, (std::vector<std::uint64_t>{8, 16}));  // 10 taken, 9-15 cross the case
    // The range ends at the truck's highest slot, so 264 to 1000 yields 264 and 265. An unknown
    // truck yields an empty list, not a failure.
    EXPECT_TRUE(load_bar::free_slots(scene, 0, 0, 264, 1000).size() == 2);
    EXPECT_TRUE(load_bar::free_slots(scene, 3, 0, 0, 10).empty());
}

TEST(ETrack, DeckSurfaces) {
    CaseScene scene = one_truck();
    const TruckRecord& t = scene.truck_set.trucks[0];
    // Slot 40 is listed twice on purpose: duplicates must neither add a second deck nor change its
    // extent.
    scene.bars = {{0, 0, 10}, {0, 0, 40}, {0, 0, 40}, {0, 1, 5}};
    // A deck reaches to the outer faces of its outermost beams, half of the 0.05 m beam depth
    // beyond their slot positions.
    const float y0 = load_bar::slot_y(t, 10) - 0.025f;
    const float y1 = load_bar::slot_y(t, 40) + 0.025f;

    auto decks = load_bar::deck_surfaces(scene, {});
    ASSERT_EQ(decks.size(), 1u);  // track 1 has one bar: a barrier, no deck
    EXPECT_NEAR(decks[0].min_x, -1.236f, kEps);
    EXPECT_NEAR(decks[0].max_x, 1.236f, kEps);
    EXPECT_NEAR(decks[0].min_y, y0, kEps);
    EXPECT_NEAR(decks[0].max_y, y1, kEps);
    // A deck is flat, so both heights are the top of the beam: 0.3 + 0.05 for track 0.
    EXPECT_NEAR(decks[0].min_z, 0.35f, kEps);
    EXPECT_NEAR(decks[0].max_z, 0.35f, kEps);

    // A tall case across the whole width, nearer the far bar, splits the deck:
    // the larger part (door side) is kept.
    const float cut = y0 + (y1 - y0) * 0.7f;
    // The deck is 1.574 m long and the case takes 0.1 m on either side of the 70% point. That
    // leaves about 1.00 m at the door side and 0.37 m beyond the case, so the door part wins.
    scene.placed = {box(3.0f, 0.2f, 2.0f, 0.0f, cut, 0.0f)};
    decks = load_bar::deck_surfaces(scene, {});
    ASSERT_EQ(decks.size(), 1u);
    EXPECT_NEAR(decks[0].min_y, y0, kEps);
    EXPECT_NEAR(decks[0].max_y, cut - 0.1f, kEps);
    // ...unless it is the case being moved.
    decks = load_bar::deck_surfaces(scene, {0});
    ASSERT_EQ(decks.size(), 1u);
    EXPECT_NEAR(decks[0].max_y, y1, kEps);

    // A case standing on the deck or lying below it leaves the deck whole.
    scene.placed = {box(1.0f, 0.5f, 1.0f, 0.0f, cut, 0.35f), box(1.0f, 0.5f, 0.2f, 0.0f, cut, 0.0f)};
    decks = load_bar::deck_surfaces(scene, {});
    ASSERT_EQ(decks.size(), 1u);
    EXPECT_NEAR(decks[0].max_y, y1, kEps);
    EXPECT_NEAR(decks[0].min_x, -1.236f, kEps);

    // A case on one side leaves the wider strip beside it.
    scene.placed = {box(1.0f, 20.0f, 2.0f, -0.736f, 0.0f, 0.0f)};
    decks = load_bar::deck_surfaces(scene, {});
    ASSERT_EQ(decks.size(), 1u);
    // The case covers x from -1.236 to -0.236 over the whole length, which leaves a strip 1.472 m
    // wide up to the other wall.
    EXPECT_NEAR(decks[0].min_x, -0.236f, kEps);
    EXPECT_NEAR(decks[0].max_x, 1.236f, kEps);
    // Fully covered: no deck.
    scene.placed = {box(3.0f, 20.0f, 2.0f, 0.0f, 0.0f, 0.0f)};
    EXPECT_TRUE(load_bar::deck_surfaces(scene, {}).empty());
}

TEST(ETrack, BarsCarryACaseWhenTwoOfThemSurroundItsCentre) {
    CaseScene scene = one_truck();
    const TruckRecord& t = scene.truck_set.trucks[0];
    const std::vector<LoadBar> spread{{0, 0, 10}, {0, 0, 20}, {0, 0, 30}, {0, 0, 30}};
    const std::vector<LoadBar> close{{0, 0, 10}, {0, 0, 11}};
    const float y10 = load_bar::slot_y(t, 10);
    const float y11 = load_bar::slot_y(t, 11);
    const float y20 = load_bar::slot_y(t, 20);
    const float mid = (y10 + y20) / 2.0f;
    const float level = 0.35f;
    struct Row {
        const char* what;
        const std::vector<LoadBar>* bars;
        glm::vec3 position;
        glm::vec3 extents;
        bool carried;
    };
    // Position is the middle of the case's underside, extents are width, depth and height. In the
    // two centimetre rows the beams' inner faces lie 0.4 mm from the middle between the bars. A
    // depth of 0.0208 m reaches 10.4 mm each way and so rests 10 mm on each beam, which is enough;
    // 0.0188 m rests only 9 mm on each.
    const Row rows[] = {
        {"spans slots 10 and 20", &spread, {0.0f, mid, level}, {1.0f, 0.6f, 0.5f}, true},
        {"on slot 10 only", &spread, {0.0f, y10, level}, {1.0f, 0.2f, 0.5f}, false},
        {"on slot 30, recorded twice: still one bar",
         &spread,
         {0.0f, load_bar::slot_y(t, 30), level},
         {1.0f, 0.2f, 0.5f},
         false},
        {"a hair above the level", &spread, {0.0f, mid, level + 0.01f}, {1.0f, 0.6f, 0.5f}, false},
        {"sticking out past the deck's side", &spread, {1.0f, mid, level}, {1.0f, 0.6f, 0.5f}, false},
        // A bar touched by a 0.6 mm sliver of the footprint carries nothing:
        // slot 20 wholly under the case, slot 10 under its edge only.
        {"knife edge on one of them",
         &spread,
         {0.0f, (y10 + 0.0244f + y20 + 0.05f) / 2.0f, level},
         {1.0f, y20 + 0.05f - (y10 + 0.0244f), 0.5f},
         false},
        // A long case on two neighbouring bars at its door end, its centre
        // far past both: a crew would see it tip.
        {"two bars at one end", &close, {0.0f, y10 - 0.02f + 0.787f, level}, {0.6f, 1.574f, 0.5f}, false},
        {"two bars around the centre", &close, {0.0f, (y10 + y11) / 2.0f, level}, {0.6f, 0.2f, 0.5f}, true},
        {"a centimetre on each", &close, {0.0f, (y10 + y11) / 2.0f, level}, {1.0f, y11 - y10 - 0.03f, 0.5f}, true},
        {"less than a centimetre on each",
         &close,
         {0.0f, (y10 + y11) / 2.0f, level},
         {1.0f, y11 - y10 - 0.032f, 0.5f},
         false},
    };
    for (const Row& row : rows) {
        scene.bars = *row.bars;
        // The supports are built again for each row because the bars change. The case itself is
        // not in the scene: its position and extents go straight to the carrying check, so it
        // cannot cut into the deck.
        const auto decks =
            load_bar::deck_supports(scene.truck_set.trucks, scene.bars, load_bar::deck_crossings(scene, {}));
        ASSERT_EQ(decks.size(), 1u);
        EXPECT_EQ(case_support::bars_carry(decks[0], row.position, row.extents), row.carried) << row.what;
    }
}

TEST(ETrack, PickingStopsAtACaseInFront) {
    CaseScene scene = one_truck();
    const TruckRecord& t = scene.truck_set.trucks[0];
    scene.bars = {{0, 0, 10}, {0, 0, 60}};
    // A ray looking down -Z onto bar 0 from above; a case stands over bar 1.
    scene.placed = {box(1.0f, 0.5f, 0.2f, 0.0f, load_bar::slot_y(t, 60), 0.5f)};
    const auto down = [&](std::uint64_t slot) {
        return case_::Ray{{0.0f, load_bar::slot_y(t, slot), 5.0f}, {0.0f, 0.0f, -1.0f}};
    };
    EXPECT_EQ(load_bar::pick_bar(scene, down(10)), std::optional<std::uint64_t>(0));
    // The ray meets the case top at 0.7 m before the beam top at 0.35 m. A case in front hides the
    // bar, and the result is empty instead of the bar behind it.
    EXPECT_EQ(load_bar::pick_bar(scene, down(60)), std::nullopt);
    EXPECT_EQ(load_bar::pick_bar(scene, down(30)), std::nullopt);
    // Seen from below, the bar is in front of the case.
    const case_::Ray up{{0.0f, load_bar::slot_y(t, 60), 0.01f}, {0.0f, 0.0f, 1.0f}};
    EXPECT_EQ(load_bar::pick_bar(scene, up), std::optional<std::uint64_t>(1));
}

// ---- mirror

struct BarMirror : ::testing::Test {
    // The world has to be declared before the two references, as they are bound to resources that
    // it owns and members are initialised in order of declaration.
    engine::World world;
    CaseScene& scene = world.insert_resource(one_truck());
    view::ViewSettings& view = world.insert_resource(view::ViewSettings{});

    // The queued commands are applied last, so that whatever the two sync steps queued has reached
    // the world before a test looks at it.
    void pass() {
        load_bar::sync_meshes(world);
        scene::sync_wireframe(world);
        world.commands().apply();
    }
    std::vector<std::pair<std::uint64_t, engine::Transform>> shown() {
        std::vector<std::pair<std::uint64_t, engine::Transform>> out;
        world.each<load_bar::BarEntity>([&](engine::Entity e, const load_bar::BarEntity& b) {
            out.emplace_back(b.index, *world.get<engine::Transform>(e));
        });
        // Sorted by bar index, so that the tests do not depend on the order in which the world
        // visits its entities.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }
};

TEST_F(BarMirror, OneBeamEntityPerBarFollowingTheListByIndex) {
    const TruckRecord t = scene.truck_set.trucks[0];
    scene.bars = {{0, 0, 10}, {0, 1, 20}, {0, 2, 30}};
    pass();
    auto s = shown();
    ASSERT_EQ(s.size(), 3u);
    // A lone bar still shows as the 0.1 m beam.
    EXPECT_EQ(s[1].second.scale, glm::vec3(t.width, 0.05f, 0.1f));
    EXPECT_EQ(s[1].second.translation, glm::vec3(0.0f, load_bar::slot_y(t, 20), 0.8f));

    // Removing the first bar shifts the others down by one. Entities are tied to an index, not to
    // a bar, so index 0 must now show what was bar 1, and one entity has to go.
    scene.bars.erase(scene.bars.begin());
    pass();
    s = shown();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].first, 0u);
    EXPECT_EQ(s[0].second.translation, glm::vec3(0.0f, load_bar::slot_y(t, 20), 0.8f));
    EXPECT_EQ(s[1].second.translation, glm::vec3(0.0f, load_bar::slot_y(t, 30), 1.5f));

    scene.bars[0].slot = 25;
    pass();
    EXPECT_EQ(shown()[0].second.translation.y, load_bar::slot_y(t, 25));
}

TEST_F(BarMirror, MaterialFadesInAnOpenGroupAndDimsOutsideTheFocusTruck) {
    scene.truck_set.trucks.push_back(test_scene::truck(5.0f, 0.0f, 0.0f, 2.472f, 13.58f, 2.936f, "U"));
    scene.bars = {{0, 0, 10}, {1, 0, 10}};
    pass();
    // Without an entity for the index this returns a default material, so a missing bar shows up
    // as a failed comparison and not as a crash.
    auto material = [&](std::uint64_t index) {
        engine::StandardMaterial m;
        world.each<load_bar::BarEntity>([&](engine::Entity e, const load_bar::BarEntity& b) {
            if (b.index == index) m = *world.get<engine::StandardMaterial>(e);
        });
        return m;
    };
    EXPECT_EQ(material(1).base_colour, glm::vec4(0.0627451f, 0.1882353f, 0.5294118f, 1.0f));
    EXPECT_EQ(material(1).alpha_mode, engine::AlphaMode::Opaque);
    EXPECT_FALSE(material(1).unlit);

    // No case belongs to group 7: that a group is open is enough to fade the bars.
    scene.open_group = 7;
    pass();
    EXPECT_FLOAT_EQ(material(0).base_colour.a, 0.12f);
    EXPECT_EQ(material(0).alpha_mode, engine::AlphaMode::Blend);

    // The group is closed first, so the dimming that follows can only come from the truck focus.
    scene.open_group.reset();
    scene.truck_set.focus_truck = true;
    pass();
    EXPECT_EQ(material(0).alpha_mode, engine::AlphaMode::Opaque);
    const glm::vec4 dim = material(1).base_colour;
    // Outside the focused truck the colour is multiplied by 0.35 and the alpha drops to 0.12,
    // which needs blending to have an effect. The bar in truck 0 stays opaque.
    EXPECT_NEAR(dim.r, 0.0627451f * 0.35f, 1e-6f);
    EXPECT_NEAR(dim.a, 0.12f, 1e-6f);
    EXPECT_EQ(material(1).alpha_mode, engine::AlphaMode::Blend);
}

TEST_F(BarMirror, HiddenInWireframeMode) {
    scene.bars = {{0, 0, 10}};
    // The first pass creates the entity while it is still visible, so the second one has to hide
    // an existing entity.
    pass();
    view.wireframe = true;
    pass();
    int hidden = 0;
    world.each<load_bar::BarEntity>([&](engine::Entity e, const load_bar::BarEntity&) {
        const auto* v = world.get<engine::Visibility>(e);
        if (v && *v == engine::Visibility::Hidden) ++hidden;
    });
    EXPECT_EQ(hidden, 1);
}

// ---- lines

// The colours the bars' lines are drawn in.
constexpr glm::vec3 kOutline{0.235294f, 0.392157f, 0.764706f};
// These colours are written out here instead of using load_bar's own constants, so a change to a
// drawn colour makes the counts below fail.
constexpr glm::vec3 kEndBlock{0.470588f, 0.588235f, 0.764706f};
constexpr glm::vec3 kPlaceable{1.0f, 0.862745f, 0.156863f};
constexpr glm::vec3 kBlocked{1.0f, 0.313726f, 0.313726f};
constexpr glm::vec3 kOwnTrack{0.431373f, 0.823529f, 0.882353f};
constexpr glm::vec3 kSlotMarker{0.313726f, 0.941176f, 0.921569f};

// Colours are compared exactly but without alpha, so faded lines still count.
std::size_t count_colour(const std::vector<engine::Line>& lines, glm::vec3 rgb) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const engine::Line& l) { return glm::vec3(l.srgba) == rgb; }));
}

TEST(BarLines, OutlinesEndBlocksAndSelectionColour) {
    CaseScene scene = one_truck();
    const TruckRecord& t = scene.truck_set.trucks[0];
    scene.bars = {{0, 0, 10}, {0, 0, 40}};
    auto lines = load_bar::bar_lines(scene, false, std::nullopt);
    // A box has 12 edges: two bars give 24 outline lines, and a block at both ends of each bar
    // gives 4 x 12 = 48.
    EXPECT_EQ(count_colour(lines.plain, kOutline), 24u);
    EXPECT_EQ(count_colour(lines.plain, kEndBlock), 48u);
    EXPECT_TRUE(lines.selection.empty());

    scene.selected_bars = {1};
    lines = load_bar::bar_lines(scene, false, std::nullopt);
    EXPECT_EQ(count_colour(lines.selection, kPlaceable), 12u);
    // Sharing its slot with another bar, or crossing a case: red.
    scene.bars[1].slot = 10;
    lines = load_bar::bar_lines(scene, false, std::nullopt);
    EXPECT_EQ(count_colour(lines.selection, kBlocked), 12u);
    // Back on its own slot, so that only the case added next can turn the bar red.
    scene.bars[1].slot = 40;
    scene.placed = {box(1.0f, 0.5f, 1.0f, 0.0f, load_bar::slot_y(t, 40), 0.0f)};
    lines = load_bar::bar_lines(scene, false, std::nullopt);
    EXPECT_EQ(count_colour(lines.selection, kBlocked), 12u);

    // An open group fades the outlines.
    scene.open_group = 1;
    lines = load_bar::bar_lines(scene, false, std::nullopt);
    EXPECT_FLOAT_EQ(lines.plain.front().srgba.a, 0.12f);
}

TEST(BarLines, RailsDuringABarMoveByUsableTrack) {
    for (const auto& [height, tracks] : {std::pair{2.936f, 4u}, std::pair{1.5f, 2u}}) {
        CaseScene scene = one_truck(2.472f, 13.58f, height);
        scene.bars = {{0, 0, 10}};
        scene.selected_bars = {0};
        const auto idle = load_bar::bar_lines(scene, false, std::nullopt);
        const auto moving = load_bar::bar_lines(scene, true, std::nullopt);
        // Two long lines plus four for each of the 266 slots make 1066 lines per wall. Two walls
        // and four usable tracks give 8528 lines, and the 1.5 m truck with two tracks gives 4264.
        const std::size_t per_wall = 2 + 266 * 4;
        EXPECT_EQ(moving.plain.size() - idle.plain.size(), tracks * 2 * per_wall) << height;
        EXPECT_EQ(count_colour(moving.plain, kOwnTrack), 2 * per_wall);
        EXPECT_EQ(count_colour(moving.selection, kSlotMarker), 24u);
        // With a case selected as well, no rails.
        scene.placed = {box(0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f)};
        scene.placed[0].selected = true;
        EXPECT_EQ(load_bar::bar_lines(scene, true, std::nullopt).plain.size(), idle.plain.size());
    }
}

TEST(BarLines, DeckGridDuringACaseMove) {
    CaseScene scene = one_truck();
    scene.bars = {{0, 0, 10}, {0, 0, 40}};
    scene.placed = {box(1.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f)};  // the moving case, across the deck
    const auto lines = load_bar::bar_lines(scene, false, std::vector<std::uint64_t>{0});
    std::vector<engine::Line> grid;
    for (const auto& l : lines.plain)
        if (glm::vec3(l.srgba) == glm::vec3(load_bar::kDeckGridColour)) grid.push_back(l);
    const float s = 2.472f / 8.0f;
    const float span = 30 * 0.0508f + 0.05f;
    // Eight squares across need 9 lines along the truck. The span of 1.574 m divided by 0.309 m is
    // 5.09, rounded up to 6 squares and so 7 cross lines: 16 in all.
    ASSERT_EQ(grid.size(), 9u + static_cast<std::size_t>(std::ceil(span / s)) + 1u);
    for (const auto& l : grid) {
        EXPECT_NEAR(l.a.z, 0.35f, kEps);
        EXPECT_FLOAT_EQ(l.srgba.a, 0.18f);
    }
    EXPECT_NEAR(grid[1].a.x - grid[0].a.x, s, kEps);
    // Without a case move the same scene has no grid, and nothing else in the plain lines differs.
    EXPECT_EQ(load_bar::bar_lines(scene, false, std::nullopt).plain.size(), lines.plain.size() - grid.size());
}

// A case standing across the deck leaves a 1 mm strip free: the grid keeps
// the truck's squares instead of packing lines a fraction of a millimetre apart.
TEST(BarLines, DeckGridOverASliverKeepsTheTrucksSquares) {
    CaseScene scene = one_truck();
    scene.bars = {{0, 0, 10}, {0, 0, 40}};
    const float deck_mid_y =
        (load_bar::slot_y(scene.truck_set.trucks[0], 10) + load_bar::slot_y(scene.truck_set.trucks[0], 40)) / 2.0f;
    // The order matters: index 0 is passed as the moving case and left out of the cutting. The
    // second box covers x from -1.236 to 1.235 and leaves the last millimetre up to the wall.
    scene.placed = {box(0.5f, 0.5f, 1.0f, 0.0f, 3.0f, 0.0f),               // the moving case, away from the deck
                    box(2.471f, 3.0f, 1.0f, -0.0005f, deck_mid_y, 0.0f)};  // through the deck level
    const auto lines = load_bar::bar_lines(scene, false, std::vector<std::uint64_t>{0});
    std::vector<engine::Line> grid;
    for (const auto& l : lines.plain)
        if (glm::vec3(l.srgba) == glm::vec3(load_bar::kDeckGridColour)) grid.push_back(l);
    const float s = 2.472f / 8.0f;
    const float span = 30 * 0.0508f + 0.05f;
    // Just the strip's two long edges remain, with the same 7 cross lines as on a full deck. An
    // eighth of the strip's own width would have meant thousands of cross lines.
    EXPECT_EQ(grid.size(), 2u + static_cast<std::size_t>(std::ceil(span / s)) + 1u);
    for (const auto& l : grid) EXPECT_GE(l.a.x, 1.235f - kEps);
}

// ---- properties controls

struct BarControls : ::testing::Test {
    prefs_test::BareGui gui;
    CaseScene scene = one_truck();
    bool enabled = true;
    // The body runs on every frame and reads `enabled` and the first bar afresh, so a test has to
    // fill `scene.bars` before its first click.
    prefs_test::BareGui::Body body = [this] {
        prefs_test::BareGui::host("bar", [this] { load_bar::bar_properties(enabled, scene.bars[0], 0, scene); });
    };

    // The pointer position hovering the widget labelled `label`, if any.
    std::optional<ImVec2> locate(const char* label) {
        // One frame is drawn before the search so that the widgets exist. The pointer then scans a
        // grid, with a frame per point, until the toolkit reports the wanted widget as hovered.
        // Disabled buttons are found this way too, which the refused steps below rely on.
        gui.frame(body);
        const ImGuiID id = prefs_test::BareGui::id_in("bar", label);
        for (float y = 2.0f; y < 80.0f; y += 3.0f) {
            for (float x = 2.0f; x < 400.0f; x += 6.0f) {
                gui.pointer(ImVec2(x, y));
                gui.frame(body);
                if (GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    // True means that the widget was found and clicked, not that the click had an effect, so the
    // tests check the bar separately.
    bool click(const char* label) {
        const auto at = locate(label);
        if (at) gui.click(body, *at);
        return at.has_value();
    }
};

TEST_F(BarControls, SlotButtonsStepAndRefuse) {
    // A disabled button takes no click: the bar stays where it was.
    scene.bars = {{0, 0, 0}, {0, 0, 2}};
    ASSERT_TRUE(click("\u2190 Previous slot"));  // at slot 0
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 0, 0}));
    ASSERT_TRUE(click("Next slot \u2192"));
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 0, 1}));
    ASSERT_TRUE(click("Next slot \u2192"));  // slot 2 holds the other bar
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 0, 1}));
    ASSERT_TRUE(click("\u2190 Previous slot"));
    EXPECT_EQ(scene.bars[0].slot, 0u);

    scene.bars = {{0, 0, 265}};
    ASSERT_TRUE(click("Next slot \u2192"));
    EXPECT_EQ(scene.bars[0].slot, 265u);
    scene.bars = {{0, 0, 5}};
    // The case is 0.05 m deep and centred on slot 6, so it ends 0.8 mm short of the beam at slot
    // 5. The bar is clear where it stands and only the step forward is blocked.
    scene.placed = {box(1.0f, 0.05f, 1.0f, 0.0f, load_bar::slot_y(scene.truck_set.trucks[0], 6), 0.0f)};
    ASSERT_TRUE(click("Next slot \u2192"));  // the beam there would cross a case
    EXPECT_EQ(scene.bars[0].slot, 5u);
    ASSERT_TRUE(click("\u2190 Previous slot"));
    EXPECT_EQ(scene.bars[0].slot, 4u);
}

// A case 0.52 m deep on the deck of bars 10 and 20 of track 0, centred
// between them: bar 10 carries it at slots 10 and 11, not at slot 9.
TEST_F(BarControls, AStepThatTakesTheDeckFromUnderACaseIsRefused) {
    const TruckRecord& t = scene.truck_set.trucks[0];
    // The case reaches 0.26 m from the middle. The beam at slot 10 begins 0.229 m out, so 31 mm of
    // it lie under the case; at slot 9 it would begin at 0.2798 m and miss it.
    const float mid = (load_bar::slot_y(t, 10) + load_bar::slot_y(t, 20)) / 2.0f;
    scene.bars = {{0, 0, 10}, {0, 0, 20}};
    scene.placed = {box(0.6f, 0.52f, 0.5f, 0.0f, mid, load_bar::deck_level(t, 0))};
    ASSERT_TRUE(case_support::case_rests(scene, 0));

    ASSERT_TRUE(click("\u2190 Previous slot"));
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 0, 10})) << "slot 9 leaves the case on one bar";
    // Labels count from 1 and tracks from 0, so this button asks for track 1.
    ASSERT_TRUE(click("Track 2"));
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 0, 10})) << "another track leaves the deck with one bar";
    ASSERT_TRUE(click("Next slot \u2192"));
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 0, 11})) << "towards the case's centre it still carries it";
    EXPECT_TRUE(case_support::case_rests(scene, 0));

    // With nothing on the deck the same steps are free.
    scene.placed.clear();
    ASSERT_TRUE(click("\u2190 Previous slot"));
    // Two steps are needed, as the bar stands at slot 11: the second one is the step to slot 9
    // that was refused before.
    ASSERT_TRUE(click("\u2190 Previous slot"));
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 0, 9}));
    ASSERT_TRUE(click("Track 2"));
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 1, 9}));
}

TEST_F(BarControls, TrackChoicesIgnoreUnusableTracksAndDisableAsAWhole) {
    scene = one_truck(2.472f, 13.58f, 1.5f);
    scene.bars = {{0, 0, 10}};
    // The buttons of unusable tracks are still drawn, so the click finds them, but it must leave
    // the bar alone.
    ASSERT_TRUE(click("Track 3"));
    ASSERT_TRUE(click("Track 4"));
    EXPECT_EQ(scene.bars[0].track, 0u);
    ASSERT_TRUE(click("Track 2"));
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 1, 10}));

    // Both of the following steps would be allowed for this bar, so the flag alone holds it in
    // place.
    enabled = false;
    ASSERT_TRUE(click("Track 1"));
    ASSERT_TRUE(click("Next slot \u2192"));
    EXPECT_EQ(scene.bars[0], (LoadBar{0, 1, 10}));
}

}  // namespace load_bar_test
