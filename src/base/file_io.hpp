// Small file helpers shared by every module that writes the user's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace file_io {

// Replaces `target` whole: the bytes go to a temporary file in the same
// folder (see create_temporary_beside), are flushed to disk, and the
// temporary file is renamed over the target. A failure leaves the old file
// as it was and no temporary file behind; leftovers of writers of `target`
// that crashed are removed first. A symbolic link at `target` stays: the
// file it leads to is the one replaced (see begin_replacement), and the new
// file keeps the permission bits of the old one. Returns the error message,
// or none on success.
std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view bytes);

// The first half of replacing `target` whole: where the new file goes and
// its temporary file, created beside that place. A symbolic link at
// `target` is followed to the file it leads to, so the link stays a link
// and that file takes the new bytes; a link that leads nowhere is refused,
// as what the user meant to replace is not there. The temporary file has
// the permission bits of the file it replaces (0644 less the umask for a
// new one). Stale temporary files beside the place are removed first. None,
// with the message (naming the path) in `error`, on failure.
struct Replacement {
    std::filesystem::path target;  // the file the rename replaces
    int fd = -1;                   // the temporary file, locked while open
    std::filesystem::path temporary;
};
std::optional<Replacement> begin_replacement(const std::filesystem::path& target, std::string& error);

// Writes `bytes` as a new file named `target` that never replaces anything:
// into a temporary file beside it first, which then takes the target's name
// only if nothing has that name, so a crash mid-write leaves no partial file
// under the target's name, only a temporary file that the next write of
// that target removes. Returns 0, or the errno of the failure (EEXIST when
// something has the target's name); on failure nothing is left behind.
int create_new_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0666);

// A temporary file beside `target`, "<name>.<12 random letters and
// digits>.tmp", created new (never one that exists) and locked with flock
// for as long as `fd` stays open: the lock tells remove_stale_temporaries
// that its writer still runs, wherever that writer runs and whatever its
// process id. Close `fd` only once the file has been renamed or removed.
// None on failure, with the errno in `error`.
struct Temporary {
    int fd = -1;
    std::filesystem::path path;
};
std::optional<Temporary> create_temporary_beside(const std::filesystem::path& target, int& error, mode_t mode = 0644);

// The temporary name beside `target` for the writer of this process:
// "<name>.<12 random letters and digits>.tmp". Another call gives another
// name.
std::filesystem::path temporary_beside(const std::filesystem::path& target);

// Removes what writers of `target` that no longer run left beside it: the
// temporary files of create_temporary_beside that no one holds locked, and
// their "-journal"; and the "<name>.<pid>.tmp" files earlier versions made,
// when no process of that pid runs or the pid is this process's own (which
// never makes such names: the file is from an earlier run under the same
// pid, as a program started in a container always is). Files of running
// writers and of other targets are left alone.
void remove_stale_temporaries(const std::filesystem::path& target);

// The absolute path with every link resolved (realpath); none, with the
// system's reason in `error` when given, when that fails.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path, std::string* error = nullptr);

// Reads a whole file; none when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// What read_bounded found: the text, or nothing and why not.
struct BoundedRead {
    std::optional<std::string> text;
    bool missing = false;    // nothing at the path (or a folder on the way is missing)
    bool too_large = false;  // a regular file of more than the bytes asked for
    std::string error;       // the reason in words, whenever there is no text
};

// Reads a small file the program keeps for itself (settings, theme). Only a
// regular file of at most `max_bytes` is read: the file is opened without
// blocking, so a FIFO put in its place cannot hang the caller, and checked
// with fstat, so a device such as /dev/zero is never read endlessly.
BoundedRead read_bounded(const std::filesystem::path& path, std::size_t max_bytes);

// The most a file the user imports (a CSV file) may hold: far beyond any
// list of cases, and small enough that reading and parsing it fits in memory.
inline constexpr std::size_t kMaxImportBytes = 32u << 20;

// Reads a file the user chose to import through read_bounded with
// kMaxImportBytes: its bytes, or "Cannot read <path>: <reason>", the reason
// naming the limit for a file that is too large. Throws std::bad_alloc when
// the bytes do not fit in memory.
struct ImportRead {
    std::optional<std::string> text;
    std::string error;  // set exactly when there is no text
};
ImportRead read_import(const std::filesystem::path& path);

}  // namespace file_io
