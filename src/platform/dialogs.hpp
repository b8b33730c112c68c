// Native dialogs.
#pragma once

#include "engine/services.hpp"

namespace platform {

// Native file dialogs and the Yes/No box. Until the GTK dialogs are in place
// every dialog is answered as cancelled.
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
