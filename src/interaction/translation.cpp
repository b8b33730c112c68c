// The translation gizmo. A drag is measured on screen: the pointer's offset
// from where the drag began, projected onto the dragged axis's screen
// direction taken at that moment, divided by its length in points per
// metre. So the record follows the pointer along the axis without jumping,
// whatever the view does later.
#include "interaction/translation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/gui_widgets.hpp"
#include "kit/status.hpp"
#include "model/case_geometry.hpp"
#include "model/truck.hpp"

namespace translation {

namespace {

// Indexed by axis number, 0 to 2, like the letters below; handle_screen_points lets no higher
// number through.
constexpr ImU32 kAxisColours[3] = {IM_COL32(245, 80, 80, 255), IM_COL32(80, 220, 110, 255),
                                   IM_COL32(85, 150, 255, 255)};
constexpr const char* kAxisLetters[3] = {"X", "Y", "Z"};

// The result is empty when the camera cannot place the point, and each caller then drops the
// handle or falls back.
std::optional<glm::vec2> project(const engine::OrthographicCamera& camera, const engine::GlobalTransform& transform,
                                 glm::vec3 point) {
    return camera.world_to_viewport(transform.matrix, point);
}

// Clamping t makes a point past an end measure to that end. From (0, 0) to (10, 0), the point (13,
// 4) has t = 1.3, limited to 1, and a distance of 5. A segment of no length is treated as its
// start point.
float distance_to_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    float t = len2 > 0.0f ? glm::dot(p - a, ab) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

bool any_modifier(const engine::Modifiers& m) { return m.alt || m.ctrl || m.shift || m.command; }

bool escape_pressed(const engine::InputFrame& input) {
    return std::any_of(input.keys.begin(), input.keys.end(), [](const engine::KeyEvent& e) {
        return e.pressed && !e.consumed && e.key == engine::Key::Escape;
    });
}

ImVec2 im(glm::vec2 v) { return ImVec2(v.x, v.y); }

// Rotates v by the angle whose cosine is c and sine is s. Negating s turns it the other way, which
// gives paint the two sides of an arrowhead.
glm::vec2 turned(glm::vec2 v, float c, float s) { return {v.x * c - v.y * s, v.x * s + v.y * c}; }

void paint(engine::GuiState& gui, const TranslationGizmo& gizmo, const std::vector<Handle>& handles,
           std::optional<std::size_t> hovered, glm::vec2 screen_origin) {
    ImDrawList* painter = engine::painter(engine::Layer{engine::LayerKind::Background});
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImU32 highlight = ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_NavHighlight]);
    const ImU32 outline = ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_WindowBg]);
    ImFont* font = gui.font(engine::TextStyle::Body);
    if (!font) font = ImGui::GetFont();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const Handle& h = handles[i];
        // The dragged axis stays lit even when the pointer has left its handle. An empty hovered
        // never equals an index, so it lights nothing.
        const bool lit = (gizmo.busy() && h.axis == gizmo.axis) || hovered == i;
        const ImU32 colour = lit ? highlight : kAxisColours[h.axis];
        // The outline goes down first so that the coloured line lies on top of it.
        painter->AddLine(im(h.start), im(h.end), outline, kOutlineWidth);
        painter->AddLine(im(h.start), im(h.end), colour, kHandleWidth);
        const glm::vec2 along = h.end - h.start;
        const float drawn = glm::length(along);
        // Guards the division that makes the unit vector; a handle with no length gets neither
        // arrowhead nor letter.
        if (drawn > 0.0f) {
            const glm::vec2 u = along / drawn;
            // Each barb is a quarter of the drawn line, pointing back from the tip: a line of 80
            // points gets barbs of 20.
            const glm::vec2 back = -u * (drawn / 4.0f);
            painter->AddLine(im(h.end), im(h.end + turned(back, kArrowCos, kArrowSin)), colour, kHandleWidth);
            painter->AddLine(im(h.end), im(h.end + turned(back, kArrowCos, -kArrowSin)), colour, kHandleWidth);
            const glm::vec2 centre = h.end + u * kLabelOffset;
            const ImVec2 size = font->CalcTextSizeA(kLabelSize, FLT_MAX, 0.0f, kAxisLetters[h.axis]);
            painter->AddText(font, kLabelSize, ImVec2(centre.x - size.x / 2.0f, centre.y - size.y / 2.0f), colour,
                             kAxisLetters[h.axis]);
        }
    }
    painter->AddCircleFilled(im(screen_origin), kOriginDot, highlight);
}

// gizmo_frame also calls this when it has no view to draw in, so a running drag keeps its hint and
// cursor then.
void feedback(engine::GuiState& gui, const TranslationGizmo& gizmo, bool hovering) {
    if (gizmo.busy()) {
        status::set_status_hint(gui, kTitle, kMessage, kHint);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    } else if (hovering) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
}

}  // namespace

// Projects a point one metre along each axis to learn how that axis looks on screen. If a metre
// spans 50 points and the handle is 1.6 m long, it ends 80 points from the origin. An axis
// pointing nearly along the view shrinks towards nothing and is left out.
std::vector<Handle> handle_screen_points(std::span<const std::size_t> axes, glm::vec3 origin, float handle_length_m,
                                         const engine::OrthographicCamera& camera,
                                         const engine::GlobalTransform& transform, glm::vec2 screen_origin) {
    std::vector<Handle> out;
    for (const std::size_t axis : axes) {
        if (axis > 2) continue;
        glm::vec3 unit(0.0f);
        unit[static_cast<int>(axis)] = 1.0f;
        const auto p = project(camera, transform, origin + unit);
        if (!p) continue;
        const glm::vec2 a = *p - screen_origin;
        const glm::vec2 v = a * handle_length_m;
        const float len = glm::length(v);
        // The negated test also drops a NaN length.
        if (!(len >= kMinHandleLength)) continue;
        // axis_screen keeps the offset for one metre, not the handle's full length, because the
        // drag divides by it to get metres. The visible line starts kStartOffset away from the
        // origin, which leaves the centre free.
        out.push_back({axis, a, screen_origin + v / len * kStartOffset, screen_origin + v});
    }
    return out;
}

// Returns an index into handles, not an axis number; the two differ as soon as an axis has been
// left out. On equal distances the earlier handle wins.
std::optional<std::size_t> hovered_handle(const std::vector<Handle>& handles, glm::vec2 pointer) {
    std::optional<std::size_t> best;
    float best_distance = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const float d = distance_to_segment(pointer, handles[i].start, handles[i].end);
        if (d <= kHoverDistance && d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

glm::vec3 gizmo_origin(const case_::CaseRecord& record) {
    const case_::CaseBox box = case_::case_box(record);
    const float lift = case_::caster_lift(record);
    // The shift is rotated with the case, so it follows the case's own up direction when the case
    // is tipped.
    return box.centre + case_::case_orientation(record) * glm::vec3(0.0f, 0.0f, lift / 2.0f);
}

glm::vec3 clamp_into_truck(const case_::CaseRecord& record, glm::vec3 position, const case_::TruckSet& trucks) {
    const glm::vec3 e = case_::case_footprint(record);
    return truck::nearest_truck(trucks, position, {e.x, e.y}, e.z);
}

// Runs one frame in a fixed order: end or continue a drag, project the handles from the position
// that results, then look for a new grab. Because the drag comes first, the handles are drawn
// where the record is now.
void gizmo_frame(TranslationGizmo& gizmo, engine::GuiState& gui, case_::CaseRecord& record,
                 std::span<const std::size_t> axes, const DragRule& rule, const engine::OrthographicCamera* camera,
                 const engine::GlobalTransform* transform, bool window_focused) {
    // Taken before the state can change, so active stays true through the frame in which a drag
    // ends and that frame cannot begin another.
    gizmo.active = gizmo.busy();
    if (!window_focused || !record.selected) {
        // Losing the window's focus or the selection in mid-drag puts the record back where the
        // drag began, as Escape does.
        if (gizmo.busy()) record.position = gizmo.start_position;
        gizmo.state = DragState::Idle;
        return;
    }

    const engine::InputFrame& input = gui.input;
    // With the pointer outside, a drag pauses: the record keeps its last position until the
    // pointer returns or the button is released.
    const std::optional<glm::vec2> pointer =
        input.pointer_inside ? std::optional<glm::vec2>(input.pointer) : std::nullopt;
    const auto& left = input.button(engine::MouseButton::Left);

    if (gizmo.busy()) {
        if (escape_pressed(input)) {
            record.position = gizmo.start_position;
            // Only the Dragging state moves the record, so further pointer motion with the button
            // still held cannot undo the cancellation.
            gizmo.state = DragState::Cancelled;
        } else if (gizmo.state == DragState::Dragging && pointer) {
            const glm::vec2 a = gizmo.axis_screen;
            // Projects the pointer's offset onto the axis and converts it to metres. With 50
            // points per metre along (50, 0), an offset of (100, 30) gives 5000 / 2500 = 2 m; the
            // sideways 30 has no effect.
            const float metres = glm::dot(*pointer - gizmo.drag_start_pointer, a) / glm::dot(a, a);
            glm::vec3 dragged = gizmo.start_position;
            // Added to the start position, not to the current one, so whatever the rule held back
            // does not build up and the record meets the pointer again when it returns.
            dragged[static_cast<int>(gizmo.axis)] += metres;
            record.position = rule ? rule(record, dragged) : dragged;
        }
        // Tested after the move, so the pointer's position in the frame of the release still
        // counts.
        if (!left.down) gizmo.state = DragState::Idle;
    }

    // Without a view to project into, nothing shows and nothing can be
    // grabbed; a running drag above still followed the pointer.
    if (!camera || !transform) {
        feedback(gui, gizmo, false);
        return;
    }
    const glm::vec3 origin = gizmo_origin(record);
    const auto screen_origin = project(*camera, *transform, origin);
    if (!screen_origin) {
        feedback(gui, gizmo, false);
        return;
    }
    // Normalising removes any scale in the camera's transform, so the step is one metre across the
    // view and its projected length is the number of points per metre.
    const glm::vec3 right = glm::normalize(glm::vec3(transform->matrix[0]));
    const auto screen_right = project(*camera, *transform, origin + right);
    const float scale = screen_right ? glm::length(*screen_right - *screen_origin) : 0.0f;
    // A failed projection gives a scale of 0, and the negated test catches NaN too; both stop
    // here, before the division by scale below.
    if (!(scale >= kScaleFloor)) {
        feedback(gui, gizmo, false);
        return;
    }
    // Dividing by the scale turns a length in points into metres, so handles keep their size on
    // screen at any zoom. At 50 points per metre, 80 points would be 1.6 m.
    const std::vector<Handle> handles =
        handle_screen_points(axes, origin, kHandleLength / scale, *camera, *transform, *screen_origin);

    std::optional<std::size_t> hovered;
    // While the GUI wants the pointer nothing is hovered, and since a grab needs a hovered handle,
    // nothing can be grabbed either.
    if (!gui.wants_pointer && pointer) hovered = hovered_handle(handles, *pointer);

    // Stores all that the drag is measured from, to be read unchanged until it ends. The record
    // does not move in this frame, because the drag step above has already run.
    if (left.pressed && !gizmo.active && !any_modifier(input.modifiers) && pointer && hovered) {
        const Handle& h = handles[*hovered];
        gizmo.axis = h.axis;
        gizmo.drag_start_pointer = *pointer;
        gizmo.axis_screen = h.axis_screen;
        gizmo.start_position = record.position;
        gizmo.state = DragState::Dragging;
        gizmo.active = true;
    }

    feedback(gui, gizmo, hovered.has_value());
    paint(gui, gizmo, handles, hovered, *screen_origin);
}

void translation_gizmo_ui(TranslationGizmo& gizmo, engine::GuiState& gui, case_::CaseRecord& record,
                          const case_::TruckSet& trucks, const engine::OrthographicCamera* camera,
                          const engine::GlobalTransform* transform, bool window_focused) {
    // The rule holds trucks by reference, so it must not outlive this call; gizmo_frame uses it
    // only while it runs.
    const DragRule keep_inside = [&trucks](const case_::CaseRecord& r, glm::vec3 dragged) {
        return clamp_into_truck(r, dragged, trucks);
    };
    gizmo_frame(gizmo, gui, record, kCaseAxes, keep_inside, camera, transform, window_focused);
}

}  // namespace translation
