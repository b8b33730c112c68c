// The CAD camera driven through the whole application: scripted keys,
// pointer, wheel and pinch input, view requests and frame requests, checked
// on the camera's targets, on the eased values it settles on and on where
// the scene lands on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <glm/geometric.hpp>

#include "document/documents.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "interaction/load_bar.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "interaction/translation.hpp"
#include "model/case_records.hpp"
#include "scene/camera.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"

namespace camera_test {

using engine::Key;
using engine::MouseButton;
using harness::Harness;

// A point of the 3D view that no panel covers in a 1280 x 800 window.
constexpr glm::vec2 kFreeArea{400.0f, 400.0f};
// A point over the side panel "case_pane".
constexpr glm::vec2 kOverSidePanel{1100.0f, 400.0f};

// Expects exactly one CAD camera in the world. With none, the returned entity is a default one and
// the lookups that follow would dereference null, so a failed count here explains a crash after
// it.
engine::Entity camera_entity(Harness& h) {
    engine::Entity found;
    int count = 0;
    h.world().each<camera::CadCamera>([&](engine::Entity e, camera::CadCamera&) {
        found = e;
        count++;
    });
    EXPECT_EQ(count, 1);
    return found;
}

// Returns the live component, so tests both read the camera and write its targets through it. A
// test that needs the earlier state has to take a copy.
camera::CadCamera& cad(Harness& h) { return *h.world().get<camera::CadCamera>(camera_entity(h)); }

// Starts a real snapped move of a new case, or takes it and its case away.
void set_snapped_move(Harness& h, bool on) {
    auto& move = h.res<snapped_move::SnappedMove>();
    auto& scene = h.res<case_::CaseScene>();
    // The checks on `moving` make repeated calls harmless: a running move is not started again,
    // and switching off without a move leaves the cases alone.
    if (on && !move.moving) {
        snapped_move::begin_new_case_move(move, scene, nullptr, case_::CaseRecord{}, h.res<engine::GuiState>().pass);
    } else if (!on && move.moving) {
        // `lead` is the index of the moved case, and a new case sits at the end, so cutting the
        // list to that length removes it. This must come before `move` is reset, which clears the
        // index.
        scene.placed.resize(move.moving->lead);
        move = {};
    }
}

// Where a world point shows in the window after the last frame, in points.
glm::vec2 on_screen(Harness& h, glm::vec3 point) {
    auto e = camera_entity(h);
    const auto& projection = *h.world().get<engine::OrthographicCamera>(e);
    const auto& global = *h.world().get<engine::GlobalTransform>(e);
    auto p = projection.world_to_viewport(global.matrix, point);
    EXPECT_TRUE(p.has_value());
    return p.value_or(glm::vec2(NAN));
}

// Compares exactly, without a tolerance. This works because the ease ends by setting the shown
// values to the targets; an ease that just came ever closer might not satisfy it.
bool settled(const camera::CadCamera& c) {
    return c.rotation == c.target_rotation && c.focus == c.target_focus && c.scale == c.target_scale;
}

// Steps until the shown values equal the targets; returns the frames taken.
int settle(Harness& h, int limit = 600) {
    for (int i = 1; i <= limit; ++i) {
        h.step();
        if (settled(cad(h))) return i;
    }
    ADD_FAILURE() << "the camera did not settle";
    return limit;
}

// Checks the three components separately against an absolute tolerance, so a failure names the
// axis that is off.
void expect_vec_near(glm::vec3 actual, glm::vec3 expected, float tol, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tol) << what;
    EXPECT_NEAR(actual.y, expected.y, tol) << what;
    EXPECT_NEAR(actual.z, expected.z, tol) << what;
}

// A truck's x and y are the centre of its footprint while z is its floor, so half of the height is
// added in z alone.
glm::vec3 truck_centre(const case_::TruckRecord& t) { return {t.x, t.y, t.z + t.height * 0.5f}; }

// The screen rectangle covered by a world box (centre, full size).
engine::UiRect screen_rect_of_box(Harness& h, glm::vec3 lo, glm::vec3 hi) {
    // Starts inside out so that the first corner sets all four sides. `lo` and `hi` are opposite
    // corners of the box in world coordinates.
    engine::UiRect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
    // The three lowest bits of i choose between lo and hi for x, y and z: i = 5 gives hi.x, lo.y,
    // hi.z. The eight corners are enough, since an orthographic projection keeps the box inside
    // their outline.
    for (int i = 0; i < 8; ++i) {
        glm::vec3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        glm::vec2 p = on_screen(h, corner);
        r.min_x = std::min(r.min_x, p.x);
        r.min_y = std::min(r.min_y, p.y);
        r.max_x = std::max(r.max_x, p.x);
        r.max_y = std::max(r.max_y, p.y);
    }
    return r;
}

// The application after a few frames, with the pointer resting over the
// free 3D area so that the GUI does not claim it.
struct CameraTest : ::testing::Test {
    Harness h;
    CameraTest() {
        h.move_pointer(kFreeArea.x, kFreeArea.y);
        h.step(3);
    }
    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    // The key is tapped while Ctrl is held, and the last step lets the application see Ctrl
    // released before the next input.
    void ctrl_tap(Key key) {
        h.key_down(Key::LeftCtrl);
        h.tap(key);
        h.key_up(Key::LeftCtrl);
        h.step();
    }
    // A real axis drag: a case at the view's focus is selected and its
    // longest handle held down with the primary button. Off releases it.
    void gizmo_drag(bool on) {
        // Releases the button and steps before the case is removed, so the drag ends while its
        // case still exists. It clears the whole list of cases, not just the one added here.
        if (!on) {
            h.release();
            h.step();
            scene().placed.clear();
            h.step();
            return;
        }
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;  // no invitation in front
        // The box stands on its z, so starting 0.3 m below the focus puts the centre of a 0.6 m
        // case on the focus and its gizmo well inside the view.
        auto record = test_scene::box(0.6f, 0.6f, 0.6f, cad(h).focus.x, cad(h).focus.y, cad(h).focus.z - 0.3f);
        record.selected = true;
        // Replaces the cases already placed, so the new one is the whole selection. The settle
        // after it makes the projected positions below final.
        scene().placed = {record};
        settle(h);
        const glm::vec3 origin = translation::gizmo_origin(record);
        const glm::vec2 o = on_screen(h, origin);
        glm::vec2 longest{0.0f};
        // Projects a 1 m step along each axis and keeps the longest. An axis that points at the
        // viewer shrinks to almost nothing on screen, for example Z in the Top view, and could not
        // be gripped.
        for (int axis = 0; axis < 3; ++axis) {
            glm::vec3 unit(0.0f);
            unit[axis] = 1.0f;
            const glm::vec2 d = on_screen(h, origin + unit) - o;
            if (glm::length(d) > glm::length(longest)) longest = d;
        }
        // Grips the handle 60 points from the gizmo's origin, a distance on screen and therefore
        // the same at any zoom.
        const glm::vec2 grip = o + glm::normalize(longest) * 60.0f;
        h.move_pointer(grip.x, grip.y);
        // A frame with the pointer on the handle comes before the press, so the handle can be
        // hovered by the time the button goes down.
        h.step();
        h.press();
        h.step();
        // Makes sure the drag really started; otherwise a test that expects blocked input could
        // fail for the wrong reason or pass without a drag.
        EXPECT_TRUE(h.res<translation::TranslationGizmo>().busy());
    }
    // A real load-bar move of a new bar; off puts the document back.
    void bar_move(bool on) {
        auto& move = h.res<load_bar::BarMove>();
        if (on) {
            EXPECT_TRUE(load_bar::add_load_bar(move, scene(), true, 0));
        } else {
            // The snapshot holds the scene from before the move. It has to be copied back before
            // `move` is reset, because the reset destroys it.
            if (move.snapshot) scene() = *move.snapshot;
            move = {};
        }
        h.step();
    }
    // Three trucks in a row, the last one current.
    void three_trucks() {
        // The trucks differ in size but share the end at y = 6.79: 0 + 13.58 / 2, 2.79 + 8 / 2 and
        // 4.76 + 4.06 / 2. Tests that frame everything rely on this value for their expected box.
        auto& set = scene().truck_set;
        set.trucks = {test_scene::truck(0.0f, 0.0f, 0.0f, 2.472f, 13.58f, 2.936f, "Truck 1"),
                      test_scene::truck(5.472f, 2.79f, 0.0f, 2.5f, 8.0f, 2.45f, "Truck 2"),
                      test_scene::truck(10.97f, 4.76f, 0.0f, 2.03f, 4.06f, 2.2f, "Truck 3")};
        // Truck indices count from zero, so 2 is "Truck 3". The next truck after it is 0, which
        // lets the cycling tests cover the wrap at once.
        set.current_truck = 2;
    }
    // Once settled, the box shows whole and centred in the area the panels
    // leave to the 3D view, not merely in the window.
    void expect_framed_in_view_area(glm::vec3 lo, glm::vec3 hi, const std::string& what) {
        // Settles first, as positions taken during the ease would belong to a passing view. The
        // viewport is read afterwards, so that it fits the same frame.
        settle(h);
        const auto vp = h.res<view::ViewSettings>().viewport.value();
        const glm::vec2 c = on_screen(h, (lo + hi) * 0.5f);
        EXPECT_NEAR(c.x, (vp.min_x + vp.max_x) / 2, 0.5f) << what;
        EXPECT_NEAR(c.y, (vp.min_y + vp.max_y) / 2, 0.5f) << what;
        const engine::UiRect r = screen_rect_of_box(h, lo, hi);
        EXPECT_GE(r.min_x, vp.min_x) << what;
        EXPECT_LE(r.max_x, vp.max_x) << what;
        EXPECT_GE(r.min_y, vp.min_y) << what;
        EXPECT_LE(r.max_y, vp.max_y) << what;
    }
    void expect_truck_framed(std::size_t i) {
        // x and y are centres and z is the floor, so the box takes half the width and length to
        // both sides but the full height upwards.
        const case_::TruckRecord& t = scene().truck_set.trucks[i];
        expect_framed_in_view_area({t.x - t.width / 2, t.y - t.length / 2, t.z},
                                   {t.x + t.width / 2, t.y + t.length / 2, t.z + t.height}, t.name);
    }
    // How much taller the window is than the area the panels leave.
    float window_over_area_height() {
        const auto vp = h.res<view::ViewSettings>().viewport.value();
        return h.res<engine::Window>().logical_size.y / (vp.max_y - vp.min_y);
    }
};

// ---------------------------------------------------------------------------
// Start and presets

TEST_F(CameraTest, StartsIsometricFramingTheDefaultTruck) {
    const auto& c = cad(h);
    const glm::quat iso = camera::preset_rotation(camera::kIsometric);
    EXPECT_EQ(c.rotation, iso);
    EXPECT_EQ(c.distance, 50.0f);
    EXPECT_TRUE(settled(c)) << "the start framing is shown at once, not eased";
    auto e = camera_entity(h);
    const auto& projection = *h.world().get<engine::OrthographicCamera>(e);
    EXPECT_EQ(projection.vertical_extent, 4.0f);
    EXPECT_EQ(projection.near_plane, 0.1f);
    EXPECT_EQ(projection.far_plane, 200.0f);
    // In the Isometric view the camera stands off the focus along (1, -1, 1), made unit length by
    // 0.57735, at the distance of 50. It therefore looks along (-1, 1, -1).
    expect_vec_near(h.world().get<engine::Transform>(e)->translation,
                    c.focus + glm::vec3(0.57735026f, -0.57735026f, 0.57735026f) * 50.0f, 1e-4f, "camera position");
    // The default truck shows whole in the area the panels leave, centred
    // in it: its far end is not under the side panel.
    expect_framed_in_view_area({-1.236f, -6.79f, 0.0f}, {1.236f, 6.79f, 2.936f}, "default truck");
}

// One view preset with the digit that calls it and the two world directions that fix the resulting
// view without doubt. A forward direction alone would leave the roll open.
struct PresetCase {
    std::size_t index;
    Key digit;
    glm::vec3 forward;  // the direction the camera looks along
    glm::vec3 screen_up;
};

TEST_F(CameraTest, EveryPresetLooksAlongItsDirectionWithItsUp) {
    const float s = 0.57735026f;
    // The screen-up of Isometric is the world Z made perpendicular to the view.
    const glm::vec3 iso_up = glm::normalize(glm::vec3(-1.0f, 1.0f, 2.0f));
    // The list follows the preset order, so index 0 belongs to digit 1. The last two cases use the
    // number pad, which covers both sets of digit keys.
    const std::vector<PresetCase> cases = {
        {0, Key::Num1, {0, 1, 0}, {0, 0, 1}},   {1, Key::Num2, {0, -1, 0}, {0, 0, 1}},
        {2, Key::Num3, {1, 0, 0}, {0, 0, 1}},   {3, Key::Num4, {-1, 0, 0}, {0, 0, 1}},
        {4, Key::Num5, {0, 0, -1}, {0, 1, 0}},  {5, Key::Numpad6, {0, 0, 1}, {0, 1, 0}},
        {6, Key::Numpad7, {-s, s, -s}, iso_up},
    };
    for (const auto& pc : cases) {
        // Leave the preset first so that every case is a real turn.
        h.res<view::ViewSettings>().request = view::Orientation{static_cast<std::uint8_t>(pc.index == 4 ? 0 : 4)};
        settle(h);
        ctrl_tap(pc.digit);
        settle(h);
        const std::string what = std::string(camera::kViewPresets[pc.index].name);
        const auto e = camera_entity(h);
        const glm::quat q = h.world().get<engine::Transform>(e)->rotation;
        // A camera looks along its own -Z and has +Y as its up, so turning these two vectors by
        // the rotation gives the directions in the world.
        expect_vec_near(q * glm::vec3(0, 0, -1), pc.forward, 1e-5f, what + " forward");
        expect_vec_near(q * glm::vec3(0, 1, 0), pc.screen_up, 1e-5f, what + " up");
        // On screen: a point above the focus (along the preset's up) shows
        // higher, a point to its right further right.
        const glm::vec3 f = cad(h).focus;
        const glm::vec2 centre = on_screen(h, f);
        // Window y grows downward, so a point higher on screen has the smaller y. The equal x
        // checked next shows that the view is not rolled.
        const glm::vec2 up = on_screen(h, f + pc.screen_up);
        EXPECT_NEAR(up.x, centre.x, 0.01f) << what;
        EXPECT_LT(up.y, centre.y - 1.0f) << what;
    }
}

TEST_F(CameraTest, TopFromTheViewMenuLooksDownWithPlusYUp) {
    h.res<view::ViewSettings>().request = view::Orientation{4};
    h.step();
    // The request must be gone after a single step: it is a one-shot order, and if it stayed the
    // camera would be turned back to Top in later frames.
    EXPECT_FALSE(h.res<view::ViewSettings>().request);
    settle(h);
    const glm::vec3 f = cad(h).focus;
    const glm::vec2 centre = on_screen(h, f);
    const glm::vec2 north = on_screen(h, f + glm::vec3(0, 1, 0));
    const glm::vec2 east = on_screen(h, f + glm::vec3(1, 0, 0));
    // Seen from above, +Y must point up the screen and +X to the right. Testing both also catches
    // a mirrored or a rolled view.
    EXPECT_LT(north.y, centre.y - 1.0f);
    EXPECT_NEAR(north.x, centre.x, 0.01f);
    EXPECT_GT(east.x, centre.x + 1.0f);
    EXPECT_NEAR(east.y, centre.y, 0.01f);
}

// ---------------------------------------------------------------------------
// Framing

TEST_F(CameraTest, FitTruckAndFitAllAreCentredInTheViewportThePanelsLeave) {
    three_trucks();
    auto& s = scene();
    s.truck_set.current_truck = 1;
    // A case standing outside every truck and a load bar widen "all".
    s.placed.push_back(test_scene::box(1.0f, 1.0f, 4.0f, -6.0f, -10.0f, 0.0f));
    s.bars.push_back({2, 3, 10});
    h.step();
    const auto vp = h.res<view::ViewSettings>().viewport.value();
    // If the panels took no room, centring in the window and centring in the free area would be
    // the same and the checks below would prove nothing.
    ASSERT_LT(vp.max_x, 1000.0f) << "the side panel leaves less than the window";
    const glm::vec2 vp_centre{(vp.min_x + vp.max_x) / 2, (vp.min_y + vp.max_y) / 2};

    struct Fit {
        view::ViewRequest request;
        std::uint8_t preset;
        glm::vec3 lo, hi;
    };
    // A reference into the truck list, used for the expected boxes. Nothing below adds or removes
    // trucks, so it stays valid.
    const auto& t1 = s.truck_set.trucks[1];
    const std::vector<Fit> fits = {
        {view::FitTruck{}, 6, {t1.x - 1.25f, t1.y - 4.0f, 0.0f}, {t1.x + 1.25f, t1.y + 4.0f, 2.45f}},
        {view::FitTruck{}, 4, {t1.x - 1.25f, t1.y - 4.0f, 0.0f}, {t1.x + 1.25f, t1.y + 4.0f, 2.45f}},
        {view::FitAll{}, 6, {-6.5f, -10.5f, 0.0f}, {10.97f + 1.015f, 6.79f, 4.0f}},
        {view::FitAll{}, 0, {-6.5f, -10.5f, 0.0f}, {10.97f + 1.015f, 6.79f, 4.0f}},
    };
    for (const auto& fit : fits) {
        h.res<view::ViewSettings>().request = view::Orientation{fit.preset};
        // The turn needs a step of its own because the request holds one value, and the fit would
        // replace it. The fit then arrives while the turn is still easing, so it has to be
        // computed for the target direction and not for the one shown.
        h.step();
        h.res<view::ViewSettings>().request = fit.request;
        settle(h);
        const std::string what =
            (std::holds_alternative<view::FitAll>(fit.request) ? "all, preset " : "truck, preset ") +
            std::to_string(fit.preset);
        const glm::vec2 c = on_screen(h, (fit.lo + fit.hi) * 0.5f);
        EXPECT_NEAR(c.x, vp_centre.x, 0.05f) << what;
        EXPECT_NEAR(c.y, vp_centre.y, 0.05f) << what;
        // The box fills the free area in one direction, up to the margin.
        const auto r = screen_rect_of_box(h, fit.lo, fit.hi);
        // The larger share decides, as the box touches the margin in one direction and has room to
        // spare in the other. A margin factor of 1.15 leaves it 1 / 1.15, about 0.87, of the free
        // area.
        const float fill = std::max(r.width() / (vp.max_x - vp.min_x), r.height() / (vp.max_y - vp.min_y));
        EXPECT_NEAR(fill, 1.0f / 1.15f, 1e-3f) << what;
        EXPECT_GE(r.min_x, vp.min_x) << what;
        EXPECT_LE(r.max_x, vp.max_x) << what;
        EXPECT_GE(r.min_y, vp.min_y) << what;
        EXPECT_LE(r.max_y, vp.max_y) << what;
    }
    // The view direction is kept and the far plane never drops below 200.
    EXPECT_EQ(cad(h).rotation, camera::preset_rotation(0));
    EXPECT_GE(h.world().get<engine::OrthographicCamera>(camera_entity(h))->far_plane, 200.0f);
}

TEST_F(CameraTest, FitTruckPrefersTheSelectedTruck) {
    three_trucks();
    // The current truck is 2 here, so framing truck 0 proves that the selection goes before the
    // current truck.
    scene().truck_set.selected_truck = 0;
    h.res<view::ViewSettings>().request = view::FitTruck{};
    settle(h);
    const auto vp = h.res<view::ViewSettings>().viewport.value();
    const glm::vec2 c = on_screen(h, truck_centre(scene().truck_set.trucks[0]));
    EXPECT_NEAR(c.x, (vp.min_x + vp.max_x) / 2, 0.05f);
    EXPECT_NEAR(c.y, (vp.min_y + vp.max_y) / 2, 0.05f);
}

TEST_F(CameraTest, HomeFramesTheSelectionOrTheTruck) {
    h.set_display_size(1600.0f, 800.0f);  // aspect 2
    three_trucks();
    h.step();
    // Home keeps the target direction, so the target is compared and not the rotation shown at the
    // moment.
    const glm::quat before = cad(h).target_rotation;

    // Nothing selected: the current truck, from the present direction.
    h.tap(Key::Home);
    EXPECT_EQ(cad(h).target_rotation, before);
    expect_truck_framed(2);

    // One selected case whose largest side is 1 m.
    auto c = test_scene::box(0.5f, 1.0f, 0.8f, 11.0f, 4.0f, 0.0f);
    c.selected = true;
    scene().placed.push_back(c);
    h.tap(Key::Home);
    const float k = window_over_area_height();
    // The tap sets the target at once, so the scale can be checked before the ease. The factor
    // 0.649519 applies to a largest side of 1 m; k converts from the free area to the window.
    EXPECT_NEAR(cad(h).target_scale, 0.649519f * k, 1e-5f);
    expect_framed_in_view_area({10.75f, 3.5f, 0.0f}, {11.25f, 4.5f, 0.8f}, "case");

    // A selected load bar joins the selection's box.
    scene().bars.push_back({2, 0, 0});
    scene().selected_bars = {0};
    h.tap(Key::Home);
    const auto& t = scene().truck_set.trucks[2];
    // The bar lies across Truck 3, which ends at y = 4.76 - 2.03 = 2.73. Its centre is 0.0508 m
    // inside, at 2.7808, and 0.025 m to either side gives its extent.
    const float bar_y = t.y - t.length / 2 + 0.0508f;
    const float lo_y = bar_y - 0.025f, hi_y = 4.5f;
    const float lo_x = t.x - t.width / 2, hi_x = t.x + t.width / 2;
    // The target grows with the largest side of the joint box. Here x spans 9.955 to 11.985, which
    // is 2.03 m, y spans 2.7558 to 4.5, about 1.74 m, and the height is 0.8 m, so the width
    // decides.
    EXPECT_NEAR(cad(h).target_scale, 0.649519f * k * std::max(hi_x - lo_x, hi_y - lo_y), 1e-5f);
    expect_framed_in_view_area({lo_x, lo_y, 0.0f}, {hi_x, hi_y, 0.8f}, "selection");
}

TEST_F(CameraTest, APackSwitchTurnsIsometricAndFramesAllOfTheNewPack) {
    three_trucks();
    auto& s = scene();
    s.packs = {case_::PackRecord{"Pack 1", {}}, case_::PackRecord{"Pack 2", {}}};
    // The Top view is settled first, so that the turn to Isometric asked for by the switch is a
    // visible change.
    h.res<view::ViewSettings>().request = view::Orientation{4};
    settle(h);

    // Loading the pack also asked for its first truck; "all" wins.
    s.active_pack = 1;
    s.truck_set.frame_request = 0;
    h.step();
    // The request for one truck is used up although the framing of all wins. Left pending, it
    // would frame that truck in a later frame and undo the result.
    EXPECT_FALSE(scene().truck_set.frame_request);
    EXPECT_EQ(cad(h).target_rotation, camera::preset_rotation(camera::kIsometric));
    settle(h);
    const auto vp = h.res<view::ViewSettings>().viewport.value();
    // The box around the three trucks: the left, lower and top sides come from Truck 1, which is
    // the highest, and the right side from Truck 3.
    const glm::vec3 lo{-1.236f, -6.79f, 0.0f}, hi{10.97f + 1.015f, 6.79f, 2.936f};
    const glm::vec2 c = on_screen(h, (lo + hi) * 0.5f);
    EXPECT_NEAR(c.x, (vp.min_x + vp.max_x) / 2, 0.05f);
    EXPECT_NEAR(c.y, (vp.min_y + vp.max_y) / 2, 0.05f);

    // The same pack in the next frames asks for nothing more.
    h.res<view::ViewSettings>().request = view::Orientation{4};
    settle(h);
    EXPECT_EQ(cad(h).rotation, camera::preset_rotation(4));
}

// ---------------------------------------------------------------------------
// Zoom, drag and pinch

TEST_F(CameraTest, TheWheelZoomsByItsFactorPerLineWithinTheRange) {
    // A starting target scale, the wheel lines turned in one frame and the target expected after
    // it.
    struct WheelCase {
        float start;
        float lines;
        float expected;
    };
    // The factor is exp(-0.12 * lines): three lines up give 2 * exp(-0.36), about 1.395. With 500
    // lines the result would leave the range and stops at 0.05 or 10000. From 20000 one line in
    // gives about 17738, still above the limit, so 10000 again.
    const std::vector<WheelCase> cases = {
        {2.0f, 1.0f, 2.0f * std::exp(-0.12f)},  // up zooms in
        {2.0f, -1.0f, 2.0f * std::exp(0.12f)},  // down zooms out
        {2.0f, 3.0f, 2.0f * std::exp(-0.36f)},
        {2.0f, 500.0f, 0.05f},
        {2.0f, -500.0f, 10000.0f},
        {20000.0f, 1.0f, 10000.0f},  // a framing beyond the range comes back with the next step
    };
    for (const auto& wc : cases) {
        cad(h).target_scale = wc.start;
        h.scroll_lines(wc.lines);
        h.step();
        // The tolerance is relative, because the expected values run from 0.05 to 10000 and no
        // single absolute one would suit both ends.
        EXPECT_NEAR(cad(h).target_scale, wc.expected, wc.expected * 1e-5f) << wc.start << " " << wc.lines;
    }
    EXPECT_NEAR(std::exp(-0.12f), 0.8869f, 1e-4f);
}

TEST_F(CameraTest, PinchZoomsByTheSumOfTheFramesGestures) {
    cad(h).target_scale = 3.0f;
    // Two gestures in one frame add up to 0.5, so the scale goes from 3 to 3 * exp(-0.5), about
    // 1.82. The opposite gesture of -0.5 then has to lead back to 3.
    h.world().send(engine::PinchGesture{0.3f});
    h.world().send(engine::PinchGesture{0.2f});
    h.step();
    EXPECT_NEAR(cad(h).target_scale, 3.0f * std::exp(-0.5f), 1e-5f);
    h.world().send(engine::PinchGesture{-0.5f});
    h.step();
    EXPECT_NEAR(cad(h).target_scale, 3.0f, 1e-5f);
    // A gesture made while a move runs is dropped, not kept for later.
    set_snapped_move(h, true);
    h.world().send(engine::PinchGesture{1.0f});
    h.step();
    set_snapped_move(h, false);
    // Steps on after the move has ended: a gesture that had been queued during it would be applied
    // now and change the scale.
    h.step(2);
    EXPECT_NEAR(cad(h).target_scale, 3.0f, 1e-5f);
}

// A button with the modifier keys held during the drag. `orbits` tells a turn from a pan; the case
// "left alone", which must do neither, is recognised by its name in the test.
struct DragCase {
    const char* name;
    MouseButton button;
    std::vector<Key> keys;
    bool orbits;
};

TEST_F(CameraTest, DragsPanOrOrbitByButtonAndModifiers) {
    // Shift swaps the action of a button: it turns the middle button's pan into an orbit and the
    // orbit of Alt with the left button into a pan. The last case uses the right-hand modifier
    // keys.
    const std::vector<DragCase> cases = {
        {"middle", MouseButton::Middle, {}, false},
        {"shift+middle", MouseButton::Middle, {Key::LeftShift}, true},
        {"alt+left", MouseButton::Left, {Key::LeftAlt}, true},
        {"alt+shift+left", MouseButton::Left, {Key::RightAlt, Key::RightShift}, false},
        {"left alone", MouseButton::Left, {}, false},
    };
    const glm::vec2 delta{50.0f, 30.0f};
    for (const auto& dc : cases) {
        // Brings the pointer back from the previous case with no button down, then lets the view
        // come to rest so that `before` and `anchor` describe a still picture.
        h.move_pointer(kFreeArea.x, kFreeArea.y);
        settle(h);
        const camera::CadCamera before = cad(h);
        const glm::vec2 anchor = on_screen(h, before.focus);
        for (Key k : dc.keys) h.key_down(k);
        h.press(dc.button);
        // The press gets a frame of its own, so the whole way to the next position counts as drag
        // movement.
        h.step();
        h.move_pointer(kFreeArea.x + delta.x, kFreeArea.y + delta.y);
        h.step();
        h.release(dc.button);
        for (Key k : dc.keys) h.key_up(k);
        h.step();
        const auto& after = cad(h);
        if (dc.orbits) {
            // Exact equality holds because the entire movement reaches the camera in one frame;
            // two orbits of half the size could differ by rounding.
            EXPECT_EQ(after.target_rotation, camera::orbit_camera(before.target_rotation, delta)) << dc.name;
            EXPECT_EQ(after.target_focus, before.target_focus) << dc.name;
        } else if (std::string(dc.name) == "left alone") {
            EXPECT_EQ(after.target_rotation, before.target_rotation) << dc.name;
            EXPECT_EQ(after.target_focus, before.target_focus) << dc.name;
        } else {
            EXPECT_EQ(after.target_rotation, before.target_rotation) << dc.name;
            settle(h);
            // The scene follows the pointer.
            const glm::vec2 moved = on_screen(h, before.focus);
            EXPECT_NEAR(moved.x, anchor.x + delta.x, 0.05f) << dc.name;
            EXPECT_NEAR(moved.y, anchor.y + delta.y, 0.05f) << dc.name;
        }
    }
}

TEST_F(CameraTest, OrbitTurnsAboutWorldZAndTheCameraAxis) {
    const glm::quat q = camera::preset_rotation(0);  // Front
    // Sideways: a yaw about world Z, so screen up stays world Z.
    const glm::quat yawed = camera::orbit_camera(q, {100.0f, 0.0f});
    expect_vec_near(yawed * glm::vec3(0, 1, 0), {0, 0, 1}, 1e-6f, "up after yaw");
    const glm::vec3 fwd = yawed * glm::vec3(0, 0, -1);
    // Front looks along +Y, and a yaw by angle a turns that to (-sin a, cos a), so atan2(-x, y)
    // gives a back. 100 points to the right give -0.6 rad, or 0.006 rad per point.
    EXPECT_NEAR(std::atan2(-fwd.x, fwd.y), -0.6f, 1e-5f);
    // Up and down: a pitch about the camera's own X, so screen right stays.
    const glm::quat pitched = camera::orbit_camera(q, {0.0f, 100.0f});
    expect_vec_near(pitched * glm::vec3(1, 0, 0), {1, 0, 0}, 1e-6f, "right after pitch");
    // The dot product with straight down is the sine of the downward tilt. Moving 100 points down
    // tilts the view by 0.6 rad from level, at the same rate as the yaw.
    EXPECT_NEAR(glm::dot(pitched * glm::vec3(0, 0, -1), glm::vec3(0, 0, -1)), std::sin(0.6f), 1e-5f);
}

TEST_F(CameraTest, TouchpadScrollPansInPointsAndOrbitsWithShift) {
    // With two pixels to a point, a scroll of (40, -20) pixels must move the picture by (20, -10)
    // points. At a factor of 1 a missing conversion would not show.
    h.res<engine::Window>().scale_factor = 2.0f;
    settle(h);
    const camera::CadCamera before = cad(h);
    const glm::vec2 anchor = on_screen(h, before.focus);
    h.res<engine::MouseInput>().scroll_pixels = {40.0f, -20.0f};
    h.step();
    EXPECT_EQ(cad(h).target_scale, before.target_scale);
    settle(h);
    const glm::vec2 moved = on_screen(h, before.focus);
    EXPECT_NEAR(moved.x, anchor.x + 20.0f, 0.05f);
    EXPECT_NEAR(moved.y, anchor.y - 10.0f, 0.05f);

    const glm::quat q = cad(h).target_rotation;
    h.key_down(Key::LeftShift);
    h.res<engine::MouseInput>().scroll_pixels = {40.0f, -20.0f};
    h.step();
    // Shift turns the same scroll into an orbit, again with the movement in points and not in
    // pixels.
    EXPECT_EQ(cad(h).target_rotation, camera::orbit_camera(q, {20.0f, -10.0f}));
}

// ---------------------------------------------------------------------------
// Easing

TEST_F(CameraTest, EasingClosesItsShareOfTheGapEachFrameAndEndsExactlyOnTarget) {
    auto& redraw = h.res<engine::RedrawRequest>();
    settle(h);
    // The flag is cleared by hand and read after a step, so it shows whether that frame asked for
    // another one.
    redraw.continuous = false;
    h.step();
    EXPECT_FALSE(redraw.continuous) << "a settled camera asks for no frames";

    const float start_scale = cad(h).scale;
    h.res<view::ViewSettings>().request = view::Orientation{4};
    // The zoom and the turn are started in the same frame, so both eases can be measured over one
    // step.
    h.scroll_lines(2.0f);
    h.step();
    const auto& c = cad(h);
    EXPECT_TRUE(redraw.continuous);
    // The share of the gap closed in a frame of 1/60 s at a rate of 16 per second: 1 -
    // exp(-0.267), about 0.234. The exponential form makes the pace independent of the frame rate.
    const float t = 1.0f - std::exp(-16.0f / 60.0f);
    EXPECT_NEAR(c.scale, start_scale + (c.target_scale - start_scale) * t, 1e-5f);
    // The angle between two rotations. The absolute value is needed because q and -q are the same
    // rotation, and the limit of 1 keeps a rounding error from making acos return NaN.
    const float gap = 2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(c.rotation, c.target_rotation))));
    const glm::quat iso = camera::preset_rotation(camera::kIsometric);
    const float start_gap = 2.0f * std::acos(std::abs(glm::dot(iso, c.target_rotation)));
    // After one frame the remaining angle must be 1 - t, about 77 percent, of the angle between
    // Isometric and Top.
    EXPECT_NEAR(gap, start_gap * (1.0f - t), 1e-3f);

    const int frames = settle(h);
    EXPECT_LT(frames, 180) << "settles within three seconds";
    EXPECT_EQ(c.rotation, c.target_rotation);
    EXPECT_EQ(c.focus, c.target_focus);
    EXPECT_EQ(c.scale, c.target_scale);
    // The distance is the largest of three values: the target distance, 8 times the target scale
    // and 50. The last one keeps the camera well clear of the scene at a close zoom.
    EXPECT_EQ(c.distance, std::max({c.target_distance, 8.0f * c.target_scale, 50.0f}));
    const auto e = camera_entity(h);
    const auto& tr = *h.world().get<engine::Transform>(e);
    EXPECT_EQ(tr.rotation, c.target_rotation);
    // The camera's own +Z points backward, so it is placed on that side of the focus and looks at
    // it along -Z.
    EXPECT_EQ(tr.translation, c.focus + (c.rotation * glm::vec3(0, 0, 1)) * c.distance);
    const auto& projection = *h.world().get<engine::OrthographicCamera>(e);
    EXPECT_EQ(projection.scale, c.scale);
    // At the smallest distance of 50 both values are 200, so the far plane starts to grow just
    // when the camera moves further back.
    EXPECT_EQ(projection.far_plane, std::max(4.0f * c.distance, 200.0f));
    redraw.continuous = false;
    h.step();
    EXPECT_FALSE(redraw.continuous);
}

// The frames a window runs for a change of the view: each one asked for by
// the one before, as the windowed loop runs them. For each frame, how far the
// corners of the truck moved on screen in it (points), and whether the
// camera was settled at its end.
struct EasedFrame {
    float moved = 0.0f;
    bool settled = false;
};
std::vector<EasedFrame> frames_until_idle(Harness& h, const std::function<void()>& change) {
    auto& redraw = h.res<engine::RedrawRequest>();
    // The corners come from a copy of the first truck, so the measured points stay fixed while the
    // camera moves.
    const case_::TruckRecord t = h.res<case_::CaseScene>().truck_set.trucks[0];
    std::vector<glm::vec3> corners;
    corners.reserve(8);
    for (int i = 0; i < 8; ++i)
        corners.push_back({t.x + (i & 1 ? 0.5f : -0.5f) * t.width, t.y + (i & 2 ? 0.5f : -0.5f) * t.length,
                           t.z + (i & 4 ? t.height : 0.0f)});
    auto where = [&] {
        std::vector<glm::vec2> at;
        at.reserve(corners.size());
        for (const glm::vec3& c : corners) at.push_back(on_screen(h, c));
        return at;
    };
    std::vector<EasedFrame> frames;
    // Taken before the change is made, so the first frame's movement counts from the picture at
    // rest.
    std::vector<glm::vec2> before = where();
    change();
    do {
        // Cleared before the step, so that after it the flag tells what this frame asked for. The
        // body runs at least once, because the change has not been seen by the application yet.
        redraw.continuous = false;
        h.step();
        const std::vector<glm::vec2> now = where();
        EasedFrame f;
        // Keeps the corner that moved furthest. One point would not do, as a turn or a zoom can
        // leave a point near the focus almost where it was.
        for (std::size_t i = 0; i < now.size(); ++i) f.moved = std::max(f.moved, glm::distance(now[i], before[i]));
        f.settled = settled(cad(h));
        frames.push_back(f);
        before = now;
    } while (redraw.continuous && frames.size() < 600);
    return frames;
}

TEST_F(CameraTest, TheEaseEndsOnceWhatIsLeftWouldMoveThePictureByLessThanHalfAPixel) {
    ASSERT_EQ(h.res<engine::Window>().scale_factor, 1.0f) << "points are pixels here";
    // The changes build on one another: the third turns back from the Top view that the second
    // left behind.
    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"wheel zoom", [&] { h.scroll_lines(3.0f); }},
        {"turn to Top", [&] { h.res<view::ViewSettings>().request = view::Orientation{4}; }},
        {"turn back and fit all",
         [&] {
             // The rotation target is written directly because the request slot is needed for
             // FitAll. Both changes thus start in the same frame.
             cad(h).target_rotation = camera::preset_rotation(camera::kIsometric);
             h.res<view::ViewSettings>().request = view::FitAll{};
         }},
        {"pan",
         [&] {
             camera::pan_camera(cad(h), {-300.0f, 120.0f}, 800.0f);
         }},
    };
    for (const auto& [what, change] : changes) {
        settle(h);
        // One step beyond the settled frame, so that the frame it asked for is not counted as part
        // of the next change.
        h.step();
        const std::vector<EasedFrame> frames = frames_until_idle(h, change);
        // Three frames are the least that the checks can use: one that moves, the one that ends
        // the ease and the idle one after it.
        ASSERT_GE(frames.size(), 3u) << what;
        // The ease ends in the last frame but one; the last one, asked for by
        // it, moves nothing and asks for no more.
        const EasedFrame& snap = frames[frames.size() - 2];
        EXPECT_TRUE(snap.settled) << what;
        EXPECT_LT(snap.moved, 0.7f) << what << ": the step that ends the ease shows no jump";
        EXPECT_EQ(frames.back().moved, 0.0f) << what;
        // Covers the frames before the one that ends the ease. They must be unsettled and still
        // move a corner by more than 0.02 points, so an ease with a long invisible tail fails.
        for (std::size_t i = 0; i + 2 < frames.size(); ++i) {
            EXPECT_FALSE(frames[i].settled) << what << ", frame " << i;
            EXPECT_GT(frames[i].moved, 0.02f) << what << ", frame " << i << " of " << frames.size()
                                              << ": a frame drawn while the picture no longer visibly moves";
        }
    }
}

// Every vertex of the background layer, where the case and truck names lie.
std::vector<glm::vec2> painted_background() {
    std::vector<glm::vec2> points;
    for (const ImDrawVert& v : ImGui::GetBackgroundDrawList()->VtxBuffer) points.push_back({v.pos.x, v.pos.y});
    return points;
}

TEST_F(CameraTest, TheFrameAfterTheEaseEndsPaintsTheNamesWhereTheCameraStopped) {
    auto amp = test_scene::box(0.6f, 1.2f, 0.9f);
    amp.preset_name = "Amp";
    scene().placed = {amp};
    h.res<view::ViewSettings>().case_names = true;
    settle(h);
    h.step();
    for (float lines : {2.0f, -3.0f}) {
        // The returned measurements are not needed here; the call serves to run the frames up to
        // the point where the application asks for no more.
        frames_until_idle(h, [&] { h.scroll_lines(lines); });
        const std::vector<glm::vec2> idle = painted_background();
        ASSERT_FALSE(idle.empty());
        // The UI pass runs before the camera moves in a frame, so names lag one frame behind. If
        // the last requested frame had not caught up, this extra one would paint them elsewhere.
        h.step();
        EXPECT_EQ(painted_background(), idle) << lines << ": the window went idle with the names of a moving view";
    }
}

TEST_F(CameraTest, FarZoomPushesTheCameraBackAndTheFarPlaneWithIt) {
    // Above a scale of 6.25 the term of 8 times the scale exceeds the minimum distance of 50.
    // Zooming out by about 1340 goes far past that, so it alone decides the distance and the far
    // plane.
    h.scroll_lines(-60.0f);  // out by exp(7.2)
    h.step();
    settle(h);
    const auto& c = cad(h);
    EXPECT_EQ(c.distance, 8.0f * c.target_scale);
    EXPECT_EQ(h.world().get<engine::OrthographicCamera>(camera_entity(h))->far_plane, 4.0f * c.distance);
}

// ---------------------------------------------------------------------------
// Truck cycling and frame requests

TEST_F(CameraTest, CtrlArrowCyclesTrucksAndFramesTheNewOneInTheSameFrame) {
    three_trucks();
    // Starts the turn to Top, so that the Isometric target checked after the key press is a change
    // made by the cycling.
    h.res<view::ViewSettings>().request = view::Orientation{4};
    h.step();
    h.key_down(Key::LeftCtrl);
    h.key_down(Key::Right);
    // One step has to do it all: the index wraps from 2 to 0, the frame request this causes is
    // served and the targets are set.
    h.step();
    EXPECT_EQ(scene().truck_set.current_truck, 0u);
    EXPECT_FALSE(scene().truck_set.frame_request);
    const auto& c = cad(h);
    EXPECT_EQ(c.target_rotation, camera::preset_rotation(camera::kIsometric));
    h.key_up(Key::Right);
    h.step();
    expect_truck_framed(0);

    struct Step {
        Key key;
        std::uint64_t expected;
    };
    // Down and Right go forward, Left and Up go back. From truck 0 the steps give 1, 0, then 2 by
    // wrapping backward and 0 by wrapping forward. Ctrl stays down from above.
    for (Step s : {Step{Key::Down, 1}, Step{Key::Left, 0}, Step{Key::Up, 2}, Step{Key::Right, 0}}) {
        h.tap(s.key);
        EXPECT_EQ(scene().truck_set.current_truck, s.expected);
    }
    h.key_up(Key::LeftCtrl);
    h.tap(Key::Right);
    EXPECT_EQ(scene().truck_set.current_truck, 0u) << "an arrow without Ctrl does not cycle";
}

TEST_F(CameraTest, CtrlArrowWorksDuringASnappedMoveButNotDuringAxisDragsOrGuiKeyboard) {
    three_trucks();
    bool gui_wants_keyboard = false;
    // Sets the keyboard flag after the GUI has written its own value and before the camera reads
    // it. In any other order the value would be overwritten or come too late. The flag is captured
    // by reference, so the blocker below can switch it.
    h.app().add_system(
        engine::Stage::PostUpdate, "test::gui_keyboard",
        [&](engine::World& w) {
            if (gui_wants_keyboard) w.resource<engine::GuiState>().wants_keyboard = true;
        },
        engine::SystemOrder{}.run_after(engine::kUiOutput).run_before("camera::control_camera"));

    // A snapped move leaves Ctrl+Arrow working, so the current truck goes on from 2 to 0 while a
    // case is being moved.
    set_snapped_move(h, true);
    ctrl_tap(Key::Right);
    EXPECT_EQ(scene().truck_set.current_truck, 0u);
    set_snapped_move(h, false);

    struct Blocker {
        const char* name;
        std::function<void(bool)> set;
    };
    const std::vector<Blocker> blockers = {
        {"gizmo drag", [&](bool on) { gizmo_drag(on); }},
        {"bar move", [&](bool on) { bar_move(on); }},
        {"GUI keyboard", [&](bool on) { gui_wants_keyboard = on; }},
        {"open menu",
         [&](bool on) {
             if (on) {
                 h.click(60.0f, 14.0f);  // the File menu, right of the brand image
                 h.move_pointer(kFreeArea.x, kFreeArea.y);
                 h.step();
             } else {
                 h.click(kFreeArea.x, kFreeArea.y);  // a click outside closes it
             }
         }},
    };
    for (const auto& b : blockers) {
        b.set(true);
        // Read after the blocker is set, since setting it up runs frames of its own.
        const auto before = scene().truck_set.current_truck;
        ctrl_tap(Key::Right);
        EXPECT_EQ(scene().truck_set.current_truck, before) << b.name;
        b.set(false);
        h.step();
        // The same keys must work once the blocker is gone. This shows that the input was held
        // back by the blocker, and that switching it off leaves nothing stuck.
        ctrl_tap(Key::Right);
        EXPECT_EQ(scene().truck_set.current_truck, (before + 1) % 3) << b.name << " released";
    }
}

TEST_F(CameraTest, FrameRequestsAreServedWhileTheGuiOrAToolHasTheInput) {
    three_trucks();
    h.move_pointer(kOverSidePanel.x, kOverSidePanel.y);
    h.step(2);
    // Confirms that the GUI really claims the pointer; otherwise the request would be served in an
    // ordinary situation and prove little.
    ASSERT_TRUE(h.res<engine::GuiState>().wants_pointer);
    set_snapped_move(h, true);
    scene().truck_set.frame_request = 1;
    h.step();
    EXPECT_FALSE(scene().truck_set.frame_request);
    // Serving a frame request also makes that truck the current one, besides moving the camera.
    EXPECT_EQ(scene().truck_set.current_truck, 1u);
    set_snapped_move(h, false);
    expect_truck_framed(1);
}

// Everything but truck cycling and frame requests yields to the GUI and to
// the tools.
TEST_F(CameraTest, PresetsHomeDragScrollAndPinchYieldToTheGuiAndToTools) {
    struct Blocker {
        const char* name;
        std::function<void(bool)> set;
    };
    const std::vector<Blocker> blockers = {
        {"pointer over the side panel",
         [&](bool on) {
             glm::vec2 p = on ? kOverSidePanel : kFreeArea;
             h.move_pointer(p.x, p.y);
             h.step(2);
         }},
        {"open menu",
         [&](bool on) {
             if (on) {
                 h.click(60.0f, 14.0f);
                 h.move_pointer(kFreeArea.x, kFreeArea.y);
                 h.step();
             } else {
                 h.click(kFreeArea.x, kFreeArea.y);  // a click outside closes it
             }
         }},
        {"snapped move", [&](bool on) { set_snapped_move(h, on); }},
        {"gizmo drag", [&](bool on) { gizmo_drag(on); }},
        {"bar move", [&](bool on) { bar_move(on); }},
    };
    struct Gesture {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Gesture> gestures = {
        {"Ctrl+5", [&] { ctrl_tap(Key::Num5); }},
        {"Home", [&] { h.tap(Key::Home); }},
        {"wheel",
         [&] {
             h.scroll_lines(3.0f);
             h.step();
         }},
        {"pinch",
         [&] {
             h.world().send(engine::PinchGesture{0.5f});
             h.step();
         }},
        {"middle drag",
         [&] {
             // The position is kept so that the pointer can go back to it at the end. For the side
             // panel blocker the place of the pointer is the blocking itself, and it has to hold
             // for the next gesture too.
             const glm::vec2 p = h.res<engine::MouseInput>().position;
             h.press(MouseButton::Middle);
             h.step();
             h.move_pointer(p.x - 40.0f, p.y + 20.0f);
             h.step();
             h.release(MouseButton::Middle);
             h.move_pointer(p.x, p.y);
             h.step();
         }},
    };
    // Move the targets away from what Home would give.
    h.res<view::ViewSettings>().request = view::Orientation{0};
    h.step();
    // Home would otherwise ask for the framing that is already there, and an unchanged target
    // could not tell a blocked key from one that worked.
    cad(h).target_focus += glm::vec3(3.0f, 0.0f, 0.0f);
    for (const auto& b : blockers) {
        b.set(true);
        for (const auto& g : gestures) {
            // Taken anew for each gesture, so that one which slips through is reported by its own
            // name and does not fail those after it.
            const camera::CadCamera before = cad(h);
            g.run();
            EXPECT_EQ(cad(h).target_rotation, before.target_rotation) << b.name << ", " << g.name;
            EXPECT_EQ(cad(h).target_focus, before.target_focus) << b.name << ", " << g.name;
            EXPECT_EQ(cad(h).target_scale, before.target_scale) << b.name << ", " << g.name;
        }
        b.set(false);
        h.step();
    }
    // With nothing in the way the same input acts.
    for (const auto& g : gestures) {
        const camera::CadCamera before = cad(h);
        g.run();
        const auto& after = cad(h);
        EXPECT_TRUE(after.target_rotation != before.target_rotation || after.target_focus != before.target_focus ||
                    after.target_scale != before.target_scale)
            << g.name;
    }
}

// The camera follows what the UI pass left in the same frame: a move that
// the pass starts already holds Home back, one that it ends no longer does.
TEST_F(CameraTest, AMoveStartedOrEndedInAPassDecidesTheCameraInputOfThatFrame) {
    h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;  // no invitation in front
    auto record = test_scene::box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.0f);
    record.selected = true;
    scene().placed = {record};
    settle(h);
    // Moves the target away from the case, so that Home has something to change. The value is kept
    // to tell whether it did.
    cad(h).target_focus += glm::vec3(3.0f, 0.0f, 0.0f);
    const glm::vec3 moved_away = cad(h).target_focus;

    // C and Home in one frame: the copy starts, Home is ignored.
    h.key_down(Key::C);
    h.key_down(Key::Home);
    h.step();
    h.key_up(Key::C);
    h.key_up(Key::Home);
    h.step();
    // Stops here if the copy did not start, as an unchanged focus would then have another cause.
    ASSERT_TRUE(h.res<snapped_move::SnappedMove>().moving);
    EXPECT_EQ(cad(h).target_focus, moved_away);

    // Escape and Home in one frame: the copy ends, Home frames.
    h.key_down(Key::Escape);
    h.key_down(Key::Home);
    h.step();
    h.key_up(Key::Escape);
    h.key_up(Key::Home);
    h.step();
    ASSERT_FALSE(h.res<snapped_move::SnappedMove>().moving);
    EXPECT_NE(cad(h).target_focus, moved_away);
}

TEST_F(CameraTest, WhateverOwnsTheWindowStopsAllInputAndHoldsFrameRequests) {
    three_trucks();
    struct Blocker {
        const char* name;
        std::function<void(bool)> set;
    };
    const std::vector<Blocker> blockers = {
        {"export dialog", [&](bool on) { h.res<drawing::DrawingExport>().open = on; }},
        {"document error",
         [&](bool on) {
             auto& e = h.res<documents::Documents>().error;
             if (on) {
                 e = "Cannot open the file";
             } else {
                 e.reset();
             }
         }},
        {"waiting for the prompt",
         [&](bool on) {
             auto& w = h.res<documents::Documents>().waiting;
             if (on) {
                 w = documents::New{};
             } else {
                 w.reset();
             }
         }},
        {"unfocused window", [&](bool on) { h.set_focused(!on); }},
        {"minimised window", [&](bool on) { h.set_display_size(1280.0f, on ? 0.0f : 800.0f); }},
    };
    // Goes through 0, 1, 2, 0, 1 in the loop. It differs from the current truck each time, so the
    // later change of truck shows that the held request was served.
    std::uint64_t expected = 2;
    for (const auto& b : blockers) {
        settle(h);
        const camera::CadCamera before = cad(h);
        b.set(true);
        scene().truck_set.frame_request = expected = (expected + 1) % 3;
        const bool minimised = std::string(b.name) == "minimised window";
        // A fit needs the size of the view, so with a height of zero it has to wait. It is set
        // here to check that it is kept and not dropped.
        if (minimised) h.res<view::ViewSettings>().request = view::FitAll{};
        h.step();
        ctrl_tap(Key::Num5);
        h.tap(Key::Home);
        h.scroll_lines(2.0f);
        h.world().send(engine::PinchGesture{0.4f});
        h.step(3);
        // The request must still be there after several frames: it is held back, not lost, and not
        // served in part.
        EXPECT_EQ(scene().truck_set.frame_request, expected) << b.name;
        EXPECT_EQ(cad(h).target_rotation, before.target_rotation) << b.name;
        EXPECT_EQ(cad(h).target_scale, before.target_scale) << b.name;
        EXPECT_EQ(cad(h).target_focus, before.target_focus) << b.name;
        if (minimised) {
            // Here the shown rotation has to stand still as well, not just its target.
            EXPECT_EQ(cad(h).rotation, before.rotation) << b.name;
            EXPECT_TRUE(h.res<view::ViewSettings>().request) << "framing waits for a size";
        }
        b.set(false);
        // A single step after the blocker is gone must serve the held frame request: it is
        // cleared, its truck becomes current and the view turns Isometric.
        h.step();
        EXPECT_FALSE(scene().truck_set.frame_request) << b.name;
        EXPECT_EQ(scene().truck_set.current_truck, expected) << b.name;
        EXPECT_EQ(cad(h).target_rotation, camera::preset_rotation(camera::kIsometric)) << b.name;
        // Leaves Isometric again, so that the turn expected at the end of the next round is a real
        // one.
        h.res<view::ViewSettings>().request = view::Orientation{4};
        h.step();
    }
}

}  // namespace camera_test
