// The tape measure: its label, the axis colours, the snap order with
// occlusion and the surface fallback under the real camera, the axis lines
// through the start, and its finish rules and checkpoint in the main UI pass.
#include <optional>

#include <gtest/gtest.h>

#include "document/history.hpp"
#include "engine/render.hpp"
#include "interaction/measure.hpp"
#include "interaction/selection.hpp"
#include "kit/theme.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "scene/camera.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"

namespace measure_test {

using engine::Key;
using test_scene::box;

TEST(TapeLabel, MetresWithFeetAndInchesInTheUsersOrder) {
    struct Row {
        float metres;
        bool imperial;
        const char* text;
    };
    for (const Row& r : {Row{1.0f, false, "1.00 m (3' 3\")"}, Row{0.3048f, false, "0.30 m (1' 0\")"},
                         Row{2.5f, false, "2.50 m (8' 2\")"}, Row{2.5f, true, "8' 2\" (2.50 m)"},
                         Row{0.0f, true, "0' 0\" (0.00 m)"}}) {
        EXPECT_EQ(measure::length_label(r.metres, r.imperial), r.text) << r.metres;
    }
}

TEST(TapeColour, OneAxisGivesItsColourAnythingElseTheWarning) {
    const theme::Rgb warning{1, 2, 3, 255};
    const glm::vec3 a(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(measure::segment_colour(a, a + glm::vec3(2, 0, 0), warning), (theme::Rgb{245, 80, 80, 255}));
    EXPECT_EQ(measure::segment_colour(a, a + glm::vec3(0, -2, 0), warning), (theme::Rgb{80, 220, 110, 255}));
    EXPECT_EQ(measure::segment_colour(a, a + glm::vec3(2, 0, 5e-6f), warning),
              (theme::Rgb{245, 80, 80, 255}));  // within the tolerance
    EXPECT_EQ(measure::segment_colour(a, a + glm::vec3(0, 0, 0.5f), warning), (theme::Rgb{85, 150, 255, 255}));
    EXPECT_EQ(measure::segment_colour(a, a + glm::vec3(1, 1, 0), warning), warning);
}

// The real camera of the assembled program, looking at the default truck.
class TapeUi : public ::testing::Test {
public:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
        const case_::TruckRecord t = truck0();
        // A tall case in front, a small one behind it from the camera's view,
        // and one alone in the open.
        scene().placed = {box(0.6f, 0.6f, 0.6f, t.x, t.y + 2.0f, t.z)};
        h.step(30);
    }
    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    case_::TruckRecord truck0() { return scene().truck_set.trucks[0]; }
    measure::TapeMeasure& tape() { return h.res<measure::TapeMeasure>(); }
    void camera(const engine::OrthographicCamera*& projection, const engine::GlobalTransform*& global) {
        h.world().each<camera::CadCamera>([&](engine::Entity e, camera::CadCamera&) {
            projection = h.world().get<engine::OrthographicCamera>(e);
            global = h.world().get<engine::GlobalTransform>(e);
        });
    }
    glm::vec2 on_screen(glm::vec3 p) {
        const engine::OrthographicCamera* projection = nullptr;
        const engine::GlobalTransform* global = nullptr;
        camera(projection, global);
        const auto s = measure::project_to_viewport(*projection, *global, p);
        EXPECT_TRUE(s.has_value());
        return s.value_or(glm::vec2(-100.0f));
    }
    measure::Hover search(glm::vec2 pointer) {
        const engine::OrthographicCamera* projection = nullptr;
        const engine::GlobalTransform* global = nullptr;
        camera(projection, global);
        const auto ray = selection::pointer_ray(*projection, *global, pointer);
        EXPECT_TRUE(ray.has_value());
        return measure::snap_search(tape(), scene(), *ray, *projection, *global, pointer);
    }
    void start_tape() {
        h.tap(Key::T);
        h.step();
        ASSERT_TRUE(tape().active);
    }
    void click(glm::vec2 p) {
        h.move_pointer(p.x, p.y);
        h.step();
        h.click(p.x, p.y);
        h.step(2);
    }
    harness::Harness h;
};

TEST_F(TapeUi, ACornerBeatsANearerEdgePoint) {
    const case_::CaseRecord& c = scene().placed[0];
    const glm::vec3 corner = c.position + glm::vec3(0.3f, 0.3f, 0.6f);  // top, +X +Y
    const glm::vec3 along = corner - glm::vec3(0.05f, 0.0f, 0.0f);      // on the top edge towards -X
    const glm::vec2 pc = on_screen(corner), pe = on_screen(along);
    ASSERT_LT(glm::length(pe - pc), 9.0f);
    ASSERT_GT(glm::length(pe - pc), 1.0f);
    // The pointer sits right on the edge, a few points from the corner.
    const measure::Hover hover = search(pe);
    EXPECT_EQ(hover.kind, measure::kCorner);
    EXPECT_LT(glm::length(hover.point - corner), 1e-4f);
}

TEST_F(TapeUi, AHiddenCornerIsSkippedAndTruckWallsHideNothing) {
    // A second case right behind the first, lower, so its top-back corners lie
    // behind the first case from the camera.
    const case_::CaseRecord front = scene().placed[0];
    scene().placed.push_back(box(0.6f, 0.6f, 0.3f, front.position.x, front.position.y + 0.6f, front.position.z));
    h.step();
    const engine::OrthographicCamera* projection = nullptr;
    const engine::GlobalTransform* global = nullptr;
    camera(projection, global);
    // Find a corner of the back case that the front case hides.
    const case_::CaseBox back = case_::case_box(scene().placed[1]);
    std::optional<glm::vec3> hidden;
    for (int k = 0; k < 8 && !hidden; ++k) {
        const glm::vec3 p =
            back.centre + 0.5f * back.extents * glm::vec3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1);
        const auto ray = selection::pointer_ray(*projection, *global, on_screen(p));
        const case_::CaseBox fb = case_::case_box(scene().placed[0]);
        const auto hit = case_::ray_box_hit(*ray, fb.centre, fb.extents);
        if (hit && *hit < glm::dot(p - ray->origin, ray->direction) - 0.01f) hidden = p;
    }
    ASSERT_TRUE(hidden.has_value());
    const measure::Hover hover = search(on_screen(*hidden));
    EXPECT_NE(hover.kind, measure::kNothing);
    EXPECT_GT(glm::length(hover.point - *hidden), 1e-3f);

    // A truck corner near the pointer is offered even with the truck's walls
    // between it and the camera.
    const case_::TruckRecord t = truck0();
    const glm::vec3 truck_corner(t.x + t.width / 2.0f, t.y + t.length / 2.0f, t.z + t.height);
    const measure::Hover at_truck = search(on_screen(truck_corner));
    EXPECT_EQ(at_truck.kind, measure::kCorner);
    EXPECT_LT(glm::length(at_truck.point - truck_corner), 1e-4f);
}

TEST_F(TapeUi, EmptyFloorFallsBackToTheSurfaceAndEmptySpaceToNothing) {
    const case_::TruckRecord t = truck0();
    const glm::vec3 floor_point(t.x, t.y - 3.0f, t.z);
    const measure::Hover hover = search(on_screen(floor_point));
    EXPECT_EQ(hover.kind, measure::kSurface);
    EXPECT_NEAR(hover.point.z, t.z, 1e-4f);
    EXPECT_NEAR(hover.point.y, floor_point.y, 0.05f);
    // Far outside every truck and case.
    const measure::Hover nothing = search(on_screen(glm::vec3(t.x + 30.0f, t.y, t.z)));
    EXPECT_EQ(nothing.kind, measure::kNothing);
}

TEST_F(TapeUi, TwoClicksMeasureAlongAnAxisAndEscapeEndsIt) {
    const case_::TruckRecord t = truck0();
    start_tape();
    const glm::vec3 a(t.x, t.y - 4.0f, t.z);
    click(on_screen(a));
    ASSERT_TRUE(tape().start.has_value());
    EXPECT_FALSE(tape().end.has_value());
    // Near the X axis line through the start (a point off the floor would not
    // otherwise be under the pointer): it snaps to the line.
    const glm::vec2 off_axis = on_screen(a + glm::vec3(1.0f, 0.0f, 0.0f)) + glm::vec2(0.0f, 4.0f);
    h.move_pointer(off_axis.x, off_axis.y);
    h.step();
    EXPECT_EQ(tape().snap_kind, measure::kSurface);
    EXPECT_NEAR(tape().hover_point.y, tape().start->y, 1e-4f);
    EXPECT_NEAR(tape().hover_point.z, tape().start->z, 1e-4f);
    EXPECT_EQ(measure::segment_colour(*tape().start, tape().hover_point, theme::Rgb{}), (theme::Rgb{245, 80, 80, 255}));
    click(off_axis);
    ASSERT_TRUE(tape().end.has_value());
    EXPECT_NEAR(glm::length(*tape().end - *tape().start), 1.0f, 0.05f);

    // A third click starts again.
    click(on_screen(glm::vec3(t.x, t.y + 3.0f, t.z)));
    EXPECT_TRUE(tape().start.has_value());
    EXPECT_FALSE(tape().end.has_value());

    const std::uint64_t before = h.res<engine::GuiState>().pass;
    h.tap(Key::Escape);
    EXPECT_FALSE(tape().active);
    EXPECT_FALSE(tape().start.has_value());
    EXPECT_GT(tape().finished_pass.value_or(0), before);
}

TEST_F(TapeUi, ARightClickEndsItWithoutTheContextMenuAndFocusLossToo) {
    start_tape();
    scene().placed[0].selected = true;
    const glm::vec2 p = on_screen(scene().placed[0].position + glm::vec3(0, 0, 0.6f));
    h.click(p.x, p.y, engine::MouseButton::Right);
    h.step(2);
    EXPECT_FALSE(tape().active);
    EXPECT_TRUE(scene().placed[0].selected);  // the selection stays

    start_tape();
    h.set_focused(false);
    h.step();
    EXPECT_FALSE(tape().active);
}

// While the tape runs it is the only mode: Backspace deletes nothing, and
// the frame's change is committed at once.
TEST_F(TapeUi, ItIsTheOnlyModeAndItsFramesAreCommitted) {
    scene().placed[0].selected = true;
    h.step();
    start_tape();
    h.tap(Key::Backspace);
    h.step();
    EXPECT_EQ(scene().placed.size(), 1u);
    // A change since the pending snapshot is committed after the tape's
    // frame, even with a button held, which would hold any other frame's commit.
    auto& history = h.res<history::History>();
    const std::size_t entries = history.undo.size();
    history.pending = scene();
    history.pending->placed[0].colour = case_::CaseColour::Red;
    h.press();
    h.step();
    EXPECT_EQ(history.undo.size(), entries + 1);
    h.release();
    h.step();
}

}  // namespace measure_test
