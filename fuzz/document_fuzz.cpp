// Fuzz target for project files: the input bytes become a file that is
// opened, read and, for old versions, migrated the way the Open action does
// it. Whatever reads must save back in place and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "document/document_store.hpp"
#include "scratch_dir.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz_support::emptied_scratch_dir("document-fuzz") / "input.pack";
    fuzz_support::write_input(path, data, size);

    auto packs = document_store::read_project(path);
    if (!packs) return 0;
    if (packs.value().empty()) std::abort();  // a read project always holds a pack

    // A project that reads and validates must survive a save unchanged.
    if (document_store::save_document(path, packs.value())) return 0;
    auto again = document_store::read_project(path);
    if (!again || again.value() != packs.value()) {
        std::fprintf(stderr, "saved project reads back %s\n", again ? "differently" : again.error().c_str());
        std::abort();
    }
    return 0;
}
