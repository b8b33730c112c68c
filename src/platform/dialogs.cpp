// Native dialogs.
#include "platform/dialogs.hpp"

namespace platform {

std::optional<std::filesystem::path> NativeDialogs::open_file(const std::string&, const engine::FileFilter&,
                                                              const std::optional<std::filesystem::path>&) {
    return std::nullopt;
}

std::optional<std::filesystem::path> NativeDialogs::save_file(const std::string&, const engine::FileFilter&,
                                                              const std::string&,
                                                              const std::optional<std::filesystem::path>&) {
    return std::nullopt;
}

bool NativeDialogs::yes_no(const std::string&, const std::string&) { return false; }

}  // namespace platform
