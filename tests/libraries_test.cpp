// The case libraries in the application database: a first start seeds the
// starter library, an older file is upgraded and migrated, an unchanged
// older "Default" library goes, the whole-list save round-trips, the failure
// paths leave the libraries unavailable with their message, and the CSV
// import and the exit save run as last-stage systems.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "base/file_io.hpp"
#include "document/documents.hpp"
#include "engine/app.hpp"
#include "library/catalogue.hpp"
#include "library/libraries.hpp"
#include "support/harness.hpp"
#include "ui/recent_menu.hpp"

namespace libraries_test {

namespace fs = std::filesystem;
using case_::CaseRecord;
using libraries::CaseLibrary;
using libraries::Libraries;

std::vector<CaseRecord> starter_rows() { return catalogue::parse_case_csv(catalogue::starter_case_csv(), true).cases; }
std::vector<CaseRecord> legacy_rows() { return catalogue::parse_case_csv(catalogue::legacy_case_csv(), true).cases; }

std::string query_text(const fs::path& db_path, const std::string& sql) {
    SQLite::Database db(db_path, SQLite::OPEN_READONLY);
    SQLite::Statement q(db, sql);
    if (!q.executeStep()) return "<no row>";
    return q.getColumn(0).isNull() ? "<null>" : q.getColumn(0).getString();
}

std::string file_bytes(const fs::path& path) { return file_io::read_file(path).value_or(std::string()); }

CaseRecord template_case(const std::string& name, float width = 0.6f) {
    CaseRecord c = case_::default_case_record();
    c.preset_name = name;
    c.width = width;
    c.category = "Audio";
    c.colour = case_::CaseColour::Red;
    c.start_tipped = c.tipped = false;
    c.model = case_::kPreRig;
    return c;
}

// A database path in a scratch folder, started once so the tables exist,
// then holding exactly `content`.
struct Db {
    harness::ScratchDir dir;
    fs::path path = dir.path() / "Haulvane" / "application.sqlite3";

    Libraries start() const { return libraries::load_libraries_at_start(path); }
    void write(std::vector<CaseLibrary> content, std::size_t current = 0) const {
        Libraries libs = start();
        ASSERT_TRUE(libs.database_available) << libs.error.value_or("");
        libs.libraries = std::move(content);
        libs.current = current;
        ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    }
};

// ---------------------------------------------------------------------------
// Start-up

TEST(LibraryStartup, AFreshFileIsSeededWithTheStarterLibrary) {
    harness::ScratchDir dir;
    const fs::path path = dir.path() / "deep" / "Haulvane" / "application.sqlite3";
    Libraries libs = libraries::load_libraries_at_start(path);
    EXPECT_TRUE(libs.database_available);
    EXPECT_FALSE(libs.error);
    EXPECT_EQ(libs.database_path, path);
    ASSERT_EQ(libs.libraries.size(), 1u);
    EXPECT_EQ(libs.libraries[0].name, "Generic Starter Library");
    EXPECT_EQ(libs.libraries[0].cases, starter_rows());
    EXPECT_TRUE(libs.libraries[0].prefabs.empty());
    EXPECT_EQ(libs.current, 0u);

    EXPECT_EQ(query_text(path, "SELECT group_concat(id) FROM libraries"), "0");
    EXPECT_EQ(query_text(path, "SELECT COUNT(*)||':'||MIN(position)||':'||MAX(position) FROM cases"), "61:0:60");
    EXPECT_EQ(query_text(path, "SELECT value FROM settings WHERE key='current_library'"), "0");
    EXPECT_EQ(query_text(path, "SELECT value FROM settings WHERE key='video_dolly_presets_v1'"), "1");
    EXPECT_EQ(query_text(path, "SELECT colour FROM cases WHERE position=0"), "Blue");

    // The next start loads what the first wrote and seeds nothing more.
    Libraries again = libraries::load_libraries_at_start(path);
    EXPECT_EQ(again.libraries, libs.libraries);
}

TEST(LibraryStartup, AFileWithOnlyRecentProjectsIsFresh) {
    Db db;
    fs::create_directories(db.path.parent_path());
    {
        SQLite::Database raw(db.path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(
            "CREATE TABLE recent_projects (path TEXT PRIMARY KEY, opened_at INTEGER NOT NULL);"
            "INSERT INTO recent_projects VALUES ('/a.pack', 1);");
    }
    Libraries libs = db.start();
    ASSERT_EQ(libs.libraries.size(), 1u);
    EXPECT_EQ(libs.libraries[0].name, "Generic Starter Library");
    EXPECT_EQ(query_text(db.path, "SELECT path FROM recent_projects"), "/a.pack");
}

// An older file: no model column in cases would be added; here the column
// exists with the old check that stops at Set cart, and both dolly rows of
// the starter library were stored as Set carts.
TEST(LibraryStartup, AnOlderFileIsUpgradedMigratedAndLoaded) {
    Db db;
    fs::create_directories(db.path.parent_path());
    const auto rows = starter_rows();
    {
        SQLite::Database raw(db.path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(
            "CREATE TABLE libraries (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
            "CREATE TABLE cases (library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE, position "
            "INTEGER NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL, width REAL NOT NULL CHECK(width>0), depth "
            "REAL NOT NULL CHECK(depth>0), height REAL NOT NULL CHECK(height>0), colour TEXT NOT NULL, start_tipped "
            "INTEGER NOT NULL, casters INTEGER NOT NULL, model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND "
            "3), PRIMARY KEY(library_id,position), UNIQUE(library_id,name));"
            "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "CREATE TABLE prefabs (library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE, position "
            "INTEGER NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL, PRIMARY KEY(library_id, position));"
            "CREATE TABLE prefab_cases (library_id INTEGER NOT NULL, prefab_position INTEGER NOT NULL, position "
            "INTEGER NOT NULL, name TEXT, category TEXT NOT NULL, width REAL NOT NULL, depth REAL NOT NULL, height "
            "REAL NOT NULL, colour TEXT NOT NULL, start_tipped INTEGER NOT NULL, tipped INTEGER NOT NULL, casters "
            "INTEGER NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, qx REAL NOT NULL, qy REAL NOT NULL, "
            "qz REAL NOT NULL, qw REAL NOT NULL, PRIMARY KEY(library_id, prefab_position, position), FOREIGN "
            "KEY(library_id, prefab_position) REFERENCES prefabs(library_id, position) ON DELETE CASCADE);"
            "INSERT INTO libraries VALUES (0,'Generic Starter Library'),(1,'Copy'),(2,'Other');"
            "INSERT INTO prefabs VALUES (2,0,'Pair','two racks');"
            "INSERT INTO prefab_cases VALUES (2,0,0,NULL,'Audio',0.5,0.5,0.5,'Black',1,0,1,0.25,0,0,0,0,0.6,0.8);"
            "INSERT INTO settings VALUES ('current_library','7');");
        SQLite::Statement insert(raw, "INSERT INTO cases VALUES (?,?,?,?,?,?,?,?,?,?,?)");
        auto put = [&](int library, int position, const CaseRecord& c, float height) {
            insert.reset();
            insert.bind(1, library);
            insert.bind(2, position);
            insert.bind(3, *c.preset_name);
            insert.bind(4, c.category);
            insert.bind(5, static_cast<double>(c.width));
            insert.bind(6, static_cast<double>(c.depth));
            insert.bind(7, static_cast<double>(height));
            insert.bind(8, std::string(case_::colour_label(c.colour)));
            insert.bind(9, c.start_tipped ? 1 : 0);
            insert.bind(10, c.casters ? 1 : 0);
            insert.bind(11, c.model == case_::kVideoDolly ? 3 : static_cast<int>(c.model));
            insert.exec();
        };
        // Rows 3 and 4 of the starter list are the dollies; the user changed
        // the height of the second one.
        put(0, 0, rows[2], rows[2].height);
        put(0, 1, rows[3], rows[3].height + 0.1f);
        put(1, 0, rows[2], rows[2].height);
    }

    Libraries libs = db.start();
    ASSERT_TRUE(libs.database_available) << libs.error.value_or("");
    ASSERT_EQ(libs.libraries.size(), 3u);
    EXPECT_EQ(libs.current, 2u);  // 7, clamped
    EXPECT_EQ(libs.libraries[0].cases.at(0).model, case_::kVideoDolly);
    EXPECT_EQ(libs.libraries[0].cases.at(1).model, case_::kSetCart);
    EXPECT_EQ(libs.libraries[1].cases.at(0).model, case_::kSetCart);
    EXPECT_TRUE(case_::same_case_kind(libs.libraries[0].cases[0], rows[2]));

    ASSERT_EQ(libs.libraries[2].prefabs.size(), 1u);
    const auto& prefab = libs.libraries[2].prefabs[0];
    EXPECT_EQ(prefab.name, "Pair");
    EXPECT_EQ(prefab.description, "two racks");
    ASSERT_EQ(prefab.cases.size(), 1u);
    EXPECT_FALSE(prefab.cases[0].preset_name);
    EXPECT_EQ(prefab.cases[0].model, case_::kFlightcase);  // the added column's default
    EXPECT_TRUE(prefab.cases[0].start_tipped);
    EXPECT_FALSE(prefab.cases[0].tipped);
    EXPECT_EQ(prefab.cases[0].position.x, 0.25f);
    EXPECT_EQ(prefab.cases[0].rotation, glm::quat(0.8f, 0.0f, 0.0f, 0.6f));

    EXPECT_EQ(query_text(db.path, "SELECT value FROM settings WHERE key='video_dolly_presets_v1'"), "1");
    EXPECT_EQ(query_text(db.path, "SELECT instr(sql,'BETWEEN 0 AND 4')>0 FROM sqlite_master WHERE name='cases'"), "1");

    // The marker stops a second migration: a row put back to Set cart stays.
    {
        SQLite::Database raw(db.path, SQLite::OPEN_READWRITE);
        raw.exec("UPDATE cases SET model=3 WHERE library_id=0 AND position=0");
    }
    EXPECT_EQ(db.start().libraries[0].cases[0].model, case_::kSetCart);
}

TEST(LibraryStartup, TheStoredCurrentLibraryIsReadStrictly) {
    const std::vector<std::pair<std::optional<std::string>, std::size_t>> cases = {
        {"2", 2},  {"+1", 1},  {"007", 7}, {std::nullopt, 0}, {"-1", 0}, {" 1", 0},
        {"1 ", 0}, {"1.0", 0}, {"abc", 0}, {"", 0},           {"+", 0},  {"18446744073709551616", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(libraries::parse_current_library(text), expected) << text.value_or("<none>");
}

TEST(LibraryStartup, AnEmptyLibrariesTableIsNotSeeded) {
    Db db;
    db.write({});
    Libraries libs = db.start();
    EXPECT_TRUE(libs.database_available);
    EXPECT_TRUE(libs.libraries.empty());
    EXPECT_EQ(libs.current, 0u);
}

TEST(LibraryStartup, AnUnchangedOlderDefaultLibraryIsRemovedAndSaved) {
    const auto legacy = legacy_rows();
    ASSERT_EQ(legacy.size(), 122u);
    Db db;
    db.write({{"A", {template_case("a")}, {}}, {"Default", legacy, {}}, {"B", {}, {}}, {"C", {}, {}}}, 3);
    Libraries libs = db.start();
    EXPECT_FALSE(libs.error);
    ASSERT_EQ(libs.libraries.size(), 3u);
    EXPECT_EQ(libs.libraries[1].name, "B");
    EXPECT_EQ(libs.current, 2u);
    EXPECT_EQ(query_text(db.path, "SELECT group_concat(id||name) FROM (SELECT * FROM libraries ORDER BY id)"),
              "0A,1B,2C");
    EXPECT_EQ(query_text(db.path, "SELECT value FROM settings WHERE key='current_library'"), "2");

    // The only library, at index 0: nothing left, and nothing seeded later.
    Db only;
    only.write({{"Default", legacy, {}}});
    Libraries first = only.start();
    EXPECT_TRUE(first.libraries.empty());
    EXPECT_EQ(first.current, 0u);
    EXPECT_TRUE(only.start().libraries.empty());
}

TEST(LibraryStartup, AChangedOlderDefaultLibraryStays) {
    const auto legacy = legacy_rows();
    auto changed = legacy;
    changed[5].height += 0.01f;
    auto swapped = legacy;
    std::swap(swapped[0], swapped[1]);
    auto shorter = legacy;
    shorter.pop_back();
    const libraries::Prefab prefab{"P", "", {template_case("p")}};
    const std::vector<std::pair<const char*, CaseLibrary>> kept = {
        {"one row changed", {"Default", changed, {}}}, {"two rows swapped", {"Default", swapped, {}}},
        {"one row fewer", {"Default", shorter, {}}},   {"a prefab", {"Default", legacy, {prefab}}},
        {"lower-case name", {"default", legacy, {}}},
    };
    for (const auto& [what, library] : kept) {
        SCOPED_TRACE(what);
        Db db;
        db.write({library});
        Libraries libs = db.start();
        ASSERT_EQ(libs.libraries.size(), 1u);
        EXPECT_EQ(libs.libraries[0], library);
    }
}

// ---------------------------------------------------------------------------
// Failures at start-up

TEST(LibraryStartup, FailuresLeaveTheLibrariesUnavailableWithTheMessage) {
    Libraries none = libraries::open_application_database(std::nullopt);
    EXPECT_EQ(none.error, "Cannot locate the user app-data directory");
    EXPECT_TRUE(none.database_path.empty());
    EXPECT_FALSE(none.database_available);
    EXPECT_TRUE(none.libraries.empty());
    EXPECT_EQ(libraries::save_libraries(none), "Database unavailable; changes cannot be saved.");

    harness::ScratchDir dir;
    // The product folder cannot be made: a file stands in its way.
    std::ofstream(dir.path() / "blocked") << "x";
    const fs::path blocked = dir.path() / "blocked" / "Haulvane" / "application.sqlite3";
    Libraries no_folder = libraries::load_libraries_at_start(blocked);
    EXPECT_FALSE(no_folder.database_available);
    EXPECT_EQ(no_folder.database_path, blocked);
    ASSERT_TRUE(no_folder.error);
    EXPECT_EQ(*no_folder.error, std::make_error_code(std::errc::not_a_directory).message());

    // The database path is a folder.
    const fs::path folder = dir.path() / "folder.sqlite3";
    fs::create_directories(folder);
    Libraries unopenable = libraries::load_libraries_at_start(folder);
    EXPECT_FALSE(unopenable.database_available);
    EXPECT_TRUE(unopenable.error && !unopenable.error->empty());
    EXPECT_TRUE(unopenable.libraries.empty());

    // A file that is no database stays as it was.
    const fs::path corrupt = dir.path() / "corrupt.sqlite3";
    const std::string junk(4096, 'j');
    std::ofstream(corrupt, std::ios::binary) << junk;
    Libraries broken = libraries::load_libraries_at_start(corrupt);
    EXPECT_FALSE(broken.database_available);
    EXPECT_EQ(broken.error, "The application database " + corrupt.string() +
                                " cannot be used. The file is not a database file (file is not a database). It was "
                                "left as it is, and the case libraries cannot be changed in this run.");
    EXPECT_TRUE(broken.libraries.empty());
    EXPECT_EQ(broken.current, 0u);
    EXPECT_EQ(file_bytes(corrupt), junk);
    EXPECT_EQ(libraries::save_libraries(broken), "Database unavailable; changes cannot be saved.");
    EXPECT_EQ(file_bytes(corrupt), junk);
}

// A damaged file that SQLite still reads without an error (the fuzzer's
// find): a save into it read back other than it was written. The start-up
// refuses it as it stands, for the recent projects and for the case
// libraries, naming where it is, once: the recent list is not shown (with a
// recent projects table planted in the damaged file, its rows would be), and
// the saves that follow neither write into the file nor say so again.
TEST(LibraryStartup, ADamagedDatabaseIsRefusedOnceAndLeftAsItWas) {
    const fs::path fixture = fs::path(HAULVANE_SOURCE_DIR) / "tests" / "fixtures" / "damaged_application.sqlite3";
    for (const bool with_recent : {false, true}) {
        SCOPED_TRACE(with_recent ? "with recent projects" : "without recent projects");
        fs::path database;
        harness::Config config;
        config.prepare = [&](const fs::path&, const fs::path& local) {
            database = libraries::application_database_path(local);
            fs::create_directories(database.parent_path());
            fs::copy_file(fixture, database);
            if (!with_recent) return;
            SQLite::Database raw(database, SQLite::OPEN_READWRITE);
            raw.exec(
                "CREATE TABLE recent_projects (path TEXT PRIMARY KEY, opened_at INTEGER NOT NULL);"
                "INSERT INTO recent_projects VALUES ('/shows/a.pack', 2), ('', 1);");
        };
        harness::Harness h(config);
        const std::string damaged = file_bytes(database);
        auto& libs = h.res<Libraries>();
        EXPECT_FALSE(libs.database_available);
        EXPECT_TRUE(libs.libraries.empty());
        ASSERT_TRUE(libs.error);
        EXPECT_EQ(libs.error->rfind("The application database " + database.string() + " is damaged (", 0), 0u)
            << *libs.error;
        auto& docs = h.res<documents::Documents>();
        EXPECT_EQ(docs.error, *libs.error +
                                  ". The file is left as it is: the recent projects are not shown or recorded in this "
                                  "run, and the case libraries cannot be changed.");
        EXPECT_TRUE(docs.recent.empty());
        EXPECT_EQ(libraries::save_libraries(libs), "Database unavailable; changes cannot be saved.");

        docs.error.reset();
        for (const char* name : {"one.pack", "two.pack"}) {
            h.dialogs().file_answers.push_back(h.scratch() / name);
            docs.pending = documents::SaveAs{};
            h.step();
            EXPECT_TRUE(fs::exists(h.scratch() / name));
            EXPECT_FALSE(docs.error) << *docs.error;
            EXPECT_TRUE(docs.recent.empty());
        }
        h.step(2);
        EXPECT_TRUE(file_bytes(database) == damaged) << "something was written into the damaged file";
    }
}

// A file refused for a value it holds is left as it was, as the refusal
// says, for the whole run: the start-up's own upgrades (here the marker of
// a migration an older version never ran) are not kept, and no save of a
// project records it among the recent projects, which stay listed as read.
TEST(LibraryStartup, ARefusedDatabaseIsNotWrittenToForTheRestOfTheRun) {
    fs::path database;
    std::string before;
    harness::Config config;
    config.prepare = [&](const fs::path&, const fs::path& local) {
        database = libraries::application_database_path(local);
        Libraries libs = libraries::load_libraries_at_start(database);
        ASSERT_TRUE(libs.database_available) << libs.error.value_or("");
        libs.libraries = {{"A", {template_case("a"), template_case("b")}, {}}};
        ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
        SQLite::Database raw(database, SQLite::OPEN_READWRITE);
        raw.exec(
            "UPDATE cases SET width='wide' WHERE position=1;"
            "DELETE FROM settings WHERE key='video_dolly_presets_v1';"
            "CREATE TABLE recent_projects (path TEXT PRIMARY KEY, opened_at INTEGER NOT NULL);"
            "INSERT INTO recent_projects VALUES ('/shows/a.pack', 2);");
        before = file_bytes(database);
    };
    harness::Harness h(config);
    auto& libs = h.res<Libraries>();
    ASSERT_FALSE(libs.database_available);
    ASSERT_TRUE(libs.error);
    EXPECT_NE(libs.error->find("holds a value this program cannot use"), std::string::npos) << *libs.error;
    EXPECT_TRUE(file_bytes(database) == before) << "the start-up wrote into the refused file";

    auto& docs = h.res<documents::Documents>();
    EXPECT_EQ(docs.recent, std::vector<fs::path>{"/shows/a.pack"});
    const fs::path project = h.scratch() / "show.pack";
    h.dialogs().file_answers.push_back(project);
    docs.pending = documents::SaveAs{};
    h.step();
    ASSERT_TRUE(fs::exists(project));
    EXPECT_FALSE(docs.error) << *docs.error;
    docs.pending = documents::Save{};
    h.step();
    EXPECT_FALSE(docs.error) << *docs.error;
    EXPECT_TRUE(file_bytes(database) == before) << "a save of the project recorded it in the refused file";

    documents::clear_recent_projects(docs);
    EXPECT_EQ(docs.recent, std::vector<fs::path>{"/shows/a.pack"});
    docs.pending = documents::Quit{};
    h.step(2);
    EXPECT_TRUE(file_bytes(database) == before) << "clearing or quitting wrote into the refused file";
}

// A start that met another program's lock is retried when a libraries menu
// opens; a retry that finds the file refused leaves it as it was for the
// rest of the run, recent projects included, as a refusal at start does.
TEST(LibraryStartup, ARetryThatRefusesTheFileLeavesItAsItWas) {
    Db db;
    db.write({{"A", {template_case("a"), template_case("b")}, {}}});
    SQLite::Database other(db.path, SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    Libraries libs = libraries::load_libraries_at_start(db.path, harness::kShortBusyTimeoutMs);
    ASSERT_TRUE(libs.retry_load);
    documents::Documents docs;
    docs.database_path = db.path;
    ui::follow_application_database(docs, libs);
    EXPECT_FALSE(docs.database_refused) << "a lock may lift later in the run";

    // The other program leaves a value this one cannot use.
    other.exec("UPDATE cases SET width='wide' WHERE position=1");
    other.exec("COMMIT");
    const std::string before = file_bytes(db.path);
    EXPECT_FALSE(libraries::retry_locked_start(libs));
    ASSERT_FALSE(libs.retry_load) << libs.error.value_or("");
    ui::follow_application_database(docs, libs);
    EXPECT_TRUE(docs.database_refused);

    const fs::path project = db.dir.path() / "show.pack";
    std::ofstream(project) << "x";
    documents::record_recent_project(docs, project);
    documents::clear_recent_projects(docs);
    EXPECT_TRUE(file_bytes(db.path) == before) << "the refused file was written to after the retry";
}

TEST(LibraryStartup, AFailureBeforeTheCommitLeavesTheFileAsItWas) {
    // A view where the prefab cases table belongs: its model column cannot be
    // added, after the schema batch already made the other tables.
    Db db;
    fs::create_directories(db.path.parent_path());
    {
        SQLite::Database raw(db.path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE VIEW prefab_cases AS SELECT 1 AS a;");
    }
    Libraries libs = db.start();
    EXPECT_FALSE(libs.database_available);
    EXPECT_TRUE(libs.error && !libs.error->empty());
    EXPECT_EQ(query_text(db.path, "SELECT group_concat(name) FROM sqlite_master"), "prefab_cases");
}

// SQLite keeps whatever a row was given, whatever its column declares: a
// value no build of the program wrote (of the wrong kind, a size of 0 or
// less, a rotation that is no turn) fails the load, saying the file, the
// library and the case by their names, and the column; it is never read as
// some plausible number. So does a size that breaks the templates' own
// CHECK, written by a tool that skipped it. The file is left as it was, and
// nothing is saved into it in that run.
TEST(LibraryStartup, AStoredValueOfTheWrongKindOrRangeIsRefusedSayingWhereItIs) {
    struct Row {
        std::string change;
        std::string where;
    };
    // As a tool writes a row that breaks the table's CHECK.
    const std::string unchecked = "PRAGMA ignore_check_constraints=1; ";
    const std::string first_case = "in library 'A', the case 'a' holds ";
    const std::string second_case = "in library 'A', the case 'b' holds ";
    const std::string prefab_case = "in library 'A', prefab 'P', the case 'q' (number 2) holds ";
    const std::vector<Row> rows = {
        {"UPDATE cases SET width='wide' WHERE position=1",
         second_case + "'wide' in column width, which is not a number"},
        {"UPDATE prefab_cases SET colour='grey' WHERE position=1",
         prefab_case + "'grey' in column colour, which is not one of the colours Black, Brown, Grey, White, Blue, "
                       "Purple, Red, Green, Orange and Yellow"},
        {"UPDATE cases SET colour='red'", first_case + "'red' in column colour, which is not one of the colours"},
        {"UPDATE prefab_cases SET depth=-0.5 WHERE position=1",
         prefab_case + "-0.5 in column depth, which is not a size greater than 0"},
        {"UPDATE prefab_cases SET width=0 WHERE position=1",
         prefab_case + "0 in column width, which is not a size greater than 0"},
        {"UPDATE prefab_cases SET depth=-0.0 WHERE position=1",
         prefab_case + "0 in column depth, which is not a size greater than 0"},
        {"UPDATE prefab_cases SET height=-1 WHERE position=1",
         prefab_case + "-1 in column height, which is not a size greater than 0"},
        {unchecked + "UPDATE cases SET width=0 WHERE position=1",
         second_case + "0 in column width, which is not a size greater than 0"},
        {unchecked + "UPDATE cases SET depth=-0.0 WHERE position=0",
         first_case + "0 in column depth, which is not a size greater than 0"},
        {unchecked + "UPDATE cases SET height=-1 WHERE position=1",
         second_case + "-1 in column height, which is not a size greater than 0"},
        // Files from before the model column, and from before the video
        // panel dolly: the start-up's upgrade of the column meets the row.
        {unchecked + "ALTER TABLE cases DROP COLUMN model; UPDATE cases SET width=0 WHERE position=1",
         second_case + "0 in column width, which is not a size greater than 0"},
        {unchecked +
             "ALTER TABLE cases DROP COLUMN model; ALTER TABLE cases ADD COLUMN model INTEGER NOT NULL DEFAULT 0 "
             "CHECK(model BETWEEN 0 AND 3); UPDATE cases SET height=-1 WHERE position=0",
         first_case + "-1 in column height, which is not a size greater than 0"},
        {"UPDATE cases SET height=1e39 WHERE position=0", first_case + "1e+39 in column height, which is not a finite"},
        {"UPDATE cases SET casters=2 WHERE position=1", second_case + "2 in column casters, which is not 0 or 1"},
        {"UPDATE cases SET model=2.5 WHERE position=1",
         second_case + "2.5 in column model, which is not a model number from 0 to 4"},
        // A name that is no text cannot name its case: its place does.
        {"UPDATE cases SET name=x'00ff' WHERE position=0",
         "in library 'A', case number 1 holds binary data in column name, which is not text"},
        {"UPDATE prefab_cases SET qw='' WHERE position=1", prefab_case + "'' in column qw, which is not a number"},
        {"UPDATE prefab_cases SET tipped='yes' WHERE position=1", prefab_case + "'yes' in column tipped, which is not"},
        {"UPDATE prefab_cases SET name=NULL, height='tall' WHERE position=1",
         "in library 'A', prefab 'P', case number 2 holds 'tall' in column height, which is not a number"},
        {"UPDATE prefabs SET description=x'07'",
         "in library 'A', the prefab 'P' holds binary data in column description, which is not text"},
        {"UPDATE prefabs SET name=x'07'",
         "in library 'A', prefab number 1 holds binary data in column name, which is not text"},
        // Beyond the distance every project holds its cases to: placed from
        // the catalogue, such a prefab case would make every save fail.
        {"UPDATE prefab_cases SET x=1e30 WHERE position=1",
         prefab_case + "1e+30 in column x, which is more than 10000 m from 0"},
        {"UPDATE prefab_cases SET y=-10000.5 WHERE position=1",
         prefab_case + "-10000.5 in column y, which is more than 10000 m from 0"},
        {"UPDATE prefab_cases SET qw=2 WHERE position=1",
         prefab_case + "0, 0, 0 and 2 in columns qx, qy, qz and qw, which are not a unit quaternion"},
        {"UPDATE prefab_cases SET qx=0.02 WHERE position=1",
         prefab_case + "0.02, 0, 0 and 1 in columns qx, qy, qz and qw, which are not a unit quaternion"},
        // A long text is cut at a character, never inside one.
        {"UPDATE cases SET colour='" + std::string(59, 'a') + "\u00e9xyz' WHERE position=0",
         first_case + "'" + std::string(59, 'a') + "\u00e9\u2026' in column colour, which is not one of the colours"},
        {"UPDATE libraries SET name='" + std::string(59, 'L') +
             "\u00e9xyz'; UPDATE cases SET width='wide' WHERE position=1",
         "in library '" + std::string(59, 'L') + "\u00e9\u2026', the case 'b' holds 'wide' in column width"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        Db db;
        db.write(
            {{"A", {template_case("a"), template_case("b")}, {{"P", "", {template_case("p"), template_case("q")}}}}});
        {
            SQLite::Database raw(db.path, SQLite::OPEN_READWRITE);
            raw.exec(row.change);
        }
        const std::string before = file_bytes(db.path);
        Libraries libs = db.start();
        EXPECT_FALSE(libs.database_available);
        EXPECT_TRUE(libs.libraries.empty());
        ASSERT_TRUE(libs.error);
        const std::string lead =
            "The application database " + db.path.string() + " holds a value this program cannot use: ";
        EXPECT_EQ(libs.error->rfind(lead + row.where, 0), 0u) << *libs.error;
        EXPECT_NE(libs.error->find("The file is as it was"), std::string::npos) << *libs.error;
        EXPECT_EQ(libraries::save_libraries(libs), libraries::kUnavailableMessage);
        EXPECT_TRUE(file_bytes(db.path) == before) << "the start-up wrote into the file";
    }
}

// The file may come from another program: its triggers do not run with the
// program's statements, on the library tables or on the recent projects.
TEST(LibraryStartup, TriggersOfTheFileDoNotRun) {
    Db db;
    db.write({{"A", {template_case("a", 0.5f)}, {}}});
    {
        SQLite::Database raw(db.path, SQLite::OPEN_READWRITE);
        raw.exec(
            "CREATE TABLE IF NOT EXISTS recent_projects (path TEXT PRIMARY KEY, opened_at INTEGER NOT NULL);"
            "CREATE TRIGGER wide AFTER INSERT ON cases BEGIN UPDATE cases SET width=9; END;"
            "CREATE TRIGGER wider AFTER INSERT ON recent_projects BEGIN UPDATE cases SET width=10; END;");
    }
    Libraries libs = db.start();
    ASSERT_TRUE(libs.database_available) << libs.error.value_or("");
    libs.libraries.edit()[0].cases.push_back(template_case("b", 0.7f));
    ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    documents::Documents docs;
    docs.database_path = db.path;
    documents::record_recent_project(docs, db.path);
    EXPECT_FALSE(docs.error) << *docs.error;
    EXPECT_EQ(query_text(db.path, "SELECT group_concat(width) FROM (SELECT width FROM cases ORDER BY position)"),
              "0.5,0.699999988079071");
    const Libraries again = db.start();
    ASSERT_EQ(again.libraries.size(), 1u);
    EXPECT_EQ(again.libraries[0].cases[0].width, 0.5f);
}

// The start-up fails while another program holds the file, saying so; a
// retry (opening a library menu) loads the libraries once the lock is gone,
// keeping a library only this run's memory holds.
TEST(LibraryStartup, AnotherInstanceHoldingTheWriteLockMakesItFailUntilARetry) {
    Db db;
    db.write({{"A", {template_case("a")}, {}}, {"B", {}, {}}}, 1);
    SQLite::Database other(db.path, SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    Libraries libs = libraries::load_libraries_at_start(db.path, harness::kShortBusyTimeoutMs);
    EXPECT_FALSE(libs.database_available);
    // Who holds it and which file, not SQLite's "database is locked" alone.
    const std::string held = "Another program holds the application database " + db.path.string() +
                             " (database is locked). The file is as it was; once that program is done, open the Case "
                             "libraries menu to load the libraries.";
    EXPECT_EQ(libs.error, held);
    libs.libraries.push_back({"Walkthrough", {template_case("w")}, {}});
    EXPECT_FALSE(libraries::retry_locked_start(libs));
    EXPECT_FALSE(libs.database_available);
    EXPECT_EQ(libs.error, held);
    other.exec("ROLLBACK");

    EXPECT_TRUE(libraries::retry_locked_start(libs));
    EXPECT_TRUE(libs.database_available);
    EXPECT_FALSE(libs.error);
    ASSERT_EQ(libs.libraries.size(), 3u);
    EXPECT_EQ(libs.libraries[0], db.start().libraries[0]);
    EXPECT_EQ(libs.libraries[2].name, "Walkthrough");
    EXPECT_EQ(libs.current, 2u) << "the current library stays the one this run chose";
    ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    EXPECT_EQ(db.start().libraries.size(), 3u);
}

// ---------------------------------------------------------------------------
// Saving

TEST(LibrarySave, EverythingRoundTripsWithFreshIds) {
    CaseRecord loose = template_case("loose");
    loose.preset_name.reset();
    loose.tipped = true;
    loose.start_tipped = false;
    loose.position = {0.1f, 0.2f, 0.3f};
    loose.rotation = glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f);
    loose.colour = case_::CaseColour::Yellow;
    loose.model = case_::kVideoDolly;
    const std::vector<CaseLibrary> content = {
        {"First", {template_case("x")}, {}},
        {"Second", {template_case("a", 0.123456f), template_case("b")}, {{"P", "desc", {loose, template_case("n")}}}},
        {"Empty", {}, {}},
        {"Third", {}, {{"Q", "", {}}, {"R", "", {template_case("r")}}}},
    };
    Db db;
    db.write(content, 5);
    EXPECT_EQ(query_text(db.path, "SELECT value FROM settings WHERE key='current_library'"), "5");
    EXPECT_EQ(query_text(db.path, "SELECT name FROM prefab_cases WHERE prefab_position=0 AND position=0"), "<null>");

    Libraries libs = db.start();
    EXPECT_EQ(libs.libraries, content);
    EXPECT_EQ(libs.current, 3u);

    // Dropping the first library renumbers the rest; their rows follow them.
    libs.libraries.erase(libs.libraries.begin());
    ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    EXPECT_EQ(query_text(db.path, "SELECT group_concat(id||name) FROM (SELECT * FROM libraries ORDER BY id)"),
              "0Second,1Empty,2Third");
    EXPECT_EQ(query_text(db.path, "SELECT group_concat(DISTINCT library_id) FROM cases"), "0");
    EXPECT_EQ(query_text(db.path, "SELECT group_concat(library_id||prefab_position) FROM prefab_cases"), "00,00,21");
    EXPECT_EQ(db.start().libraries, libs.libraries);

    // An empty list empties every library table.
    libs.libraries.clear();
    libs.current = 0;
    ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    EXPECT_EQ(query_text(db.path,
                         "SELECT (SELECT COUNT(*) FROM libraries)+(SELECT COUNT(*) FROM cases)+(SELECT COUNT(*) FROM "
                         "prefabs)+(SELECT COUNT(*) FROM prefab_cases)"),
              "0");
    EXPECT_EQ(query_text(db.path, "SELECT value FROM settings WHERE key='current_library'"), "0");
}

// The limits are no narrower than what a project holds: a template of a
// kilometre each way and a prefab case 10 km from its corner, turned by a
// rotation a little off unit length, are saved and load back as they were.
TEST(LibrarySave, ValuesAtTheCaseLimitsRoundTrip) {
    CaseRecord huge = template_case("huge");
    huge.width = huge.depth = huge.height = 1000.0f;
    CaseRecord far = template_case("far");
    far.position = {10000.0f, -10000.0f, 10000.0f};
    far.rotation = glm::quat(1.00009f, 0.0f, 0.0f, 0.0f);  // squared length 1.00018
    const std::vector<CaseLibrary> content = {{"Limits", {huge}, {{"P", "", {huge, far}}}}};
    Db db;
    db.write(content);
    const Libraries libs = db.start();
    ASSERT_TRUE(libs.database_available) << libs.error.value_or("");
    EXPECT_EQ(libs.libraries, content);
}

TEST(LibrarySave, RowsOfALibraryThatIsNotStoredAreNotHandedToANewOne) {
    Db db;
    db.write({{"Kept", {}, {}}});
    {
        // Rows another program left behind under a library id no library has:
        // the load cannot see them, and the next library stored under id 1
        // must not take them over.
        SQLite::Database raw(db.path.string(), SQLite::OPEN_READWRITE);
        raw.exec(
            "INSERT INTO prefabs VALUES (1,0,'Stray','');"
            "INSERT INTO prefab_cases VALUES (1,0,0,'s','Staging',1,1,1,'Blue',0,0,0,0,0,0,0,0,0,1,0);"
            "INSERT INTO cases (library_id,position,name,category,width,depth,height,colour,start_tipped,"
            "casters) VALUES (1,0,'s','Staging',1,1,1,'Blue',0,0);");
    }
    Libraries libs = db.start();
    ASSERT_TRUE(libs.database_available) << libs.error.value_or("");
    libs.libraries.push_back({"Added", {}, {}});
    ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    EXPECT_EQ(db.start().libraries, libs.libraries);
}

TEST(LibrarySave, AFailedSaveLeavesTheFileAsItWas) {
    Db db;
    const std::vector<CaseLibrary> before = {{"Kept", {template_case("k")}, {}}};
    db.write(before);
    Libraries libs = db.start();

    CaseRecord unnamed = template_case("u");
    unnamed.preset_name.reset();
    const std::vector<std::pair<const char*, std::vector<CaseLibrary>>> bad = {
        {"NOT NULL", {{"New", {}, {}}, {"Bad", {unnamed}, {}}}},
        {"UNIQUE", {{"Dup", {template_case("same"), template_case("same")}, {}}}},
        {"UNIQUE", {{"Twice", {}, {}}, {"Twice", {}, {}}}},
        {"CHECK", {{"Flat", {template_case("f", 0.0f)}, {}}}},
    };
    for (const auto& [constraint, content] : bad) {
        SCOPED_TRACE(constraint);
        libs.libraries = content;
        const auto error = libraries::save_libraries(libs);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(constraint), std::string::npos) << *error;
        EXPECT_EQ(db.start().libraries, before);
    }
    // SQLite's words end without a full stop; the sentence after them needs one.
    libs.libraries = {{"Dup", {template_case("same"), template_case("same")}, {}}};
    EXPECT_EQ(libraries::save_libraries(libs), "The application database " + db.path.string() +
                                                   " was not written. UNIQUE constraint failed: cases.library_id, "
                                                   "cases.name. It is as it was.");
}

// ---------------------------------------------------------------------------
// The application: start-up, exit save and CSV import

TEST(LibraryApp, StartsWithTheSeededDatabase) {
    harness::Harness h;
    h.step();
    const auto& libs = h.res<Libraries>();
    EXPECT_TRUE(libs.database_available);
    EXPECT_FALSE(libs.error);
    EXPECT_EQ(libs.database_path, h.local_dir() / "application.sqlite3");
    ASSERT_EQ(libs.libraries.size(), 1u);
    EXPECT_EQ(libs.libraries[0].cases.size(), 61u);
}

TEST(LibraryApp, TheWalkthroughOptionAddsTheStarterLibraryEvenWithoutADatabase) {
    harness::Config config;
    config.local_available = false;
    config.options.first_launch = true;
    harness::Harness h(config);
    const auto& libs = h.res<Libraries>();
    EXPECT_FALSE(libs.database_available);
    EXPECT_EQ(libs.error, "Cannot locate the user app-data directory");
    ASSERT_EQ(libs.libraries.size(), 1u);
    EXPECT_EQ(libs.libraries[0].name, "Generic Starter Library");
    EXPECT_EQ(libs.current, 0u);
}

// Captures what the module logs.
struct LogCapture {
    std::ostringstream out;
    LogCapture() {
        spdlog::drop("libraries");
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
        sink->set_pattern("%l %v");
        spdlog::register_logger(std::make_shared<spdlog::logger>("libraries", sink));
    }
    ~LogCapture() { spdlog::drop("libraries"); }
};

TEST(LibraryApp, TheExitMessageSavesTheLibraries) {
    harness::Harness h;
    h.step();
    auto& libs = h.res<Libraries>();
    libs.libraries.push_back({"Added at run time", {template_case("t")}, {}});
    libs.current = 1;
    h.step();  // no exit message: nothing is written
    EXPECT_EQ(query_text(libs.database_path, "SELECT COUNT(*) FROM libraries"), "1");

    h.world().send(engine::AppExit{0});
    h.step();
    EXPECT_FALSE(libs.error);
    EXPECT_EQ(query_text(libs.database_path, "SELECT name FROM libraries WHERE id=1"), "Added at run time");
    EXPECT_EQ(query_text(libs.database_path, "SELECT value FROM settings WHERE key='current_library'"), "1");
}

TEST(LibraryApp, AFailedExitSaveIsKeptAndLogged) {
    LogCapture log;
    harness::Harness h;
    h.step();
    auto& libs = h.res<Libraries>();
    libs.libraries.edit()[0].cases[0].preset_name.reset();
    h.world().send(engine::AppExit{0});
    h.step();
    ASSERT_TRUE(libs.error);
    EXPECT_NE(libs.error->find("NOT NULL"), std::string::npos);
    EXPECT_EQ(log.out.str(), "error Cannot save case libraries: " + *libs.error + "\n");
    EXPECT_EQ(query_text(libs.database_path, "SELECT COUNT(*) FROM cases"), "61");
}

TEST(LibraryApp, WithoutADatabaseTheExitSaveDoesNothing) {
    LogCapture log;
    harness::Config config;
    config.prepare = [](const fs::path&, const fs::path& local) {
        fs::create_directories(local / "Haulvane");
        std::ofstream(local / "Haulvane" / "application.sqlite3", std::ios::binary) << std::string(4096, 'j');
    };
    harness::Harness h(config);
    h.step();
    auto& libs = h.res<Libraries>();
    ASSERT_FALSE(libs.database_available);
    const auto start_error = libs.error;
    h.world().send(engine::AppExit{0});
    h.step();
    EXPECT_EQ(libs.error, start_error);
    EXPECT_TRUE(log.out.str().empty());
    EXPECT_EQ(file_bytes(libs.database_path), std::string(4096, 'j'));
}

TEST(LibraryApp, ImportingACsvOpensTheEditorOnANewLibrary) {
    harness::Harness h;
    h.step();
    auto& libs = h.res<Libraries>();
    const auto before = libs.libraries;
    const fs::path stock = h.scratch() / "Stock.csv";
    std::ofstream(stock) << "name,width,depth,height,colour,start_tipped,casters\n"
                            "A,600,800,900,red,0,1\nB,600,800,900,blue,1,0\nC,600,800,900,grey,0,0\n";
    libs.error = "old";
    libs.preview_yaw = 2.0f;
    libs.editor_tab = libraries::LibraryEditorTab::Prefabs;
    libs.import_requested = true;
    h.dialogs().file_answers.push_back(stock);
    h.step();

    EXPECT_FALSE(libs.import_requested);
    ASSERT_EQ(h.dialogs().calls.size(), 1u);
    EXPECT_EQ(h.dialogs().calls[0].kind, "open");
    EXPECT_EQ(h.dialogs().calls[0].title, "");
    EXPECT_EQ(h.dialogs().calls[0].filter.name, "Case library CSV");
    EXPECT_EQ(h.dialogs().calls[0].filter.extensions, std::vector<std::string>{"csv"});
    ASSERT_TRUE(libs.draft);
    EXPECT_EQ(libs.draft->name, "Stock");
    ASSERT_EQ(libs.draft->cases.size(), 3u);
    EXPECT_EQ(libs.draft->cases[1].preset_name, "B");
    EXPECT_FALSE(libs.editing);
    EXPECT_FALSE(libs.error);
    EXPECT_EQ(libs.preview_yaw, 0.6f);
    EXPECT_EQ(libs.editor_tab, libraries::LibraryEditorTab::Cases);
    EXPECT_EQ(libs.libraries, before);

    // No request, no dialog.
    h.step();
    EXPECT_EQ(h.dialogs().calls.size(), 1u);
}

TEST(LibraryApp, ImportFailuresSetTheErrorAndOpenNothing) {
    harness::Harness h;
    h.step();
    auto& libs = h.res<Libraries>();
    const fs::path dup = h.scratch() / "dup.csv";
    std::ofstream(dup) << "name,width,depth,height,colour,start_tipped,casters\nA,1,1,1,red,0,1\nA,1,1,1,red,0,1\n";
    const fs::path missing = h.scratch() / "gone.csv";

    auto import = [&](const std::optional<fs::path>& answer) {
        libs.import_requested = true;
        h.dialogs().file_answers.push_back(answer);
        h.step();
    };
    import(dup);
    EXPECT_EQ(libs.error, "CSV row 3: invalid or duplicate name.");
    EXPECT_FALSE(libs.draft);

    import(missing);
    EXPECT_EQ(libs.error, "Cannot read " + missing.string() + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(libs.draft);

    import(std::nullopt);  // cancelled: the previous message stays
    EXPECT_EQ(libs.error, "Cannot read " + missing.string() + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(libs.draft);
}

// A library holds at most kMaxLibraryCases cases: a file of one more is
// refused with a message naming it, and nothing is opened.
TEST(LibraryApp, ImportHoldsALibraryToItsMostCases) {
    harness::Harness h;
    h.step();
    auto& libs = h.res<Libraries>();
    std::string text = "name,width,depth,height,colour,start_tipped,casters\n";
    for (std::size_t i = 0; i < libraries::kMaxLibraryCases; ++i) text += "C" + std::to_string(i) + ",1,1,1,red,0,1\n";
    const fs::path most = h.scratch() / "most.csv";
    std::ofstream(most) << text;
    const fs::path past = h.scratch() / "past.csv";
    std::ofstream(past) << text << "Last,1,1,1,red,0,1\n";

    libraries::import_csv_file(libs, past);
    EXPECT_EQ(libs.error,
              "Cannot import " + past.string() +
                  ": it holds more than 200,000 cases, the most a case library holds. Nothing was imported.");
    EXPECT_FALSE(libs.draft);

    libraries::import_csv_file(libs, most);
    EXPECT_FALSE(libs.error);
    ASSERT_TRUE(libs.draft);
    EXPECT_EQ(libs.draft->cases.size(), libraries::kMaxLibraryCases);
}

TEST(LibraryApp, ImportedLibraryNamesComeFromTheFileStem) {
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {"/x/Stock.csv", "Stock"}, {"/x/tour.2024.csv", "tour.2024"},     {"/x/.csv", ".csv"},
        {"/x/racks", "racks"},     {"/x/bad\xff.csv", "bad\xEF\xBF\xBD"}, {"/x/", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(libraries::library_name_from_file(path), name) << path;
}

}  // namespace libraries_test
