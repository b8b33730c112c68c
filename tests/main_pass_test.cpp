// The main UI pass's own rules, headless: what the selection's context menu
// shuts off, the truck-resize message going with the document and the truck
// list it was made in, and Escape on the "Save changes?" prompt.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/documents.hpp"
#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "inventory/inventory.hpp"
#include "library/libraries.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"
#include "scene/view.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/settings.hpp"
#include "ui/ui.hpp"

namespace main_pass_test {

using engine::Key;
using harness::Harness;
using test_scene::box;

class MainPass : public ::testing::Test {
public:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
        const case_::TruckRecord t = scene().truck_set.trucks[0];
        scene().placed = {box(0.6f, 0.6f, 0.6f, t.x, t.y, t.z)};
        h.step(30);  // the change is committed and the camera settles
    }

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    documents::Documents& docs() { return h.res<documents::Documents>(); }
    engine::GuiState& gui() { return h.res<engine::GuiState>(); }
    std::vector<std::uint64_t> selected() { return case_::selected_case_indices(scene().placed); }

    glm::vec2 on_screen(glm::vec3 point) {
        const std::optional<glm::vec2> p = h.on_screen(point);
        EXPECT_TRUE(p.has_value());
        return p.value_or(glm::vec2(-1.0f));
    }
    glm::vec2 case_top() {
        const auto& c = scene().placed[0];
        return on_screen(c.position + glm::vec3(0.0f, 0.0f, c.height));
    }
    void open_context_menu() {
        const glm::vec2 p = case_top();
        h.click(p.x, p.y, engine::MouseButton::Right);
        h.step(2);
        ASSERT_EQ(selected(), (std::vector<std::uint64_t>{0}));
    }

    Harness h;
};

TEST_F(MainPass, TheContextMenuShutsOffTheDocumentShortcuts) {
    open_context_menu();
    harness::with_ctrl(h, Key::N);
    EXPECT_FALSE(docs().pending.has_value());
    EXPECT_FALSE(docs().waiting.has_value());
    harness::with_ctrl(h, Key::O);
    EXPECT_FALSE(docs().pending.has_value());
    EXPECT_TRUE(h.dialogs().calls.empty());
}

TEST_F(MainPass, TheTruckResizeMessageGoesWithTheDocumentAndTheDeletedTruck) {
    auto message = [&]() { return ui::truck_resize_error(gui(), 1); };
    auto plant = [&]() { gui().memory.insert(ui::kTruckResizeErrorId, ui::TruckResizeError{1, "too small"}); };

    // A second, empty truck, selected and deleted with Backspace: the first
    // truck becomes index 0, and no message of the gone one is left over.
    case_::TruckRecord second = scene().truck_set.trucks[0];
    second.identity = "second";
    second.name = "Trailer 2";
    scene().truck_set.trucks.push_back(second);
    truck::rearrange_all_trucks(scene());
    h.step();
    plant();
    ASSERT_NE(message(), nullptr);
    scene().truck_set.selected_truck = 1;
    h.move_pointer(5.0f, 400.0f);
    h.tap(Key::Backspace);
    h.step();
    ASSERT_EQ(scene().truck_set.trucks.size(), 1u);
    EXPECT_EQ(message(), nullptr);

    // Another document.
    plant();
    docs().load_counter += 1;
    h.step();
    EXPECT_EQ(message(), nullptr);
}

TEST_F(MainPass, AClickPicksTheTruckFloorAtEveryWindowSize) {
    for (const glm::vec2 size : {glm::vec2(1920.0f, 1140.0f), glm::vec2(1280.0f, 800.0f), glm::vec2(960.0f, 640.0f)}) {
        h.set_display_size(size.x, size.y);
        h.step(30);
        scene().truck_set.selected_truck.reset();
        // The floor beside the case, halfway to the doors.
        const case_::TruckRecord& t = scene().truck_set.trucks[0];
        const glm::vec2 p = on_screen({t.x, t.y - t.length * 0.25f, t.z});
        h.click(p.x, p.y);
        h.step();
        EXPECT_EQ(scene().truck_set.selected_truck, std::optional<std::uint64_t>(0)) << size.x << " x " << size.y;
    }
}

TEST_F(MainPass, TheOpenChooserStartsInTheCurrentProjectsFolder) {
    docs().pending = documents::Open{};
    h.step();
    ASSERT_EQ(h.dialogs().calls.size(), 1u);
    EXPECT_EQ(h.dialogs().calls[0].folder, std::nullopt) << "an untitled project has no folder";

    docs().current_file = h.scratch() / "shows" / "tour.pack";
    docs().pending = documents::Open{};
    h.step();
    ASSERT_EQ(h.dialogs().calls.size(), 2u);
    EXPECT_EQ(h.dialogs().calls[1].folder, h.scratch() / "shows");
}

// The CSV choosers of the inventory and the case libraries start where the
// project's own choosers do.
TEST_F(MainPass, TheCsvChoosersStartInTheCurrentProjectsFolder) {
    struct Chooser {
        const char* name;
        const char* kind;
        void (*request)(Harness&);
    };
    const Chooser choosers[] = {
        {"inventory import", "open", [](Harness& app) { app.res<inventory::InventoryUi>().import_requested = true; }},
        {"inventory export", "save", [](Harness& app) { app.res<inventory::InventoryUi>().export_requested = true; }},
        {"library import", "open", [](Harness& app) { app.res<libraries::Libraries>().import_requested = true; }},
    };
    inventory::open_editor(h.res<inventory::InventoryUi>(), scene(), 0);
    h.step();
    for (const Chooser& c : choosers) {
        SCOPED_TRACE(c.name);
        for (const auto& project : {std::optional<std::filesystem::path>(),
                                    std::optional<std::filesystem::path>(h.scratch() / "shows" / "tour.pack")}) {
            docs().current_file = project;
            h.dialogs().calls.clear();
            c.request(h);
            h.step();
            ASSERT_EQ(h.dialogs().calls.size(), 1u);
            EXPECT_EQ(h.dialogs().calls[0].kind, c.kind);
            EXPECT_EQ(h.dialogs().calls[0].folder,
                      project ? std::optional<std::filesystem::path>(h.scratch() / "shows") : std::nullopt);
        }
    }
}

TEST_F(MainPass, EscapeAnswersSaveChangesWithCancel) {
    harness::with_ctrl(h, Key::N);
    ASSERT_TRUE(docs().waiting.has_value());
    ASSERT_NE(harness::window_named_like("save_changes##modal"), nullptr);
    // A click beside the prompt answers nothing.
    h.click(5.0f, 400.0f);
    h.step();
    EXPECT_TRUE(docs().waiting.has_value());
    h.tap(Key::Escape);
    h.step();
    EXPECT_FALSE(docs().waiting.has_value());
    EXPECT_FALSE(docs().pending.has_value());
    EXPECT_EQ(scene().placed.size(), 1u);
    EXPECT_EQ(harness::window_named_like("save_changes##modal"), nullptr);
}

// F switches focus on and, in the same pass, drops the selection outside the
// current truck, so nothing later in that pass works on a case it hides.
TEST_F(MainPass, FDropsTheSelectionOutsideTheCurrentTruckInTheSamePass) {
    scene().truck_set.trucks.push_back(test_scene::truck(0, 0, 0, 2.5f, 8.0f, 2.45f, "Short"));
    truck::rearrange_all_trucks(scene());
    const case_::TruckRecord far = scene().truck_set.trucks[1];
    case_::CaseRecord outside = box(0.6f, 0.6f, 0.6f, far.x, far.y, far.z);
    outside.selected = true;
    scene().placed.push_back(outside);
    scene().placed[0].selected = true;
    scene().truck_set.current_truck = 0;
    h.move_pointer(5.0f, 400.0f);
    h.step(3);
    ASSERT_EQ(selected(), (std::vector<std::uint64_t>{0, 1}));
    h.key_down(Key::F);
    h.step();
    EXPECT_TRUE(h.res<view::ViewSettings>().focus_truck);
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0}));
    h.key_up(Key::F);
}

// A tool that changes the selection runs before the side panel reads it: the
// pane shows the new selection in the very pass of the key.
TEST_F(MainPass, ThePaneShowsTheSelectionAToolMadeInThePassOfItsKey) {
    struct Row {
        Key key;
        const char* shown;
        const char* not_shown;
    };
    const Row rows[] = {
        {Key::B, "Selectedloadbar", "loadbarsselected"},
        {Key::N, "1.22", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        scene().placed.resize(1);
        scene().placed[0].selected = true;
        scene().bars.clear();
        scene().selected_bars.clear();
        h.move_pointer(600.0f, 400.0f);
        h.step(3);
        h.key_down(row.key);
        h.step();
        const std::string painted = harness::without_blanks(harness::drawn_letters_of_frame());
        EXPECT_NE(painted.find(row.shown), std::string::npos) << painted;
        if (row.not_shown) {
            EXPECT_EQ(painted.find(row.not_shown), std::string::npos);
        }
        h.key_up(row.key);
        h.tap(Key::Escape);
        h.step(2);
    }
}

// On Linux the desktop owns Super: no plain-key shortcut fires while it is
// held. Each key is tried with Super held, then alone to show it acts.
TEST(MainPassKeys, NoPlainKeyShortcutFiresWhileSuperIsHeld) {
    struct Row {
        const char* what;
        Key key;
        std::function<bool(Harness&)> acted;
    };
    auto moving = [](Harness& h) { return h.res<snapped_move::SnappedMove>().moving.has_value(); };
    const Row rows[] = {
        {"N starts a new case", Key::N, moving},
        {"C copies the selection", Key::C, moving},
        {"M moves the selection", Key::M, moving},
        {"Backspace deletes the selection", Key::Backspace,
         [](Harness& h) { return h.res<case_::CaseScene>().placed.empty(); }},
        {"F toggles the focus", Key::F, [](Harness& h) { return h.res<view::ViewSettings>().focus_truck; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const bool super : {true, false}) {
            Harness h;
            h.step(2);
            const case_::TruckRecord t = h.res<case_::CaseScene>().truck_set.trucks[0];
            case_::CaseRecord c = box(0.6f, 0.6f, 0.6f, t.x, t.y, t.z);
            c.selected = true;
            h.res<case_::CaseScene>().placed = {c};
            h.move_pointer(600.0f, 400.0f);
            h.step(3);
            if (super) {
                h.key_down(Key::LeftSuper);
                h.step();
            }
            h.key_down(row.key);
            h.step();
            EXPECT_EQ(row.acted(h), !super) << (super ? "with Super" : "alone");
        }
    }
}

}  // namespace main_pass_test
