// Small file helpers shared by every module that writes the user's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace file_io {

// Replaces `target` whole: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the
// target. A failure leaves the old file as it was and no temporary file
// behind. Returns the error message, or none on success.
std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view bytes);

// The temporary name beside `target`: "<name>.<pid>.tmp", so a leftover
// file tells which process made it.
std::filesystem::path temporary_beside(const std::filesystem::path& target);

// Reads a whole file; none when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace file_io
