// Adding and moving load bars: the target resolution against cases, the
// start of a move, and the bar move and the bar gizmo through the real main
// UI pass with injected pointer and keys.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "document/history.hpp"
#include "interaction/load_bar.hpp"
#include "interaction/translation.hpp"
#include "kit/status.hpp"
#include "model/case_records.hpp"
#include "model/case_support.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"

namespace load_bar_move_test {

using case_::LoadBar;
using engine::Key;
using engine::MouseButton;
using harness::Harness;
using load_bar::BarMoveState;
using test_scene::box;

// A point over the side panel "case_pane" in a 1280 x 800 window.
constexpr glm::vec2 kOverSidePanel{1100.0f, 400.0f};

// A 1 m high case 0.8 m wide standing on the floor 2.5 to 3.5 m from the
// doors of the default truck: it crosses tracks 0 and 1, not tracks 2 and 3.
// A beam clears it at slot 47 and below (its far face 2.4634 m from the
// doors) and at slot 69 and above (its near face 3.5302 m).
case_::CaseRecord case_across_tracks_0_and_1(const case_::TruckRecord& t) {
    return box(0.8f, 1.0f, 1.0f, t.x, t.y - t.length / 2.0f + 3.0f, t.z);
}
constexpr std::uint64_t kLastSlotBeforeCase = 47;
constexpr std::uint64_t kFirstSlotAfterCase = 69;

TEST(BarTarget, ChangesTrackWhereItFitsThenSlidesUntilACaseIsInTheWay) {
    case_::CaseScene scene = case_::default_scene();
    scene.placed = {case_across_tracks_0_and_1(scene.truck_set.trucks[0])};
    struct Row {
        const char* what;
        LoadBar current;
        LoadBar target;
        LoadBar expected;
    };
    const Row rows[] = {
        {"along a free stretch", {0, 0, 0}, {0, 0, 20}, {0, 0, 20}},
        {"towards the doors past the case", {0, 0, 100}, {0, 0, 10}, {0, 0, kFirstSlotAfterCase}},
        {"away from the doors up to the case", {0, 0, 0}, {0, 0, 100}, {0, 0, kLastSlotBeforeCase}},
        {"up over the case, then along", {0, 0, 40}, {0, 2, 100}, {0, 2, 100}},
        {"present slot blocked on the target track: a jump", {0, 2, 55}, {0, 0, 100}, {0, 0, 100}},
        {"present slot and target both blocked: stays", {0, 2, 55}, {0, 1, 60}, {0, 2, 55}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(load_bar::resolve_bar_target(scene, row.current, row.target), row.expected) << row.what;
    }
}

TEST(BarMoveStart, NeedsAFreeSlotForANewBarAndASingleSelectedBarToMove) {
    case_::CaseScene scene = case_::default_scene();
    load_bar::BarMove move;

    // A truck too short for any slot to be clear of a case that fills it.
    case_::CaseScene full = scene;
    full.truck_set.trucks[0].length = 1.0f;
    full.placed = {box(2.472f, 1.0f, 2.936f, 0.0f, 0.0f, 0.0f)};
    const case_::CaseScene full_before = full;
    EXPECT_FALSE(load_bar::add_load_bar(move, full, true, 7));
    EXPECT_EQ(full, full_before);
    EXPECT_FALSE(move.moving());

    // Nothing selected, two bars, or a case besides the bar: no move.
    scene.bars = {{0, 0, 10}, {0, 0, 20}};
    for (const auto& [bars, case_selected] :
         std::vector<std::pair<std::vector<std::uint64_t>, bool>>{{{}, false}, {{0, 1}, false}, {{0}, true}}) {
        case_::CaseScene s = scene;
        s.selected_bars = bars;
        case_::CaseRecord c = box(0.5f, 0.5f, 0.5f, 0.0f, 3.0f, 0.0f);
        c.selected = case_selected;
        s.placed = {c};
        const case_::CaseScene before = s;
        EXPECT_FALSE(load_bar::add_load_bar(move, s, false, 7));
        EXPECT_EQ(s, before);
    }

    // One bar selected: it is moved; the truck selection goes.
    scene.selected_bars = {1};
    scene.truck_set.selected_truck = 0;
    const case_::CaseScene before = scene;
    ASSERT_TRUE(load_bar::add_load_bar(move, scene, false, 7));
    EXPECT_EQ(move.bar, 1u);
    EXPECT_EQ(move.start_pass, 7u);
    EXPECT_EQ(move.state, BarMoveState::Moving);
    EXPECT_TRUE(move.in_progress && move.pointer_used);
    ASSERT_TRUE(move.snapshot);
    EXPECT_EQ(*move.snapshot, before);
    EXPECT_FALSE(scene.truck_set.selected_truck);
    EXPECT_EQ(scene.selected_bars, std::vector<std::uint64_t>{1});
}

class BarMoveUi : public ::testing::Test {
public:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(30);  // let the camera settle
    }

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    case_::TruckRecord truck0() { return scene().truck_set.trucks[0]; }
    load_bar::BarMove& move() { return h.res<load_bar::BarMove>(); }
    std::size_t undo_count() { return h.res<history::History>().undo.size(); }
    const status::StatusLine& status_line() {
        const auto* line = h.res<engine::GuiState>().memory.get<status::StatusLine>(status::kStatusLineId);
        EXPECT_TRUE(line);
        static const status::StatusLine none;
        return line ? *line : none;
    }

    view::ViewCamera cam() {
        const auto c = view::find_view_camera(h.world());
        EXPECT_TRUE(c.has_value());
        return *c;
    }
    glm::vec2 on_screen(glm::vec3 p) {
        const auto c = cam();
        return c.camera->world_to_viewport(c.transform->matrix, p).value_or(glm::vec2(NAN));
    }
    // The middle of a bar position on screen.
    glm::vec2 bar_point(const LoadBar& bar) {
        const case_::TruckRecord t = scene().truck_set.trucks[bar.truck];
        return on_screen({t.x, load_bar::slot_y(t, bar.slot), t.z + load_bar::track_height(bar.track)});
    }
    // Two frames: after a jump off a panel the toolkit reports the pointer
    // over the panel for one more frame.
    void move_to(glm::vec2 p) {
        h.move_pointer(p.x, p.y);
        h.step(2);
    }
    // The gizmo handles of bar `index` on screen.
    std::vector<translation::Handle> bar_handles(std::uint64_t index, std::span<const std::size_t> axes) {
        const auto c = cam();
        const case_::CaseRecord proxy = load_bar::bar_proxy_record(truck0(), scene().bars[index]);
        const glm::vec3 origin = translation::gizmo_origin(proxy);
        const glm::vec2 o = on_screen(origin);
        const glm::vec3 right = glm::normalize(glm::vec3(c.transform->matrix[0]));
        const float scale = glm::length(on_screen(origin + right) - o);
        return translation::handle_screen_points(axes, origin, translation::kHandleLength / scale, *c.camera,
                                                 *c.transform, o);
    }
    static glm::vec2 grip(const translation::Handle& hnd) { return hnd.start + (hnd.end - hnd.start) * 0.7f; }
    static translation::Handle find(const std::vector<translation::Handle>& hs, std::size_t axis) {
        for (const auto& hnd : hs)
            if (hnd.axis == axis) return hnd;
        ADD_FAILURE() << "no handle " << axis;
        return translation::Handle{};
    }
    // Presses at `from` and drags to `to` in four steps, without releasing.
    void drag(glm::vec2 from, glm::vec2 to) {
        move_to(from);
        h.press();
        h.step();
        for (int k = 1; k <= 4; ++k) move_to(from + (to - from) * (static_cast<float>(k) / 4.0f));
    }
    // Load bars 10 and 20 of track 0 in the default truck, their deck
    // carrying a case 0.8 m deep centred between them.
    void loaded_deck() {
        const case_::TruckRecord t = truck0();
        scene().bars = {{0, 0, 10}, {0, 0, 20}};
        const float mid = (load_bar::slot_y(t, 10) + load_bar::slot_y(t, 20)) / 2.0f;
        scene().placed = {box(0.6f, 0.8f, 0.5f, t.x, mid, load_bar::deck_level(t, 0))};
        scene().selected_bars = {1};
        ASSERT_TRUE(case_support::case_rests(scene(), 0));
    }

    // "New load bar" with the pointer resting over the side panel.
    void new_bar() {
        move_to(kOverSidePanel);
        h.tap(Key::B);
    }

    Harness h;
};

TEST_F(BarMoveUi, NewBarsLandInSlotZeroThenSlotOneAndFormADeck) {
    const std::size_t entries = undo_count();
    new_bar();
    ASSERT_EQ(scene().bars, (std::vector<LoadBar>{{0, 0, 0}}));
    EXPECT_TRUE(move().moving());
    EXPECT_EQ(scene().selected_bars, std::vector<std::uint64_t>{0});
    EXPECT_EQ(status_line().title, "Load bar");
    EXPECT_EQ(status_line().message, "Ready to place");
    EXPECT_EQ(status_line().hint, "Move to an e-track slot | Click/Enter: place | Escape: cancel");

    h.tap(Key::Enter);  // over the side panel: Enter still places
    EXPECT_FALSE(move().moving());
    EXPECT_FALSE(move().snapshot);
    ASSERT_EQ(undo_count(), entries + 1);
    EXPECT_EQ(h.res<history::History>().undo.back().label, "Add load bar");

    new_bar();
    h.tap(Key::Enter);
    ASSERT_EQ(scene().bars, (std::vector<LoadBar>{{0, 0, 0}, {0, 0, 1}}));
    EXPECT_EQ(undo_count(), entries + 2);
    EXPECT_TRUE(load_bar::is_deck_bar(scene(), scene().bars[0]));
    EXPECT_TRUE(load_bar::is_deck_bar(scene(), scene().bars[1]));
}

TEST_F(BarMoveUi, AClickOverThePanelDoesNotPlaceAndNeitherDoesTheStartingClick) {
    new_bar();
    h.click(kOverSidePanel.x, kOverSidePanel.y);
    EXPECT_TRUE(move().moving()) << "a click over the side panel";

    h.tap(Key::Escape);
    ASSERT_FALSE(move().moving());
    // The press that starts the move (here B in the same frame) is not its
    // placing click; the next click over the view is.
    const glm::vec2 p = bar_point({0, 0, 30});
    move_to(p);
    h.key_down(Key::B);
    h.press();
    h.step();
    h.key_up(Key::B);
    h.release();
    h.step();
    ASSERT_TRUE(move().moving());
    EXPECT_EQ(scene().bars.back(), (LoadBar{0, 0, 30})) << "it follows the pointer at once";
    h.click(p.x, p.y);
    EXPECT_FALSE(move().moving());
    EXPECT_EQ(scene().bars.back(), (LoadBar{0, 0, 30}));

    // The tool bar's "New load bar" button: its click starts the move and
    // does not place the bar.
    h.tap(Key::Escape);
    ASSERT_FALSE(move().moving());
    const glm::vec2 button{16.0f + 22.0f, 400.0f + 2 * 56.0f};
    h.click(button.x, button.y);
    h.step();
    EXPECT_TRUE(move().moving());
    EXPECT_EQ(scene().bars.size(), 2u);

    // A click with Shift held does not place.
    h.tap(Key::Escape);
    new_bar();
    move_to(bar_point({0, 0, 60}));
    h.key_down(Key::LeftShift);
    h.click(bar_point({0, 0, 60}).x, bar_point({0, 0, 60}).y);
    h.key_up(Key::LeftShift);
    h.step();
    EXPECT_TRUE(move().moving());
}

TEST_F(BarMoveUi, AnOccupiedSlotIsBlockedAndCannotBePlaced) {
    scene().bars = {{0, 0, 5}};
    h.step();
    new_bar();
    ASSERT_EQ(scene().bars.back(), (LoadBar{0, 0, 0}));
    move_to(bar_point({0, 0, 5}));
    EXPECT_EQ(scene().bars.back(), (LoadBar{0, 0, 5}));
    EXPECT_EQ(status_line().message, "Slot blocked");
    h.tap(Key::Enter);
    h.click(bar_point({0, 0, 5}).x, bar_point({0, 0, 5}).y);
    EXPECT_TRUE(move().moving());
    EXPECT_EQ(status_line().message, "Slot blocked");

    move_to(bar_point({0, 0, 8}));
    EXPECT_EQ(status_line().message, "Ready to place");
    h.tap(Key::Enter);
    EXPECT_FALSE(move().moving());
    EXPECT_EQ(scene().bars, (std::vector<LoadBar>{{0, 0, 5}, {0, 0, 8}}));
}

TEST_F(BarMoveUi, MovingPastACaseStopsBeforeItUnlessTheTrackIsAboveIt) {
    scene().placed = {case_across_tracks_0_and_1(truck0())};
    h.step();
    new_bar();
    ASSERT_EQ(scene().bars.back(), (LoadBar{0, 0, 0}));
    move_to(bar_point({0, 0, 100}));
    EXPECT_EQ(scene().bars.back(), (LoadBar{0, 0, kLastSlotBeforeCase}));
    EXPECT_EQ(status_line().message, "Ready to place");
    move_to(bar_point({0, 2, 100}));
    EXPECT_EQ(scene().bars.back(), (LoadBar{0, 2, 100}));
    h.click(bar_point({0, 2, 100}).x, bar_point({0, 2, 100}).y);
    EXPECT_FALSE(move().moving());
    EXPECT_EQ(scene().bars.back(), (LoadBar{0, 2, 100}));
}

TEST_F(BarMoveUi, ACancelLeavesTheDocumentAsItWas) {
    struct Row {
        const char* what;
        std::function<void(Harness&)> cancel;
    };
    const Row rows[] = {
        {"Escape", [](Harness& app) { app.tap(Key::Escape); }},
        {"secondary press",
         [](Harness& app) {
             app.press(MouseButton::Right);
             app.step();
             app.release(MouseButton::Right);
             app.step();
         }},
        {"focus lost",
         [](Harness& app) {
             app.set_focused(false);
             app.step();
             app.set_focused(true);
             app.step();
         }},
    };
    case_::CaseRecord selected_case = box(0.6f, 0.6f, 0.6f, truck0().x, truck0().y + 3.0f, truck0().z);
    selected_case.selected = true;
    scene().placed = {selected_case};
    scene().bars = {{0, 1, 12}};
    h.step();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const case_::CaseScene before = scene();
        const std::size_t entries = undo_count();
        new_bar();
        move_to(bar_point({0, 0, 40}));
        move_to(bar_point({0, 1, 80}));
        ASSERT_EQ(scene().bars.size(), 2u);
        ASSERT_NE(scene().bars.back(), (LoadBar{0, 0, 0}));
        row.cancel(h);
        EXPECT_FALSE(move().moving());
        EXPECT_FALSE(move().snapshot);
        EXPECT_EQ(scene(), before) << "the new bar is gone and the case selected again";
        h.step(2);
        EXPECT_EQ(undo_count(), entries);
    }
}

// Sliding one bar of a loaded deck away would leave its case on one bar.
TEST_F(BarMoveUi, MoveSelectedCannotPlaceABarWhereItsCaseWouldRestOnOneBar) {
    loaded_deck();
    h.step();
    move_to(kOverSidePanel);
    h.tap(Key::M);  // Move selected
    ASSERT_TRUE(move().moving());
    move_to(bar_point({0, 0, 60}));
    ASSERT_EQ(scene().bars[1], (LoadBar{0, 0, 60}));
    EXPECT_EQ(status_line().message, "Slot blocked");
    // The moved bar's outline says the same as the status line.
    const auto outlined_in = [&](const glm::vec3& colour) {
        int n = 0;
        for (const auto& line : h.res<engine::LineGroups>().group("SelectionOutline").lines)
            n += glm::vec3(line.srgba) == colour;
        return n;
    };
    EXPECT_GT(outlined_in(load_bar::kBlockedColour), 0);
    EXPECT_EQ(outlined_in(load_bar::kPlaceableColour), 0);
    h.tap(Key::Enter);
    EXPECT_TRUE(move().moving()) << "a blocked slot is not placed";

    move_to(bar_point({0, 0, 22}));  // still under the case
    EXPECT_EQ(status_line().message, "Ready to place");
    EXPECT_GT(outlined_in(load_bar::kPlaceableColour), 0);
    EXPECT_EQ(outlined_in(load_bar::kBlockedColour), 0);
    h.tap(Key::Enter);
    EXPECT_FALSE(move().moving());
    EXPECT_EQ(scene().bars[1], (LoadBar{0, 0, 22}));
    EXPECT_TRUE(case_support::case_rests(scene(), 0));
}

TEST_F(BarMoveUi, TheBarGizmoDoesNotDragADeckFromUnderItsCase) {
    loaded_deck();
    h.step(2);
    const auto y = find(bar_handles(1, load_bar::kBarAxes), 1);
    drag(grip(y), grip(y) + glm::normalize(y.axis_screen) * 60.0f);  // well past the case
    h.release();
    h.step(2);
    EXPECT_TRUE(case_support::case_rests(scene(), 0)) << "bar at slot " << scene().bars[1].slot;
    EXPECT_LE(scene().bars[1].slot, 23u);

    // Dragged the other way, towards the case's centre, it moves.
    const auto back = find(bar_handles(1, load_bar::kBarAxes), 1);
    drag(grip(back), grip(back) - glm::normalize(back.axis_screen) * 10.0f);
    h.release();
    h.step(2);
    EXPECT_LT(scene().bars[1].slot, 20u);
    EXPECT_TRUE(case_support::case_rests(scene(), 0));

    // Up to another track: the deck would keep one bar.
    const auto z = find(bar_handles(1, load_bar::kBarAxes), 2);
    drag(grip(z), grip(z) + glm::normalize(z.axis_screen) * 200.0f);
    h.release();
    h.step(2);
    EXPECT_EQ(scene().bars[1].track, 0u);
}

TEST_F(BarMoveUi, TheBarGizmoDragsAlongTheTruckAndFromTrackToUsableTrack) {
    scene().truck_set.trucks[0].height = 1.5f;  // tracks 0 and 1 only
    scene().bars = {{0, 0, 20}};
    scene().selected_bars = {0};
    h.step(30);
    auto handles_now = [&](std::span<const std::size_t> axes) { return bar_handles(0, axes); };
    const std::size_t entries = undo_count();

    // Where a case's X handle would be, nothing is grabbed.
    const auto all = handles_now(translation::kCaseAxes);
    move_to(grip(find(all, 0)));
    h.press();
    h.step();
    EXPECT_EQ(h.res<translation::TranslationGizmo>().state, translation::DragState::Idle);
    h.release();
    h.step();
    scene().selected_bars = {0};
    h.step();

    // Z far up: the highest usable track, at the same slot.
    const auto z = find(handles_now(load_bar::kBarAxes), 2);
    drag(grip(z), grip(z) + glm::normalize(z.axis_screen) * 200.0f);
    EXPECT_TRUE(move().in_progress);
    EXPECT_EQ(scene().bars[0], (LoadBar{0, 1, 20}));
    h.release();
    h.step(2);
    EXPECT_FALSE(move().in_progress);
    ASSERT_EQ(undo_count(), entries + 1);
    EXPECT_EQ(h.res<history::History>().undo.back().label, "Move load bar");

    // Y: slot by slot along the truck.
    const auto y = find(handles_now(load_bar::kBarAxes), 1);
    const glm::vec2 offset = glm::normalize(y.axis_screen) * 30.0f;
    const float metres = glm::dot(offset, y.axis_screen) / glm::dot(y.axis_screen, y.axis_screen);
    drag(grip(y), grip(y) + offset);
    const auto expected_slot = static_cast<std::uint64_t>(20 + std::lround(metres / load_bar::kSlotPitch));
    ASSERT_GT(expected_slot, 25u);
    EXPECT_EQ(scene().bars[0], (LoadBar{0, 1, expected_slot}));
    // Escape puts it back on its slot.
    h.tap(Key::Escape);
    EXPECT_EQ(scene().bars[0], (LoadBar{0, 1, 20}));
    h.release();
    h.step(2);
    EXPECT_EQ(undo_count(), entries + 1);
}

}  // namespace load_bar_move_test
