// The snapped move through the real main UI pass, headless, with injected
// keys and pointer: N, C and M starts, following the pointer, placing with a
// click or Enter as one undo entry, cancelling without a trace, rotation,
// fills, lifted load bars and the walkthrough events.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "engine/input.hpp"
#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "kit/status.hpp"
#include "kit/tutorial_events.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/case_support.hpp"
#include "model/load_bar_rules.hpp"
#include "scene/camera.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"

namespace snapped_move_ui_test {

using engine::Key;
using harness::Harness;
using test_scene::box;

class MoveUi : public ::testing::Test {
public:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(30);  // let the camera settle on the default truck
    }

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    snapped_move::SnappedMove& move() { return h.res<snapped_move::SnappedMove>(); }
    history::History& history() { return h.res<history::History>(); }
    case_::TruckRecord truck0() { return scene().truck_set.trucks[0]; }
    engine::GuiState& gui() { return h.res<engine::GuiState>(); }

    glm::vec2 on_screen(glm::vec3 point) {
        const std::optional<glm::vec2> p = h.on_screen(point);
        EXPECT_TRUE(p.has_value());
        return p.value_or(glm::vec2(-1.0f));
    }
    // Moves the pointer there in a few small steps, a frame each.
    void hover(glm::vec3 point, int steps = 4) {
        const glm::vec2 to = on_screen(point);
        const glm::vec2 from = h.res<engine::MouseInput>().position;
        for (int i = 1; i <= steps; ++i) {
            const glm::vec2 p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps));
            h.move_pointer(p.x, p.y);
            h.step();
        }
    }
    void tap(Key key) {
        h.tap(key);
        h.step();
    }
    void click_here() {
        const glm::vec2 p = h.res<engine::MouseInput>().position;
        h.click(p.x, p.y);
        h.step(2);
    }
    std::string status_text() {
        const auto* line = status::current_status_line(gui());
        return line ? line->title + ": " + line->message : std::string("(none)");
    }
    glm::vec3 floor_point(float dx, float dy) {
        const auto t = truck0();
        return {t.x + dx, t.y + dy, t.z};
    }

    Harness h;
};

TEST_F(MoveUi, NStartsANewCaseAtTheTruckCentreAndAClickPlacesItAsOneUndoEntry) {
    hover(floor_point(0.0f, 2.0f));
    tap(Key::N);
    ASSERT_TRUE(move().moving.has_value());
    ASSERT_EQ(scene().placed.size(), 1u);
    EXPECT_TRUE(move().moving->creates_cases);
    EXPECT_TRUE(scene().placed[0].selected);
    hover(floor_point(0.3f, 3.0f));
    EXPECT_EQ(status_text().rfind("Move case: ", 0), 0u) << status_text();
    const glm::vec3 before_click = scene().placed[0].position;
    EXPECT_NEAR(before_click.y, truck0().y + 3.0f, 0.25f);
    EXPECT_TRUE(history().undo.empty());  // held while the move runs

    click_here();
    EXPECT_FALSE(move().moving.has_value());
    ASSERT_EQ(scene().placed.size(), 1u);
    EXPECT_TRUE(case_::case_in_truck(scene().placed[0], truck0()));
    EXPECT_TRUE(scene().placed[0].selected);  // the click that placed it selected nothing else
    ASSERT_EQ(history().undo.size(), 1u);
    EXPECT_EQ(history().undo[0].label, "Add cases");
    EXPECT_EQ(tutorial::event_counts(gui())[0], 1u);

    h.key_down(Key::LeftCtrl);
    h.step();
    tap(Key::Z);
    h.key_up(Key::LeftCtrl);
    h.step();
    EXPECT_TRUE(scene().placed.empty());
}

TEST_F(MoveUi, EscapeAndASecondaryClickCancelWithoutAnEntryOrAChange) {
    scene().placed = {box(0.6f, 0.6f, 0.6f, 0.0f, -4.0f, 0.0f)};
    scene().placed[0].selected = true;
    h.step();
    const case_::CaseScene before = scene();
    for (const bool escape : {true, false}) {
        hover(floor_point(0.0f, 1.0f));
        tap(Key::N);
        ASSERT_TRUE(move().moving.has_value());
        hover(floor_point(0.5f, 2.0f));
        if (escape) {
            tap(Key::Escape);
        } else {
            const glm::vec2 p = h.res<engine::MouseInput>().position;
            h.click(p.x, p.y, engine::MouseButton::Right);
            h.step(2);
        }
        EXPECT_FALSE(move().moving.has_value());
        EXPECT_EQ(scene(), before) << (escape ? "Escape" : "secondary click");
        h.step();
        EXPECT_TRUE(history().undo.empty());
    }
}

// A move started by a key and an Enter of the same frame must not place at once.
TEST_F(MoveUi, AnEnterInTheFrameThatStartsTheMoveDoesNotPlaceIt) {
    hover(floor_point(0.0f, 1.0f));
    h.key_down(Key::N);
    h.key_down(Key::Enter);
    h.step();
    h.key_up(Key::N);
    h.key_up(Key::Enter);
    h.step();
    ASSERT_TRUE(move().moving.has_value());
    hover(floor_point(0.0f, 1.5f), 2);
    tap(Key::Enter);
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_EQ(scene().placed.size(), 1u);
}

TEST_F(MoveUi, MMovesTheSelectionAndLosingFocusPutsItAllBack) {
    const auto t = truck0();
    scene().placed = {box(0.6f, 0.6f, 0.6f, t.x - 0.6f, t.y - 4.0f, t.z), box(0.6f, 0.6f, 0.6f, t.x, t.y - 4.0f, t.z),
                      box(0.6f, 0.6f, 0.6f, t.x + 0.6f, t.y - 4.0f, t.z)};
    for (auto& c : scene().placed) c.selected = true;
    h.step();
    const case_::CaseScene before = scene();
    hover(floor_point(0.0f, -4.0f));
    tap(Key::M);
    ASSERT_TRUE(move().moving.has_value());
    EXPECT_EQ(move().moving->followers.size(), 2u);
    hover(floor_point(0.0f, 2.0f));
    EXPECT_GT(scene().placed[1].position.y, t.y);
    EXPECT_EQ(status_text().rfind("Move group: ", 0), 0u) << status_text();

    h.set_focused(false);
    h.step();
    h.set_focused(true);
    h.step();
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_EQ(scene().placed, before.placed);

    // Again, and this time placed: event 2 and a "Move cases" entry.
    hover(floor_point(0.0f, -4.0f));
    tap(Key::M);
    hover(floor_point(0.0f, 3.0f));
    tap(Key::Enter);
    h.step();
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_NEAR(scene().placed[0].position.x - scene().placed[1].position.x, -0.6f, 1e-4f);
    ASSERT_EQ(history().undo.size(), 1u);
    EXPECT_EQ(history().undo[0].label, "Move cases");
    EXPECT_EQ(tutorial::event_counts(gui())[2], 1u);
}

TEST_F(MoveUi, CtrlZDuringAMoveTakesItBackAndCtrlYLetsItRun) {
    scene().placed = {box(0.6f, 0.6f, 0.6f, 0.0f, -4.0f, 0.0f)};
    scene().placed[0].selected = true;
    h.step();
    const case_::CaseScene before = scene();
    hover(floor_point(0.0f, -4.0f));
    tap(Key::M);
    hover(floor_point(0.0f, 1.0f));
    ASSERT_TRUE(move().moving.has_value());
    h.key_down(Key::LeftCtrl);
    h.step();
    tap(Key::Y);
    EXPECT_TRUE(move().moving.has_value());
    tap(Key::Z);
    h.key_up(Key::LeftCtrl);
    h.step();
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_EQ(scene().placed, before.placed);
    EXPECT_TRUE(history().undo.empty());
}

TEST_F(MoveUi, MWithShiftHeldDoesNotStartAMove) {
    scene().placed = {box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.0f)};
    scene().placed[0].selected = true;
    hover(floor_point(0.0f, 0.0f));
    h.key_down(Key::LeftShift);
    h.step();
    tap(Key::M);
    h.key_up(Key::LeftShift);
    h.step();
    EXPECT_FALSE(move().moving.has_value());
}

TEST_F(MoveUi, CCopiesTheSelectionAndThePackModeCopyCancelPutsTheWaitingCasesBack) {
    const auto t = truck0();
    case_::CaseRecord kind = box(0.6f, 0.6f, 0.6f, t.x, t.y - 4.0f, t.z);
    case_::CaseRecord other = box(0.5f, 0.5f, 0.5f);
    scene().placed = {kind, kind};
    scene().placed[1].position.x += 0.6f;
    for (auto& c : scene().placed) c.selected = true;
    scene().pack_mode = true;
    case_::CaseRecord waiting_a = kind, waiting_b = kind;
    waiting_a.category = "Audio";
    waiting_b.category = "Lights";
    scene().waiting = {other, waiting_a, other, waiting_b};
    h.step();
    const case_::CaseScene before = scene();

    hover(floor_point(0.0f, 2.0f));
    tap(Key::C);
    ASSERT_TRUE(move().moving.has_value());
    ASSERT_EQ(scene().placed.size(), 4u);
    EXPECT_EQ(scene().waiting, (std::vector<case_::CaseRecord>{other, other}));
    EXPECT_EQ(scene().placed[2].category, "Audio");
    EXPECT_EQ(scene().placed[3].category, "Lights");
    EXPECT_FALSE(scene().placed[0].selected);
    EXPECT_TRUE(scene().placed[2].selected && scene().placed[3].selected);
    hover(floor_point(0.0f, 3.0f));
    tap(Key::Escape);
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_EQ(scene().waiting, before.waiting);
    EXPECT_EQ(scene().placed, before.placed);

    // With only one waiting case of the kind nothing is copied at all.
    scene().waiting = {other, waiting_a};
    h.step();
    tap(Key::C);
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_EQ(scene().placed.size(), 2u);
    EXPECT_EQ(scene().waiting.size(), 2u);

    // Placing a copy in Pack mode counts events 0 and 4 and publishes the lead.
    scene().waiting = {waiting_a, waiting_b};
    h.step();
    tap(Key::C);
    ASSERT_TRUE(move().moving.has_value());
    hover(floor_point(0.0f, 3.0f));
    tap(Key::Enter);
    h.step();
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_EQ(tutorial::event_counts(gui())[0], 1u);
    EXPECT_EQ(tutorial::event_counts(gui())[4], 1u);
    const auto published = snapped_move::last_placed_waiting_case(gui());
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(published->category, "Audio");
}

TEST_F(MoveUi, ARotationKeyTurnsALoneLeadOnlyWhenItStillFits) {
    hover(floor_point(0.0f, 2.0f));
    tap(Key::N);
    ASSERT_TRUE(move().moving.has_value());
    const glm::vec3 e0 = case_::case_footprint(scene().placed[0]);
    tap(Key::A);
    const glm::vec3 e1 = case_::case_footprint(scene().placed[0]);
    EXPECT_FLOAT_EQ(e1.x, e0.y);
    EXPECT_FLOAT_EQ(e1.y, e0.x);
    tap(Key::A);
    EXPECT_EQ(case_::case_footprint(scene().placed[0]), e0);
    tap(Key::E);  // a tip about Y swaps the X and Z extents
    const glm::vec3 e2 = case_::case_footprint(scene().placed[0]);
    EXPECT_FLOAT_EQ(e2.x, e0.z);
    EXPECT_FLOAT_EQ(e2.z, e0.x);
    tap(Key::Escape);

    // A group of two cannot be turned.
    scene().placed = {box(0.6f, 0.3f, 0.6f, 0.0f, -1.0f, 0.0f), box(0.6f, 0.3f, 0.6f, 0.0f, -0.5f, 0.0f)};
    for (auto& c : scene().placed) c.selected = true;
    hover(floor_point(0.0f, -1.0f));
    tap(Key::M);
    ASSERT_TRUE(move().moving.has_value());
    tap(Key::A);
    for (const auto& c : scene().placed) EXPECT_EQ(c.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    tap(Key::Escape);

    // A case longer than the truck is wide cannot be turned across it.
    scene().placed = {box(0.6f, 3.0f, 0.6f, 0.0f, 0.0f, 0.0f)};
    scene().placed[0].selected = true;
    hover(floor_point(0.0f, 0.0f));
    tap(Key::M);
    ASSERT_TRUE(move().moving.has_value());
    const glm::quat r = scene().placed[0].rotation;
    tap(Key::A);
    EXPECT_EQ(scene().placed[0].rotation, r);
}

TEST_F(MoveUi, AltShowsTheWholeRowAndPlacingAddsItsCopies) {
    hover(floor_point(-1.0f, 0.0f));
    tap(Key::N);
    ASSERT_TRUE(move().moving.has_value());
    // Near the -X wall the case snaps flush against it.
    hover(floor_point(-truck0().width * 0.5f + 0.35f, 0.5f));
    const float left = scene().placed[0].position.x - case_::case_footprint(scene().placed[0]).x * 0.5f;
    EXPECT_NEAR(left, truck0().x - truck0().width * 0.5f, 1e-3f);
    h.key_down(Key::LeftAlt);
    h.step(2);
    EXPECT_EQ(status_text(), "Move case: Whole row \u00b7 4 cases \u00b7 click to place");
    h.key_down(Key::LeftShift);
    h.step();
    EXPECT_EQ(status_text().rfind("Move case: Flood toward door \u00b7 ", 0), 0u) << status_text();
    h.key_up(Key::LeftShift);
    h.step();
    tap(Key::Enter);
    h.key_up(Key::LeftAlt);
    h.step();
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_EQ(scene().placed.size(), 4u);
    for (const auto& c : scene().placed) EXPECT_TRUE(case_::case_in_truck(c, truck0()));
}

// In Pack mode the row holds no more copies than there are waiting cases
// of the kind; placing it takes them out of the waiting list.
TEST_F(MoveUi, APackModeRowIsLimitedByTheWaitingCases) {
    const auto t = truck0();
    const case_::CaseRecord kind = box(0.3f, 0.6f, 0.6f, t.x - t.width * 0.5f + 0.15f, t.y - 3.0f, t.z);
    scene().placed = {kind};
    scene().placed[0].selected = true;
    scene().pack_mode = true;
    scene().waiting = {kind, kind, kind, kind};
    h.step();
    hover(floor_point(-t.width * 0.5f + 0.3f, 2.0f));
    tap(Key::C);
    ASSERT_TRUE(move().moving.has_value());
    EXPECT_EQ(scene().waiting.size(), 3u);
    hover(floor_point(-t.width * 0.5f + 0.25f, 2.0f));
    h.key_down(Key::LeftAlt);
    h.step(2);
    EXPECT_EQ(status_text(), "Move case: Whole row \u00b7 4 cases \u00b7 click to place");
    tap(Key::Enter);
    h.key_up(Key::LeftAlt);
    h.step();
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_EQ(scene().placed.size(), 5u);
    EXPECT_TRUE(scene().waiting.empty());
}

// A case twice as long as the top it is aimed onto, its centre a little
// inside either edge of that top: it rests there, overhanging the edge, and
// goes where the pointer aims it in the top, isometric and side views, even
// though the snap that aligns its end with the top's end would put its
// centre on the edge. A centre short of the margin rests nowhere on the
// top, and the case goes elsewhere, standing.
TEST_F(MoveUi, ALongCaseAimedOffCentreOntoAShorterTopStaysWhereItIsAimed) {
    const case_::TruckRecord t = truck0();
    const glm::vec3 under = floor_point(0.0f, 1.0f);  // the short case's footprint centre
    const float top = t.z + 0.3f;
    const struct {
        const char* name;
        std::uint8_t preset;
        bool side;  // an upright drag plane: the pointer aims the long case's centre
    } views[] = {{"Top", 4}, {"Isometric", 6}, {"Left", 2}};
    const struct {
        float inset;  // of the long case's centre inside the short top's edge, m
        bool rests_there;
    } aims[] = {{0.01f, true}, {0.05f, true}, {0.1f, true}, {0.2f, true}, {0.005f, false}};
    for (const auto& view : views) {
        harness::show_view(h, view.preset);
        for (const float edge : {-1.0f, 1.0f}) {
            for (const auto& aim : aims) {
                SCOPED_TRACE(std::string(view.name) + (edge < 0.0f ? ", low edge, " : ", high edge, ") +
                             std::to_string(aim.inset) + " m inside");
                scene().placed = {box(0.6f, 0.6f, 0.3f, under.x, under.y, t.z),
                                  box(0.6f, 1.2f, 0.3f, under.x, under.y - 3.0f, t.z)};
                for (auto& c : scene().placed) c.casters = false;
                scene().placed[1].selected = true;
                h.step(2);
                hover(scene().placed[1].position + glm::vec3(0.0f, 0.0f, 0.15f));
                tap(Key::M);
                ASSERT_TRUE(move().moving.has_value());
                const float y = under.y + edge * (0.3f - aim.inset);
                hover({under.x, y, view.side ? top + 0.15f : top});
                hover({under.x, y, view.side ? top + 0.15f : top}, 1);
                tap(Key::Enter);
                ASSERT_FALSE(move().moving.has_value()) << status_text();
                const glm::vec3 p = scene().placed[1].position;
                EXPECT_TRUE(case_support::case_rests(scene(), 1)) << p.x << ", " << p.y << ", " << p.z;
                const bool on_top =
                    std::fabs(p.z - top) < 1e-4f && std::fabs(p.x - under.x) < 1e-3f && std::fabs(p.y - y) < 1e-3f;
                EXPECT_EQ(on_top, aim.rests_there) << p.x << ", " << p.y << ", " << p.z;
            }
        }
    }
}

// With the truck floor above z = 0 the case still lands under the pointer.
TEST_F(MoveUi, OnARaisedTruckFloorTheCaseLiesUnderThePointer) {
    scene().truck_set.trucks[0].z = 1.0f;
    h.step(3);
    hover(floor_point(0.0f, 0.0f));
    tap(Key::N);
    const glm::vec3 aim = floor_point(0.3f, 2.5f);
    hover(aim);
    hover(aim, 1);
    ASSERT_TRUE(move().moving.has_value());
    const glm::vec3 p = scene().placed[0].position;
    EXPECT_NEAR(p.z, 1.0f, 1e-4f);
    EXPECT_NEAR(p.x, aim.x, 0.05f);
    EXPECT_NEAR(p.y, aim.y, 0.05f);
}

TEST_F(MoveUi, ALiftedLoadBarIsReslottedOrTheMoveIsSlotBlocked) {
    const auto t = truck0();
    scene().placed = {box(0.6f, 0.6f, 0.6f, t.x, t.y - 4.0f, t.z)};
    scene().placed[0].selected = true;
    scene().bars = {{0, 3, 100}, {0, 3, 110}};
    scene().selected_bars = {0};
    h.step();
    hover(floor_point(0.0f, -4.0f));
    tap(Key::M);
    ASSERT_TRUE(move().moving.has_value());
    EXPECT_EQ(scene().bars.size(), 1u);
    EXPECT_TRUE(scene().selected_bars.empty());
    ASSERT_EQ(move().moving->lifted_bars.size(), 1u);

    // Moved by ten slots the lifted bar would land on the bar in slot 110.
    const float pitch = 0.0508f;
    hover(floor_point(0.0f, -4.0f + 10.0f * pitch));
    hover(floor_point(0.0f, -4.0f + 10.0f * pitch), 1);
    ASSERT_TRUE(move().moving.has_value());
    ASSERT_NEAR(scene().placed[0].position.y, t.y - 4.0f + 10.0f * pitch, 0.01f);
    EXPECT_EQ(status_text(), "Move case: Slot blocked");
    EXPECT_TRUE(move().moving->blocked);
    tap(Key::Enter);
    EXPECT_TRUE(move().moving.has_value());  // a blocked place is ignored

    hover(floor_point(0.0f, 1.0f));
    tap(Key::Enter);
    h.step();
    ASSERT_FALSE(move().moving.has_value());
    ASSERT_EQ(scene().bars.size(), 2u);
    EXPECT_EQ(scene().selected_bars, (std::vector<std::uint64_t>{1}));
    const case_::LoadBar moved = scene().bars[1];
    EXPECT_EQ(moved.track, 3u);
    EXPECT_GT(moved.slot, 100u + 50u);
}

// A copy made with the pointer over the side panel stays on what it copies,
// shown blocked, until the pointer comes back over the 3D view.
TEST_F(MoveUi, ACopyMadeOverThePanelWaitsOnItsOriginalBlocked) {
    scene().placed = {box(0.6f, 0.6f, 0.6f, 0.0f, -4.0f, 0.0f)};
    scene().placed[0].selected = true;
    h.move_pointer(1100, 600);
    h.step(3);
    EXPECT_TRUE(gui().wants_pointer);
    tap(Key::C);
    h.step(3);
    ASSERT_TRUE(move().moving.has_value());
    EXPECT_EQ(scene().placed[1].position, scene().placed[0].position);
    EXPECT_TRUE(move().moving->blocked);
}

// M with the pointer held still, then Enter or Escape, in every view: the
// load is left as it stood, to the bit, whatever bars, barriers or decks
// stand around it, and no undo entry is recorded.
TEST_F(MoveUi, AMoveHeldStillLeavesTheLoadAsItStoodInEveryView) {
    const case_::TruckRecord t = truck0();
    const float y10 = load_bar::slot_y(t, 10), y40 = load_bar::slot_y(t, 40);
    struct Load {
        const char* what;
        std::vector<case_::CaseRecord> placed;  // all of them selected; the first leads
        std::vector<case_::LoadBar> bars;
        std::vector<std::uint64_t> selected_bars;
    };
    const Load loads[] = {
        {"a deck case on three bars, with one of them",
         {box(0.6f, 1.574f, 0.5f, 0.0f, (y10 + y40) * 0.5f, load_bar::deck_level(t, 0))},
         {{0, 0, 10}, {0, 0, 25}, {0, 0, 40}},
         {2}},
        // The bar move let the lone bar over it, as its beam clears the case.
        {"a low floor case under a lone bar",
         {box(0.6f, 0.6f, 0.5f, 0.3f, load_bar::slot_y(t, 100), 0.0f)},
         {{0, 1, 100}},
         {}},
        // Positions whose offsets from the lead do not add back exactly.
        {"three cases at odd places and a bar",
         {box(0.61f, 0.53f, 0.47f, 0.1234567f, -3.2109876f, 0.0f), box(0.4f, 0.4f, 0.4f, -0.7654321f, 2.3456789f, 0.0f),
          box(0.5f, 0.5f, 0.5f, 0.876543f, 5.4321098f, 0.0f)},
         {{0, 0, 30}, {0, 0, 60}},
         {1}},
    };
    const struct {
        const char* name;
        std::uint8_t preset;
    } views[] = {{"Top", 4}, {"Front", 0}, {"Left", 2}, {"Isometric", 6}};
    for (const auto& view : views) {
        harness::show_view(h, view.preset);
        for (const Load& load : loads) {
            for (const Key end : {Key::Enter, Key::Escape}) {
                SCOPED_TRACE(std::string(view.name) + ", " + load.what + (end == Key::Enter ? ", Enter" : ", Escape"));
                scene().placed = load.placed;
                for (auto& c : scene().placed) c.selected = true;
                scene().bars = load.bars;
                scene().selected_bars = load.selected_bars;
                h.step(2);
                const case_::CaseScene before = scene();
                const std::size_t entries = history().undo.size();
                const case_::CaseRecord& lead = before.placed[0];
                hover(lead.position + glm::vec3(0.0f, 0.0f, case_::case_footprint(lead).z * 0.5f));
                tap(Key::M);
                ASSERT_TRUE(move().moving.has_value());
                tap(end);
                EXPECT_FALSE(move().moving.has_value()) << status_text();
                EXPECT_EQ(scene().placed, before.placed);
                EXPECT_EQ(scene().bars, before.bars);
                EXPECT_EQ(scene().selected_bars, before.selected_bars);
                EXPECT_EQ(history().undo.size(), entries);
                if (move().moving) tap(Key::Escape);
            }
        }
    }
}

// M with the pointer over a panel leaves the load where it stood, and Enter
// there places it as it stood; once the pointer has taken the load away,
// Enter over the panel no longer places it.
TEST_F(MoveUi, EnterOverAPanelPlacesAMoveOnlyWhereItBegan) {
    const case_::TruckRecord t = truck0();
    scene().placed = {box(0.6f, 0.6f, 0.5f, 0.3f, load_bar::slot_y(t, 100), 0.0f)};
    scene().placed[0].selected = true;
    scene().bars = {{0, 1, 100}, {0, 0, 30}};
    scene().selected_bars = {1};
    h.move_pointer(1100, 600);
    h.step(3);
    ASSERT_TRUE(gui().wants_pointer);
    const case_::CaseScene before = scene();
    const std::size_t entries = history().undo.size();
    tap(Key::M);
    ASSERT_TRUE(move().moving.has_value());
    h.step(2);
    tap(Key::Enter);
    EXPECT_FALSE(move().moving.has_value()) << status_text();
    EXPECT_EQ(scene().placed, before.placed);
    EXPECT_EQ(scene().bars, before.bars);
    EXPECT_EQ(scene().selected_bars, before.selected_bars);
    EXPECT_EQ(history().undo.size(), entries);

    tap(Key::M);
    ASSERT_TRUE(move().moving.has_value());
    hover(floor_point(-0.3f, 2.0f));
    hover(floor_point(-0.3f, 2.0f), 1);
    ASSERT_NE(scene().placed[0].position, before.placed[0].position);
    h.move_pointer(1100, 600);
    h.step(2);
    tap(Key::Enter);
    EXPECT_TRUE(move().moving.has_value());
    tap(Key::Escape);
    EXPECT_FALSE(move().moving.has_value());
    EXPECT_EQ(scene().placed, before.placed);
}

}  // namespace snapped_move_ui_test
