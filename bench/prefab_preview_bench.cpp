// The prefab preview repaints every frame while it turns: faces, projection,
// sort and painting of a prefab of N cases, in a bare GUI context, and the
// same without the painting. Flightcases on casters are the heaviest case
// (62 faces each); every fifth case is another model.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "engine/gui.hpp"
#include "kit/theme.hpp"
#include "library/libraries.hpp"
#include "library/prefab_editor.hpp"
#include "support/painted_text.hpp"

namespace {

libraries::Prefab bench_prefab(int cases) {
    libraries::Prefab prefab{"Bench", "", {}};
    for (int i = 0; i < cases; ++i) {
        case_::CaseRecord c = case_::default_case_record();
        c.tipped = i % 7 == 0;
        c.model = i % 5 == 4 ? static_cast<case_::CaseModel>(1 + (i / 5) % 4) : case_::kFlightcase;
        c.colour = static_cast<case_::CaseColour>(i % case_::kColourCount);
        // Rows of 4 cases, 10 rows to a layer.
        const int column = i % 4, row = i / 4 % 10, layer = i / 40;
        c.position = {0.7f * static_cast<float>(column), 1.3f * static_cast<float>(row),
                      1.0f * static_cast<float>(layer)};
        prefab.cases.push_back(c);
    }
    return prefab;
}

void BM_PrefabPreviewFrame(benchmark::State& state) {
    ImGuiContext* context = harness::create_bare_gui_context(1280.0f, 800.0f);
    // As the OpenGL renderer does: large meshes split into 16-bit chunks.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    engine::GuiState gui;
    const libraries::Prefab prefab = bench_prefab(static_cast<int>(state.range(0)));
    float yaw = 0.6f, pitch = 0.5f;
    bool auto_turn = true;
    const theme::Palette& palette = theme::palette(true);
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000.0f, 700.0f));
        ImGui::Begin("preview", nullptr, ImGuiWindowFlags_NoDecoration);
        prefab_editor::draw_prefab_preview(gui, prefab, 700.0f, {yaw, pitch, auto_turn, false}, palette);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["cases"] = static_cast<double>(state.range(0));
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_PrefabPreviewFrame)->Arg(3)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_PrefabPreviewGeometry(benchmark::State& state) {
    const libraries::Prefab prefab = bench_prefab(static_cast<int>(state.range(0)));
    prefab_editor::PreviewFaces faces;
    prefab_editor::PreviewPicture picture;
    float yaw = 0.6f;
    for (auto _ : state) {
        prefab_editor::build_prefab_faces(prefab, faces);
        const auto fit = prefab_editor::fit_preview(prefab, faces, {1000.0f, 636.0f});
        prefab_editor::project_preview(faces, prefab_editor::preview_camera(yaw, 0.5f), fit, {500.0f, 318.0f}, picture);
        yaw += 0.006f;
        benchmark::DoNotOptimize(picture.polygons.data());
    }
    state.counters["faces"] = static_cast<double>(faces.faces.size());
    state.counters["painted"] = static_cast<double>(picture.polygons.size());
}
BENCHMARK(BM_PrefabPreviewGeometry)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
