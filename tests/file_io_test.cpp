// The temporary files of the file writers: every writer gets a name of its
// own, and each writer of a target removes what crashed writers of that
// target left beside it, but never what a running writer is writing. A
// replacement keeps a link at the target and the old file's permissions.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "support/harness.hpp"

namespace file_io_test {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string dead_pid() {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    return std::to_string(gone);
}

TEST(TemporaryFiles, EachWriterGetsANewNameBesideItsTarget) {
    harness::ScratchDir dir;
    const auto target = dir.path() / "settings.json";
    std::set<fs::path> seen;
    std::vector<file_io::Temporary> open;
    for (int i = 0; i < 20; ++i) {
        int error = 0;
        auto t = file_io::create_temporary_beside(target, error);
        ASSERT_TRUE(t) << std::strerror(error);
        EXPECT_EQ(t->path.parent_path(), dir.path());
        const std::string name = t->path.filename().string();
        EXPECT_TRUE(name.starts_with("settings.json.") && name.ends_with(".tmp")) << name;
        EXPECT_EQ(name.find(std::to_string(::getpid())), std::string::npos) << "a process id repeats: " << name;
        EXPECT_TRUE(seen.insert(t->path).second);
        open.push_back(*t);
    }
    for (const auto& t : open) {
        ::close(t.fd);
        fs::remove(t.path);
    }
}

// What a writer of settings.json removes before it writes, and what it
// leaves: the files of crashed writers of its target go (whatever process
// id they carry, this one's included, as after a restart in a container),
// those of running writers, of other targets and of other kinds stay.
TEST(TemporaryFiles, AWriterRemovesTheLeftoversOfCrashedWritersOfItsTarget) {
    harness::ScratchDir dir;
    const auto target = dir.path() / "settings.json";
    auto make = [&](const std::string& name) { std::ofstream(dir.path() / name) << "x"; };

    const std::string own = std::to_string(::getpid());
    const std::string dead = dead_pid();
    const std::string running = std::to_string(::getppid());
    const std::vector<std::string> removed = {
        "settings.json.Ab3dE5gH7jK9.tmp",         "settings.json.Ab3dE5gH7jK9.tmp-journal",
        "settings.json.000000000000.tmp-journal", "settings.json." + own + ".tmp",
        "settings.json." + dead + ".tmp",         "settings.json." + dead + ".tmp-journal",
    };
    const std::vector<std::string> kept = {
        "settings.json." + running + ".tmp", "other.json.Ab3dE5gH7jK9.tmp", "settings.json.notes.tmp",
        "settings.json.Ab3dE5gH7jK.tmp",     "settings.json.bak",
    };
    for (const auto& name : removed) make(name);
    for (const auto& name : kept) make(name);
    fs::create_directory(dir.path() / "settings.json.ZZZZZZZZZZZZ.tmp");
    // A writer that runs: its file is locked while it is open.
    int error = 0;
    const auto live = file_io::create_temporary_beside(target, error);
    ASSERT_TRUE(live);
    std::ofstream(live->path.string() + "-journal") << "journal";

    ASSERT_EQ(file_io::replace_file(target, "{}"), std::nullopt);

    std::vector<std::string> want = kept;
    want.insert(want.end(), {"settings.json", "settings.json.ZZZZZZZZZZZZ.tmp", live->path.filename().string(),
                             live->path.filename().string() + "-journal"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in(dir.path()), want);

    // Once that writer is gone, the next writer removes its file too.
    ::close(live->fd);
    ASSERT_EQ(file_io::replace_file(target, "{}"), std::nullopt);
    std::erase(want, live->path.filename().string());
    std::erase(want, live->path.filename().string() + "-journal");
    EXPECT_EQ(names_in(dir.path()), want);
}

// A new file never replaces anything, and a failure leaves nothing behind.
TEST(TemporaryFiles, ANewFileTakesOnlyAFreeName) {
    harness::ScratchDir dir;
    const auto target = dir.path() / "plan.pdf";
    EXPECT_EQ(file_io::create_new_file(target, "first"), 0);
    EXPECT_EQ(file_io::read_file(target), "first");
    EXPECT_EQ(file_io::create_new_file(target, "second"), EEXIST);
    EXPECT_EQ(file_io::read_file(target), "first");
    fs::remove(target);
    fs::create_symlink(dir.path() / "elsewhere.pdf", target);  // dangling: still a name taken
    EXPECT_EQ(file_io::create_new_file(target, "third"), EEXIST);
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere.pdf"));
    EXPECT_EQ(file_io::create_new_file(dir.path() / "missing" / "plan.pdf", "x"), ENOENT);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plan.pdf"});
}

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

// A link stays a link, and the file it leads to (by a relative or an
// absolute path, through a second link) takes the new bytes.
TEST(ReplaceFile, ALinkStaysAndTheFileItLeadsToIsReplaced) {
    harness::ScratchDir dir;
    fs::create_directories(dir.path() / "real");
    const fs::path file = dir.path() / "real" / "settings.json";
    struct Case {
        const char* name;
        std::vector<std::pair<fs::path, fs::path>> links;  // link, what it points at
        fs::path written;
    };
    const Case cases[] = {
        {"absolute", {{dir.path() / "a.json", file}}, dir.path() / "a.json"},
        {"relative", {{dir.path() / "r.json", "real/settings.json"}}, dir.path() / "r.json"},
        {"chain", {{dir.path() / "c1.json", file}, {dir.path() / "c2.json", "c1.json"}}, dir.path() / "c2.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(file, "old");
        for (const auto& [link, to] : c.links) fs::create_symlink(to, link);
        EXPECT_EQ(file_io::replace_file(c.written, "new"), std::nullopt);
        EXPECT_EQ(bytes_of(file), "new");
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << link;
            EXPECT_EQ(fs::read_symlink(link), to);
        }
        EXPECT_EQ(names_in(dir.path() / "real"), std::vector<std::string>{"settings.json"});
    }
}

// A link that leads nowhere is refused with its path named, and stays.
TEST(ReplaceFile, ADanglingLinkIsRefusedAndLeftAsItWas) {
    harness::ScratchDir dir;
    const fs::path link = dir.path() / "export.csv";
    fs::create_symlink(dir.path() / "gone" / "export.csv", link);
    const auto error = file_io::replace_file(link, "new");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(link.string()), std::string::npos) << *error;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(dir.path() / "gone"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"export.csv"});
}

TEST(ReplaceFile, TheNewFileKeepsThePermissionsOfTheOldOne) {
    harness::ScratchDir dir;
    const fs::path file = dir.path() / "private.csv";
    const fs::path link = dir.path() / "link.csv";
    fs::create_symlink(file, link);
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0604)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        for (const fs::path& written : {file, link}) {
            write(file, "old");
            fs::permissions(file, mode);
            EXPECT_EQ(file_io::replace_file(written, "new"), std::nullopt);
            EXPECT_EQ(bytes_of(file), "new");
            EXPECT_EQ(mode_of(file), mode) << written;
        }
    }
    // A new file is not made private.
    const fs::path fresh = dir.path() / "fresh.csv";
    const mode_t mask = ::umask(022);
    EXPECT_EQ(file_io::replace_file(fresh, "x"), std::nullopt);
    ::umask(mask);
    EXPECT_EQ(mode_of(fresh), fs::perms(0644));
}

}  // namespace file_io_test
