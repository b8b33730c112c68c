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

#include "kit/theme.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& roaming_dir() {
    const fs::path& dir = fuzz_support::scratch_dir("theme-fuzz");
    fs::create_directories(dir / "Haulvane");
    return dir;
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
