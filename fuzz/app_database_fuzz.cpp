// Fuzz target for the application database: the input bytes become the
// database file the start-up opens, migrates and loads. A database that
// loads must take a save of one more library and load again as saved; one
// that does not must say why. Nothing may crash, whatever it holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "library/libraries.hpp"
#include "scratch_dir.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto database = fuzz_support::emptied_scratch_dir("app-database-fuzz", true) / "application.sqlite3";
    fuzz_support::write_input(database, data, size);
    auto libs = libraries::load_libraries_at_start(database);
    if (!libs.database_available) {
        if (!libs.error || libs.error->empty()) std::abort();  // an unusable database always says why
        return 0;
    }
    if (!libs.libraries.empty() && libs.current >= libs.libraries.size()) std::abort();

    libraries::CaseLibrary extra{"Fuzz check \u2713", {}, {}};
    libs.libraries.push_back(extra);
    if (libraries::save_libraries(libs)) return 0;  // refused with a message: the stored list stays
    const auto again = libraries::load_libraries_at_start(database);
    if (!again.database_available || again.libraries != libs.libraries) {
        std::fprintf(stderr, "the saved libraries load %s\n",
                     again.database_available ? "differently" : again.error.value_or("").c_str());
        std::abort();
    }
    return 0;
}
