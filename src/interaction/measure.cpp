// The tape measure's frame: the snap search under the pointer, the clicks
// that set the two points, the status line and the overlay on the
// background layer. The search is rebuilt every frame from the model: a few
// dozen candidates per box, at most one occlusion ray for each until one is
// unhidden.
#include "interaction/measure.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "base/units.hpp"
#include "engine/gui_widgets.hpp"
#include "interaction/selection.hpp"
#include "kit/status.hpp"
#include "kit/units_ui.hpp"
#include "model/case_geometry.hpp"

namespace measure {

namespace {

// Distances are compared squared, which saves the root; a point exactly 10 away still snaps.
constexpr float kSnapRadiusSq = 100.0f;  // 10 UI points
// A candidate lies on the surface of its own box, so a ray towards it hits that box at nearly the
// same distance. Without this margin, rounding could make a box hide its own corners and edges.
constexpr float kOcclusionMargin = 0.001f;
constexpr float kEdgeParallel = 1e-8f;
// Compared with 1 - e * e, the squared sine of the angle between ray and axis: 1e-4 is a sine of
// 0.01, or about 0.6 degrees.
constexpr float kAxisParallel = 1e-4f;
constexpr float kFloorParallel = 1e-6f;
// A difference of up to this much counts as none, so float rounding does not cost an axis-aligned
// segment its colour.
constexpr float kAxisAligned = 1e-5f;

struct Box {
    glm::vec3 centre{0.0f};
    // Full extents, not half, as ray_box_hit is given them below.
    glm::vec3 size{0.0f};
};

// A point near the pointer, with its sort keys: the kind, the squared distance on screen in UI
// points, and the depth along the pointer ray in model units.
struct Candidate {
    glm::vec3 point{0.0f};
    std::uint8_t kind = kCorner;
    float distance_sq = 0.0f;
    float depth = 0.0f;
};

// The bits of k choose the sides: bit 0 for X, bit 1 for Y, bit 2 for Z, set meaning positive.
// Corner 5 is therefore +X, -Y, +Z. The edge loop in add_candidates relies on this numbering.
glm::vec3 box_corner(const Box& box, int k) {
    const glm::vec3 half = box.size * 0.5f;
    return {box.centre.x + ((k & 1) ? half.x : -half.x), box.centre.y + ((k & 2) ? half.y : -half.y),
            box.centre.z + ((k & 4) ? half.z : -half.z)};
}

float distance_sq(glm::vec2 a, glm::vec2 b) {
    const glm::vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

// The boxes the pointer snaps to: the cases pointer tools may touch (these
// also hide what lies behind them), then the trucks' inner boxes.
void snap_boxes(const case_::CaseScene& scene, std::vector<Box>& cases, std::vector<Box>& trucks) {
    for (const case_::CaseRecord& record : scene.placed) {
        if (!case_::pickable(scene, record)) continue;
        const case_::CaseBox box = case_::case_box(record);
        cases.push_back({box.centre, box.extents});
    }
    const auto& set = scene.truck_set;
    for (std::uint64_t i = 0; i < set.trucks.size(); ++i) {
        // With truck focus on, only the current truck offers corners and edges.
        if (set.focus_truck && i != set.current_truck) continue;
        const case_::TruckRecord& t = set.trucks[i];
        // A truck's z is its floor while Box wants the centre, so half the height is added: floor
        // 1.0 and height 2.6 give a centre at 2.3.
        trucks.push_back({{t.x, t.y, t.z + t.height * 0.5f}, {t.width, t.length, t.height}});
    }
}

// Offers the 8 corners and, on each of the 12 edges, the point nearest to the pointer ray. The ray
// direction must have unit length, as the depth and the edge formula both assume it.
void add_candidates(const Box& box, const case_::Ray& ray, const engine::OrthographicCamera& camera,
                    const engine::GlobalTransform& transform, glm::vec2 pointer, std::vector<Candidate>& out) {
    const glm::vec3 o = ray.origin;
    const glm::vec3 d = ray.direction;
    auto consider = [&](glm::vec3 point, std::uint8_t kind) {
        const float depth = glm::dot(point - o, d);
        // Drops points behind the ray's origin; written as a negation so that a NaN depth is
        // dropped too.
        if (!(depth >= 0.0f)) return;
        const auto screen = project_to_viewport(camera, transform, point);
        if (!screen) return;
        const float dsq = distance_sq(*screen, pointer);
        if (dsq <= kSnapRadiusSq) out.push_back({point, kind, dsq, depth});
    };
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 p0 = box_corner(box, k);
        consider(p0, kCorner);
        for (int bit : {1, 2, 4}) {
            // Each edge is handled once, from the corner whose bit is clear.
            if (k & bit) continue;
            const glm::vec3 p1 = box_corner(box, k | bit);
            const glm::vec3 e = p1 - p0;
            const glm::vec3 w = p0 - o;
            const float b = glm::dot(e, d);
            // The squared edge length times the squared sine of its angle to the ray. It
            // approaches zero for an edge seen end-on and for one of no length.
            const float den = glm::dot(e, e) - b * b;
            float s = 0.0f;
            if (den <= kEdgeParallel) {
                // Seen end-on, all points of the edge project to nearly the same spot, so the end
                // nearer to the viewer is taken and no division by a near-zero value takes place.
                s = glm::dot(p1 - o, d) < glm::dot(p0 - o, d) ? 1.0f : 0.0f;
            } else {
                // The edge parameter closest to the ray, clamped to the edge. For p0 at the
                // origin, e = (2, 0, 0) and a ray from (0.5, 0, 5) straight down, b is 0, den is 4
                // and dot(w, e) is -1, so s is 0.25 and the point lies at x = 0.5.
                s = std::clamp((b * glm::dot(w, d) - glm::dot(w, e)) / den, 0.0f, 1.0f);
            }
            consider(p0 + s * e, kEdge);
        }
    }
}

// Casts a new ray through the candidate's own screen position, since the candidate may lie up to
// 10 points from the pointer and something else may be in front of it there. A point that cannot
// be projected or given a ray counts as hidden.
bool hidden(const Candidate& c, const std::vector<Box>& occluders, const engine::OrthographicCamera& camera,
            const engine::GlobalTransform& transform) {
    const auto screen = project_to_viewport(camera, transform, c.point);
    if (!screen) return true;
    const auto ray = selection::pointer_ray(camera, transform, *screen);
    if (!ray) return true;
    const float length = glm::dot(c.point - ray->origin, ray->direction);
    for (const Box& box : occluders) {
        const auto hit = case_::ray_box_hit(*ray, box.centre, box.size);
        // Only cases are passed as occluders, so a truck's walls never hide a point inside it.
        if (hit && *hit < length - kOcclusionMargin) return true;
    }
    return false;
}

// The nearest case face or truck floor under the pointer; a case face wins a tie.
std::optional<glm::vec3> surface_under(const case_::CaseScene& scene, const std::vector<Box>& cases,
                                       const case_::Ray& ray) {
    std::optional<float> best;
    for (const Box& box : cases) {
        const auto hit = case_::ray_box_hit(ray, box.centre, box.size);
        // Strictly nearer replaces, and cases come before floors: that is how a case face keeps a
        // tie.
        if (hit && (!best || *hit < *best)) best = hit;
    }
    // A ray almost level with the floor would divide by nearly zero and land absurdly far away or
    // nowhere.
    if (std::fabs(ray.direction.z) >= kFloorParallel) {
        for (const case_::TruckRecord& t : scene.truck_set.trucks) {
            const float d = (t.z - ray.origin.z) / ray.direction.z;
            // A floor plane behind the ray's origin is not under the pointer.
            if (!(d >= 0.0f)) continue;
            const glm::vec3 p = ray.origin + d * ray.direction;
            const bool on_floor = p.x >= t.x - t.width * 0.5f && p.x <= t.x + t.width * 0.5f &&
                                  p.y >= t.y - t.length * 0.5f && p.y <= t.y + t.length * 0.5f;
            if (on_floor && (!best || d < *best)) best = d;
        }
    }
    if (!best) return std::nullopt;
    return ray.origin + *best * ray.direction;
}

ImU32 packed(const theme::Rgb& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Draws the state left by the frame's search and click. The segment appears only if the start
// projects onto the view, and its line and label only if the second point does too.
void draw(const TapeMeasure& tape, const engine::OrthographicCamera& camera, const engine::GlobalTransform& transform,
          const theme::Palette& palette, engine::GuiState& gui) {
    ImDrawList* painter = engine::painter(engine::Layer{engine::LayerKind::Background});
    // Until the end is set the segment follows the hover point. That point can be left over from
    // an earlier frame, so snap_kind is checked before it is used.
    const glm::vec3 second = tape.end ? *tape.end : tape.hover_point;
    theme::Rgb colour = palette.warning;
    if (tape.start && (tape.end || tape.snap_kind != kNothing))
        colour = segment_colour(*tape.start, second, palette.warning);
    const ImU32 col = packed(colour);

    if (tape.start) {
        if (const auto a = project_to_viewport(camera, transform, *tape.start)) {
            painter->AddCircleFilled(ImVec2(a->x, a->y), 4.0f, col);
            const bool has_second = tape.snap_kind != kNothing || tape.end;
            const auto b = has_second ? project_to_viewport(camera, transform, second) : std::nullopt;
            if (b) {
                painter->AddLine(ImVec2(a->x, a->y), ImVec2(b->x, b->y), col, 2.0f);
                painter->AddCircleFilled(ImVec2(b->x, b->y), 4.0f, col);
                // The length is measured in the model, not on screen, so it does not depend on
                // zoom or view angle.
                const std::string label = length_label(glm::length(second - *tape.start), units::imperial_flag(gui));
                ImFont* font = gui.font(engine::TextStyle::Body);
                if (!font) font = ImGui::GetFont();
                const float size = 15.0f;
                const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.0f, label.c_str());
                // The label is centred on the middle of the projected segment and raised 14
                // points, to keep the line readable beneath it.
                const ImVec2 mid((a->x + b->x) * 0.5f, (a->y + b->y) * 0.5f - 14.0f);
                const ImVec2 pos(mid.x - text.x * 0.5f, mid.y - text.y * 0.5f);
                painter->AddRectFilled(ImVec2(pos.x - 5.0f, pos.y - 5.0f),
                                       ImVec2(pos.x + text.x + 5.0f, pos.y + text.y + 5.0f),
                                       packed(palette.extreme_background), 4.0f);
                painter->AddText(font, size, pos, col, label.c_str());
            }
        }
    }
    if (tape.snap_kind != kNothing) {
        if (const auto h = project_to_viewport(camera, transform, tape.hover_point))
            painter->AddCircle(ImVec2(h->x, h->y), 7.0f, col, 0, 1.5f);
    }
}

// An active widget also blocks, so a drag begun in a panel sets no point when the pointer leaves
// the panel.
bool pointer_blocked(const engine::GuiState& gui) { return gui.wants_pointer || ImGui::IsAnyItemActive(); }

}  // namespace

void activate(TapeMeasure& tape, std::uint64_t pass) {
    tape = TapeMeasure{};
    // Recording the pass makes tape_measure_frame ignore clicks and Escape for the rest of it, so
    // the click that starts the tool does not also set the first point.
    tape.seen_pass = pass;
    tape.active = true;
}

// Stays true for the remainder of the pass in which the tool ended, so code asking later in that
// pass can tell that the Escape or right-click was already used.
bool busy(const TapeMeasure& tape, std::uint64_t pass) { return tape.active || tape.finished_pass == pass; }

std::optional<glm::vec2> project_to_viewport(const engine::OrthographicCamera& camera,
                                             const engine::GlobalTransform& transform, glm::vec3 point) {
    return selection::world_to_ui(camera, transform, point);
}

// Finds the point on the line through start along one axis that lies closest to the pointer ray.
// It returns nothing when that point is over 10 UI points from the pointer, behind the ray's
// origin or not projectable.
std::optional<AxisPoint> snap_to_axis(const case_::Ray& ray, glm::vec3 start, glm::vec3 hover, std::uint8_t hover_kind,
                                      const engine::OrthographicCamera& camera,
                                      const engine::GlobalTransform& transform, glm::vec2 pointer, int axis) {
    glm::vec3 a(0.0f);
    a[axis] = 1.0f;
    const float e = glm::dot(a, ray.direction);
    // Looking along the axis, the line shrinks to a spot on screen and the division below loses
    // its meaning.
    if (1.0f - e * e < kAxisParallel) return std::nullopt;
    const glm::vec3 w = start - ray.origin;
    // Signed distance from start along the axis. With a ray from (3, 4, 10) straight down, start
    // (1, 4, 0) and the X axis, e is 0 and dot(w, a) is -2, so u is 2 and the point is (3, 4, 0).
    const float u = (e * glm::dot(w, ray.direction) - glm::dot(w, a)) / (1.0f - e * e);
    glm::vec3 p = start + u * a;
    if (hover_kind != kNothing) {
        // Share the model point's coordinate along the axis when it lies
        // near the pointer too.
        const glm::vec3 aligned = start + a * (hover[axis] - start[axis]);
        const auto screen = project_to_viewport(camera, transform, aligned);
        if (screen && distance_sq(*screen, pointer) <= kSnapRadiusSq) p = aligned;
    }
    const auto screen = project_to_viewport(camera, transform, p);
    if (!screen) return std::nullopt;
    const float dsq = distance_sq(*screen, pointer);
    if (dsq > kSnapRadiusSq || !(glm::dot(p - ray.origin, ray.direction) >= 0.0f)) return std::nullopt;
    return AxisPoint{p, dsq};
}

// Searches in stages: corners and edges first, then a surface if none of those is visible, and
// last the axes from a start point still waiting for its end. It leaves the tape unchanged; the
// caller stores the result.
Hover snap_search(const TapeMeasure& tape, const case_::CaseScene& scene, const case_::Ray& ray,
                  const engine::OrthographicCamera& camera, const engine::GlobalTransform& transform,
                  glm::vec2 pointer) {
    std::vector<Box> cases;
    std::vector<Box> trucks;
    snap_boxes(scene, cases, trucks);
    std::vector<Candidate> candidates;
    for (const Box& box : cases) add_candidates(box, ray, camera, transform, pointer, candidates);
    for (const Box& box : trucks) add_candidates(box, ray, camera, transform, pointer, candidates);
    // Kind outranks distance: a lower kind wins however much nearer another candidate is. The
    // stable sort keeps full ties in the order added, so cases come before trucks.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        if (x.kind != y.kind) return x.kind < y.kind;
        if (x.distance_sq != y.distance_sq) return x.distance_sq < y.distance_sq;
        return x.depth < y.depth;
    });

    Hover hover;
    for (const Candidate& c : candidates) {
        // Occlusion is tested in sorted order and stops at the first visible candidate, which
        // keeps the number of rays low.
        if (hidden(c, cases, camera, transform)) continue;
        hover = {c.point, c.kind};
        break;
    }
    if (hover.kind == kNothing) {
        if (const auto surface = surface_under(scene, cases, ray)) hover = {*surface, kSurface};
    }

    if (tape.start && !tape.end) {
        const auto start_screen = project_to_viewport(camera, transform, *tape.start);
        // Close to the start all three axis lines run under the pointer and the choice between
        // them would flicker, so axis snapping waits until the pointer is over 10 points away.
        if (start_screen && distance_sq(*start_screen, pointer) > kSnapRadiusSq) {
            std::optional<AxisPoint> best;
            for (int axis = 0; axis < 3; ++axis) {
                const auto p =
                    snap_to_axis(ray, *tape.start, hover.point, hover.kind, camera, transform, pointer, axis);
                // Equal distances keep the earlier axis, in the order X, Y, Z.
                if (p && (!best || p->distance_sq < best->distance_sq)) best = p;
            }
            // An axis point replaces even a corner or edge found above, which then has served only
            // to align it. It is stored as a surface point.
            if (best) hover = {best->point, kSurface};
        }
    }
    return hover;
}

std::string length_label(float metres, bool imperial) {
    // Rounds to whole inches before splitting, so the inches never read 12: 1.82 m is 71.65
    // inches, which rounds to 72 and gives 6' 0".
    const double rounded = std::round(static_cast<double>(metres) / units::kMetresPerInch);
    // Zero, negative and NaN lengths all become 0, because casting a negative or NaN value to
    // unsigned is undefined.
    const std::uint64_t inches_total = rounded > 0.0 ? static_cast<std::uint64_t>(rounded) : 0;
    const std::uint64_t feet = inches_total / 12;
    const std::uint64_t inches = inches_total % 12;
    if (imperial) return fmt::format("{}' {}\" ({:.2f} m)", feet, inches, metres);
    return fmt::format("{:.2f} m ({}' {}\")", metres, feet, inches);
}

// Red, green or blue for a segment along X, Y or Z alone. A slanted segment, or one whose ends
// coincide, gets the warning colour.
theme::Rgb segment_colour(glm::vec3 a, glm::vec3 b, const theme::Rgb& warning) {
    const glm::vec3 d = glm::abs(b - a);
    const bool x = d.x > kAxisAligned, y = d.y > kAxisAligned, z = d.z > kAxisAligned;
    if (x && !y && !z) return {245, 80, 80, 255};
    if (y && !x && !z) return {80, 220, 110, 255};
    if (z && !x && !y) return {85, 150, 255, 255};
    return warning;
}

// Runs once the tool is active: end it if asked, search, apply the click, then show status and
// overlay. The click uses this frame's hover point, so the search must come before it.
void tape_measure_frame(TapeMeasure& tape, engine::GuiState& gui, const case_::CaseScene& scene,
                        const engine::OrthographicCamera* camera, const engine::GlobalTransform* transform,
                        bool window_focused, const theme::Palette& palette) {
    if (!tape.active) return;
    // True in the pass that activated the tool, and on a second call within one pass, so that one
    // press or click is not acted on twice.
    const bool same_pass = tape.seen_pass == gui.pass;
    tape.seen_pass = gui.pass;
    const engine::InputFrame& input = gui.input;

    const bool escape = std::any_of(input.keys.begin(), input.keys.end(), [](const engine::KeyEvent& e) {
        return e.pressed && !e.consumed && e.key == engine::Key::Escape;
    });
    const bool secondary = input.button(engine::MouseButton::Right).clicked;
    // Losing window focus ends the tool even in the starting pass; Escape and right-click have to
    // wait for a later one.
    if (!window_focused || (!same_pass && (escape || secondary))) {
        tape = TapeMeasure{};
        // Set after the reset, which would otherwise wipe it, so that busy() still answers true in
        // this pass.
        tape.finished_pass = gui.pass;
        return;
    }

    const bool blocked = pointer_blocked(gui);
    // Without a camera or with an empty viewport there is nothing to cast a ray through.
    const bool can_search = input.pointer_inside && !blocked && camera && transform && camera->viewport_size.x > 0.0f &&
                            camera->viewport_size.y > 0.0f;
    std::optional<case_::Ray> ray;
    if (can_search) ray = selection::pointer_ray(*camera, *transform, input.pointer);
    if (ray) {
        const Hover hover = snap_search(tape, scene, *ray, *camera, *transform, input.pointer);
        tape.hover_point = hover.point;
        tape.snap_kind = hover.kind;
    } else {
        // The old hover_point stays in place; kNothing alone keeps the click and the drawing from
        // using it.
        tape.snap_kind = kNothing;
    }

    const auto& primary = input.button(engine::MouseButton::Left);
    const engine::Modifiers& m = input.modifiers;
    const bool plain = !m.alt && !m.ctrl && !m.shift && !m.command;
    if (!same_pass && !blocked && primary.clicked && plain && tape.snap_kind != kNothing) {
        // Clicks cycle: the first sets the start, the second the end, and a third begins a new
        // measurement from the clicked point.
        if (tape.start && !tape.end) {
            tape.end = tape.hover_point;
        } else {
            tape.start = tape.hover_point;
            tape.end.reset();
        }
    }

    // Chosen after the click is applied, so the prompt already names the next step.
    const char* message = !tape.start ? "Choose the start point."
                          : !tape.end ? "Choose the end point."
                                      : "Click to start another measurement.";
    status::set_status_hint(gui, "Tape measure", message, "Click: choose point | Escape or right-click: finish");

    if (camera && transform) draw(tape, *camera, *transform, palette, gui);
    // The toolkit of this build has no crosshair cursor; the arrow stays.
}

}  // namespace measure
