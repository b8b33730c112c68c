// Native dialogs through GTK 3: the open and save file choosers and the
// Yes/No message box.
#pragma once

#include "engine/services.hpp"

namespace platform {

// Every dialog blocks the calling (main) thread until it is answered. GTK is
// set up on first use; when it cannot be (no display), every dialog answers
// as cancelled.
class NativeDialogs final : public engine::DialogProvider {
public:
    std::optional<std::filesystem::path> open_file(const std::string& title, const engine::FileFilter& filter,
                                                   const std::optional<std::filesystem::path>& folder) override;
    std::optional<std::filesystem::path> save_file(const std::string& title, const engine::FileFilter& filter,
                                                   const std::string& proposed_name,
                                                   const std::optional<std::filesystem::path>& folder) override;
    bool yes_no(const std::string& title, const std::string& text) override;
};

}  // namespace platform
