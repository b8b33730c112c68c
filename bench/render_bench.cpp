// The renderer's per-frame CPU work, without GL: building the draw lists for a
// large load (every case a mesh entity, a share of them blended, as a focused
// truck dims the rest) and expanding a frame's lines into screen-space quads.
#include <benchmark/benchmark.h>

#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/draw_list.hpp"
#include "engine/render.hpp"
#include "engine/world.hpp"

namespace {

using namespace engine;

// A camera over a 10 × 10 m floor with `cases` boxes in rows and 12 outline
// edges per box.
struct Scene {
    World world;
    MeshCache<std::optional<Bounds>> bounds;
    FrameLists lists;
    BoundsLookup lookup;

    Scene(int cases, bool with_lines) {
        const Entity cam = world.spawn();
        world.insert(cam, GlobalTransform{Transform::looking_at({30, -40, 30}, {5, 5, 0}, {0, 0, 1}).matrix()});
        OrthographicCamera c;
        c.projection = glm::ortho(-16.0f, 16.0f, -10.0f, 10.0f, 0.1f, 200.0f);
        world.insert(cam, c);
        world.insert_resource(AmbientLight{glm::vec3(1.0f), 350.0f});
        world.insert_resource(Window{});
        auto& groups = world.insert_resource(LineGroups{});
        const Entity light = world.spawn();
        world.insert(light, DirectionalLight{glm::vec3(1.0f), 6000.0f});
        world.insert(light, GlobalTransform{Transform::looking_at({4, -6, 8}, {0, 0, 0}, {0, 0, 1}).matrix()});

        auto unit = std::make_shared<const MeshData>(box_mesh(glm::vec3(1.0f)));
        auto& lines = groups.group("default").lines;
        for (int i = 0; i < cases; ++i) {
            // A cube of cases, 50 to a row and 50 rows to a layer.
            const int column = i % 50, row = i / 50 % 50, layer = i / 2500;
            const glm::vec3 at(static_cast<float>(column) * 0.2f, static_cast<float>(row) * 0.2f,
                               static_cast<float>(layer) * 0.2f);
            const Entity e = world.spawn();
            world.insert(e, Mesh{unit});
            StandardMaterial m;
            m.unlit = true;
            if (i % 5 == 0) {
                m.alpha_mode = AlphaMode::Blend;
                m.base_colour.a = 0.12f;
            }
            world.insert(e, m);
            world.insert(e, GlobalTransform{glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(0.18f))});
            if (!with_lines) continue;
            for (int edge = 0; edge < 12; ++edge) {
                const glm::vec3 d(edge % 3 == 0 ? 0.18f : 0.0f, edge % 3 == 1 ? 0.18f : 0.0f,
                                  edge % 3 == 2 ? 0.18f : 0.0f);
                const int nth = edge / 3;  // which of the four edges along its axis
                const glm::vec3 start = at + 0.015f * static_cast<float>(nth) * glm::vec3(1, 1, 1);
                lines.push_back({start, start + d, glm::vec4(0.6f, 0.7f, 0.75f, 1.0f)});
            }
        }
        lookup = [this](const MeshHandle& h) -> const Bounds* {
            auto& b = bounds.find_or_make(h, mesh_bounds, [](auto&) {});
            return b ? &*b : nullptr;
        };
    }
};

void BM_DrawLists(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        build_frame(scene.world, {2560, 1600}, scene.lookup, scene.lists);
        benchmark::DoNotOptimize(scene.lists.blended.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawLists)->Arg(500)->Arg(5000);

void BM_DrawListsWithOutlines(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        build_frame(scene.world, {2560, 1600}, scene.lookup, scene.lists);
        benchmark::DoNotOptimize(scene.lists.line_vertices.data());
    }
    const std::size_t lines = scene.lists.line_vertices.size() / 4;
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_DrawListsWithOutlines)->Arg(5000);

}  // namespace
