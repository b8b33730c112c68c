// The snapped move's frame update replayed along a pointer path of a few
// hundred frames, with 50, 500 and 2,000 placed cases and 1 or 10 moving
// cases: over empty floor, along a dense wall, stacking onto tops, over a
// deck of load bars, an Alt+Shift flood, a case that fits nowhere in a
// full truck, and a lid (or a closed group of ten) swept over rows of
// grouped cases with gaps between them, where resting means bridging. Each iteration replays the whole path; the counters give the
// median and the worst frame in milliseconds of CPU time. The nearest-fit
// search of the full truck is also timed alone, with and without its bound.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "model/case_records.hpp"
#include "support/scene_builders.hpp"

namespace {

using test_scene::box;

enum Scenario { EmptyFloor, DenseWall, Stacking, Decks, Flood, FitsNowhere, Bridges };

constexpr int kFrames = 240;

struct Rig {
    case_::CaseScene scene = case_::default_scene();
    engine::OrthographicCamera camera;
    engine::GlobalTransform transform;
    engine::GuiState gui;
    snapped_move::SnappedMove move;
    std::vector<glm::vec3> path;  // world points the pointer passes over
};

void aim_camera(Rig& rig) {
    const case_::TruckRecord& t = rig.scene.truck_set.trucks[0];
    const glm::vec3 target(t.x, t.y, t.z);
    rig.transform.matrix =
        engine::Transform::looking_at(target + glm::vec3(10.0f, -10.0f, 10.0f), target, glm::vec3(0.0f, 0.0f, 1.0f))
            .matrix();
    rig.camera.viewport_size = {1280.0f, 800.0f};
    rig.camera.projection = glm::ortho(-12.0f, 12.0f, -7.5f, 7.5f, -1000.0f, 1000.0f);
}

// Fills the truck from its closed (+Y) end with cubes of `edge`, rows across
// X, `layers` high, until `count` cases stand.
void fill_from_closed_end(case_::CaseScene& scene, int count, float edge, int layers) {
    const case_::TruckRecord& t = scene.truck_set.trucks[0];
    const int across = static_cast<int>(t.width / edge);
    for (int k = 0; k < count; ++k) {
        const int row = k / (across * layers);
        const int rest = k % (across * layers);
        const int col = rest % across, layer = rest / across;
        scene.placed.push_back(box(edge, edge, edge, t.x - t.width * 0.5f + edge * (0.5f + static_cast<float>(col)),
                                   t.y + t.length * 0.5f - edge * (0.5f + static_cast<float>(row)),
                                   t.z + edge * static_cast<float>(layer)));
    }
}

// Like fill_from_closed_end, with a gap of `gap` between neighbours across
// X, and every two neighbours of a row in one closed group: the tops a lid
// or a group rests on are separate, the centre often over a gap.
void fill_with_gaps(case_::CaseScene& scene, int count, float edge, float gap, int layers) {
    const case_::TruckRecord& t = scene.truck_set.trucks[0];
    const float pitch = edge + gap;
    const int across = static_cast<int>((t.width + gap) / pitch);
    for (int k = 0; k < count; ++k) {
        const int row = k / (across * layers);
        const int rest = k % (across * layers);
        const int col = rest % across, layer = rest / across;
        case_::CaseRecord c = box(
            edge, edge, edge, t.x - t.width * 0.5f + edge * 0.5f + pitch * static_cast<float>(col),
            t.y + t.length * 0.5f - edge * (0.5f + static_cast<float>(row)), t.z + edge * static_cast<float>(layer));
        c.group = static_cast<std::uint64_t>(k / 2 + 1);
        scene.placed.push_back(c);
    }
}

// Fills the truck completely with about `count` cases (50, 500 or 2000):
// columns across X, each packed along Y and in height with its own case
// depth and layer height, so that the faces of neighbouring columns do not
// line up (a real load is not a regular grid).
void fill_whole_truck(case_::CaseScene& scene, int count) {
    const case_::TruckRecord& t = scene.truck_set.trucks[0];
    const int columns = count >= 2000 ? 5 : (count >= 500 ? 4 : 2);
    const int rows = count >= 2000 ? 40 : 24;
    const int layers = count >= 2000 ? 10 : (count >= 500 ? 5 : 1);
    const float width = t.width / static_cast<float>(columns);
    for (int i = 0; i < columns; ++i) {
        const int b = rows + i;
        const int c = layers + (layers > 1 ? i % 2 : 0);
        const float depth = t.length / static_cast<float>(b), height = t.height / static_cast<float>(c);
        for (int j = 0; j < b; ++j)
            for (int k = 0; k < c; ++k)
                scene.placed.push_back(box(width, depth, height,
                                           t.x - t.width * 0.5f + width * (0.5f + static_cast<float>(i)),
                                           t.y - t.length * 0.5f + depth * (0.5f + static_cast<float>(j)),
                                           t.z + height * static_cast<float>(k)));
    }
}

Rig make_rig(Scenario scenario, int placed, int moving) {
    Rig rig;
    if (!ImGui::GetCurrentContext()) ImGui::CreateContext();  // the move sets the pointer cursor
    case_::CaseScene& scene = rig.scene;
    // A second truck beside the first holds the cases that will move.
    scene.truck_set.trucks.push_back(test_scene::truck(5.472f, 0.0f, 0.0f, 2.472f, 13.58f, 2.936f, "Spare"));
    const case_::TruckRecord t = scene.truck_set.trucks[0];

    if (scenario == FitsNowhere) {
        fill_whole_truck(scene, placed);
    } else if (scenario == Bridges) {
        fill_with_gaps(scene, placed, 0.3f, 0.1f, 6);
    } else {
        // A wall of 0.3 m cubes six layers (1.8 m) high from the closed end.
        fill_from_closed_end(scene, placed, 0.3f, 6);
    }
    const float wall_front = std::min_element(scene.placed.begin(), scene.placed.end(),
                                              [](const auto& a, const auto& b) { return a.position.y < b.position.y; })
                                 ->position.y -
                             0.15f;
    if (scenario == Decks) {
        for (std::uint64_t slot = 2; slot <= 30; slot += 4) scene.bars.push_back({0, 0, slot});
    }

    // The moving cases, selected in the spare truck.
    const float edge = scenario == FitsNowhere ? 0.7f : 0.6f;
    for (int k = 0; k < moving; ++k) {
        const int column = k % 3, row = k / 3;
        case_::CaseRecord c = box(edge, edge, edge, 5.472f - 0.9f + edge * static_cast<float>(column),
                                  -3.0f + edge * static_cast<float>(row), 0.0f);
        c.selected = true;
        if (scenario == Bridges) c.group = 100000;  // the ten move as one closed group
        scene.placed.push_back(c);
    }
    aim_camera(rig);
    rig.gui.input.pointer_inside = true;
    if (scenario == Flood || moving == 1) {
        // A single creating move: a new case, as N makes it.
        for (auto& c : scene.placed) c.selected = false;
        if (moving == 1) scene.placed.pop_back();
        case_::CaseRecord lead = scenario == Bridges ? box(0.7f, 0.3f, 0.1f) : box(edge, edge, edge);
        if (moving == 1) {
            snapped_move::begin_new_case_move(rig.move, scene, &rig.transform, lead, 0);
        }
    }
    if (!rig.move.moving) {
        for (auto& c : scene.placed) c.selected = c.position.x > 3.0f;
        snapped_move::begin_move_selection(rig.move, scene, &rig.transform, 0);
    }
    if (scenario == Flood) {
        rig.gui.input.modifiers.alt = true;
        rig.gui.input.modifiers.shift = true;
    }

    // The pointer path: a sweep back and forth over the scenario's area.
    for (int f = 0; f < kFrames; ++f) {
        const float s = static_cast<float>(f) / static_cast<float>(kFrames - 1);
        const float across = t.x - 0.9f + 1.8f * (0.5f + 0.5f * std::sin(s * 12.0f));
        glm::vec3 p;
        switch (scenario) {
            case EmptyFloor:
            case Flood: p = {across, t.y - t.length * 0.5f + 0.5f + 0.4f * s, t.z}; break;
            case DenseWall: p = {across, wall_front - 0.3f - 0.1f * std::sin(s * 30.0f), t.z}; break;
            case Stacking:
            case Bridges: p = {across, wall_front + 0.4f + 1.0f * s, t.z + 1.8f}; break;
            case Decks: p = {across, t.y - t.length * 0.5f + 0.3f + 1.0f * s, t.z + 0.35f}; break;
            case FitsNowhere: p = {across, t.y - 4.0f + 8.0f * s, t.z + 1.0f}; break;
        }
        rig.path.push_back(p);
    }
    return rig;
}

// The thread's own CPU time: the frames are timed one by one on a machine
// shared with builds, where wall-clock time would count the waits too.
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_SnappedMoveFrame(benchmark::State& state) {
    const auto scenario = static_cast<Scenario>(state.range(0));
    const int placed = static_cast<int>(state.range(1));
    const int moving = static_cast<int>(state.range(2));
    Rig rig = make_rig(scenario, placed, moving);
    std::vector<double> frame_ms;
    frame_ms.reserve(kFrames * 4);
    for (auto _ : state) {
        for (const glm::vec3& point : rig.path) {
            const auto screen = rig.camera.world_to_viewport(rig.transform.matrix, point);
            if (screen) rig.gui.input.pointer = *screen;
            ++rig.gui.pass;
            const double start = thread_ms();
            snapped_move::update_snapped_move(rig.move, rig.gui, rig.scene, &rig.camera, &rig.transform, true, false);
            frame_ms.push_back(thread_ms() - start);
        }
        benchmark::DoNotOptimize(rig.scene.placed.data());
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    state.counters["median_ms"] = frame_ms[frame_ms.size() / 2];
    state.counters["worst_ms"] = frame_ms.back();
    state.counters["blocked"] = rig.move.moving && rig.move.moving->blocked ? 1 : 0;
}

void scenarios(benchmark::internal::Benchmark* b) {
    for (int scenario = EmptyFloor; scenario <= Bridges; ++scenario)
        for (int placed : {50, 500, 2000})
            for (int moving : {1, 10}) {
                if (scenario == Flood && moving != 1) continue;  // fills are for a single new case
                b->Args({scenario, placed, moving});
            }
}
BENCHMARK(BM_SnappedMoveFrame)->Apply(scenarios)->Unit(benchmark::kMillisecond)->Iterations(2);

// The nearest-fit search alone in the full truck, bounded (as the move runs
// it) and unbounded (every combination of candidate values), for one moving
// case and for a block of ten.
void BM_NearestFitFullTruck(benchmark::State& state) {
    const int placed = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const bool bounded = state.range(2) != 0;
    case_::CaseScene scene = case_::default_scene();
    fill_whole_truck(scene, placed);
    snapped_move::MovingSet moving;
    moving.lead = scene.placed.size();
    for (int k = 0; k < count; ++k) {
        const int column = k % 2, row = k / 2;
        scene.placed.push_back(box(0.7f, 0.7f, 0.7f, -0.35f + 0.7f * static_cast<float>(column),
                                   -1.4f + 0.7f * static_cast<float>(row), 0.0f));
    }
    for (std::uint64_t i = moving.lead + 1; i < scene.placed.size(); ++i)
        moving.followers.push_back({i, scene.placed[i].position - scene.placed[moving.lead].position});
    const auto context = snapped_move::collect_snap_context(moving.lead, moving.followers, scene);
    const glm::vec3 p = scene.placed[moving.lead].position;
    state.counters["cases"] = static_cast<double>(moving.lead);
    for (auto _ : state) {
        auto answer = bounded
                          ? snapped_move::nearest_fit(scene, moving, context, p)
                          : snapped_move::nearest_fit(scene, moving, context, p, snapped_move::kUnboundedNearestFit);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_NearestFitFullTruck)
    ->ArgsProduct({{50, 500, 2000}, {1, 10}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
