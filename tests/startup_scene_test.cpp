// The start-up scene (selection line group, first render entities, lights)
// and the floor grid: its range from the camera's volume, its colours, and
// the cuts under the trucks.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render.hpp"
#include "kit/theme.hpp"
#include "model/case_records.hpp"
#include "scene/camera.hpp"
#include "scene/scene_mirror.hpp"
#include "scene/startup_scene.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"

namespace startup_scene_test {

using engine::Entity;
using engine::Line;
using engine::Transform;

template <class T>
std::size_t count_of(engine::World& w) {
    return w.count<T>();
}

// ---------------------------------------------------------------------------
// setup

TEST(StartupScene, TheInitialDocumentGetsTwoSurfacesNoCasesAndTheLights) {
    // The light is checked below through its GlobalTransform, which transform propagation fills
    // from the local one, so a whole frame has to run first.
    harness::Harness h;
    h.step();
    auto& w = h.world();
    // Each truck has two surface entities. The default document has one truck, and the next test
    // counts four surfaces for two trucks.
    EXPECT_EQ(count_of<scene::TruckSurface>(w), 2u);
    EXPECT_EQ(count_of<scene::CaseEntity>(w), 0u);

    const auto& ambient = h.res<engine::AmbientLight>();
    EXPECT_EQ(ambient.srgb, glm::vec3(1.0f));
    EXPECT_EQ(ambient.brightness, 350.0f);

    // The checks inside the callback pass silently when no light exists, so the ids are collected
    // and counted. The ASSERT also guards the lights[0] reads below it.
    std::vector<Entity> lights;
    w.each<engine::DirectionalLight>([&](Entity e, const engine::DirectionalLight& l) {
        lights.push_back(e);
        EXPECT_EQ(l.srgb, glm::vec3(1.0f));
        EXPECT_EQ(l.illuminance, 6000.0f);
    });
    ASSERT_EQ(lights.size(), 1u);
    const auto* g = w.get<engine::GlobalTransform>(lights[0]);
    ASSERT_NE(g, nullptr);
    // The light stands at (4, -6, 8), so the way to the origin is the negated position. Its length
    // is sqrt(16 + 36 + 64), about 10.77, which gives roughly (-0.371, 0.557, -0.743).
    const glm::vec3 towards_origin = glm::normalize(glm::vec3(-4, 6, -8));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(g->translation()[i], glm::vec3(4, -6, 8)[i], 1e-5f);
        EXPECT_NEAR(g->forward()[i], towards_origin[i], 1e-5f);
    }
    // Column 1 of the matrix is the light's local Y axis in world space. The forward vector leaves
    // the roll open, so this pins the remaining degree of freedom.
    EXPECT_GT(glm::vec3(g->matrix[1]).z, 0.0f) << "+Z is the light's up";
    EXPECT_EQ(w.get<engine::Transform>(lights[0])->scale, glm::vec3(1.0f));

    const auto& outline = h.res<engine::LineGroups>().group(kSelectionOutline).config;
    EXPECT_EQ(outline.width, 4.0f);
    EXPECT_EQ(outline.depth_bias, -0.0001f);
    // Compared with a freshly built config rather than a literal, so the check is that start-up
    // leaves the default group alone, whatever width the engine chooses.
    EXPECT_EQ(h.res<engine::LineGroups>().group("default").config.width, engine::LineGroupConfig{}.width);
}

TEST(StartupScene, EveryTruckAndPlacedCaseOfTheDocumentGetsItsEntitiesAsStored) {
    // A bare world with only the resources put in here, so setup and sync_meshes can be run one at
    // a time. In a harness frame their effects would be mixed.
    engine::World w;
    // The selection group must exist before setup runs, because setup aborts without it, as the
    // death test below shows.
    w.insert_resource(engine::LineGroups{}).group(kSelectionOutline);
    // The reference points at the stored resource, so the cases pushed below are seen by setup.
    auto& scene = w.insert_resource(test_scene::two_trucks());
    for (case_::CaseModel m : {case_::kSetCart, case_::kFlightcase, case_::kVideoDolly}) {
        auto r = test_scene::box(1, 1, 1, 0, static_cast<float>(m));
        r.model = m;
        scene.placed.push_back(r);
    }
    auto& view = w.insert_resource(view::ViewSettings{});
    // With complex models off, sync_meshes replaces each case's model by kTruss. Setup must ignore
    // the flag, and the three different models make the difference visible.
    view.complex_models = false;

    setup(w);
    EXPECT_EQ(count_of<scene::TruckSurface>(w), 0u) << "deferred until the stage ends";
    // Setup only queues its spawns. Until the queue is applied the world holds no surface, and a
    // system reading entities in between would find nothing.
    w.commands().apply();
    EXPECT_EQ(count_of<scene::TruckSurface>(w), 4u);
    // Collecting the indices shows that each placed case is represented. A set hides duplicates,
    // so the entity count at the end of the test covers those.
    std::set<std::uint64_t> indices;
    w.each<scene::CaseEntity, scene::GeometryKey>([&](Entity, const scene::CaseEntity& c, const scene::GeometryKey& k) {
        indices.insert(c.index);
        EXPECT_EQ(k.model, scene.placed[c.index].model) << "no override at start-up, case " << c.index;
    });
    EXPECT_EQ(indices, (std::set<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(count_of<engine::DirectionalLight>(w), 1u);

    // This is the first step that looks at complex_models: the stored models become kTruss, while
    // the number of case entities stays three.
    scene::sync_meshes(w);
    w.commands().apply();
    w.each<scene::GeometryKey>([&](Entity, const scene::GeometryKey& k) { EXPECT_EQ(k.model, case_::kTruss); });
    EXPECT_EQ(count_of<scene::CaseEntity>(w), 3u);
}

// EXPECT_DEATH runs setup in a child process and matches its stderr against the text, so the abort
// does not end the test program. GoogleTest runs suites whose names end in DeathTest before the
// others.
TEST(StartupSceneDeathTest, AMissingSelectionGroupIsABrokenInvariant) {
    engine::World w;
    w.insert_resource(engine::LineGroups{});
    w.insert_resource(case_::default_scene());
    EXPECT_DEATH(setup(w), "selection outline");
}

// ---------------------------------------------------------------------------
// The floor grid

const glm::vec4 kGreen(0.25f, 0.75f, 0.35f, 1.0f);
// Red belongs to the line y = 0, which runs along X; green belongs to x = 0, which runs along Y.
const glm::vec4 kRed(0.85f, 0.25f, 0.25f, 1.0f);
// Colours are compared with EXPECT_EQ, so these quotients must give exactly the floats that
// draw_grid writes.
const glm::vec4 kMajorDark(86 / 255.0f, 99 / 255.0f, 120 / 255.0f, 1.0f);
const glm::vec4 kMinorDark(67 / 255.0f, 76 / 255.0f, 94 / 255.0f, 1.0f);
// In the light theme the major lines are darker than the minor ones, the reverse of the dark
// theme, so that they stand out in both.
const glm::vec4 kMajorLight(118 / 255.0f, 136 / 255.0f, 159 / 255.0f, 1.0f);
const glm::vec4 kMinorLight(153 / 255.0f, 167 / 255.0f, 185 / 255.0f, 1.0f);

// The world is declared first because members are initialised in order and the references below
// bind to resources stored in it. Changing scene, view or theme in a test therefore changes what
// the next draw() reads.
struct Grid : ::testing::Test {
    engine::World world;
    case_::CaseScene& scene = world.insert_resource(case_::default_scene());
    view::ViewSettings& view = world.insert_resource(view::ViewSettings{});
    theme::Theme& theme = world.insert_resource(theme::Theme{});
    engine::LineGroups& groups = world.insert_resource(engine::LineGroups{});

    // No transform propagation runs in this fixture, so the pose goes straight into
    // GlobalTransform, and the projection is stored as given instead of being derived from extent
    // and scale.
    Entity camera(const Transform& pose, const glm::mat4& projection, glm::vec2 viewport = {1280, 800}) {
        const Entity e = world.spawn();
        world.insert(e, camera::CadCamera{});
        engine::OrthographicCamera ortho;
        ortho.projection = projection;
        ortho.viewport_size = viewport;
        world.insert(e, ortho);
        world.insert(e, engine::GlobalTransform{pose.matrix()});
        return e;
    }
    // Looking straight down on the floor, world X to the right: the view
    // spans x from −3.2 to 7.5 and y from −7.9 to 7.9.
    Entity top_view() {
        // The up vector is +Y because the view direction is -Z, and an up vector parallel to it
        // would leave the orientation undefined.
        return camera(Transform::looking_at({2.15f, 0, 50}, {2.15f, 0, 0}, {0, 1, 0}),
                      glm::ortho(-5.35f, 5.35f, -7.9f, 7.9f, 0.1f, 200.0f));
    }
    // Clearing first makes the result that of this draw alone. The returned reference is to the
    // live group, so the next call replaces the lines a caller still holds.
    const std::vector<Line>& draw() {
        groups.clear_lines();
        draw_grid(world);
        return groups.group("default").lines;
    }
};

// Lines of constant x run along Y. Exact comparison works because both ends of a line carry the
// same whole-number coordinate.
bool is_x_line(const Line& l) { return l.a.x == l.b.x; }

TEST_F(Grid, TheDefaultTruckSeenWholeCutsTheLinesUnderItsFloor) {
    top_view();
    const auto& lines = draw();

    // The expected order is part of the check: constant x first, then constant y, each ascending,
    // with the pieces of a cut line side by side. That makes 12 whole and 6 cut pieces, then 6
    // whole and 26 cut pieces, 50 in all.
    std::vector<Line> expected;
    // Zero has to be tested before the multiples of five, as 0 % 5 is 0 too. Negative lines need
    // no special case, since -5 % 5 is also 0.
    const auto colour = [](int r, const glm::vec4& axis) {
        return r == 0 ? axis : (r % 5 == 0 ? kMajorDark : kMinorDark);
    };
    // The view's x range of -3.2 to 7.5 is rounded outwards and widened by one line: floor(-3.2) -
    // 1 = -5 and ceil(7.5) + 1 = 9.
    for (int x = -5; x <= 9; ++x) {
        const float r = static_cast<float>(x);
        // The floor is 1.236 m to each side of x = 0, so only x = -1, 0 and 1 pass under it; they
        // stop at its ends, y = ±6.79.
        if (x >= -1 && x <= 1) {
            expected.push_back({{r, -9, 0}, {r, -6.79f, 0}, colour(x, kGreen)});
            expected.push_back({{r, 6.79f, 0}, {r, 9, 0}, colour(x, kGreen)});
        } else {
            expected.push_back({{r, -9, 0}, {r, 9, 0}, colour(x, kGreen)});
        }
    }
    for (int y = -9; y <= 9; ++y) {
        const float r = static_cast<float>(y);
        // The floor reaches 6.79 m along Y, so y = -6 to 6 pass under it and are cut at its sides,
        // x = ±1.236.
        if (y >= -6 && y <= 6) {
            expected.push_back({{-5, r, 0}, {-1.236f, r, 0}, colour(y, kRed)});
            expected.push_back({{1.236f, r, 0}, {9, r, 0}, colour(y, kRed)});
        } else {
            expected.push_back({{-5, r, 0}, {9, r, 0}, colour(y, kRed)});
        }
    }
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lines[i].a[k], expected[i].a[k], 1e-5f) << "line " << i;
            EXPECT_NEAR(lines[i].b[k], expected[i].b[k], 1e-5f) << "line " << i;
        }
        EXPECT_EQ(lines[i].srgba, expected[i].srgba) << "line " << i;
    }
}

TEST_F(Grid, ColoursFollowTheThemeAxesDoNotAndAnOpenGroupFadesEveryLine) {
    top_view();
    struct Row {
        bool dark;
        bool group_open;
        glm::vec4 major, minor;
    };
    const Row rows[] = {{true, false, kMajorDark, kMinorDark},
                        {false, false, kMajorLight, kMinorLight},
                        {true, true, kMajorDark, kMinorDark},
                        {false, true, kMajorLight, kMinorLight}};
    for (const auto& row : rows) {
        theme.dark = row.dark;
        // The index 2 has no meaning here; what fades the grid is that a group is open at all.
        scene.open_group = row.group_open ? std::optional<std::uint64_t>(2) : std::nullopt;
        const float alpha = row.group_open ? 0.12f : 1.0f;
        const auto with_alpha = [&](glm::vec4 c) { return glm::vec4(glm::vec3(c), alpha); };
        for (const Line& l : draw()) {
            const bool x_line = is_x_line(l);
            const float r = x_line ? l.a.x : l.a.y;
            // The axis test comes first because fmod(0, 5) is 0 as well. For negative lines fmod
            // returns -0.0, which compares equal to 0.
            const glm::vec4 want = r == 0.0f                    ? with_alpha(x_line ? kGreen : kRed)
                                   : std::fmod(r, 5.0f) == 0.0f ? with_alpha(row.major)
                                                                : with_alpha(row.minor);
            EXPECT_EQ(l.srgba, want) << (x_line ? "x = " : "y = ") << r << (row.dark ? " dark" : " light")
                                     << (row.group_open ? " group" : "");
        }
    }
    view.focus_truck = true;
    scene.truck_set.focus_truck = true;
    // The last row leaves a group open, which would keep the lines at alpha 0.12 and hide what
    // focus mode does.
    scene.open_group.reset();
    for (const Line& l : draw()) EXPECT_EQ(l.srgba.a, 1.0f) << "focus mode dims no grid line";
}

TEST_F(Grid, NothingWithoutTheFlagOrWithoutExactlyOneOrthographicCamera) {
    view.grid_lines = false;
    top_view();
    EXPECT_TRUE(draw().empty()) << "grid lines off";
    view.grid_lines = true;
    EXPECT_FALSE(draw().empty());

    // A second camera makes the view ambiguous, so nothing is drawn until one of the two is gone.
    const Entity second = top_view();
    EXPECT_TRUE(draw().empty()) << "two cameras";
    world.despawn(second);
    EXPECT_FALSE(draw().empty());

    engine::World bare;
    bare.insert_resource(case_::default_scene());
    bare.insert_resource(view::ViewSettings{});
    auto& bare_lines = bare.insert_resource(engine::LineGroups{});
    // Called directly because draw() is tied to the fixture's world.
    draw_grid(bare);
    EXPECT_TRUE(bare_lines.group("default").lines.empty()) << "no camera";
    const Entity e = bare.spawn();
    bare.insert(e, camera::CadCamera{});
    bare.insert(e, engine::GlobalTransform{});
    draw_grid(bare);
    EXPECT_TRUE(bare_lines.group("default").lines.empty()) << "a camera without an orthographic projection";
}

TEST_F(Grid, TheRangeSpansTheWholeViewVolumeNearAndFarPlanesIncluded) {
    // The Front view: looking along +Y from 50.5 m in front of the truck, so
    // the depth of the volume runs along world Y.
    camera(Transform::looking_at({0, -50.5f, 1.468f}, {0, 0, 1.468f}, {0, 0, 1}),
           glm::ortho(-3.3f, 3.3f, -2.0f, 2.0f, 0.1f, 200.0f));
    const auto& lines = draw();
    ASSERT_FALSE(lines.empty());
    float lo_x = 1e9f, hi_x = -1e9f, lo_y = 1e9f, hi_y = -1e9f;
    for (const Line& l : lines) {
        for (const glm::vec3& p : {l.a, l.b}) {
            lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
            lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
            EXPECT_EQ(p.z, 0.0f);
        }
    }
    EXPECT_EQ(lo_x, -5.0f);  // floor(−3.3) − 1
    // ceil(3.3) + 1; the camera sits at x = 0, so the range is symmetric.
    EXPECT_EQ(hi_x, 5.0f);
    EXPECT_EQ(lo_y, -52.0f);  // floor(−50.5 + 0.1) − 1
    EXPECT_EQ(hi_y, 151.0f);  // ceil(−50.5 + 200) + 1
}

TEST_F(Grid, TrucksCutInPlanWhateverTheirFloorHeightAndARowLeavesThreePieces) {
    // The trucks cover y from -2 to 2 and from 4 to 8, both across x = 0. The line from -9 to 9
    // therefore leaves [-9, -2], [2, 4] and [8, 9], although the first floor is 1.5 m above the
    // grid.
    scene.truck_set.trucks = {test_scene::truck(0, 0, 1.5f, 2, 4, 2, "raised"),
                              test_scene::truck(0, 6, 0, 2, 4, 2, "behind")};
    top_view();
    std::vector<Line> x0;
    for (const Line& l : draw())
        if (is_x_line(l) && l.a.x == 0.0f) x0.push_back(l);
    ASSERT_EQ(x0.size(), 3u);
    EXPECT_EQ(x0[0].a.y, -9.0f);
    EXPECT_EQ(x0[0].b.y, -2.0f);
    EXPECT_EQ(x0[1].a.y, 2.0f);
    EXPECT_EQ(x0[1].b.y, 4.0f);
    EXPECT_EQ(x0[2].a.y, 8.0f);
    EXPECT_EQ(x0[2].b.y, 9.0f);
    for (const Line& l : x0) EXPECT_EQ(l.a.z, 0.0f);
}

TEST(SplitGridLine, PiecesOutsideTheTrucksSpan) {
    // A truck 4 m long centred on y = 1: its span along Y is [−1, 3].
    const auto t = test_scene::truck(7, 1, 2, 2, 4, 2);
    struct Row {
        const char* what;
        GridSegment segment;
        std::vector<GridSegment> pieces;
    };
    // Ends that merely touch the span do not count as covered, and no zero-length piece is left
    // over: [-1, 6] gives only [3, 6], without a [-1, -1] in front.
    const Row rows[] = {
        {"across", {-5, 5}, {{-5, -1}, {3, 5}}},
        {"wholly covered", {-1, 3}, {}},
        {"inside", {0, 2}, {}},
        {"touching the start", {-4, -1}, {{-4, -1}}},
        {"touching the end", {3, 6}, {{3, 6}}},
        {"clear of it", {4, 6}, {{4, 6}}},
        {"from inside outwards", {1, 6}, {{3, 6}}},
        {"from outside inwards", {-6, 0}, {{-6, -1}}},
        {"starting with it", {-1, 6}, {{3, 6}}},
    };
    for (const auto& row : rows) {
        // The function gets the segment and its direction but not the line's own position, so its
        // caller must first find out whether the line passes under the truck at all.
        const GridPieces got = split_grid_line(row.segment, t, GridAxis::Y);
        ASSERT_EQ(got.count, row.pieces.size()) << row.what;
        for (std::size_t i = 0; i < got.count; ++i) EXPECT_EQ(got.pieces[i], row.pieces[i]) << row.what;
    }
    // Along X the span is the width: [6, 8].
    const GridPieces across = split_grid_line({0, 10}, t, GridAxis::X);
    ASSERT_EQ(across.count, 2u);
    EXPECT_EQ(across.pieces[0], (GridSegment{0, 6}));
    EXPECT_EQ(across.pieces[1], (GridSegment{8, 10}));
}

TEST_F(Grid, AtTheWidestZoomOnlyLinesAtLeastAPixelApartAreDrawn) {
    // The camera's widest zoom: 4 m at scale 1 times 10000, seen isometric.
    world.insert_resource(engine::Window{});
    const Entity cam = camera(
        Transform::looking_at(glm::vec3(0.57735026f, -0.57735026f, 0.57735026f) * 50.0f, glm::vec3(0), {0, 0, 1}),
        glm::mat4(1.0f));
    auto& ortho = *world.get<engine::OrthographicCamera>(cam);
    ortho.vertical_extent = 4.0f;
    ortho.scale = 10000.0f;
    ortho.near_plane = 0.1f;
    ortho.far_plane = 200.0f;
    engine::update_cameras(world);

    const auto& lines = draw();
    // The view is 4 m × 10000 = 40000 m high on 800 pixels, so one pixel covers 50 m.
    const double metres_per_pixel = 40000.0 / 800.0;
    std::set<float> xs, ys;
    for (const Line& l : lines) (is_x_line(l) ? xs : ys).insert(is_x_line(l) ? l.a.x : l.a.y);
    ASSERT_GE(xs.size(), 2u);
    // The set merges the pieces of cut lines and sorts them, so its first two entries are
    // neighbouring lines. Strides are powers of five, hence 125 m here: 25 is below 50, and 250
    // would be the limit.
    const float step = *std::next(xs.begin()) - *xs.begin();
    EXPECT_GE(step, metres_per_pixel);
    EXPECT_LT(step, 5 * metres_per_pixel) << "no coarser than it must be";
    // Lines stay on multiples of the stride instead of starting at the edge of the range, which
    // also keeps zero, and so both axes, among them.
    for (float x : xs) EXPECT_EQ(std::fmod(x, step), 0.0f) << x;
    EXPECT_TRUE(xs.count(0.0f) && ys.count(0.0f)) << "the axes stay";
    EXPECT_LT(lines.size(), 2000u);
    for (const Line& l : lines) {
        const bool x_line = is_x_line(l);
        if ((x_line ? l.a.x : l.a.y) != 0.0f) {
            EXPECT_EQ(l.srgba, kMajorDark) << "every drawn line is a fifth one";
        }
    }

    // The first argument is the metres per pixel, and the result is the smallest power of five not
    // below it: 1.01 gives 5, and 50 gives 125.
    EXPECT_EQ(grid_stride(0.0, 100), 1);
    EXPECT_EQ(grid_stride(1.0, 100), 1);
    EXPECT_EQ(grid_stride(1.01, 100), 5);
    EXPECT_EQ(grid_stride(50.0, 100), 125);
    const std::int64_t absurd = 2'000'000'000;  // a volume of absurd depth
    // At 0.001 m per pixel the spacing alone would allow a stride of 1 and two billion lines. The
    // second argument, the length of the range, raises the stride until the count fits the limit.
    EXPECT_LE(absurd / grid_stride(0.001, absurd) + 2, kMaxGridLinesPerPass);
}

TEST_F(Grid, AProjectionThatIsNotFiniteDrawsNothing) {
    // A zero matrix has determinant 0 and no finite inverse, so no range can be worked out from
    // it.
    camera(Transform{}, glm::mat4(0.0f));
    EXPECT_TRUE(draw().empty());
}

}  // namespace startup_scene_test
