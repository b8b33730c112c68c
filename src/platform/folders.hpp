// The per-user known folders on Linux: the XDG configuration folder stands
// for the roaming application-data folder, the XDG data folder for the local one.
#pragma once

#include <filesystem>
#include <optional>

#include "engine/services.hpp"

namespace platform {

class XdgFolders final : public engine::KnownFolders {
public:
    std::optional<std::filesystem::path> roaming() const override;
    std::optional<std::filesystem::path> local() const override;
    // XDG_DOCUMENTS_DIR of the user-dirs.dirs file when that folder exists,
    // else the home folder.
    std::optional<std::filesystem::path> documents() const override;
};

// $<variable> when it is an absolute path, else $HOME/<fallback> when HOME is
// absolute, else none.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback);

}  // namespace platform
