// Frames of a load-bar move in the default 13.58 m truck (four usable
// tracks, 266 slots each): with the pointer moving every frame the slot
// search projects about 3,200 points; with the pointer still it is skipped.
// Each is measured against the plain frame of frame_bench.
#include <benchmark/benchmark.h>

#include "interaction/load_bar.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"
#include "tutorial/tutorial.hpp"

namespace {

void start_move(harness::Harness& h) {
    h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
    h.step(30);
    load_bar::add_load_bar(h.res<load_bar::BarMove>(), h.res<case_::CaseScene>(), true, 0);
    h.move_pointer(400.0f, 400.0f);
    h.step(2);
}

void BM_BarMoveFramePointerMoving(benchmark::State& state) {
    harness::Harness h;
    start_move(h);
    float x = 300.0f;
    for (auto _ : state) {
        x = x > 600.0f ? 300.0f : x + 3.0f;
        h.move_pointer(x, 400.0f);
        h.step();
    }
}
BENCHMARK(BM_BarMoveFramePointerMoving);

void BM_BarMoveFramePointerStill(benchmark::State& state) {
    harness::Harness h;
    start_move(h);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_BarMoveFramePointerStill);

}  // namespace
