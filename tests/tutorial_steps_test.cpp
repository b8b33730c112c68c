// The walkthrough's steps: every completion rule against a baseline, the
// tool-active hold, a new document's rebaseline, the step changes and the
// snapshot's pack count.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/packs.hpp"
#include "tutorial/tutorial.hpp"

namespace tutorial_steps_test {

using tutorial::Tutorial;
using tutorial::TutorialState;

// The baseline and the latest snapshot are left at their equal defaults, so a test that raises one
// field of the latest snapshot has made progress against the baseline. first matters only to tests
// of a track that starts later in the table.
Tutorial running_at(std::size_t step, std::size_t first = 0) {
    Tutorial t;
    t.state = TutorialState::Running;
    t.first_step = first;
    t.step = step;
    return t;
}

// Two calls with the same width give records that step 10 takes for the same case. A different
// width is enough to make it another case.
case_::CaseRecord waiting_case(float width = 0.6f) {
    case_::CaseRecord c;
    c.preset_name = "Amp rack";
    c.width = width;
    return c;
}

// Each row starts from a fresh walkthrough, applies one change and runs the check once. Rows that
// must not complete sit beside those that do, so a rule that reads the wrong counter or ignores
// one of its conditions fails here.
TEST(TutorialSteps, EveryStepCompletesByItsOwnRuleOnly) {
    struct Case {
        std::size_t step;
        const char* what;
        std::function<void(Tutorial&)> change;
        bool completes;
    };
    // The index is captured by value in the inner lambda, because that lambda runs long after the
    // call that made it has returned. A reference to i would dangle by then.
    auto counter = [](std::size_t i) { return [i](Tutorial& t) { t.latest.counters[i] += 1; }; };
    const std::vector<Case> cases = {
        {0, "a new case placed", counter(0), true},
        {0, "a placed case moved", counter(2), false},
        {1, "a library case placed", counter(1), true},
        {1, "a new case placed", counter(0), false},
        {2, "placed cases moved", counter(2), true},
        {3, "the inventory editor open", [](Tutorial& t) { t.latest.inventory_editor_open = true; }, true},
        {3, "nothing", [](Tutorial&) {}, false},
        {4, "editor open, custom and library rows",
         [](Tutorial& t) {
             // Step 4 needs three things at once: the editor open, a custom row and a library row.
             // The two rows after this one each take away one of them.
             t.latest.inventory_editor_open = true;
             t.latest.custom_rows_added = 1;
             t.latest.library_rows_added = 2;
         },
         true},
        {4, "editor open, custom rows only",
         [](Tutorial& t) {
             t.latest.inventory_editor_open = true;
             t.latest.custom_rows_added = 1;
         },
         false},
        {4, "both kinds of rows, editor closed",
         [](Tutorial& t) {
             t.latest.custom_rows_added = 1;
             t.latest.library_rows_added = 1;
         },
         false},
        {5, "inventory saved", counter(3), true},
        {6, "Pack mode", [](Tutorial& t) { t.latest.pack_mode = true; }, true},
        {7, "everything at once",
         [](Tutorial& t) {
             // No snapshot value completes step 7: with every counter raised by 5 and Pack mode,
             // editor and waiting count changed too, it stays where it is. Leaving it takes a step
             // change from elsewhere.
             for (auto& c : t.latest.counters) c += 5;
             t.latest.pack_mode = true;
             t.latest.inventory_editor_open = true;
             t.latest.waiting_count = 9;
         },
         false},
        {8, "a waiting case placed in Pack mode", counter(4), true},
        {9, "a case returned in Pack mode",
         [](Tutorial& t) {
             t.latest.pack_mode = true;
             t.returned_case = waiting_case();
             t.latest.waiting_count = 1;
         },
         true},
        {9, "waiting cases grew without a recorded case",
         [](Tutorial& t) {
             // A larger waiting count alone is no proof of a return, so the step also wants the
             // recorded case.
             t.latest.pack_mode = true;
             t.latest.waiting_count = 1;
         },
         false},
        {9, "a recorded case, but in Plan mode",
         [](Tutorial& t) {
             t.returned_case = waiting_case();
             t.latest.waiting_count = 1;
         },
         false},
        {10, "the returned case placed again elsewhere, turned and tipped",
         [](Tutorial& t) {
             // The match between the returned and the placed case must ignore whatever placing it
             // may change: position, rotation, tipping and category all differ here and the step
             // still completes. glm's quaternion takes w first, so this one is a half turn about
             // z.
             t.latest.pack_mode = true;
             t.latest.counters[4] = 1;
             t.returned_case = waiting_case();
             auto placed = waiting_case();
             placed.position = {1.0f, 2.0f, 0.5f};
             placed.rotation = glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
             placed.tipped = !placed.tipped;
             placed.category = "Elsewhere";
             t.last_placed_case = placed;
         },
         true},
        {10, "another waiting case placed",
         [](Tutorial& t) {
             // Counter 4 rises just as in the row before. The width, 0.8 against 0.6, is the sole
             // difference, so the counter by itself does not finish step 10.
             t.latest.pack_mode = true;
             t.latest.counters[4] = 1;
             t.returned_case = waiting_case();
             t.last_placed_case = waiting_case(0.8f);
         },
         false},
        {11, "the project saved", counter(5), true},
        {12, "a truck added", counter(6), true},
        {13, "a pack added", counter(7), true},
        {14, "a CSV exported and the editor closed", counter(8), true},
        {14, "a CSV exported, the editor still open",
         [](Tutorial& t) {
             // The export has been counted, but the step waits until the editor is closed.
             t.latest.counters[8] = 1;
             t.latest.inventory_editor_open = true;
         },
         false},
        {15, "a drawing exported", counter(9), true},
        {16, "a preset truck size", counter(10), true},
        {16, "a custom truck size", counter(11), false},
        {17, "a custom truck size", counter(11), true},
    };
    for (const Case& c : cases) {
        Tutorial t = running_at(c.step);
        c.change(t);
        tutorial::completion_check(t);
        const std::string what = std::to_string(c.step) + ": " + c.what;
        if (!c.completes) {
            EXPECT_EQ(t.state, TutorialState::Running) << what;
            EXPECT_EQ(t.step, c.step) << what;
            continue;
        }
        // Step 17 has no successor, so completing it switches the state to Off instead of moving
        // on.
        if (c.step == 17) {
            EXPECT_EQ(t.state, TutorialState::Off) << what;  // the end of the table ends the walkthrough
        } else {
            EXPECT_EQ(t.step, c.step + 1) << what;
            // Entering a step takes the latest snapshot as its baseline. Otherwise progress that
            // finished one step could count again towards a later one.
            EXPECT_EQ(t.baseline, t.latest) << what;
        }

        // The same progress made while a tool is active completes nothing,
        // until the first frame after the tool ends.
        Tutorial held = running_at(c.step);
        // While the tool is active the check must leave the baseline alone. If it took the
        // snapshot over, the progress would no longer exceed it and the second check, with the
        // tool ended, would complete nothing.
        c.change(held);
        held.latest.tool_active = true;
        tutorial::completion_check(held);
        EXPECT_EQ(held.step, c.step) << what << " (tool active)";
        EXPECT_EQ(held.state, TutorialState::Running) << what << " (tool active)";
        held.latest.tool_active = false;
        tutorial::completion_check(held);
        EXPECT_TRUE(held.state == TutorialState::Off || held.step == c.step + 1) << what << " (tool ended)";
    }
}

TEST(TutorialSteps, ACounterMustExceedTheBaselineNotJustReachIt) {
    Tutorial t = running_at(12);
    t.baseline.counters[6] = 2;
    // Falling below the baseline must not lower it. If the check at 1 moved the baseline down to
    // 1, the return to 2 would pass as a new truck. Only 3 exceeds the original 2.
    t.latest.counters[6] = 1;  // a truck deleted ...
    tutorial::completion_check(t);
    t.latest.counters[6] = 2;  // ... and one added back
    tutorial::completion_check(t);
    EXPECT_EQ(t.step, 12u);
    t.latest.counters[6] = 3;
    tutorial::completion_check(t);
    EXPECT_EQ(t.step, 13u);
}

TEST(TutorialSteps, ANewDocumentRetakesTheBaselineAndCompletesNothing) {
    Tutorial t = running_at(12);
    t.practice_cases_added = true;
    t.returned_case = waiting_case();
    // A generation that differs from the baseline's marks another document. That is tested before
    // the step's own rule, or the four trucks against a baseline of 0 would complete step 12 at
    // once.
    t.latest.document_generation = 1;
    t.latest.counters[6] = 4;  // the opened project has four trucks
    tutorial::completion_check(t);
    EXPECT_EQ(t.step, 12u);
    EXPECT_EQ(t.baseline, t.latest);
    // Both belong to the document that was replaced, so they go with it.
    EXPECT_FALSE(t.practice_cases_added);
    EXPECT_FALSE(t.returned_case);
    // The same snapshot again completes nothing, since 4 is now the baseline. The fifth truck is
    // the first to exceed it.
    tutorial::completion_check(t);
    EXPECT_EQ(t.step, 12u);
    t.latest.counters[6] = 5;
    tutorial::completion_check(t);
    EXPECT_EQ(t.step, 13u);
}

TEST(TutorialSteps, RenamingTheOnlyPackIsNotANewPack) {
    case_::CaseScene scene;
    const tutorial::ProgressSources sources;
    const auto fresh = tutorial::build_progress(sources, scene);
    // An empty pack list still counts as one pack, so the baseline of step 13 is 1 and not 0.
    EXPECT_EQ(fresh.counters[7], 1u);  // the implicit single pack
    Tutorial t = running_at(13);
    t.baseline = fresh;

    // A rename writes the implicit pack into the list: still one pack.
    scene.packs = packs::all_packs(scene);
    scene.packs[0].name = "Renamed";
    t.latest = tutorial::build_progress(sources, scene);
    tutorial::completion_check(t);
    EXPECT_EQ(t.step, 13u);

    // The copy has the same name and contents, yet the count goes to 2: entries are counted, not
    // distinct packs.
    scene.packs.push_back(scene.packs[0]);
    t.latest = tutorial::build_progress(sources, scene);
    EXPECT_EQ(t.latest.counters[7], 2u);
    tutorial::completion_check(t);
    EXPECT_EQ(t.step, 14u);
}

TEST(TutorialSteps, TheSnapshotReadsItsSources) {
    case_::CaseScene scene;
    scene.truck_set.trucks.resize(3);
    scene.waiting.resize(2);
    scene.pack_mode = true;
    tutorial::ProgressSources sources;
    // Distinct values show which source each counter was read from; a mix-up of two events would
    // change the expected array.
    for (std::size_t i = 0; i < sources.events.size(); ++i) sources.events[i] = 100 + i;
    sources.save_counter = 7;
    sources.load_counter = 8;
    sources.csv_exports = 9;
    sources.custom_rows_added = 10;
    sources.library_rows_added = 11;
    sources.inventory_editor_open = true;
    sources.tool_active = true;
    const auto p = tutorial::build_progress(sources, scene);
    // Slots 5 to 8 come from elsewhere: the save counter (7), the trucks (3), the packs (1, the
    // implicit one) and the CSV exports (9). The other slots carry the event of their own index.
    const std::array<std::uint64_t, 12> expected{100, 101, 102, 103, 104, 7, 3, 1, 9, 109, 110, 111};
    EXPECT_EQ(p.counters, expected);  // the counts of events 5 to 8 are never used
    EXPECT_EQ(p.custom_rows_added, 10u);
    EXPECT_EQ(p.library_rows_added, 11u);
    EXPECT_EQ(p.document_generation, 8u);
    EXPECT_EQ(p.waiting_count, 2u);
    EXPECT_TRUE(p.inventory_editor_open && p.pack_mode && p.tool_active);
}

TEST(TutorialSteps, StepChangesKeepOrDropWhatTheNextStepNeeds) {
    // Back from 11 keeps the case returned in step 9 for step 10.
    Tutorial t = running_at(11);
    t.returned_case = waiting_case();
    t.bubble_position = ImVec2(100.0f, 100.0f);
    // Makes the snapshot differ from the baseline, so the comparison below proves that entering
    // the step copied it.
    t.latest.counters[0] = 3;
    // Step 10 compares the placed case with the returned one, so entering it is the one change
    // shown here that keeps the record. The dropped bubble position is cleared all the same.
    tutorial::enter_step(t, 10);
    EXPECT_EQ(t.step, 10u);
    EXPECT_TRUE(t.returned_case);
    EXPECT_FALSE(t.bubble_position);
    EXPECT_EQ(t.baseline, t.latest);
    // Any other step drops it.
    tutorial::enter_step(t, 11);
    EXPECT_FALSE(t.returned_case);

    // Back from 9 to 8 lets the practice cases be added again.
    Tutorial u = running_at(9);
    u.practice_cases_added = true;
    tutorial::enter_step(u, 8);
    EXPECT_FALSE(u.practice_cases_added);

    // Past the last step the walkthrough ends; nothing else changes.
    Tutorial v = running_at(17, 12);
    v.returned_case = waiting_case();
    // Index 18 is one past the table. The state goes to Off before any of the usual resets, which
    // is why the returned case survives.
    tutorial::enter_step(v, 18);
    EXPECT_EQ(v.state, TutorialState::Off);
    EXPECT_TRUE(v.returned_case);

    // A step number past the table never reaches the bubble.
    Tutorial w = running_at(25);
    // The check itself ends a walkthrough whose step is out of range, even with no progress made.
    tutorial::completion_check(w);
    EXPECT_EQ(w.state, TutorialState::Off);
}

TEST(TutorialSteps, StartingATrackBeginsAtItsFirstStepOnThisFrame) {
    Tutorial t;
    t.state = TutorialState::Invited;
    t.track = tutorial::TutorialTrack::Vantor;
    t.returned_case = waiting_case();
    // Two trucks exist before the start. The baseline taken at the start includes them, so they do
    // not complete step 12.
    t.latest.counters[6] = 2;
    tutorial::start_walkthrough(t);
    EXPECT_EQ(t.state, TutorialState::Running);
    EXPECT_EQ(t.first_step, 12u);
    EXPECT_EQ(t.step, 12u);
    EXPECT_EQ(t.baseline, t.latest);
    EXPECT_FALSE(t.returned_case);
    // Six steps to the end.
    int steps = 0;
    // The loop relies on entering step 18 to turn the state Off: steps 13 to 17 and then 18 make
    // six calls.
    while (t.state == TutorialState::Running) {
        tutorial::enter_step(t, t.step + 1);
        ++steps;
    }
    EXPECT_EQ(steps, 6);
}

TEST(TutorialSteps, TheTableHoldsEighteenTitledSteps) {
    // Step numbers are positions in this table, and the completion rules go by the same numbers.
    // Moving an entry would pair its text with another step's rule, so entries at the start,
    // middle and end are pinned.
    const auto& table = tutorial::steps();
    EXPECT_EQ(table[0].title, "Place your first case");
    EXPECT_EQ(table[0].text, "Choose New case (N), then click inside the truck to place it.");
    EXPECT_EQ(table[13].title, "Create an alternative pack");
    EXPECT_EQ(table[17].title, "Customise the internal dimensions");
    for (const auto& step : table) EXPECT_FALSE(step.title.empty() || step.text.empty());
}

}  // namespace tutorial_steps_test
