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

// Removes what writers of `target` that no longer run left beside it: the
// temporary files "<name>.<pid>.tmp" and their "-journal", when no process
// of that pid exists. Files of running processes, of this one and of other
// targets are left alone.
void remove_stale_temporaries(const std::filesystem::path& target);

// Reads a whole file; none when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// What read_bounded found: the text, or nothing and why not.
struct BoundedRead {
    std::optional<std::string> text;
    bool missing = false;  // nothing at the path (or a folder on the way is missing)
    std::string error;     // the reason in words, when there is neither text nor `missing`
};

// Reads a small file the program keeps for itself (settings, theme). Only a
// regular file of at most `max_bytes` is read: the file is opened without
// blocking, so a FIFO put in its place cannot hang the caller, and checked
// with fstat, so a device such as /dev/zero is never read endlessly.
BoundedRead read_bounded(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace file_io
