// The cost of the history checkpoint the main UI takes every frame on a
// project of 5,000 cases: cloning the scene as the pending snapshot and
// committing it, with no change, with one moved case (an entry pushed, the
// undo list at its cap), and with an added case carried over to a second
// pack of 5,000 cases.
#include <benchmark/benchmark.h>

#include "case_.hpp"
#include "history.hpp"
#include "packs.hpp"

namespace {

constexpr std::size_t kCases = 5000;

case_::CaseScene large_scene() {
    case_::CaseScene scene = case_::default_scene();
    scene.truck_set.trucks.push_back(scene.truck_set.trucks[0]);
    scene.truck_set.trucks[1].identity = "legacy-1";
    scene.truck_set.trucks[1].x = 5.472f;
    for (std::size_t i = 0; i < kCases; ++i) {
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

void report(benchmark::State& state) {
    state.counters["cases"] = static_cast<double>(kCases);
}

void BM_CommitNoChange(benchmark::State& state) {
    case_::CaseScene scene = large_scene();
    history::History h;
    for (auto _ : state) {
        h.pending = scene;
        history::commit(h, scene, false);
    }
    if (!h.undo.empty()) state.SkipWithError("a commit without change pushed an entry");
    report(state);
}
BENCHMARK(BM_CommitNoChange)->Unit(benchmark::kMicrosecond);

void BM_CommitMovedCase(benchmark::State& state) {
    case_::CaseScene scene = large_scene();
    history::History h;
    float x = 0.0f;
    for (auto _ : state) {
        h.pending = scene;
        x = x == 0.0f ? 0.5f : 0.0f;
        scene.placed[kCases / 2].position.x = x;
        history::commit(h, scene, false);
    }
    if (h.undo.empty() || h.undo.back().label != "Move cases") state.SkipWithError("no move entry");
    report(state);
}
BENCHMARK(BM_CommitMovedCase)->Unit(benchmark::kMicrosecond);

void BM_CommitCarriedOverToSecondPack(benchmark::State& state) {
    case_::CaseScene scene = large_scene();
    scene.packs = packs::all_packs(scene);
    scene.packs.push_back({"Pack 2", scene.packs[0].content});
    history::History h;
    const case_::CaseRecord added = scene.placed.front();
    for (auto _ : state) {
        h.pending = scene;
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
BENCHMARK(BM_CommitCarriedOverToSecondPack)->Unit(benchmark::kMicrosecond);

}  // namespace
