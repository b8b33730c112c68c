// The axis gizmo: handle geometry and hover, the truck clamp, and drags of a
// case and of a closed group through the real main UI pass with injected
// pointer and keys, a press right after a quick move from the side panel
// among them.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "document/history.hpp"
#include "engine/input_queue.hpp"
#include "engine/render.hpp"
#include "interaction/translation.hpp"
#include "kit/status.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/groups.hpp"
#include "model/truck.hpp"
#include "scene/camera.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"

namespace translation_gizmo_test {

using engine::Key;
using harness::Harness;
using test_scene::box;
using translation::DragState;
using translation::Handle;

// ---- pure geometry

TEST(GizmoHover, NearestHandleWithinNinePointsAndEarlierHandleOnTies) {
    // Three handles fanned out nearly parallel, as in an oblique view, 10
    // points apart on screen.
    const std::vector<Handle> handles = {
        {0, {1, 0}, {116, 100}, {210, 100}},
        {1, {1, 0}, {116, 110}, {210, 110}},
        {2, {1, 0}, {116, 120}, {210, 120}},
    };
    // Axis numbers here equal list positions, so an expected value reads the same whether taken as
    // the handle's axis or as its index in the list.
    struct Row {
        const char* what;
        glm::vec2 pointer;
        std::optional<std::size_t> hovered;
    };
    // The lines run level at y 100, 110 and 120 from x 116 to 210, so a pointer between those ends
    // is as far from a handle as its y differs. At y 104 the distances are 4 and 6 and handle 0
    // wins; at 105 both are 5 and the earlier one wins; at 129 the distance to the last is exactly
    // 9, which still counts. Past an end the distance is to the end point: (220, 100) is 10 away
    // from (210, 100), and (100, 100) is 16 away from (116, 100).
    const Row rows[] = {
        {"near X and Y, X nearer", {150, 104}, 0},
        {"near X and Y, Y nearer", {150, 106}, 1},
        {"X and Y equally near", {150, 105}, 0},
        {"Y and Z equally near", {150, 115}, 1},
        {"near Y and Z, Z nearer", {150, 119}, 2},
        {"exactly 9 points from Z", {150, 129}, 2},
        {"10 points from Z", {150, 130}, std::nullopt},
        {"beyond the arrow's end", {220, 100}, std::nullopt},
        {"at the origin, short of the lines' starts", {100, 100}, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(translation::hovered_handle(handles, row.pointer), row.hovered) << row.what;
    }
}

// A record's position is the centre of its footprint and the bottom of its height, so walls hold
// it off by half its width while the roof holds it off by its full height.
TEST(GizmoClamp, KeepsTheRecordInTheFocusedOrNearestTruckUnlessItIsTooLarge) {
    case_::TruckSet set;
    set.trucks = {test_scene::truck(0, 0, 0, 2.472f, 13.58f, 2.936f, "A"),
                  test_scene::truck(5.486f, 2.79f, 0, 2.5f, 8.0f, 2.45f, "B")};
    const case_::CaseRecord cube = box(0.6f, 0.6f, 0.6f);
    struct Row {
        const char* what;
        bool focus;
        std::uint64_t current;
        case_::CaseRecord record;
        glm::vec3 dragged;
        glm::vec3 expected;
    };
    // A spans x from -1.236 to 1.236, so a 0.6 m cube stops at 1.236 - 0.3 = 0.936, and under the
    // 2.936 roof at 2.936 - 0.6 = 2.336. At x 3.5 the centre of A is 3.5 away and that of B about
    // 3.43, so B takes the cube, whose left limit there is 5.486 - 1.25 + 0.3 = 4.536. The 2.6 m
    // box is taller than B's 2.45 and stays where it was dragged, although A could hold it.
    const Row rows[] = {
        {"inside: unchanged", false, 0, cube, {0.5f, 1.0f, 0.5f}, {0.5f, 1.0f, 0.5f}},
        {"through the +X wall of A", false, 0, cube, {1.9f, 0, 0}, {0.936f, 0, 0}},
        {"below the floor", false, 0, cube, {0, 0, -1.0f}, {0, 0, 0}},
        {"through the roof", false, 0, cube, {0, 0, 3.0f}, {0, 0, 2.336f}},
        {"nearer to B's centre: into B", false, 0, cube, {3.5f, 0, 0}, {4.536f, 0, 0}},
        {"focus on A although B is nearer", true, 0, cube, {3.5f, 0, 0}, {0.936f, 0, 0}},
        {"too tall for B: not clamped", false, 0, box(0.6f, 0.6f, 2.6f), {5.0f, 2.0f, 1.0f}, {5.0f, 2.0f, 1.0f}},
    };
    for (const Row& row : rows) {
        // Both focus fields are written for each row because the truck set is shared by the whole
        // table; a row that left one alone would inherit it from the row before.
        set.focus_truck = row.focus;
        set.current_truck = row.current;
        const glm::vec3 got = translation::clamp_into_truck(row.record, row.dragged, set);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], row.expected[i], 1e-5f) << row.what << " axis " << i;
    }
}

// The origin is half the height above the record's position, plus 0.07 when it has casters: 0.5 +
// 0.45 + 0.07 = 1.02 for the upright box, and 0.95 without them.
TEST(GizmoOrigin, MiddleOfTheBodyAboveTheCasters) {
    case_::CaseRecord upright = box(0.6f, 0.6f, 0.9f, 1.0f, 2.0f, 0.5f);
    upright.casters = true;
    EXPECT_NEAR(translation::gizmo_origin(upright).z, 0.5f + 0.45f + 0.07f, 1e-6f);
    upright.casters = false;
    EXPECT_NEAR(translation::gizmo_origin(upright).z, 0.95f, 1e-6f);
    // Tipped onto its end the caster lift turns with the case: along -Y.
    case_::CaseRecord tipped = box(0.6f, 1.2f, 0.4f);
    // Tipping stands the 1.2 m depth upright, so the middle is at z 0.6. The 0.07 of the casters
    // then shows up in y and adds nothing to z.
    tipped.tipped = true;
    tipped.casters = true;
    const glm::vec3 o = translation::gizmo_origin(tipped);
    EXPECT_NEAR(o.x, 0.0f, 1e-6f);
    EXPECT_NEAR(o.y, 0.07f, 1e-5f);
    EXPECT_NEAR(o.z, 0.6f, 1e-5f);
}

// ---- through the main UI pass

class GizmoUi : public ::testing::Test {
public:
    // Leaves one selected cube on the floor at the centre of the first truck. The tutorial is
    // switched off before the first step, and the truck is read after the first steps have run.
    // Replacing the whole placed list makes index 0 the cube in the tests below.
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
        const case_::TruckRecord t = truck0();
        case_::CaseRecord c = box(0.6f, 0.6f, 0.6f, t.x, t.y, t.z);
        c.selected = true;
        scene().placed = {c};
        h.step(30);  // let the camera settle
    }

    // This is a reference into the live scene, so tests can change cases between frames; truck0
    // below returns a copy that later changes to the scene leave alone.
    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    case_::TruckRecord truck0() { return scene().truck_set.trucks[0]; }
    translation::TranslationGizmo& gizmo() { return h.res<translation::TranslationGizmo>(); }
    std::size_t undo_count() { return h.res<history::History>().undo.size(); }

    view::ViewCamera cam() {
        const auto c = view::find_view_camera(h.world());
        EXPECT_TRUE(c.has_value());
        return *c;
    }
    // A point that does not project becomes NaN, which fails a near comparison instead of passing
    // for a real position.
    glm::vec2 on_screen(glm::vec3 p) {
        const auto c = cam();
        return c.camera->world_to_viewport(c.transform->matrix, p).value_or(glm::vec2(NAN));
    }
    // The handles the gizmo shows now for a record.
    std::vector<Handle> handles_of(const case_::CaseRecord& record) {
        const auto c = cam();
        const glm::vec3 origin = translation::gizmo_origin(record);
        const glm::vec2 o = on_screen(origin);
        // The first column of the camera's matrix is its right axis. A point one metre along it
        // projects to the number of screen points per metre at the gizmo's depth, and dividing
        // kHandleLength by that gives the handle's length in metres. At 50 points per metre, for
        // instance, a 100-point handle would be 2 m long.
        const glm::vec3 right = glm::normalize(glm::vec3(c.transform->matrix[0]));
        const float scale = glm::length(on_screen(origin + right) - o);
        return translation::handle_screen_points(translation::kCaseAxes, origin, translation::kHandleLength / scale,
                                                 *c.camera, *c.transform, o);
    }
    // Searches by axis and not by position in the list, because an axis that points at the viewer
    // has no handle and the list is then shorter. Callers must check the result before using it.
    std::optional<Handle> handle(const case_::CaseRecord& record, std::size_t axis) {
        for (const Handle& handle : handles_of(record))
            if (handle.axis == axis) return handle;
        return std::nullopt;
    }
    // A point on the handle well away from the other handles.
    glm::vec2 grip(const Handle& handle) { return handle.start + (handle.end - handle.start) * 0.7f; }

    // Runs one frame after the move, so the new position has been processed before whatever the
    // test does next.
    void move_to(glm::vec2 p) {
        h.move_pointer(p.x, p.y);
        h.step();
    }
    // The pointer arrives a frame before the button goes down, so the handle is already hovered
    // when the press comes. The last test in this file bypasses this helper to cover presses
    // without that settled frame.
    void press_at(glm::vec2 p) {
        move_to(p);
        h.press();
        h.step();
    }
    void release() {
        h.release();
        h.step();
    }
    // Metres along the axis that the gizmo makes of a pointer offset.
    static float metres(const Handle& handle, glm::vec2 offset) {
        // Projects the offset onto the screen vector of one metre along the axis. With axis_screen
        // (30, 40), an offset of (60, 80) gives (1800 + 3200) / 2500 = 2 m, and an offset at right
        // angles to it gives 0.
        return glm::dot(offset, handle.axis_screen) / glm::dot(handle.axis_screen, handle.axis_screen);
    }
    // The result has the given length in screen points whatever the axis's scale; a negative
    // number points back along the axis.
    static glm::vec2 along(const Handle& handle, float points) { return glm::normalize(handle.axis_screen) * points; }

    Harness h;
};

TEST_F(GizmoUi, DragMovesTheCaseAlongItsAxisByTheProjectedDistance) {
    for (std::size_t axis : {0u, 1u, 2u}) {
        SCOPED_TRACE(axis);
        const glm::vec3 start = scene().placed[0].position;
        // The handle is taken before the press and used for the whole drag: the expected distance
        // is measured against the geometry at the start, not against handles that have moved with
        // the case.
        const auto hnd = handle(scene().placed[0], axis);
        ASSERT_TRUE(hnd);
        const glm::vec2 g = grip(*hnd);
        press_at(g);
        ASSERT_EQ(gizmo().state, DragState::Dragging);
        EXPECT_EQ(gizmo().axis, axis);
        // Off the axis on screen: only the part along it counts.
        const glm::vec2 perpendicular = glm::normalize(glm::vec2(-hnd->axis_screen.y, hnd->axis_screen.x)) * 25.0f;
        const glm::vec2 offset = along(*hnd, 30.0f) + perpendicular;
        // Going halfway first shows that the position follows from the total offset since the
        // press. If the offset were added again on each frame, the case would end at one and a
        // half times the distance.
        h.move_pointer(g.x + offset.x / 2, g.y + offset.y / 2);
        h.step();
        move_to(g + offset);
        glm::vec3 expected = start;
        expected[static_cast<int>(axis)] += metres(*hnd, offset);
        const glm::vec3 got = scene().placed[0].position;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-4f) << "coordinate " << i;
        // Guards against a drag so short on screen that a case that hardly moved would still pass.
        EXPECT_GT(std::fabs(got[static_cast<int>(axis)] - start[static_cast<int>(axis)]), 0.1f);
        const status::StatusLine* line =
            h.res<engine::GuiState>().memory.get<status::StatusLine>(status::kStatusLineId);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->title, "Move along axis");
        EXPECT_EQ(line->message, "Drag to adjust the case position.");
        EXPECT_EQ(line->hint, "Release: place | Escape: cancel");
        release();
        EXPECT_EQ(gizmo().state, DragState::Idle);
        EXPECT_EQ(scene().placed[0].position, got) << "the release keeps the position";
        // Puts the case back by hand so that the next axis starts from the same place.
        scene().placed[0].position = start;
        h.step();
    }
}

TEST_F(GizmoUi, DragStopsAtTheSideWallsTheFloorAndTheRoof) {
    const case_::TruckRecord t = truck0();
    struct Row {
        std::size_t axis;
        float sign;
        float expected;
    };
    // The X limits keep half the 0.6 m width inside the wall. In height the position is the case's
    // bottom, so the roof limit takes off the full 0.6 and the floor limit is the floor itself.
    const Row rows[] = {
        {0, +1, t.x + t.width / 2 - 0.3f},
        {0, -1, t.x - t.width / 2 + 0.3f},
        {2, +1, t.z + t.height - 0.6f},
        {2, -1, t.z},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.axis) + (row.sign > 0 ? "+" : "-"));
        const glm::vec3 start = scene().placed[0].position;
        const auto hnd = handle(scene().placed[0], row.axis);
        ASSERT_TRUE(hnd);
        const glm::vec2 g = grip(*hnd);
        press_at(g);
        const glm::vec2 offset = along(*hnd, row.sign * 250.0f);
        ASSERT_GT(std::fabs(metres(*hnd, offset)), 3.0f) << "far enough to leave the truck unclamped";
        // The pointer travels in five frames of 50 points, so the clamp is applied repeatedly
        // during the drag and not just at one final jump.
        for (int k = 1; k <= 5; ++k) move_to(g + offset * (static_cast<float>(k) / 5.0f));
        const glm::vec3 got = scene().placed[0].position;
        EXPECT_NEAR(got[static_cast<int>(row.axis)], row.expected, 1e-4f);
        EXPECT_TRUE(case_::case_in_truck(scene().placed[0], t));
        release();
        scene().placed[0].position = start;
        h.step();
    }
}

// Beside the 13.58 m truck stands an 8 m one, end walls in line; near the
// long truck's end wall the short truck's floor centre is the nearer centre.
TEST_F(GizmoUi, AnXDragNearTheEndWallOfALongTruckKeepsTheCaseInThatTruck) {
    scene().truck_set.trucks.push_back(test_scene::truck(0, 0, 0, 2.5f, 8.0f, 2.45f, "Short"));
    truck::rearrange_all_trucks(scene());
    // Read after the rearrangement, which places the trucks in the row and could move the first
    // one too.
    const case_::TruckRecord t = truck0();
    // With truck centres 5.486 m apart in X and 2.79 m in Y, as in the clamp table above, this
    // spot is about 6.22 m from the long truck's centre but about 5.95 m from the short one's.
    // Choosing a truck by nearest centre alone would therefore pull the case across.
    scene().placed[0].position = {t.x + 0.6f, t.y + t.length / 2 - 0.6f, t.z};
    h.step(30);
    const glm::vec3 start = scene().placed[0].position;
    const auto hnd = handle(scene().placed[0], 0);
    ASSERT_TRUE(hnd);
    const glm::vec2 g = grip(*hnd);
    press_at(g);
    ASSERT_EQ(gizmo().state, DragState::Dragging);
    const glm::vec2 offset = along(*hnd, 30.0f);
    move_to(g + offset * 0.5f);
    move_to(g + offset);
    const glm::vec3 got = scene().placed[0].position;
    // How many metres 30 points make depends on the camera, so the case either covers the full
    // distance or stops at the side wall; the smaller of the two is right.
    EXPECT_NEAR(got.x, std::min(start.x + metres(*hnd, offset), t.x + t.width / 2 - 0.3f), 1e-4f);
    // Exact equality, since an X drag must not touch Y, not even through clamping at the nearby
    // end wall.
    EXPECT_EQ(got.y, start.y);
    EXPECT_TRUE(case_::case_in_truck(scene().placed[0], t)) << "x " << got.x;
    release();
    EXPECT_TRUE(case_::case_in_truck(scene().placed[0], t));
}

TEST_F(GizmoUi, EscapePutsTheCaseBackAndNothingMovesUntilTheRelease) {
    const glm::vec3 start = scene().placed[0].position;
    const std::size_t entries = undo_count();
    const auto hnd = handle(scene().placed[0], 1);
    ASSERT_TRUE(hnd);
    const glm::vec2 g = grip(*hnd);
    press_at(g);
    move_to(g + along(*hnd, 40.0f));
    ASSERT_NE(scene().placed[0].position, start);
    h.tap(Key::Escape);
    EXPECT_EQ(scene().placed[0].position, start);
    // Cancelled is kept apart from Idle because the button is still down; the state lasts until
    // the release, so further movement cannot resume the drag.
    EXPECT_EQ(gizmo().state, DragState::Cancelled);
    move_to(g + along(*hnd, 80.0f));
    move_to(g + along(*hnd, -30.0f));
    EXPECT_EQ(scene().placed[0].position, start) << "the held button no longer drags";
    release();
    EXPECT_EQ(gizmo().state, DragState::Idle);
    EXPECT_EQ(scene().placed[0].position, start);
    EXPECT_EQ(undo_count(), entries) << "a cancelled drag leaves no undo entry";
}

TEST_F(GizmoUi, FocusLossOrDeselectionMidDragPutsTheCaseBack) {
    // The callbacks receive the fixture as an argument, so the table's lambdas need no captures.
    // The second one reverses the first so that the next row starts from a focused window and a
    // selected case.
    struct Row {
        const char* what;
        std::function<void(GizmoUi&)> interrupt;
        std::function<void(GizmoUi&)> undo_interrupt;
    };
    const Row rows[] = {
        {"focus lost", [](GizmoUi& t) { t.h.set_focused(false); }, [](GizmoUi& t) { t.h.set_focused(true); }},
        {"deselected", [](GizmoUi& t) { t.scene().placed[0].selected = false; },
         [](GizmoUi& t) { t.scene().placed[0].selected = true; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const glm::vec3 start = scene().placed[0].position;
        const std::size_t entries = undo_count();
        const auto hnd = handle(scene().placed[0], 0);
        ASSERT_TRUE(hnd);
        const glm::vec2 g = grip(*hnd);
        press_at(g);
        move_to(g + along(*hnd, 30.0f));
        ASSERT_NE(scene().placed[0].position, start);
        row.interrupt(*this);
        h.step();
        EXPECT_EQ(scene().placed[0].position, start);
        // Unlike Escape, these interruptions go straight to Idle while the button is still held.
        // The move that follows checks that a held button alone does not begin a new drag.
        EXPECT_EQ(gizmo().state, DragState::Idle);
        move_to(g + along(*hnd, 60.0f));
        EXPECT_EQ(scene().placed[0].position, start);
        // The button comes up before focus or selection is restored, so the restored state never
        // meets a press left over from the interrupted drag.
        release();
        row.undo_interrupt(*this);
        h.step();
        EXPECT_EQ(undo_count(), entries);
    }
}

TEST_F(GizmoUi, APressWithAModifierOrBesideTheHandlesStartsNoDrag) {
    const auto hnd = handle(scene().placed[0], 0);
    ASSERT_TRUE(hnd);
    const glm::vec2 g = grip(*hnd);
    const glm::vec2 perpendicular = glm::normalize(glm::vec2(-hnd->axis_screen.y, hnd->axis_screen.x));
    // The press point lies on the handle, so the modifier is the one thing that can prevent the
    // drag. The key goes down before the pointer moves and comes up with a frame of its own, so
    // modifiers do not overlap.
    for (Key modifier : {Key::LeftShift, Key::LeftCtrl, Key::LeftAlt}) {
        h.key_down(modifier);
        press_at(g);
        EXPECT_EQ(gizmo().state, DragState::Idle);
        release();
        h.key_up(modifier);
        h.step();
    }
    // Twelve points sideways is beyond the nine-point reach checked in the hover table.
    press_at(g + perpendicular * 12.0f);
    EXPECT_EQ(gizmo().state, DragState::Idle);
    release();
}

TEST_F(GizmoUi, TopViewHidesTheZHandleButKeepsXAndY) {
    h.res<view::ViewSettings>().request = view::Orientation{4};  // Top
    h.step(60);
    const std::vector<Handle> hs = handles_of(scene().placed[0]);
    ASSERT_EQ(hs.size(), 2u);
    EXPECT_EQ(hs[0].axis, 0u);
    EXPECT_EQ(hs[1].axis, 1u);
    // Seen from above, X and Y lie flat in the view, so neither handle is foreshortened and both
    // ends have their nominal distances from the origin.
    for (const Handle& hnd : hs) {
        const glm::vec2 o = on_screen(translation::gizmo_origin(scene().placed[0]));
        EXPECT_NEAR(glm::length(hnd.end - o), translation::kHandleLength, 0.05f);
        EXPECT_NEAR(glm::length(hnd.start - o), translation::kStartOffset, 0.05f);
    }
    // Right over the origin, where a Z handle would point at the viewer,
    // a press grabs nothing.
    const glm::vec2 o = on_screen(translation::gizmo_origin(scene().placed[0]));
    press_at(o);
    EXPECT_EQ(gizmo().state, DragState::Idle);
    release();
}

TEST_F(GizmoUi, ADragIsOneUndoEntry) {
    const glm::vec3 start = scene().placed[0].position;
    const std::size_t entries = undo_count();
    const auto hnd = handle(scene().placed[0], 1);
    ASSERT_TRUE(hnd);
    const glm::vec2 g = grip(*hnd);
    press_at(g);
    // Six separate moves would leave several entries if the history recorded frames instead of the
    // finished drag.
    for (int k = 1; k <= 6; ++k) move_to(g + along(*hnd, 10.0f * static_cast<float>(k)));
    EXPECT_EQ(undo_count(), entries) << "nothing is committed while the drag runs";
    release();
    // The count is checked after one more frame beyond the release.
    h.step();
    ASSERT_EQ(undo_count(), entries + 1);
    EXPECT_EQ(h.res<history::History>().undo.back().label, "Move cases");
    const glm::vec3 moved = scene().placed[0].position;
    history::undo(h.res<history::History>(), scene());
    EXPECT_EQ(scene().placed[0].position, start);
    history::redo(h.res<history::History>(), scene());
    EXPECT_EQ(scene().placed[0].position, moved);
}

TEST_F(GizmoUi, AGroupDragMovesEveryMemberByTheSameOffset) {
    const case_::TruckRecord t = truck0();
    // The first two share group id 7 and are both selected. The third stands 3 m further along Y
    // without a group, to show that a drag leaves it alone.
    scene().placed = {test_scene::grouped(box(0.6f, 0.6f, 0.6f, t.x - 0.5f, t.y, t.z), 7),
                      test_scene::grouped(box(0.5f, 0.8f, 1.0f, t.x + 0.4f, t.y + 0.3f, t.z), 7),
                      box(0.6f, 0.6f, 0.6f, t.x, t.y + 3.0f, t.z)};
    scene().placed[0].selected = scene().placed[1].selected = true;
    h.step();
    const std::vector<glm::vec3> before = {scene().placed[0].position, scene().placed[1].position,
                                           scene().placed[2].position};
    const std::size_t entries = undo_count();
    // The group's bounds act as a single record, so the handles are found around the middle of the
    // whole group and not around one of its members.
    const case_::CaseRecord proxy = groups::group_bounds(scene().placed, {0, 1});
    const auto hnd = handle(proxy, 1);
    ASSERT_TRUE(hnd);
    const glm::vec2 g = grip(*hnd);
    press_at(g);
    move_to(g + along(*hnd, 20.0f));
    move_to(g + along(*hnd, 45.0f));
    const float dy = metres(*hnd, along(*hnd, 45.0f));
    ASSERT_GT(dy, 0.2f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(scene().placed[i].position.x, before[i].x, 1e-5f);
        EXPECT_NEAR(scene().placed[i].position.y, before[i].y + dy, 1e-4f);
        EXPECT_NEAR(scene().placed[i].position.z, before[i].z, 1e-5f);
    }
    // The spacing is held to a tighter tolerance than the distance moved: a small error in the
    // offset is acceptable, but both members must receive the same one.
    EXPECT_NEAR(scene().placed[1].position.y - scene().placed[0].position.y, before[1].y - before[0].y, 1e-5f);
    EXPECT_EQ(scene().placed[2].position, before[2]) << "the case outside the group stays";
    release();
    h.step();
    EXPECT_EQ(undo_count(), entries + 1);

    // Escape brings the whole group back.
    const std::vector<glm::vec3> placed = {scene().placed[0].position, scene().placed[1].position};
    // The handles are computed again because the group has moved since the first drag.
    const auto hz = handle(groups::group_bounds(scene().placed, {0, 1}), 2);
    ASSERT_TRUE(hz);
    press_at(grip(*hz));
    move_to(grip(*hz) + along(*hz, 40.0f));
    ASSERT_GT(scene().placed[0].position.z, 0.1f);
    h.tap(Key::Escape);
    release();
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(glm::length(scene().placed[i].position - placed[i]), 0.0f, 1e-5f);
    }
}

// A press on a handle right after a quick move from the side panel, in the
// same frame as the move or a frame later, starts the drag: the press is
// judged where it happened, not where the pointer was a frame before.
TEST_F(GizmoUi, APressOnAHandleRightAfterAQuickMoveFromThePanelDrags) {
    const auto hnd = handle(scene().placed[0], 0);
    ASSERT_TRUE(hnd);
    const glm::vec2 g = grip(*hnd);
    const glm::vec2 to = g + along(*hnd, 30.0f);
    const engine::UiRect screen = h.res<engine::GuiState>().screen;
    // A point 100 points in from the right edge at half height, over the side panel and away from
    // the handle.
    const glm::vec2 panel{screen.max_x - 100.0f, screen.max_y * 0.5f};
    for (const bool same_frame : {true, false}) {
        SCOPED_TRACE(same_frame ? "the move and the press in one frame" : "the press a frame after the move");
        const glm::vec3 start = scene().placed[0].position;
        move_to(panel);
        h.step(2);
        engine::InputQueue& queue = h.queue();
        // Events go straight into the queue because move_to and press_at run a frame in between,
        // which would hide the case under test. The second argument is the movement since the
        // previous position.
        queue.pointer_moved(g, g - panel);
        // Without this frame, the move and the press are handled together; with it, the press
        // comes one frame after the move.
        if (!same_frame) h.step();
        // The press carries its own position, which lets it be judged at the handle even when the
        // last frame had the pointer over the panel.
        queue.button(engine::MouseButton::Left, true, g);
        h.step();
        EXPECT_EQ(gizmo().state, DragState::Dragging);
        queue.pointer_moved(to, to - g);
        h.step();
        queue.button(engine::MouseButton::Left, false, to);
        h.step_until_idle();
        // Measured from the press point to the release point; the jump from the panel to the
        // handle must not count towards the distance.
        EXPECT_NEAR(scene().placed[0].position.x - start.x, metres(*hnd, to - g), 1e-4f);
        scene().placed[0].position = start;
        h.step();
    }
}

}  // namespace translation_gizmo_test
