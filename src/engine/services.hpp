// Small interfaces through which program modules reach the machine: the known
// folders and the native dialogs. The platform layer implements them; tests
// inject fakes.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    // The per-user roaming and local application-data folders; none when
    // they cannot be located.
    virtual std::optional<std::filesystem::path> roaming() const = 0;
    virtual std::optional<std::filesystem::path> local() const = 0;
    // The user's documents folder, where files the user names without a
    // folder are written; none when it cannot be located.
    virtual std::optional<std::filesystem::path> documents() const { return std::nullopt; }
};

// A named file filter: "Haulvane project" with extensions {"pack"}.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    virtual std::optional<std::filesystem::path> open_file(const std::string& title, const FileFilter& filter,
                                                           const std::optional<std::filesystem::path>& folder) = 0;
    virtual std::optional<std::filesystem::path> save_file(const std::string& title, const FileFilter& filter,
                                                           const std::string& proposed_name,
                                                           const std::optional<std::filesystem::path>& folder) = 0;
    // A Yes/No message box; true for Yes.
    virtual bool yes_no(const std::string& title, const std::string& text) = 0;
};

// The services, held as one resource.
struct Services {
    std::shared_ptr<KnownFolders> folders;
    std::shared_ptr<DialogProvider> dialogs;
};

}  // namespace engine
