// Click and box selection in the 3D view: the primary button's press, drag
// and release turn into changes of the live document's selection, with the
// rubber-band box, the Alt+click row selection and, in focus mode, the hover
// highlight and switch to another truck. Also the pointer/screen conversions
// the other pointer tools share.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"

namespace selection {

inline constexpr float kDragDistance = 4.0f;  // points before a press becomes a box drag
inline constexpr const char* kWindowLabel = "Window \u00b7 enclosed";
inline constexpr const char* kCrossingLabel = "Crossing \u00b7 touching";

// Per-system state of the main UI pass; cleared whenever the interaction
// modes are reset.
struct SelectionDrag {
    std::optional<std::uint64_t> pressed_truck;  // focus mode: the other truck under the press
    std::optional<glm::vec2> start;              // pointer at the press, UI points
    bool additive = false;                       // Shift at the press
    bool dragging = false;                       // moved beyond kDragDistance since the press
    bool alt = false;                            // Alt at the press
};

// The camera draws into the whole window in logical points, so a UI point
// is a viewport point. None when the camera has no viewport yet.
std::optional<case_::Ray> pointer_ray(const engine::OrthographicCamera& camera,
                                      const engine::GlobalTransform& transform, glm::vec2 ui_point);
std::optional<glm::vec2> world_to_ui(const engine::OrthographicCamera& camera, const engine::GlobalTransform& transform,
                                     glm::vec3 point);

// The eight projected corners of a case's or a load bar's world box; none
// when any corner does not project.
std::optional<std::vector<glm::vec2>> case_outline(const engine::OrthographicCamera& camera,
                                                   const engine::GlobalTransform& transform,
                                                   const case_::CaseRecord& record);
std::optional<std::vector<glm::vec2>> bar_outline(const engine::OrthographicCamera& camera,
                                                  const engine::GlobalTransform& transform,
                                                  const case_::CaseScene& scene, std::uint64_t bar);

// Window: every point inside the rectangle (bounds included). Crossing: the
// points' convex hull overlaps it (separating axes).
bool outline_hits_rect(const std::vector<glm::vec2>& points, const engine::UiRect& rect, bool crossing);

// Alt+click on a placed case: the cases beside it across its truck at the
// same level.
void click_select_case(case_::CaseScene& scene, std::uint64_t case_index, bool additive);

// The whole per-frame behaviour; busy when another tool took the pointer this
// frame or the selection's context menu is open.
void box_select(SelectionDrag& drag, engine::GuiState& gui, case_::CaseScene& scene,
                const engine::OrthographicCamera* camera, const engine::GlobalTransform* transform, bool window_focused,
                bool busy, bool dark);

}  // namespace selection
