// XDG folders.
#include "platform/folders.hpp"

#include <cstdlib>

namespace platform {

std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value) {
        std::filesystem::path p(value);
        if (p.is_absolute()) return p;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        std::filesystem::path p(home);
        if (p.is_absolute()) return p / fallback;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> XdgFolders::roaming() const { return xdg_folder("XDG_CONFIG_HOME", ".config"); }
std::optional<std::filesystem::path> XdgFolders::local() const { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

}  // namespace platform
