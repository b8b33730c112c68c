// The snapping geometry under a drag: every frame builds the obstacles once,
// places the moving case under the pointer and, when that finds nothing,
// runs the snap search around the drag-plane target; a held Alt+Shift floods
// the truck with copies. Aims: placement and search together within 0.3 ms a
// frame at 500 placed cases, the flood within 2 ms.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>

#include "interaction/snapped_move/snapped_move_geometry.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"
#include "support/scene_builders.hpp"

namespace {

using case_::CaseScene;

// Fills trucks of the default size until `count` cases stand in them (the
// moving case comes on top): rows
// of four 0.6 m wide cases across, 0.62 m apart along the length from the
// end wall, stacked one to four high with mixed heights, the door quarter
// left free to move in. Truck 0 has a deck on track 2 over its back rows
// (stacks there stay under it, some cases stand on it); truck 1 a deck on
// track 1 over its free door end.
CaseScene dense_scene(std::size_t count) {
    CaseScene scene = case_::default_scene();
    // About 150 cases fit a truck this way; two trucks at least for the decks.
    const std::size_t trucks = std::max<std::size_t>(count / 120 + 1, 2);
    for (std::size_t t = 1; t < trucks; ++t) scene.truck_set.trucks.push_back(scene.truck_set.trucks[0]);
    truck::rearrange_all_trucks(scene);
    scene.placed.reserve(count + 5);

    const std::size_t placed_before_decks = count - 4;
    std::size_t placed = 0;
    for (std::size_t t = 0; t < scene.truck_set.trucks.size() && placed < placed_before_decks; ++t) {
        const case_::TruckRecord& truck = scene.truck_set.trucks[t];
        for (int row = 0; row < 16 && placed < placed_before_decks; ++row) {
            const float y = truck.y + truck.length / 2.0f - 0.31f - 0.62f * static_cast<float>(row);
            const bool under_deck = t == 0 && row < 4;
            for (int col = 0; col < 4 && placed < placed_before_decks; ++col) {
                const float x = truck.x - truck.width / 2.0f + 0.31f + 0.61f * static_cast<float>(col);
                const int layers = under_deck ? 2 : 1 + (row * 7 + col * 3) % 4;
                float z = truck.z;
                for (int layer = 0; layer < layers && placed < placed_before_decks; ++layer) {
                    const float h = under_deck ? 0.7f : 0.55f + 0.05f * static_cast<float>((row + layer) % 3);
                    case_::CaseRecord c = test_scene::box(0.6f, 0.6f, h, x, y, z);
                    c.casters = layer == 0 && col % 2 == 0;
                    if ((row + col) % 9 == 0) c.group = static_cast<std::uint64_t>(row * 4 + col);
                    scene.placed.push_back(c);
                    z += h;
                    ++placed;
                }
            }
        }
    }
    // Deck 0: bars at the back of truck 0 on track 2 (level 1.55).
    const std::uint64_t top = load_bar::highest_slot(scene.truck_set.trucks[0].length);
    scene.bars.push_back({0, 2, top - 45});
    scene.bars.push_back({0, 2, top - 20});
    scene.bars.push_back({0, 2, top});
    // Deck 1: bars over the free door end of truck 1 on track 1 (level 0.85).
    scene.bars.push_back({1, 1, 5});
    scene.bars.push_back({1, 1, 30});
    scene.bars.push_back({1, 1, 55});
    // Two cases standing on deck 0, across its bars.
    const float deck_y = load_bar::slot_y(scene.truck_set.trucks[0], top - 10);
    for (float x : {-0.6f, 0.1f}) {
        scene.placed.push_back(test_scene::box(0.6f, 1.2f, 0.6f, x, deck_y, 1.55f));
        scene.placed.push_back(test_scene::box(0.6f, 1.2f, 0.6f, x, deck_y - 0.8f, 1.55f));
    }
    scene.placed.push_back(test_scene::box(0.6f, 0.8f, 0.6f, 0.0f, -6.0f));  // the moving case
    return scene;
}

// A pointer path over truck 0 and truck 1 as a camera behind and above the
// door sees it: from the free door end over the stacks and the decks, with
// a few frames over empty floor; the drag-plane target is where the ray
// meets the floor.
struct Frame {
    case_::Ray ray;
    glm::vec3 target;
};

std::vector<Frame> pointer_path(const CaseScene& scene) {
    std::vector<Frame> frames;
    for (std::size_t t = 0; t < 2; ++t) {
        const case_::TruckRecord& truck = scene.truck_set.trucks[t];
        const glm::vec3 eye(truck.x, truck.y - truck.length / 2.0f - 6.0f, 7.0f);
        for (int i = 0; i < 200; ++i) {
            const float s = static_cast<float>(i) / 199.0f;
            const glm::vec3 aim(truck.x + 1.1f * std::sin(static_cast<float>(i) * 0.21f),
                                truck.y - truck.length / 2.0f + 0.3f + s * (truck.length - 0.6f), truck.z);
            const case_::Ray ray{eye, glm::normalize(aim - eye)};
            frames.push_back({ray, aim});
        }
    }
    return frames;
}

void BM_SnapFrame(benchmark::State& state) {
    CaseScene scene = dense_scene(static_cast<std::size_t>(state.range(0)));
    const std::uint64_t moving = scene.placed.size() - 1;
    const auto frames = pointer_path(scene);
    std::size_t f = 0;
    std::int64_t placed_on_surface = 0;
    for (auto _ : state) {
        const Frame& frame = frames[f++ % frames.size()];
        const auto obstacles = snapped_move::collect_obstacles(scene, {moving});
        snapped_move::SnapResult r = snapped_move::place_under_cursor(obstacles, moving, frame.ray);
        if (r.kind == snapped_move::SnapKind::FollowingCursor) {
            r = snapped_move::find_snap_position(obstacles, moving, frame.target);
        } else {
            ++placed_on_surface;
        }
        benchmark::DoNotOptimize(r);
    }
    state.counters["on_surface"] =
        benchmark::Counter(static_cast<double>(placed_on_surface), benchmark::Counter::kAvgIterations);
    state.counters["cases"] = static_cast<double>(scene.placed.size());
}
BENCHMARK(BM_SnapFrame)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The obstacle build alone, the part of a frame that grows with the document.
void BM_CollectObstacles(benchmark::State& state) {
    CaseScene scene = dense_scene(static_cast<std::size_t>(state.range(0)));
    const std::uint64_t moving = scene.placed.size() - 1;
    for (auto _ : state) benchmark::DoNotOptimize(snapped_move::collect_obstacles(scene, {moving}));
}
BENCHMARK(BM_CollectObstacles)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A 0.3 m cube against the end wall and the -X wall of a 13.58 m truck,
// flooded towards the door. Arg 0: the truck is empty; arg 1: its +X half
// is taken by cases along the whole length; arg 2: the floor is covered by
// one layer of 0.6 m cases and the cube stands on their tops.
void BM_Flood(benchmark::State& state) {
    CaseScene scene = case_::default_scene();
    const case_::TruckRecord& truck = scene.truck_set.trucks[0];
    float floor_z = truck.z;
    if (state.range(0) == 1) {
        for (int row = 0; row < 22; ++row)
            for (int col = 0; col < 2; ++col)
                scene.placed.push_back(test_scene::box(0.6f, 0.6f, 0.9f, 0.01f + 0.3f + 0.61f * static_cast<float>(col),
                                                       6.79f - 0.3f - 0.61f * static_cast<float>(row)));
    } else if (state.range(0) == 2) {
        for (int row = 0; row < 22; ++row)
            for (int col = 0; col < 4; ++col)
                scene.placed.push_back(test_scene::box(0.618f, 0.617f, 0.6f,
                                                       -1.236f + 0.309f + 0.618f * static_cast<float>(col),
                                                       6.79f - 0.3085f - 0.617f * static_cast<float>(row)));
        floor_z = 0.6f;
    }
    scene.placed.push_back(test_scene::box(0.3f, 0.3f, 0.3f, -1.236f + 0.15f, 6.79f - 0.15f, floor_z));
    const std::uint64_t moving = scene.placed.size() - 1;
    std::size_t positions = 0;
    for (auto _ : state) {
        const auto obstacles = snapped_move::collect_obstacles(scene, {moving});
        const auto fill = snapped_move::fill_row_preview(obstacles, moving, true, 10000);
        positions = fill.size();
        benchmark::DoNotOptimize(fill.data());
    }
    state.counters["positions"] = static_cast<double>(positions);
}
BENCHMARK(BM_Flood)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
