// Truck and case outlines: which lines each truck and case gets, in which
// line group and colour, by theme, selection, focus mode and open group, and
// where the flightcase details (lid seam, caster wheels) lie.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.hpp"
#include "kit/theme.hpp"
#include "model/case_records.hpp"
#include "scene/scene_outlines.hpp"
#include "scene/startup_scene.hpp"
#include "scene/view.hpp"
#include "support/scene_builders.hpp"

namespace scene_outlines_test {

using case_::CaseRecord;
using engine::Line;
using test_scene::box;

// The colour channels are given as 0 to 255, but alpha is already a fraction and is passed through
// undivided, so 0.12f means 12 percent.
constexpr glm::vec4 rgb8(float r, float g, float b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// Compares component by component, so a failure names the channel that differs. The 1e-6 tolerance
// absorbs rounding in expected values written as products, such as 0.35f * 220 / 255.
void expect_colour(glm::vec4 actual, glm::vec4 expected, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << ", component " << i;
}

// The tolerance is ten times looser than for colours, because the points come out of longer chains
// of float sums, rotations and multiples of the grid pitch.
void expect_point(glm::vec3 actual, glm::vec3 expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << ", axis " << i;
}

// A world with what the two line systems read, drawn the way the post-update
// stage runs them.
struct Outlines : ::testing::Test {
    // Declared first because members are initialised in declaration order and each reference below
    // is bound to a resource held in this world. Moving it down would use the world before it is
    // constructed.
    engine::World world;
    // A reference to the stored resource, not a copy, so a test edits the scene in place and the
    // next draw() sees the change. The same holds for the view, theme and groups below.
    case_::CaseScene& scene = world.insert_resource(test_scene::two_trucks());
    view::ViewSettings& view = world.insert_resource(view::ViewSettings{});
    theme::Theme& theme = world.insert_resource(theme::Theme{});
    engine::LineGroups& groups = world.insert_resource(engine::LineGroups{});

    // The result is dropped; the call is made only for its effect on the groups, before any test
    // draws.
    Outlines() { groups.group(kSelectionOutline); }

    // Clearing first lets a test draw several times and still count lines from zero. Trucks go
    // before cases, and the tests depend on it: with two trucks and no grid, the first case line
    // in the default group is at index 16.
    void draw() {
        groups.clear_lines();
        scene::draw_trucks(world);
        scene::draw_cases(world);
    }
    const std::vector<Line>& plain() { return groups.group("default").lines; }
    const std::vector<Line>& selection() { return groups.group(kSelectionOutline).lines; }
};

// Lines of one case alone, as the default and selection groups get them.
struct CaseLines {
    std::vector<Line> plain, selection;
};
// Uses white for edges and 0.5 grey for details instead of the theme colours, so a test can tell
// from the colour alone which role a line has. The kind is passed separately and the record's own
// model field is not read here.
CaseLines case_lines(const CaseRecord& record, case_::CaseModel kind) {
    CaseLines out;
    scene::case_outline(record, kind, {glm::vec4(1.0f), glm::vec4(0.5f)}, out.plain, out.selection);
    return out;
}

// ---------------------------------------------------------------------------
// Trucks

TEST(TruckOutline, ColoursFollowSelectionThemeOpenGroupAndFocus) {
    struct Row {
        bool selected, dark, group_open, active;
        glm::vec4 expected;
    };
    // Two factors explain the faded rows. Being out of focus scales the colour by 0.35 and the
    // alpha by 0.12; an open group scales the alpha alone by 0.12. The unselected dark outline
    // thus goes from 0.6 to 0.21 in red and from 0.3 to 0.036 in alpha, and the last row takes
    // both alpha factors: 1 × 0.12 × 0.12 = 0.0144.
    const Row rows[] = {
        {true, true, false, true, rgb8(255, 220, 40)},
        {false, true, false, true, {0.6f, 0.85f, 0.95f, 0.3f}},
        {true, false, false, true, rgb8(0, 80, 165)},
        {false, false, false, true, rgb8(56, 82, 110)},
        {false, true, true, true, {0.6f, 0.85f, 0.95f, 0.036f}},
        {false, false, true, true, rgb8(56, 82, 110, 0.12f)},
        {false, true, false, false, {0.21f, 0.2975f, 0.3325f, 0.036f}},
        {true, true, true, false, {0.35f, 0.35f * 220 / 255, 0.35f * 40 / 255, 0.0144f}},
    };
    for (const Row& r : rows) {
        expect_colour(scene::truck_outline_colour(r.selected, r.dark, r.group_open, r.active), r.expected,
                      "selected " + std::to_string(r.selected) + " dark " + std::to_string(r.dark) + " group " +
                          std::to_string(r.group_open) + " active " + std::to_string(r.active));
    }
}

TEST_F(Outlines, TheDefaultTruckHasAnOpenBoxOutlineAndA309MillimetreGrid) {
    // Leaves only the first truck, so every index below belongs to it.
    scene.truck_set.trucks.resize(1);
    view.grid_lines = false;
    draw();
    const float x0 = -1.236f, x1 = 1.236f, y0 = -6.79f, y1 = 6.79f, top = 2.936f;
    // An ASSERT rather than an EXPECT, because the loop below indexes these lines and a short
    // vector would be read out of bounds.
    ASSERT_EQ(plain().size(), 8u);
    const glm::vec3 loop[8][2] = {
        {{x0, y0, 0}, {x1, y0, 0}},     {{x1, y0, 0}, {x1, y1, 0}},   {{x1, y1, 0}, {x0, y1, 0}},
        {{x0, y1, 0}, {x0, y0, 0}},     {{x1, y1, 0}, {x0, y1, 0}},   {{x0, y1, 0}, {x0, y1, top}},
        {{x0, y1, top}, {x1, y1, top}}, {{x1, y1, top}, {x1, y1, 0}},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        expect_point(plain()[i].a, loop[i][0], "line " + std::to_string(i) + " start");
        expect_point(plain()[i].b, loop[i][1], "line " + std::to_string(i) + " end");
        expect_colour(plain()[i].srgba, {0.6f, 0.85f, 0.95f, 0.3f}, "outline");
    }
    EXPECT_TRUE(selection().empty());

    view.grid_lines = true;
    draw();
    // 7 lines across the floor, each continued up the wall, 43 cross lines on
    // the floor and 9 lines up the end wall.
    ASSERT_EQ(plain().size(), 8u + 14u + 43u + 9u);
    // The pitch is an eighth of the width: 2.472 / 8 = 0.309. It also sets the other counts: 13.58
    // / 0.309 is about 43.9, giving 43 cross lines, and 2.936 / 0.309 is about 9.5, giving 9 wall
    // lines.
    const float e = 2.472f / 8.0f;
    for (std::size_t j = 0; j < 7; ++j) {
        // Floor and wall lines alternate, so pair j sits at 8 + 2j and 9 + 2j, after the 8 outline
        // lines.
        const Line& floor = plain()[8 + 2 * j];
        const Line& wall = plain()[9 + 2 * j];
        const float xj = x0 + static_cast<float>(j + 1) * e;
        expect_point(floor.a, {xj, y0, 0}, "floor line");
        expect_point(floor.b, {xj, y1, 0}, "floor line");
        expect_point(wall.a, {xj, y1, 0}, "wall line");
        expect_point(wall.b, {xj, y1, top}, "wall line");
    }
    // The cross lines follow the 14 paired lines, so they fill indices 22 to 64. The last lies at
    // 6.79 − 43 × 0.309 = −6.497, less than one pitch from the open end at −6.79.
    const Line& first_cross = plain()[22];
    const Line& last_cross = plain()[22 + 42];
    expect_point(first_cross.a, {x0, y1 - e, 0}, "the cross lines start at the end wall");
    EXPECT_GT(last_cross.a.y, y0) << "and stop short of the open end";
    EXPECT_LT(last_cross.a.y, y0 + e);
    expect_point(plain().back().a, {x0, y1, 9 * e}, "the top wall line");
    for (std::size_t i = 8; i < plain().size(); ++i)
        expect_colour(plain()[i].srgba, {0.6f, 0.85f, 0.95f, 0.14f}, "grid");

    // The colours are worked out on each draw, so switching the theme needs nothing more than a
    // redraw. The light grid has alpha 0.4 against 0.14 in the dark theme, while its outline is
    // opaque.
    theme.dark = false;
    draw();
    expect_colour(plain()[0].srgba, rgb8(56, 82, 110), "light outline");
    expect_colour(plain()[8].srgba, rgb8(56, 82, 110, 0.4f), "light grid");
}

TEST_F(Outlines, FocusModeDimsOtherTrucksAndTheirGridTwice) {
    // Truck 0 stays the current one, so the selected truck is the one out of focus. That shows
    // selection does not exempt a truck from dimming.
    scene.truck_set.focus_truck = true;
    scene.truck_set.selected_truck = 1;
    draw();
    // Truck 0: 74 lines; truck 1 (2.5 × 8 × 2.45, pitch 0.3125): 8 + 14 + 25 + 7.
    ASSERT_EQ(plain().size(), 74u + 54u);
    expect_colour(plain()[0].srgba, {0.6f, 0.85f, 0.95f, 0.3f}, "the current truck");
    expect_colour(plain()[74].srgba, {0.35f, 0.35f * 220 / 255, 0.35f * 40 / 255, 0.12f}, "selected, out of focus");
    // Index 82 is truck 1's first grid line, 74 + 8. Its colour is scaled twice, 0.35 × 0.35 =
    // 0.1225, but its alpha only once, from the grid's own 0.14 rather than from the outline's
    // already dimmed alpha.
    expect_colour(plain()[82].srgba, {0.1225f, 0.1225f * 220 / 255, 0.1225f * 40 / 255, 0.14f * 0.12f},
                  "its grid, dimmed twice");

    // An open group fades the trucks through alpha only, so the colours stay as they were, and for
    // truck 1's grid the factor comes on top of the focus one: 0.14 × 0.12 × 0.12.
    scene.open_group = 5;
    draw();
    expect_colour(plain()[0].srgba, {0.6f, 0.85f, 0.95f, 0.036f}, "group open");
    expect_colour(plain()[8].srgba, {0.6f, 0.85f, 0.95f, 0.14f * 0.12f}, "grid, group open");
    expect_colour(plain()[82].srgba, {0.1225f, 0.1225f * 220 / 255, 0.1225f * 40 / 255, 0.14f * 0.12f * 0.12f},
                  "grid, group open and out of focus");
}

TEST(TruckOutline, ATruckWithoutAUsableSizeStillGetsABoundedOutline) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        case_::TruckRecord truck;
        std::size_t lines;
    };
    // The last three numbers are width, length and height. With width 2 the pitch is 0.25, and a
    // height of 2 gives 7 wall lines, not 8, because a line that would fall exactly on the top
    // edge is left out. The 1e30 length must hit a cap: at that size a float does not change when
    // 0.25 is subtracted, so stepping along it would never reach the end.
    const Row rows[] = {
        {test_scene::truck(0, 0, 0, nan, 10, 2), 8},  // no pitch: no grid at all
        {test_scene::truck(0, 0, 0, 0, 10, 2), 8},
        {test_scene::truck(0, 0, 0, 2, nan, 2), 8 + 14 + 7},           // no cross lines
        {test_scene::truck(0, 0, 0, 2, 1e30f, 2), 8 + 14 + 9999 + 7},  // cut short
    };
    for (const Row& r : rows) {
        std::vector<Line> out;
        scene::truck_outline(r.truck, glm::vec4(1.0f), true, true, false, true, out);
        EXPECT_EQ(out.size(), r.lines) << r.truck.width << " x " << r.truck.length;
    }
}

// ---------------------------------------------------------------------------
// Cases

TEST(CaseOutline, ColoursBySelectionWireframeThemeAndActivity) {
    CaseRecord red = box(1, 1, 1);
    red.colour = case_::CaseColour::Red;
    CaseRecord selected = red;
    selected.selected = true;
    const glm::vec4 palette(case_::colour_rgb(case_::CaseColour::Red), 1.0f);
    struct Row {
        // Held by reference, so the two records above must outlive the rows.
        const CaseRecord& record;
        bool active, wireframe, dark;
        glm::vec4 edge, detail;
    };
    // Selection wins over everything but dimming: a selected red case is yellow or blue by theme,
    // even in wireframe. The case's own colour shows only in wireframe; otherwise edge and detail
    // get two different theme greys. An inactive case has the colour it would otherwise get,
    // dimmed.
    const Row rows[] = {
        {selected, true, true, true, rgb8(255, 220, 40), rgb8(255, 220, 40)},
        {selected, true, false, false, rgb8(0, 80, 165), rgb8(0, 80, 165)},
        {red, true, true, false, palette, palette},
        {red, true, false, true, rgb8(157, 176, 195), rgb8(124, 145, 166)},
        {red, true, false, false, rgb8(87, 107, 131), rgb8(69, 91, 118)},
        {red, false, false, true, scene::dimmed(rgb8(157, 176, 195)), scene::dimmed(rgb8(124, 145, 166))},
        {selected,
         false,
         false,
         true,
         {0.35f, 0.35f * 220 / 255, 0.35f * 40 / 255, 0.12f},
         {0.35f, 0.35f * 220 / 255, 0.35f * 40 / 255, 0.12f}},
    };
    for (const Row& r : rows) {
        const auto c = scene::case_line_colours(r.record, r.active, r.wireframe, r.dark);
        const std::string what = "selected " + std::to_string(r.record.selected) + " active " +
                                 std::to_string(r.active) + " wireframe " + std::to_string(r.wireframe) + " dark " +
                                 std::to_string(r.dark);
        expect_colour(c.edge, r.edge, what + " edge");
        expect_colour(c.detail, r.detail, what + " detail");
    }
}

TEST_F(Outlines, EachCaseIsDrawnByItsKindInItsGroupAndDimmedOutsideTheFocus) {
    CaseRecord on_casters = box(0.6f, 0.6f, 0.9f, 0.0f, 0.0f, 0.0f);  // a flightcase, casters on
    CaseRecord truss = box(0.4f, 2.0f, 0.4f, 0.5f, 2.0f, 0.0f);
    truss.model = case_::kTruss;
    truss.selected = true;
    CaseRecord elsewhere = box(0.6f, 0.6f, 0.6f, 5.486f, 2.79f, 0.0f);  // in truck 1
    elsewhere.casters = false;
    // The cases are drawn in this order, so the last default line is the seam of the case in truck
    // 1. The checks on plain().back() rely on that.
    scene.placed = {on_casters, truss, elsewhere};
    view.grid_lines = false;
    draw();

    // Two truck outlines, then the body, seam and four casters of 47 lines,
    // then the plain box with its seam; the selected truss only in the
    // selection group.
    ASSERT_EQ(plain().size(), 16u + (12u + 4u + 4u * 47u) + (12u + 4u));
    ASSERT_EQ(selection().size(), 12u);
    for (const Line& l : selection()) expect_colour(l.srgba, rgb8(255, 220, 40), "selected truss");
    // The 12 body edges start right after the 16 truck lines, which puts the first seam line at
    // 28.
    expect_colour(plain()[16].srgba, rgb8(157, 176, 195), "body edge");
    expect_colour(plain()[16 + 12].srgba, rgb8(124, 145, 166), "lid seam");
    expect_colour(plain().back().srgba, rgb8(124, 145, 166), "the other case's seam");

    scene.truck_set.focus_truck = true;
    draw();
    expect_colour(plain()[16].srgba, rgb8(157, 176, 195), "inside the current truck");
    expect_colour(plain().back().srgba, scene::dimmed(rgb8(124, 145, 166)), "outside the current truck");

    // Focus is switched off first so that only the open group decides what is dimmed. The outcome
    // then flips: the case in truck 1 is bright because it is in group 3, and the one in truck 0
    // fades.
    scene.truck_set.focus_truck = false;
    scene.open_group = 3;
    scene.placed[2].group = 3;
    draw();
    expect_colour(plain()[16].srgba, scene::dimmed(rgb8(157, 176, 195)), "outside the open group");
    expect_colour(plain().back().srgba, rgb8(124, 145, 166), "inside the open group");

    // The group is closed again so that its dimming plays no part in the last state.
    scene.open_group.reset();
    view.complex_models = false;
    draw();
    EXPECT_EQ(plain().size(), 16u + 12u + 12u) << "plain boxes only: no seams, no casters";
    EXPECT_EQ(selection().size(), 12u);
    // With complex models off the body is not lifted to make room for casters, so the same case
    // now starts at z 0.
    expect_point(plain()[16].a, {-0.3f, -0.3f, 0.0f}, "the full box reaches the floor");
}

TEST(CaseOutline, ASelectedModelGetsItsPartsAndItsWholeBoxInTheSelectionGroup) {
    CaseRecord hud = box(1.0f, 1.0f, 2.0f);
    hud.model = case_::kPreRig;
    hud.selected = true;
    const CaseLines lines = case_lines(hud, case_::kPreRig);
    EXPECT_TRUE(lines.plain.empty());
    // Nine parts of 12 edges each, 108 lines, then 12 more for the box around them, which is why
    // that box starts at index 108.
    ASSERT_EQ(lines.selection.size(), 9u * 12u + 12u);
    // The whole box comes last, from the floor to the top.
    expect_point(lines.selection[108].a, {-0.5f, -0.5f, 0.0f}, "whole box");
    expect_point(lines.selection.back().b, {-0.5f, 0.5f, 2.0f}, "whole box");
    // The top block (first part) spans z 1.2932 to 2.
    expect_point(lines.selection[0].a, {-0.5f, -0.5f, 1.2932f}, "top block");

    hud.selected = false;
    EXPECT_EQ(case_lines(hud, case_::kPreRig).plain.size(), 108u);
    EXPECT_TRUE(case_lines(hud, case_::kPreRig).selection.empty());

    // A kind this build does not know has no parts: nothing, or the whole box
    // when selected.
    CaseRecord unknown = box(1, 1, 1);
    // The record and the kind argument both get the unknown number, and the drawing has to cope
    // with it without failing.
    unknown.model = 9;
    EXPECT_TRUE(case_lines(unknown, 9).plain.empty());
    unknown.selected = true;
    EXPECT_EQ(case_lines(unknown, 9).selection.size(), 12u);
    EXPECT_TRUE(case_lines(unknown, 9).plain.empty());
}

TEST(CaseOutline, AFlightcaseOnCastersHasItsBodyLiftedASeamAndFourWheels) {
    const CaseRecord c = box(0.6f, 0.6f, 0.9f);
    const CaseLines lines = case_lines(c, case_::kFlightcase);
    // 12 body edges, 4 seam lines and 47 lines for each of the four casters, in that order. The
    // fixed offsets 12 and 16 below follow from it.
    ASSERT_EQ(lines.plain.size(), 12u + 4u + 4u * 47u);
    expect_point(lines.plain[0].a, {-0.3f, -0.3f, 0.14f}, "body bottom, lifted by 0.14");
    expect_point(lines.plain[4].a, {-0.3f, -0.3f, 0.9f}, "body top");
    // The seam lies 15 percent of the body height below the top, measured on the lifted body and
    // not the full case: 0.9 − 0.15 × 0.76 = 0.786.
    const float seam = 0.9f - 0.15f * (0.9f - 0.14f);
    expect_point(lines.plain[12].a, {-0.3f, -0.3f, seam}, "lid seam");
    expect_point(lines.plain[13].a, {0.3f, -0.3f, seam}, "lid seam");

    // The first caster at (−0.25, −0.225): its side −1 circle, the fork leg,
    // then the side +1 circle with a tread line after segments 0, 5, 10, 15,
    // its leg and the axle.
    const float cx = -0.25f, cy = -0.225f;
    // Indices within a caster: 0 to 19 are the first circle, 20 its leg, 21 to 44 the second
    // circle's 20 segments mixed with 4 treads, 45 its leg and 46 the axle. The first tread comes
    // straight after segment 0 of the second circle, hence 22.
    const Line* caster = &lines.plain[16];
    // The wheel's radius equals the height of its centre, 0.055, so its lowest point just touches
    // the floor. Its angle starts along +y, and 5 of the 20 segments make the quarter turn that
    // reaches the top at 0.11.
    expect_point(caster[0].a, {cx - 0.0225f, cy + 0.055f, 0.055f}, "wheel at angle 0");
    expect_point(caster[5].a, {cx - 0.0225f, cy, 0.11f}, "wheel at a quarter turn");
    expect_point(caster[20].a, {cx - 0.0305f, cy, 0.055f}, "fork leg");
    expect_point(caster[20].b, {cx - 0.0305f, cy, 0.14f}, "fork leg top");
    expect_point(caster[22].a, {cx - 0.0225f, cy + 0.055f, 0.055f}, "tread from side −1");
    expect_point(caster[22].b, {cx + 0.0225f, cy + 0.055f, 0.055f}, "tread to side +1");
    expect_point(caster[45].a, {cx + 0.0305f, cy, 0.055f}, "second fork leg");
    expect_point(caster[46].a, {cx - 0.031f, cy, 0.055f}, "axle");
    expect_point(caster[46].b, {cx + 0.031f, cy, 0.055f}, "axle");
    expect_point(lines.plain[16 + 47 * 3 + 46].a, {0.25f - 0.031f, 0.225f, 0.055f}, "the fourth caster's axle");
    for (std::size_t i = 12; i < lines.plain.size(); ++i) EXPECT_EQ(lines.plain[i].srgba, glm::vec4(0.5f));

    // A low case is lifted by half its height; a narrow one keeps its casters
    // on the centre line.
    const CaseLines low = case_lines(box(0.08f, 0.1f, 0.2f), case_::kFlightcase);
    expect_point(low.plain[0].a, {-0.04f, -0.05f, 0.1f}, "lifted by half of 0.2");
    expect_point(low.plain[16 + 46].a, {-0.031f, 0.0f, 0.055f}, "inset clamped at 0");

    // Without casters: body from the floor and its seam, nothing else.
    CaseRecord plain_case = c;
    plain_case.casters = false;
    const CaseLines no_casters = case_lines(plain_case, case_::kFlightcase);
    ASSERT_EQ(no_casters.plain.size(), 16u);
    // Without a lift the body is the full 0.9 high, so the seam drops by 0.15 × 0.9 = 0.135.
    expect_point(no_casters.plain[12].a, {-0.3f, -0.3f, 0.9f - 0.135f}, "seam without casters");

    // Selected: the body edges move to the selection group, seam and casters stay.
    CaseRecord selected = c;
    selected.selected = true;
    const CaseLines sel = case_lines(selected, case_::kFlightcase);
    EXPECT_EQ(sel.selection.size(), 12u);
    EXPECT_EQ(sel.plain.size(), 4u + 4u * 47u);
}

TEST(CaseOutline, LocalPointsFollowTheTurnAndTipOfTheCase) {
    // Tipped: the case's height runs along world +Y, its depth down world Z.
    CaseRecord tipped = box(0.6f, 1.22f, 0.9f, 2.0f, 3.0f, 0.5f);
    tipped.tipped = true;
    const CaseLines lines = case_lines(tipped, case_::kFlightcase);
    // The height is centred on y 3, so a point at height h lies at 3 + h − 0.45. The seam's height
    // of 0.786 gives 3.336.
    const float seam_y = 3.0f + (0.9f - 0.15f * (0.9f - 0.14f)) - 0.45f;
    // All four seam corners share that y, while z is at one end of the depth or the other: 0.5 or
    // 0.5 + 1.22 = 1.72. Accepting either keeps the check independent of the corner order.
    for (std::size_t i = 12; i < 16; ++i) {
        EXPECT_NEAR(lines.plain[i].a.y, seam_y, 1e-5f);
        EXPECT_TRUE(std::abs(lines.plain[i].a.z - 0.5f) < 1e-5f || std::abs(lines.plain[i].a.z - 1.72f) < 1e-5f)
            << lines.plain[i].a.z;
    }

    // A quarter turn about Z: the case's width now runs along world Y.
    CaseRecord turned = box(0.6f, 1.2f, 1.0f, 1.0f, 1.0f, 0.0f);
    turned.rotation = test_scene::turn_z(1);
    turned.casters = false;
    const CaseLines t = case_lines(turned, case_::kFlightcase);
    // The local corner (−0.3, −0.6) turns to (0.6, −0.3), and adding the position (1, 1) gives
    // (1.6, 0.7). The turn leaves the height alone: 1 − 0.15 = 0.85. A turn the other way would
    // give (0.4, 1.3), so the direction is checked too.
    expect_point(t.plain[12].a, {1.6f, 0.7f, 0.85f}, "seam corner (−w/2, −d/2) turned");
}

}  // namespace scene_outlines_test
