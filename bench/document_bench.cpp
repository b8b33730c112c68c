// Saving and reading a large project: 10,000 cases across 5 packs, each
// pack with two trucks and a few load bars.
#include <benchmark/benchmark.h>

#include "document/document_store.hpp"
#include "document_store_support.hpp"

namespace {

using namespace docstore_test;

std::vector<case_::PackRecord> large_project() {
    std::vector<case_::PackRecord> packs(5);
    for (std::size_t p = 0; p < packs.size(); ++p) {
        auto& pack = packs[p];
        pack.name = "Pack " + std::to_string(p + 1);
        pack.content.trucks = {truck("legacy-0", "Truck 1", -1.3f), truck("legacy-1", "Truck 2", 1.3f)};
        for (std::uint64_t i = 0; i < 2000; ++i) {
            auto c = case_::default_case_record();
            c.category = i % 2 ? "Audio" : "Lighting";
            if (i % 3 == 0) c.preset_name = "Amp rack";
            if (i % 7 == 0) c.group = i / 7 + 1;
            c.colour = static_cast<case_::CaseColour>(i % case_::kColourCount);
            c.model = i % case_::kModelCount;
            c.position = {static_cast<float>(i % 4) * 0.6f - 1.0f, static_cast<float>(i % 11) - 5.0f,
                          static_cast<float>(i % 3) * 0.9f};
            (i % 4 == 3 ? pack.content.waiting : pack.content.placed).push_back(c);
        }
        for (std::uint64_t s = 0; s < 8; ++s) pack.content.bars.push_back({s % 2, s % 4, 20 * s});
    }
    return packs;
}

void BM_SaveInPlace(benchmark::State& state) {
    TempDir dir;
    const auto path = dir / "large.pack";
    const auto packs = large_project();
    if (write_new_file(path, packs)) state.SkipWithError("cannot create the file");
    for (auto _ : state) {
        if (auto problem = document_store::save_document(path, packs)) state.SkipWithError(problem->c_str());
    }
    state.counters["cases/s"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond);

void BM_SaveAsNewFile(benchmark::State& state) {
    TempDir dir;
    const auto packs = large_project();
    int n = 0;
    for (auto _ : state) {
        const auto path = dir / ("new" + std::to_string(n++) + ".pack");
        if (auto problem = write_new_file(path, packs)) state.SkipWithError(problem->c_str());
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveAsNewFile)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
    TempDir dir;
    const auto path = dir / "large.pack";
    if (write_new_file(path, large_project())) state.SkipWithError("cannot create the file");
    for (auto _ : state) {
        auto packs = open_project(path);
        if (!packs) state.SkipWithError(packs.error().c_str());
        benchmark::DoNotOptimize(packs);
    }
    state.counters["cases/s"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

}  // namespace
