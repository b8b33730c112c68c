// The snapped move's frame update driven directly, with a camera aimed by
// hand so that the pointer ray is known exactly: the settle raise onto a
// stack, the blocked message, moving sets that snap as a whole, the pointer
// over a panel, and the library walkthrough event.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "kit/status.hpp"
#include "kit/tutorial_events.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/load_bar_rules.hpp"
#include "support/scene_builders.hpp"

namespace snapped_move_update_test {

using test_scene::box;
using test_scene::grouped;

class Rig : public ::testing::Test {
public:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        look_down();
        gui.input.pointer_inside = true;
        gui.pass = 10;
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // Straight down onto the floor of the default truck.
    void look_down() { aim({0.0f, 0.0f, 20.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}); }
    // Horizontally along +Y: a vertical drag plane facing Y.
    void look_along_y(float height) { aim({0.0f, -20.0f, height}, {0.0f, 0.0f, height}, {0.0f, 0.0f, 1.0f}); }

    void aim(glm::vec3 eye, glm::vec3 target, glm::vec3 up) {
        transform.matrix = engine::Transform::looking_at(eye, target, up).matrix();
        camera.viewport_size = {1000.0f, 1000.0f};
        camera.projection = glm::ortho(-5.0f, 5.0f, -5.0f, 5.0f, -1000.0f, 1000.0f);
    }
    void point_at(glm::vec3 world) {
        const auto p = camera.world_to_viewport(transform.matrix, world);
        ASSERT_TRUE(p.has_value());
        gui.input.pointer = *p;
    }
    // One frame of the update, with this pass's status record in place.
    void frame() {
        ++gui.pass;
        status::store_status_line(gui, status::StatusLine{"Plan", "", "", {}, {}, gui.pass});
        snapped_move::update_snapped_move(move, gui, scene, &camera, &transform, focused, false);
        gui.input.keys.clear();
        gui.input.buttons = {};
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void press(engine::Key key) { gui.input.keys.push_back({key, true, false, {}, false}); }
    std::string status() {
        const auto* line = status::current_status_line(gui);
        return line ? line->title + ": " + line->message : "(none)";
    }
    // Lets the move follow the pointer for two frames and places the case
    // with Enter: the move is running before and over after.
    void place_with_enter() {
        frames(2);
        ASSERT_TRUE(move.moving.has_value());
        press(engine::Key::Enter);
        frame();
        ASSERT_FALSE(move.moving.has_value()) << status();
    }
    void start_moving_selection() {
        snapped_move::begin_move_selection(move, scene, &transform, gui.pass);
        frame();  // nothing is placed in the frame a move starts
    }

    ImGuiContext* context_ = nullptr;
    case_::CaseScene scene = case_::default_scene();
    engine::OrthographicCamera camera;
    engine::GlobalTransform transform;
    engine::GuiState gui;
    snapped_move::SnappedMove move;
    bool focused = true;
};

TEST_F(Rig, ACaseDraggedIntoTheUpperCaseOfAStackPopsOntoItsTop) {
    // A stack of two 0.6 m cubes, and a third cube beside it in the same
    // vertical plane, to move.
    scene.placed = {box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.0f), box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.6f),
                    box(0.6f, 0.6f, 0.6f, -0.9f, 0.0f, 0.0f)};
    scene.placed[2].selected = true;
    look_along_y(1.0f);
    start_moving_selection();
    ASSERT_TRUE(move.moving.has_value());
    EXPECT_EQ(move.moving->plane_normal, glm::vec3(0.0f, 1.0f, 0.0f));
    // Aim at the middle of the upper case: the moving case overlaps it.
    point_at({0.0f, 0.0f, 0.95f});
    frames(2);
    const glm::vec3 p = scene.placed[2].position;
    EXPECT_NEAR(p.z, 1.2f, 1e-4f);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_EQ(status(), "Move case: Snap: Case 2 \u00b7 +Z face");
    EXPECT_FALSE(move.moving->blocked);
}

TEST_F(Rig, APlacementThatFitsNowhereIsBlockedAndAClickLeavesTheMoveRunning) {
    scene.placed = {box(3.0f, 0.6f, 0.6f, 0.0f, 0.0f, 0.0f)};  // wider than the 2.472 m truck
    scene.placed[0].selected = true;
    start_moving_selection();
    point_at({0.2f, 1.0f, 0.0f});
    frames(2);
    ASSERT_TRUE(move.moving.has_value());
    EXPECT_TRUE(move.moving->blocked);
    EXPECT_EQ(status(), "Move case: Overlap, outside truck or fewer than two supporting bars");
    press(engine::Key::Enter);
    gui.input.buttons[0].released = gui.input.buttons[0].clicked = true;
    frame();
    EXPECT_TRUE(move.moving.has_value());
}

TEST_F(Rig, OverAPanelEscapeStillCancelsButEnterDoesNotPlace) {
    scene.placed = {box(0.6f, 0.6f, 0.6f, 0.0f, -2.0f, 0.0f)};
    scene.placed[0].selected = true;
    start_moving_selection();
    point_at({0.0f, 1.0f, 0.0f});
    frame();
    const glm::vec3 followed = scene.placed[0].position;
    gui.wants_pointer = true;
    point_at({0.5f, 3.0f, 0.0f});
    press(engine::Key::Enter);
    frame();
    ASSERT_TRUE(move.moving.has_value());
    EXPECT_EQ(scene.placed[0].position, followed);  // it stays where it was
    press(engine::Key::Escape);
    frame();
    EXPECT_FALSE(move.moving.has_value());
    EXPECT_EQ(scene.placed[0].position, glm::vec3(0.0f, -2.0f, 0.0f));
    EXPECT_TRUE(move.busy);  // for the rest of the pass it ended in
    frame();
    EXPECT_FALSE(move.busy);
}

// A closed group of three moves as its bounding box: it snaps exactly as a
// single case of that size would.
TEST_F(Rig, AClosedGroupSnapsLikeOneCaseOfItsBoundingBox) {
    const case_::CaseRecord neighbour = box(0.6f, 0.6f, 0.6f, 0.0f, 1.0f, 0.0f);
    const glm::vec3 aim(0.85f, 1.05f, 0.0f);  // 0.1 m short of the neighbour's +X face

    scene.placed = {neighbour, box(0.9f, 0.3f, 0.3f, 0.0f, -3.0f, 0.0f)};
    scene.placed[1].selected = true;
    start_moving_selection();
    point_at(aim);
    frames(2);
    const glm::vec3 single = scene.placed[1].position;
    const std::string single_status = status();
    ASSERT_TRUE(move.moving.has_value());
    EXPECT_NEAR(single.x - 0.45f, 0.3f, 1e-4f) << single_status;  // flush with the +X face

    scene = case_::default_scene();
    move = {};
    scene.placed = {neighbour, grouped(box(0.3f, 0.3f, 0.3f, -0.3f, -3.0f, 0.0f), 1),
                    grouped(box(0.3f, 0.3f, 0.3f, 0.0f, -3.0f, 0.0f), 1),
                    grouped(box(0.3f, 0.3f, 0.3f, 0.3f, -3.0f, 0.0f), 1)};
    for (std::size_t i = 1; i < 4; ++i) scene.placed[i].selected = true;
    start_moving_selection();
    ASSERT_EQ(move.moving->followers.size(), 2u);
    point_at(aim);
    frames(2);
    EXPECT_NEAR(scene.placed[2].position.x, single.x, 1e-4f);  // the middle case is the box centre
    EXPECT_NEAR(scene.placed[2].position.y, single.y, 1e-4f);
    EXPECT_NEAR(scene.placed[1].position.x, single.x - 0.3f, 1e-4f);
    EXPECT_EQ(status(), "Move group: " + single_status.substr(std::string("Move case: ").size()));
}

// Three ungrouped cases: the rightmost comes within reach of a neighbour's
// face, and the whole set snaps so that it lies flush, keeping its shape.
TEST_F(Rig, UngroupedCasesSnapAsAWholeOnTheCaseThatComesNear) {
    scene.placed = {box(0.6f, 0.6f, 0.6f, 1.0f, 1.0f, 0.0f), box(0.3f, 0.3f, 0.3f, -0.6f, -3.0f, 0.0f),
                    box(0.3f, 0.3f, 0.3f, -0.3f, -3.0f, 0.0f), box(0.3f, 0.3f, 0.3f, 0.0f, -3.0f, 0.0f)};
    for (std::size_t i = 1; i < 4; ++i) scene.placed[i].selected = true;
    start_moving_selection();
    ASSERT_EQ(move.moving->followers.size(), 2u);
    // The pointer holds the set's box centre: the lead at -0.2 and the
    // rightmost case's right face 0.15 m short of the neighbour's -X face (0.7).
    point_at({0.1f, 1.0f, 0.0f});
    frames(2);
    ASSERT_TRUE(move.moving.has_value());
    const auto& p = scene.placed;
    EXPECT_NEAR(p[3].position.x + 0.15f, 0.7f, 1e-4f) << status();
    EXPECT_NEAR(p[2].position.x - p[1].position.x, 0.3f, 1e-5f);
    EXPECT_NEAR(p[3].position.x - p[2].position.x, 0.3f, 1e-5f);
    EXPECT_FALSE(move.moving->blocked);
}

TEST_F(Rig, PlacingALibraryCaseSignalsEventsZeroAndOne) {
    snapped_move::begin_new_case_move(move, scene, &transform, box(0.6f, 0.6f, 0.6f), gui.pass);
    move.from_library = true;
    frame();
    point_at({0.0f, 2.0f, 0.0f});
    frame();
    press(engine::Key::Enter);
    frame();
    ASSERT_FALSE(move.moving.has_value());
    const auto counts = tutorial::event_counts(gui);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[1], 1u);
    EXPECT_EQ(counts[2], 0u);
    EXPECT_EQ(counts[4], 0u);
}

TEST_F(Rig, LosingFocusPutsBackTheLiftedBarsAndTheirSelection) {
    scene.placed = {box(0.6f, 0.6f, 0.6f, 0.0f, -2.0f, 0.0f)};
    scene.placed[0].selected = true;
    scene.bars = {{0, 1, 20}, {0, 2, 30}, {0, 1, 40}};
    scene.selected_bars = {2, 0};
    const case_::CaseScene before = scene;
    start_moving_selection();
    EXPECT_EQ(scene.bars.size(), 1u);
    point_at({0.3f, 1.0f, 0.0f});
    frame();
    focused = false;
    frame();
    EXPECT_FALSE(move.moving.has_value());
    EXPECT_EQ(scene.bars, before.bars);
    EXPECT_EQ(scene.selected_bars, before.selected_bars);
    EXPECT_EQ(scene.placed, before.placed);
}

// ---- nothing is left in the air

float slot_y(const case_::TruckRecord& t, int slot) {
    return t.y - t.length * 0.5f + 0.0508f * static_cast<float>(slot + 1);
}

// A new 0.8 x 0.6 x 0.65 m case between the two bars of a deck 1.17 m apart
// can stand neither on the deck (no two bars under it) nor in the air above
// it: wherever the pointer holds it, it goes where something carries it.
TEST_F(Rig, ANewCaseBetweenTheBarsOfADeckIsNotPlacedInTheAir) {
    for (const bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "flat drag plane" : "upright drag plane");
        scene = case_::default_scene();
        move = {};
        case_::TruckRecord& t = scene.truck_set.trucks[0];
        t.length = 13.6f;
        scene.bars = {{0, 0, 122}, {0, 0, 145}};
        const float low = slot_y(t, 122), high = slot_y(t, 145);
        if (flat) {
            look_down();
        } else {
            look_along_y(1.0f);
        }
        snapped_move::begin_new_case_move(move, scene, &transform, box(0.8f, 0.6f, 0.65f), gui.pass);
        frame();
        point_at({0.2f, (low + high) * 0.5f, flat ? 0.0f : 1.3f});
        ASSERT_NO_FATAL_FAILURE(place_with_enter());
        const glm::vec3 p = scene.placed[0].position;
        EXPECT_NEAR(p.z, 0.0f, 1e-4f) << p.x << ", " << p.y;
        // On the floor beside the deck, flush with one of its bars.
        EXPECT_TRUE(std::fabs(p.y - (low - 0.325f)) < 1e-3f || std::fabs(p.y - (high + 0.325f)) < 1e-3f) << p.y;
    }
}

// M on a 0.6 x 0.6 x 0.5 m case over a deck of bars in slots 10 and 40: the
// case may not end up flush beside the bar in slot 40 at the deck's level.
TEST_F(Rig, ACaseMovedOverADeckDoesNotStayBesideABarAtDeckLevel) {
    const case_::TruckRecord t = scene.truck_set.trucks[0];
    scene.bars = {{0, 0, 10}, {0, 0, 40}};
    scene.placed = {box(0.6f, 0.6f, 0.5f, 0.0f, -3.0f, 0.0f)};
    scene.placed[0].selected = true;
    start_moving_selection();
    point_at({0.0f, slot_y(t, 40) - 0.1f, 0.0f});
    ASSERT_NO_FATAL_FAILURE(place_with_enter());
    const glm::vec3 p = scene.placed[0].position;
    EXPECT_NEAR(p.z, 0.0f, 1e-4f) << p.x << ", " << p.y;
    EXPECT_NEAR(p.y, slot_y(t, 40) + 0.325f, 1e-3f);
}

// A PA cart put on another may overhang it, but only while the centre of
// its footprint stays over the cart below, whether it got there under the
// pointer or by the raise out of the cart.
TEST_F(Rig, AStackedCartOverhangsOnlyWhileItsCentreIsCarried) {
    struct Aim {
        const char* name;
        bool flat;
        float y;      // the moving cart's offset along Y from the lower cart
        bool on_top;  // it stands on the lower cart
    };
    const Aim aims[] = {
        {"under the pointer, centre carried", true, -0.25f, true},
        {"under the pointer, centre beyond the edge", true, -0.316f, false},
        {"raised, centre carried", false, -0.25f, true},
        {"raised, centre beyond the edge", false, -0.316f, false},
    };
    for (const Aim& aim : aims) {
        SCOPED_TRACE(aim.name);
        scene = case_::default_scene();
        move = {};
        scene.placed = {box(0.8f, 0.6f, 1.2f, 0.0f, 0.0f, 0.0f), box(0.8f, 0.6f, 1.2f, 0.0f, aim.y, 0.0f)};
        scene.placed[0].model = scene.placed[1].model = case_::kPreRig;
        if (aim.flat) {
            look_down();
            scene.placed[1].position.y = -3.0f;
        } else {
            look_along_y(1.0f);  // the upright plane holds the cart's y
        }
        scene.placed[1].selected = true;
        start_moving_selection();
        point_at(aim.flat ? glm::vec3(-0.141f, aim.y, 1.2f) : glm::vec3(-0.141f, aim.y, 0.9f));
        frames(2);
        ASSERT_TRUE(move.moving.has_value());
        const glm::vec3 p = scene.placed[1].position;
        if (aim.on_top) {
            EXPECT_EQ(status(), "Move case: Snap: Case 1 \u00b7 +Z face");
            EXPECT_NEAR(p.z, 1.2f, 1e-4f);
            EXPECT_NEAR(p.y, aim.y, 1e-4f);
        } else {
            EXPECT_NE(status(), "Move case: Snap: Case 1 \u00b7 +Z face");
            EXPECT_NEAR(p.z, 0.0f, 1e-4f) << p.x << ", " << p.y << ", " << p.z;
            EXPECT_NEAR(p.y, -0.6f, 1e-4f);  // flush against the lower cart
        }
        EXPECT_FALSE(move.moving->blocked);
    }
}

// A case twice as wide as the top it is put on: the snap that aligns their
// edges offers it with its centre on the top's edge, its tipping point. It
// goes elsewhere, whether it got there under the pointer or by the snap
// search around the target of an upright drag plane.
TEST_F(Rig, ASnapThatPutsTheCentreOnAnEdgeIsNotWhereTheCaseGoes) {
    for (const bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "under the pointer" : "by the snap search");
        scene = case_::default_scene();
        move = {};
        scene.placed = {box(0.3f, 0.6f, 0.6f), box(0.6f, 0.6f, 0.4f, -0.9f, flat ? -3.0f : 0.0f, 0.0f)};
        for (auto& c : scene.placed) c.casters = false;
        scene.placed[1].selected = true;
        if (flat) {
            look_down();
        } else {
            look_along_y(0.8f);
        }
        start_moving_selection();
        point_at({0.14f, 0.0f, flat ? 0.6f : 0.8f});
        ASSERT_NO_FATAL_FAILURE(place_with_enter());
        const glm::vec3 p = scene.placed[1].position;
        const bool on_floor = std::fabs(p.z) < 1e-4f;
        const bool carried = std::fabs(p.z - 0.6f) < 1e-4f && std::fabs(p.x) <= 0.15f - 0.01f + 1e-5f;
        EXPECT_TRUE(on_floor || carried) << p.x << ", " << p.y << ", " << p.z;
    }
}

// Where one bar alone would carry a case, the refusal reads the bars' text
// rather than naming the moving case: over the first bar of a deck in a 1 m
// truck whose floor a case under the beams fills.
TEST_F(Rig, ACaseOverOneBarOfADeckIsRefusedWithTheBarsText) {
    case_::TruckRecord& t = scene.truck_set.trucks[0];
    t.length = 1.0f;
    scene.bars = {{0, 0, 0}, {0, 0, 17}};
    scene.placed = {box(t.width, t.length, 0.25f)};
    snapped_move::begin_new_case_move(move, scene, &transform, box(0.6f, 0.1f, 0.3f), gui.pass);
    frame();
    point_at({0.0f, slot_y(t, 0), load_bar::deck_level(t, 0)});
    frames(2);
    ASSERT_TRUE(move.moving.has_value());
    EXPECT_TRUE(move.moving->blocked);
    EXPECT_NEAR(scene.placed[1].position.z, load_bar::deck_level(t, 0), 1e-4f);
    EXPECT_EQ(status(), "Move case: Overlap, outside truck or fewer than two supporting bars");
}

// ---- support of groups, bridges, carried bars and what stands on the set

namespace support {

// The first placed case that rests on nothing, as "Case n", or "".
std::string first_in_the_air(const case_::CaseScene& scene) {
    for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
        const auto obstacles = snapped_move::collect_obstacles(scene, {i});
        if (!snapped_move::box_supported(obstacles, scene.placed[i].position, case_::case_footprint(scene.placed[i])))
            return "Case " + std::to_string(i + 1);
    }
    return "";
}

}  // namespace support

// A closed group is judged member by member, wherever the pointer takes it:
// onto a post, away from the case one member stood on, or left where its two
// members rest on two separate stacks.
TEST_F(Rig, AClosedGroupRestsMemberByMember) {
    struct Scene {
        const char* name;
        std::vector<case_::CaseRecord> placed;  // the grouped ones move
        glm::vec3 aim;                          // the pointer, straight down
        bool stays;                             // the group is placed where it stood
    };
    const Scene scenes[] = {
        {"two cubes 1.2 m apart, the pointer on a post's top",
         {box(0.3f, 0.3f, 1.0f), grouped(box(0.4f, 0.4f, 0.4f, -0.8f, -3.0f), 1),
          grouped(box(0.4f, 0.4f, 0.4f, 0.8f, -3.0f), 1)},
         {0.0f, 0.0f, 1.0f},
         false},
        {"a floor case and a case that stood on a case outside the group, moved 3.5 m",
         {box(0.6f, 0.6f, 0.6f, 0.6f, 1.5f), grouped(box(0.6f, 0.6f, 0.6f, 0.0f, 1.5f), 1),
          grouped(box(0.4f, 0.4f, 0.4f, 0.6f, 1.5f, 0.6f), 1)},
         {0.3f, -2.0f, 0.0f},
         false},
        {"two lids, one on each of two cases 0.2 m apart, held where they stand",
         {box(0.6f, 0.6f, 0.6f, -0.4f), box(0.6f, 0.6f, 0.6f, 0.4f),
          grouped(box(0.5f, 0.5f, 0.1f, -0.45f, 0.0f, 0.6f), 1), grouped(box(0.5f, 0.5f, 0.1f, 0.45f, 0.0f, 0.6f), 1)},
         {0.0f, 0.0f, 0.7f},
         true},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        scene = case_::default_scene();
        move = {};
        scene.placed = s.placed;
        for (auto& c : scene.placed) c.selected = c.group.has_value();
        const case_::CaseScene before = scene;
        point_at(s.aim);
        start_moving_selection();
        frames(2);
        ASSERT_TRUE(move.moving.has_value());
        press(engine::Key::Enter);
        frame();
        // Refused (nothing near carries the set) or placed where every case rests.
        if (move.moving) {
            EXPECT_FALSE(s.stays);
            EXPECT_TRUE(move.moving->blocked) << status();
            continue;
        }
        EXPECT_EQ(support::first_in_the_air(scene), "");
        // Still on their tops, not dropped to the floor (the pointer may
        // align them with the tops' edges along Y).
        if (s.stays) {
            for (std::size_t i = 0; i < scene.placed.size(); ++i) {
                EXPECT_NEAR(scene.placed[i].position.x, before.placed[i].position.x, 1e-4f) << i;
                EXPECT_NEAR(scene.placed[i].position.z, before.placed[i].position.z, 1e-4f) << i;
            }
        }
    }
}

// New lids put by the pointer across gaps that a crew bridges daily, and
// one whose centre lies past both of its contacts.
TEST_F(Rig, ALidIsPlacedAcrossAGapWhenItsCentreLiesBetweenItsContacts) {
    struct Bridge {
        const char* name;
        std::vector<case_::CaseRecord> standing;
        case_::CaseRecord lid;
        bool bridged;
    };
    const Bridge bridges[] = {
        {"a 1.2 m lid over two 0.6 m cases 0.2 m apart",
         {box(0.6f, 0.6f, 0.6f, -0.4f), box(0.6f, 0.6f, 0.6f, 0.4f)},
         box(1.2f, 0.6f, 0.1f),
         true},
        {"a 1.1 m lid on four corner cases",
         {box(0.4f, 0.4f, 0.6f, -0.45f, -0.45f), box(0.4f, 0.4f, 0.6f, 0.45f, -0.45f),
          box(0.4f, 0.4f, 0.6f, -0.45f, 0.45f), box(0.4f, 0.4f, 0.6f, 0.45f, 0.45f)},
         box(1.1f, 1.1f, 0.1f),
         true},
        {"a 1.6 m console across two cube trunks 0.27 m apart",
         {box(0.6f, 0.6f, 0.6f, -0.435f), box(0.6f, 0.6f, 0.6f, 0.435f)},
         box(1.6f, 0.6f, 0.3f),
         true},
        {"a 1.2 m lid whose two contacts lie on one side",
         {box(0.6f, 0.3f, 0.6f, 0.4f, -0.15f), box(0.6f, 0.3f, 0.6f, 0.4f, 0.15f)},
         box(1.6f, 0.6f, 0.1f),
         false},
    };
    for (const Bridge& b : bridges) {
        SCOPED_TRACE(b.name);
        scene = case_::default_scene();
        move = {};
        scene.placed = b.standing;
        snapped_move::begin_new_case_move(move, scene, &transform, b.lid, gui.pass);
        frame();
        point_at({0.0f, 0.0f, 0.6f});
        ASSERT_NO_FATAL_FAILURE(place_with_enter());
        const glm::vec3 p = scene.placed.back().position;
        EXPECT_EQ(support::first_in_the_air(scene), "");
        if (b.bridged) {
            EXPECT_NEAR(p.z, 0.6f, 1e-4f) << p.x << ", " << p.y;
            EXPECT_LE(std::fabs(p.x), 0.2f);
            EXPECT_LE(std::fabs(p.y), 0.2f);
        } else {
            EXPECT_FALSE(std::fabs(p.z - 0.6f) < 1e-4f && std::fabs(p.x) < 0.1f) << p.x << ", " << p.z;
        }
    }
}

// A case moved with both bars of its deck on an upright drag plane: the
// bars are re-slotted where the move puts them, and the case rests on them
// there or is not placed at all.
// The deck of the daily load: bars on track 0 in slots 10 and 40 and a
// 0.6 x 1.574 x 0.5 m case standing on them (case 1), with a 0.6 m cube on
// the floor 1 m beyond slot 40 (case 2).
void lay_deck(case_::CaseScene& scene) {
    const case_::TruckRecord t = scene.truck_set.trucks[0];
    scene.bars = {{0, 0, 10}, {0, 0, 40}};
    const float level = load_bar::deck_level(t, 0);
    scene.placed = {box(0.6f, 1.574f, 0.5f, 0.0f, (slot_y(t, 10) + slot_y(t, 40)) * 0.5f, level),
                    box(0.6f, 0.6f, 0.6f, 0.0f, slot_y(t, 40) + 1.0f, 0.0f)};
}

// The deck case moved together with its bars rides on them: the bars are
// re-slotted and the case stands on them there, however the pointer wavers
// above or below the deck, from the side or from above; a pointer raised to
// the next track takes bars and case up to it.
TEST_F(Rig, ACaseMovedWithItsBarsRidesOnThemWhereverThePointerWavers) {
    const case_::TruckRecord t = scene.truck_set.trucks[0];
    const float level0 = load_bar::deck_level(t, 0);
    struct Way {
        const char* what;
        bool from_above;
        glm::vec3 pointer;  // from the case's centre
        std::uint64_t track;
        float dy;  // the case's move along the truck
    };
    const Way ways[] = {
        {"across, a centimetre above the deck", false, {0.4f, 0.0f, 0.01f}, 0, 0.0f},
        {"across, a centimetre below the deck", false, {0.4f, 0.0f, -0.01f}, 0, 0.0f},
        {"up to the next track", false, {-0.3f, 0.0f, 0.52f}, 1, 0.0f},
        {"from above, along the truck", true, {0.2f, 0.5f, 0.0f}, 0, 10 * load_bar::kSlotPitch},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        scene = case_::default_scene();
        move = {};
        lay_deck(scene);
        scene.placed.pop_back();
        scene.placed[0].selected = true;
        scene.selected_bars = {0, 1};
        const glm::vec3 start = scene.placed[0].position;
        const glm::vec3 centre = start + glm::vec3(0.0f, 0.0f, 0.25f);
        if (way.from_above) {
            look_down();
        } else {
            look_along_y(centre.z);
        }
        point_at(centre);
        start_moving_selection();
        point_at(centre + way.pointer);
        place_with_enter();
        ASSERT_EQ(scene.bars.size(), 2u);
        EXPECT_EQ(scene.bars[0].track, way.track);
        EXPECT_EQ(scene.bars[1].track, way.track);
        EXPECT_EQ(scene.bars[1].slot - scene.bars[0].slot, 30u);
        EXPECT_NEAR(scene.placed[0].position.z, load_bar::deck_level(t, way.track), 1e-4f);
        EXPECT_NEAR(scene.placed[0].position.y - start.y, way.dy, 1e-4f);
        EXPECT_NEAR(scene.placed[0].position.x, start.x + way.pointer.x, 1e-3f);
        EXPECT_EQ(support::first_in_the_air(scene), "") << level0;
    }
}

// A move held where it began places what stood there: the deck case with
// one of its bars while a third bar stays on the track, and a tall case
// standing through the level of a deck made over it.
TEST_F(Rig, AMoveHeldWhereItBeganPlacesTheLoadAsItStood) {
    const case_::TruckRecord t = scene.truck_set.trucks[0];
    struct Load {
        const char* what;
        std::vector<case_::LoadBar> bars;
        std::vector<std::uint64_t> lifted;
        case_::CaseRecord moving;
    };
    const Load loads[] = {
        {"the deck case with bar 40, bar 200 staying",
         {{0, 0, 10}, {0, 0, 40}, {0, 0, 200}},
         {1},
         box(0.6f, 1.574f, 0.5f, 0.0f, (slot_y(t, 10) + slot_y(t, 40)) * 0.5f, load_bar::deck_level(t, 0))},
        {"a tall case between the bars of a deck",
         {{0, 0, 10}, {0, 0, 40}},
         {},
         box(0.6f, 0.6f, 0.9f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.what);
        scene = case_::default_scene();
        move = {};
        scene.bars = load.bars;
        scene.placed = {load.moving};
        if (load.moving.position.z == 0.0f) scene.placed[0].position.y = (slot_y(t, 10) + slot_y(t, 40)) * 0.5f;
        ASSERT_EQ(support::first_in_the_air(scene), "");
        const case_::CaseScene before = scene;
        scene.placed[0].selected = true;
        scene.selected_bars = load.lifted;
        point_at(scene.placed[0].position);
        start_moving_selection();
        place_with_enter();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(scene.placed[0].position[k], before.placed[0].position[k], 1e-4f);
        EXPECT_EQ(scene.bars.size(), before.bars.size());
    }
}

// A case on one lifted bar and a bar left in place is judged on both as the
// lifted one is re-slotted: moved across, it still stands on the two.
TEST_F(Rig, ACaseMovedWithOneOfItsBarsStandsOnItAndTheBarLeftInPlace) {
    lay_deck(scene);
    scene.placed.pop_back();
    scene.placed[0].selected = true;
    scene.selected_bars = {1};
    const glm::vec3 centre = scene.placed[0].position + glm::vec3(0.0f, 0.0f, 0.25f);
    look_along_y(centre.z);
    point_at(centre);
    start_moving_selection();
    point_at(centre + glm::vec3(0.5f, 0.0f, 0.005f));
    place_with_enter();
    ASSERT_EQ(scene.bars.size(), 2u);
    EXPECT_NEAR(scene.placed[0].position.x, 0.5f, 1e-3f);
    EXPECT_EQ(support::first_in_the_air(scene), "");
}

// A move that lifts a load bar may not take it from under a case that stays:
// the cube on the floor moved with the far bar of the deck, or with both,
// would leave the deck case on one bar.
TEST_F(Rig, AMoveThatLiftsABarMayNotStrandTheCaseStandingOnIt) {
    const struct {
        const char* what;
        std::vector<std::uint64_t> bars;
        float dy;
        bool placed;
    } moves[] = {
        {"the far bar, 1.5 m toward the closed end", {1}, 1.5f, false},
        {"both bars, 1.5 m toward the closed end", {0, 1}, 1.5f, false},
        {"the far bar two slots toward the door, still under the case", {1}, -2 * load_bar::kSlotPitch, true},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        scene = case_::default_scene();
        move = {};
        lay_deck(scene);
        scene.placed[1].selected = true;
        scene.selected_bars = m.bars;
        look_down();
        const glm::vec3 start = scene.placed[1].position;
        point_at(start);
        start_moving_selection();
        point_at(start + glm::vec3(0.0f, m.dy, 0.0f));
        frames(2);
        press(engine::Key::Enter);
        frame();
        if (m.placed) {
            EXPECT_FALSE(move.moving.has_value()) << status();
            EXPECT_EQ(support::first_in_the_air(scene), "");
        } else {
            ASSERT_TRUE(move.moving.has_value());
            EXPECT_TRUE(move.moving->blocked);
            EXPECT_EQ(status(), "Move case: Case 1 would be left without support.");
        }
    }
}

// Lifting one bar of a deck takes the deck from under a case on its other
// bar too: the cube moved onto a pedestal carries the bar up to the next
// track, and the case that stood on the bar left behind and on a top beside
// it would be left on the top alone, its centre past it.
TEST_F(Rig, LiftingOneBarOfADeckMayNotStrandACaseOnItsOtherBar) {
    const case_::TruckRecord t = scene.truck_set.trucks[0];
    const float y40 = slot_y(t, 40);
    scene.bars = {{0, 0, 10}, {0, 0, 40}};
    scene.placed = {box(0.6f, 0.6f, 0.35f, 0.0f, y40 + 0.4f), box(0.6f, 0.3f, 0.3f, 0.0f, y40 + 0.06f, 0.35f),
                    box(0.6f, 0.6f, 0.6f, 0.0f, y40 + 1.5f), box(0.6f, 0.6f, 0.6f, 0.0f, y40 + 2.5f)};
    ASSERT_EQ(support::first_in_the_air(scene), "");
    scene.placed[2].selected = true;
    scene.selected_bars = {0};
    point_at(scene.placed[2].position);
    start_moving_selection();
    point_at({0.0f, y40 + 2.5f, 0.6f});
    frames(2);
    ASSERT_TRUE(move.moving.has_value());
    EXPECT_NEAR(scene.placed[2].position.z, 0.6f, 1e-4f) << "the cube is on the pedestal";
    press(engine::Key::Enter);
    frame();
    ASSERT_TRUE(move.moving.has_value());
    EXPECT_EQ(status(), "Move case: Case 2 would be left without support.");
}

// A group that no place carries says which member would rest on nothing,
// not that something overlaps: its upper case stood on its lower one and on
// a case that stays.
TEST_F(Rig, AGroupThatWouldLeaveAMemberInTheAirNamesIt) {
    scene.placed = {grouped(box(0.6f, 0.6f, 0.6f), 1), box(0.6f, 0.6f, 0.6f, 0.6f),
                    grouped(box(0.6f, 0.6f, 0.6f, 0.35f, 0.0f, 0.6f), 1)};
    ASSERT_EQ(support::first_in_the_air(scene), "");
    scene.placed[0].selected = true;
    scene.placed[2].selected = true;
    point_at({0.0f, 0.0f, 0.6f});
    start_moving_selection();
    point_at({0.0f, -4.0f, 0.0f});
    frames(2);
    press(engine::Key::Enter);
    frame();
    ASSERT_TRUE(move.moving.has_value());
    EXPECT_TRUE(move.moving->blocked);
    EXPECT_EQ(status(), "Move group: Case 3 would be left without support.");
}

// M on the lower case of a stack: a place that would leave the upper case
// in the air is refused and the status line names it; a case that rests on
// something else as well is left alone.
TEST_F(Rig, MovingTheLowerCaseOfAStackMayNotLeaveTheUpperInTheAir) {
    struct Stack {
        const char* name;
        std::vector<case_::CaseRecord> placed;  // the first one moves
        std::string status;                     // "" when the move may be placed
    };
    const Stack stacks[] = {
        {"a cube on a cube",
         {box(0.6f, 0.6f, 0.6f), box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.6f)},
         "Move case: Case 2 would be left without support."},
        {"the upper cube carried by a standing case too",
         {box(0.6f, 0.6f, 0.6f), box(0.6f, 0.6f, 0.6f, 0.6f), box(0.6f, 0.6f, 0.6f, 0.45f, 0.0f, 0.6f)},
         ""},
    };
    for (const Stack& s : stacks) {
        SCOPED_TRACE(s.name);
        scene = case_::default_scene();
        move = {};
        scene.placed = s.placed;
        scene.placed[0].selected = true;
        point_at({0.0f, 0.0f, 0.6f});
        start_moving_selection();
        point_at({0.0f, -3.0f, 0.0f});
        frames(2);
        ASSERT_TRUE(move.moving.has_value());
        EXPECT_NEAR(scene.placed[0].position.y, -3.0f, 0.2f);
        press(engine::Key::Enter);
        frame();
        if (s.status.empty()) {
            EXPECT_FALSE(move.moving.has_value()) << status();
        } else {
            ASSERT_TRUE(move.moving.has_value());
            EXPECT_TRUE(move.moving->blocked);
            EXPECT_EQ(status(), s.status);
        }
        EXPECT_EQ(support::first_in_the_air(scene), s.status.empty() ? "" : "Case 2");
    }
}

}  // namespace snapped_move_update_test
