// The snapped move: the one interaction through which cases get a place in a
// truck. A new case, copies of the selection or the selection itself follow
// the pointer with snapping until the user places them (Enter, primary click)
// or cancels (Escape, secondary click, the window losing focus).
//
// The move works on the live document directly: the moving cases are real
// placed cases whose positions are rewritten every frame. Cancelling puts
// back what the move changed; placing keeps it. The move never touches the
// history: the main UI pass holds its commit while a move runs, so a whole
// move, its start included, becomes one undo entry and a cancelled one none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "engine/world.hpp"
#include "interaction/snapped_move/snapped_move_geometry.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"

namespace snapped_move {

inline constexpr float kHorizontalPlaneThreshold = 0.2f;  // |z| of the viewing axis above which the plane is flat
inline constexpr float kParallelThreshold = 0.0001f;      // |d . n| below this: the ray misses the plane
inline constexpr float kStepAngle = 1.5707964f;           // one rotation step
inline constexpr std::size_t kCopyLimit = 10000;          // largest fill count without waiting cases

// The nearest-fit search looks no further than this from its candidate and
// fit-tests at most this many positions per frame; beyond that the move shows
// itself blocked rather than stall the window.
inline constexpr float kNearestFitReach = 2.0f;
inline constexpr std::size_t kNearestFitMaxTests = 1000;

// Where the walkthrough finds the lead case of the last placement of a
// waiting case in Pack mode.
inline constexpr engine::UiId kLastPlacedWaitingCaseKey = engine::ui_id("tutorial_last_placed_waiting_case");

inline constexpr const char* kSlotBlocked = "Slot blocked";
inline constexpr const char* kBlockedMessage = "Overlap, outside truck or fewer than two supporting bars";
inline constexpr const char* kCreatingHint =
    "Click/Enter: place | Escape: cancel | A/D: rotate | Q/E or W/S: tip | Alt: row | Alt+Shift: fill";
inline constexpr const char* kMovingHint = "Click/Enter: place | Escape: cancel | A/D: rotate | Q/E or W/S: tip";

struct TakenWaiting {
    std::uint64_t index = 0;  // where it stood in the waiting list
    case_::CaseRecord record;
    bool operator==(const TakenWaiting&) const = default;
};

struct LiftedBar {
    std::uint64_t index = 0;  // where it stood in the bar list
    case_::LoadBar bar;
    bool operator==(const LiftedBar&) const = default;
};

// The active move.
struct MovingSet {
    SnapKind snap_kind = SnapKind::FollowingCursor;
    glm::vec3 snap_point{0.0f};  // the corner of a CornerAligned snap
    SupportSurface surface;
    std::uint64_t face_axis = 0;  // 0 X, 1 Y, 2 Z: the face touched by a Face snap
    float face_sign = 1.0f;
    glm::quat origin_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::vector<TakenWaiting> taken_waiting;     // ascending by index
    std::vector<std::uint64_t> prior_selection;  // placed cases selected before a creating move
    std::vector<std::uint64_t> prior_bar_selection;
    std::vector<Follower> followers;  // offsets from origin_position
    // Each follower's position when a move of placed cases began, given back
    // as it was: origin_position + offset rounds, and a cancelled move or
    // one placed where it began must leave the document as it found it.
    // Filled, one for each follower, when the move takes placed cases; a
    // move that creates cases is never put back.
    std::vector<glm::vec3> follower_origins;
    std::vector<LiftedBar> lifted_bars;  // ascending by index
    // Cases outside the set that rested on a moving case when the move
    // began; a placement may not leave one of them without support.
    std::vector<std::uint64_t> resting_on_set;
    // Moving cases that stood on a lifted bar when the move began: the set
    // rides on its bars, moving as the bars step from slot to slot.
    std::vector<std::uint64_t> bar_riders;
    std::optional<std::uint64_t> left_unsupported;  // the first such case the current place would leave
    // The pointer ray of the pass a move of placed cases started in, when
    // the pointer was over the 3D view: while the pointer and the camera
    // stay as they were, the load stays where it stood.
    std::optional<case_::Ray> held_ray;
    std::uint64_t lead = 0;
    glm::vec3 origin_position{0.0f};
    glm::vec3 anchor{0.0f};  // a vertical drag plane passes through it
    glm::vec3 plane_normal{0.0f, 0.0f, 1.0f};
    glm::vec3 centre_offset{0.0f};  // the lead's centre minus its position
    bool origin_tipped = false;
    bool blocked = false;
    bool slot_blocked = false;  // a lifted load bar finds no slot at the current place
    bool creates_cases = false;
    // The UI pass the move started in. A key that starts a move and an Enter
    // or click of that same pass must not also place (or cancel) it.
    std::uint64_t start_pass = 0;
};

// The last answer of the nearest-fit search, kept while nothing it depends
// on changed, so a pointer at rest costs no search at all.
struct NearestFitMemo {
    std::uint64_t key = 0;
    bool valid = false;
    std::optional<glm::vec3> answer;
};

// The snap context of the running move and the fingerprint of what it was
// built from: rebuilt only when that changes, not every frame.
struct SnapContextMemo {
    std::uint64_t key = 0;
    SnapContext context;
};

struct SnappedMove {
    std::optional<MovingSet> moving;
    std::optional<std::uint64_t> ended_pass;  // the UI pass in which the last move ended
    std::vector<glm::vec3> fill_positions;    // this frame's whole-row or flood fill
    bool fill_active = false;
    // A move runs or ended in this pass: the gizmo and the selection keep off
    // the pointer, so the click that places a case selects nothing.
    bool busy = false;
    bool from_library = false;  // placing signals the library walkthrough event
    NearestFitMemo nearest_fit;
    std::optional<SnapContextMemo> context_memo;
};

// ---- starts (snapped_move.cpp)

// `pass` is the UI pass the start is made in. The case's position is
// relative to the current truck's floor centre. Callers check that no move
// is active.
void begin_new_case_move(SnappedMove& move, case_::CaseScene& scene, const engine::GlobalTransform* camera,
                         case_::CaseRecord record, std::uint64_t pass);
// Only while idle; nothing happens without a selected placed case.
void begin_copy_selection(SnappedMove& move, case_::CaseScene& scene, const engine::GlobalTransform* camera,
                          std::uint64_t pass);
void begin_move_selection(SnappedMove& move, case_::CaseScene& scene, const engine::GlobalTransform* camera,
                          std::uint64_t pass);

// A prefab placed as a group: `cases` relative to the current truck's floor
// centre, the first the lead, all given `group`; `taken` are the waiting
// cases the prefab claimed (already removed from the waiting list, ascending
// by index), put back if the move is cancelled. False when a move runs or
// there is nothing to place.
bool begin_prefab_move(SnappedMove& move, case_::CaseScene& scene, const engine::GlobalTransform* camera,
                       std::vector<case_::CaseRecord> cases, std::uint64_t group, std::vector<TakenWaiting> taken,
                       std::uint64_t pass);

// Two cases are of one kind for the move (copies and fills consuming waiting
// cases) when model, preset name, sizes, colour, casters and start_tipped are
// equal. Unlike case_::same_case_kind the category is not compared: a copy
// takes the category of the waiting case it claims.
bool same_move_kind(const case_::CaseRecord& a, const case_::CaseRecord& b);
std::uint64_t count_cases_of_same_kind(const std::vector<case_::CaseRecord>& cases, const case_::CaseRecord& record);

// For each present waiting index, that index and a copy of the case, in list order.
std::vector<std::pair<std::uint64_t, case_::CaseRecord>> matched_waiting_cases(
    const std::vector<std::optional<std::uint64_t>>& indices, const std::vector<case_::CaseRecord>& waiting);

// The drag-plane normal for a camera world transform: flat when the viewing
// axis is steep, else facing the dominant horizontal axis.
glm::vec3 drag_plane_normal(const engine::GlobalTransform* camera);
// The lead's centre minus its position: the middle of its world box, raised
// by half the caster lift.
glm::vec3 centre_offset(const case_::CaseRecord& record);

// ---- the frame update (snapped_move_update.cpp)

void update_snapped_move(SnappedMove& move, engine::GuiState& gui, case_::CaseScene& scene,
                         const engine::OrthographicCamera* camera, const engine::GlobalTransform* camera_transform,
                         bool window_focused, bool gizmo_busy);

// Whether placed case `index` collides with any other placed case.
bool case_overlaps_any(const std::vector<case_::CaseRecord>& placed, std::uint64_t index);

// Publishes a copy of the placed case for the walkthrough.
void remember_case_in_ui_memory(engine::GuiState& gui, const std::vector<case_::CaseRecord>& placed,
                                std::uint64_t index);
// What remember_case_in_ui_memory published last, if anything.
std::optional<case_::CaseRecord> last_placed_waiting_case(engine::GuiState& gui);

// The status message of the current state (the part after the title).
std::string status_message(const SnappedMove& move, bool shift_held);

// ---- group candidate and nearest fit (snapped_move_fit.cpp)

// The snap of a moving set with followers, for the lead, from the target T.
SnapResult group_candidate(const case_::CaseScene& scene, const MovingSet& moving, const SnapContext& context,
                           const std::optional<case_::Ray>& ray, const glm::vec3& target);

struct NearestFitLimits {
    float reach = kNearestFitReach;  // metres from the candidate, Euclidean
    std::size_t max_tests = kNearestFitMaxTests;
};
// No reach and no cap: the plain search over every candidate combination.
inline constexpr NearestFitLimits kUnboundedNearestFit{1.0e30f, static_cast<std::size_t>(-1)};

// The nearest lead position around `candidate` where the whole set fits and
// every unit of it rests on something.
std::optional<glm::vec3> nearest_fit(const case_::CaseScene& scene, const MovingSet& moving, const SnapContext& context,
                                     const glm::vec3& candidate, const NearestFitLimits& limits = {});

// The load bars a move carries, put into the slots nearest to their moved
// points (lead moved by `delta`); none when any of them finds no valid, free
// and clear slot.
std::optional<std::vector<case_::LoadBar>> reslot_lifted_bars(const case_::CaseScene& scene,
                                                              const std::vector<LiftedBar>& lifted,
                                                              const glm::vec3& delta);

// ---- preview (snapped_move_preview.cpp)

// The lines of the preview for this state (empty when no move is active).
std::vector<engine::Line> preview_lines(const case_::CaseScene& scene, const SnappedMove& move, bool dark);

// Post-update system: outlines the moving cases, their origin, the fill copies
// and the snap into the selection outline line group.
void draw_preview(engine::World& world);

// Post-update system, before anything that draws the cases: writes this
// frame's moving cases (lead first) into case_::MovingCases.
void mark_moving_cases(engine::World& world);

}  // namespace snapped_move
