// The translation gizmo: dragging the selected case, a closed group through
// its proxy box, or a load bar along one world axis with arrow handles
// painted over the 3D view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "model/case_records.hpp"

namespace translation {

enum class DragState : std::uint8_t {
    Dragging = 0,
    Cancelled = 1,  // Escape put the record back; waits for the button's release
    Idle = 2,
};

struct TranslationGizmo {
    std::size_t axis = 0;                // 0 X, 1 Y, 2 Z: the axis being dragged
    glm::vec2 drag_start_pointer{0.0f};  // UI points at the drag start
    glm::vec2 axis_screen{0.0f};         // UI points per metre along the axis, at the drag start
    glm::vec3 start_position{0.0f};      // the record's position at the drag start
    DragState state = DragState::Idle;
    bool active = false;  // holds the pointer this frame: selection and camera keep off
    // Kept by the main UI pass: the placed cases a drag moves (one case or
    // a closed group's members), so that a drag whose cases stop being the
    // selection can still put them back.
    std::vector<std::uint64_t> dragged_cases;

    bool busy() const { return state != DragState::Idle; }
};

// ---- handle geometry (UI points unless stated)

inline constexpr float kHandleLength = 110.0f;    // a handle whose axis lies in the screen plane
inline constexpr float kMinHandleLength = 22.0f;  // shorter handles are neither shown nor hovered
inline constexpr float kStartOffset = 16.0f;      // the line starts this far from the origin
inline constexpr float kHoverDistance = 9.0f;
inline constexpr float kScaleFloor = 0.001f;  // points per metre below which nothing shows
inline constexpr float kOutlineWidth = 6.0f;
inline constexpr float kHandleWidth = 3.5f;
inline constexpr float kArrowCos = 0.809017f;  // barbs turned by +-36 degrees
inline constexpr float kArrowSin = 0.58778524f;
inline constexpr float kLabelOffset = 14.0f;
inline constexpr float kLabelSize = 15.0f;
inline constexpr float kOriginDot = 4.5f;

inline constexpr std::size_t kCaseAxes[] = {0, 1, 2};

inline constexpr const char* kTitle = "Move along axis";
inline constexpr const char* kMessage = "Drag to adjust the case position.";
inline constexpr const char* kHint = "Release: place | Escape: cancel";

// The screen geometry of one axis handle in this frame.
struct Handle {
    std::size_t axis = 0;
    glm::vec2 axis_screen{0.0f};  // UI points per metre along the axis
    glm::vec2 start{0.0f};
    glm::vec2 end{0.0f};
};

// The handles of the allowed axes, in the given order; an axis whose point
// does not project or whose handle would be shorter than kMinHandleLength
// is left out.
std::vector<Handle> handle_screen_points(std::span<const std::size_t> axes, glm::vec3 origin, float handle_length_m,
                                         const engine::OrthographicCamera& camera,
                                         const engine::GlobalTransform& transform, glm::vec2 screen_origin);

// The handle whose line lies nearest to the pointer within kHoverDistance;
// on equal distances the earlier handle stays.
std::optional<std::size_t> hovered_handle(const std::vector<Handle>& handles, glm::vec2 pointer);

// Where the handles start: the centre of the record's world box, raised by
// half the caster lift along the record's own up axis.
glm::vec3 gizmo_origin(const case_::CaseRecord& record);

// The dragged position kept inside its placement truck
// (truck::placement_truck); a record larger than that truck is not clamped.
glm::vec3 clamp_into_truck(const case_::CaseRecord& record, glm::vec3 position, const case_::TruckSet& trucks);

// What a drag makes of the dragged position (the start position with the
// projected pointer offset on the dragged axis).
using DragRule = std::function<glm::vec3(const case_::CaseRecord& record, glm::vec3 dragged)>;

// One frame of the gizmo on a record with the given handles and drag rule.
void gizmo_frame(TranslationGizmo& gizmo, engine::GuiState& gui, case_::CaseRecord& record,
                 std::span<const std::size_t> axes, const DragRule& rule, const engine::OrthographicCamera* camera,
                 const engine::GlobalTransform* transform, bool window_focused);

// One frame of the case gizmo: all three handles, the position kept inside
// a truck. The record's position is changed in place.
void translation_gizmo_ui(TranslationGizmo& gizmo, engine::GuiState& gui, case_::CaseRecord& record,
                          const case_::TruckSet& trucks, const engine::OrthographicCamera* camera,
                          const engine::GlobalTransform* transform, bool window_focused);

}  // namespace translation
