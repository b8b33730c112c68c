// Two running copies of the program share one application database: a save
// writes only what its own copy changed, into the list as it is stored at
// that moment, so what the other copy saved meanwhile stays; and an exit
// save that cannot get the database keeps the program open to try again.
// Each copy is a real connection of its own (or the real application).
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#include <sys/stat.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/documents.hpp"
#include "library/libraries.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/process.hpp"

namespace libraries_sync_test {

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

TEST(LibrarySync, ASaveKeepsWhatAnotherCopyStoredMeanwhile) {
    TwoCopies copies;
    // B adds a library, edits one and switches to its new library.
    copies.b.libraries.push_back({"From B", {row("b")}, {}});
    copies.b.libraries.edit()[2].cases.push_back(row("tail"));
    copies.b.current = 4;
    ASSERT_EQ(libraries::save_libraries(copies.b), std::nullopt);

    // A, which knows nothing of it, has changed nothing: nothing is written.
    ASSERT_EQ(libraries::save_libraries(copies.a), std::nullopt);
    EXPECT_EQ(stored_names(copies.path), (std::vector<std::string>{"Shared", "Old", "Tail", "Extra", "From B"}));

    // A removes "Old", renames "Extra" (it stays in its place) and edits "Shared".
    copies.a.libraries.erase(copies.a.libraries.begin() + 1);
    copies.a.libraries.edit()[2].name = "Extra by A";
    copies.a.libraries.edit()[0].cases[0].category = "Edited by A";
    ASSERT_EQ(libraries::save_libraries(copies.a), std::nullopt);
    EXPECT_EQ(stored_names(copies.path), (std::vector<std::string>{"Shared", "Tail", "Extra by A", "From B"}));
    const Libraries stored = libraries::load_libraries_at_start(copies.path);
    EXPECT_EQ(stored.libraries[0].cases[0].category, "Edited by A");
    EXPECT_EQ(stored.libraries[1].cases.size(), 1u);  // B's edit of a library A left alone
    // A now holds the merged list, its current library still its own, and
    // the stored key says the index A holds.
    EXPECT_EQ(copies.a.libraries, stored.libraries);
    EXPECT_EQ(copies.a.current, 0u);
    EXPECT_EQ(stored_current(copies.path), "0");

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

// Each row: what A saves first, then what B, which read the libraries before
// A's save, tries to save. B may not replace or remove what A changed since
// B read it, nor add a name A took (in any ASCII letter case); what it may
// save keeps A's work beside its own.
TEST(LibrarySync, AChangeOverWhatAnotherCopySavedSinceIsRefusedNamingTheLibrary) {
    using Change = std::function<void(Libraries&)>;
    const Change widen_shared = [](Libraries& l) { l.libraries.edit()[0].cases[0].width = 0.601f; };
    struct Row {
        const char* what;
        Change a, b;
        const char* refused;  // the library named in B's refusal; none: B's save goes through
    };
    const std::vector<Row> rows = {
        {"both edit one library", widen_shared, [](Libraries& l) { l.libraries.edit()[0].cases.push_back(row("b")); },
         "Shared"},
        {"B renames what A edited", [](Libraries& l) { l.libraries.edit()[2].cases.push_back(row("a")); },
         [](Libraries& l) { l.libraries.edit()[2].name = "Tail by B"; }, "Tail"},
        {"B edits what A renamed in letter case only", [](Libraries& l) { l.libraries.edit()[1].name = "OLD"; },
         [](Libraries& l) { l.libraries.edit()[1].cases.push_back(row("b")); }, "Old"},
        {"B edits what A renamed", [](Libraries& l) { l.libraries.edit()[2].name = "Tail by A"; },
         [](Libraries& l) { l.libraries.edit()[2].cases.push_back(row("b")); }, "Tail"},
        {"B edits what A removed", [](Libraries& l) { l.libraries.erase(l.libraries.begin() + 2); },
         [](Libraries& l) { l.libraries.edit()[2].cases.push_back(row("b")); }, "Tail"},
        {"both add one name in other letter case",
         [](Libraries& l) {
             l.libraries.push_back({"Stage", {row("a")}, {}});
         },
         [](Libraries& l) {
             l.libraries.push_back({"stage", {row("b")}, {}});
         },
         "stage"},
        {"edits of two libraries", widen_shared, [](Libraries& l) { l.libraries.edit()[1].cases.push_back(row("b")); },
         nullptr},
        {"the same edit in both", widen_shared, widen_shared, nullptr},
        {"the same new library in both",
         [](Libraries& l) {
             l.libraries.push_back({"Stage", {row("s")}, {}});
         },
         [](Libraries& l) {
             l.libraries.push_back({"Stage", {row("s")}, {}});
         },
         nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TwoCopies copies;
        r.a(copies.a);
        ASSERT_EQ(libraries::save_libraries(copies.a), std::nullopt);
        const Libraries after_a = libraries::load_libraries_at_start(copies.path);
        r.b(copies.b);
        const std::vector<CaseLibrary> b_wants = copies.b.libraries;

        const auto error = libraries::save_libraries(copies.b);
        const Libraries stored = libraries::load_libraries_at_start(copies.path);
        if (r.refused) {
            if (!error) {
                ADD_FAILURE() << "saved over A's work";
                continue;
            }
            EXPECT_NE(error->find("Another running copy"), std::string::npos) << *error;
            EXPECT_NE(error->find(std::string("\"") + r.refused + "\""), std::string::npos) << *error;
            EXPECT_EQ(stored.libraries, after_a.libraries);
            EXPECT_EQ(copies.b.libraries, b_wants);  // B's own work stays in memory
            continue;
        }
        if (error) {
            ADD_FAILURE() << "refused: " << *error;
            continue;
        }
        EXPECT_EQ(stored.libraries, copies.b.libraries);
        EXPECT_EQ(stored.libraries.size(), b_wants.size());
        EXPECT_EQ(stored.libraries[0], after_a.libraries[0]);  // A's edit of "Shared" stays
        if (b_wants[1] != after_a.libraries[1]) {
            EXPECT_EQ(stored.libraries[1], b_wants[1]);
        }
    }
}

// B's editor was opened before A saved: its Save is refused and keeps the
// draft. Opened again, the editor shows what A stored, and saving from there
// keeps both copies' changes.
TEST(LibrarySync, TheEditorOpensOnWhatAnotherCopyStoredAndItsStaleSaveIsRefused) {
    TwoCopies copies;
    Libraries& b = copies.b;
    libraries::open_library_editor(b, b.libraries[0], 0);
    copies.a.libraries.edit()[0].cases[0].width = 0.601f;
    ASSERT_EQ(libraries::save_libraries(copies.a), std::nullopt);

    b.draft->cases.push_back(row("b"));
    const CaseLibrary draft = *b.draft;
    EXPECT_FALSE(libraries::save_library_draft(b));
    ASSERT_TRUE(b.error);
    EXPECT_NE(b.error->find("\"Shared\""), std::string::npos) << *b.error;
    ASSERT_TRUE(b.draft);
    EXPECT_EQ(*b.draft, draft);
    EXPECT_EQ(libraries::load_libraries_at_start(copies.path).libraries[0].cases.size(), 1u);

    // Cancelled, then a case added to the current library from the view:
    // the editor opens on the stored library.
    b.draft.reset();
    CaseRecord placed = row("placed");
    placed.preset_name.reset();
    libraries::add_case_to_current_library(b, placed);
    ASSERT_TRUE(b.draft);
    ASSERT_EQ(b.draft->cases.size(), 2u);
    EXPECT_EQ(b.draft->cases[0].width, 0.601f);
    b.draft->cases[1].preset_name = "From B";
    ASSERT_TRUE(libraries::save_library_draft(b)) << b.error.value_or("");
    const auto shared = libraries::load_libraries_at_start(copies.path).libraries[0];
    ASSERT_EQ(shared.cases.size(), 2u);
    EXPECT_EQ(shared.cases[0].width, 0.601f);
    EXPECT_EQ(shared.cases[1].preset_name, "From B");
}

// Both copies rename one library in their editors: the second Save is
// refused, saying so, instead of storing the library a second time under
// its own new name. A rename of a library nobody else touched goes through.
TEST(LibrarySync, RenamingALibraryAnotherCopyRenamedIsRefusedSayingSo) {
    TwoCopies copies;
    auto rename = [](Libraries& l, std::size_t index, const std::string& name) {
        libraries::open_library_editor(l, l.libraries[index], index);
        l.draft->name = name;
        return libraries::save_library_draft(l);
    };
    libraries::open_library_editor(copies.b, copies.b.libraries[2], 2);
    ASSERT_TRUE(rename(copies.a, 2, "Tail by A")) << copies.a.error.value_or("");
    const auto after_a = stored_names(copies.path);
    ASSERT_EQ(after_a, (std::vector<std::string>{"Shared", "Old", "Tail by A", "Extra"}));

    copies.b.draft->name = "Tail by B";
    EXPECT_FALSE(libraries::save_library_draft(copies.b));
    ASSERT_TRUE(copies.b.error);
    EXPECT_EQ(*copies.b.error,
              "Another running copy of the program renamed or removed the library \"Tail\" since this copy read it, "
              "so this copy's renaming it to \"Tail by B\" was not saved. Open the libraries again to see what the "
              "other copy stored.");
    EXPECT_EQ(stored_names(copies.path), after_a);
    ASSERT_TRUE(copies.b.draft) << "the draft stays open";

    copies.b.draft.reset();
    EXPECT_TRUE(rename(copies.b, 3, "Extra by B")) << copies.b.error.value_or("");
    auto names = stored_names(copies.path);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Extra by B", "Old", "Shared", "Tail by A"}));
}

// The stored key is the index this copy holds after every save, also when
// the stored text was one the start-up had to clamp.
TEST(LibrarySync, EverySaveStoresTheCurrentLibraryThisCopyHolds) {
    TwoCopies copies;
    {
        SQLite::Database db(copies.path, SQLite::OPEN_READWRITE);
        db.exec("UPDATE settings SET value='7' WHERE key='current_library'");
    }
    Libraries libs = libraries::load_libraries_at_start(copies.path);
    ASSERT_EQ(libs.current, 3u);
    libs.libraries.edit()[0].cases[0].category = "Edited";
    ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    EXPECT_EQ(stored_current(copies.path), "3");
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
    libs.libraries.edit()[0].cases[0].category = "Changed in this run";
    libs.busy_timeout_ms = harness::kShortBusyTimeoutMs;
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

// Clicks the button after "OK" in the "Unable to complete action" modal,
// found where the toolkit laid it out in the last frame. False when the
// modal or the button is not there.
bool click_second_error_button(harness::Harness& h, const char* label) {
    h.step();  // a modal that just appeared settles its place in its second frame
    ImGuiWindow* modal = ImGui::FindWindowByName("document_error##modal");
    if (!modal || !modal->WasActive) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float ok = ImGui::CalcTextSize("OK").x + style.FramePadding.x * 2.0f;
    const float width = ImGui::CalcTextSize(label).x + style.FramePadding.x * 2.0f;
    const float x = modal->DC.CursorStartPos.x + ok + style.ItemSpacing.x + width * 0.5f;
    const float y = modal->DC.CursorMaxPos.y - ImGui::GetFrameHeight() * 0.5f;
    h.move_pointer(x, y);
    h.step();
    if (GImGui->HoveredId != ImHashStr(label, 0, modal->ID)) return false;
    h.press();
    h.step();
    h.release();
    return true;
}

// An exit save that fails for a reason that stays: the error says what
// would let it succeed where anything would, and what quitting loses; its
// second button quits without the save, leaving the database as it was.
// Each row runs as an unprivileged user, for whom file permissions hold.
TEST(LibrarySync, AnExitSaveThatCannotSucceedOffersToQuitWithoutSavingTheLibraries) {
    struct Row {
        const char* what;
        // Brings the failure about; false when it could not.
        std::function<bool(Libraries& mine, const fs::path& path)> cause;
        const char* reason;  // in the error, after "Cannot save case libraries: "
        const char* advice;  // what to change; none when nothing would help
        const char* lost;
    };
    const std::vector<Row> rows = {
        {"the database is read-only",
         [](Libraries& mine, const fs::path& path) {
             mine.libraries.edit()[0].cases[0].category = "Changed in this run";
             return ::chmod(path.c_str(), 0444) == 0 && ::chmod(path.parent_path().c_str(), 0555) == 0;
         },
         "readonly database", "writable, then quit again", "the changes to \"Generic Starter Library\""},
        {"another copy stored the name of a library this copy added",
         [](Libraries& mine, const fs::path& path) {
             mine.libraries.push_back({"Stage", {row("mine")}, {}});
             Libraries other = libraries::load_libraries_at_start(path);
             other.libraries.push_back({"STAGE", {row("theirs")}, {}});
             return !libraries::save_libraries(other);
         },
         "saved a library named \"Stage\"", "rename it", "the library \"Stage\""},
        {"another copy changed a library this copy changed",
         [](Libraries& mine, const fs::path& path) {
             mine.libraries.edit()[0].cases[0].category = "Changed in this run";
             Libraries other = libraries::load_libraries_at_start(path);
             other.libraries.edit()[0].cases[1].category = "Changed by the other copy";
             return !libraries::save_libraries(other);
         },
         "changed the library \"Generic Starter Library\"", nullptr, "the changes to \"Generic Starter Library\""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The unprivileged user makes its scratch folders in here: under the
        // system's temporary folder, which every user may enter, as the
        // build folder's scratch folder may lie where only root may.
        harness::ScratchDir base(std::filesystem::temp_directory_path());
        ASSERT_EQ(::chmod(base.path().c_str(), 0777), 0);
        // The error text, then a line saying how the program ended and
        // whether the database kept what it held before the quit.
        const std::string outcome = harness::run_in_child([&]() -> std::string {
            ::setenv("HAULVANE_TEST_TMP", base.path().c_str(), 1);
            if (!harness::drop_root()) return "cannot drop root";
            harness::Harness h;
            h.step(2);
            auto& libs = h.res<Libraries>();
            const fs::path path = libs.database_path;
            if (!r.cause(libs, path)) return "no cause";
            const auto stored_before = libraries::load_libraries_at_start(path).libraries;

            h.request_close();
            bool running = true;
            for (int i = 0; i < 3 && running; ++i) running = h.step();
            if (!running) return "quit although the save failed";
            const std::string error = h.res<documents::Documents>().error.value_or("no error");
            if (!click_second_error_button(h, libraries::kQuitWithoutSavingLabel)) return error + "\nno button";
            for (int i = 0; i < 5 && running; ++i) running = h.step();
            const bool kept = libraries::load_libraries_at_start(path).libraries == stored_before;
            ::chmod(path.parent_path().c_str(), 0755);
            return error + "\n" + (running ? "still running" : "ended") +
                   (kept ? ", database kept" : ", database changed");
        });
        EXPECT_EQ(outcome.rfind("Cannot save case libraries: ", 0), 0u) << outcome;
        EXPECT_NE(outcome.find(r.reason), std::string::npos) << outcome;
        if (r.advice) {
            EXPECT_NE(outcome.find(r.advice), std::string::npos) << outcome;
        } else {
            EXPECT_EQ(outcome.find("quit again."), std::string::npos) << outcome;
        }
        EXPECT_NE(outcome.find(std::string(r.lost) + " will then be lost"), std::string::npos) << outcome;
        EXPECT_NE(outcome.find(libraries::kQuitWithoutSavingLabel), std::string::npos) << outcome;
        EXPECT_TRUE(outcome.ends_with("\nended, database kept")) << outcome;
    }
}

}  // namespace libraries_sync_test
