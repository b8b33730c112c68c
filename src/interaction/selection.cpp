// Click and box selection: what the primary button does in the 3D view while
// no other interaction owns the pointer.
#include "interaction/selection.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <imgui.h>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "engine/gui_widgets.hpp"
#include "kit/theme.hpp"
#include "model/case_geometry.hpp"
#include "model/groups.hpp"
#include "model/truck.hpp"

namespace selection {

namespace {

// The e-track rails' heights above the floor and the slot pitch from the
// door end: a bar's beam is 0.05 m deep and 0.1 m high around its track.
constexpr std::array<float, 4> kTrackHeights{0.3f, 0.8f, 1.5f, 2.2f};
constexpr float kSlotPitch = 0.0508f;
// Two cases count as standing on the same level when their bottoms differ by no more than this.
constexpr float kLevelTolerance = 0.05f;
// Slack by which a case may poke through a truck's bounds and still count as inside. It is also
// added to the overlap measured between cases in a row.
constexpr float kTol = case_::kContainmentTolerance;

struct Box {
    glm::vec3 lo;
    glm::vec3 hi;
};

// The world box of a bar's beam, spanning the truck's full width. A bar index, truck index or
// track index out of range gives none, so callers can pass a stale index and just skip the bar.
std::optional<Box> bar_box(const case_::CaseScene& scene, std::uint64_t bar_index) {
    if (bar_index >= scene.bars.size()) return std::nullopt;
    const case_::LoadBar& bar = scene.bars[bar_index];
    const auto& trucks = scene.truck_set.trucks;
    if (bar.truck >= trucks.size() || bar.track >= kTrackHeights.size()) return std::nullopt;
    const case_::TruckRecord& t = trucks[bar.truck];
    // A truck's y is its centre, so half the length is taken off to reach the end the slots count
    // from. With y 0 and length 10, slot 0 lies at -5 + 0.0508 = -4.9492 and slot 9 at -5 + 0.508
    // = -4.492.
    const float slot_y = t.y - t.length * 0.5f + kSlotPitch * static_cast<float>(bar.slot + 1);
    // A truck's z is its floor, not its centre: track 1 over a floor at 0 gives level 0.8 and a
    // beam from 0.75 to 0.85.
    const float level = t.z + kTrackHeights[bar.track];
    return Box{{t.x - t.width * 0.5f, slot_y - 0.025f, level - 0.05f},
               {t.x + t.width * 0.5f, slot_y + 0.025f, level + 0.05f}};
}

Box case_world_box(const case_::CaseRecord& record) {
    const case_::CaseBox box = case_::case_box(record);
    return {box.centre - box.extents * 0.5f, box.centre + box.extents * 0.5f};
}

// Bits 0, 1 and 2 of k choose the high side in x, y and z, so k = 5 gives high x, low y, high z.
// Two corners share an edge exactly when their indices differ in one bit; the truck outline in
// focus_hover relies on this.
glm::vec3 corner(const Box& box, int k) {
    return {(k & 1) ? box.hi.x : box.lo.x, (k & 2) ? box.hi.y : box.lo.y, (k & 4) ? box.hi.z : box.lo.z};
}

// The eight projected corners in index order, not a hull or a drawable polygon. If a single corner
// cannot be projected the whole outline is none, and a rectangle then treats the box as missed.
std::optional<std::vector<glm::vec2>> box_outline(const engine::OrthographicCamera& camera,
                                                  const engine::GlobalTransform& transform, const Box& box) {
    std::vector<glm::vec2> points;
    points.reserve(8);
    for (int k = 0; k < 8; ++k) {
        const auto p = world_to_ui(camera, transform, corner(box, k));
        if (!p) return std::nullopt;
        points.push_back(*p);
    }
    return points;
}

bool has_render_target(const engine::OrthographicCamera& camera) {
    return camera.viewport_size.x > 0.0f && camera.viewport_size.y > 0.0f;
}

// The nearest load bar the ray hits in front of every placed case it hits.
std::optional<std::uint64_t> pick_bar(const case_::CaseScene& scene, const case_::Ray& ray) {
    std::optional<float> nearest_case;
    if (const auto hit = case_::pick_case(scene, ray)) {
        const Box box = case_world_box(scene.placed[*hit]);
        // The distance is measured again with the same box test used for the bars below, so that
        // the two can be compared.
        nearest_case = case_::ray_box_hit(ray, (box.lo + box.hi) * 0.5f, box.hi - box.lo);
    }
    std::optional<std::uint64_t> best;
    float best_distance = 0.0f;
    const auto& set = scene.truck_set;
    for (std::uint64_t i = 0; i < scene.bars.size(); ++i) {
        if (set.focus_truck && scene.bars[i].truck != set.current_truck) continue;
        const auto box = bar_box(scene, i);
        if (!box) continue;
        const auto d = case_::ray_box_hit(ray, (box->lo + box->hi) * 0.5f, box->hi - box->lo);
        if (d && (!best || *d < best_distance)) {
            best = i;
            best_distance = *d;
        }
    }
    // A tie goes to the case: with both at distance 4.0 no bar is returned. Only a bar strictly in
    // front of the case is picked.
    if (best && nearest_case && *nearest_case <= best_distance) return std::nullopt;
    return best;
}

// The whole box has to fit, not just its centre. The truck's x and y are centres while its z is
// the floor, hence the half sizes in x and y only.
bool inside(const Box& box, const case_::TruckRecord& t) {
    return box.lo.z >= t.z - kTol && box.lo.x >= t.x - t.width * 0.5f - kTol &&
           box.lo.y >= t.y - t.length * 0.5f - kTol && box.hi.x <= t.x + t.width * 0.5f + kTol &&
           box.hi.y <= t.y + t.length * 0.5f + kTol && box.hi.z <= t.z + t.height + kTol;
}

ImU32 to_u32(const theme::Rgb& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The mode colour's premultiplied channels, each times 0.12.
ImU32 box_fill(const theme::Rgb& c) {
    const float a = static_cast<float>(c.a) / 255.0f;
    // Colour channels are scaled by the colour's own alpha before the 0.12; the alpha channel
    // itself must not be multiplied by alpha again.
    auto ch = [&](std::uint8_t v, bool alpha) {
        const float premultiplied = alpha ? static_cast<float>(v) : static_cast<float>(v) * a;
        return static_cast<int>(std::lround(premultiplied * 0.12f));
    };
    // For an opaque colour of 200, 100, 0 this gives 24, 12, 0 and alpha 31, and the division
    // below turns them back into 197, 99, 0. An alpha of 4 or less rounds to 0 and must leave
    // early, as it is the divisor.
    const int r = ch(c.r, false), g = ch(c.g, false), b = ch(c.b, false), alpha = ch(c.a, true);
    // The painter takes straight alpha: undo the premultiplication for it.
    if (alpha == 0) return IM_COL32(0, 0, 0, 0);
    // The channels and alpha are rounded separately, so the quotient can overshoot; the clamp
    // keeps it within a byte.
    auto straight = [&](int v) { return std::clamp(static_cast<int>(std::lround(v * 255.0 / alpha)), 0, 255); };
    return IM_COL32(straight(r), straight(g), straight(b), alpha);
}

// Applies a finished rectangle to bars and cases. The truck selection is dropped even when adding,
// while bars and cases already selected survive only an additive drag.
void box_selection(case_::CaseScene& scene, const engine::OrthographicCamera& camera,
                   const engine::GlobalTransform& transform, const engine::UiRect& rect, bool crossing, bool additive) {
    auto& set = scene.truck_set;
    set.selected_truck.reset();
    if (!additive) scene.selected_bars.clear();
    // While a group is open its cases are the only targets, so no bar can be picked up by the
    // rectangle.
    if (!scene.open_group) {
        for (std::uint64_t i = 0; i < scene.bars.size(); ++i) {
            if (set.focus_truck && scene.bars[i].truck != set.current_truck) continue;
            const auto outline = bar_outline(camera, transform, scene, i);
            if (!outline || !outline_hits_rect(*outline, rect, crossing)) continue;
            if (std::find(scene.selected_bars.begin(), scene.selected_bars.end(), i) == scene.selected_bars.end())
                scene.selected_bars.push_back(i);
        }
    }
    for (auto& record : scene.placed) {
        const bool member = !scene.open_group || record.group == scene.open_group;
        const bool in_focus = truck::case_in_focus_truck(set, record);
        // Cases outside the open group or the focused truck are deselected even in an additive
        // drag, so no selection stays behind where the user is not working.
        if (!member || !in_focus) {
            record.selected = false;
            continue;
        }
        const auto outline = case_outline(camera, transform, record);
        const bool hit = outline && outline_hits_rect(*outline, rect, crossing);
        if (hit) {
            record.selected = true;
        } else if (!additive) {
            record.selected = false;
        }
    }
    // Has to come after the loop, which sets the flags case by case without regard to groups.
    groups::select_whole_groups(scene);
}

// Handles a plain click in order of priority: a bar, then entering a group by double click, then
// toggling, then replacing the selection. Each step returns once it has dealt with the click.
void click(case_::CaseScene& scene, const case_::Ray& ray, bool additive, bool double_clicked) {
    const auto hit = case_::pick_case(scene, ray);
    if (!scene.open_group) {
        if (const auto bar = pick_bar(scene, ray)) {
            case_::toggle_bar_selection(scene, *bar, additive);
            return;
        }
    }
    // When enter_group declines, the double click carries on as an ordinary click.
    if (double_clicked && hit && groups::enter_group(scene, *hit)) return;
    if (additive) {
        if (!hit) return;
        scene.truck_set.selected_truck.reset();
        groups::toggle_in_selection(scene, *hit);
        return;
    }
    case_::select_case(scene, hit);
    // A truck is only tried when no case was hit and no group is open. Clicking past every truck
    // clears the truck selection but keeps the current truck.
    if (!hit && !scene.open_group) {
        const auto truck_hit = truck::pick_truck(scene.truck_set, ray);
        scene.truck_set.selected_truck = truck_hit;
        if (truck_hit) scene.truck_set.current_truck = *truck_hit;
    }
}

// Focus mode: another truck under the pointer, outlined unless the button
// is held or released this frame.
std::optional<std::uint64_t> focus_hover(engine::GuiState& gui, const case_::CaseScene& scene,
                                         const engine::OrthographicCamera* camera,
                                         const engine::GlobalTransform* transform, bool dark) {
    const engine::InputFrame& input = gui.input;
    const auto& set = scene.truck_set;
    if (!set.focus_truck || !input.pointer_inside || input.modifiers.alt || input.modifiers.shift) return std::nullopt;
    if (gui.wants_pointer || !camera || !transform || !has_render_target(*camera)) return std::nullopt;
    const auto ray = pointer_ray(*camera, *transform, input.pointer);
    if (!ray) return std::nullopt;
    std::optional<std::uint64_t> best;
    float best_distance = 0.0f;
    // The current truck takes part in the search too, so when it stands in front of another one
    // the result is none rather than the truck hidden behind it.
    for (std::uint64_t i = 0; i < set.trucks.size(); ++i) {
        const auto& t = set.trucks[i];
        const auto d = case_::ray_box_hit(*ray, {t.x, t.y, t.z + t.height * 0.5f}, {t.width, t.length, t.height});
        if (d && (!best || *d < best_distance)) {
            best = i;
            best_distance = *d;
        }
    }
    if (!best || *best == set.current_truck) return std::nullopt;
    const auto& button = input.button(engine::MouseButton::Left);
    // Only the outline and the cursor depend on the button. The truck is still returned while the
    // button is held or released, because box_select compares it with the truck that was pressed.
    if (!button.down && !button.released) {
        const auto& t = set.trucks[*best];
        const Box box{{t.x - t.width * 0.5f, t.y - t.length * 0.5f, t.z},
                      {t.x + t.width * 0.5f, t.y + t.length * 0.5f, t.z + t.height}};
        ImDrawList* painter = engine::painter(engine::Layer{engine::LayerKind::Background});
        const theme::Stroke& stroke = theme::palette(dark).selection_stroke;
        for (int k = 0; k < 8; ++k) {
            for (int bit : {1, 2, 4}) {
                // Drawing only from the corner with the bit clear to the one with it set turns 24
                // corner and bit pairs into the box's 12 edges, each drawn once.
                if (k & bit) continue;
                const auto a = world_to_ui(*camera, *transform, corner(box, k));
                const auto b = world_to_ui(*camera, *transform, corner(box, k | bit));
                if (a && b) painter->AddLine(ImVec2(a->x, a->y), ImVec2(b->x, b->y), to_u32(stroke.colour), 2.0f);
            }
        }
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return best;
}

}  // namespace

std::optional<case_::Ray> pointer_ray(const engine::OrthographicCamera& camera,
                                      const engine::GlobalTransform& transform, glm::vec2 ui_point) {
    if (!has_render_target(camera)) return std::nullopt;
    // UI y grows downwards and normalised y upwards, hence the flip. In an 800 by 600 viewport the
    // point (200, 150) becomes (-0.5, 0.5).
    const glm::vec2 ndc(ui_point.x / camera.viewport_size.x * 2.0f - 1.0f,
                        1.0f - ui_point.y / camera.viewport_size.y * 2.0f);
    // The camera's transform maps camera to world, so its inverse is the view matrix. Inverting
    // projection times view takes normalised points back to the world.
    const glm::mat4 inverse = glm::inverse(camera.projection * glm::inverse(transform.matrix));
    glm::vec4 near_point = inverse * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 far_point = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    if (near_point.w == 0.0f || far_point.w == 0.0f) return std::nullopt;
    const glm::vec3 a = glm::vec3(near_point) / near_point.w;
    const glm::vec3 b = glm::vec3(far_point) / far_point.w;
    const glm::vec3 d = b - a;
    const float length = glm::length(d);
    // Written as a negation so that NaN is rejected as well as zero; a degenerate camera matrix
    // ends here instead of yielding a broken direction.
    if (!(length > 0.0f) || !std::isfinite(length)) return std::nullopt;
    return case_::Ray{a, d / length};
}

std::optional<glm::vec2> world_to_ui(const engine::OrthographicCamera& camera, const engine::GlobalTransform& transform,
                                     glm::vec3 point) {
    return camera.world_to_viewport(transform.matrix, point);
}

std::optional<std::vector<glm::vec2>> case_outline(const engine::OrthographicCamera& camera,
                                                   const engine::GlobalTransform& transform,
                                                   const case_::CaseRecord& record) {
    return box_outline(camera, transform, case_world_box(record));
}

std::optional<std::vector<glm::vec2>> bar_outline(const engine::OrthographicCamera& camera,
                                                  const engine::GlobalTransform& transform,
                                                  const case_::CaseScene& scene, std::uint64_t bar) {
    const auto box = bar_box(scene, bar);
    if (!box) return std::nullopt;
    return box_outline(camera, transform, *box);
}

// A window drag needs every point inside the rectangle. A crossing drag needs only an overlap
// between the rectangle and the convex hull of the points, found by looking for an axis that
// separates them.
bool outline_hits_rect(const std::vector<glm::vec2>& points, const engine::UiRect& rect, bool crossing) {
    if (points.empty()) return false;
    if (!crossing) {
        return std::all_of(points.begin(), points.end(), [&](glm::vec2 p) {
            return rect.min_x <= p.x && p.x <= rect.max_x && rect.min_y <= p.y && p.y <= rect.max_y;
        });
    }
    const std::array<glm::vec2, 4> corners{glm::vec2(rect.min_x, rect.min_y), glm::vec2(rect.max_x, rect.min_y),
                                           glm::vec2(rect.max_x, rect.max_y), glm::vec2(rect.min_x, rect.max_y)};
    auto separates = [&](glm::vec2 axis) {
        float pmin = INFINITY, pmax = -INFINITY, rmin = INFINITY, rmax = -INFINITY;
        for (auto p : points) {
            const float v = glm::dot(p, axis);
            pmin = std::min(pmin, v);
            pmax = std::max(pmax, v);
        }
        for (auto c : corners) {
            const float v = glm::dot(c, axis);
            rmin = std::min(rmin, v);
            rmax = std::max(rmax, v);
        }
        // The comparisons are strict, so shapes that merely touch count as a hit.
        return pmax < rmin || pmin > rmax;
    };
    if (separates({1.0f, 0.0f}) || separates({0.0f, 1.0f})) return false;
    // The points are unordered, so the hull's edges are unknown; the normals of all pairs, 28 for
    // eight points, are sure to include them. The extra axes do no harm, since a gap along any
    // axis proves the shapes apart. Coincident points give a zero axis, which never separates.
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const glm::vec2 d = points[j] - points[i];
            if (separates({-d.y, d.x})) return false;
        }
    }
    return true;
}

// Selects the clicked case with its row: the cases in the same truck, on the same level, that
// share enough of its length along y. A case that is inside no truck is selected alone.
void click_select_case(case_::CaseScene& scene, std::uint64_t case_index, bool additive) {
    if (case_index >= scene.placed.size()) return;
    auto& set = scene.truck_set;
    const Box c = case_world_box(scene.placed[case_index]);
    std::optional<std::uint64_t> row_truck;
    for (std::uint64_t t = 0; t < set.trucks.size(); ++t) {
        if (inside(c, set.trucks[t])) {
            row_truck = t;
            break;
        }
    }
    std::vector<bool> row(scene.placed.size(), false);
    row[case_index] = true;
    if (row_truck) {
        const float ey = c.hi.y - c.lo.y;
        for (std::size_t j = 0; j < scene.placed.size(); ++j) {
            if (j == case_index) continue;
            const auto& record = scene.placed[j];
            const Box b = case_world_box(record);
            if (!inside(b, set.trucks[*row_truck])) continue;
            if (scene.open_group && record.group != scene.open_group) continue;
            if (set.focus_truck &&
                (set.current_truck >= set.trucks.size() || !inside(b, set.trucks[set.current_truck])))
                continue;
            if (std::fabs(b.lo.z - c.lo.z) > kLevelTolerance) continue;
            // Negative when the cases are apart along y. Leaving the tolerance aside, a clicked
            // case over 0 to 1.2 and another over 0.7 to 1.5 overlap by 0.5; half the shorter one
            // is 0.4, so the other joins. Over 0.9 to 1.7 the overlap is 0.3 and it stays out.
            const float overlap = std::min(c.hi.y, b.hi.y) - std::max(c.lo.y, b.lo.y) + kTol;
            if (overlap < 0.5f * std::min(ey, b.hi.y - b.lo.y)) continue;
            row[j] = true;
        }
    }
    if (!additive) scene.selected_bars.clear();
    set.selected_truck.reset();
    // Must follow the row search, whose focus test reads the current truck as it was before the
    // click.
    if (row_truck) set.current_truck = *row_truck;
    for (std::size_t j = 0; j < scene.placed.size(); ++j) {
        if (additive) {
            if (row[j]) scene.placed[j].selected = true;
        } else {
            scene.placed[j].selected = row[j];
        }
    }
    groups::select_whole_groups(scene);
}

// Runs once per frame. A press records the start, the frames in between update and draw the
// rectangle, and the release selects. Without a recorded start a release does nothing, so clearing
// it is how a gesture is cancelled.
void box_select(SelectionDrag& drag, engine::GuiState& gui, case_::CaseScene& scene,
                const engine::OrthographicCamera* camera, const engine::GlobalTransform* transform, bool window_focused,
                bool busy, bool dark) {
    const engine::InputFrame& input = gui.input;
    const bool escape = std::any_of(input.keys.begin(), input.keys.end(), [](const engine::KeyEvent& e) {
        return e.pressed && e.key == engine::Key::Escape;
    });
    if (busy || !window_focused || escape || input.button(engine::MouseButton::Right).down ||
        input.button(engine::MouseButton::Middle).down || input.modifiers.ctrl || input.modifiers.command) {
        drag.start.reset();
        return;
    }
    // Needed on every frame, not just on a press, because the call also draws the hover outline.
    const std::optional<std::uint64_t> hover = focus_hover(gui, scene, camera, transform, dark);
    const auto& left = input.button(engine::MouseButton::Left);
    const std::optional<glm::vec2> pointer =
        input.pointer_inside ? std::optional<glm::vec2>(input.pointer) : std::nullopt;

    if (left.pressed && !gui.wants_pointer) {
        drag.start = pointer;
        drag.pressed_truck = hover;
        // Shift and alt are taken at the press, so letting go of the key before the button does
        // not change what the gesture does.
        drag.additive = input.modifiers.shift;
        drag.alt = input.modifiers.alt;
        drag.dragging = false;
    }
    if (!pointer || !drag.start) {
        // A drag survives the pointer leaving the view while the button stays down; once the
        // button is up out there, the gesture is dropped.
        if (!left.down) drag.start.reset();
        return;
    }
    const glm::vec2 start = *drag.start;
    // Stays set once the pointer has gone far enough, so coming back to the start does not turn a
    // drag into a click.
    if (glm::length(*pointer - start) > kDragDistance) drag.dragging = true;
    const engine::UiRect rect{std::min(start.x, pointer->x), std::min(start.y, pointer->y),
                              std::max(start.x, pointer->x), std::max(start.y, pointer->y)};
    // Dragging leftwards is crossing, for example from x 300 to 120. Rightwards or straight up and
    // down is a window drag.
    const bool crossing = start.x > pointer->x;
    const theme::Palette& palette = theme::palette(dark);
    if (drag.dragging && !drag.alt) {
        const theme::Rgb colour = crossing ? palette.warning : palette.link;
        ImDrawList* painter = engine::painter(engine::Layer{engine::LayerKind::Background});
        painter->AddRectFilled(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y), box_fill(colour));
        painter->AddRect(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y), to_u32(colour), 0.0f, 0, 1.0f);
        const char* label = crossing ? kCrossingLabel : kWindowLabel;
        ImFont* font = gui.font(engine::TextStyle::Body);
        const float size = 15.0f;
        const float text_height = font ? font->CalcTextSizeA(size, 1e9f, 0.0f, label).y : size;
        painter->AddText(font ? font : ImGui::GetFont(), size, ImVec2(rect.min_x, rect.min_y - 4.0f - text_height),
                         to_u32(colour), label);
    }
    if (!left.released) return;
    // Cleared ahead of the checks below, so the gesture ends with this release even if one of them
    // returns early.
    drag.start.reset();
    if (gui.wants_pointer) return;
    // A click that began and ended on the same other truck only switches focus to it; nothing
    // under the pointer is selected.
    if (!drag.dragging && drag.pressed_truck && hover == drag.pressed_truck) {
        scene.truck_set.current_truck = *drag.pressed_truck;
        scene.truck_set.frame_request = *drag.pressed_truck;
        groups::restrict_selection_to_focus_truck(scene);
        return;
    }
    if (!camera || !transform || !has_render_target(*camera)) return;
    if (!drag.alt) {
        if (drag.dragging) {
            box_selection(scene, *camera, *transform, rect, crossing, drag.additive);
        } else if (const auto ray = pointer_ray(*camera, *transform, *pointer)) {
            click(scene, *ray, drag.additive, left.double_clicked);
        }
        return;
    }
    // An alt drag selects nothing, and no rectangle was drawn for it either.
    if (drag.dragging) return;
    // The alt click aims from where the button went down, whereas the plain click above uses the
    // release point. Without a drag the two are at most kDragDistance apart.
    const auto ray = pointer_ray(*camera, *transform, start);
    if (!ray) return;
    if (!scene.open_group) {
        if (const auto bar = pick_bar(scene, *ray)) {
            case_::toggle_bar_selection(scene, *bar, drag.additive);
            return;
        }
    }
    // An alt click that hits no case leaves the selection as it was.
    if (const auto hit = case_::pick_case(scene, *ray)) click_select_case(scene, *hit, drag.additive);
}

}  // namespace selection
