// Fuzz target for the theme reader: the input bytes become the theme file,
// read the way start-up reads it. Any content gives one of the three modes,
// and the word of that mode reads back as the same mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "theme.hpp"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;

void remove_dir() {
    std::error_code ignored;
    fs::remove_all(g_dir, ignored);
}

const fs::path& roaming_dir() {
    if (g_dir.empty()) {
        g_dir = fs::temp_directory_path() / ("haulvane-theme-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(g_dir / "Haulvane");
        std::atexit(remove_dir);
    }
    return g_dir;
}

const char* word(theme::ThemeMode mode) {
    switch (mode) {
        case theme::ThemeMode::Light: return "light";
        case theme::ThemeMode::Dark: return "dark";
        case theme::ThemeMode::System: break;
    }
    return "system";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& roaming = roaming_dir();
    {
        std::ofstream out(roaming / "Haulvane" / "theme", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const theme::Theme read = theme::read_theme(roaming);
    if (read.dark != (read.mode != theme::ThemeMode::Light)) std::abort();
    if (theme::parse_theme_text(word(read.mode)) != read.mode) std::abort();
    return 0;
}
