// One frame of the 3D view's CPU work with a loaded pack: the mirror systems,
// transform propagation, the camera update, the floor grid and building the
// renderer's draw lists, for 100, 1,000 and 5,000 placed cases; and the floor
// grid alone at the camera's widest zoom, with and without its pixel bound.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

#include "engine/draw_list.hpp"
#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "kit/theme.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"
#include "scene/camera.hpp"
#include "scene/scene_mirror.hpp"
#include "scene/startup_scene.hpp"
#include "scene/view.hpp"

namespace {

using namespace engine;

// Isometric, as the camera starts; its scale at 1 shows 4 m top to bottom.
constexpr float kExtentAtScaleOne = 4.0f;
constexpr float kWidestScale = 10000.0f;

struct Pack {
    World world;
    MeshCache<std::optional<Bounds>> bounds;
    FrameLists lists;
    BoundsLookup lookup;
    Entity camera_entity;

    // `cases` cases of all five models in rows, 0.6 m apart, spread over as
    // many megacube trucks as it takes (about 400 a truck, four high).
    Pack(int cases, float scale) {
        case_::CaseScene scene = case_::default_scene();
        const int per_truck = 4 * 22 * 4;  // across × along × high
        const int trucks = (cases + per_truck - 1) / per_truck;
        for (int t = 1; t < trucks; ++t) scene.truck_set.trucks.push_back(scene.truck_set.trucks[0]);
        truck::rearrange_all_trucks(scene);
        for (int i = 0; i < cases; ++i) {
            const auto& tr = scene.truck_set.trucks[static_cast<std::size_t>(i / per_truck)];
            const int k = i % per_truck;
            case_::CaseRecord r = case_::default_case_record();
            r.tipped = false;
            r.width = r.depth = r.height = 0.55f;
            r.model = static_cast<case_::CaseModel>(i % 5);
            r.colour = static_cast<case_::CaseColour>(i % 10);
            // Rows of 4 cases, 22 rows to a layer.
            const int column = k % 4, row = k / 4 % 22, layer = k / 88;
            r.position = {tr.x - tr.width * 0.5f + 0.3f + 0.6f * static_cast<float>(column),
                          tr.y - tr.length * 0.5f + 0.3f + 0.6f * static_cast<float>(row),
                          0.6f * static_cast<float>(layer)};
            scene.placed.push_back(r);
        }
        world.insert_resource(std::move(scene));
        world.insert_resource(view::ViewSettings{});
        world.insert_resource(theme::Theme{});
        world.insert_resource(snapped_move::SnappedMove{});
        world.insert_resource(Window{});
        world.insert_resource(LineGroups{}).group(kSelectionOutline);

        camera_entity = world.spawn();
        world.insert(camera_entity, camera::CadCamera{});
        const Transform pose =
            Transform::looking_at(glm::vec3(0.57735026f, -0.57735026f, 0.57735026f) * 50.0f, glm::vec3(0), {0, 0, 1});
        world.insert(camera_entity, pose);
        world.insert(camera_entity, GlobalTransform{pose.matrix()});
        OrthographicCamera ortho;
        ortho.vertical_extent = kExtentAtScaleOne;
        ortho.scale = scale;
        ortho.near_plane = 0.1f;
        ortho.far_plane = 200.0f;
        world.insert(camera_entity, ortho);

        setup(world);
        world.commands().apply();
        lookup = [this](const MeshHandle& h) -> const Bounds* {
            auto& b = bounds.find_or_make(h, mesh_bounds, [](auto&) {});
            return b ? &*b : nullptr;
        };
        frame();  // the first pass builds what start-up left to it
    }

    void frame() {
        world.resource<LineGroups>().clear_lines();
        scene::sync_surfaces(world);
        scene::sync_meshes(world);
        scene::sync_wireframe(world);
        world.commands().apply();
        propagate_transforms(world);
        update_cameras(world);
        draw_grid(world);
        build_frame(world, {1280, 800}, lookup, lists);
    }
};

void BM_Frame(benchmark::State& state) {
    Pack pack(static_cast<int>(state.range(0)), 10.0f);
    for (auto _ : state) {
        pack.frame();
        benchmark::DoNotOptimize(pack.lists.opaque.data());
    }
    state.counters["meshes"] = static_cast<double>(pack.lists.opaque.size() + pack.lists.blended.size());
    const std::size_t lines = pack.lists.line_vertices.size() / 4;
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same frame, zoomed out as far as the camera goes.
void BM_FrameAtWidestZoom(benchmark::State& state) {
    Pack pack(static_cast<int>(state.range(0)), kWidestScale);
    for (auto _ : state) {
        pack.frame();
        benchmark::DoNotOptimize(pack.lists.line_vertices.data());
    }
    const std::size_t lines = pack.lists.line_vertices.size() / 4;
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_FrameAtWidestZoom)->Arg(1000)->Unit(benchmark::kMillisecond);

// The grid alone at the widest zoom: its lines and their quads.
void BM_GridAtWidestZoom(benchmark::State& state) {
    Pack pack(0, kWidestScale);
    auto& groups = pack.world.resource<LineGroups>();
    for (auto _ : state) {
        groups.clear_lines();
        draw_grid(pack.world);
        build_frame(pack.world, {1280, 800}, pack.lookup, pack.lists);
        benchmark::DoNotOptimize(pack.lists.line_vertices.data());
    }
    state.counters["lines"] = static_cast<double>(groups.group("default").lines.size());
}
BENCHMARK(BM_GridAtWidestZoom)->Unit(benchmark::kMillisecond);

// What the grid would cost at the widest zoom with a line at every metre of
// the range the view volume spans (no pixel bound): the same range, every
// line whole.
void BM_GridAtWidestZoomEveryMetre(benchmark::State& state) {
    Pack pack(0, kWidestScale);
    pack.frame();
    auto& groups = pack.world.resource<LineGroups>();
    float lo_x = 1e30f, hi_x = -1e30f, lo_y = 1e30f, hi_y = -1e30f;
    for (const Line& l : groups.group("default").lines)
        for (const glm::vec3& p : {l.a, l.b}) {
            lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
            lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
        }
    for (auto _ : state) {
        groups.clear_lines();
        auto& lines = groups.group("default").lines;
        for (float x = lo_x; x <= hi_x; x += 1.0f) lines.push_back({{x, lo_y, 0}, {x, hi_y, 0}, glm::vec4(0.3f)});
        for (float y = lo_y; y <= hi_y; y += 1.0f) lines.push_back({{lo_x, y, 0}, {hi_x, y, 0}, glm::vec4(0.3f)});
        build_frame(pack.world, {1280, 800}, pack.lookup, pack.lists);
        benchmark::DoNotOptimize(pack.lists.line_vertices.data());
    }
    state.counters["lines"] = static_cast<double>(groups.group("default").lines.size());
}
BENCHMARK(BM_GridAtWidestZoomEveryMetre)->Unit(benchmark::kMillisecond);

}  // namespace
