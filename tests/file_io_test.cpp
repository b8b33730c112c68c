// The temporary files of the file writers: every writer gets a name of its
// own, and each writer of a target removes what crashed writers of that
// target left beside it, but never what a running writer is writing.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "support/harness.hpp"

namespace {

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

}  // namespace
