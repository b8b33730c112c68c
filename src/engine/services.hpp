// Small interfaces through which program modules reach the machine: the known
// folders, the native dialogs, the SVG rasteriser and the desktop's handler
// of web addresses. The platform layer implements them; tests
// inject fakes.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/color_image.hpp"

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
    // The chosen name, existing or not: the dialog asks nothing about
    // replacing a file, so a caller that writes over one asks first.
    virtual std::optional<std::filesystem::path> save_file(const std::string& title, const FileFilter& filter,
                                                           const std::string& proposed_name,
                                                           const std::optional<std::filesystem::path>& folder) = 0;
    // A Yes/No message box; true for Yes.
    virtual bool yes_no(const std::string& title, const std::string& text) = 0;
};

// Turns an SVG document into a colour image of the given pixel size; none
// when the document cannot be read.
class SvgRasteriser {
public:
    virtual ~SvgRasteriser() = default;
    virtual std::optional<ColorImage> rasterise(std::span<const unsigned char> svg, int width, int height) = 0;
};

// Hands a web address to the desktop's default handler (the browser). False
// when no handler took it.
class UriOpener {
public:
    virtual ~UriOpener() = default;
    virtual bool open_uri(const std::string& uri) = 0;
};

// The services, held as one resource.
struct Services {
    std::shared_ptr<KnownFolders> folders;
    std::shared_ptr<DialogProvider> dialogs;
    std::shared_ptr<SvgRasteriser> svg;
    std::shared_ptr<UriOpener> uris;
};

}  // namespace engine
