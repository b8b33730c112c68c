// The tape measure: straight distances between points of the model. The
// pointer snaps to the corners, then the edges, of the visible cases and of
// the trucks' inner boxes, falls back to the surface under it, and once a
// start is chosen also to the three axis lines through the start. Nothing of
// a measurement is stored in the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "kit/theme.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"

namespace measure {

// Kinds of the snapped point under the pointer.
enum SnapKind : std::uint8_t { kCorner = 0, kEdge = 1, kSurface = 2, kNothing = 3 };

struct TapeMeasure {
    std::optional<std::uint64_t> seen_pass;      // the latest pass the tool ran in
    std::optional<std::uint64_t> finished_pass;  // the pass in which the tool last ended
    std::optional<glm::vec3> start;
    std::optional<glm::vec3> end;
    glm::vec3 hover_point{0.0f};  // meaningful unless snap_kind is kNothing
    std::uint8_t snap_kind = kNothing;
    bool active = false;
};

// Starts the tool with no points; the click that chose it is not reused.
void activate(TapeMeasure& tape, std::uint64_t pass);
// Running, or ended in this very pass: other tools keep their hands off.
bool busy(const TapeMeasure& tape, std::uint64_t pass);

// One frame of the tool; nothing when it is not active.
void tape_measure_frame(TapeMeasure& tape, engine::GuiState& gui, const case_::CaseScene& scene,
                        const engine::OrthographicCamera* camera, const engine::GlobalTransform* transform,
                        bool window_focused, const theme::Palette& palette);

// World point to UI point; none outside the camera's depth range or with no viewport.
std::optional<glm::vec2> project_to_viewport(const engine::OrthographicCamera& camera,
                                             const engine::GlobalTransform& transform, glm::vec3 point);

struct AxisPoint {
    glm::vec3 point{0.0f};
    float distance_sq = 0.0f;  // to the pointer, UI points squared
};
// The point of the axis line through `start` (axis 0, 1, 2: X, Y, Z) nearest
// to the pointer ray, moved onto the hover point's coordinate along the axis
// when that lies near the pointer too; none unless within the snap radius.
std::optional<AxisPoint> snap_to_axis(const case_::Ray& ray, glm::vec3 start, glm::vec3 hover, std::uint8_t hover_kind,
                                      const engine::OrthographicCamera& camera,
                                      const engine::GlobalTransform& transform, glm::vec2 pointer, int axis);

// The snapped point under the pointer: corners first, then edges, then the
// surface, then an axis line through the start. Kind kNothing when none.
struct Hover {
    glm::vec3 point{0.0f};
    std::uint8_t kind = kNothing;
};
Hover snap_search(const TapeMeasure& tape, const case_::CaseScene& scene, const case_::Ray& ray,
                  const engine::OrthographicCamera& camera, const engine::GlobalTransform& transform,
                  glm::vec2 pointer);

// "2.50 m (8' 2\")", or "8' 2\" (2.50 m)" with imperial units first.
std::string length_label(float metres, bool imperial);
// Red, green or blue when the segment runs along exactly one axis, else the
// warning colour.
theme::Rgb segment_colour(glm::vec3 a, glm::vec3 b, const theme::Rgb& warning);

}  // namespace measure
