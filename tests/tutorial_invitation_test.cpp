// The walkthrough in the assembled program: the invitation and its
// answers, the Help menu entries, the marker file and when it is written,
// the bubble over the tool bar and over modals, the practice cases and the
// returned case.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "base/file_io.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "engine/gui.hpp"
#include "support/harness.hpp"
#include "tutorial/tutorial.hpp"

namespace tutorial_invitation_test {

using harness::Harness;
using tutorial::TutorialState;

// ImGui keeps a window's record after the program stops submitting it, so finding the name is not
// enough. Active tells whether the latest frame drew it.
bool shown(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
}

constexpr const char* kInvitation = "tutorial_invitation##modal";
constexpr const char* kBubble = "##tutorial_bubble";

// One assembled program per object, with the invitation armed by default. The constructor runs
// three frames, so a test's first check already sees windows that have been drawn and laid out.
struct Walkthrough {
    Harness h;
    explicit Walkthrough(harness::Config config = invited()) : h(std::move(config)) { h.step(3); }

    static harness::Config invited() {
        harness::Config config;
        config.walkthrough_invitation = true;
        return config;
    }
    // Hands out the program's live state by reference. Tests write to it to jump to a step instead
    // of playing through the ones before.
    tutorial::Tutorial& t() { return h.res<tutorial::Tutorial>(); }
    // The harness directory is already the program's own folder, whereas the prepare callbacks
    // below receive its parent and add the folder name themselves.
    std::filesystem::path marker() { return h.roaming_dir() / "tutorial-v1"; }
    // Empty when the marker does not exist, which lets a test tell "not written" from "written
    // with other text".
    std::optional<std::string> marker_text() { return file_io::read_file(marker()); }

    // Sweeps the pointer over a window until the item with this id is hovered.
    std::optional<ImVec2> find(const char* window, ImGuiID id, float step_x = 8.0f) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return std::nullopt;
        // The rectangle is read once, so the window has to stay put during the sweep. An item
        // smaller than the grid, 8 by 4 pixels by default, can fall between two probes.
        const ImRect r = w->Rect();
        for (float y = r.Min.y + 2.0f; y < r.Max.y; y += 4.0f) {
            for (float x = r.Min.x + 4.0f; x < r.Max.x; x += step_x) {
                h.move_pointer(x, y);
                // ImGui works out the hovered item while a frame runs, so each probe costs one
                // frame. On success the pointer is left resting on the item.
                h.step();
                if (GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    static ImGuiID id_in(const char* window, const char* label) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        // Repeats ImGui's own id calculation: the label hashed with the window's id as seed. This
        // fits items placed directly in the window; one inside a PushID scope or a child window
        // has another id. The 0 for a missing window is not compared with anything, because find
        // gives up on the same missing window first.
        return w ? ImHashStr(label, 0, w->ID) : 0;
    }
    bool click_button(const char* window, const char* label) {
        // A false result means the item could not be hovered, be it absent, covered or disabled by
        // a modal in front. True says that the click was sent, not that the program acted on it,
        // so callers check the state afterwards.
        const auto at = find(window, id_in(window, label));
        if (!at) return false;
        h.click(at->x, at->y);
        h.step();
        return true;
    }
    // Opens the Help menu of the menu bar and clicks one of its entries.
    bool help_entry(const char* label) {
        ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        if (!bar) return false;
        // Menu bar items sit one id scope deeper than the window: ImGui pushes "##menubar" first,
        // so the hash is built in two stages.
        const ImGuiID help = ImHashStr("Help", 0, ImHashStr("##menubar", 0, bar->ID));
        std::optional<ImVec2> at;
        for (float x = 1.0f; !at && x < 600.0f; x += 4.0f) {
            h.move_pointer(x, 10.0f);
            h.step();
            if (GImGui->HoveredId == help) at = ImVec2(x, 10.0f);
        }
        if (!at) return false;
        h.click(at->x, at->y);
        h.step();
        // ImGui numbers menu windows by nesting depth, so both of the first two depths are tried.
        // Windows left over from an earlier opening are skipped by the shown check.
        for (const char* menu : {"##Menu_00", "##Menu_01"}) {
            if (!shown(menu)) continue;
            if (click_button(menu, label)) return true;
        }
        // The Help menu is still open here, so a caller that expected the entry to be missing has
        // to close the menu before going on.
        return false;
    }
    void shift_escape() {
        // Shift is held around the whole tap, so the frame that sees Escape also sees the
        // modifier. Plain Escape is a separate case in the table of answers below.
        h.key_down(engine::Key::LeftShift);
        h.tap(engine::Key::Escape);
        h.key_up(engine::Key::LeftShift);
        h.step();
    }
};

TEST(WalkthroughInvitation, AFirstStartShowsItAloneAndStartPlacesTheBubbleBesideNewCase) {
    Walkthrough w;
    EXPECT_EQ(w.t().state, TutorialState::Invited);
    EXPECT_TRUE(shown(kInvitation));
    EXPECT_FALSE(shown("##MainMenuBar"));  // the pass ends after the invitation
    EXPECT_FALSE(tutorial::is_running(w.h.res<engine::GuiState>()));

    ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough"));
    EXPECT_EQ(w.t().state, TutorialState::Running);
    EXPECT_EQ(w.t().step, 0u);
    // The marker is written by the answer itself, while the walkthrough is still at its first
    // step.
    EXPECT_EQ(w.marker_text(), "offered\n");
    w.h.step(2);
    EXPECT_FALSE(shown(kInvitation));
    ASSERT_TRUE(shown(kBubble));
    EXPECT_EQ(tutorial::published_step(w.h.res<engine::GuiState>()), 0u);

    // The first step points at the tool bar's New case button, at the left
    // edge: the bubble stands to its right, clear of it.
    const auto anchor = tutorial::current_anchor(0);
    ASSERT_TRUE(anchor);
    const ImRect bubble = ImGui::FindWindowByName(kBubble)->Rect();
    // The bubble keeps a gap of 16 pixels from the button; the half pixel allows for rounding.
    EXPECT_GE(bubble.Min.x, anchor->max_x + 16.0f - 0.5f);
    // Together these two checks ask for vertical overlap: the bubble starts above the button's
    // lower edge and ends below its upper edge, so it stands beside it and not diagonally off.
    EXPECT_LT(bubble.Min.y, anchor->max_y);
    EXPECT_GT(bubble.Max.y, anchor->min_y);

    // The remembered height is the real one from the second frame on.
    const float* height = w.h.res<engine::GuiState>().memory.get<float>(engine::ui_id("tutorial_height", 0));
    // The height is stored under an id made from the step number, here 0, so each step has its own
    // entry.
    ASSERT_TRUE(height);
    EXPECT_FLOAT_EQ(*height, bubble.GetHeight());

    // Placing a new case completes the step.
    tutorial::signal_event(w.h.res<engine::GuiState>(), tutorial::TutorialEvent::NewCasePlaced);
    w.h.step(2);
    EXPECT_EQ(w.t().step, 1u);
}

// Each row of the table names an action, the state it must lead to and whether the marker must
// exist afterwards.
TEST(WalkthroughInvitation, EveryAnswerWritesTheMarkerButTheCloseButtonAndTheEndDoNot) {
    struct Case {
        const char* what;
        std::function<void(Walkthrough&)> act;
        TutorialState after;
        bool writes;
    };
    // A failed ASSERT inside a lambda leaves just that lambda. The rest of the row still runs, and
    // the failure is reported all the same.
    auto start = [](Walkthrough& w) { ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough")); };
    // Starting the walkthrough writes the marker already. Removing it makes sure that a marker
    // found at the end comes from the action under test.
    auto drop_marker = [](Walkthrough& w) { std::filesystem::remove(w.marker()); };
    const std::vector<Case> cases = {
        {"Not now", [](Walkthrough& w) { ASSERT_TRUE(w.click_button(kInvitation, "Not now")); }, TutorialState::Off,
         true},
        {"Escape", [](Walkthrough& w) { w.h.tap(engine::Key::Escape), w.h.step(); }, TutorialState::Off, true},
        {"Shift+Escape on the invitation", [](Walkthrough& w) { w.shift_escape(); }, TutorialState::Off, true},
        {"a click beside the invitation", [](Walkthrough& w) { w.h.click(20.0f, 400.0f); }, TutorialState::Invited,
         false},
        {"Shift+Escape while running",
         [&](Walkthrough& w) {
             start(w);
             drop_marker(w);
             w.shift_escape();
         },
         TutorialState::Off, true},
        {"Help, Exit tutorial",
         [&](Walkthrough& w) {
             start(w);
             drop_marker(w);
             w.h.step(2);
             ASSERT_TRUE(w.help_entry("Exit tutorial"));
         },
         TutorialState::Off, true},
        {"the bubble's close button",
         [&](Walkthrough& w) {
             start(w);
             drop_marker(w);
             w.h.step(2);
             ASSERT_TRUE(w.click_button(kBubble, "\u00d7"));
         },
         TutorialState::Off, false},
        {"completing the last step",
         [&](Walkthrough& w) {
             start(w);
             drop_marker(w);
             // Step 17 is the last one, so completing it ends the walkthrough. The frame that
             // follows lets the program run in that step before the event is signalled.
             w.t().step = 17;
             w.h.step();
             tutorial::signal_event(w.h.res<engine::GuiState>(), tutorial::TutorialEvent::TruckCustomSize);
             w.h.step(2);
         },
         TutorialState::Off, false},
    };
    for (const Case& c : cases) {
        // A new program for each row, so no state or marker carries over from the row before.
        Walkthrough w;
        c.act(w);
        EXPECT_EQ(w.t().state, c.after) << c.what;
        EXPECT_EQ(w.marker_text().has_value(), c.writes) << c.what;
        if (c.writes) {
            EXPECT_EQ(w.marker_text(), "offered\n") << c.what;
        }
    }
}

TEST(WalkthroughInvitation, TheNextStartAfterAnAnswerShowsNoInvitation) {
    harness::Config config = Walkthrough::invited();
    // Runs before the program starts, so the marker is in place when the program decides whether
    // to invite. The folder comes first, since an ofstream does not create missing directories;
    // the temporary stream closes, and so flushes, at the end of its statement.
    config.prepare = [](const std::filesystem::path& roaming, const std::filesystem::path&) {
        std::filesystem::create_directories(roaming / "Haulvane");
        std::ofstream(roaming / "Haulvane" / "tutorial-v1") << "offered\n";
    };
    Walkthrough w(config);
    EXPECT_EQ(w.t().state, TutorialState::Off);
    EXPECT_FALSE(shown(kInvitation));
    EXPECT_TRUE(shown("##MainMenuBar"));
}

TEST(WalkthroughInvitation, WithTheOptionNothingIsWrittenAndAnExistingMarkerIsLeftAlone) {
    harness::Config config = Walkthrough::invited();
    // This option brings up the invitation although a marker exists, as the check right after the
    // start shows.
    config.options.first_launch = true;
    config.prepare = [](const std::filesystem::path& roaming, const std::filesystem::path&) {
        std::filesystem::create_directories(roaming / "Haulvane");
        // The text differs from the "offered" that an answer writes, so overwriting the file would
        // show up in the comparison below.
        std::ofstream(roaming / "Haulvane" / "tutorial-v1") << "old\n";
    };
    Walkthrough w(config);
    EXPECT_TRUE(shown(kInvitation));
    ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough"));
    EXPECT_EQ(w.t().state, TutorialState::Running);
    w.h.step(2);
    // Start and Shift+Escape would each write the marker without the option, so two writing paths
    // are covered before the text is compared.
    w.shift_escape();
    EXPECT_EQ(w.marker_text(), "old\n");

    // The same option without a marker: the answer must not create one either.
    harness::Config fresh = Walkthrough::invited();
    fresh.options.first_launch = true;
    Walkthrough v(fresh);
    ASSERT_TRUE(v.click_button(kInvitation, "Not now"));
    EXPECT_FALSE(v.marker_text());
}

TEST(WalkthroughInvitation, AMarkerThatCannotBeWrittenKeepsTheProgramAndTheInvitationGoing) {
    harness::Config config = Walkthrough::invited();
    config.prepare = [](const std::filesystem::path& roaming, const std::filesystem::path&) {
        // A directory stands where the marker file belongs. It cannot be opened for writing, and
        // it does not count as an earlier answer, so the program still invites.
        std::filesystem::create_directories(roaming / "Haulvane" / "tutorial-v1");
    };
    for (int start = 0; start < 2; ++start) {
        Walkthrough w(config);
        EXPECT_EQ(w.t().state, TutorialState::Invited) << start;
        testing::internal::CaptureStderr();
        // The result is kept and asserted after the capture has ended. A failed ASSERT returns
        // from the test at once and would leave stderr captured.
        const bool clicked = w.click_button(kInvitation, "Start walkthrough");
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(clicked);
        EXPECT_NE(log.find("Could not save tutorial preference: "), std::string::npos) << log;
        EXPECT_EQ(w.t().state, TutorialState::Running);  // the walkthrough goes on
        EXPECT_TRUE(std::filesystem::is_directory(w.marker()));
        EXPECT_TRUE(w.h.step(3));
    }
}

TEST(WalkthroughHelpMenu, EntriesInviteForEitherTrackAndExitShowsOnlyWhileOn) {
    Walkthrough w;
    ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough"));
    w.h.step(2);
    // Vantor while Basics runs: its invitation replaces the bubble.
    ASSERT_TRUE(w.help_entry("Vantor walkthrough\u2026"));
    w.h.step(2);
    EXPECT_EQ(w.t().state, TutorialState::Invited);
    EXPECT_EQ(w.t().track, tutorial::TutorialTrack::Vantor);
    EXPECT_TRUE(shown(kInvitation));
    EXPECT_FALSE(shown(kBubble));
    ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough"));
    // The Vantor track begins at step 12, and first_step remembers where this run started; the
    // Basics track begins at step 0.
    EXPECT_EQ(w.t().step, 12u);
    EXPECT_EQ(w.t().first_step, 12u);

    ASSERT_TRUE(w.help_entry("Exit tutorial"));
    EXPECT_EQ(w.t().state, TutorialState::Off);
    w.h.step(2);
    // Off: no Exit entry, the Basics entry invites again.
    EXPECT_FALSE(w.help_entry("Exit tutorial"));
    w.h.click(640.0f, 500.0f);  // closes the menu
    w.h.step(2);
    // The ellipsis belongs to the label and therefore to the hashed id; without it the sweep would
    // find nothing.
    ASSERT_TRUE(w.help_entry("Feature walkthrough\u2026"));
    EXPECT_EQ(w.t().state, TutorialState::Invited);
    EXPECT_EQ(w.t().track, tutorial::TutorialTrack::Basics);
}

TEST(WalkthroughBubble, SkipAndBackWorkOverTheProgramsModals) {
    Walkthrough w;
    ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough"));
    // Jumps to step 12 as in a run that began at step 0, so first_step is set along with it.
    w.t().step = 12;
    w.t().first_step = 0;
    w.h.step(2);
    // The New pack dialog is a modal window under the bubble.
    w.h.res<case_::CaseScene>().pack_mode = true;
    w.h.step(2);
    ASSERT_TRUE(shown(kBubble));
    // ImGui gives no hover to windows behind a modal. The button can be found by the sweep only if
    // the bubble is allowed to take input in front of the dialog.
    ASSERT_TRUE(w.click_button(kBubble, "Skip step"));
    EXPECT_EQ(w.t().step, 13u);
    // Setting the error text makes the program raise a second modal. Back then goes from 13 to 12
    // and Skip from 12 to 13, so both buttons are tried in front of it.
    w.h.res<documents::Documents>().error = "A modal in front";
    w.h.step(3);
    ASSERT_TRUE(shown("document_error##modal"));
    ASSERT_TRUE(shown(kBubble));
    ASSERT_TRUE(w.click_button(kBubble, "Back"));
    EXPECT_EQ(w.t().step, 12u);
    ASSERT_TRUE(w.click_button(kBubble, "Skip step"));
    EXPECT_EQ(w.t().step, 13u);
    EXPECT_TRUE(w.h.res<documents::Documents>().error);  // the modal itself was not answered
}

TEST(WalkthroughBubble, ADraggedBubbleStaysForTheStepAndTheNextStepPlacesItAgain) {
    Walkthrough w;
    ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough"));
    // Lets the bubble settle at its measured height before its position is taken as the starting
    // point.
    w.h.step(3);
    const ImRect before = ImGui::FindWindowByName(kBubble)->Rect();
    // Press on the bubble's header row beside the label, away from its buttons.
    const ImVec2 grab(before.Min.x + before.GetWidth() * 0.6f, before.Min.y + 4.0f);
    // The pointer rests on the header for one frame before the press, so that ImGui already knows
    // which window is under it.
    w.h.move_pointer(grab.x, grab.y);
    w.h.step();
    w.h.press();
    w.h.step();
    // The drag is spread over five frames of 80 by 40 pixels, which adds up to the 400 by 200
    // checked below.
    for (int i = 1; i <= 5; ++i) {
        w.h.move_pointer(grab.x + 80.0f * i, grab.y + 40.0f * i);
        w.h.step();
    }
    w.h.release();
    w.h.step(3);
    ASSERT_TRUE(w.t().bubble_position);
    const ImRect after = ImGui::FindWindowByName(kBubble)->Rect();
    EXPECT_NEAR(after.Min.x, before.Min.x + 400.0f, 1.0f);
    EXPECT_NEAR(after.Min.y, before.Min.y + 200.0f, 1.0f);
    ASSERT_TRUE(w.click_button(kBubble, "Skip step"));
    // The dragged position belongs to the step. Moving on clears it, and the next step is placed
    // by its anchor again.
    EXPECT_FALSE(w.t().bubble_position);
}

TEST(WalkthroughPracticeCases, AddedOnceInPackModeWithAnEmptyInventoryAsOneUndoStep) {
    Walkthrough w;
    ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough"));
    auto& scene = w.h.res<case_::CaseScene>();
    tutorial::enter_step(w.t(), 8);
    // An empty inventory is one of the two conditions for adding the practice cases; Pack mode,
    // switched on further down, is the other.
    scene.waiting.clear();
    w.h.step(2);
    EXPECT_TRUE(scene.waiting.empty());  // Plan mode: nothing yet
    scene.pack_mode = true;
    w.h.step(2);
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(scene.waiting.size(), 3u);
    EXPECT_EQ(scene.waiting[0], tutorial::practice_case());
    EXPECT_EQ(scene.waiting[0].preset_name, "Practice case");
    // One undo takes all three away, and they do not come back in this step.
    w.h.key_down(engine::Key::LeftCtrl);
    w.h.tap(engine::Key::Z);
    w.h.key_up(engine::Key::LeftCtrl);
    w.h.step(3);
    EXPECT_TRUE(scene.waiting.empty());
    // Pack mode with an empty inventory is again just the situation that added the cases before.
    // The further frames show that they are added once per step and not whenever the list runs
    // empty.
    w.h.step(3);
    EXPECT_TRUE(scene.waiting.empty());
}

// Works on a bare Tutorial and scene without the program, so the functions are called directly and
// no frames run.
TEST(WalkthroughReturnedCase, BackspaceInStepNineRecordsTheFirstSelectedPlacedCase) {
    tutorial::Tutorial t;
    t.state = TutorialState::Running;
    t.step = 9;
    case_::CaseScene scene;
    scene.pack_mode = true;
    scene.placed.resize(3);
    // Two cases are selected, at index 1 and 2. The width of 0.7 marks the first of them, so the
    // check below tells which one was recorded.
    scene.placed[1].width = 0.7f;
    scene.placed[1].selected = true;
    scene.placed[2].selected = true;
    tutorial::record_removed_case(t, scene);
    ASSERT_TRUE(t.returned_case);
    EXPECT_FLOAT_EQ(t.returned_case->width, 0.7f);
    // Only load bars selected: nothing is recorded.
    for (auto& c : scene.placed) c.selected = false;
    // The earlier record does not survive: a call that finds no selected placed case empties
    // returned_case.
    tutorial::record_removed_case(t, scene);
    EXPECT_FALSE(t.returned_case);
    // Not in step 9, or in Plan mode: nothing happens.
    scene.placed[0].selected = true;
    scene.placed[0].preset_name = "Amp rack";
    // A case is selected and the step is still 9, so Plan mode alone keeps the record empty.
    scene.pack_mode = false;
    tutorial::record_removed_case(t, scene);
    EXPECT_FALSE(t.returned_case);

    // The same case: every compared field, one at a time.
    t.returned_case = scene.placed[0];
    // Each entry changes one field of a copy. The record has a preset name, so resetting it makes
    // a difference, and 0.001 on a dimension is already enough to count as another case.
    const std::vector<std::function<void(case_::CaseRecord&)>> differences = {
        [](auto& c) { c.model = case_::kTruss; },
        [](auto& c) { c.preset_name = "Other"; },
        [](auto& c) { c.preset_name.reset(); },
        [](auto& c) { c.width += 0.001f; },
        [](auto& c) { c.depth += 0.001f; },
        [](auto& c) { c.height += 0.001f; },
        [](auto& c) { c.start_tipped = !c.start_tipped; },
        [](auto& c) { c.casters = !c.casters; },
        [](auto& c) { c.colour = case_::CaseColour::Red; },
    };
    for (std::size_t i = 0; i < differences.size(); ++i) {
        case_::CaseRecord placed = *t.returned_case;
        differences[i](placed);
        t.last_placed_case = placed;
        // The index printed on failure names the field by its place in the list, for example 3 for
        // the width.
        EXPECT_FALSE(tutorial::same_recorded_case(t)) << i;
    }
    // With nothing placed yet there is nothing to match, so the result is false even though a
    // returned case is recorded.
    t.last_placed_case.reset();
    EXPECT_FALSE(tutorial::same_recorded_case(t));
}

TEST(WalkthroughReturnedCase, InStepTenTheCataloguePointsAtTheReturnedCasesRow) {
    Walkthrough w;
    ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough"));
    auto& scene = w.h.res<case_::CaseScene>();
    scene.pack_mode = true;
    case_::CaseRecord returned;
    returned.preset_name = "Amp rack";
    returned.width = 0.7f;
    case_::CaseRecord other = returned;
    other.preset_name = "Lighting desk";
    // The returned case is second and differs from the first in its preset name alone, so the
    // lookup has to compare names to reach the right row.
    scene.waiting = {other, returned};
    w.t().practice_cases_added = true;
    // Follows the order of real use: the case is recorded during step 9 and looked up in step 10.
    tutorial::enter_step(w.t(), 9);
    w.t().returned_case = returned;
    tutorial::enter_step(w.t(), 10);
    w.h.step(3);
    const auto anchor = tutorial::current_anchor(10);
    ASSERT_TRUE(anchor);
    // The row is in the side panel, not the Pack segment over the view.
    EXPECT_GT(anchor->min_x, 900.0f);
    // Without a returned case the step points at the Pack segment.
    w.t().returned_case.reset();
    w.h.step(3);
    ASSERT_TRUE(tutorial::current_anchor(10));
    // The checks use x = 900 as the border between the view on the left and the side panel on the
    // right.
    EXPECT_LT(tutorial::current_anchor(10)->max_x, 900.0f);
}

TEST(WalkthroughTruckSize, APresetFromTheSelectorAndThenAnEditedLengthFinishTheSecondWalkthrough) {
    Walkthrough w;
    ASSERT_TRUE(w.click_button(kInvitation, "Start walkthrough"));
    tutorial::enter_step(w.t(), 16);
    auto& scene = w.h.res<case_::CaseScene>();
    // Starts from a known truck, so that choosing the van is a change of selection.
    scene.truck_set.selected_truck = 0;
    w.h.step(3);
    // Reads the counts anew at each call, so it can be used before and after an action.
    const auto events = [&] { return tutorial::event_counts(w.h.res<engine::GuiState>()); };

    // Step 16: the size selector, then its American 53 ft dry van entry.
    const auto combo = tutorial::current_anchor(16);
    ASSERT_TRUE(combo);
    w.h.click((combo->min_x + combo->max_x) * 0.5f, (combo->min_y + combo->max_y) * 0.5f);
    w.h.step();
    // ImGui names combo popups by popup depth; this is the first level.
    ASSERT_TRUE(shown("##Combo_00"));
    ASSERT_TRUE(w.click_button("##Combo_00", "American 53 ft dry van"));
    w.h.step(2);
    EXPECT_EQ(events()[10], 1u);
    // Choosing a preset must raise entry 10 and leave entry 11 alone, otherwise it would also
    // complete step 17, which waits for an edited size.
    EXPECT_EQ(events()[11], 0u);
    EXPECT_EQ(w.t().step, 17u);

    // Step 17: a drag on the last of the Length, Width and Height editors.
    const auto row = tutorial::current_anchor(17);
    ASSERT_TRUE(row);
    const float y = (row->min_y + row->max_y) * 0.5f;
    // The anchor spans all the editors. A point 40 pixels in from its right edge falls on the last
    // of them.
    const float x = row->max_x - 40.0f;
    w.h.move_pointer(x, y);
    w.h.step();
    w.h.press();
    w.h.step();
    // Four moves of 6 pixels to the left, 24 in all, with a frame after each so that the editor
    // sees a drag and not a plain click.
    for (int i = 1; i <= 4; ++i) {
        w.h.move_pointer(x - 6.0f * i, y);
        w.h.step();
    }
    w.h.release();
    w.h.step(3);
    // At least one, because the edit may be reported more than once during a single drag.
    EXPECT_GE(events()[11], 1u);
    EXPECT_EQ(w.t().state, TutorialState::Off);
}

}  // namespace tutorial_invitation_test
