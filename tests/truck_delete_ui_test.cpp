// Truck deletion through the real main UI pass, headless: the Backspace key
// with and without a selected truck and when it is ignored, the "Delete
// truck?" question with its buttons, Escape and wording, the "Cannot delete
// truck" refusal, undo of a deletion, and the reset by a new document.
//
// Buttons are found by their toolkit id: the pointer sweeps the modal window
// until the toolkit reports the button hovered. Texts are read back from the
// glyphs in the window's draw list.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include "support/painted_text.hpp"

#include "document/documents.hpp"
#include "document/history.hpp"
#include "engine/input.hpp"
#include "interaction/load_bar.hpp"
#include "interaction/measure.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "tutorial/tutorial.hpp"

namespace truck_delete_ui_test {

using engine::Key;
using harness::Harness;

constexpr const char* kAsk = "delete_truck##modal";
constexpr const char* kRefusal = "delete_truck_error##modal";
constexpr const char* kPlanText =
    "This truck and its load bars will be deleted from this plan. Its cases will be deleted from shared inventory.";
constexpr const char* kPackText =
    "This truck will be removed from all packs. Its cases will return to inventory in each pack, and its load bars "
    "will be removed.";

ImGuiWindow* shown_window(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active ? w : nullptr;
}
bool shown(const char* name) { return shown_window(name) != nullptr; }

std::string drawn_letters(const char* name) { return harness::drawn_letters_of_window(name); }
using harness::without_blanks;

// Whether the window drew `text`, blanks aside.
testing::AssertionResult drew(const char* window, const std::string& text) {
    const std::string letters = drawn_letters(window);
    if (letters.find(without_blanks(text)) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << window << " drew \"" << letters << "\", not \"" << text << "\"";
}

// The default truck and a second one, "Trailer 2", in their row; the
// walkthrough is off.
void add_second_truck(Harness& h) {
    h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
    h.step(2);
    auto& scene = h.res<case_::CaseScene>();
    case_::TruckRecord second = scene.truck_set.trucks[0];
    second.identity = "second";
    second.name = "Trailer 2";
    second.width = 2.5f;
    second.length = 8.0f;
    scene.truck_set.trucks.push_back(second);
    truck::rearrange_all_trucks(scene);
    h.step();
}

case_::CaseRecord cube_in(const case_::TruckRecord& t) {
    case_::CaseRecord c = case_::default_case_record();
    c.tipped = false;
    c.width = c.depth = c.height = 0.5f;
    c.position = {t.x, t.y, t.z};
    return c;
}

class TruckDeleteUi : public ::testing::Test {
protected:
    void SetUp() override { add_second_truck(h); }

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    history::History& hist() { return h.res<history::History>(); }
    std::size_t trucks() { return scene().truck_set.trucks.size(); }

    // Puts a cube into truck `t` and selects that truck.
    void select_truck_with_cube(std::uint64_t t) {
        scene().placed.push_back(cube_in(scene().truck_set.trucks[t]));
        scene().truck_set.selected_truck = t;
        h.step();
    }

    // The position at which the button `label` of window `name` is hovered.
    std::optional<ImVec2> locate(const char* name, const char* label) {
        h.step();
        ImGuiWindow* w = shown_window(name);
        if (!w) return std::nullopt;
        const ImGuiID id = w->GetIDNoKeepAlive(label);
        for (float x = w->Pos.x + 12.0f; x < w->Pos.x + w->Size.x; x += 20.0f) {
            for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y; y += 4.0f) {
                h.move_pointer(x, y);
                h.step();
                if (GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    bool click(const char* window, const char* label) {
        const auto at = locate(window, label);
        if (!at) return false;
        h.click(at->x, at->y);
        return true;
    }

    Harness h;
};

TEST_F(TruckDeleteUi, ATruckHoldingACaseIsDeletedOnlyOnDeleteTruckAndUndoBringsItBack) {
    select_truck_with_cube(1);
    const std::size_t entries = hist().undo.size();

    h.tap(Key::Backspace);
    h.step();
    ASSERT_TRUE(shown(kAsk));
    EXPECT_TRUE(drew(kAsk, std::string("Delete truck?") + "Trailer 2" + kPlanText + "Cancel" + "Delete truck"));
    EXPECT_NEAR(shown_window(kAsk)->Size.x, 360.0f + 2 * 16.0f, 1.0f);
    // The question blocks the rest of the window.
    EXPECT_FALSE(shown("case_pane"));

    // Cancel, Escape and a click beside the window keep the truck.
    ASSERT_TRUE(click(kAsk, "Cancel"));
    h.step();
    EXPECT_FALSE(shown(kAsk));
    h.tap(Key::Backspace);
    h.step();
    ASSERT_TRUE(shown(kAsk));
    h.click(20.0f, 400.0f);
    EXPECT_TRUE(shown(kAsk));
    h.tap(Key::Escape);
    h.step();
    EXPECT_FALSE(shown(kAsk));
    EXPECT_EQ(trucks(), 2u);
    EXPECT_EQ(scene().placed.size(), 1u);
    EXPECT_EQ(hist().undo.size(), entries);

    h.tap(Key::Backspace);
    ASSERT_TRUE(click(kAsk, "Delete truck"));
    h.step();
    EXPECT_FALSE(shown(kAsk));
    EXPECT_EQ(trucks(), 1u);
    EXPECT_TRUE(scene().placed.empty());  // Plan mode: the truck's cases are deleted
    ASSERT_EQ(hist().undo.size(), entries + 1);
    EXPECT_EQ(hist().undo.back().label, "Delete truck");

    harness::with_ctrl(h, Key::Z);
    EXPECT_EQ(trucks(), 2u);
    EXPECT_EQ(scene().placed.size(), 1u);
    EXPECT_EQ(hist().redo.back().label, "Delete truck");
}

TEST_F(TruckDeleteUi, InPackModeTheQuestionSaysAllPacksAndTheCasesWait) {
    scene().pack_mode = true;
    select_truck_with_cube(1);
    h.tap(Key::Backspace);
    h.step();
    ASSERT_TRUE(shown(kAsk));
    EXPECT_TRUE(drew(kAsk, std::string("Trailer 2") + kPackText));
    ASSERT_TRUE(click(kAsk, "Delete truck"));
    EXPECT_EQ(trucks(), 1u);
    EXPECT_TRUE(scene().placed.empty());
    EXPECT_EQ(scene().waiting.size(), 1u);
}

TEST_F(TruckDeleteUi, TheOnlyTruckIsRefusedAndTheRefusalClosesOnOkOrEscape) {
    scene().truck_set.trucks.pop_back();
    h.step();
    const std::size_t entries = hist().undo.size();
    scene().truck_set.selected_truck = 0;
    h.tap(Key::Backspace);
    h.step();
    ASSERT_TRUE(shown(kRefusal));
    EXPECT_FALSE(shown(kAsk));
    EXPECT_TRUE(drew(kRefusal, "Cannot delete truckKeep at least one truck in every pack.OK"));

    h.click(20.0f, 400.0f);
    EXPECT_TRUE(shown(kRefusal));
    h.tap(Key::Escape);
    h.step();
    EXPECT_FALSE(shown(kRefusal));

    h.tap(Key::Backspace);
    ASSERT_TRUE(click(kRefusal, "OK"));
    h.step();
    EXPECT_FALSE(shown(kRefusal));
    EXPECT_EQ(trucks(), 1u);
    EXPECT_EQ(hist().undo.size(), entries);
}

TEST_F(TruckDeleteUi, AnEmptyTruckGoesAtOnceAndBackspaceNeverDeletesCasesThen) {
    // A case selected in the first truck alongside the selected empty truck.
    scene().placed.push_back(cube_in(scene().truck_set.trucks[0]));
    scene().placed.back().selected = true;
    scene().truck_set.selected_truck = 1;
    scene().truck_set.current_truck = 1;
    h.step();
    h.tap(Key::Backspace);
    EXPECT_FALSE(shown(kAsk));
    EXPECT_EQ(trucks(), 1u);
    EXPECT_EQ(scene().placed.size(), 1u);
    EXPECT_EQ(scene().truck_set.current_truck, 0u);
    EXPECT_EQ(hist().undo.back().label, "Delete truck");
}

TEST_F(TruckDeleteUi, WithoutASelectedTruckBackspaceDeletesTheSelection) {
    scene().placed.push_back(cube_in(scene().truck_set.trucks[0]));
    h.step();
    const std::size_t entries = hist().undo.size();
    h.tap(Key::Backspace);  // nothing selected: only a checkpoint
    EXPECT_EQ(scene().placed.size(), 1u);
    EXPECT_EQ(hist().undo.size(), entries);

    scene().placed.back().selected = true;
    h.step();
    h.tap(Key::Backspace);
    EXPECT_TRUE(scene().placed.empty());
    EXPECT_EQ(trucks(), 2u);
    EXPECT_EQ(hist().undo.back().label, "Delete cases");
}

TEST_F(TruckDeleteUi, ANewDocumentDropsTheQuestion) {
    select_truck_with_cube(1);
    h.tap(Key::Backspace);
    h.step();
    ASSERT_TRUE(shown(kAsk));
    ++h.res<documents::Documents>().load_counter;
    h.step(2);
    EXPECT_FALSE(shown(kAsk));
    EXPECT_EQ(trucks(), 2u);
}

TEST(TruckDeleteKeys, BackspaceIsIgnoredWhenTheWindowIsNotReadyForIt) {
    struct Row {
        const char* what;
        std::function<void(Harness&)> before;  // runs before the key goes down
    };
    const std::vector<Row> rows = {
        {"the window has no focus", [](Harness& h) { h.set_focused(false); }},
        {"Shift is held", [](Harness& h) { h.key_down(Key::LeftShift); }},
        {"Ctrl is held", [](Harness& h) { h.key_down(Key::LeftCtrl); }},
        {"a pointer button is held",
         [](Harness& h) {
             h.move_pointer(400.0f, 400.0f);
             h.press();
             h.step();
         }},
        {"a load-bar move runs", [](Harness& h) { h.res<load_bar::BarMove>().state = load_bar::BarMoveState::Moving; }},
        {"the tape measure runs", [](Harness& h) { h.res<measure::TapeMeasure>().active = true; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Harness h;
        add_second_truck(h);
        h.res<case_::CaseScene>().truck_set.selected_truck = 1;
        h.step();
        row.before(h);
        h.tap(Key::Backspace);
        h.step();
        EXPECT_EQ(h.res<case_::CaseScene>().truck_set.trucks.size(), 2u);
        EXPECT_FALSE(shown(kAsk));
    }
}

}  // namespace truck_delete_ui_test
