// One headless frame of the assembled application: every system of the UI
// pass, post-update and last stages plus the GUI toolkit's frame.
#include <benchmark/benchmark.h>

#include <string>

#include "model/case_records.hpp"
#include "support/harness.hpp"

namespace {

void BM_HeadlessFrame(benchmark::State& state) {
    harness::Harness h;
    h.step(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_HeadlessFrame);

// A frame with the truck, its pack and a case named with `range(0)` bytes,
// the truck selected so the properties pane shows its name: the frame's
// cost should not follow the names' length.
void BM_HeadlessFrameLongNames(benchmark::State& state) {
    harness::Harness h;
    h.step(3);
    auto& scene = h.res<case_::CaseScene>();
    const std::string name(static_cast<std::size_t>(state.range(0)), 'W');
    scene.truck_set.trucks[0].name = name;
    auto c = case_::default_case_record();
    c.preset_name = name;
    scene.placed.push_back(c);
    scene.truck_set.selected_truck = 0;
    h.step(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_HeadlessFrameLongNames)->Arg(16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
