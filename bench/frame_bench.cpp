// One headless frame of the assembled application: every system of the UI
// pass, post-update and last stages plus the GUI toolkit's frame.
#include <benchmark/benchmark.h>

#include "support/harness.hpp"

namespace {

void BM_HeadlessFrame(benchmark::State& state) {
    harness::Harness h;
    h.step(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_HeadlessFrame);

}  // namespace
