// The catalogue at tour scale: a library of 2,000 templates in 40 categories
// and a pack of 5,000 cases (placed and waiting, half of them of library
// kinds). Measured: the rows of one frame built, counted and filtered; and
// a whole headless frame of the assembled program with the catalogue shown,
// with and without a search that opens every matching section.
// Left out: the GPU work of drawing the frame.
#include <string>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "library/catalogue_rows.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"

namespace {

case_::CaseRecord template_case(int i) {
    case_::CaseRecord c = case_::default_case_record();
    c.preset_name = "Case " + std::to_string(i);
    c.category = "Category " + std::to_string(i % 40);
    c.width = 0.4f + 0.01f * static_cast<float>(i % 50);
    c.depth = 0.6f + 0.01f * static_cast<float>(i % 30);
    c.colour = static_cast<case_::CaseColour>(i % 10);
    return c;
}

void fill(libraries::Libraries& libs, case_::CaseScene& scene) {
    libraries::CaseLibrary lib;
    lib.name = "Tour";
    for (int i = 0; i < 2000; ++i) lib.cases.push_back(template_case(i));
    libs.libraries = {lib};
    libs.current = 0;
    scene.placed.clear();
    scene.waiting.clear();
    for (int i = 0; i < 5000; ++i) {
        case_::CaseRecord c = template_case(i % 2 ? i % 2000 : 2000 + i);
        (i % 3 ? scene.placed : scene.waiting).push_back(c);
    }
}

void BM_CatalogueRows(benchmark::State& state) {
    libraries::Libraries libs;
    case_::CaseScene scene = case_::default_scene();
    fill(libs, scene);
    const std::string query = state.range(0) ? "case 1 blue" : "";
    for (auto _ : state) {
        auto rows = catalogue::build_case_rows(scene, libs);
        catalogue::filter_case_rows(rows, query);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_CatalogueRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FrameWithCatalogue(benchmark::State& state) {
    harness::Harness h;
    h.step(2);
    fill(h.res<libraries::Libraries>(), h.res<case_::CaseScene>());
    h.step(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_FrameWithCatalogue)->Unit(benchmark::kMillisecond);

}  // namespace
