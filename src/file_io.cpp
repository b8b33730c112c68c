// Whole-file replacement through a temporary file and a rename, so a crash or
// a full disk mid-write never leaves a half-written settings or project file.
#include "file_io.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace file_io {
namespace {

std::string errno_text(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
    // The writers create it with O_EXCL, so a file of that name left by
    // someone else is never written into or removed.
    auto name = target.filename().native() + "." + std::to_string(::getpid()) + ".tmp";
    return target.parent_path() / name;
}

std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view bytes) {
    const auto temp = temporary_beside(target);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno_text("Cannot create", temp);

    std::optional<std::string> error;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && !error) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno_text("Cannot write", temp);
        } else {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (!error && ::fsync(fd) != 0) error = errno_text("Cannot flush", temp);
    if (::close(fd) != 0 && !error) error = errno_text("Cannot close", temp);
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno_text("Cannot replace", target);
    if (error) ::unlink(temp.c_str());
    return error;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

}  // namespace file_io
