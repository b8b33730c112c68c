// The CAD camera: input handling, view requests and easing.
//
// Input is stopped at two levels. Anything that owns the whole window for a
// while (a document action or its prompt, a document error, a close request,
// the export dialog, a window without focus or without size) stops all of
// it, and frame requests then wait. Below that, frame requests are always
// served, truck cycling only yields to the GUI's keyboard and to the drags
// that move things along an axis, and everything else also yields to the
// GUI's pointer and to the snapped move. The program's own modes and windows
// reach the camera as one InputBlock that the UI pass sets.
#include "scene/camera.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include <imgui.h>

#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "model/case_geometry.hpp"
#include "model/load_bar_rules.hpp"
#include "model/truck.hpp"
#include "scene/view.hpp"

namespace camera {

namespace {

// ---- boxes

struct Box {
    glm::vec3 min{std::numeric_limits<float>::infinity()};
    glm::vec3 max{-std::numeric_limits<float>::infinity()};

    void grow(glm::vec3 lo, glm::vec3 hi) {
        min = glm::min(min, lo);
        max = glm::max(max, hi);
    }
    void grow_centred(glm::vec3 centre, glm::vec3 extents) { grow(centre - extents * 0.5f, centre + extents * 0.5f); }
    bool empty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
    glm::vec3 centre() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
};

void grow_by_truck(Box& box, const case_::TruckRecord& t) {
    box.grow({t.x - t.width * 0.5f, t.y - t.length * 0.5f, t.z},
             {t.x + t.width * 0.5f, t.y + t.length * 0.5f, t.z + t.height});
}

void grow_by_case(Box& box, const case_::CaseRecord& record) {
    const case_::CaseBox b = case_::case_box(record);
    box.grow_centred(b.centre, b.extents);
}

// A bar whose truck or track does not exist has no box and frames nothing.
void grow_by_bar(Box& box, const case_::CaseScene& scene, const case_::LoadBar& bar) {
    if (bar.truck >= scene.truck_set.trucks.size() || bar.track >= load_bar::kTrackCount) return;
    const load_bar::BarBox b = load_bar::beam_box(scene.truck_set.trucks[bar.truck], bar);
    box.grow_centred(b.centre, b.size);
}

glm::vec3 truck_centre(const case_::TruckRecord& t) { return {t.x, t.y, t.z + t.height * 0.5f}; }
case_::TruckSize truck_size(const case_::TruckRecord& t) { return {t.width, t.length, t.height}; }

// The truck that framing works on: the selected one, else the current one.
const case_::TruckRecord* framing_truck(const case_::CaseScene& scene) {
    const auto& set = scene.truck_set;
    if (set.selected_truck && *set.selected_truck < set.trucks.size()) return &set.trucks[*set.selected_truck];
    if (set.current_truck < set.trucks.size()) return &set.trucks[set.current_truck];
    return nullptr;
}

// ---- the window and the camera entity

bool has_size(const engine::Window& window) { return window.logical_size.x > 0.0f && window.logical_size.y > 0.0f; }

// Width over height; a window without size counts as square so that nothing
// computed from it turns into NaN.
float aspect_of(const engine::Window& window) {
    return has_size(window) ? window.logical_size.x / window.logical_size.y : 1.0f;
}

// The camera entity, when there is exactly one.
std::optional<engine::Entity> camera_entity(engine::World& world) {
    if (world.count<CadCamera>() != 1) return std::nullopt;
    std::optional<engine::Entity> found;
    world.each<CadCamera>([&](engine::Entity e, CadCamera&) { found = e; });
    return found;
}

CadCamera* single_camera(engine::World& world) {
    auto e = camera_entity(world);
    return e ? world.get<CadCamera>(*e) : nullptr;
}

// ---- input state

bool held_either(const engine::Keyboard& keys, engine::Key a, engine::Key b) {
    return keys.pressed(a) || keys.pressed(b);
}
bool pressed_either(const engine::Keyboard& keys, engine::Key a, engine::Key b) {
    return keys.was_pressed(a) || keys.was_pressed(b);
}

// Open menus, combo lists and context menus are popups of the toolkit.
bool gui_popup_open() {
    return ImGui::GetCurrentContext() &&
           ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

bool gui_wants_keyboard(const engine::GuiState* gui) { return gui && (gui->wants_keyboard || gui_popup_open()); }

bool gui_wants_input(const engine::GuiState* gui) {
    return gui && (gui->wants_pointer || gui->wants_keyboard || gui_popup_open());
}

InputBlock input_block(engine::World& world) {
    const auto* input = world.try_resource<CameraInput>();
    return input ? input->block : InputBlock::None;
}

// Whatever owns the whole window for a while stops all camera input.
bool input_stopped(InputBlock block, const engine::Window& window) {
    return block == InputBlock::Window || !window.focused || !has_size(window);
}

template <class T>
const T& resource_or_idle(engine::World& world) {
    static const T kIdle{};
    const T* r = world.try_resource<T>();
    return r ? *r : kIdle;
}

float clamp_scale(float s) { return std::clamp(s, kMinScale, kMaxScale); }

// Digit keys 1 to 7 and their keypad twins, by preset index.
constexpr engine::Key digit_key(std::size_t preset) {
    return static_cast<engine::Key>(static_cast<int>(engine::Key::Num1) + static_cast<int>(preset));
}
constexpr engine::Key keypad_key(std::size_t preset) {
    return static_cast<engine::Key>(static_cast<int>(engine::Key::Numpad1) + static_cast<int>(preset));
}

// ---- easing

// Spherical interpolation along the shorter arc; nearly equal rotations are
// blended linearly, where the spherical formula loses its precision.
glm::quat ease_rotation(const glm::quat& from, glm::quat to, float t) {
    float d = glm::dot(from, to);
    if (d < 0.0f) {
        to = -to;
        d = -d;
    }
    if (d > 0.9999999f) return glm::normalize(from + (to - from) * t);
    const float theta = std::acos(std::min(d, 1.0f));
    const float s = std::sin(theta);
    return glm::normalize(from * (std::sin((1.0f - t) * theta) / s) + to * (std::sin(t * theta) / s));
}

// The angle between two rotations, from the chord between their
// quaternions: exact down to the smallest turns, where the arc cosine of
// their dot product rounds to zero or to its first step of about 7e-4.
float rotation_angle(const glm::quat& a, glm::quat b) {
    if (glm::dot(a, b) < 0.0f) b = -b;
    const glm::vec4 chord(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
    return 4.0f * std::asin(std::min(0.5f * glm::length(chord), 1.0f));
}

// ---- framing

// Frames `box` from the present target direction so that it fills the
// viewing rectangle (logical points, y downward) with the request margin and
// sits at its centre.
void frame_box(CadCamera& cam, const Box& box, const engine::UiRect& rect, glm::vec2 window) {
    const glm::vec3 size = box.size();
    cam.target_distance = std::max(glm::length(size), kMinDistance);
    const glm::vec3 r = cam.target_rotation * glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 v = cam.target_rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    const float rect_w = rect.max_x - rect.min_x;
    const float rect_h = rect.max_y - rect.min_y;
    const float horizontal = glm::dot(glm::abs(r), size) / std::max(rect_w, 1.0f);
    const float vertical = glm::dot(glm::abs(v), size) / std::max(rect_h, 1.0f);
    cam.target_scale = std::max(std::max(vertical, horizontal) * kRequestFitMargin * window.y * 0.25f, kMinScale);

    const glm::vec2 offset{(rect.min_x + rect.max_x) * 0.5f - window.x * 0.5f,
                           -((rect.min_y + rect.max_y) * 0.5f - window.y * 0.5f)};
    const float metres_per_point = cam.target_scale * kVerticalExtent / window.y;
    cam.target_focus = box.centre() - (cam.target_rotation * glm::vec3(offset, 0.0f)) * metres_per_point;
}

// The part of the window the 3D view shows unhidden: what the last full UI
// pass left between its panels, or the whole window before there was one.
struct ViewArea {
    float width = 1.0f;
    float height = 1.0f;
    glm::vec2 offset{0.0f};  // from the window's centre to the area's, points, y up
    float window_height = 1.0f;
};

ViewArea view_area(const view::ViewSettings* settings, const engine::Window& window) {
    const glm::vec2 size = window.logical_size;
    const engine::UiRect rect =
        settings && settings->viewport ? *settings->viewport : engine::UiRect{0.0f, 0.0f, size.x, size.y};
    ViewArea area;
    area.width = std::max(rect.max_x - rect.min_x, 1.0f);
    area.height = std::max(rect.max_y - rect.min_y, 1.0f);
    area.offset = {(rect.min_x + rect.max_x) * 0.5f - size.x * 0.5f,
                   -((rect.min_y + rect.max_y) * 0.5f - size.y * 0.5f)};
    area.window_height = std::max(size.y, 1.0f);
    return area;
}

// The zoom at which a box of `extents` fills the area with `margin` to spare.
float fit_zoom_in_area(const glm::quat& rotation, const ViewArea& area, const glm::vec3& extents, float margin) {
    const glm::vec3 r = rotation * glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 v = rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    const float across = glm::dot(glm::abs(r), extents) / area.width;
    const float up = glm::dot(glm::abs(v), extents) / area.height;
    const float needed = std::isnan(up) ? across : std::max(across, up);
    return clamp_scale(needed * area.window_height * margin / kVerticalExtent);
}

// The focus that puts `centre` in the middle of the area at the target zoom.
glm::vec3 focus_in_area(const CadCamera& cam, glm::vec3 centre, const ViewArea& area) {
    const float metres_per_point = cam.target_scale * kVerticalExtent / area.window_height;
    return centre - (cam.target_rotation * glm::vec3(area.offset, 0.0f)) * metres_per_point;
}

// Point-and-drag input of one frame: mouse drags, scroll and pinch.
void pointer_input(CadCamera& cam, const engine::Keyboard& keys, const engine::MouseButtons& buttons,
                   const engine::MouseInput& mouse, const engine::Window& window, float pinch) {
    using engine::Key;
    const bool shift = held_either(keys, Key::LeftShift, Key::RightShift);
    const bool alt = held_either(keys, Key::LeftAlt, Key::RightAlt);
    const bool middle = buttons.pressed(engine::MouseButton::Middle);
    const float height = window.logical_size.y;

    // Middle drag pans, Shift + middle orbits; Alt + left orbits, Alt + Shift + left pans.
    const bool drag = middle || (alt && buttons.pressed(engine::MouseButton::Left));
    if (drag && mouse.motion != glm::vec2(0.0f)) {
        if (shift == middle) {
            cam.target_rotation = orbit_camera(cam.target_rotation, mouse.motion);
        } else {
            pan_camera(cam, mouse.motion, height);
        }
    }

    // Pixel scroll comes from touchpads and pans (or orbits with Shift); line
    // scroll comes from wheels and zooms.
    const glm::vec2 pixels = mouse.scroll_pixels / std::max(window.scale_factor, 1e-6f);
    if (pixels != glm::vec2(0.0f)) {
        if (shift) {
            cam.target_rotation = orbit_camera(cam.target_rotation, pixels);
        } else {
            pan_camera(cam, pixels, height);
        }
    }
    if (mouse.scroll_lines.y != 0.0f)
        cam.target_scale = clamp_scale(cam.target_scale * std::exp(-kWheelZoomPerLine * mouse.scroll_lines.y));

    if (pinch != 0.0f) cam.target_scale = clamp_scale(cam.target_scale * std::exp(-pinch));
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared functions

glm::quat look_rotation(glm::vec3 eye, glm::vec3 up) {
    const glm::vec3 back = glm::normalize(eye);
    glm::vec3 right = glm::cross(up, back);
    if (glm::length(right) < 1e-6f) {
        // Looking along `up`: any direction across it serves as screen right.
        const glm::vec3 other = std::abs(up.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
        right = glm::cross(up, other);
    }
    right = glm::normalize(right);
    const glm::vec3 screen_up = glm::cross(back, right);
    return glm::normalize(glm::quat_cast(glm::mat3(right, screen_up, back)));
}

glm::quat preset_rotation(std::size_t preset) {
    const ViewPreset& p = kViewPresets[std::min(preset, kViewPresets.size() - 1)];
    return look_rotation(p.eye, p.up);
}

float fit_zoom(const glm::quat& rotation, float aspect, const case_::TruckSize& size) {
    const glm::vec3 extents{size.width, size.length, size.height};
    const glm::vec3 r = rotation * glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 v = rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    const float horizontal = glm::dot(glm::abs(r), extents);
    const float vertical = glm::dot(glm::abs(v), extents);
    const float across = horizontal / aspect;
    const float needed = std::isnan(vertical) ? across : std::max(across, vertical);
    return clamp_scale(needed * kKeyFitMargin * 0.25f);
}

void pan_camera(CadCamera& cam, glm::vec2 delta, float window_height) {
    if (!(window_height > 0.0f)) return;
    const float metres_per_point = cam.target_scale * kVerticalExtent / window_height;
    cam.target_focus += (cam.target_rotation * glm::vec3(-delta.x, delta.y, 0.0f)) * metres_per_point;
}

glm::quat orbit_camera(const glm::quat& rotation, glm::vec2 delta) {
    const glm::quat yaw = glm::angleAxis(-kOrbitRate * delta.x, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::quat pitch = glm::angleAxis(-kOrbitRate * delta.y, glm::vec3(1.0f, 0.0f, 0.0f));
    return glm::normalize(yaw * rotation * pitch);
}

case_::TruckSize framed_truck_size(const case_::CaseScene* scene) {
    if (!scene) return case_::kDefaultTruckSize;
    const case_::TruckRecord* t = framing_truck(*scene);
    return t ? truck_size(*t) : case_::kDefaultTruckSize;
}

FitBounds scene_fit_bounds(const case_::CaseScene* scene) {
    if (!scene) return {kStartFocus, std::nullopt};
    Box box;
    for (std::uint64_t bar : scene->selected_bars)
        if (bar < scene->bars.size()) grow_by_bar(box, *scene, scene->bars[bar]);
    for (const auto& record : scene->placed)
        if (record.selected) grow_by_case(box, record);
    if (!box.empty()) {
        const glm::vec3 size = box.size();
        return {box.centre(), std::max({size.x, size.y, size.z})};
    }
    const case_::TruckRecord* t = framing_truck(*scene);
    return {t ? truck_centre(*t) : kStartFocus, std::nullopt};
}

// ---------------------------------------------------------------------------
// Plugin and systems

void CameraPlugin::build(engine::App& app) const {
    app.init_resource<view::ViewSettings>();
    app.init_resource<CameraInput>();
    app.add_chain(
        engine::Stage::PostUpdate,
        {{"camera::control_camera", [local = ControlLocal{}](engine::World& w) mutable { control_camera(w, local); }},
         {"camera::apply_view_request",
          [local = ViewRequestLocal{}](engine::World& w) mutable { apply_view_request(w, local); }},
         {"camera::animate_camera", animate_camera}},
        engine::SystemOrder{}.run_after(engine::kUiOutput).run_before(engine::kPropagateTransforms));
    app.add_system(engine::Stage::Startup, "camera::setup", setup);
}

void setup(engine::World& world) {
    const engine::Window* window = world.try_resource<engine::Window>();
    if (!window) return;
    const glm::quat rotation = preset_rotation(kIsometric);
    const float scale = fit_zoom(rotation, aspect_of(*window), case_::kDefaultTruckSize);

    engine::OrthographicCamera projection;
    projection.vertical_extent = kVerticalExtent;
    projection.scale = scale;
    projection.near_plane = kNearPlane;
    projection.far_plane = kMinFarPlane;

    engine::Transform transform;
    transform.rotation = rotation;
    transform.translation = kStartFocus + (rotation * glm::vec3(0.0f, 0.0f, 1.0f)) * kMinDistance;

    CadCamera cam;
    cam.target_rotation = cam.rotation = rotation;
    cam.focus = cam.target_focus = kStartFocus;
    cam.scale = cam.target_scale = scale;
    cam.distance = cam.target_distance = kMinDistance;

    auto& commands = world.commands();
    const engine::Entity e = commands.spawn();
    commands.insert(e, transform);
    commands.insert(e, engine::GlobalTransform{transform.matrix()});
    commands.insert(e, projection);
    commands.insert(e, cam);
}

void control_camera(engine::World& world, ControlLocal& local) {
    // Pinch messages are taken every frame, so a gesture made while input is
    // stopped never zooms later.
    float pinch = 0.0f;
    local.pinch_reader.read(world.messages<engine::PinchGesture>(),
                            [&](const engine::PinchGesture& g) { pinch += g.delta; });

    const engine::Window* window = world.try_resource<engine::Window>();
    CadCamera* cam = single_camera(world);
    const InputBlock block = input_block(world);
    if (!window || !cam || input_stopped(block, *window)) return;

    const auto& keys = resource_or_idle<engine::Keyboard>(world);
    const auto* gui = world.try_resource<engine::GuiState>();
    const bool dragging = block >= InputBlock::Drag;
    const bool ctrl = held_either(keys, engine::Key::LeftCtrl, engine::Key::RightCtrl);
    const auto* view_settings = world.try_resource<view::ViewSettings>();
    const ViewArea area = view_area(view_settings, *window);
    if (!local.start_fitted && view_settings && view_settings->viewport) {
        local.start_fitted = true;
        // Only while nothing has moved the camera yet; shown at once, not eased.
        if (cam->target_focus == kStartFocus && cam->focus == kStartFocus &&
            cam->target_rotation == preset_rotation(kIsometric)) {
            const case_::TruckSize& size = case_::kDefaultTruckSize;
            cam->target_scale = cam->scale =
                fit_zoom_in_area(cam->target_rotation, area, {size.width, size.length, size.height}, kKeyFitMargin);
            cam->target_focus = cam->focus = focus_in_area(*cam, kStartFocus, area);
        }
    }

    if (auto* scene = world.try_resource<case_::CaseScene>()) {
        auto& set = scene->truck_set;
        // A snapped move may carry its cases into the next truck, so cycling
        // stays available during it.
        if (ctrl && !gui_wants_keyboard(gui) && !dragging) {
            if (pressed_either(keys, engine::Key::Right, engine::Key::Down)) {
                truck::cycle_truck(set, +1);
            } else if (pressed_either(keys, engine::Key::Left, engine::Key::Up)) {
                truck::cycle_truck(set, -1);
            }
        }
        const auto request = std::exchange(set.frame_request, std::nullopt);
        if (request && *request < set.trucks.size()) {
            const case_::TruckRecord& t = set.trucks[*request];
            cam->target_rotation = preset_rotation(kIsometric);
            set.current_truck = *request;
            const case_::TruckSize size = truck_size(t);
            cam->target_scale =
                fit_zoom_in_area(cam->target_rotation, area, {size.width, size.length, size.height}, kKeyFitMargin);
            cam->target_focus = focus_in_area(*cam, truck_centre(t), area);
            return;
        }
    }

    if (block >= InputBlock::Move || gui_wants_input(gui)) return;

    if (ctrl) {
        for (std::size_t i = 0; i < kViewPresets.size(); ++i)
            if (keys.was_pressed(digit_key(i)) || keys.was_pressed(keypad_key(i)))
                cam->target_rotation = preset_rotation(i);
    }

    if (keys.was_pressed(engine::Key::Home)) {
        const auto* scene = world.try_resource<case_::CaseScene>();
        const FitBounds fit = scene_fit_bounds(scene);
        if (fit.largest_side) {
            // The selection's bounding sphere, in the area's shorter side.
            const float aspect = area.width / area.height;
            const float base = kSelectionRadiusFactor / (kVerticalExtent * std::min(aspect, 1.0f)) *
                               (area.window_height / area.height);
            cam->target_scale = clamp_scale(base * *fit.largest_side);
        } else {
            const case_::TruckSize size = framed_truck_size(scene);
            cam->target_scale =
                fit_zoom_in_area(cam->target_rotation, area, {size.width, size.length, size.height}, kKeyFitMargin);
        }
        cam->target_focus = focus_in_area(*cam, fit.centre, area);
    }

    pointer_input(*cam, keys, resource_or_idle<engine::MouseButtons>(world),
                  resource_or_idle<engine::MouseInput>(world), *window, pinch);
}

void apply_view_request(engine::World& world, ViewRequestLocal& local) {
    auto* view_settings = world.try_resource<view::ViewSettings>();
    const engine::Window* window = world.try_resource<engine::Window>();
    CadCamera* cam = single_camera(world);
    // Framing needs the window's size; a minimised window keeps the request
    // (and an unseen pack switch) for when it comes back.
    if (!view_settings || !window || !cam || !has_size(*window)) return;

    const auto* scene = world.try_resource<case_::CaseScene>();
    if (scene) {
        if (local.active_pack && *local.active_pack != scene->active_pack) {
            cam->target_rotation = preset_rotation(kIsometric);
            view_settings->request = view::FitAll{};
        }
        local.active_pack = scene->active_pack;
    }

    const auto request = std::exchange(view_settings->request, std::nullopt);
    if (!request) return;
    if (const auto* orientation = std::get_if<view::Orientation>(&*request)) {
        if (orientation->preset < kViewPresets.size()) cam->target_rotation = preset_rotation(orientation->preset);
        return;
    }
    if (!scene) return;

    Box box;
    if (std::holds_alternative<view::FitTruck>(*request)) {
        if (const case_::TruckRecord* t = framing_truck(*scene)) grow_by_truck(box, *t);
    } else {
        for (const auto& t : scene->truck_set.trucks) grow_by_truck(box, t);
        for (const auto& record : scene->placed) grow_by_case(box, record);
        for (const auto& bar : scene->bars) grow_by_bar(box, *scene, bar);
    }
    if (box.empty()) return;
    const glm::vec2 size = window->logical_size;
    const engine::UiRect rect = view_settings->viewport.value_or(engine::UiRect{0.0f, 0.0f, size.x, size.y});
    frame_box(*cam, box, rect, size);
}

float remaining_pixels(const CadCamera& cam, glm::vec2 window_pixels) {
    if (!(window_pixels.x > 0.0f && window_pixels.y > 0.0f)) return 0.0f;
    // Measured at the nearer of the two zooms, where a metre spans more.
    const float scale = std::min(cam.scale, cam.target_scale);
    const float pixels_per_metre = window_pixels.y / (kVerticalExtent * scale);
    // The view's corners are the points farthest from its centre, about
    // which it turns and zooms.
    const float reach = 0.5f * glm::length(window_pixels);
    const float way = glm::distance(cam.focus, cam.target_focus) * pixels_per_metre;
    const float turn = rotation_angle(cam.rotation, cam.target_rotation) * reach;
    const float zoom = std::abs(cam.scale - cam.target_scale) / scale * reach;
    return way + turn + zoom;
}

void animate_camera(engine::World& world) {
    const auto entity = camera_entity(world);
    const engine::Window* window = world.try_resource<engine::Window>();
    if (!entity || !window) return;
    CadCamera& cam = *world.get<CadCamera>(*entity);
    const auto* time = world.try_resource<engine::Time>();
    const float dt = time ? static_cast<float>(std::max(time->delta_seconds, 0.0)) : 0.0f;
    const float t = 1.0f - std::exp(-kEasingRate * dt);
    const float target_distance = std::max({cam.target_distance, 8.0f * cam.target_scale, kMinDistance});

    cam.focus += (cam.target_focus - cam.focus) * t;
    cam.rotation = ease_rotation(cam.rotation, cam.target_rotation, t);
    cam.scale += (cam.target_scale - cam.scale) * t;
    cam.distance += (target_distance - cam.distance) * t;

    // Each frame closes the same share of every gap, so the distance is as
    // nearly there as the rest when the picture stops moving visibly.
    const bool settled = remaining_pixels(cam, window->logical_size * window->scale_factor) < kSnapPixels;
    if (settled) {
        cam.rotation = cam.target_rotation;
        cam.focus = cam.target_focus;
        cam.scale = cam.target_scale;
        cam.distance = target_distance;
    }

    // The GUI painted this frame's case names with the view as it was before
    // this step, so a view that moved asks for one frame more, the one that
    // paints them where the camera now stands; that takes in the step in
    // which the ease ends.
    bool moved = false;
    if (auto* transform = world.get<engine::Transform>(*entity)) {
        const glm::vec3 translation = cam.focus + (cam.rotation * glm::vec3(0.0f, 0.0f, 1.0f)) * cam.distance;
        moved = moved || transform->rotation != cam.rotation || transform->translation != translation;
        transform->rotation = cam.rotation;
        transform->translation = translation;
    }
    if (auto* projection = world.get<engine::OrthographicCamera>(*entity)) {
        const float far_plane = std::max(4.0f * cam.distance, kMinFarPlane);
        moved = moved || projection->scale != cam.scale || projection->far_plane != far_plane;
        projection->scale = cam.scale;
        projection->far_plane = far_plane;
    }
    if (!settled || moved) {
        if (auto* redraw = world.try_resource<engine::RedrawRequest>()) redraw->continuous = true;
    }
}

}  // namespace camera
