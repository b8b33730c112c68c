// The Prefabs tab of the case library editor: the rows of the prefab list,
// the panel of the selected prefab (its name, the preview controls and the
// preview), the content of the "Remove prefab?" confirmation, and the
// preview itself: a small flat-shaded picture of the prefab's cases painted
// with the GUI's 2-D painter, turned by dragging or slowly by itself.
//
// The picture is rebuilt from the draft prefab in every frame: faces in the
// world, back faces dropped, the rest projected in parallel and painted far
// to near. The pieces are plain functions so that tests reach each step.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/gui.hpp"
#include "kit/theme.hpp"
#include "model/case_records.hpp"
#include "model/prefab_records.hpp"

namespace prefab_editor {

// ---------------------------------------------------------------------------
// The preview's geometry

// One planar convex face in the world (metres, Z up), wound counter-clockwise
// seen from outside. Its corners are points[first .. first + count) of the
// list that holds it.
struct PreviewFace {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    glm::vec4 colour{1.0f};  // sRGB, unshaded, alpha 1
};

struct PreviewFaces {
    std::vector<glm::vec3> points;
    std::vector<PreviewFace> faces;
    glm::vec3 low{FLT_MAX};  // the box around every point
    glm::vec3 high{-FLT_MAX};

    std::span<const glm::vec3> corners(const PreviewFace& face) const {
        return {points.data() + face.first, face.count};
    }
    void clear() {
        points.clear();
        faces.clear();
        low = glm::vec3(FLT_MAX);
        high = glm::vec3(-FLT_MAX);
    }
};

// One visible face ready to paint: corners on the screen (px) at
// points[first .. first + count) of its picture.
struct PreviewPolygon {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    float depth = 0.0f;  // along the view direction from the picture's centre; larger is nearer
    theme::Rgb fill;
};

struct PreviewPicture {
    std::vector<ImVec2> points;
    std::vector<PreviewPolygon> polygons;  // far to near

    std::span<const ImVec2> corners(const PreviewPolygon& polygon) const {
        return {points.data() + polygon.first, polygon.count};
    }
    void clear() {
        points.clear();
        polygons.clear();
    }
};

// Where the picture's centre lies in the world and how many px a metre takes.
struct PreviewFit {
    glm::vec3 centre{0.0f};
    float scale = 1.0f;
};

// The parallel view: towards the viewer, the screen's right and its up.
struct PreviewCamera {
    glm::vec3 towards_viewer{0.0f};
    glm::vec3 right{0.0f};
    glm::vec3 up{0.0f};
};

inline constexpr float kPitchLimit = 1.3f;           // radians either way
inline constexpr float kOrbitPerPoint = 0.01f;       // radians per point of drag
inline constexpr float kAutoTurnSpeed = 0.35f;       // radians per second
inline constexpr float kAutoTurnLongestStep = 0.1f;  // seconds a slow frame counts at most
inline const glm::vec4 kWheelColour{0.12f, 0.13f, 0.15f, 1.0f};

// Appends the faces of one case, placed and oriented as it stands: a
// Flightcase's body box with, on casters, four wheels of 14 faces each;
// every other model the faces of its parts (models::model_faces).
void append_case_faces(const case_::CaseRecord& record, PreviewFaces& out);

// The faces of every case of the prefab, in prefab order.
void build_prefab_faces(const libraries::Prefab& prefab, PreviewFaces& out);

// The centre of the box around every face point and every case's world box,
// and the scale at which that box's diagonal fits `area` with 20 px to spare.
PreviewFit fit_preview(const libraries::Prefab& prefab, const PreviewFaces& faces, glm::vec2 area);

PreviewCamera preview_camera(float yaw, float pitch);

// The fill of a face of unshaded `colour` whose unit normal is `normal`,
// lit from a fixed direction above.
theme::Rgb shade_face(const glm::vec4& colour, const glm::vec3& normal);

// The visible faces projected around `area_centre`, shaded and sorted far to
// near (stable: faces of equal depth keep their order).
void project_preview(const PreviewFaces& faces, const PreviewCamera& camera, const PreviewFit& fit,
                     glm::vec2 area_centre, PreviewPicture& out);

// The view fields of the libraries that the preview turns.
struct PreviewView {
    float& yaw;
    float& pitch;
    bool& auto_turn;
    bool removal_pending = false;  // a "Remove prefab?" confirmation is open: the auto-turn pauses
};

// One frame of orbit input: a drag turns by `pointer_delta` (points, y
// down), the pitch clamped; otherwise the auto-turn, when on and no removal
// is pending, adds at most a tenth of a second's turn. Returns whether the
// auto-turn ran, so the caller asks for another frame.
bool orbit_preview(PreviewView view, bool dragged, glm::vec2 pointer_delta, float time_step);

// The height of the preview area for the editor's body height.
float preview_height(float body_height);

// The preview in the current window: an area as wide as the available width
// that senses drags, its rounded background, and, for a prefab with cases,
// the orbit input and the painted picture. Asks for another frame while the
// auto-turn runs.
void draw_prefab_preview(engine::GuiState& gui, const libraries::Prefab& prefab, float body_height, PreviewView view,
                         const theme::Palette& palette);

// ---------------------------------------------------------------------------
// The Prefabs tab's content

inline constexpr const char* kEmptyPrefabHint = "Select cases in the truck and right-click to create a prefab.";
inline constexpr float kListRowHeight = 28.0f;
inline constexpr float kRemoveButtonWidth = 24.0f;
inline constexpr float kConfirmationWidth = 320.0f;

// The list's label of a prefab: its name, or "Unnamed prefab" when empty.
std::string prefab_list_label(const std::string& name);

// One row of the prefab list: a selectable button with the prefab's label
// that selects it, and a "×" that asks for its removal without selecting it.
void prefab_list_row(float spacing, const std::string& name, std::size_t& selected_prefab,
                     std::optional<std::size_t>& pending_prefab_removal, std::size_t index);

// The hint shown in an area `width` × `height` when no prefab is selected.
void empty_prefab_hint(float width, float height);

// The "Name" row: a text field over the rest of the row bound to `name`,
// with an identity of its own per prefab index.
void prefab_name_field(std::string& name, std::size_t index);

// The panel of the selected prefab, `tab_width - list_width - spacing` wide:
// the hint when `selected_prefab` names no prefab, else the name row, the
// "Rotate preview" row and the preview.
void prefab_editor_panel(engine::GuiState& gui, float tab_width, float list_width, float spacing, float body_height,
                         std::vector<libraries::Prefab>& prefabs, std::size_t selected_prefab, PreviewView view,
                         const theme::Palette& palette);

// The "Remove prefab?" content for `prefab`; a click sets its flag.
void remove_prefab_confirmation(engine::GuiState& gui, const libraries::Prefab& prefab, bool& remove_clicked,
                                bool& cancel_clicked);
void remove_prefab_buttons(bool& remove_clicked, bool& cancel_clicked);

// The confirmation's text for a prefab named `name`.
std::string remove_prefab_question(const std::string& name);

}  // namespace prefab_editor
