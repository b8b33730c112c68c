// The drawing export of a pack of three trucks with 1,000 cases: the page
// composition (run every frame while the export dialog is open), the PDF
// bytes, and the whole export to a new file.
#include <unistd.h>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "drawing/drawing.hpp"
#include "model/truck.hpp"
#include "support/scene_builders.hpp"

namespace {

// Three megacube trucks, each with a third of the cases in rows of
// 0.6 x 0.6 m stacked three high; every fifth case lies on its back so its
// caster symbols are drawn; load bars on two rails of every truck.
case_::CaseScene three_trucks(std::size_t count) {
    case_::CaseScene scene = case_::default_scene();
    scene.truck_set.trucks.push_back(scene.truck_set.trucks[0]);
    scene.truck_set.trucks.push_back(scene.truck_set.trucks[0]);
    truck::rearrange_all_trucks(scene);
    for (std::size_t i = 0; i < count; ++i) {
        const case_::TruckRecord& t = scene.truck_set.trucks[i % 3];
        const std::size_t k = i / 3;
        const float x = t.x - 0.9f + static_cast<float>(k % 4) * 0.6f;
        const float y = t.y - 6.4f + static_cast<float>(k / 4 % 21) * 0.61f;
        const float z = static_cast<float>(k / 84 % 3) * 0.61f;
        case_::CaseRecord c = test_scene::box(0.6f, 0.6f, 0.6f, x, y, z);
        c.preset_name = "Case " + std::to_string(i);
        c.colour = static_cast<case_::CaseColour>(i % case_::kColourCount);
        c.casters = i % 5 == 0;
        c.tipped = i % 5 == 0;
        scene.placed.push_back(c);
    }
    for (std::uint64_t t = 0; t < 3; ++t) {
        for (std::uint64_t s = 20; s < 200; s += 40) {
            scene.bars.push_back({t, 1, s});
            scene.bars.push_back({t, 2, s});
        }
    }
    return scene;
}

drawing::DrawingExport options() {
    drawing::DrawingExport e;
    e.page = drawing::PageSize::A3;
    e.scale = drawing::DrawingScale::Scale50;
    return e;
}

void BM_ComposePages(benchmark::State& state) {
    const case_::CaseScene scene = three_trucks(1000);
    const drawing::DrawingExport e = options();
    for (auto _ : state) benchmark::DoNotOptimize(drawing::compose_pages(scene, e));
    // How many of the cases landed on a page (case rectangles have a 0.25 mm
    // outline): all of them, or the fixture is wrong.
    std::size_t drawn = 0;
    for (const auto& page : drawing::compose_pages(scene, e)) {
        for (const auto& p : page.primitives) {
            const auto* r = std::get_if<drawing::Rect>(&p);
            drawn += r && r->line_width == 0.25f ? 1 : 0;
        }
    }
    state.counters["cases_drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_ComposePages)->Unit(benchmark::kMillisecond);

void BM_RenderPdf(benchmark::State& state) {
    const auto pages = drawing::compose_pages(three_trucks(1000), options());
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string pdf = drawing::render_pdf(pages, drawing::PageSize::A3);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderPdf)->Unit(benchmark::kMillisecond);

// Composition, rendering and writing a new file, as the Export button does.
void BM_ExportPdf(benchmark::State& state) {
    const case_::CaseScene scene = three_trucks(1000);
    drawing::DrawingExport e = options();
    const auto dir = std::filesystem::temp_directory_path() / ("haulvane_drawing_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::size_t n = 0;
    for (auto _ : state) {
        e.path = (dir / ("drawing" + std::to_string(n++) + ".pdf")).string();
        const auto failure = drawing::export_pdf(e, drawing::compose_pages(scene, e));
        if (failure) state.SkipWithError(failure->c_str());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond);

}  // namespace
