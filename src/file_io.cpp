// Whole-file replacement through a temporary file and a rename, so a crash or
// a full disk mid-write never leaves a half-written settings or project file.
#include "file_io.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_io {
namespace {

// Reads errno, so it is called straight after the failing call, before close or unlink can
// overwrite the reason.
std::string errno_text(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    // The writers create it with O_EXCL, so a file of that name left by
    // someone else is never written into or removed.
    auto name = target.filename().native() + "." + std::to_string(::getpid()) + ".tmp";
    // Staying in the target's folder keeps both names on one file system as a rule, which rename
    // needs.
    return target.parent_path() / name;
}

void remove_stale_temporaries(const std::filesystem::path& target) {
    const std::string prefix = target.filename().native() + ".";
    auto folder = target.parent_path();
    // A bare file name has an empty parent path, which cannot be opened as a folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().native();
        if (!name.starts_with(prefix)) continue;
        std::string_view rest = std::string_view(name).substr(prefix.size());
        // With target "plan.pack", the name "plan.pack.4121.tmp-journal" has been cut to
        // "4121.tmp-journal"; this step leaves "4121.tmp" and the next suffix cut leaves "4121".
        if (rest.ends_with("-journal")) rest.remove_suffix(8);
        if (!rest.ends_with(".tmp")) continue;
        rest.remove_suffix(4);
        // Nine digits give at most 999999999, which fits a 32-bit pid, so neither the sum below
        // nor the cast can overflow.
        if (rest.empty() || rest.size() > 9) continue;
        long pid = 0;
        bool digits = true;
        for (const char ch : rest) {
            if (ch < '0' || ch > '9') digits = false;
            else pid = pid * 10 + (ch - '0');
        }
        // Zero must not reach kill, where it means the caller's whole process group. This
        // process's own file may still be in use.
        if (!digits || pid <= 0 || pid == ::getpid()) continue;
        // Only a process that surely does not exist: EPERM means it runs.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link or folder with a matching name is left
        // in place.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        ::unlink(entry.path().c_str());
    }
}

std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view bytes) {
    const auto temp = temporary_beside(target);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Returns before the unlink at the end: if the name already existed, that file is not ours to
    // delete.
    if (fd < 0) return errno_text("Cannot create", temp);

    std::optional<std::string> error;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && !error) {
        // write may take only part of the data: if 4096 of 10000 bytes go out, the next pass
        // starts at byte 4096 with 5904 left. Empty input skips the loop and yields an empty file.
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno_text("Cannot write", temp);
        } else {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (!error && ::fsync(fd) != 0) error = errno_text("Cannot flush", temp);
    // close runs even after an earlier failure so the descriptor is not leaked, but the first
    // error is the one reported.
    if (::close(fd) != 0 && !error) error = errno_text("Cannot close", temp);
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno_text("Cannot replace", target);
    if (error) ::unlink(temp.c_str());
    return error;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    // For an empty file this sets the fail bit on out, not on in, so the result is an empty
    // string, not none.
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

BoundedRead read_bounded(const std::filesystem::path& path, std::size_t max_bytes) {
    BoundedRead out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // ENOTDIR means a part of the path that should be a folder is something else, so it counts
        // as missing too.
        if (errno == ENOENT || errno == ENOTDIR) {
            out.missing = true;
        } else {
            out.error = std::strerror(errno);
        }
        return out;
    }
    struct stat st {};
    // The check is made on the open descriptor, so swapping the file at the path afterwards does
    // not affect what is read.
    if (::fstat(fd, &st) != 0) {
        out.error = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        out.error = std::strerror(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        out.error = "not a regular file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        out.error = "file too large";
    }
    if (!out.error.empty()) {
        ::close(fd);
        return out;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        // The file may grow while it is read; the cap holds all the same.
        if (text.size() + static_cast<std::size_t>(n) > max_bytes) {
            out.error = "file too large";
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Text gathered before a failure is dropped, so a caller never gets a partial file. An empty
    // file still sets text, to an empty string.
    if (out.error.empty()) out.text = std::move(text);
    return out;
}

}  // namespace file_io
