// The guided walkthroughs: their state, the step table, the per-frame
// progress snapshot and completion rules, the bubble drawn last in the UI
// pass, the invitation, the Help menu entries and the marker file.
//
// The walkthrough never watches the user's actions: other modules count
// events (tutorial_events.hpp) and register the rectangles of their widgets
// (tutorial_anchor.hpp); once per frame the main UI pass builds a snapshot
// of counters and flags, and a step is complete when the snapshot has moved
// past the copy taken when the step began.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "engine/world.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/tutorial_events.hpp"
#include "model/case_records.hpp"

namespace tutorial {

// Off: nothing offered or running. Invited: the invitation of `track` is up.
// Running: `first_step` is the first step of the track, `step` the current.
enum class TutorialState : std::uint8_t { Off = 0, Invited = 1, Running = 2 };
enum class TutorialTrack : std::uint8_t { Basics = 0, Vantor = 1 };

inline constexpr std::size_t kStepCount = 18;  // the end step
inline constexpr std::size_t kVantorFirstStep = 12;

constexpr std::size_t first_step_of(TutorialTrack track) {
    return track == TutorialTrack::Basics ? 0 : kVantorFirstStep;
}

struct TutorialProgress {
    // 0-4, 9-11: event counts; 5: the document save counter; 6: trucks of
    // the live pack; 7: entries of the pack list; 8: CSV exports.
    std::array<std::uint64_t, 12> counters{};
    std::uint64_t custom_rows_added = 0;
    std::uint64_t library_rows_added = 0;
    std::uint64_t document_generation = 0;
    std::uint64_t waiting_count = 0;
    bool inventory_editor_open = false;
    bool pack_mode = false;
    bool tool_active = false;

    bool operator==(const TutorialProgress&) const = default;
};

struct Tutorial {
    std::optional<case_::CaseRecord> returned_case;     // returned to the inventory in step 9
    std::optional<case_::CaseRecord> last_placed_case;  // last waiting case placed in Pack mode
    std::optional<std::filesystem::path> marker_path;   // none: nothing is written
    TutorialProgress baseline;                          // when the current step began
    TutorialProgress latest;                            // this frame
    TutorialState state = TutorialState::Off;
    TutorialTrack track = TutorialTrack::Basics;  // Invited
    std::size_t first_step = 0;                   // Running
    std::size_t step = 0;                         // Running
    std::optional<ImVec2> bubble_position;        // dragged during the current step
    bool practice_cases_added = false;            // checked during this visit of step 8 or 10
};

struct TutorialStep {
    std::string_view title;
    std::string_view text;
};
const std::array<TutorialStep, kStepCount>& steps();

// ---- start-up

// The start value: Invited (Basics) unless the marker file exists as a
// regular file; with the first-launch option, or without a roaming folder,
// Invited with no marker path.
Tutorial initial_tutorial(const std::optional<std::filesystem::path>& roaming, bool first_launch);
std::filesystem::path marker_file(const std::filesystem::path& roaming);

// ---- state and progress (tutorial_steps.cpp)

// What the snapshot is built from, gathered by the main UI pass.
struct ProgressSources {
    EventCounts events{};
    std::uint64_t save_counter = 0;
    std::uint64_t load_counter = 0;
    std::uint64_t csv_exports = 0;
    std::uint64_t custom_rows_added = 0;
    std::uint64_t library_rows_added = 0;
    bool inventory_editor_open = false;
    bool tool_active = false;
};
TutorialProgress build_progress(const ProgressSources& sources, const case_::CaseScene& scene);

// Whether step `s` is done by the rule of its own (not yet the tool test).
bool step_rule_holds(const Tutorial& t, std::size_t s);
// Enters step n (forward, or back with n = step - 1); n >= 18 ends the walkthrough.
void enter_step(Tutorial& t, std::size_t n);
// Invited -> Running on the track's first step.
void start_walkthrough(Tutorial& t);
// The completion check of one frame while Running.
void completion_check(Tutorial& t);

// The walkthrough's part of the main UI pass, early in it: builds the
// snapshot, takes Shift+Escape, shows the invitation while invited, checks
// completion and publishes the step. Returns true when the invitation was
// shown, and the pass must end.
bool progress_frame(engine::World& world, engine::GuiState& gui, bool tool_active);

// ---- invitation, Help menu, marker (tutorial_invitation.cpp)

struct InvitationText {
    std::string_view title;
    std::string_view text;
};
InvitationText invitation_text(TutorialTrack track);
inline constexpr std::string_view kInvitationLine = "Practise in this project. Exit whenever you like.";

// The invitation's window with its card and buttons; Escape means "Not now".
void invitation_modal_host(engine::GuiState& gui, Tutorial& t);
void invitation_card(engine::GuiState& gui, TutorialTrack track);
// Returns true when a button ended the invitation.
bool invitation_buttons(Tutorial& t);
void not_now(Tutorial& t);
// The body of the menu bar's Help menu.
void help_menu_ui(Tutorial& t);
// Help ▸ "Exit tutorial" and Shift+Escape.
void exit_walkthrough(Tutorial& t);
// Writes the marker file; a failure is logged and changes nothing else.
void mark_offered(const Tutorial& t);
// Three practice cases for steps 8 and 10 when the inventory is empty in
// Pack mode; one undo step. True when it added them.
bool add_practice_case(Tutorial& t, case_::CaseScene& scene, history::History& history, bool interaction);
case_::CaseRecord practice_case();
// Before Backspace returns the selected placed cases to the inventory.
void record_removed_case(Tutorial& t, const case_::CaseScene& scene);
// Whether the last placed waiting case is the returned one.
bool same_recorded_case(const Tutorial& t);

// ---- overlay (tutorial_overlay.cpp)

inline constexpr float kScreenMargin = 12.0f;
inline constexpr float kDefaultAnchorOffsetX = 60.0f;
inline constexpr float kDefaultAnchorOffsetY = 40.0f;
inline constexpr float kDefaultHeight = 155.0f;
inline constexpr float kPointerClearance = 70.0f;
inline constexpr float kTouchMargin = 4.0f;
inline constexpr float kSideGap = 16.0f;
inline constexpr float kTopBand = 80.0f;
inline constexpr float kGridStep = 15.0f;

// The top-left corner of the bubble: the first candidate that lies inside
// the safe rectangle and touches neither the anchor nor an obstacle, else
// the one with the least overlap.
ImVec2 place_bubble(const Rect& safe, const Rect& anchor, ImVec2 size, const std::vector<Rect>& obstacles);
// Whether a rectangle lies inside `safe` and keeps clear of the anchor and
// the obstacles, each grown by the touch margin.
bool position_is_free(const Rect& bubble, const Rect& safe, const Rect& anchor, const std::vector<Rect>& obstacles);
// The content width of the bubble for a safe rectangle this wide.
float content_width(float safe_width);

// The bubble's header label, e.g. "Basics · 1 / 18".
std::string step_header_label(std::size_t step, std::size_t first_step);
// The text the bubble shows for the current step and snapshot.
std::string_view bubble_title(const Tutorial& t, bool library_hint);
std::string_view bubble_text(const Tutorial& t, bool library_hint);
void step_header(Tutorial& t);
void step_buttons(Tutorial& t);
void bubble_contents(engine::GuiState& gui, Tutorial& t, float width);

// UI-pass system, last in the chain.
void draw(engine::World& world);

}  // namespace tutorial
