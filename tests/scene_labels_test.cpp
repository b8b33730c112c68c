// Names in the 3D view: the text and colour of a case's name, the box and
// faces it lies on and how it is fitted to them, the triangles that other
// cases hide, the truck names on the floor, and the painting at the end of a
// full UI pass only.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "bare_gui.hpp"
#include "base/name_clip.hpp"
#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "kit/theme.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "scene/scene_labels.hpp"
#include "scene/scene_outlines.hpp"
#include "scene/view.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"
#include "ui/settings.hpp"

namespace scene_labels_test {

using case_::CaseRecord;
using scene::Rgba8;
using test_scene::box;

void expect_point(glm::vec3 actual, glm::vec3 expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << ", axis " << i;
}

// A camera straight above the origin, 25 × 20 m across a 1000 × 800 point
// window, so that GUI points turn back into floor coordinates simply.
struct TopCamera {
    engine::OrthographicCamera camera;
    engine::GlobalTransform transform;

    explicit TopCamera(float far_plane = 200.0f) {
        camera.viewport_size = {1000.0f, 800.0f};
        camera.projection = glm::ortho(-12.5f, 12.5f, -10.0f, 10.0f, 0.1f, far_plane);
        transform.matrix = engine::Transform::looking_at({0, 0, 50}, {0, 0, 0}, {0, 1, 0}).matrix();
    }
    view::ViewProjector projector() const { return {camera, transform}; }
    static glm::vec2 floor_point(glm::vec2 gui) {
        return {gui.x / 1000.0f * 25.0f - 12.5f, 10.0f - gui.y / 800.0f * 20.0f};
    }
};

// An isometric camera looking at the origin from (1, −1, 1).
struct IsoCamera {
    engine::OrthographicCamera camera;
    engine::GlobalTransform transform;
    IsoCamera() {
        camera.viewport_size = {1000.0f, 800.0f};
        camera.projection = glm::ortho(-5.0f, 5.0f, -4.0f, 4.0f, 0.1f, 200.0f);
        transform.matrix =
            engine::Transform::looking_at(glm::vec3(50.0f) * glm::vec3(1, -1, 1), {0, 0, 0}, {0, 0, 1}).matrix();
    }
    view::ViewProjector projector() const { return {camera, transform}; }
};

// A bare toolkit context with its built-in font.
struct Fonts : ::testing::Test {
    prefs_test::BareGui gui;
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
};

// ---------------------------------------------------------------------------
// Text and colour

TEST(CaseNames, TextIsThePresetNameUnlessItIsBlank) {
    struct Row {
        std::optional<std::string> preset;
        std::string shown;
    };
    const Row rows[] = {
        {std::nullopt, "Custom case"},     {"", "Custom case"},          {"   ", "Custom case"},
        {"\t\u00a0\u3000", "Custom case"}, {" Amp rack ", " Amp rack "}, {"Console", "Console"},
    };
    for (const Row& r : rows) {
        CaseRecord c = box(1, 1, 1);
        c.preset_name = r.preset;
        EXPECT_EQ(scene::case_name_text(c), r.shown) << (r.preset ? "\"" + *r.preset + "\"" : "none");
    }
}

TEST(CaseNames, YellowAndWhiteCasesGetADarkNameAndInactiveOnesAFadedOne) {
    for (std::size_t i = 0; i < case_::kColourCount; ++i) {
        CaseRecord c = box(1, 1, 1);
        c.colour = static_cast<case_::CaseColour>(i);
        const bool light = c.colour == case_::CaseColour::White || c.colour == case_::CaseColour::Yellow;
        EXPECT_EQ(scene::case_name_colour(c, true), (light ? Rgba8{25, 25, 25, 255} : Rgba8{255, 255, 255, 255})) << i;
        EXPECT_EQ(scene::case_name_colour(c, false).a, 31) << i;
    }
}

TEST(CaseNames, FadingShowsEachPremultipliedChannelAtTwelvePercent) {
    // Over black, a straight-alpha colour shows c × a / 255: that must be the
    // premultiplied channel × 0.12, rounded.
    for (const Rgba8 c : {Rgba8{255, 255, 255, 255}, Rgba8{25, 25, 25, 255}, Rgba8{216, 222, 233, 255},
                          Rgba8{235, 203, 139, 255}, Rgba8{130, 91, 0, 255}, Rgba8{200, 100, 50, 128}}) {
        const Rgba8 f = scene::faded(c);
        EXPECT_EQ(f.a, static_cast<int>(std::lround(c.a * 0.12f)));
        const auto channels = {std::pair{c.r, f.r}, std::pair{c.g, f.g}, std::pair{c.b, f.b}};
        for (auto [before, after] : channels) {
            const float wanted = std::round(std::round(before * c.a / 255.0f) * 0.12f);
            EXPECT_NEAR(after * f.a / 255.0f, wanted, 0.51f) << int(before);
        }
    }
    EXPECT_EQ(scene::faded(Rgba8{255, 255, 255, 0}).a, 0);
}

// ---------------------------------------------------------------------------
// Boxes and faces

TEST(CaseNames, ANameLiesOnTheLargestBoxOfTheShownModel) {
    // A low flightcase on casters: one box above the wheels.
    const auto low = scene::label_boxes(box(0.6f, 0.6f, 0.2f, 1.0f, 2.0f, 0.0f), true);
    ASSERT_EQ(low.size(), 1u);
    expect_point(low[0].centre, {1.0f, 2.0f, 0.15f}, "body centre");
    expect_point(low[0].size, {0.6f, 0.6f, 0.1f}, "body size");

    // Complex models off: the full box, casters or not.
    const auto full = scene::label_boxes(box(0.6f, 0.6f, 0.2f), false);
    ASSERT_EQ(full.size(), 1u);
    expect_point(full[0].centre, {0.0f, 0.0f, 0.1f}, "full box");

    CaseRecord hud = box(1.0f, 1.0f, 2.0f);
    hud.model = case_::kPreRig;
    const auto hud_boxes = scene::label_boxes(hud, true);
    ASSERT_EQ(hud_boxes.size(), 9u);
    EXPECT_EQ(scene::largest_label_box(hud_boxes), 0u) << "the top block";
    expect_point(hud_boxes[0].centre, {0.0f, 0.0f, 1.6466f}, "top block");

    // Five equal panels outweigh the base: on the tie the last one wins.
    CaseRecord dolly = box(0.6f, 1.2f, 2.0f);
    dolly.model = case_::kVideoDolly;
    const auto dolly_boxes = scene::label_boxes(dolly, true);
    const auto largest = scene::largest_label_box(dolly_boxes);
    ASSERT_TRUE(largest);
    expect_point(dolly_boxes[*largest].centre, {0.0f, 0.44f, 1.095f}, "the fifth panel");

    CaseRecord unknown = box(1, 1, 1);
    unknown.model = 9;
    EXPECT_FALSE(scene::largest_label_box(scene::label_boxes(unknown, true)));
}

TEST(CaseNames, EveryFaceTurnedTowardsTheViewerGetsTheNameFittedToIt) {
    const scene::LabelBox unit{{0, 0, 0.5f}, glm::quat(1, 0, 0, 0), {1.0f, 2.0f, 1.0f}};
    auto face_ids = [&](glm::vec3 d) {
        std::vector<int> ids;
        for (const auto& f : scene::name_faces(unit, {100, 48}, glm::normalize(d))) ids.push_back(f.face);
        return ids;
    };
    EXPECT_EQ(face_ids({1, -1, 1}), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(face_ids({-1, 1, -1}), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(face_ids({1, 0, 0}), (std::vector<int>{0})) << "faces seen edge-on carry no name";
    EXPECT_EQ(face_ids({1, 0.01f, 0}), (std::vector<int>{0})) << "a dot product of 0.01 or less";
    EXPECT_EQ(face_ids({1, 0.0102f, 0}), (std::vector<int>{0, 2}));

    const auto front = scene::name_faces(unit, {100, 48}, {0, -1, 0});
    ASSERT_EQ(front.size(), 1u);
    expect_point(front[0].centre, {0, -1.001f, 0.5f}, "lifted 1 mm off the −Y face");
    expect_point(front[0].right, {1, 0, 0}, "reads along +X");
    expect_point(front[0].up, {0, 0, 1}, "upright");
    EXPECT_FLOAT_EQ(front[0].scale, 0.004f) << "a short name stops at 0.004 m per point";

    auto scale = [&](glm::vec2 text) { return scene::name_faces(unit, text, {0, -1, 0})[0].scale; };
    EXPECT_FLOAT_EQ(scale({1000, 48}), 0.8f / 1000) << "a long name fits 80 % of the face width";
    EXPECT_FLOAT_EQ(scale({10, 480}), 0.3f / 480) << "a tall one 30 % of its height";
    EXPECT_FLOAT_EQ(scale({0, 0}), 0.004f);

    // The box's turn carries its faces: a quarter turn about Z brings face 0
    // (+X) round to +Y.
    scene::LabelBox turned = unit;
    turned.rotation = test_scene::turn_z(1);
    const auto back = scene::name_faces(turned, {100, 48}, {0, 1, 0});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].face, 0);
    expect_point(back[0].centre, {0, 0.501f, 0.5f}, "turned face 0");
    expect_point(back[0].right, {-1, 0, 0}, "turned text direction");
}

// ---------------------------------------------------------------------------
// Occlusion

TEST(CaseNames, TrianglesBehindOtherCasesAreHiddenOneByOne) {
    case_::CaseScene scene = test_scene::two_trucks();
    scene.placed = {box(1, 1, 0.5f), box(0.5f, 0.5f, 2.0f, 0.25f, 0.25f, 0.0f)};  // a tall case over one quarter
    std::vector<std::vector<scene::LabelBox>> boxes;
    for (const auto& c : scene.placed) boxes.push_back(scene::label_boxes(c, false));

    // Four small triangles on the low case's top, in each quarter; then one
    // naming a vertex that does not exist, and two trailing indices.
    std::vector<glm::vec3> points;
    std::vector<std::uint32_t> indices;
    for (glm::vec2 q :
         {glm::vec2{0.25f, 0.25f}, glm::vec2{-0.25f, 0.25f}, glm::vec2{0.3f, 0.1f}, glm::vec2{0.25f, -0.25f}}) {
        const auto base = static_cast<std::uint32_t>(points.size());
        for (glm::vec2 o : {glm::vec2{0, 0}, glm::vec2{0.05f, 0}, glm::vec2{0, 0.05f}})
            points.push_back({q.x + o.x, q.y + o.y, 0.501f});
        indices.insert(indices.end(), {base, base + 1, base + 2});
    }
    indices.insert(indices.end(), {0, 1, 99, 0, 1});

    auto visible = [&](const case_::CaseScene& s) {
        std::vector<scene::Triangle> out;
        for (const auto& t : scene::visible_label_triangles(indices, points, boxes, s, {0, 0, 1})) out.push_back(t);
        return out;
    };
    EXPECT_EQ(visible(scene), (std::vector<scene::Triangle>{{3, 4, 5}, {9, 10, 11}}));

    // From below, the low case itself hides its own top face.
    std::vector<scene::Triangle> from_below;
    for (const auto& t : scene::visible_label_triangles(indices, points, boxes, scene, {0, 0, -1}))
        from_below.push_back(t);
    EXPECT_TRUE(from_below.empty());

    // In focus mode only the cases in the current truck hide anything; the
    // open group plays no part.
    case_::CaseScene focused = scene;
    focused.truck_set.focus_truck = true;
    focused.placed[1].position = {5.486f, 2.79f, 0.0f};  // into truck 1
    boxes[1] = scene::label_boxes(focused.placed[1], false);
    boxes[1][0].centre = {0.25f, 0.25f, 1.0f};  // but its box still over the low case
    EXPECT_EQ(visible(focused).size(), 4u);
    focused.truck_set.focus_truck = false;
    focused.open_group = 7;
    EXPECT_EQ(visible(focused).size(), 2u);
}

TEST(CaseNames, TheOccluderGridFindsExactlyTheBoxesTheRaysHit) {
    // Boxes in quarter turns and tips, looked at from many directions: the
    // grid must agree with trying every box.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    case_::CaseScene scene = case_::default_scene();
    std::vector<std::vector<scene::LabelBox>> boxes;
    for (int i = 0; i < 120; ++i) {
        CaseRecord c = box(0.2f + 0.5f * (unit(rng) + 1.0f), 0.2f + 0.7f * (unit(rng) + 1.0f), 0.3f + unit(rng) * 0.2f,
                           unit(rng) * 1.0f, unit(rng) * 6.0f, (unit(rng) + 1.0f) * 0.8f);
        c.rotation = test_scene::turn_z(i % 4);
        c.tipped = i % 3 == 0;
        c.model = static_cast<case_::CaseModel>(i % 5);
        scene.placed.push_back(c);
        boxes.push_back(scene::label_boxes(c, true));
    }
    for (glm::vec3 d : {glm::vec3{0, 0, 1}, glm::vec3{1, -1, 1}, glm::vec3{0, -1, 0}, glm::vec3{-0.3f, 0.2f, -1},
                        glm::vec3{1, 0, 0}, glm::vec3{0.001f, 0.0f, 1.0f}}) {
        d = glm::normalize(d);
        const scene::LabelOccluders occluders(boxes, scene, d);
        int hits = 0;
        for (int k = 0; k < 3000; ++k) {
            const glm::vec3 o{unit(rng) * 1.5f, unit(rng) * 7.0f, (unit(rng) + 1.0f) * 1.2f};
            bool expected = false;
            for (const auto& list : boxes)
                for (const auto& b : list)
                    expected = expected || case_::ray_box_hit({glm::inverse(b.rotation) * (o - b.centre),
                                                               glm::inverse(b.rotation) * d},
                                                              glm::vec3(0.0f), b.size)
                                               .has_value();
            ASSERT_EQ(occluders.hides(o), expected) << "origin " << o.x << ", " << o.y << ", " << o.z;
            hits += expected;
        }
        EXPECT_GT(hits, 100) << "the fixture must have rays that hit";
    }
}

// ---------------------------------------------------------------------------
// Text layout and name meshes

TEST_F(Fonts, TextIsLaidOutInRowsOfGlyphQuadsAtTheNameSize) {
    const auto one = scene::layout_text(font, "AB");
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0].vertices.size(), 8u);
    EXPECT_EQ(one.rows[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    const float scale = 48.0f / font.FontSize;
    EXPECT_FLOAT_EQ(one.width, (font.FindGlyph('A')->AdvanceX + font.FindGlyph('B')->AdvanceX) * scale);
    EXPECT_FLOAT_EQ(one.height, 48.0f);
    EXPECT_FLOAT_EQ(one.rows[0].vertices[4].position.x,
                    font.FindGlyph('A')->AdvanceX * scale + font.FindGlyph('B')->X0 * scale);

    const auto two = scene::layout_text(font, "A A\nBBBB");
    ASSERT_EQ(two.rows.size(), 2u);
    EXPECT_EQ(two.rows[0].vertices.size(), 8u) << "a space advances without a quad";
    EXPECT_EQ(two.rows[1].origin, glm::vec2(0.0f, 48.0f));
    EXPECT_FLOAT_EQ(two.height, 96.0f);
    EXPECT_FLOAT_EQ(two.width, 4 * font.FindGlyph('B')->AdvanceX * scale);
}

TEST_F(Fonts, TruckNamesLieFlatBeforeTheOpenEndInTheirColours) {
    case_::CaseScene scene = test_scene::two_trucks();
    scene.truck_set.trucks[1].name = std::string(200, 'W');
    scene.truck_set.selected_truck = 0;
    const TopCamera top;
    const scene::NameColours colours{{216, 222, 233, 255}, {235, 203, 139, 255}};
    auto meshes = scene::truck_name_meshes(font, scene, top.projector(), colours);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].colour, colours.warning) << "the selected truck";
    EXPECT_EQ(meshes[1].colour, colours.text);

    const auto layout = scene::layout_text(font, "Truck 1");
    EXPECT_EQ(meshes[0].indices, layout.rows[0].indices);
    const float s = std::min(4.0f / layout.width, 0.008f);
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (glm::vec2 p : meshes[0].positions) {
        lo = glm::min(lo, TopCamera::floor_point(p));
        hi = glm::max(hi, TopCamera::floor_point(p));
    }
    EXPECT_LE(hi.y, -6.79f - 0.6f + 1e-3f) << "beyond the open end";
    EXPECT_GT(hi.y, -6.79f - 0.6f - 48 * s) << "within a line of it";
    EXPECT_GE(lo.x, -layout.width * s / 2 - 1e-3f);
    EXPECT_LE(hi.x, layout.width * s / 2 + 1e-3f);
    EXPECT_NEAR((lo.x + hi.x) / 2, 0.0f, 0.1f) << "centred on the truck's axis";
    EXPECT_GT(meshes[0].positions[1].x, meshes[0].positions[0].x) << "reading along +X";

    // A long name is at most 4 m wide.
    lo = glm::vec2(1e9f), hi = glm::vec2(-1e9f);
    for (glm::vec2 p : meshes[1].positions) {
        lo = glm::min(lo, TopCamera::floor_point(p));
        hi = glm::max(hi, TopCamera::floor_point(p));
    }
    EXPECT_LE(hi.x - lo.x, 4.0f + 1e-3f);
    EXPECT_GT(hi.x - lo.x, 3.8f);
    EXPECT_NEAR((lo.x + hi.x) / 2, 5.486f, 0.05f);

    // Faded: the trucks other than the current one in focus mode, every
    // truck while a group is open.
    scene.truck_set.focus_truck = true;
    meshes = scene::truck_name_meshes(font, scene, top.projector(), colours);
    EXPECT_EQ(meshes[0].colour, colours.warning);
    EXPECT_EQ(meshes[1].colour, scene::faded(colours.text));
    scene.truck_set.focus_truck = false;
    scene.open_group = 1;
    meshes = scene::truck_name_meshes(font, scene, top.projector(), colours);
    EXPECT_EQ(meshes[0].colour, scene::faded(colours.warning));
    EXPECT_EQ(meshes[1].colour, scene::faded(colours.text));

    // A truck beyond the view volume gets no name; the others still do.
    scene.truck_set.trucks[0].z = -500.0f;
    EXPECT_EQ(scene::truck_name_meshes(font, scene, top.projector(), colours).size(), 1u);
}

// A name of a megabyte is laid out as its first characters and an ellipsis:
// the meshes, and the work of making them, do not grow with the name.
TEST_F(Fonts, HugeTruckAndCaseNamesAreLaidOutClipped) {
    case_::CaseScene scene = test_scene::two_trucks();
    const std::string huge(1 << 20, 'W');
    scene.truck_set.trucks[0].name = huge;
    CaseRecord amp = box(0.6f, 1.2f, 0.9f);
    amp.preset_name = huge;
    scene.placed = {amp};
    const auto clipped = scene::layout_text(font, std::string(name_clip::kShownCharacters, 'W') + "\u2026");
    const std::size_t bound = 4 * (name_clip::kShownCharacters + 1);

    const TopCamera top;
    const auto trucks =
        scene::truck_name_meshes(font, scene, top.projector(), {{216, 222, 233, 255}, {235, 203, 139, 255}});
    ASSERT_FALSE(trucks.empty());
    EXPECT_LE(trucks[0].positions.size(), bound);
    EXPECT_EQ(trucks[0].indices, clipped.rows[0].indices);

    const IsoCamera iso;
    const auto cases = scene::case_name_meshes(font, scene, iso.projector(), iso.transform.back(), true);
    ASSERT_FALSE(cases.empty());
    for (const auto& m : cases) EXPECT_LE(m.positions.size(), bound);
}

TEST_F(Fonts, CaseNamesGoOnTheFacingFacesUnlessHiddenOrUnprojectable) {
    case_::CaseScene scene = test_scene::two_trucks();
    CaseRecord amp = box(0.6f, 1.2f, 0.9f);
    amp.preset_name = "Amp";
    scene.placed = {amp};
    const IsoCamera iso;
    const glm::vec3 d = iso.transform.back();
    auto meshes = scene::case_name_meshes(font, scene, iso.projector(), d, true);
    ASSERT_EQ(meshes.size(), 3u) << "+X, −Y and the top";
    const auto layout = scene::layout_text(font, "Amp");
    for (const auto& m : meshes) {
        EXPECT_EQ(m.indices, layout.rows[0].indices);
        EXPECT_EQ(m.colour, (Rgba8{255, 255, 255, 255}));
    }

    // A taller case right in front of the −Y face hides that name; the case
    // in the other truck is dimmed in focus mode.
    CaseRecord wall = box(0.6f, 0.1f, 2.0f, 0.0f, -0.7f, 0.0f);
    wall.casters = false;
    CaseRecord away = box(0.6f, 0.6f, 0.6f, 5.486f, 2.79f, 0.0f);
    scene.placed = {amp, wall, away};
    scene.truck_set.focus_truck = true;
    meshes = scene::case_name_meshes(font, scene, iso.projector(), d, true);
    ASSERT_EQ(meshes.size(), 2u + 3u + 3u) << "the amp's −Y face is hidden whole; the other two cases show three";
    EXPECT_EQ(meshes[0].indices, layout.rows[0].indices);
    EXPECT_EQ(meshes[1].indices, layout.rows[0].indices);
    for (std::size_t i = 0; i < meshes.size(); ++i)
        EXPECT_EQ(meshes[i].colour, (i < 5 ? Rgba8{255, 255, 255, 255} : scene::faded(Rgba8{255, 255, 255, 255}))) << i;

    // Beyond the far plane no row can be projected.
    scene.placed = {amp};
    scene.placed[0].position = {-300.0f, 300.0f, -300.0f};
    EXPECT_TRUE(scene::case_name_meshes(font, scene, iso.projector(), d, true).empty());
}

// ---------------------------------------------------------------------------
// The assembled application

TEST(NamesInTheView, AreFullPassPaintingsThatFollowTheFlagAndTheTheme) {
    harness::Harness h;
    CaseRecord amp = box(0.6f, 1.2f, 0.9f);
    amp.preset_name = "Amp rack";
    h.res<case_::CaseScene>().placed = {amp};
    h.step(3);
    const engine::UiRect viewport = *h.res<view::ViewSettings>().viewport;
    const std::size_t trucks_only = harness::background_text_vertices(viewport);
    EXPECT_EQ(trucks_only, 6u * 6u) << "\"Truck 1\": six glyphs of two triangles";

    h.res<view::ViewSettings>().case_names = true;
    h.step();
    const std::size_t with_cases = harness::background_text_vertices(viewport);
    EXPECT_GT(with_cases, trucks_only + 3u * 6u * 6u) << "three faces of at least six glyphs";

    // A pass that ends at a modal window paints no names.
    h.res<settings::Settings>().open = true;
    h.step();
    EXPECT_EQ(harness::background_text_vertices(viewport), 0u);
    h.res<settings::Settings>().open = false;
    h.step();
    EXPECT_EQ(harness::background_text_vertices(viewport), with_cases);

    // The truck name's colours follow the theme's palette.
    EXPECT_EQ(scene::current_name_colours().text, (Rgba8{216, 222, 233, 255}));
    EXPECT_EQ(scene::current_name_colours().warning, (Rgba8{235, 203, 139, 255}));
    h.res<theme::Theme>().mode = theme::ThemeMode::Light;
    h.step();
    EXPECT_EQ(scene::current_name_colours().text, (Rgba8{25, 35, 49, 255}));
    EXPECT_EQ(scene::current_name_colours().warning, (Rgba8{130, 91, 0, 255}));
}

}  // namespace scene_labels_test
