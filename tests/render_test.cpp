// The renderer's CPU half: the draw lists built from the world (what is drawn,
// in which order, with which camera and lights), the mesh batches kept from
// frame to frame, line quads with their width, caps and depth bias, the
// per-mesh upload cache, and the render-data helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/draw_list.hpp"
#include "engine/mesh_batches.hpp"
#include "engine/render.hpp"
#include "engine/world.hpp"

namespace render_test {

using namespace engine;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- render-data helpers

TEST(BoxMesh, EveryTriangleFacesOutwardsAndTheBoxHasTheGivenSize) {
    const glm::vec3 size{2.0f, 4.0f, 0.5f};
    const MeshData box = box_mesh(size);
    ASSERT_EQ(box.positions.size(), 36u);
    ASSERT_EQ(box.normals.size(), 36u);
    for (std::size_t i = 0; i < 36; i += 3) {
        const glm::vec3 a = box.positions[i], b = box.positions[i + 1], c = box.positions[i + 2];
        const glm::vec3 n = box.normals[i];
        EXPECT_EQ(n, box.normals[i + 1]);
        EXPECT_EQ(n, box.normals[i + 2]);
        // Counter-clockwise seen from outside: the winding's normal is the
        // stored normal, and both point away from the centre.
        EXPECT_GT(glm::dot(glm::cross(b - a, c - a), n), 0.0f) << "triangle " << i / 3;
        EXPECT_GT(glm::dot((a + b + c) / 3.0f, n), 0.0f) << "triangle " << i / 3;
    }
    const auto bounds = mesh_bounds(box);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->min, -0.5f * size);
    EXPECT_EQ(bounds->max, 0.5f * size);
}

TEST(LookingAt, ForwardPointsAtTheTargetWithUpOnScreen) {
    struct Case {
        glm::vec3 eye, target, up;
        glm::vec3 forward;  // expected; up checked separately
    };
    const Case cases[] = {
        {{4, -6, 8}, {0, 0, 0}, {0, 0, 1}, glm::normalize(glm::vec3(-4, 6, -8))},
        {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        // Up along the view: some perpendicular up is chosen.
        {{0, 0, 10}, {0, 0, 0}, {0, 0, 1}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        const Transform t = Transform::looking_at(c.eye, c.target, c.up);
        const GlobalTransform g{t.matrix()};
        EXPECT_EQ(g.translation(), c.eye);
        EXPECT_NEAR(glm::distance(g.forward(), c.forward), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(g.back(), -c.forward), 0.0f, 1e-5f);
        const glm::vec3 screen_up = glm::normalize(glm::vec3(g.matrix[1]));
        EXPECT_NEAR(glm::dot(screen_up, g.forward()), 0.0f, 1e-5f);
        if (std::abs(glm::dot(glm::normalize(c.up), c.forward)) < 0.99f) {
            EXPECT_GT(glm::dot(screen_up, c.up), 0.0f);
        }
    }
    // Nowhere to look: no turn at all, and nothing that is not a number.
    const Transform still = Transform::looking_at({1, 2, 3}, {1, 2, 3}, {0, 0, 1});
    EXPECT_EQ(still.rotation, glm::quat(1, 0, 0, 0));
}

// ---- the per-mesh cache

struct Upload {
    int serial = 0;
};

TEST(MeshCache, UploadsEachMeshOnceAndDropsThoseNoHandleHolds) {
    MeshCache<Upload> cache;
    int made = 0, dropped = 0;
    auto make = [&](const MeshData&) { return Upload{++made}; };
    auto drop = [&](Upload&) { ++dropped; };

    auto a = std::make_shared<const MeshData>(box_mesh(glm::vec3(1.0f)));
    auto b = std::make_shared<const MeshData>(box_mesh(glm::vec3(2.0f)));
    MeshHandle a_again = a;  // a second entity sharing the mesh
    EXPECT_EQ(cache.find_or_make(a, make, drop).serial, 1);
    EXPECT_EQ(cache.find_or_make(b, make, drop).serial, 2);
    EXPECT_EQ(cache.find_or_make(a_again, make, drop).serial, 1);
    EXPECT_EQ(made, 2);

    a.reset();
    cache.prune(drop);
    EXPECT_EQ(cache.size(), 2u) << "still held by the second entity";
    a_again.reset();
    cache.prune(drop);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(cache.find(b.get())->serial, 2);
}

TEST(MeshCache, NewMeshAtTheAddressOfAGoneOneIsUploadedAnew) {
    // Two meshes at one address, one after the other, as an allocator reusing
    // freed memory gives them.
    static const MeshData storage = box_mesh(glm::vec3(1.0f));
    MeshCache<Upload> cache;
    int made = 0, dropped = 0;
    auto make = [&](const MeshData&) { return Upload{++made}; };
    auto drop = [&](Upload&) { ++dropped; };

    MeshHandle first(&storage, [](const MeshData*) {});
    EXPECT_EQ(cache.find_or_make(first, make, drop).serial, 1);
    first.reset();  // gone before any prune
    EXPECT_EQ(cache.find(&storage), nullptr);

    MeshHandle second(&storage, [](const MeshData*) {});
    EXPECT_EQ(cache.find_or_make(second, make, drop).serial, 2);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(MeshBounds, CountOnlyWholeTrianglesAndFinitePositions) {
    MeshData m;
    EXPECT_FALSE(mesh_bounds(m));
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {9, 9, 9}};  // the fourth makes no triangle
    EXPECT_EQ(triangle_vertex_count(m), 3u);
    EXPECT_EQ(*mesh_bounds(m), (Bounds{{0, 0, 0}, {1, 2, 0}}));
    m.positions = {{kNaN, 0, 0}, {1, 0, 0}, {0, -2, 3}};
    EXPECT_EQ(*mesh_bounds(m), (Bounds{{0, -2, 0}, {1, 0, 3}}));
    m.positions = {{kNaN, 0, 0}, {0, kNaN, 0}, {0, 0, kNaN}};
    EXPECT_FALSE(mesh_bounds(m));
}

// ---- line quads

constexpr glm::vec2 kFramebuffer{800.0f, 600.0f};

glm::vec2 to_pixels(glm::vec4 clip) { return glm::vec2(clip) / clip.w * (0.5f * kFramebuffer); }

// Depth (z/w) of the quad's plane at a screen point, by barycentric weights
// over its first triangle (the quad is planar in screen and depth).
float quad_depth_at(const std::array<glm::vec4, 4>& q, glm::vec2 p) {
    const glm::vec2 a = to_pixels(q[0]), b = to_pixels(q[1]), c = to_pixels(q[2]);
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const float wb = ((p.x - a.x) * (c.y - a.y) - (c.x - a.x) * (p.y - a.y)) / area;
    const float wc = ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y)) / area;
    const float wa = 1.0f - wb - wc;
    return wa * q[0].z / q[0].w + wb * q[1].z / q[1].w + wc * q[2].z / q[2].w;
}

TEST(ExpandLine, QuadIsTheLineWidthAcrossWithSquareCaps) {
    // From pixel (-100, 0) to (100, 0) at depths -0.5 and 0.3.
    const glm::vec4 a{-100.0f / 400.0f, 0.0f, -0.5f, 1.0f};
    const glm::vec4 b{100.0f / 400.0f, 0.0f, 0.3f, 1.0f};
    const auto q = expand_line(a, b, 4.0f, kFramebuffer, 0.0f);
    ASSERT_TRUE(q);
    EXPECT_NEAR(glm::distance(to_pixels((*q)[0]), glm::vec2(-102, -2)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(to_pixels((*q)[1]), glm::vec2(-102, 2)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(to_pixels((*q)[2]), glm::vec2(102, -2)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(to_pixels((*q)[3]), glm::vec2(102, 2)), 0.0f, 1e-3f);
    // The caps carry the depth on: at the true ends it is the ends' depth.
    EXPECT_NEAR(quad_depth_at(*q, {-100, 0}), -0.5f, 1e-5f);
    EXPECT_NEAR(quad_depth_at(*q, {100, 1}), 0.3f, 1e-5f);
}

TEST(ExpandLine, DiagonalLineKeepsItsWidthInPixels) {
    const glm::vec4 a{0.0f, 0.0f, 0.0f, 1.0f};
    const glm::vec4 b{300.0f / 400.0f, 300.0f / 300.0f, 0.0f, 1.0f};  // (300, 300) px
    const auto q = expand_line(a, b, 6.0f, kFramebuffer, 0.0f);
    ASSERT_TRUE(q);
    EXPECT_NEAR(glm::distance(to_pixels((*q)[0]), to_pixels((*q)[1])), 6.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(to_pixels((*q)[0]), to_pixels((*q)[2])), std::sqrt(2.0f) * 300.0f + 6.0f, 1e-2f);
}

TEST(ExpandLine, LineSeenEndOnIsASquareAtItsNearerDepth) {
    const auto q = expand_line({0.1f, 0.1f, 0.4f, 1.0f}, {0.1f, 0.1f, -0.2f, 1.0f}, 4.0f, kFramebuffer, 0.0f);
    ASSERT_TRUE(q);
    EXPECT_NEAR(glm::distance(to_pixels((*q)[0]), to_pixels((*q)[1])), 4.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(to_pixels((*q)[0]), to_pixels((*q)[2])), 4.0f, 1e-3f);
    for (const auto& c : *q) EXPECT_FLOAT_EQ(c.z, -0.2f);
}

TEST(ExpandLine, NothingForLinesThatCannotBeDrawn) {
    const glm::vec4 ok{0, 0, 0, 1};
    EXPECT_FALSE(expand_line({kNaN, 0, 0, 1}, ok, 2.0f, kFramebuffer, 0.0f));
    EXPECT_FALSE(expand_line(ok, ok, 2.0f, {0.0f, 600.0f}, 0.0f));
    EXPECT_FALSE(expand_line({0, 0, 0, -1}, {1, 0, 0, -2}, 2.0f, kFramebuffer, 0.0f)) << "wholly behind the eye";
    // Half behind the eye: cut where w becomes positive, so nothing is divided by w <= 0.
    const auto cut = expand_line({0, 0, 0, -1}, {0.5f, 0, 0, 1}, 2.0f, kFramebuffer, 0.0f);
    ASSERT_TRUE(cut);
    for (const auto& c : *cut) {
        EXPECT_GT(c.w, 0.0f);
        EXPECT_TRUE(std::isfinite(c.x));
    }
}

TEST(DepthBias, MovesDepthTheFractionOfTheWayToTheNearOrFarPlane) {
    struct Case {
        float bias, z, expected;
    };
    const Case cases[] = {
        {0.0f, 0.2f, 0.2f},   {-1.0f, 0.2f, -1.0f},         {1.0f, 0.2f, 1.0f},
        {-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f},           {-3.0f, 0.2f, -1.0f},  // clamped to -1
        {kNaN, 0.2f, 0.2f},   {-0.0001f, -0.5f, -0.50005f},
    };
    for (const auto& c : cases) {
        // At w = 2 the same, in clip units: the bias is applied in clip space.
        const glm::vec4 biased = apply_depth_bias({0.3f, 0.4f, 2.0f * c.z, 2.0f}, c.bias);
        EXPECT_NEAR(biased.z / biased.w, c.expected, 1e-6f) << "bias " << c.bias << " z " << c.z;
        EXPECT_EQ(biased.x, 0.3f);
        EXPECT_EQ(biased.w, 2.0f);
    }
}

TEST(PackRgba8, RoundsAndClampsEachChannel) {
    EXPECT_EQ(pack_rgba8({0.0f, 1.0f, 0.5f, 0.12f}), (std::array<std::uint8_t, 4>{0, 255, 128, 31}));
    EXPECT_EQ(pack_rgba8({-1.0f, 2.0f, kNaN, 1.0f}), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
}

TEST(ClipVolume, BoxesWhollyOutsideAreCulledOthersKept) {
    const glm::mat4 ortho = glm::ortho(-10.0f, 10.0f, -5.0f, 5.0f, 0.1f, 100.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 50), glm::vec3(0), glm::vec3(0, 1, 0));
    const Bounds unit{glm::vec3(-0.5f), glm::vec3(0.5f)};
    auto at = [&](glm::vec3 p, glm::vec3 scale = glm::vec3(1.0f)) {
        return ortho * view * glm::scale(glm::translate(glm::mat4(1.0f), p), scale);
    };
    EXPECT_FALSE(outside_clip_volume(unit, at({0, 0, 0})));
    EXPECT_FALSE(outside_clip_volume(unit, at({10.4f, 0, 0}))) << "straddles the right edge";
    EXPECT_TRUE(outside_clip_volume(unit, at({10.6f, 0, 0})));
    EXPECT_TRUE(outside_clip_volume(unit, at({0, -5.6f, 0})));
    EXPECT_TRUE(outside_clip_volume(unit, at({0, 0, 51.0f}))) << "behind the camera";
    EXPECT_FALSE(outside_clip_volume(unit, at({12.0f, 0, 0}, {5, 1, 1}))) << "its scale reaches in";
    const glm::mat4 perspective = glm::perspective(1.0f, 1.0f, 0.1f, 100.0f);
    EXPECT_FALSE(outside_clip_volume(unit, perspective * glm::translate(glm::mat4(1.0f), {1000, 0, 0})));
    EXPECT_FALSE(outside_clip_volume(Bounds{glm::vec3(kNaN), glm::vec3(0.5f)}, at({100, 0, 0})));
}

// ---- the frame's draw lists

// A world with a camera at (0, -20, 0) looking along +Y with +Z up, showing
// 20 × 10 m, and bounds looked up from the mesh data as the GPU cache does.
class Frame : public ::testing::Test {
protected:
    World world;
    FrameLists lists;
    MeshHandle unit = std::make_shared<const MeshData>(box_mesh(glm::vec3(1.0f)));
    MeshCache<std::optional<Bounds>> bounds;
    int lookups = 0;

    Frame() {
        world.insert_resource(LineGroups{});
        camera = world.spawn();
        world.insert(camera, GlobalTransform{Transform::looking_at({0, -20, 0}, {0, 0, 0}, {0, 0, 1}).matrix()});
        OrthographicCamera cam;
        cam.projection = glm::ortho(-10.0f, 10.0f, -5.0f, 5.0f, 0.1f, 200.0f);
        world.insert(camera, cam);
    }

    Entity box(glm::vec3 at, StandardMaterial material = {}) {
        Entity e = world.spawn();
        world.insert(e, Mesh{unit});
        world.insert(e, material);
        world.insert(e, GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
        return e;
    }

    void build(glm::ivec2 framebuffer = {800, 400}) {
        build_frame(
            world, framebuffer,
            [&](const MeshHandle& h) -> const Bounds* {
                ++lookups;
                auto& b = bounds.find_or_make(h, mesh_bounds, [](auto&) {});
                return b ? &*b : nullptr;
            },
            lists);
    }

    Entity camera;
};

StandardMaterial blended(float alpha) {
    StandardMaterial m;
    m.base_colour = {1, 1, 1, alpha};
    m.alpha_mode = AlphaMode::Blend;
    return m;
}

TEST(EmptyWorld, OnlyTheClearColour) {
    World world;
    FrameLists lists;
    lists.opaque.push_back({});  // left over from an earlier frame
    build_frame(
        world, {800, 600}, [](const MeshHandle&) { return nullptr; }, lists);
    EXPECT_FALSE(lists.camera);
    EXPECT_TRUE(lists.opaque.empty());
    EXPECT_TRUE(lists.line_vertices.empty());
    EXPECT_EQ(lists.clear, glm::vec3(0.1f));

    world.insert_resource(ClearColour{{0.2f, 0.3f, 0.4f}});
    build_frame(
        world, {800, 600}, [](const MeshHandle&) { return nullptr; }, lists);
    EXPECT_EQ(lists.clear, glm::vec3(0.2f, 0.3f, 0.4f));
}

TEST_F(Frame, ViewIsTheInverseOfTheCameraTransform) {
    build();
    ASSERT_TRUE(lists.camera);
    const glm::vec4 origin_in_view = lists.camera->view * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(origin_in_view.z, -20.0f, 1e-4f) << "the origin lies 20 m ahead, along -Z";
    const glm::vec4 up = lists.camera->view_projection * glm::vec4(0, 0, 5, 1);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f) << "world +Z is screen up, 5 m is the top edge";
}

TEST_F(Frame, MeshesSplitByAlphaModeWithHiddenAndIncompleteEntitiesLeftOut) {
    const Entity opaque = box({0, 0, 0});
    world.insert(box({1, 0, 0}), Visibility::Hidden);
    world.insert(box({2, 0, 0}), Visibility::Inherited);
    box({3, 0, 0}, blended(0.5f));
    world.remove<StandardMaterial>(box({4, 0, 0}));  // a mesh without material
    world.insert(box({5, 0, 0}), Mesh{});            // no mesh data
    world.insert(box({6, 0, 0}), GlobalTransform{glm::mat4(kNaN)});
    world.insert(box({7, 0, 0}), Mesh{std::make_shared<const MeshData>()});  // nothing to draw

    build();
    ASSERT_EQ(lists.opaque.size(), 2u);
    EXPECT_EQ(lists.opaque[0].mesh, unit.get());
    EXPECT_EQ(lists.opaque[0].model, world.get<GlobalTransform>(opaque)->matrix);
    EXPECT_EQ(lists.opaque[1].model[3], glm::vec4(2, 0, 0, 1));
    ASSERT_EQ(lists.blended.size(), 1u);
    EXPECT_EQ(lists.blended[0].material.base_colour.a, 0.5f);
}

TEST_F(Frame, BlendedMeshesComeFarthestFirst) {
    // Camera looks along +Y: larger y is farther.
    box({0, 5, 0}, blended(0.1f));
    box({0, 30, 0}, blended(0.2f));
    box({0, -5, 0}, blended(0.3f));
    box({0, 12, 0}, blended(0.4f));
    build();
    std::vector<float> alphas;
    for (const auto& d : lists.blended) alphas.push_back(d.material.base_colour.a);
    EXPECT_EQ(alphas, (std::vector<float>{0.2f, 0.4f, 0.1f, 0.3f}));
    for (std::size_t i = 1; i < lists.blended.size(); ++i)
        EXPECT_LE(lists.blended[i - 1].view_depth, lists.blended[i].view_depth);
}

TEST_F(Frame, MeshesOutsideTheViewAreNotDrawnAndBoundsAreLookedUpPerEntity) {
    box({0, 0, 0});
    box({30, 0, 0});   // beyond the right edge (x ≤ 10)
    box({0, 0, -7});   // below the bottom edge
    box({0, 300, 0});  // beyond the far plane
    build();
    EXPECT_EQ(lists.opaque.size(), 1u);
    EXPECT_EQ(lookups, 4);
    EXPECT_EQ(bounds.size(), 1u) << "one shared mesh";
}

TEST_F(Frame, LowestEntityIndexIsTheCamera) {
    // A second camera spawned later, looking the other way: ignored.
    const Entity other = world.spawn();
    world.insert(other, GlobalTransform{Transform::looking_at({0, 20, 0}, {0, 0, 0}, {0, 0, 1}).matrix()});
    world.insert(other, OrthographicCamera{});
    build();
    ASSERT_TRUE(lists.camera);
    EXPECT_NEAR((lists.camera->view * glm::vec4(0, 10, 0, 1)).z, -30.0f, 1e-4f);
}

TEST_F(Frame, LightsShineAlongTheirForwardAxisScaledToTheirUnits) {
    world.insert_resource(AmbientLight{{1.0f, 0.5f, 1.0f}, 350.0f});
    auto light = [&](glm::vec3 at, float lux) {
        Entity e = world.spawn();
        world.insert(e, DirectionalLight{glm::vec3(1.0f), lux});
        world.insert(e, GlobalTransform{Transform::looking_at(at, {0, 0, 0}, {0, 0, 1}).matrix()});
    };
    light({4, -6, 8}, 6000.0f);
    light({0, 0, 5}, 0.0f);  // gives no light: left out
    for (int i = 0; i < 10; ++i) light({1, 0, 5}, 100.0f);
    build();
    EXPECT_NEAR(glm::distance(lists.ambient, glm::vec3(0.35f, 0.175f, 0.35f)), 0.0f, 1e-6f);
    ASSERT_EQ(lists.lights.size(), kMaxDirectionalLights);
    EXPECT_NEAR(glm::distance(lists.lights[0].direction, glm::normalize(glm::vec3(-4, 6, -8))), 0.0f, 1e-5f);
    EXPECT_NEAR(lists.lights[0].colour.r, 0.6f, 1e-6f);
}

TEST_F(Frame, NothingWithoutAFramebufferArea) {
    box({0, 0, 0});
    world.resource<LineGroups>().group("default").lines.push_back({{0, 0, 0}, {1, 0, 0}, glm::vec4(1)});
    build({0, 0});
    EXPECT_FALSE(lists.camera);
    EXPECT_TRUE(lists.opaque.empty());
    EXPECT_TRUE(lists.line_vertices.empty());
}

TEST_F(Frame, LinesTakeTheirGroupsWidthInWindowPixelsAndDepthBias) {
    Window window;
    window.scale_factor = 2.0f;
    world.insert_resource(window);
    auto& groups = world.resource<LineGroups>();
    // A line along X at the origin, 1 m = 40 px at 800 px across 20 m.
    groups.group("default").lines.push_back({{-1, 0, 0}, {1, 0, 0}, {1.0f, 0.5f, 0.0f, 0.3f}});
    auto& outline = groups.group("SelectionOutline");
    outline.config = {4.0f, -0.0001f};
    outline.lines.push_back({{-1, 0, 0}, {1, 0, 0}, {1, 1, 1, 1}});
    groups.group("empty").config.width = 0.0f;
    groups.group("empty").lines.push_back({{-1, 0, 0}, {1, 0, 0}, {1, 1, 1, 1}});

    build({800, 400});
    ASSERT_EQ(lists.line_vertices.size(), 8u) << "a group of width 0 draws nothing";
    const auto& v = lists.line_vertices;
    auto px = [](const LineVertex& lv) { return glm::vec2(lv.clip) / lv.clip.w * glm::vec2(400.0f, 200.0f); };
    EXPECT_NEAR(glm::distance(px(v[0]), px(v[1])), 4.0f, 1e-3f) << "default width 2 at scale 2";
    EXPECT_NEAR(glm::distance(px(v[4]), px(v[5])), 8.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(px(v[0]), px(v[2])), 80.0f + 4.0f, 1e-2f);
    EXPECT_EQ(v[0].rgba, (std::array<std::uint8_t, 4>{255, 128, 0, 77}));
    // The outline sits a little nearer than the same line in the default group.
    EXPECT_LT(v[4].clip.z / v[4].clip.w, v[0].clip.z / v[0].clip.w);
    EXPECT_GT(v[4].clip.z / v[4].clip.w, v[0].clip.z / v[0].clip.w - 0.001f);
}

// ---- the mesh batches a renderer keeps

// A drawn instance as a renderer draws it: with which mesh and kind of
// material.
struct DrawnInstance {
    const void* mesh = nullptr;
    unsigned kind = 0;
    MeshInstance instance;
    bool operator==(const DrawnInstance&) const = default;
};

// What a renderer that batched only the frame's drawn meshes would draw, in
// order: the opaque ones by mesh and kind of material in the order each
// first comes, each batch in frame order; then the blended ones as listed.
std::vector<DrawnInstance> plainly_batched(const FrameLists& lists) {
    std::vector<std::pair<const void*, unsigned>> order;
    std::vector<std::vector<DrawnInstance>> batches;
    for (const MeshDraw& d : lists.opaque) {
        if (!d.drawn) continue;
        const std::pair<const void*, unsigned> key{d.mesh, batch_kind(d.material, mirrors(d.model))};
        auto at = std::find(order.begin(), order.end(), key);
        if (at == order.end()) {
            order.push_back(key);
            batches.emplace_back();
            at = order.end() - 1;
        }
        batches[static_cast<std::size_t>(at - order.begin())].push_back({key.first, key.second, mesh_instance(d)});
    }
    std::vector<DrawnInstance> out;
    for (const auto& b : batches) out.insert(out.end(), b.begin(), b.end());
    for (const MeshDraw& d : lists.blended)
        out.push_back({d.mesh, batch_kind(d.material, mirrors(d.model)), mesh_instance(d)});
    return out;
}

// What the kept batches draw, in the order a renderer draws them.
std::vector<DrawnInstance> drawn_by(const MeshBatches& kept) {
    std::vector<DrawnInstance> out;
    auto add = [&](const MeshBatch& b) {
        for (const SlotRange& r : b.drawn)
            for (std::size_t s = r.first; s < r.first + r.count; ++s)
                out.push_back({b.mesh, batch_kind(b.material, b.mirrored), kept.instances()[s]});
    };
    for (const std::size_t b : kept.opaque_order()) add(kept.batches()[b]);
    for (std::size_t b = kept.opaque_batches(); b < kept.batches().size(); ++b) add(kept.batches()[b]);
    return out;
}

// Three meshes over a grid of boxes in view, each mesh a batch, and the
// batches brought up to each frame as the renderer does.
class Batches : public Frame {
protected:
    MeshHandle big = std::make_shared<const MeshData>(box_mesh(glm::vec3(0.2f)));
    MeshHandle small = std::make_shared<const MeshData>(box_mesh(glm::vec3(0.1f)));
    std::vector<Entity> boxes;
    MeshBatches kept;

    Batches() {
        lists.list_undrawn = true;
        for (int i = 0; i < 600; ++i) {
            const int column = i % 30, row = i / 30;
            const Entity e =
                box({-9.0f + 0.6f * static_cast<float>(column), 0.0f, -4.5f + 0.45f * static_cast<float>(row)});
            world.insert(e, Mesh{i % 3 == 0 ? unit : i % 3 == 1 ? big : small});
            boxes.push_back(e);
        }
    }

    void frame() {
        build();
        kept.update(
            lists, [](const MeshData* d) -> const void* { return d; }, 1);
    }

    const MeshBatch& batch_of(const MeshHandle& mesh) const {
        for (const MeshBatch& b : kept.batches())
            if (b.mesh == mesh.get()) return b;
        static const MeshBatch none;
        return none;
    }
};

// The view turning away from a few meshes, or back to them, changes which
// slots of their batches are drawn and nothing else: no layout made anew,
// no instance written, the other batches as they were.
TEST_F(Batches, HidingOrShowingAFewMeshesAmongManyChangesOnlyTheDrawnSlotsOfTheirBatches) {
    frame();
    ASSERT_TRUE(kept.relaid());
    ASSERT_EQ(kept.batches().size(), 3u);
    ASSERT_EQ(kept.instances().size(), 600u);
    EXPECT_EQ(drawn_by(kept), plainly_batched(lists));
    const auto instances = kept.instances();
    const auto big_drawn = batch_of(big).drawn;
    const auto small_drawn = batch_of(small).drawn;
    ASSERT_EQ(batch_of(unit).drawn, (std::vector<SlotRange>{{batch_of(unit).first_slot, 200}}));

    // Three unit boxes go out of sight.
    for (const std::size_t i : {30u, 31u * 3u, 597u}) world.insert(boxes[i], Visibility::Hidden);
    frame();
    EXPECT_FALSE(kept.relaid());
    EXPECT_TRUE(kept.written().empty());
    EXPECT_EQ(kept.batches_redrawn(), 1u);
    EXPECT_TRUE(kept.instances() == instances);
    EXPECT_EQ(batch_of(big).drawn, big_drawn);
    EXPECT_EQ(batch_of(small).drawn, small_drawn);
    const std::size_t first = batch_of(unit).first_slot;
    EXPECT_EQ(batch_of(unit).drawn, (std::vector<SlotRange>{{first, 10}, {first + 11, 20}, {first + 32, 167}}));
    EXPECT_EQ(drawn_by(kept), plainly_batched(lists));

    // And come back.
    for (const std::size_t i : {30u, 31u * 3u, 597u}) world.insert(boxes[i], Visibility::Inherited);
    frame();
    EXPECT_FALSE(kept.relaid());
    EXPECT_TRUE(kept.written().empty());
    EXPECT_EQ(kept.batches_redrawn(), 1u);
    EXPECT_EQ(batch_of(unit).drawn, (std::vector<SlotRange>{{first, 200}}));

    // A frame in which nothing changed changes nothing.
    frame();
    EXPECT_FALSE(kept.relaid());
    EXPECT_TRUE(kept.written().empty());
    EXPECT_EQ(kept.batches_redrawn(), 0u);
}

// Whatever changes from frame to frame, the kept batches draw what batching
// the drawn meshes anew would, and every instance they write again is one
// whose draw changed.
TEST_F(Batches, DrawWhatBatchingTheDrawnMeshesAnewWouldAndWriteOnlyChangedInstances) {
    struct Step {
        const char* what;
        std::function<void()> change;
        bool relaid;
    };
    auto look_from = [this](float x) {
        world.insert(camera, GlobalTransform{Transform::looking_at({x, -20, 0}, {x, 0, 0}, {0, 0, 1}).matrix()});
    };
    const Step steps[] = {
        {"hidden", [this] { world.insert(boxes[4], Visibility::Hidden); }, false},
        {"the first of its batch hidden", [this] { world.insert(boxes[0], Visibility::Hidden); }, false},
        {"out of view", [&] { look_from(5.0f); }, false},
        {"moved", [this] { world.get<GlobalTransform>(boxes[40])->matrix[3].z += 0.1f; }, false},
        {"recoloured", [this] { world.get<StandardMaterial>(boxes[41])->base_colour.r = 0.5f; }, false},
        {"mirrored", [this] { world.get<GlobalTransform>(boxes[42])->matrix[0].x = -1.0f; }, true},
        {"given another mesh", [this] { world.insert(boxes[43], Mesh{unit}); }, true},
        {"blended",
         [this] {
             for (const std::size_t i : {50u, 51u, 52u, 80u}) *world.get<StandardMaterial>(boxes[i]) = blended(0.5f);
         },
         true},
        // The farthest now comes first, before meshes of other kinds.
        {"blended ones reordered", [this] { world.get<GlobalTransform>(boxes[80])->matrix[3].y = 8.0f; }, false},
        {"spawned",
         [this] {
             boxes.push_back(box({1, 0, 1}));
         },
         true},
        {"despawned", [this] { world.despawn(boxes[7]); }, true},
        {"everything back in view",
         [&] {
             look_from(0.0f);
             world.insert(boxes[0], Visibility::Inherited);
         },
         false},
    };
    frame();
    for (const Step& step : steps) {
        const auto before = kept.instances();
        step.change();
        frame();
        EXPECT_EQ(kept.relaid(), step.relaid) << step.what;
        EXPECT_TRUE(drawn_by(kept) == plainly_batched(lists)) << step.what;
        if (kept.relaid()) continue;
        std::vector<std::uint8_t> written(kept.instances().size(), 0);
        for (const SlotRange& r : kept.written())
            for (std::size_t s = r.first; s < r.first + r.count; ++s) written[s] = 1;
        ASSERT_EQ(kept.instances().size(), before.size()) << step.what;
        for (std::size_t s = 0; s < before.size(); ++s) {
            if (!written[s]) {
                EXPECT_TRUE(kept.instances()[s] == before[s]) << step.what << ", slot " << s;
            }
        }
    }
}

}  // namespace render_test
