// Whole-file replacement through a temporary file and a rename, so a crash or
// a full disk mid-write never leaves a half-written settings or project file.
#include "base/file_io.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <csignal>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_io {
namespace {

std::string errno_text(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

namespace {

constexpr std::size_t kTokenLength = 12;

// A name no other writer picks: random letters and digits, not a process id,
// which repeats from run to run in a container and across containers.
std::string random_token() {
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), static_cast<unsigned>(::getpid())};
        return std::mt19937_64(seed);
    }();
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string token(kTokenLength, '0');
    for (char& ch : token) ch = kAlphabet[pick(generator)];
    return token;
}

bool is_token(std::string_view text) {
    if (text.size() != kTokenLength) return false;
    for (const char ch : text) {
        const bool alnum = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        if (!alnum) return false;
    }
    return true;
}

// The process id of an earlier version's "<name>.<pid>.tmp", or none.
std::optional<long> legacy_pid(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    long pid = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        pid = pid * 10 + (ch - '0');
    }
    return pid > 0 ? std::optional<long>(pid) : std::nullopt;
}

// Removes the regular file at `path` when no one holds it locked; the lock
// is held while it is removed, so a writer never loses a file it locked.
bool remove_if_unlocked(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool removed = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

bool exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    return target.parent_path() / (target.filename().native() + "." + random_token() + ".tmp");
}

std::optional<Temporary> create_temporary_beside(const std::filesystem::path& target, int& error, mode_t mode) {
    // Like mkstemp: a fresh random name until one is free.
    for (int attempt = 0; attempt < 100; ++attempt) {
        Temporary t{-1, temporary_beside(target)};
        t.fd = ::open(t.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (t.fd < 0) {
            if (errno == EEXIST) continue;
            error = errno;
            return std::nullopt;
        }
        // A file system without flock leaves the file unlocked; its cleaners
        // cannot lock it either, so they leave it alone.
        if (::flock(t.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(t.fd);  // a cleaner holds it and is removing it
            continue;
        }
        // A cleaner may have removed the name between the open and the lock.
        struct stat mine {
        }, named{};
        if (::fstat(t.fd, &mine) != 0 || ::stat(t.path.c_str(), &named) != 0 || mine.st_ino != named.st_ino ||
            mine.st_dev != named.st_dev) {
            ::close(t.fd);
            continue;
        }
        return t;
    }
    error = EEXIST;
    return std::nullopt;
}

void remove_stale_temporaries(const std::filesystem::path& target) {
    const std::string prefix = target.filename().native() + ".";
    auto folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return;
    std::vector<std::filesystem::path> journals;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().native();
        if (!name.starts_with(prefix)) continue;
        std::string_view rest = std::string_view(name).substr(prefix.size());
        if (rest.ends_with(".tmp-journal")) {
            journals.push_back(entry.path());
            continue;
        }
        if (!rest.ends_with(".tmp")) continue;
        rest.remove_suffix(4);
        if (is_token(rest)) {
            remove_if_unlocked(entry.path());
        } else if (const auto pid = legacy_pid(rest)) {
            // Only a process that surely does not exist: EPERM means it runs.
            const bool gone = *pid == ::getpid() || (::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH);
            if (gone) remove_if_unlocked(entry.path());
        }
    }
    // A journal goes with its temporary file: once that is gone (or was
    // never there), nothing reads the journal any more.
    for (const auto& journal : journals) {
        const std::string name = journal.filename().native();
        constexpr std::string_view kSuffix = ".tmp-journal";
        const std::string_view rest =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
        std::string main = journal.native();
        main.resize(main.size() - 8);  // without "-journal"
        if ((is_token(rest) || legacy_pid(rest)) && !exists(main)) remove_if_unlocked(journal);
    }
}

std::optional<Replacement> begin_replacement(const std::filesystem::path& given, std::string& error) {
    std::filesystem::path target = given;
    struct stat st {};
    const bool found = ::lstat(given.c_str(), &st) == 0;
    if (found && S_ISLNK(st.st_mode)) {
        // A rename over the link would leave the file it leads to as it was
        // and the link gone: the two would disagree from then on.
        std::string why;
        const auto resolved = canonical_path(given, &why);
        if (!resolved) {
            error =
                "Cannot replace " + given.string() + ": it is a link to a file that cannot be reached (" + why + ")";
            return std::nullopt;
        }
        target = *resolved;
        if (::stat(target.c_str(), &st) != 0) {
            error = errno_text("Cannot replace", target);
            return std::nullopt;
        }
    }
    // A writer of this target that crashed left its temporary file here.
    remove_stale_temporaries(target);
    int failure = 0;
    const auto temp = create_temporary_beside(target, failure);
    if (!temp) {
        errno = failure;
        error = errno_text("Cannot create a temporary file for", target);
        return std::nullopt;
    }
    // Whoever could not read the old file cannot read the new one either.
    if (found && S_ISREG(st.st_mode) && ::fchmod(temp->fd, st.st_mode & 0777) != 0) {
        error = errno_text("Cannot set the permissions of", temp->path);
        ::unlink(temp->path.c_str());
        ::close(temp->fd);
        return std::nullopt;
    }
    return Replacement{std::move(target), temp->fd, temp->path};
}

std::optional<std::string> replace_file(const std::filesystem::path& given, std::string_view bytes) {
    std::string failure;
    const auto replacement = begin_replacement(given, failure);
    if (!replacement) return failure;
    const std::filesystem::path& target = replacement->target;
    const int fd = replacement->fd;
    const std::filesystem::path& temporary = replacement->temporary;

    std::optional<std::string> error;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && !error) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno_text("Cannot write", temporary);
        } else {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (!error && ::fsync(fd) != 0) error = errno_text("Cannot flush", temporary);
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno_text("Cannot replace", target);
    if (error) ::unlink(temporary.c_str());
    // Closed last: the lock keeps cleaners away until the name is gone.
    if (::close(fd) != 0 && !error) error = errno_text("Cannot close", target);
    return error;
}

int create_new_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    remove_stale_temporaries(target);
    int failure = 0;
    const auto temp = create_temporary_beside(target, failure, mode);
    if (!temp) return failure;

    int error = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(temp->fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // A full disk or a quota may only show when the data reaches the disk.
    if (error == 0 && ::fsync(temp->fd) != 0 && errno != EINVAL) error = errno;
    bool moved = false;
    if (error == 0) {
        // Takes the target's name only while nothing has it, in one step.
        if (::renameat2(AT_FDCWD, temp->path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            moved = true;
        } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            error = errno;
        } else if (::link(temp->path.c_str(), target.c_str()) == 0) {
            // A file system without the no-replace rename: a second name,
            // which a hard link only gets while nothing has it.
        } else if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) {
            error = errno;
        } else {
            // Neither: create the target new and write it directly; a crash
            // then can leave a partial file, but nothing is ever replaced.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0) {
                error = errno;
            } else {
                for (done = 0; done < bytes.size() && error == 0;) {
                    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0)
                        error = n < 0 ? errno : EIO;
                    else
                        done += static_cast<std::size_t>(n);
                }
                if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
                if (::close(fd) != 0 && error == 0) error = errno;
                if (error != 0) ::unlink(target.c_str());  // ours: created new above
            }
        }
    }
    if (!moved) ::unlink(temp->path.c_str());
    // NFS may report a failed write only here; the file then is the target's.
    if (::close(temp->fd) != 0 && error == 0) {
        error = errno;
        ::unlink(target.c_str());
    }
    return error;
}

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path, std::string* error) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    std::filesystem::path out(resolved);
    std::free(resolved);
    return out;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

BoundedRead read_bounded(const std::filesystem::path& path, std::size_t max_bytes) {
    BoundedRead out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.missing = errno == ENOENT || errno == ENOTDIR;
        out.error = std::strerror(errno);
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        out.error = std::strerror(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        out.error = "not a regular file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        out.too_large = true;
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
            out.too_large = true;
            out.error = "file too large";
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (out.error.empty()) out.text = std::move(text);
    return out;
}

ImportRead read_import(const std::filesystem::path& path) {
    auto read = read_bounded(path, kMaxImportBytes);
    if (read.text) return {std::move(read.text), {}};
    std::string reason = read.too_large ? "the file is larger than " + std::to_string(kMaxImportBytes >> 20) +
                                              " MB, the most an import reads"
                                        : std::move(read.error);
    return {std::nullopt, "Cannot read " + path.string() + ": " + reason};
}

}  // namespace file_io
