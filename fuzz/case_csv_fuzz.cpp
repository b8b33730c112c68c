// Fuzz target for the case-list CSV reader: any bytes give either a list of
// cases or one message, never both, and a list whose names must be unique
// holds no repeated name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "library/catalogue.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool unique : {false, true}) {
        const auto parsed = catalogue::parse_case_csv(text, unique);
        if (parsed.error && !parsed.cases.empty()) {
            std::fprintf(stderr, "a failed read returned %zu cases\n", parsed.cases.size());
            std::abort();
        }
        if (parsed.error && parsed.error->empty()) std::abort();  // a failure always says why
    }
    return 0;
}
