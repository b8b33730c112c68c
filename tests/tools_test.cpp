// The tool bar: which tools are enabled, which shortcut chooses which tool,
// the New truck action, and the bar through the real main UI pass.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "document/documents.hpp"
#include "document/history.hpp"
#include "document_store_support.hpp"
#include "engine/gui.hpp"
#include "interaction/measure.hpp"
#include "interaction/tools.hpp"
#include "kit/status.hpp"
#include "model/case_records.hpp"
#include "model/truck_limits.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"

namespace tools_test {

using case_::CaseScene;
using engine::Key;
using test_scene::box;
using tools::Tool;

// Two cases 2 m apart and two bars, none of them selected, so that the rows below can select index
// 0 or 1 of either.
CaseScene plain_scene() {
    CaseScene s = case_::default_scene();
    s.placed = {box(0.6f, 0.6f, 0.6f), box(0.6f, 0.6f, 0.6f, 0.0f, 2.0f, 0.0f)};
    s.bars = {{0, 0, 10}, {0, 0, 30}};
    return s;
}

// Each row changes a fresh plain scene and gives the expected state of all five tools. The busy
// and unfocused rows also select a case, because that alone enables every tool: what turns them
// off can then only be the flag.
TEST(ToolBar, EnableMatrix) {
    struct Row {
        const char* what;
        void (*setup)(CaseScene&);
        bool busy;
        bool focused;
        // NewCase, MoveSelected, NewTruck, NewLoadBar, TapeMeasure
        std::array<bool, 5> enabled;
    };
    const Row rows[] = {
        {"idle, nothing selected", [](CaseScene&) {}, false, true, {true, false, true, true, true}},
        {"busy", [](CaseScene& s) { s.placed[0].selected = true; }, true, true, {false, false, false, false, false}},
        {"no window focus",
         [](CaseScene& s) { s.placed[0].selected = true; },
         false,
         false,
         {false, false, false, false, false}},
        {"Pack mode", [](CaseScene& s) { s.pack_mode = true; }, false, true, {false, false, true, true, true}},
        {"a group open", [](CaseScene& s) { s.open_group = 3; }, false, true, {true, false, false, false, true}},
        {"a case selected",
         [](CaseScene& s) { s.placed[0].selected = true; },
         false,
         true,
         {true, true, true, true, true}},
        {"one bar selected", [](CaseScene& s) { s.selected_bars = {1}; }, false, true, {true, true, true, true, true}},
        {"two bars selected",
         [](CaseScene& s) {
             // Two bars without a case leave Move off, though one bar alone turns it on.
             s.selected_bars = {0, 1};
         },
         false,
         true,
         {true, false, true, true, true}},
        {"a case and a bar",
         [](CaseScene& s) {
             // With a case in the selection the number of bars no longer matters, and Move is on
             // again.
             s.placed[1].selected = true, s.selected_bars = {0, 1};
         },
         false,
         true,
         {true, true, true, true, true}},
    };
    for (const Row& row : rows) {
        CaseScene s = plain_scene();
        row.setup(s);
        // The index is cast to Tool, so the columns must stay in the order of the enum's values 0
        // to 4.
        for (int t = 0; t < 5; ++t)
            EXPECT_EQ(tools::tool_enabled(static_cast<Tool>(t), s, row.busy, row.focused), row.enabled[t])
                << row.what << ", tool " << t;
    }
}

// Modifiers must match exactly: N alone is New case, Ctrl+Shift+N is New truck, and one modifier
// more or fewer chooses nothing. A repeat of a held key chooses nothing either, and a shortcut
// obeys the same rules as its button, so N is dead in Pack mode.
TEST(ToolBar, ShortcutsInLayoutOrder) {
    struct Press {
        Key key;
        engine::Modifiers modifiers;
        bool repeat = false;
    };
    struct Row {
        const char* what;
        std::vector<Press> presses;
        bool pack_mode;
        std::optional<Tool> chosen;
    };
    const engine::Modifiers none{};
    const engine::Modifiers shift{.shift = true};
    const engine::Modifiers ctrl{.ctrl = true, .command = true};
    const engine::Modifiers ctrl_shift{.shift = true, .ctrl = true, .command = true};
    const engine::Modifiers all{.shift = true, .ctrl = true, .alt = true, .command = true};
    const Row rows[] = {
        {"N", {{Key::N, none}}, false, Tool::NewCase},
        {"N in Pack mode", {{Key::N, none}}, true, std::nullopt},
        {"Shift+N", {{Key::N, shift}}, false, std::nullopt},
        {"Ctrl+N", {{Key::N, ctrl}}, false, std::nullopt},
        {"Alt+N", {{Key::N, {.alt = true}}}, false, std::nullopt},
        {"Ctrl+Shift+N", {{Key::N, ctrl_shift}}, false, Tool::NewTruck},
        {"Ctrl+Alt+Shift+N", {{Key::N, all}}, false, std::nullopt},
        {"a repeat", {{Key::T, none, true}}, false, std::nullopt},
        {"B", {{Key::B, none}}, false, Tool::NewLoadBar},
        {"M and T in one frame: T is first in the layout", {{Key::M, none}, {Key::T, none}}, false, Tool::TapeMeasure},
        {"M with nothing selected", {{Key::M, none}}, false, std::nullopt},
    };
    for (const Row& row : rows) {
        CaseScene s = plain_scene();
        s.pack_mode = row.pack_mode;
        engine::GuiState gui;
        // All presses of a row go into one frame's input, without a window, so the choice depends
        // on this list and the scene alone.
        for (const Press& p : row.presses) gui.input.keys.push_back({p.key, true, p.repeat, p.modifiers, false});
        EXPECT_EQ(tools::shortcut_tool(gui, s, false, true), row.chosen) << row.what;
        // Nothing while a widget holds the keyboard, or while busy.
        gui.wants_keyboard = true;
        EXPECT_EQ(tools::shortcut_tool(gui, s, false, true), std::nullopt) << row.what;
        // Cleared again, so that the next check can be refused only for being busy.
        gui.wants_keyboard = false;
        EXPECT_EQ(tools::shortcut_tool(gui, s, true, true), std::nullopt) << row.what;
    }
}

// The new truck takes its width and height above ground from the first one, stands to its right
// with their ends at y plus half the length in line, and becomes the current and selected truck,
// which the view is asked to frame. Cases and bars lose their selection.
TEST(NewTruck, BesideTheOthersAlignedWithTheFirstAndNamedByTheFirstFreeNumber) {
    CaseScene s = case_::default_scene();
    // A copy, since add_truck grows the vector and may move its records, which would leave a
    // reference dangling.
    const case_::TruckRecord first = s.truck_set.trucks[0];
    s.placed = {box(0.6f, 0.6f, 0.6f)};
    s.placed[0].selected = true;
    s.selected_bars = {0};
    tools::add_truck(s);
    ASSERT_EQ(s.truck_set.trucks.size(), 2u);
    // This reference holds only until the next add_truck, which is why the lines after that call
    // go through the truck set again.
    const case_::TruckRecord& added = s.truck_set.trucks[1];
    EXPECT_EQ(added.name, "Truck 2");
    // x is the middle of the width, so this compares the new truck's left side with the first
    // one's right side.
    EXPECT_GT(added.x - added.width / 2.0f, first.x + first.width / 2.0f);  // to the right
    EXPECT_FLOAT_EQ(added.y + added.length / 2.0f, first.y + first.length / 2.0f);
    EXPECT_EQ(added.z, first.z);
    EXPECT_EQ(added.width, first.width);
    EXPECT_EQ(s.truck_set.current_truck, 1u);
    EXPECT_EQ(s.truck_set.selected_truck, 1u);
    EXPECT_EQ(s.truck_set.frame_request, 1u);
    EXPECT_FALSE(s.placed[0].selected);
    EXPECT_TRUE(s.selected_bars.empty());
    // The form of a random (version 4) UUID in lower case: the third group starts with 4, the
    // fourth with 8, 9, a or b.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(added.identity, uuid)) << added.identity;

    // After a deletion the count would repeat "Truck 3": the free number wins.
    s.truck_set.trucks[1].name = "Truck 3";
    // Two trucks stand here, so counting would give 2 + 1 = 3, a name already taken; the lowest
    // free number is 2.
    tools::add_truck(s);
    EXPECT_EQ(s.truck_set.trucks[2].name, "Truck 2");
    std::set<std::string> identities;
    for (const auto& t : s.truck_set.trucks) identities.insert(t.identity);
    // The set drops duplicates, so three entries mean that no two trucks share an identity.
    EXPECT_EQ(identities.size(), 3u);
}

// These tests run the whole main UI pass. The tutorial is switched off before the first frame, and
// five frames are run before a test begins. scene() looks the resource up at each call, so tests
// see the state after the latest frame.
class ToolBarUi : public ::testing::Test {
public:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(5);
    }
    CaseScene& scene() { return h.res<CaseScene>(); }
    // The keys go down in the order given and share one frame, so name the modifiers first: they
    // are then held when the letter arrives. The release gets a frame of its own, so the next
    // chord starts with no key down.
    void chord(std::initializer_list<Key> keys) {
        for (Key k : keys) h.key_down(k);
        h.step();
        for (Key k : keys) h.key_up(k);
        h.step();
    }
    harness::Harness h;
};

// Adding a truck also changes the current truck and the selection, yet all of it must make a
// single undo entry, which one Ctrl+Z takes back.
TEST_F(ToolBarUi, CtrlShiftNAddsATruckAsOneUndoStep) {
    chord({Key::LeftCtrl, Key::LeftShift, Key::N});
    h.step(2);
    ASSERT_EQ(scene().truck_set.trucks.size(), 2u);
    EXPECT_EQ(scene().truck_set.current_truck, 1u);
    auto& history = h.res<history::History>();
    ASSERT_EQ(history.undo.size(), 1u);
    chord({Key::LeftCtrl, Key::Z});
    EXPECT_EQ(scene().truck_set.trucks.size(), 1u);
}

// Trucks another program left near the edge of the reach a project file
// holds: New truck adds a truck only where Save can write it, and says so
// in the status line where it cannot, until the next key or button press.
TEST_F(ToolBarUi, NewTruckStaysWithinTheReachAProjectFileHolds) {
    // The scene comes from a real project file opened through the documents, so the later Ctrl+S
    // has a path to write to and needs no dialog.
    const std::filesystem::path path = h.scratch() / "edge.pack";
    std::vector<case_::PackRecord> packs(1);
    packs[0].name = "Pack 1";
    packs[0].content.trucks = {docstore_test::truck("far-0", "Truck 1", 9990.0f)};
    packs[0].content.placed = {box(0.6f, 0.6f, 0.6f, 9990.5f, 2.0f, 0.0f)};
    ASSERT_EQ(docstore_test::write_new_file(path, packs), std::nullopt);
    // The request is only queued here; the frames after it carry it out.
    documents::request_action(h.res<documents::Documents>(), scene(), documents::OpenPath{path});
    h.step(2);
    ASSERT_EQ(scene().truck_set.trucks.size(), 1u);
    const auto status_text = [&] {
        const auto* line = status::current_status_line(h.res<engine::GuiState>());
        return line ? line->title + ": " + line->message : std::string("(none)");
    };

    // One more fits: its centre lands 5.472 m to the right, short of 10 km.
    chord({Key::LeftCtrl, Key::LeftShift, Key::N});
    ASSERT_EQ(scene().truck_set.trucks.size(), 2u);
    // 9990 + 5.472 = 9995.472. Floats of this size lie about 0.001 m apart, so the tolerance
    // allows two such steps.
    EXPECT_NEAR(scene().truck_set.trucks[1].x, 9995.472f, 0.002f);
    EXPECT_EQ(scene().truck_set.trucks[0].x, 9990.0f) << "the first truck stays put";
    EXPECT_EQ(scene().placed[0].position, glm::vec3(9990.5f, 2.0f, 0.0f)) << "and its case with it";
    EXPECT_EQ(status_text(), "Plan: Add a case from the library or choose New case.");

    // The next would stand at about 10,000.9 m: refused, and nothing changes.
    const CaseScene before = scene();
    // The next centre would be 9995.472 + 5.472 = 10000.944, past the limit of 10000. A refusal
    // must leave the scene equal to the copy, selection included, and add no undo entry.
    const std::size_t entries = h.res<history::History>().undo.size();
    chord({Key::LeftCtrl, Key::LeftShift, Key::N});
    EXPECT_EQ(scene(), before);
    EXPECT_EQ(h.res<history::History>().undo.size(), entries);
    const std::string refusal = "New truck: No room for another truck: trucks must stand within 10 km of the origin.";
    EXPECT_EQ(status_text(), refusal);
    // Frames alone must not clear the message; it waits for a key or button press.
    h.step(5);
    EXPECT_EQ(status_text(), refusal) << "kept while no key or button is pressed";

    // This one chord does two jobs: its press clears the refusal, and it saves the two trucks.
    chord({Key::LeftCtrl, Key::S});
    h.step();
    EXPECT_EQ(h.res<documents::Documents>().error, std::nullopt);
    EXPECT_EQ(status_text(), "Plan: Add a case from the library or choose New case.") << "gone at the next press";
    // Reading the file back shows that it holds both trucks, the one near the limit included,
    // exactly as the scene has them, and that each passes the limits on its own.
    const auto read = docstore_test::open_project(path);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read.value().size(), 1u);
    EXPECT_EQ(read.value()[0].content.trucks, scene().truck_set.trucks);
    for (const auto& t : read.value()[0].content.trucks) EXPECT_EQ(truck_limits::truck_fault(t), std::nullopt);
}

// Hovering the middle button widens it into its card.
TEST_F(ToolBarUi, AHoveredButtonWidensIntoItsCard) {
    // New case is the middle button, so half the screen's height finds it whatever the window's
    // size.
    const float middle = h.res<engine::GuiState>().screen.height() / 2.0f;
    h.move_pointer(30.0f, middle);
    h.step(30);  // 0.18 s at the harness's frame time and then some
    // The bar keeps each button's width in the GUI memory, under an id made from the tool's
    // number. A null here means that no width was stored under that id.
    const float* width = h.res<engine::GuiState>().memory.get<float>(
        engine::ui_id("tool_bar_width", static_cast<std::uint64_t>(Tool::NewCase)));
    ASSERT_NE(width, nullptr);
    EXPECT_FLOAT_EQ(*width, 224.0f);
    // A button that is not hovered stays at its resting width of 44.
    const float* other = h.res<engine::GuiState>().memory.get<float>(
        engine::ui_id("tool_bar_width", static_cast<std::uint64_t>(Tool::NewTruck)));
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(*other, 44.0f);
}

// The card widens and narrows over several frames, and the toolkit shows it
// in an area sized from the frame before: when the window goes still, the
// area and the card must have come to the same end.
TEST_F(ToolBarUi, TheCardHasItsWholeWidthWhenTheWindowGoesStill) {
    // Starts from rest, so that the frames counted below belong to the move and not to the
    // start-up.
    h.step_until_idle();
    const float middle = h.res<engine::GuiState>().screen.height() / 2.0f;
    struct Move {
        const char* what;
        float x, y;
        float width;
    };
    const Move moves[] = {
        {"onto the New case button", 30.0f, middle, 224.0f},
        {"away over the view", 600.0f, 650.0f, 44.0f},
        {"back onto it", 30.0f, middle, 224.0f},
    };
    for (const Move& m : moves) {
        h.move_pointer(m.x, m.y);
        // Frames run only until the window would stop drawing by itself. If it stopped too early,
        // the width would stay short of its end, which a fixed number of steps could hide.
        const int frames = h.step_until_idle();
        // 0.18 s at the harness's 60 frames a second: longer than the
        // frames the window settles for after the pointer moved.
        EXPECT_GT(frames, 10) << m.what;
        const float* width = h.res<engine::GuiState>().memory.get<float>(
            engine::ui_id("tool_bar_width", static_cast<std::uint64_t>(Tool::NewCase)));
        ASSERT_NE(width, nullptr);
        EXPECT_FLOAT_EQ(*width, m.width) << m.what;
        // The 0 in the name is the number of New case. The area follows the card a frame late, so
        // it is checked separately from the stored width.
        const ImGuiWindow* area = harness::window_named_like("tool_bar_0");
        ASSERT_NE(area, nullptr);
        EXPECT_FLOAT_EQ(area->Size.x, m.width) << m.what << ": the area the card is clipped to";
    }
}

// The tape measure's button starts it; the click that chose it sets no point.
TEST_F(ToolBarUi, TheTapeButtonStartsTheTapeWithoutTakingItsClick) {
    // The buttons stand 56 apart and the tape's is two above the middle one: with the middle at
    // 400 it lies at 400 - 112 = 288.
    const float middle = h.res<engine::GuiState>().screen.height() / 2.0f;
    const float tape_y = middle - 2.0f * 56.0f;
    h.move_pointer(30.0f, tape_y);
    // The pointer rests on the button for two frames first, so the click falls on a button already
    // hovered.
    h.step(2);
    h.click(30.0f, tape_y);
    h.step(2);
    const auto& tape = h.res<measure::TapeMeasure>();
    EXPECT_TRUE(tape.active);
    // The tape is running but has no first point, so the click that started it was not also taken
    // as a measurement in the view.
    EXPECT_FALSE(tape.start.has_value());
}

}  // namespace tools_test
