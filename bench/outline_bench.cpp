// The 3D view's lines and names for a large load: the case outlines (every
// model kind, half of the flightcases on casters), the truck outlines with
// their grids, the renderer's expansion of all those lines into quads, and
// the case names on their faces with the glyph-by-glyph occlusion test.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <imgui.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/draw_list.hpp"
#include "engine/render.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"
#include "scene/scene_labels.hpp"
#include "scene/scene_outlines.hpp"
#include "scene/startup_scene.hpp"
#include "scene/view.hpp"

namespace {

// Default trucks in a row, each packed with up to 440 cases of 0.6 × 0.6 ×
// 0.5 m in five layers, every model kind in turn.
case_::CaseScene loaded_scene(int cases) {
    case_::CaseScene scene = case_::default_scene();
    const int trucks = (cases + 439) / 440;
    for (int t = 1; t < trucks; ++t) {
        case_::TruckRecord truck = scene.truck_set.trucks[0];
        truck.name = "Truck " + std::to_string(t + 1);
        scene.truck_set.trucks.push_back(truck);
    }
    truck::rearrange_all_trucks(scene);
    for (int i = 0; i < cases; ++i) {
        const auto& truck = scene.truck_set.trucks[static_cast<std::size_t>(i / 440)];
        const int k = i % 440;
        case_::CaseRecord c;
        c.tipped = false;
        c.width = c.depth = 0.6f;
        c.height = 0.5f;
        c.model = static_cast<case_::CaseModel>(i % 5);
        c.casters = i % 2 == 0;
        c.selected = i % 50 == 0;
        c.preset_name = "Case " + std::to_string(i);
        // Rows of 4 cases, 22 rows to a layer.
        const int column = k % 4, row = k / 4 % 22, layer = k / 88;
        c.position = {truck.x - 0.9f + static_cast<float>(column) * 0.6f,
                      truck.y - 6.5f + static_cast<float>(row) * 0.6f, static_cast<float>(layer) * 0.5f};
        scene.placed.push_back(c);
    }
    return scene;
}

void BM_CaseOutlines(benchmark::State& state) {
    const case_::CaseScene scene = loaded_scene(static_cast<int>(state.range(0)));
    const view::ViewSettings view_settings;
    std::vector<engine::Line> plain, selection;
    for (auto _ : state) {
        plain.clear();
        selection.clear();
        scene::case_outlines(scene, view_settings, true, plain, selection);
        benchmark::DoNotOptimize(plain.data());
    }
    state.counters["lines"] = static_cast<double>(plain.size() + selection.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CaseOutlines)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_TruckOutlines(benchmark::State& state) {
    const case_::CaseScene scene = loaded_scene(static_cast<int>(state.range(0)));
    std::vector<engine::Line> lines;
    for (auto _ : state) {
        lines.clear();
        scene::truck_outlines(scene, true, true, lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["trucks"] = static_cast<double>(scene.truck_set.trucks.size());
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_TruckOutlines)->Arg(5000)->Unit(benchmark::kMicrosecond);

// What a frame's outlines cost the renderer after they are submitted: the
// two systems, then every line expanded into a screen-space quad.
void BM_OutlineFrame(benchmark::State& state) {
    engine::World world;
    world.insert_resource(loaded_scene(static_cast<int>(state.range(0))));
    world.insert_resource(view::ViewSettings{});
    world.insert_resource(engine::Window{});
    auto& groups = world.insert_resource(engine::LineGroups{});
    groups.group(kSelectionOutline).config = {4.0f, -0.0001f};
    const engine::Entity cam = world.spawn();
    world.insert(cam,
                 engine::GlobalTransform{engine::Transform::looking_at({40, -40, 40}, {8, 0, 0}, {0, 0, 1}).matrix()});
    engine::OrthographicCamera c;
    c.projection = glm::ortho(-20.0f, 20.0f, -12.5f, 12.5f, 0.1f, 200.0f);
    world.insert(cam, c);
    engine::FrameLists lists;
    const engine::BoundsLookup no_meshes = [](const engine::MeshHandle&) -> const engine::Bounds* { return nullptr; };
    for (auto _ : state) {
        groups.clear_lines();
        scene::draw_trucks(world);
        scene::draw_cases(world);
        engine::build_frame(world, {2560, 1600}, no_meshes, lists);
        benchmark::DoNotOptimize(lists.line_vertices.data());
    }
    const std::size_t quads = lists.line_vertices.size() / 4;
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_OutlineFrame)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A toolkit context with its built-in font, for the name layout.
struct FontContext {
    ImGuiContext* context = ImGui::CreateContext();
    FontContext() {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~FontContext() { ImGui::DestroyContext(context); }
    const ImFont& font() const { return *ImGui::GetIO().Fonts->Fonts[0]; }
};

void BM_CaseNames(benchmark::State& state) {
    FontContext fonts;
    const case_::CaseScene scene = loaded_scene(static_cast<int>(state.range(0)));
    engine::OrthographicCamera camera;
    camera.viewport_size = {1280.0f, 800.0f};
    camera.projection = glm::ortho(-20.0f, 20.0f, -12.5f, 12.5f, 0.1f, 200.0f);
    const engine::GlobalTransform transform{
        engine::Transform::looking_at({40, -40, 40}, {8, 0, 0}, {0, 0, 1}).matrix()};
    const view::ViewProjector projector(camera, transform);
    std::size_t triangles = 0;
    for (auto _ : state) {
        const auto meshes = scene::case_name_meshes(fonts.font(), scene, projector, transform.back(), true);
        triangles = 0;
        for (const auto& m : meshes) triangles += m.indices.size() / 3;
        benchmark::DoNotOptimize(meshes.data());
    }
    state.counters["visible_triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_CaseNames)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
