// The cost of the history checkpoint the main UI takes every frame on a
// project of 5,000 or 20,000 cases: cloning the scene as the pending
// snapshot and committing it, with no change, with one moved case (an entry
// pushed, the undo list at its cap), and with an added case carried over to
// a second pack of as many cases. The snapshot is taken as the UI takes it,
// into the storage of the one the last commit consumed. The commit of a
// one-case move is also timed alone, without the snapshot before it.
#include <benchmark/benchmark.h>

#include "document/history.hpp"
#include "document/packs.hpp"
#include "model/case_records.hpp"

namespace {

case_::CaseScene large_scene(std::size_t cases) {
    case_::CaseScene scene = case_::default_scene();
    scene.truck_set.trucks.push_back(scene.truck_set.trucks[0]);
    scene.truck_set.trucks[1].identity = "legacy-1";
    scene.truck_set.trucks[1].x = 5.472f;
    for (std::size_t i = 0; i < cases; ++i) {
        auto c = case_::default_case_record();
        c.category = i % 2 ? "Audio" : "Lighting";
        if (i % 3 == 0) c.preset_name = "Amplifier rack, 8 channels";
        if (i % 7 == 0) c.group = i / 7 + 1;
        c.colour = static_cast<case_::CaseColour>(i % case_::kColourCount);
        c.model = i % case_::kModelCount;
        c.width = 0.4f + static_cast<float>(i % 5) * 0.1f;
        c.position = {static_cast<float>(i % 4) * 0.6f - 1.0f, static_cast<float>(i % 11) - 5.0f,
                      static_cast<float>(i % 3) * 0.9f};
        (i % 4 == 3 ? scene.waiting : scene.placed).push_back(c);
    }
    for (std::uint64_t s = 0; s < 8; ++s) scene.bars.push_back({s % 2, s % 4, 20 * s});
    return scene;
}

std::size_t cases_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void report(benchmark::State& state) { state.counters["cases"] = static_cast<double>(cases_of(state)); }

void BM_CommitNoChange(benchmark::State& state) {
    case_::CaseScene scene = large_scene(cases_of(state));
    history::History h;
    for (auto _ : state) {
        history::take_snapshot(h, scene);
        history::commit(h, scene, false);
    }
    if (!h.undo.empty()) state.SkipWithError("a commit without change pushed an entry");
    report(state);
}
BENCHMARK(BM_CommitNoChange)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_CommitMovedCase(benchmark::State& state) {
    case_::CaseScene scene = large_scene(cases_of(state));
    history::History h;
    float x = 0.0f;
    for (auto _ : state) {
        history::take_snapshot(h, scene);
        x = x == 0.0f ? 0.5f : 0.0f;
        scene.placed[scene.placed.size() / 2].position.x = x;
        history::commit(h, scene, false);
    }
    if (h.undo.empty() || h.undo.back().label != "Move cases") state.SkipWithError("no move entry");
    report(state);
}
BENCHMARK(BM_CommitMovedCase)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The commit alone, as the undo step of a one-case edit costs it after the
// snapshot the UI took before the edit.
void BM_CommitOneCaseEditAlone(benchmark::State& state) {
    case_::CaseScene scene = large_scene(cases_of(state));
    history::History h;
    float x = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        history::take_snapshot(h, scene);
        x = x == 0.0f ? 0.5f : 0.0f;
        scene.placed[scene.placed.size() / 2].position.x = x;
        state.ResumeTiming();
        history::commit(h, scene, false);
    }
    if (h.undo.empty() || h.undo.back().label != "Move cases") state.SkipWithError("no move entry");
    report(state);
}
BENCHMARK(BM_CommitOneCaseEditAlone)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_CommitCarriedOverToSecondPack(benchmark::State& state) {
    case_::CaseScene scene = large_scene(cases_of(state));
    scene.packs = packs::all_packs(scene);
    scene.packs.push_back({"Pack 2", scene.packs[0].content});
    history::History h;
    const case_::CaseRecord added = scene.placed.front();
    for (auto _ : state) {
        history::take_snapshot(h, scene);
        // Add a case, and take it away again in the next round, so that the
        // second pack keeps its size.
        if (scene.waiting.back() == added) {
            scene.waiting.pop_back();
        } else {
            scene.waiting.push_back(added);
        }
        history::commit(h, scene, false);
    }
    if (scene.packs[1].content.waiting.size() > scene.waiting.size() + 1) state.SkipWithError("the packs drifted");
    report(state);
}
BENCHMARK(BM_CommitCarriedOverToSecondPack)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
