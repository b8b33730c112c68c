// Fuzz target for the settings reader: any text gives settings (the defaults
// at worst), and the text they serialize to reads back to the same text, so
// a start-up never rewrites settings it has just read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ui/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const settings::Settings first = settings::parse_settings(text);
    const settings::Settings second = settings::parse_settings(first.saved_text);
    if (second.error || second.saved_text != first.saved_text) {
        std::fprintf(stderr, "saved text %s reads back as %s\n", first.saved_text.c_str(),
                     second.error ? second.error->c_str() : second.saved_text.c_str());
        std::abort();
    }
    return 0;
}
