// The walkthrough bubble's placement, run every frame while a walkthrough
// runs: the candidates beside the anchor, the corners, four beside each
// obstacle and a 15-point grid over a 1280 x 800 window. Measured with the
// obstacles of a busy window (menu bar, tool bar, mode switch, side panel
// rows, an open modal): once with a free place found early and once with
// nowhere free, which scores every candidate.
#include <vector>

#include <benchmark/benchmark.h>

#include "tutorial/tutorial.hpp"

namespace {

using tutorial::Rect;

const Rect kSafe{12.0f, 12.0f, 1268.0f, 788.0f};
const ImVec2 kSize(294.0f, 170.0f);

std::vector<Rect> busy_window(int side_rows) {
    std::vector<Rect> out;
    out.reserve(12 + static_cast<std::size_t>(side_rows));
    for (int i = 0; i < 6; ++i) out.push_back({50.0f + 60.0f * i, 0.0f, 100.0f + 60.0f * i, 24.0f});
    for (int i = 0; i < 5; ++i) out.push_back({16.0f, 290.0f + 56.0f * i, 60.0f, 334.0f + 56.0f * i});
    out.push_back({392.0f, 40.0f, 548.0f, 74.0f});
    for (int i = 0; i < side_rows; ++i) out.push_back({945.0f, 100.0f + 34.0f * i, 1275.0f, 132.0f + 34.0f * i});
    return out;
}

void BM_PlaceBubbleFreeSpot(benchmark::State& state) {
    const std::vector<Rect> obstacles = busy_window(static_cast<int>(state.range(0)));
    const Rect anchor{16.0f, 402.0f, 60.0f, 446.0f};
    for (auto _ : state) benchmark::DoNotOptimize(tutorial::place_bubble(kSafe, anchor, kSize, obstacles));
}
BENCHMARK(BM_PlaceBubbleFreeSpot)->Arg(20)->Arg(60);

void BM_PlaceBubbleNowhereFree(benchmark::State& state) {
    std::vector<Rect> obstacles = busy_window(static_cast<int>(state.range(0)));
    obstacles.push_back({100.0f, 60.0f, 1180.0f, 760.0f});  // a wide modal over the view
    const Rect anchor{16.0f, 402.0f, 60.0f, 446.0f};
    for (auto _ : state) benchmark::DoNotOptimize(tutorial::place_bubble(kSafe, anchor, kSize, obstacles));
}
BENCHMARK(BM_PlaceBubbleNowhereFree)->Arg(20)->Arg(60);

}  // namespace
