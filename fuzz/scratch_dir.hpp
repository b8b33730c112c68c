// The fuzz targets' scratch folder: one per fuzzing process under the
// temporary folder, created on first use and removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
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

}  // namespace fuzz_support
