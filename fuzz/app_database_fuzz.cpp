// Fuzz target for the application database: the input bytes become the
// database file the start-up opens, migrates and loads. A database that
// loads must take a save of one more library and load again as saved; one
// that does not must say why. Nothing may crash, whatever it holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "libraries.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

// One folder per fuzzing process, emptied before every input; in memory
// where the system has a memory file system, since every input commits
// database transactions, each synced to disk.
const fs::path& scratch_dir() {
    static const bool in_memory = [] {
        std::error_code ec;
        return fs::is_directory("/dev/shm", ec) && ::setenv("TMPDIR", "/dev/shm", 1) == 0;
    }();
    (void)in_memory;
    const fs::path& dir = fuzz_support::scratch_dir("app-database-fuzz");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto database = scratch_dir() / "application.sqlite3";
    {
        std::ofstream out(database, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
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
