// The files the two CSV imports (a case library, the inventory draft) are
// given: anything that is not a modest regular file is refused with a
// message at once, a file that does not fit in memory fails its import
// alone, and an inventory import that would make the project too large to
// save and open again is refused before the draft changes.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "document/document_store.hpp"
#include "inventory/inventory.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"
#include "support/process.hpp"

namespace csv_import_files_test {

namespace fs = std::filesystem;
using inventory::InventoryRow;

constexpr const char* kHeader = "name,quantity,width,depth,height,colour,start_tipped,casters\n";

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file of `size` bytes that takes no room on disk.
void sparse_file(const fs::path& path, std::uintmax_t size) {
    write_file(path, kHeader);
    fs::resize_file(path, size);
}

// While it lives, opens the FIFO at `path` for writing now and then and
// closes it again: a reader that blocked in opening it gets its end of
// file, so an import that waits on a FIFO fails its test instead of hanging.
class FifoReleaser {
public:
    explicit FifoReleaser(fs::path path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~FifoReleaser() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    fs::path path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Import {
    const char* name;
    std::function<std::optional<std::string>(const fs::path&)> run;  // the message the import leaves
};

// Both imports, each from a fresh state holding earlier work that a failed
// import must keep.
std::vector<Import> imports() {
    return {
        {"inventory",
         [](const fs::path& path) -> std::optional<std::string> {
             inventory::InventoryUi ui;
             ui.draft = std::vector<InventoryRow>{{case_::default_case_record(), 3}};
             ui.csv_page = true;
             const auto before = *ui.draft;
             inventory::import_csv_file(ui, case_::CaseScene{}, path);
             if (*ui.draft != before || !ui.csv_page) return "the draft changed";
             return ui.status;
         }},
        {"library",
         [](const fs::path& path) -> std::optional<std::string> {
             libraries::Libraries libs;
             libs.libraries.push_back({"Mine", {case_::default_case_record()}, {}});
             const auto before = libs.libraries;
             libraries::import_csv_file(libs, path);
             if (libs.draft || libs.libraries != before) return "an editor opened";
             return libs.error;
         }},
    };
}

TEST(CsvImportFiles, OnlyAModestRegularFileIsRead) {
    harness::ScratchDir dir;
    const auto fifo = dir.path() / "fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const FifoReleaser releaser(fifo);
    const auto folder = dir.path() / "folder.csv";
    fs::create_directory(folder);
    const auto oversize = dir.path() / "oversize.csv";
    sparse_file(oversize, file_io::kMaxImportBytes + 1);
    const auto gigabyte = dir.path() / "gigabyte.csv";
    sparse_file(gigabyte, std::uintmax_t{1} << 30);
    const std::string limit = "the file is larger than 32 MB, the most an import reads";

    const std::vector<std::pair<fs::path, std::string>> files = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {folder, std::strerror(EISDIR)},
        {oversize, limit},
        {gigabyte, limit},
        {dir.path() / "gone.csv", std::strerror(ENOENT)},
    };
    for (const auto& import : imports()) {
        for (const auto& [path, reason] : files) {
            SCOPED_TRACE(std::string(import.name) + " " + path.string());
            EXPECT_EQ(import.run(path), "Cannot read " + path.string() + ": " + reason);
        }
    }

    // At the limit the file is read (and here fails to parse).
    const auto largest = dir.path() / "largest.csv";
    sparse_file(largest, file_io::kMaxImportBytes);
    for (const auto& import : imports()) {
        const auto message = import.run(largest);
        ASSERT_TRUE(message) << import.name;
        EXPECT_EQ(message->rfind("Cannot read", 0), std::string::npos) << import.name << ": " << *message;
    }
}

// A file within the size limit can still need more memory than there is
// (each line becomes a case record several times its size): the import
// fails with a message and the program goes on. Run in a child whose
// address space is capped a little above what it uses already.
TEST(CsvImportFiles, RunningOutOfMemoryFailsTheImportAlone) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves the address space a cap would bound";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves the address space a cap would bound";
#endif
#endif
    harness::ScratchDir dir;
    const auto path = dir.path() / "many.csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << kHeader;
        // Records of some length: fewer than a project may hold, so that the
        // inventory import reads them all rather than stopping at the limit.
        const std::string padding(40, 'x');
        for (int i = 0; out.tellp() < static_cast<std::streamoff>(file_io::kMaxImportBytes - 128); ++i)
            out << 'C' << i << padding << ",1,600,400,900,Black,0,1\n";
    }
    for (const auto& import : imports()) {
        const std::string outcome = harness::run_in_child([&] {
            // Memory the tests before this one freed would be taken again
            // without growing the address space the cap bounds: given back
            // first, an import that needs more than the cap runs out of it
            // before any limit of its own on the rows is reached.
            ::malloc_trim(0);
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (96u << 20);
            const rlimit limit{cap, cap};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
            return import.run(path).value_or("no message");
        });
        EXPECT_EQ(outcome, "Cannot import " + path.string() + ": there is not enough memory for this file.")
            << import.name;
    }
}

// The cases a file adds count as the project counts them on opening: in the
// live pack, and again in every other pack, which gets them as waiting cases.
TEST(CsvImportFiles, AnInventoryImportThatWouldMakeTheProjectTooLargeIsRefused) {
    harness::ScratchDir dir;
    // `rows` records of quantity 10000 each, named by `name`, then `tail`.
    auto file = [&](int rows, const std::string& name, const std::string& tail = "") {
        std::string text = kHeader;
        for (int i = 0; i < rows; ++i) text += name + std::to_string(i) + ",10000,600,400,900,Black,0,1\n";
        text += tail;
        auto path = dir.path() / ("stock" + std::to_string(rows) + "-" + std::to_string(name.size()) + "-" +
                                  std::to_string(tail.size()) + ".csv");
        write_file(path, text);
        return path;
    };
    const std::string long_name(1000, 'n');
    struct Row {
        const char* what;
        fs::path path;
        int packs;
        bool imported;
    };
    const std::vector<Row> rows = {
        {"990,000 cases in one pack", file(99, "C"), 1, true},
        {"1,010,000 cases in one pack", file(101, "C"), 1, false},
        {"600,000 cases in each of two packs", file(60, "C"), 2, false},
        {"300,000 cases in each of two packs", file(30, "C"), 2, true},
        {"70 MB of names", file(7, long_name), 1, false},
        // Reading stops at the limit: what lies beyond it is never parsed.
        {"1,010,000 cases, then a broken record", file(101, "C", "Broken,1,x,400,900,Black,0,1\n\"open"), 1, false},
        {"1,000,000 cases in a pack that holds a case", file(100, "C"), 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        case_::CaseScene scene;
        for (int p = 0; p < row.packs && row.packs > 1; ++p) {
            scene.packs.push_back({"Pack " + std::to_string(p + 1), document_store::scene_to_snapshot(scene)});
        }
        inventory::InventoryUi ui;
        ui.draft = std::vector<InventoryRow>{{case_::default_case_record(), 2}};
        ui.csv_page = true;
        inventory::import_csv_file(ui, scene, row.path);
        if (row.imported) {
            EXPECT_EQ(ui.draft->size(), row.path == rows[0].path ? 100u : 31u);
            EXPECT_FALSE(ui.csv_page);
        } else {
            EXPECT_EQ(ui.status, inventory::kImportTooLarge);
            EXPECT_EQ(*ui.draft, (std::vector<InventoryRow>{{case_::default_case_record(), 2}}));
            EXPECT_TRUE(ui.csv_page);
        }
    }
}

}  // namespace csv_import_files_test
