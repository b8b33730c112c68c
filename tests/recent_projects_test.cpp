// Recent projects: the table in the application database, its order and
// trim, the error prefixes of each operation, and the Open Recent submenu
// drawn in a headless toolkit context.
#include <gtest/gtest.h>

#include "support/painted_text.hpp"

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/file_io.hpp"
#include "document/documents.hpp"
#include "document/packs.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"
#include "ui/recent_menu.hpp"

namespace recent_projects_test {

namespace fs = std::filesystem;
using documents::Documents;

const std::string kRecordPrefix = "Project opened/saved, but recent projects could not be updated: ";

// A documents value whose application database lies in a scratch folder
// that does not exist yet, and a folder for project files.
struct RecentFixture {
    harness::ScratchDir scratch;
    Documents docs;

    RecentFixture() {
        docs.database_path = scratch.path() / "data" / "Haulvane" / "application.sqlite3";
        fs::create_directories(projects());
    }
    fs::path projects() const { return scratch.path() / "projects"; }
    fs::path file(const std::string& name) const {
        const fs::path p = projects() / name;
        std::ofstream(p) << "x";
        return fs::canonical(p);
    }
    std::int64_t rows() {
        SQLite::Database db(*docs.database_path);
        return db.execAndGet("SELECT count(*) FROM recent_projects").getInt64();
    }
    std::int64_t opened_at(const fs::path& p) {
        SQLite::Database db(*docs.database_path);
        SQLite::Statement q(db, "SELECT opened_at FROM recent_projects WHERE path=?");
        q.bind(1, p.string());
        return q.executeStep() ? q.getColumn(0).getInt64() : -1;
    }
};

TEST(RecentProjects, RecordingsWithinOneSecondKeepTheirOrder) {
    RecentFixture f;
    const auto a = f.file("a.pack");
    const auto b = f.file("b.pack");
    documents::record_recent_project(f.docs, a);
    documents::record_recent_project(f.docs, b);
    EXPECT_FALSE(f.docs.error) << *f.docs.error;
    EXPECT_EQ(f.docs.recent, (std::vector<fs::path>{b, a}));
    EXPECT_GT(f.opened_at(b), f.opened_at(a));

    // A row stamped in the future (a clock set back since): each recording
    // is one above the largest stamp, so the order still holds.
    {
        auto db = documents::open_recent_db(f.docs, true);
        ASSERT_TRUE(db);
        db.value().exec("INSERT INTO recent_projects VALUES ('/elsewhere/future.pack', 4102444800)");
    }
    const auto c = f.file("c.pack");
    documents::record_recent_project(f.docs, a);
    documents::record_recent_project(f.docs, c);
    EXPECT_EQ(f.opened_at(a), 4102444801);
    EXPECT_EQ(f.opened_at(c), 4102444802);
    EXPECT_EQ(f.docs.recent, (std::vector<fs::path>{c, a, "/elsewhere/future.pack", b}));
    EXPECT_EQ(f.rows(), 4);
    EXPECT_EQ(documents::load_recent_projects(f.docs).paths, f.docs.recent);
}

TEST(RecentProjects, TheTableKeepsTheTwentyNewestWhateverTheirNames) {
    RecentFixture f;
    std::vector<fs::path> files;
    for (int i = 0; i < 21; ++i) {
        std::string name = "show " + std::to_string(i) + ".pack";
        if (i == 3) name = "it's.pack";
        if (i == 4) name = "x'); DROP TABLE recent_projects; --.pack";
        if (i == 5) name = "Bühne ## 5.pack";
        files.push_back(f.file(name));
        documents::record_recent_project(f.docs, files.back());
        ASSERT_FALSE(f.docs.error) << name << ": " << *f.docs.error;
    }
    EXPECT_EQ(f.rows(), 20);
    ASSERT_EQ(f.docs.recent.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(f.docs.recent[i], files[20 - i]);

    // Recording a listed file moves it up without adding a row.
    documents::record_recent_project(f.docs, files[5]);
    EXPECT_EQ(f.rows(), 20);
    EXPECT_EQ(f.docs.recent.front(), files[5]);
    EXPECT_EQ(f.docs.recent[1], files[20]);
    EXPECT_EQ(f.docs.recent.back(), files[1]);
}

bool has_recent_table(const fs::path& database) {
    SQLite::Database db(database, SQLite::OPEN_READONLY);
    return db.tableExists("recent_projects");
}

std::string file_bytes(const fs::path& path) { return file_io::read_file(path).value_or(std::string()); }

// The table is made at start once the case libraries' start-up took the
// file: on empty folders the file and the table are there after the start,
// and stay through the close.
TEST(RecentProjectsAtStart, AFirstStartMakesTheTable) {
    harness::Harness h;
    const fs::path database = h.local_dir() / "application.sqlite3";
    ASSERT_TRUE(h.res<libraries::Libraries>().database_available);
    EXPECT_TRUE(has_recent_table(database));
    h.res<Documents>().pending = documents::Quit{};
    h.step(2);
    EXPECT_TRUE(has_recent_table(database));
    EXPECT_FALSE(h.res<Documents>().error) << *h.res<Documents>().error;
}

// A file the libraries' start-up refuses is left exactly as it was for the
// whole run, also when it has no recent_projects table yet: reading the
// list at start must not make one.
TEST(RecentProjectsAtStart, ARefusedFileWithoutTheTableStaysAsItWas) {
    fs::path database;
    std::string before;
    harness::Config config;
    config.prepare = [&](const fs::path&, const fs::path& local) {
        database = libraries::application_database_path(local);
        libraries::Libraries libs = libraries::load_libraries_at_start(database);
        ASSERT_TRUE(libs.database_available) << libs.error.value_or("");
        case_::CaseRecord templ = case_::default_case_record();
        templ.preset_name = "Rack";
        libs.libraries = {{"A", {templ}, {}}};
        ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
        SQLite::Database(database, SQLite::OPEN_READWRITE).exec("UPDATE cases SET width='wide'");
        ASSERT_FALSE(has_recent_table(database));
        before = file_bytes(database);
    };
    harness::Harness h(config);
    ASSERT_FALSE(h.res<libraries::Libraries>().database_available);
    h.step(3);
    EXPECT_TRUE(file_bytes(database) == before) << "the start wrote into the refused file";

    auto& docs = h.res<Documents>();
    h.dialogs().file_answers.push_back(h.scratch() / "show.pack");
    docs.pending = documents::SaveAs{};
    h.step();
    EXPECT_FALSE(docs.error) << *docs.error;
    docs.pending = documents::Quit{};
    h.step(2);
    EXPECT_TRUE(file_bytes(database) == before) << "the run wrote into the refused file";
}

// A start that met another program's lock leaves the recent projects' table
// to the libraries' retry: trying it then would only wait out the lock and
// fail, and the table would never be made in that run. The retry that
// takes the file makes it.
TEST(RecentProjectsAtStart, ALockedStartMakesTheTableOnceARetryTakesTheFile) {
    harness::ScratchDir scratch;
    const fs::path database = libraries::application_database_path(scratch.path());
    ASSERT_TRUE(libraries::load_libraries_at_start(database).database_available);
    ASSERT_FALSE(has_recent_table(database));
    SQLite::Database other(database, SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    libraries::Libraries libs = libraries::load_libraries_at_start(database, harness::kShortBusyTimeoutMs);
    ASSERT_TRUE(libs.retry_load) << libs.error.value_or("");
    Documents docs;
    docs.database_path = database;
    ui::follow_application_database(docs, libs);
    EXPECT_FALSE(docs.error) << *docs.error;
    other.exec("ROLLBACK");

    ASSERT_TRUE(libraries::retry_locked_start(libs)) << libs.error.value_or("");
    ui::follow_application_database(docs, libs);
    EXPECT_FALSE(docs.error) << *docs.error;
    EXPECT_TRUE(has_recent_table(database));
}

// Making the table opens the file as reading does, without the damage
// check: a file the libraries refused, or the recent projects gave up as
// damaged, stays as it was, whoever asks.
TEST(RecentProjectsAtStart, MakingTheTableLeavesARefusedOrGivenUpFileAsItWas) {
    struct Case {
        const char* what;
        bool refused, given_up;
    };
    for (const Case c : {Case{"refused", true, false}, Case{"given up", false, true}}) {
        SCOPED_TRACE(c.what);
        harness::ScratchDir scratch;
        const fs::path database = libraries::application_database_path(scratch.path());
        ASSERT_TRUE(libraries::load_libraries_at_start(database).database_available);
        const std::string before = file_bytes(database);
        Documents docs;
        docs.database_path = database;
        docs.database_refused = c.refused;
        docs.recent_unavailable = c.given_up;
        documents::make_recent_table(docs);
        EXPECT_FALSE(has_recent_table(database));
        EXPECT_TRUE(file_bytes(database) == before) << "the table was made in the file";
        EXPECT_FALSE(docs.error) << *docs.error;
    }
}

constexpr const char* kCannotOpen =
    "The file cannot be opened: it does not exist, or it or its folder cannot be read or written (unable to open "
    "database file).";

TEST(RecentProjects, EachOperationReportsItsFailureWithItsOwnPrefix) {
    // Start-up: the list stays empty and the error names the loading.
    {
        harness::Config config;
        config.local_available = false;
        harness::Harness h(config);
        EXPECT_EQ(h.res<Documents>().error, "Cannot load recent projects: Cannot locate application data directory");
        EXPECT_TRUE(h.res<Documents>().recent.empty());
    }
    {
        fs::path database;
        harness::Config config;
        config.prepare = [&database](const fs::path&, const fs::path& local) {
            database = local / "Haulvane" / "application.sqlite3";
            fs::create_directories(database);
        };
        harness::Harness h(config);
        EXPECT_EQ(h.res<Documents>().error, "Cannot load recent projects: The application database " +
                                                database.string() + " cannot be used. " + kCannotOpen);
    }

    // Recording: the list is left as it was.
    RecentFixture f;
    const auto kept = f.file("kept.pack");
    documents::record_recent_project(f.docs, kept);
    struct Row {
        const char* what;
        std::function<fs::path(RecentFixture&)> make;
        std::string message;
    };
    const Row rows[] = {
        {"the file vanished before it was recorded", [](RecentFixture& r) { return r.projects() / "gone.pack"; },
         "No such file or directory"},
        {"a name that is not UTF-8", [](RecentFixture& r) { return r.file("show\xff.pack"); },
         "This filename cannot be stored in recent projects"},
        {"no application database",
         [](RecentFixture& r) {
             r.docs.database_path.reset();
             return r.file("other.pack");
         },
         "Cannot locate application data directory"},
    };
    for (const Row& row : rows) {
        const auto saved_path = f.docs.database_path;
        f.docs.error.reset();
        documents::record_recent_project(f.docs, row.make(f));
        EXPECT_EQ(f.docs.error, kRecordPrefix + row.message) << row.what;
        EXPECT_EQ(f.docs.recent, std::vector<fs::path>{kept}) << row.what;
        f.docs.database_path = saved_path;
    }
    EXPECT_EQ(f.rows(), 1);

    // Clearing: the error alone, and the list stays.
    f.docs.error.reset();
    const auto saved_path = f.docs.database_path;
    f.docs.database_path = f.projects();
    documents::clear_recent_projects(f.docs);
    EXPECT_EQ(f.docs.error, "The application database " + f.projects().string() + " cannot be used. " + kCannotOpen);
    EXPECT_EQ(f.docs.recent, std::vector<fs::path>{kept});
    f.docs.database_path = saved_path;
    f.docs.error.reset();
    documents::clear_recent_projects(f.docs);
    EXPECT_FALSE(f.docs.error);
    EXPECT_TRUE(f.docs.recent.empty());
    EXPECT_EQ(f.rows(), 0);
}

// ---------------------------------------------------------------------------
// The submenu, in a pane of a headless toolkit context

class OpenRecentMenu : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = harness::create_bare_gui_context(900, 600);
        scene_ = case_::default_scene();
        f_.docs.saved = packs::all_packs(scene_);
        frame();
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // One frame of a pane holding the submenu's body; returns the text it
    // painted, blanks excepted.
    std::string frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 400));
        ImGui::Begin("pane", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ui::open_recent_menu(f_.docs, scene_);
        ImGui::End();
        ImGui::Render();
        return harness::without_blanks(harness::drawn_letters_of_frame());
    }
    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
    ImVec2 entry(int k) const {
        ImGuiWindow* pane = ImGui::FindWindowByName("pane");
        const float pitch = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        return {pane->DC.CursorStartPos.x + 5,
                pane->DC.CursorStartPos.y + static_cast<float>(k) * pitch + ImGui::GetTextLineHeight() / 2};
    }
    // The lines the last frame painted in the pane, top to bottom, blanks
    // excepted; a letter the font lacks (the ellipsis) reads as "?".
    std::vector<std::string> lines() const {
        ImGuiWindow* pane = ImGui::FindWindowByName("pane");
        const float pitch = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        std::map<int, std::string> by_line;
        for (const auto& glyph : harness::drawn_glyphs(*pane->DrawList)) {
            const float middle = (glyph.min_y + glyph.max_y) / 2 - pane->DC.CursorStartPos.y;
            by_line[static_cast<int>(std::floor(middle / pitch))] +=
                glyph.codepoint < 128 ? static_cast<char>(glyph.codepoint) : '?';
        }
        std::vector<std::string> out;
        out.reserve(by_line.size());
        for (auto& [line, text] : by_line) out.push_back(std::move(text));
        return out;
    }
    // "Clear Recent Projects", the last line.
    ImVec2 clear_entry() const {
        ImGuiWindow* pane = ImGui::FindWindowByName("pane");
        return {pane->DC.CursorStartPos.x + 5, pane->DC.CursorMaxPos.y - ImGui::GetTextLineHeight() / 2};
    }

    RecentFixture f_;
    case_::CaseScene scene_;
    ImGuiContext* context_ = nullptr;
};

TEST_F(OpenRecentMenu, AnEmptyListOffersNothingToClear) {
    EXPECT_EQ(frame(), "NorecentprojectsClearRecentProjects");
    click(clear_entry());
    EXPECT_FALSE(fs::exists(*f_.docs.database_path)) << "the disabled Clear opened the database";
    EXPECT_FALSE(f_.docs.error);
}

// Whether a menu entry shows `path` and `suffix` after it: whole, or, for a
// path too long for the menu, its beginning and its end (the file's name at
// least) on either side of an ellipsis.
bool shows(const std::string& entry, const fs::path& path, const std::string& suffix) {
    const std::string whole = harness::without_blanks(path.string() + suffix);
    if (entry == whole) return true;
    const auto cut = entry.find('?');
    if (cut == std::string::npos || cut == 0) return false;
    const std::string head = entry.substr(0, cut);
    const std::string tail = entry.substr(cut + 1);
    const std::string name = harness::without_blanks(path.filename().string() + suffix);
    return whole.rfind(head, 0) == 0 && tail.size() >= name.size() && tail.size() < whole.size() &&
           whole.compare(whole.size() - tail.size(), tail.size(), tail) == 0;
}

// The files lie in the tests' scratch folder, as deep as the checkout, so
// their entries may be cut; the oldest path is short and always shown whole.
TEST_F(OpenRecentMenu, ListsThePathsNewestFirstAndMarksMissingOnes) {
    const auto here = f_.file("here ## 1.pack");
    const auto gone = f_.file("gone.pack");
    documents::record_recent_project(f_.docs, gone);
    documents::record_recent_project(f_.docs, here);
    fs::remove(gone);
    // A path the list kept from before whose file has gone since.
    f_.docs.recent.emplace_back("/nowhere/show.pack");
    frame();
    const auto entries = lines();
    ASSERT_EQ(entries.size(), 4u) << harness::drawn_letters_of_frame();
    EXPECT_TRUE(shows(entries[0], here, "")) << entries[0];
    EXPECT_TRUE(shows(entries[1], gone, " (unavailable)")) << entries[1];
    EXPECT_EQ(entries[2], "/nowhere/show.pack(unavailable)");
    EXPECT_EQ(entries[3], "ClearRecentProjects");

    // A click queues the opening of that path by the usual rule.
    click(entry(1));
    EXPECT_EQ(f_.docs.pending, documents::DocumentAction{documents::OpenPath{gone}});
    click(entry(0));
    EXPECT_EQ(f_.docs.pending, documents::DocumentAction{documents::OpenPath{gone}}) << "a second action queued";
    f_.docs.pending.reset();
    scene_.waiting.push_back(case_::default_case_record());
    click(entry(0));
    EXPECT_FALSE(f_.docs.pending);
    EXPECT_EQ(f_.docs.waiting, documents::DocumentAction{documents::OpenPath{here}});

    // Clear empties the table and the list.
    click(clear_entry());
    EXPECT_FALSE(f_.docs.error);
    EXPECT_TRUE(f_.docs.recent.empty());
    EXPECT_EQ(f_.rows(), 0);
    EXPECT_EQ(frame(), "NorecentprojectsClearRecentProjects");
}

}  // namespace recent_projects_test
