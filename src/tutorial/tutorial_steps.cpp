// The step table, the progress snapshot, the completion rules and every
// change of step.
#include <algorithm>

#include "document/documents.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "inventory/inventory.hpp"
#include "tutorial/tutorial.hpp"

namespace tutorial {

namespace {

// Moves the walkthrough from step to step by comparing two snapshots of the program's counts. On
// each call progress_frame gathers a fresh snapshot, and completion_check holds it against the
// baseline taken when the step began, advancing once the step's rule is met. Automatic advances
// and the bubble's buttons both go through enter_step, so they reset the same per-step state. The
// snapshot has to be built before a step is entered, because it becomes the new baseline.
constexpr std::array<TutorialStep, kStepCount> kSteps{{
    {"Place your first case", "Choose New case (N), then click inside the truck to place it."},
    {"Find cases in the library", "Search the library, choose a case and click inside the truck to place it."},
    {"Select, move and stack", "Select a case, press M, then click to place it somewhere else."},
    {"Open your case inventory", "Open Inventory \u2192 Edit case inventory\u2026 to prepare the cases for your job."},
    {"Add a custom case",
     "Click Add custom case to add a waiting case. You can edit its name and dimensions in the table."},
    {"Save your case inventory", "Review your waiting cases, then click Save inventory."},
    {"Enter Pack mode", "Switch from Plan to Pack using the mode selector."},
    {"Pack the cases you have",
     "Pack mode arranges your existing inventory in the truck. Placing a case uses a waiting case; deleting a "
     "placed case returns it to inventory. Click Continue to try it."},
    {"Place a case from inventory",
     "Your saved cases are now available in the inventory sidebar. Choose a waiting case, then click inside the "
     "truck to place it."},
    {"Return a case to inventory",
     "In Pack mode, select a case in the truck and press Backspace to remove its placement."},
    {"Replace the returned case",
     "The highlighted inventory row is the case you just removed. Choose it, then click inside the truck to place "
     "it again."},
    {"Save your plan", "Choose File \u2192 Save to save your project."},
    {"Add another truck", "Choose New truck (Ctrl+Shift+N) to add a second truck."},
    {"Create an alternative pack", "In Pack mode, open the pack selector and choose + New pack."},
    {"Export inventory", "Open Inventory \u2192 Edit case inventory\u2026, export a CSV, then close the dialog."},
    {"Export a truck drawing", "Choose File \u2192 Export truck drawing (PDF)\u2026, then export your drawing."},
    {"Choose a truck size",
     "Select a truck floor, then choose American 53 ft dry van from the internal dimensions selector in the info "
     "panel."},
    {"Customise the internal dimensions",
     "Change Length, Width or Height in the truck info panel to match your vehicle's usable space."},
}};

// The counter that completes a table-driven step, or none for the steps
// with rules of their own (3, 4, 6, 7, 9, 10).
constexpr std::array<int, kStepCount> kStepCounter{0, 1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5, 6, 7, 8, 9, 10, 11};

// The comparison is strict and against the start of the step. Beginning with two trucks, deleting
// one and adding one gives 2 against 2, which is no rise.
bool rose(const Tutorial& t, std::size_t counter) { return t.latest.counters[counter] > t.baseline.counters[counter]; }

// The number of packs the project holds: an empty list is the single
// implicit pack, as packs::all_packs counts it (without copying them).
std::uint64_t pack_count(const case_::CaseScene& scene) { return std::max<std::uint64_t>(1, scene.packs.size()); }

}  // namespace

const std::array<TutorialStep, kStepCount>& steps() { return kSteps; }

// Counters 0 to 4 and 9 to 11 come from the event counts; 5 to 8 are filled from the save counter,
// the scene and the CSV exports. The slot numbers must agree with kStepCounter.
TutorialProgress build_progress(const ProgressSources& sources, const case_::CaseScene& scene) {
    TutorialProgress p;
    for (std::size_t i : {0, 1, 2, 3, 4, 9, 10, 11}) p.counters[i] = sources.events[i];
    p.counters[5] = sources.save_counter;
    p.counters[6] = scene.truck_set.trucks.size();
    // An empty list and a list of one pack both give 1, so step 13 sees a rise at the second pack.
    p.counters[7] = pack_count(scene);
    p.counters[8] = sources.csv_exports;
    p.custom_rows_added = sources.custom_rows_added;
    p.library_rows_added = sources.library_rows_added;
    p.document_generation = sources.load_counter;
    p.waiting_count = scene.waiting.size();
    p.inventory_editor_open = sources.inventory_editor_open;
    p.pack_mode = scene.pack_mode;
    p.tool_active = sources.tool_active;
    return p;
}

bool step_rule_holds(const Tutorial& t, std::size_t s) {
    const TutorialProgress& now = t.latest;
    switch (s) {
        case 3: return now.inventory_editor_open;
        case 4:
            // Both kinds of row are needed. The step's text asks for the custom case, and
            // progress_frame raises the library hint once that one is in.
            return now.inventory_editor_open && now.custom_rows_added > t.baseline.custom_rows_added &&
                   now.library_rows_added > t.baseline.library_rows_added;
        case 6: return now.pack_mode;
        case 7: return false;  // only Continue or Skip step leave it
        // With two waiting cases at the start of the step, the list has to reach three, and
        // record_removed_case must have noted which case left the truck.
        case 9: return now.pack_mode && t.returned_case && now.waiting_count > t.baseline.waiting_count;
        case 10: return now.pack_mode && rose(t, 4) && t.returned_case && same_recorded_case(t);
        // The table names the same counter for this step, but the editor must also be closed, so
        // the answer is given here and the lookup below is not reached.
        case 14: return rose(t, 8) && !now.inventory_editor_open;
        default: break;
    }
    // The range test has to come before the index. Step 12, for example, reads kStepCounter[12] =
    // 6, the truck count, and holds once that goes from 1 to 2.
    if (s >= kStepCount || kStepCounter[s] < 0) return false;
    return rose(t, static_cast<std::size_t>(kStepCounter[s]));
}

// Going past the last step ends the walkthrough and leaves the step number as it was. A rule about
// a state, such as Pack mode for step 6, may already hold on entry; the next check then passes
// that step at once, unless a tool is active.
void enter_step(Tutorial& t, std::size_t n) {
    if (n >= kStepCount) {
        t.state = TutorialState::Off;
        return;
    }
    t.state = TutorialState::Running;
    t.step = n;
    t.baseline = t.latest;
    t.bubble_position.reset();
    // Step 10 asks for the case returned in step 9.
    if (n != 10) t.returned_case.reset();
    // Step 10 keeps the flag from step 8, so the practice cases are not added again on the way
    // through.
    if (n == 8) t.practice_cases_added = false;
}

void start_walkthrough(Tutorial& t) {
    t.first_step = first_step_of(t.track);
    enter_step(t, t.first_step);
}

void completion_check(Tutorial& t) {
    if (t.state != TutorialState::Running) return;
    if (t.step >= kStepCount) {
        t.state = TutorialState::Off;
        return;
    }
    // Another document since the step began: its counts say nothing about
    // what the user did in this step.
    if (t.baseline.document_generation != t.latest.document_generation) {
        // The step number stays; the step starts over against the new document's counts.
        t.baseline = t.latest;
        t.practice_cases_added = false;
        t.returned_case.reset();
        return;
    }
    // A rule that is met waits while a tool is active, so the step does not change under a tool
    // still in use.
    if (step_rule_holds(t, t.step) && !t.latest.tool_active) enter_step(t, t.step + 1);
}

bool progress_frame(engine::World& world, engine::GuiState& gui, bool tool_active) {
    Tutorial& t = world.resource<Tutorial>();
    const auto& docs = world.resource<documents::Documents>();
    const auto& inventory = world.resource<inventory::InventoryUi>();
    ProgressSources sources;
    sources.events = event_counts(gui);
    sources.save_counter = docs.save_counter;
    sources.load_counter = docs.load_counter;
    sources.csv_exports = inventory.csv_exports;
    sources.custom_rows_added = inventory.custom_rows_added;
    sources.library_rows_added = inventory.library_rows_added;
    sources.inventory_editor_open = inventory.draft.has_value();
    sources.tool_active = tool_active;
    t.latest = build_progress(sources, world.resource<case_::CaseScene>());
    t.last_placed_case = snapped_move::last_placed_waiting_case(gui);
    // Clears the published step first, so the early return for the invitation leaves none behind.
    publish_step(gui, std::nullopt, false);

    if (t.state != TutorialState::Off && gui.input.consume_key(engine::Key::Escape, engine::Modifiers{.shift = true})) {
        exit_walkthrough(t);
    } else if (t.state == TutorialState::Invited) {
        invitation_modal_host(gui, t);
        return true;
    } else if (t.state == TutorialState::Running) {
        completion_check(t);
    }

    // The state is read afresh because the check above may have ended the walkthrough or entered
    // another step.
    const bool running = t.state == TutorialState::Running;
    const bool hint = running && t.step == 4 && t.latest.custom_rows_added > t.baseline.custom_rows_added;
    publish_step(gui, running ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(t.step)) : std::nullopt, hint);
    publish_returned_case(gui, running ? t.returned_case : std::nullopt);
    return false;
}

}  // namespace tutorial
