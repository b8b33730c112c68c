// The orthographic CAD camera: orbit, pan and zoom by mouse, wheel and
// touchpad, the seven view presets, Home, framing of a truck or of the whole
// pack, Ctrl+Arrow truck cycling, and easing of every change.
//
// Input and requests only move the targets of CadCamera; animate_camera
// moves the shown values toward them each frame and writes the transform and
// the projection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "model/case_records.hpp"

namespace camera {

// ---- constants

inline constexpr float kVerticalExtent = 4.0f;  // metres from bottom to top edge at scale 1
inline constexpr float kNearPlane = 0.1f;
inline constexpr float kMinFarPlane = 200.0f;
inline constexpr glm::vec3 kStartFocus{0.0f, 0.0f, 1.468f};  // half the default truck's height
inline constexpr float kMinDistance = 50.0f;                 // start distance and distance floor
inline constexpr float kMinScale = 0.05f;
inline constexpr float kMaxScale = 10000.0f;
inline constexpr float kKeyFitMargin = 1.35f;      // start, truck framing, Home
inline constexpr float kRequestFitMargin = 1.15f;  // the View menu's framing
inline constexpr float kSelectionRadiusFactor = 2.598076f;
inline constexpr float kOrbitRate = 0.006f;        // radians per point
inline constexpr float kWheelZoomPerLine = 0.12f;  // scale factor exp(-0.12) per line
inline constexpr float kEasingRate = 16.0f;        // per second
// The ease ends, the shown values taking their targets, once what is left of
// the move would shift the picture by less than this on screen.
inline constexpr float kSnapPixels = 0.5f;

// ---- view presets

struct ViewPreset {
    std::string_view name;
    glm::vec3 eye;  // from the focus toward the camera
    glm::vec3 up;
};

inline constexpr std::size_t kIsometric = 6;
inline constexpr std::array<ViewPreset, 7> kViewPresets{{
    {"Front", {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {"Back", {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {"Left", {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {"Right", {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {"Top", {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
    {"Bottom", {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
    {"Isometric", {0.57735026f, -0.57735026f, 0.57735026f}, {0.0f, 0.0f, 1.0f}},
}};

// ---- records

// The component of the single camera entity; other systems find the camera
// through it. The camera looks along its local -Z, local +X is screen right.
struct CadCamera {
    glm::quat target_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // shown now
    glm::vec3 focus = kStartFocus;               // shown now
    float scale = 1.0f;                          // orthographic scale shown now
    float distance = kMinDistance;               // from the focus along the back axis, now
    glm::vec3 target_focus = kStartFocus;
    float target_scale = 1.0f;
    float target_distance = kMinDistance;  // asked for by framing
};

// What Home frames: a centre and, when something is selected, the largest
// side of the selection's box.
struct FitBounds {
    glm::vec3 centre{0.0f};
    std::optional<float> largest_side;
};

// How much of its input the camera may take this frame. The UI pass works
// it out every frame, after its own work and before the camera's systems
// run; the GUI's claim on the pointer and the keyboard, and the window's
// focus and size, the camera checks itself. Each level takes what the one
// before it takes and more.
enum class InputBlock : std::uint8_t {
    None,
    Move,    // a snapped move: only truck cycling and framing requests act
    Drag,    // an axis drag or a load-bar move: only framing requests act
    Window,  // a document action, its prompt or error, a close request, the
             // export dialog: nothing acts, and framing requests wait
};

// The resource that carries the block from the UI pass to the camera.
struct CameraInput {
    InputBlock block = InputBlock::None;
};

// Per-system state of control_camera: its cursor over the pinch messages.
struct ControlLocal {
    engine::MessageReader<engine::PinchGesture> pinch_reader;
    // The start framing is made for the whole window, before any panel is
    // laid out; it is fitted once to the area the first full UI pass leaves.
    bool start_fitted = false;
};

// Per-system state of apply_view_request: the active pack seen last frame,
// so that a pack switch can be told from the first frame.
struct ViewRequestLocal {
    std::optional<std::uint64_t> active_pack;
};

// ---- plugin and systems

// Keeps a ViewSettings already present (else inserts the default), inserts
// CameraInput, adds the per-frame chain control_camera -> apply_view_request -> animate_camera
// after the GUI output and before transforms propagate, and adds setup.
struct CameraPlugin {
    void build(engine::App& app) const;
};

void setup(engine::World& world);
void control_camera(engine::World& world, ControlLocal& local);
void apply_view_request(engine::World& world, ViewRequestLocal& local);
void animate_camera(engine::World& world);

// How far the picture still has to move on screen, in pixels of a window
// `window_pixels` in size, for the shown view to reach the target view: an
// upper bound for the points within the view, from the focus's way, the turn
// left and the zoom left. The distance plays no part: the projection is
// orthographic.
float remaining_pixels(const CadCamera& cam, glm::vec2 window_pixels);

// ---- shared functions

// The right-handed rotation that looks along -eye with `up` toward the top
// of the screen.
glm::quat look_rotation(glm::vec3 eye, glm::vec3 up);
glm::quat preset_rotation(std::size_t preset);

// The scale at which a box of the given size, seen from `rotation`, fills
// the window with the key-framing margin; clamped to the zoom range.
float fit_zoom(const glm::quat& rotation, float aspect, const case_::TruckSize& size);

// Moves target_focus so that the scene follows a pointer delta in points.
void pan_camera(CadCamera& cam, glm::vec2 delta, float window_height);

// Yaw about world Z by dx, pitch about the camera's own X by dy.
glm::quat orbit_camera(const glm::quat& rotation, glm::vec2 delta);

// The size of the selected truck, else of the current truck; the default
// truck's size without a scene.
case_::TruckSize framed_truck_size(const case_::CaseScene* scene);

// The bounds of the selected load bars and placed cases; with nothing
// selected the centre of the selected or current truck and no size.
FitBounds scene_fit_bounds(const case_::CaseScene* scene);

}  // namespace camera
