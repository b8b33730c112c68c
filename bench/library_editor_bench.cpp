// One headless frame of the application with the case library editor open on
// a library of N template rows: the table paints only the rows in view, so
// the frame should cost about the same for 60 rows as for 6000.
#include <benchmark/benchmark.h>

#include <string>

#include "library/libraries.hpp"
#include "support/harness.hpp"

namespace {

void BM_LibraryEditorFrame(benchmark::State& state) {
    harness::Harness h;
    h.step(2);
    libraries::CaseLibrary library{"Bench", {}, {}};
    for (int i = 0; i < state.range(0); ++i) {
        case_::CaseRecord c = libraries::new_library_row();
        c.preset_name = "Case " + std::to_string(i);
        library.cases.push_back(c);
    }
    libraries::open_library_editor(h.res<libraries::Libraries>(), std::move(library), std::nullopt);
    h.step(3);
    for (auto _ : state) h.step();
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LibraryEditorFrame)->Arg(60)->Arg(6000);

}  // namespace
