// Picking and containment over large scenes: both run for every placed case
// on every pointer move, so they must stay well inside a frame at 10,000
// cases.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"
#include "support/scene_builders.hpp"

namespace {

// `count` cases of mixed turns and tips, stacked three high on a grid that
// spans a row of ten trucks; about a third stand inside a truck, the rest in
// the gaps between trucks (the "inside" counter reports the share).
case_::CaseScene crowded_scene(std::size_t count) {
    case_::CaseScene scene = case_::default_scene();
    for (int t = 1; t < 10; ++t) scene.truck_set.trucks.push_back(scene.truck_set.trucks[0]);
    truck::rearrange_all_trucks(scene);
    const float row_width = 10 * 2.472f + 9 * 3.0f;
    scene.placed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Stacks of three cases, one stack to a cell.
        const std::size_t stack = i / 3;
        const auto cell = static_cast<float>(stack);
        const float x = -1.236f + std::fmod(cell * 0.61f, row_width);
        const float y = -6.79f + std::fmod(std::floor(cell * 0.61f / row_width) * 0.61f, 14.0f);
        case_::CaseRecord c = test_scene::box(0.6f, 0.6f, 0.9f, x + 0.3f, y + 0.3f, static_cast<float>(i % 3) * 0.9f);
        c.rotation = test_scene::turn_z(static_cast<int>(i % 4));
        c.tipped = i % 5 == 0;
        if (i % 7 == 0) c.group = i / 7 % 50;
        scene.placed.push_back(c);
    }
    return scene;
}

// Rays from above and from the front at 64 points over the row.
std::vector<case_::Ray> rays() {
    std::vector<case_::Ray> out;
    for (int i = 0; i < 64; ++i) {
        const float x = -1.0f + static_cast<float>(i) * 0.8f;
        const float y = -6.0f + static_cast<float>(i % 16) * 0.8f;
        if (i % 2 == 0) {
            out.push_back(test_scene::down_at(x, y));
        } else {
            out.push_back({{x, -30.0f, 0.5f + static_cast<float>(i % 5) * 0.4f}, {0.0f, 1.0f, 0.0f}});
        }
    }
    return out;
}

void BM_PickCase(benchmark::State& state) {
    case_::CaseScene scene = crowded_scene(static_cast<std::size_t>(state.range(0)));
    const auto all_rays = rays();
    std::size_t r = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(case_::pick_case(scene, all_rays[r++ % all_rays.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Focus mode adds a containment test against the current truck per case.
void BM_PickCaseFocused(benchmark::State& state) {
    case_::CaseScene scene = crowded_scene(static_cast<std::size_t>(state.range(0)));
    scene.truck_set.focus_truck = true;
    scene.truck_set.current_truck = 4;
    const auto all_rays = rays();
    std::size_t r = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(case_::pick_case(scene, all_rays[r++ % all_rays.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Every case against every truck of the row, first match wins: what
// re-arranging the row and the selection do.
void BM_CaseInTruck(benchmark::State& state) {
    const case_::CaseScene scene = crowded_scene(static_cast<std::size_t>(state.range(0)));
    const auto& trucks = scene.truck_set.trucks;
    std::size_t inside = 0;
    for (auto _ : state) {
        inside = 0;
        for (const auto& record : scene.placed) {
            for (const auto& t : trucks) {
                if (case_::case_in_truck(record, t)) {
                    ++inside;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["inside"] = static_cast<double>(inside) / static_cast<double>(state.range(0));
}

// A resize of the first truck of a loaded row: the row carries every other
// truck, and each carried truck's cases are placed from their floor and
// checked to rest where they rested. `range(0)` trucks, each full of
// 0.6 m stacks three high (264 cases a truck); the first truck is empty.
// It leaves out the undo entry, the carry to the other packs and the frame
// that redraws the moved cases.
void BM_ResizeCarriesLoadedRow(benchmark::State& state) {
    case_::CaseScene scene = case_::default_scene();
    const auto trucks = static_cast<int>(state.range(0));
    for (int t = 1; t < trucks; ++t) scene.truck_set.trucks.push_back(scene.truck_set.trucks[0]);
    truck::rearrange_all_trucks(scene);
    for (int t = 1; t < trucks; ++t) {
        const case_::TruckRecord& truck = scene.truck_set.trucks[static_cast<std::size_t>(t)];
        for (int ix = 0; ix < 4; ++ix) {
            for (int iy = 0; iy < 22; ++iy) {
                for (int level = 0; level < 3; ++level) {
                    const float x = truck.x - truck.width / 2.0f + 0.3f + static_cast<float>(ix) * 0.6f;
                    const float y = truck.y - truck.length / 2.0f + 0.3f + static_cast<float>(iy) * 0.6f;
                    scene.placed.push_back(
                        test_scene::box(0.6f, 0.6f, 0.9f, x, y, truck.z + static_cast<float>(level) * 0.9f));
                }
            }
        }
    }
    const case_::TruckSize narrow = case_::kDefaultTruckSize;
    const case_::TruckSize wide{narrow.width + 0.1f, narrow.length, narrow.height};
    bool widen = false;
    for (auto _ : state) {
        widen = !widen;
        const auto refused = truck::resize_truck(scene, 0, widen ? wide : narrow);
        if (refused) state.SkipWithError(refused->c_str());
    }
    state.counters["cases"] = static_cast<double>(scene.placed.size());
}

BENCHMARK(BM_PickCase)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PickCaseFocused)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CaseInTruck)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ResizeCarriesLoadedRow)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
