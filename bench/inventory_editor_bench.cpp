// One headless frame of the application with the inventory editor open on a
// large inventory: 10,000 waiting cases in 500 rows of 20, the starter
// library beside them, its first section open and a search typed or not.
#include <benchmark/benchmark.h>

#include <string>

#include "inventory/inventory.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"

namespace {

case_::CaseScene large_inventory() {
    case_::CaseScene scene;
    scene.waiting.reserve(10000);
    for (int kind = 0; kind < 500; ++kind) {
        case_::CaseRecord c = case_::default_case_record();
        c.preset_name = "Case " + std::to_string(kind);
        c.category = "Category " + std::to_string(kind % 12);
        c.width = 0.4f + 0.001f * static_cast<float>(kind);
        for (int copy = 0; copy < 20; ++copy) scene.waiting.push_back(c);
    }
    return scene;
}

void open_editor_frame(benchmark::State& state, const char* search) {
    harness::Harness h;
    h.step(2);
    h.res<case_::CaseScene>() = large_inventory();
    auto& inventory = h.res<inventory::InventoryUi>();
    inventory::open_editor(inventory, h.res<case_::CaseScene>(), h.res<libraries::Libraries>().current);
    inventory.search = search;
    h.step(3);
    if (!inventory.draft || inventory.draft->size() != 500) state.SkipWithError("the draft is not 500 rows");
    for (auto _ : state) h.step();
    state.counters["rows"] = static_cast<double>(inventory.draft ? inventory.draft->size() : 0);
}

void BM_InventoryEditorFrame(benchmark::State& state) { open_editor_frame(state, ""); }
BENCHMARK(BM_InventoryEditorFrame)->Unit(benchmark::kMicrosecond);

// A search holds every section of the library list open.
void BM_InventoryEditorFrameSearching(benchmark::State& state) { open_editor_frame(state, "a"); }
BENCHMARK(BM_InventoryEditorFrameSearching)->Unit(benchmark::kMicrosecond);

// The same frame with no editor, for comparison.
void BM_MainFrameWithLargeInventory(benchmark::State& state) {
    harness::Harness h;
    h.step(2);
    h.res<case_::CaseScene>() = large_inventory();
    h.step(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_MainFrameWithLargeInventory)->Unit(benchmark::kMicrosecond);

}  // namespace
