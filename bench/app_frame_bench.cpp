// The whole application at scale: a real .pack file of 100, 1,000, 5,000 or
// 20,000 cases in 15 trucks, written by the document store and opened the
// way the recent-projects menu opens it, one case selected, the camera
// settled on the framing the open asks for. Times
// - the first frame after the open request (reading the file, building the
//   mirror and the first render data),
// - a whole headless frame afterwards (the UI pass with its panels, every
//   post-update system, the renderer's draw lists and its mesh batches, as
//   the platform renderer makes them; the GL calls and uploads are left
//   out), case names off and on, with the view still and while it turns,
// - the frame in which one case moved a millimetre (as in a gizmo drag), the
//   frame after an undo, and the slowest of 400 frames of a turn,
// - the commit of a one-case edit, and the resident memory that 200 such
//   edits leave in the undo history.
//
// Run with `--write-pack=FILE --cases=N` it only writes such a file, for the
// scripts that drive the real window (bench/orbit_cpu.sh); with
// `--showcase` instead a small fixed scene of every model, for screenshots.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <string>
#include <vector>

#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "engine/draw_list.hpp"
#include "engine/mesh_batches.hpp"
#include "engine/render.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"
#include "scene/camera.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"

namespace {

constexpr int kTrucks = 15;

// `cases` cases of every model and colour, casters on every other
// flightcase, standing in rows 0.6 m apart, four across, 22 along and four
// high, spread evenly over 15 megacube trucks.
case_::CaseScene large_scene(int cases) {
    case_::CaseScene scene = case_::default_scene();
    for (int t = 1; t < kTrucks; ++t) {
        case_::TruckRecord copy = scene.truck_set.trucks[0];
        copy.identity = "bench-" + std::to_string(t);
        copy.name = "Truck " + std::to_string(t + 1);
        scene.truck_set.trucks.push_back(copy);
    }
    truck::rearrange_all_trucks(scene);
    const int per_truck = (cases + kTrucks - 1) / kTrucks;
    for (int i = 0; i < cases; ++i) {
        const auto& tr = scene.truck_set.trucks[static_cast<std::size_t>(i / per_truck)];
        const int k = i % per_truck;
        case_::CaseRecord r = case_::default_case_record();
        r.tipped = r.start_tipped = false;
        r.width = r.depth = r.height = 0.55f;
        r.model = static_cast<case_::CaseModel>(i % case_::kModelCount);
        r.casters = r.model == case_::kFlightcase && i % 2 == 0;
        r.colour = static_cast<case_::CaseColour>(i % case_::kColourCount);
        r.category = i % 2 ? "Audio" : "Lighting";
        if (i % 3 == 0) r.preset_name = "Amplifier rack, 8 channels";
        // Rows of 4 cases, 22 rows to a layer.
        const int column = k % 4, row = k / 4 % 22, layer = k / 88;
        r.position = {tr.x - tr.width * 0.5f + 0.3f + 0.6f * static_cast<float>(column),
                      tr.y - tr.length * 0.5f + 0.3f + 0.6f * static_cast<float>(row),
                      0.6f * static_cast<float>(layer)};
        scene.placed.push_back(r);
    }
    return scene;
}

// A fixed small scene for comparing screenshots: one truck, every model in
// two sizes, flightcases with and without casters, one case stacked on
// another and one turned.
case_::CaseScene showcase_scene() {
    case_::CaseScene scene = case_::default_scene();
    const auto& tr = scene.truck_set.trucks[0];
    int n = 0;
    for (case_::CaseModel model = 0; model < case_::kModelCount; ++model) {
        for (int big = 0; big < 2; ++big, ++n) {
            case_::CaseRecord r = case_::default_case_record();
            r.tipped = r.start_tipped = false;
            r.model = model;
            r.casters = model == case_::kFlightcase && big == 0;
            r.width = big ? 1.0f : 0.6f;
            r.depth = big ? 0.8f : 0.6f;
            r.height = big ? 1.1f : 0.9f;
            r.colour = static_cast<case_::CaseColour>(n % case_::kColourCount);
            r.category = "Showcase";
            r.preset_name = "Model " + std::to_string(model) + (big ? " large" : " small");
            r.position = {tr.x - tr.width * 0.5f + (big ? 1.6f : 0.5f),
                          tr.y - tr.length * 0.5f + 0.8f + 1.2f * static_cast<float>(model), 0.0f};
            scene.placed.push_back(r);
        }
    }
    case_::CaseRecord top = scene.placed[1];
    top.position.z = top.height;
    top.width = top.depth = 0.7f;
    top.height = 0.5f;
    top.colour = case_::CaseColour{3};
    scene.placed.push_back(top);
    case_::CaseRecord turned = scene.placed[0];
    turned.rotation = glm::angleAxis(0.6f, glm::vec3(0.0f, 0.0f, 1.0f));
    turned.position = {tr.x, tr.y + 3.0f, 0.0f};
    turned.colour = case_::CaseColour{7};
    scene.placed.push_back(turned);
    return scene;
}

void write_scene(const std::filesystem::path& path, const case_::CaseScene& scene) {
    std::filesystem::remove(path);
    // A fresh, empty database file, then the schema and the packs, as a
    // Save As writes them.
    std::ofstream(path).close();
    auto db = document_store::open_document(path);
    std::optional<std::string> error = db ? document_store::write_document(db.value(), packs::all_packs(scene), true)
                                          : std::optional<std::string>(db.error());
    if (error) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error->c_str());
        std::exit(1);
    }
}

void write_pack(const std::filesystem::path& path, int cases) { write_scene(path, large_scene(cases)); }

// Bytes the heap hands out at the moment: what an undo list holds, without
// the allocator's reuse of freed pages hiding it as resident memory does.
double heap_in_use_mb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The application with the file open, one case selected, the first frame
// timed.
struct OpenApp {
    harness::Harness h;
    engine::MeshCache<std::optional<engine::Bounds>> bounds;
    engine::FrameLists lists;
    engine::MeshBatches batches;
    engine::BoundsLookup lookup;
    double first_frame_s = 0.0;

    OpenApp(const std::filesystem::path& file, bool names) {
        // As the platform renderer builds them.
        lists.expand_lines = false;
        lists.list_undrawn = true;
        lookup = [this](const engine::MeshHandle& m) -> const engine::Bounds* {
            auto& b = bounds.find_or_make(m, engine::mesh_bounds, [](auto&) {});
            return b ? &*b : nullptr;
        };
        h.step(3);
        h.res<view::ViewSettings>().case_names = names;
        const auto start = std::chrono::steady_clock::now();
        documents::request_action(h.res<documents::Documents>(), h.res<case_::CaseScene>(), documents::OpenPath{file});
        frame();  // the open runs at the end of this frame
        frame();  // the mirror builds the entities
        first_frame_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto& scene = h.res<case_::CaseScene>();
        if (scene.placed.empty()) std::fprintf(stderr, "the file did not open\n");
        if (!scene.placed.empty()) scene.placed[scene.placed.size() / 2].selected = true;
        frame();
        settle();
    }

    // The open asks for a framing of the whole pack, which the camera eases
    // into; a still frame is one drawn after the ease has ended.
    void settle() {
        for (int i = 0; i < 600; ++i) {
            bool easing = false;
            h.world().each<camera::CadCamera>([&](engine::Entity, const camera::CadCamera& cad) {
                easing = cad.rotation != cad.target_rotation || cad.focus != cad.target_focus ||
                         cad.scale != cad.target_scale;
            });
            if (!easing) break;
            frame();
        }
        frame();  // the names painted where the camera stopped
    }

    void frame() {
        h.step();
        engine::build_frame(h.world(), {1280, 800}, lookup, lists);
        // Keyed by the mesh data: the renderer's uploads, which equal
        // meshes share, are not made here.
        batches.update(
            lists, [](const engine::MeshData* m) -> const void* { return m; }, 0);
    }
};

std::filesystem::path pack_file(int cases) {
    static harness::ScratchDir dir;
    auto path = dir.path() / ("cases-" + std::to_string(cases) + ".pack");
    if (!std::filesystem::exists(path)) write_pack(path, cases);
    return path;
}

void BM_OpenFirstFrame(benchmark::State& state) {
    const int cases = static_cast<int>(state.range(0));
    const auto file = pack_file(cases);
    for (auto _ : state) {
        state.PauseTiming();
        {
            state.ResumeTiming();
            OpenApp app(file, false);
            state.SetIterationTime(app.first_frame_s);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["cases"] = cases;
}
BENCHMARK(BM_OpenFirstFrame)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void whole_frame(benchmark::State& state, bool names) {
    const int cases = static_cast<int>(state.range(0));
    OpenApp app(pack_file(cases), names);
    for (auto _ : state) {
        app.frame();
        benchmark::DoNotOptimize(app.lists.opaque.data());
    }
    state.counters["cases"] = cases;
}
// The same while the view turns a little every frame, as in an orbit drag:
// nothing kept for a camera can be used.
void turning_frame(benchmark::State& state, bool names) {
    const int cases = static_cast<int>(state.range(0));
    OpenApp app(pack_file(cases), names);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.002f;
        app.h.world().each<camera::CadCamera>([&](engine::Entity, camera::CadCamera& cad) {
            cad.target_rotation = cad.rotation = glm::angleAxis(angle, glm::vec3(0, 0, 1)) * cad.rotation;
        });
        app.frame();
        benchmark::DoNotOptimize(app.lists.opaque.data());
    }
    state.counters["cases"] = cases;
}
// The main thread's processor time: on a shared machine a frame's wall
// time also holds the time the thread waited for a core.
double thread_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// 400 frames turning 0.005 rad each, as an orbit drag: the median and the
// slowest frame, since the frames in which the hidden set changes are the
// ones a user feels as a stutter and a mean hides them. Given in the main
// thread's processor time, and the slowest also in wall time.
void BM_TurnSlowestFrame(benchmark::State& state) {
    const int cases = static_cast<int>(state.range(0));
    OpenApp app(pack_file(cases), false);
    std::vector<double> cpu, wall;
    for (auto _ : state) {
        cpu.clear();
        wall.clear();
        for (int f = 0; f < 400; ++f) {
            app.h.world().each<camera::CadCamera>([&](engine::Entity, camera::CadCamera& cad) {
                cad.target_rotation = cad.rotation = glm::angleAxis(0.005f, glm::vec3(0, 0, 1)) * cad.rotation;
            });
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = thread_cpu_s();
            app.frame();
            cpu.push_back(thread_cpu_s() - cpu_start);
            wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    const double median = cpu[cpu.size() / 2];
    state.counters["median_cpu_ms"] = median * 1000.0;
    state.counters["slowest_cpu_ms"] = cpu.back() * 1000.0;
    state.counters["slowest_over_median"] = cpu.back() / median;
    state.counters["median_wall_ms"] = wall[wall.size() / 2] * 1000.0;
    state.counters["slowest_wall_ms"] = wall.back() * 1000.0;
    state.counters["cases"] = cases;
}
BENCHMARK(BM_TurnSlowestFrame)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The frame in which the selected case moved a millimetre, as every frame of
// a gizmo drag: the edit reaches the covers, the mirror and the outlines.
void BM_EditFrame(benchmark::State& state) {
    const int cases = static_cast<int>(state.range(0));
    OpenApp app(pack_file(cases), false);
    auto& scene = app.h.res<case_::CaseScene>();
    const std::size_t moved = scene.placed.size() / 2;
    int step = 0;
    for (auto _ : state) {
        // To and fro, so that the case stays among its neighbours.
        scene.placed[moved].position.x += (step++ / 50) % 2 ? -0.001f : 0.001f;
        app.frame();
        benchmark::DoNotOptimize(app.lists.opaque.data());
    }
    state.counters["cases"] = cases;
}
BENCHMARK(BM_EditFrame)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The frame after an undo of a one-case move (the move and its commit are
// not timed).
void BM_FrameAfterUndo(benchmark::State& state) {
    const int cases = static_cast<int>(state.range(0));
    OpenApp app(pack_file(cases), false);
    auto& scene = app.h.res<case_::CaseScene>();
    auto& history = app.h.res<history::History>();
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        history::begin(history, scene);
        scene.placed[(i++ * 37) % scene.placed.size()].position.x += 0.01f;
        history::commit(history, scene, false);
        app.frame();
        history::undo(history, scene);
        state.ResumeTiming();
        app.frame();
        benchmark::DoNotOptimize(app.lists.opaque.data());
    }
    state.counters["cases"] = cases;
}
BENCHMARK(BM_FrameAfterUndo)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TurningFrameNamesOff(benchmark::State& state) { turning_frame(state, false); }
void BM_TurningFrameNamesOn(benchmark::State& state) { turning_frame(state, true); }
BENCHMARK(BM_TurningFrameNamesOff)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurningFrameNamesOn)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_WholeFrameNamesOff(benchmark::State& state) { whole_frame(state, false); }
void BM_WholeFrameNamesOn(benchmark::State& state) { whole_frame(state, true); }
BENCHMARK(BM_WholeFrameNamesOff)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFrameNamesOn)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// 200 one-case moves through the history, as the UI does them: a snapshot
// before, the edit, the commit. Reports the commit's time, the resident
// memory and the heap bytes the full undo list adds, and the heap share per
// entry.
void BM_UndoEntries(benchmark::State& state) {
    const int cases = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        OpenApp app(pack_file(cases), false);
        auto& scene = app.h.res<case_::CaseScene>();
        auto& history = app.h.res<history::History>();
        history::commit(history, scene, false);
        history.undo.clear();
        history.redo.clear();
        const double before_mb = resident_mb();
        const double heap_before_mb = heap_in_use_mb();
        double commit_s = 0.0;
        double fastest_s = 1e9;  // on a shared machine the least disturbed commit
        for (std::size_t i = 0; i < history::kMaxUndoEntries; ++i) {
            history::begin(history, scene);
            scene.placed[(i * 37) % scene.placed.size()].position.x += 0.01f;
            const auto start = std::chrono::steady_clock::now();
            history::commit(history, scene, false);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            commit_s += took;
            fastest_s = std::min(fastest_s, took);
        }
        const double after_mb = resident_mb();
        const double heap_after_mb = heap_in_use_mb();
        if (history.undo.size() != history::kMaxUndoEntries) state.SkipWithError("not every edit was an entry");
        state.counters["commit_ms"] = commit_s * 1000.0 / static_cast<double>(history::kMaxUndoEntries);
        state.counters["fastest_commit_ms"] = fastest_s * 1000.0;
        state.counters["undo_resident_MB"] = after_mb - before_mb;
        state.counters["undo_heap_MB"] = heap_after_mb - heap_before_mb;
        state.counters["heap_MB_per_entry"] =
            (heap_after_mb - heap_before_mb) / static_cast<double>(history::kMaxUndoEntries);
        state.counters["resident_MB"] = after_mb;
        state.ResumeTiming();
    }
    state.counters["cases"] = cases;
}
BENCHMARK(BM_UndoEntries)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> write_to;
    int cases = 5000;
    bool showcase = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-pack=", 13) == 0) write_to = argv[i] + 13;
        if (std::strncmp(argv[i], "--cases=", 8) == 0) cases = std::atoi(argv[i] + 8);
        if (std::strcmp(argv[i], "--showcase") == 0) showcase = true;
    }
    if (write_to) {
        if (showcase) {
            write_scene(*write_to, showcase_scene());
        } else {
            write_pack(*write_to, cases);
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
