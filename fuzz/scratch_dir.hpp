// The fuzz targets' scratch folder: one per fuzzing process under the
// temporary folder, created on first use and removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace fuzz_support {

inline std::filesystem::path& scratch_path() {
    static std::filesystem::path path;
    return path;
}

inline void remove_scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_path(), ignored);
}

// "haulvane-<name>-<pid>" under the temporary folder.
inline const std::filesystem::path& scratch_dir(std::string_view name) {
    std::filesystem::path& path = scratch_path();
    if (path.empty()) {
        path = std::filesystem::temp_directory_path() /
               ("haulvane-" + std::string(name) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit(remove_scratch);
    }
    return path;
}

// The scratch folder emptied for the next input. With `in_memory` it lies in
// the memory file system where the system has one: for targets whose every
// input commits database transactions, each synced to disk.
inline const std::filesystem::path& emptied_scratch_dir(std::string_view name, bool in_memory = false) {
    if (in_memory) {
        // Before the folder is first made, so that it and every other
        // temporary file of the process go there.
        static const bool moved = [] {
            std::error_code ec;
            return std::filesystem::is_directory("/dev/shm", ec) && ::setenv("TMPDIR", "/dev/shm", 1) == 0;
        }();
        (void)moved;
    }
    const std::filesystem::path& dir = scratch_dir(name);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes the fuzzer's input bytes, as they are, to `file`.
inline void write_input(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz_support
