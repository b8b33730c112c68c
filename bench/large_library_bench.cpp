// A large case library in the side panel and in the inventory editor: a
// library of 100,000 templates in 40 categories of 2,500, one of them named
// with 50 MB of text and sorted first in the largest section ("Category 0",
// 2,501 rows). Measured: one headless frame of the assembled program with
// that section open (Arg 1) or every section closed (Arg 0), in the
// catalogue and in the inventory editor's library list.
// Left out: the GPU work of drawing the frame, and the frames in which the
// rows are built again (a change of the library, the waiting list or the
// search), which cost one pass of building, lowering and sorting the rows.
#include <string>

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "inventory/inventory.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"

namespace {

constexpr int kTemplates = 100000;
constexpr int kCategories = 40;
constexpr std::size_t kHugeName = 50u << 20;

libraries::CaseLibrary large_library() {
    libraries::CaseLibrary lib;
    lib.name = "Warehouse";
    lib.cases.reserve(kTemplates + 1);
    for (int i = 0; i < kTemplates; ++i) {
        case_::CaseRecord c = case_::default_case_record();
        c.preset_name = "Case " + std::to_string(i);
        c.category = "Category " + std::to_string(i % kCategories);
        c.width = 0.4f + 0.001f * static_cast<float>(i % 500);
        c.colour = static_cast<case_::CaseColour>(i % 10);
        lib.cases.push_back(std::move(c));
    }
    case_::CaseRecord huge = lib.cases.front();
    huge.preset_name = std::string(kHugeName, 'A');
    lib.cases.push_back(std::move(huge));
    return lib;
}

ImGuiWindow* window_named_like(const char* fragment) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string(w->Name).find(fragment) != std::string::npos) return w;
    return nullptr;
}

void setup(harness::Harness& h) {
    h.step(2);
    auto& libs = h.res<libraries::Libraries>();
    libs.libraries = {large_library()};
    libs.current = 0;
    h.step(3);
}

void BM_LargeLibraryCatalogueFrame(benchmark::State& state) {
    harness::Harness h;
    setup(h);
    if (state.range(0)) {
        ImGuiWindow* body = window_named_like("catalogue_scroll");
        if (!body) {
            state.SkipWithError("no catalogue");
            return;
        }
        body->StateStorage.SetInt(body->GetID("case_category/0/library/Category 0"), 1);
        h.step(2);
    }
    for (auto _ : state) h.step();
}
BENCHMARK(BM_LargeLibraryCatalogueFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LargeLibraryInventoryEditorFrame(benchmark::State& state) {
    harness::Harness h;
    setup(h);
    auto& inventory = h.res<inventory::InventoryUi>();
    inventory::open_editor(inventory, h.res<case_::CaseScene>(), 0);
    inventory.library = 0;
    h.step(3);
    if (!inventory.draft) {
        state.SkipWithError("the editor did not open");
        return;
    }
    if (state.range(0)) {
        ImGuiWindow* list = window_named_like("library_case_list");
        if (!list) {
            state.SkipWithError("no library list");
            return;
        }
        // The section's id as the list makes it: the library, whether a
        // search is typed, the category, "section".
        const int library = 0, searching = 0;
        ImGuiID id = ImHashData(&library, sizeof library, list->ID);
        id = ImHashData(&searching, sizeof searching, id);
        const std::string category = "Category 0";
        id = ImHashStr(category.data(), category.size(), id);
        id = ImHashStr("section", 0, id);
        list->StateStorage.SetInt(id, 1);
        h.step(2);
    }
    for (auto _ : state) h.step();
}
BENCHMARK(BM_LargeLibraryInventoryEditorFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
