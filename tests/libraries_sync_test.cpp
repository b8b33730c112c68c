// Two running copies of the program share one application database: a save
// writes only what its own copy changed, into the list as it is stored at
// that moment, so what the other copy saved meanwhile stays; and an exit
// save that cannot get the database keeps the program open to try again.
// Each copy is a real connection of its own (or the real application).
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "documents.hpp"
#include "libraries.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"

namespace {

namespace fs = std::filesystem;
using case_::CaseRecord;
using libraries::CaseLibrary;
using libraries::Libraries;

CaseRecord row(const char* name) {
    CaseRecord c = case_::default_case_record();
    c.preset_name = name;
    c.category = "Audio";
    return c;
}

std::vector<std::string> stored_names(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& library : libraries::load_libraries_at_start(path).libraries) names.push_back(library.name);
    return names;
}

std::string stored_current(const fs::path& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT value FROM settings WHERE key='current_library'").getString();
}

struct TwoCopies {
    harness::ScratchDir dir;
    fs::path path = dir.path() / "Haulvane" / "application.sqlite3";
    Libraries a, b;
    TwoCopies() {
        Libraries first = libraries::load_libraries_at_start(path);
        first.libraries = {{"Shared", {row("s")}, {}}, {"Old", {}, {}}, {"Tail", {}, {}}, {"Extra", {}, {}}};
        first.current = 0;
        EXPECT_EQ(libraries::save_libraries(first), std::nullopt);
        a = libraries::load_libraries_at_start(path);
        b = libraries::load_libraries_at_start(path);
    }
};

}  // namespace

TEST(LibrarySync, ASaveKeepsWhatAnotherCopyStoredMeanwhile) {
    TwoCopies copies;
    // B adds a library, edits one and switches to its new library.
    copies.b.libraries.push_back({"From B", {row("b")}, {}});
    copies.b.libraries[2].cases.push_back(row("tail"));
    copies.b.current = 4;
    ASSERT_EQ(libraries::save_libraries(copies.b), std::nullopt);

    // A, which knows nothing of it, has changed nothing: nothing is written.
    ASSERT_EQ(libraries::save_libraries(copies.a), std::nullopt);
    EXPECT_EQ(stored_names(copies.path), (std::vector<std::string>{"Shared", "Old", "Tail", "Extra", "From B"}));

    // A removes "Old", renames "Extra" (it stays in its place) and edits "Shared".
    copies.a.libraries.erase(copies.a.libraries.begin() + 1);
    copies.a.libraries[2].name = "Extra by A";
    copies.a.libraries[0].cases[0].category = "Edited by A";
    ASSERT_EQ(libraries::save_libraries(copies.a), std::nullopt);
    EXPECT_EQ(stored_names(copies.path), (std::vector<std::string>{"Shared", "Tail", "Extra by A", "From B"}));
    const Libraries stored = libraries::load_libraries_at_start(copies.path);
    EXPECT_EQ(stored.libraries[0].cases[0].category, "Edited by A");
    EXPECT_EQ(stored.libraries[1].cases.size(), 1u);  // B's edit of a library A left alone
    // A never switched: B's choice stays, at its library's new index.
    EXPECT_EQ(stored_current(copies.path), "3");
    // A now holds the merged list, its current library still its own.
    EXPECT_EQ(copies.a.libraries, stored.libraries);
    EXPECT_EQ(copies.a.current, 0u);

    // A switching its library stores its own choice.
    copies.a.current = 1;
    ASSERT_EQ(libraries::save_libraries(copies.a), std::nullopt);
    EXPECT_EQ(stored_current(copies.path), "1");
}

TEST(LibrarySync, ANewLibraryUnderANameAnotherCopyJustStoredIsRefused) {
    TwoCopies copies;
    copies.b.libraries.push_back({"Stage", {row("b")}, {}});
    ASSERT_EQ(libraries::save_libraries(copies.b), std::nullopt);

    copies.a.libraries.push_back({"Stage", {row("a")}, {}});
    const auto error = libraries::save_libraries(copies.a);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("\"Stage\""), std::string::npos) << *error;
    EXPECT_EQ(libraries::load_libraries_at_start(copies.path).libraries.back(), copies.b.libraries.back());
    EXPECT_EQ(copies.a.libraries.back().cases[0].preset_name, "a");  // memory untouched
}

TEST(LibrarySync, TheExitSaveOfTheApplicationKeepsAnotherCopysLibrary) {
    harness::Harness h;
    h.step(2);
    const fs::path path = h.res<Libraries>().database_path;
    // A second copy of the program starts on the same database and saves.
    Libraries other = libraries::load_libraries_at_start(path);
    ASSERT_TRUE(other.database_available);
    other.libraries.push_back({"Saved by the other copy", {row("o")}, {}});
    ASSERT_EQ(libraries::save_libraries(other), std::nullopt);

    h.request_close();
    for (int i = 0; i < 5 && h.step(); ++i) {
    }
    EXPECT_TRUE(h.app().exit_requested());
    EXPECT_EQ(stored_names(path), (std::vector<std::string>{"Generic Starter Library", "Saved by the other copy"}));
}

TEST(LibrarySync, AnExitSaveBlockedByAnotherCopyKeepsTheProgramOpenUntilQuitAgain) {
    harness::Harness h;
    h.step(2);
    auto& libs = h.res<Libraries>();
    libs.libraries[0].cases[0].category = "Changed in this run";
    {
        SQLite::Database other(libs.database_path, SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        h.request_close();
        bool running = true;
        for (int i = 0; i < 3 && running; ++i) running = h.step();
        EXPECT_TRUE(running);
        EXPECT_FALSE(h.app().exit_requested());
        other.exec("ROLLBACK");
    }
    auto& docs = h.res<documents::Documents>();
    ASSERT_TRUE(docs.error);
    EXPECT_NE(docs.error->find("database is locked"), std::string::npos) << *docs.error;
    EXPECT_EQ(libs.error, "database is locked");
    h.step();
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_window("document_error##modal"));
    EXPECT_NE(painted.find("Unabletocompleteaction"), std::string::npos) << painted;
    EXPECT_NE(painted.find("Cannotsavecaselibraries"), std::string::npos) << painted;
    EXPECT_EQ(libraries::load_libraries_at_start(libs.database_path).libraries[0].cases[0].category, "Video Carts");

    // Dismissed, then quit again: the save goes through and the program ends.
    docs.error.reset();
    h.step();
    h.request_close();
    bool running = true;
    for (int i = 0; i < 5 && running; ++i) running = h.step();
    EXPECT_FALSE(running);
    EXPECT_EQ(libraries::load_libraries_at_start(libs.database_path).libraries[0].cases[0].category,
              "Changed in this run");
}
