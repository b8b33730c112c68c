// The inventory CSV import of a file past the project's limit: 1,000,000
// records of one case each (short records, 29 MB in all, within the read
// bound), into an empty draft of an empty project, which must refuse it.
// Measured: the whole import, from reading the file to the message. Left
// out: the file dialog; reading the file from disk (the page cache holds it
// after the first run).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "inventory/inventory.hpp"
#include "model/case_records.hpp"

namespace {

std::filesystem::path million_row_file() {
    auto path = std::filesystem::temp_directory_path() / "haulvane_bench_million_rows.csv";
    std::string text = "name,width,depth,height,colour,start_tipped,casters\n";
    text.reserve(32u << 20);
    for (int i = 0; i < 1000000; ++i) text += "C" + std::to_string(i) + ",600,400,900,Black,0,1\n";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void BM_InventoryImportPastTheLimit(benchmark::State& state) {
    const auto path = million_row_file();
    const case_::CaseScene scene;
    for (auto _ : state) {
        inventory::InventoryUi ui;
        ui.draft = std::vector<inventory::InventoryRow>{};
        inventory::import_csv_file(ui, scene, path);
        if (ui.status != inventory::kImportTooLarge) state.SkipWithError("the import was not refused");
        benchmark::DoNotOptimize(ui.status);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_InventoryImportPastTheLimit)->Unit(benchmark::kMillisecond);

}  // namespace
