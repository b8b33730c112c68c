// XDG folders.
#include "platform/folders.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/file_io.hpp"

namespace platform {

// An unset, empty or relative variable counts as absent, and the fallback is then taken below HOME
// under the same test. The folder returned need not exist.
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

std::optional<std::filesystem::path> XdgFolders::documents() const {
    std::optional<std::filesystem::path> home;
    if (const char* value = std::getenv("HOME"); value && *value && std::filesystem::path(value).is_absolute()) {
        home = std::filesystem::path(value);
    }
    // The line the desktop writes: XDG_DOCUMENTS_DIR="$HOME/Documents" (or
    // an absolute path in the quotes).
    if (const auto config = xdg_folder("XDG_CONFIG_HOME", ".config")) {
        const auto read = file_io::read_bounded(*config / "user-dirs.dirs", 64 * 1024);
        // The view points into the text held by read, which must outlive the loop. A failed read
        // gives an empty view, so the loop is skipped and home is returned.
        std::string_view text = read.text ? std::string_view(*read.text) : std::string_view();
        while (!text.empty()) {
            const auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // The line is cut off before any test can skip it, so each pass shortens the text and
            // the loop ends.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
            // The size test rejects a line that is only the key, whose one quote would pass as
            // both opening and closing quote and make the length below wrap around.
            if (!line.starts_with(kKey) || !line.ends_with('"') || line.size() < kKey.size() + 1) continue;
            std::string_view value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
            std::optional<std::filesystem::path> folder;
            if (value == "$HOME") {
                folder = home;
            } else if (value.starts_with("$HOME/")) {
                // Drops the six characters of "$HOME/", so "$HOME/Documents" with home /home/u
                // gives /home/u/Documents.
                if (home) folder = *home / std::string(value.substr(6));
            } else if (value.starts_with('/')) {
                folder = std::filesystem::path(std::string(value));
            }
            std::error_code ec;
            // A folder that is missing or cannot be examined is passed over without throwing, and
            // the search goes on with later lines.
            if (folder && std::filesystem::is_directory(*folder, ec)) return folder;
        }
    }
    return home;
}

}  // namespace platform
