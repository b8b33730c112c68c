// Fuzz target for Import CSV as library, through to the database: the input
// bytes become a CSV file that is imported as a new library, saved by the
// library editor's Save into a fresh application database, and loaded again
// as the next start would. Whatever the editor saves must load unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

#include "library/libraries.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = fuzz_support::emptied_scratch_dir("library-import-fuzz", true);
    const auto csv = dir / "Import.csv";
    fuzz_support::write_input(csv, data, size);
    // A fresh database as the first start leaves it, made once.
    static const std::string fresh = [] {
        const auto made = fs::temp_directory_path() / ("haulvane-fresh-" + std::to_string(::getpid()) + ".sqlite3");
        const auto first = libraries::load_libraries_at_start(made);
        if (!first.database_available) {
            std::fprintf(stderr, "a fresh database does not load: %s\n", first.error.value_or("").c_str());
            std::abort();
        }
        std::ifstream in(made, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::error_code ignored;
        fs::remove(made, ignored);
        return bytes;
    }();
    const auto database = dir / "application.sqlite3";
    std::ofstream(database, std::ios::binary) << fresh;
    auto libs = libraries::load_libraries_at_start(database);
    if (!libs.database_available) std::abort();

    libraries::import_csv_file(libs, csv);
    if (!libs.draft) {
        if (!libs.error || libs.error->empty()) std::abort();  // a failed import always says why
        return 0;
    }
    if (!libraries::save_library_draft(libs)) {
        if (!libs.error || libs.error->empty()) std::abort();  // so does a refused Save
        return 0;
    }

    const auto again = libraries::load_libraries_at_start(database);
    if (!again.database_available || again.libraries != libs.libraries || again.current != libs.current) {
        std::fprintf(stderr, "the saved library loads %s\n",
                     again.database_available ? "differently" : again.error.value_or("").c_str());
        std::abort();
    }
    return 0;
}
