// The case library editor's Save without its window: the checks a draft
// passes in their order with their messages, the clean-up of what is
// stored, the list and current library kept on every failure, and the
// answer to the "Remove prefab?" confirmation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "library/libraries.hpp"
#include "support/harness.hpp"

namespace libraries_editor_test {

namespace fs = std::filesystem;
using case_::CaseRecord;
using libraries::CaseLibrary;
using libraries::Libraries;
using libraries::Prefab;

// Builds a row that passes the row checks as it stands: a name, a category and three positive
// sizes. A test then spoils one thing at a time, mostly through the name or the height.
CaseRecord row(const char* name, float height = 0.5f) {
    CaseRecord c = case_::default_case_record();
    c.preset_name = name;
    c.category = "Audio";
    c.width = 0.6f;
    c.depth = 0.8f;
    c.height = height;
    return c;
}

// With `with_case` true the prefab holds one valid case, so a draft made to fail on a prefab name
// can't fail for being empty instead. Passing false leaves the case list empty, which has its own
// message.
Prefab prefab(const char* name, bool with_case = true) {
    Prefab p{name, "", {}};
    if (with_case) p.cases.push_back(row("in prefab"));
    return p;
}

// Here the name is absent (nullopt) rather than an empty string. Both forms must be refused: this
// one is used for the "an unnamed row" entry, while `row("")` covers the empty string.
CaseRecord unnamed() {
    CaseRecord c = row("");
    c.preset_name.reset();
    return c;
}

// The positions matter: index 1, "Lighting", is the library that the entries below with `editing`
// set to 1 are replacing. The save test also writes this list to its database.
const std::vector<CaseLibrary> kStored = {{"Audio Kit", {}, {}}, {"Lighting", {}, {}}};

// The order of the checks shows only where a draft has two faults. "prefabs before rows" has an
// unnamed row and clashing prefabs and expects the prefab message; "the name before the size" has
// a blank name and a zero height and expects the name message.
TEST(LibraryDraftCheck, EachRuleGivesItsMessageInOrder) {
    // Infinity is greater than zero, so a plain test for a positive size would let it through.
    // Comparisons with NaN are false, so it needs its own entry as well.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        CaseLibrary draft;
        // Index into `kStored` of the library being edited, or nullopt for a new one. The name
        // check leaves that index out: "LIGHTING" passes with 1, yet " lighting " is refused with
        // nullopt.
        std::optional<std::size_t> editing;
        // An empty optional means that the draft passes. Row numbers in the messages count from 1
        // and name the later of two equal rows: x, Rack, rack gives "Row 3".
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"empty name", {"", {}, {}}, std::nullopt, "Enter a library name."},
        {"only spaces, a tab and a no-break space", {" \t\u00a0 ", {}, {}}, std::nullopt, "Enter a library name."},
        {"another library's name in other case",
         {" lighting ", {}, {}},
         std::nullopt,
         "A library with this name already exists."},
        {"the edited library's own name in other case", {"LIGHTING", {}, {}}, 1, std::nullopt},
        {"another's name while editing one", {"audio kit", {}, {}}, 1, "A library with this name already exists."},
        {"non-ASCII letters are not folded for library names", {"LİGHTING", {}, {}}, std::nullopt, std::nullopt},
        {"an empty library", {"New", {}, {}}, std::nullopt, std::nullopt},
        {"a blank prefab name",
         {"New", {}, {prefab("  ")}},
         std::nullopt,
         "Each prefab needs a unique, non-empty name."},
        {"prefab names equal in Unicode lower case",
         {"New", {}, {prefab("Ärger"), prefab("äRGER ")}},
         std::nullopt,
         "Each prefab needs a unique, non-empty name."},
        {"a prefab without cases", {"New", {}, {prefab("P", false)}}, std::nullopt, "A prefab must contain cases."},
        {"prefabs before rows",
         {"New", {unnamed()}, {prefab("P"), prefab("p")}},
         std::nullopt,
         "Each prefab needs a unique, non-empty name."},
        {"an unnamed row",
         {"New", {row("A"), unnamed()}, {}},
         std::nullopt,
         "Row 2 needs a unique, non-empty case name."},
        {"Rack then rack",
         {"New", {row("x"), row("Rack"), row("rack")}, {}},
         std::nullopt,
         "Row 3 needs a unique, non-empty case name."},
        {"Cyrillic names equal in lower case",
         {"New", {row("ЯЩИК"), row("ящик")}, {}},
         std::nullopt,
         "Row 2 needs a unique, non-empty case name."},
        {"a prefab may share a row's name", {"New", {row("P")}, {prefab("P")}}, std::nullopt, std::nullopt},
        {"a zero height",
         {"New", {row("A"), row("B", 0.0f)}, {}},
         std::nullopt,
         "Row 2 needs positive finite dimensions."},
        {"a negative height", {"New", {row("A", -1.0f)}, {}}, std::nullopt, "Row 1 needs positive finite dimensions."},
        {"an infinite height", {"New", {row("A", inf)}, {}}, std::nullopt, "Row 1 needs positive finite dimensions."},
        {"a height that is not a number",
         {"New", {row("A", nan)}, {}},
         std::nullopt,
         "Row 1 needs positive finite dimensions."},
        {"the name before the size",
         {"New",
          {[] {
              // Height 0 would fail the size check on its own, so getting the name message proves
              // which check comes first.
              CaseRecord c = row("", 0.0f);
              return c;
          }()},
          {}},
         std::nullopt,
         "Row 1 needs a unique, non-empty case name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto check = libraries::validate_library_draft(c.draft, kStored, c.editing);
        EXPECT_EQ(check.error, c.error);
    }
}

TEST(LibraryDraftCheck, APassingDraftIsCleanedInTheCopyOnly) {
    CaseRecord tipped = row("  Rack  ");
    // Nothing is left of this category after trimming, so it becomes "Uncategorised"; " Backline "
    // below only loses its outer blanks.
    tipped.category = " \t ";
    tipped.start_tipped = false;
    tipped.tipped = true;
    // glm takes w first, so this is a quarter turn about y: 0.7071 is the cosine and sine of 45
    // degrees, half the angle. The cleaned library row must come back to the identity, 1, 0, 0, 0.
    tipped.rotation = glm::quat(0.70710677f, 0.0f, 0.70710677f, 0.0f);
    CaseRecord kept = row("Amp");
    kept.category = " Backline ";
    Prefab spaced{" Riser ", "  two cases  ", {row("a"), row("b")}};
    const CaseLibrary draft{"  Stage  ", {tipped, kept}, {spaced}};

    const auto check = libraries::validate_library_draft(draft, kStored, std::nullopt);
    ASSERT_FALSE(check.error);
    const CaseLibrary& out = check.cleaned;
    EXPECT_EQ(out.name, "Stage");
    EXPECT_EQ(out.cases[0].preset_name, "Rack");
    EXPECT_EQ(out.cases[0].category, "Uncategorised");
    EXPECT_FALSE(out.cases[0].tipped);
    EXPECT_EQ(out.cases[0].rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(out.cases[1].category, "Backline");
    EXPECT_EQ(out.prefabs[0].name, "Riser");
    EXPECT_EQ(out.prefabs[0].description, "two cases");
    // The prefab's own cases keep their placement.
    EXPECT_EQ(out.prefabs[0].cases, spaced.cases);
}

// The steps share one `libs` and build on each other: the draft renamed to " Stage " has to
// survive the failed writes so that the last step can save it.
TEST(LibraryDraftSave, FailuresKeepTheListTheCurrentLibraryAndTheDraft) {
    harness::ScratchDir dir;
    const fs::path path = dir.path() / "Haulvane" / "application.sqlite3";
    Libraries libs = libraries::load_libraries_at_start(path);
    ASSERT_TRUE(libs.database_available);
    libs.libraries = kStored;
    libs.current = 1;
    // Memory and file hold the same list from here on, so each later failure can be checked
    // against `before` in both places.
    ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    const std::vector<CaseLibrary> before = libs.libraries;

    // A validation failure.
    libraries::open_library_editor(libs, CaseLibrary{"audio KIT", {row("A")}, {}}, std::nullopt);
    EXPECT_FALSE(libraries::save_library_draft(libs));
    EXPECT_EQ(libs.error, "A library with this name already exists.");
    EXPECT_EQ(libs.draft->name, "audio KIT");

    // A write that another connection's lock makes fail past the busy timeout.
    libs.draft->name = " Stage ";
    // The lock below is held for the whole call, so the save waits out its full timeout; a short
    // one keeps the test quick.
    libs.busy_timeout_ms = harness::kShortBusyTimeoutMs;
    {
        SQLite::Database other(path, SQLite::OPEN_READWRITE);
        // An exclusive transaction on a second connection keeps the first from writing. It has to
        // be rolled back before the file is loaded again further down.
        other.exec("BEGIN EXCLUSIVE");
        EXPECT_FALSE(libraries::save_library_draft(libs));
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(libs.error, "Another program holds the application database " + path.string() +
                              " (database is locked); try again once it is done.");
    EXPECT_EQ(libs.libraries, before);
    // The new library would have been index 2, so 1 shows that the selection did not move to it.
    EXPECT_EQ(libs.current, 1u);
    ASSERT_TRUE(libs.draft);
    EXPECT_EQ(libs.draft->name, " Stage ");  // as typed, not trimmed
    EXPECT_EQ(libraries::load_libraries_at_start(path).libraries, before);

    // The unavailable database, for a new library and for a stored one
    // whose edited copy took its place until the write failed.
    libs.database_available = false;
    // Only the flag has changed and the file could still be written, so the refusal comes from the
    // flag.
    EXPECT_FALSE(libraries::save_library_draft(libs));
    EXPECT_EQ(libs.error, "Database unavailable; changes cannot be saved.");
    EXPECT_EQ(libs.libraries, before);
    // Opening the editor for the stored library replaces `libs.draft`, so the " Stage " draft is
    // kept here and opened again once the database is available.
    const CaseLibrary draft = *libs.draft;
    CaseLibrary edited = before[0];
    edited.cases.push_back(row(" Spare "));
    // Index 0 is edited while 1 is current. A successful save would make 0 current, so both the
    // list and the selection have something to be put back from.
    libraries::open_library_editor(libs, edited, 0);
    EXPECT_FALSE(libraries::save_library_draft(libs));
    EXPECT_EQ(libs.libraries, before);
    EXPECT_EQ(libs.current, 1u);
    EXPECT_EQ(libs.draft, edited);
    libs.database_available = true;
    libraries::open_library_editor(libs, draft, std::nullopt);

    // Then it saves: appended, current, stored, closed.
    EXPECT_TRUE(libraries::save_library_draft(libs));
    EXPECT_FALSE(libs.draft);
    // The message left by the last failure must be gone after a save that works.
    EXPECT_FALSE(libs.error);
    ASSERT_EQ(libs.libraries.size(), 3u);
    EXPECT_EQ(libs.libraries[2].name, "Stage");
    EXPECT_EQ(libs.current, 2u);
    const Libraries reloaded = libraries::load_libraries_at_start(path);
    EXPECT_EQ(reloaded.libraries, libs.libraries);
    EXPECT_EQ(reloaded.current, 2u);
}

TEST(LibraryDraftSave, EditingReplacesThatLibraryAndMakesItCurrent) {
    harness::ScratchDir dir;
    const fs::path path = dir.path() / "application.sqlite3";
    Libraries libs = libraries::load_libraries_at_start(path);
    libs.libraries = {{"A", {row("a")}, {}}, {"B", {row("b")}, {}}, {"C", {}, {}}};
    // Starting on the third library makes the move to index 1 visible after the save.
    libs.current = 2;
    ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    libraries::open_library_editor(libs, libs.libraries[1], 1);
    libs.draft->name = "b";  // its own name in other case
    libs.draft->cases.push_back(row("second"));
    ASSERT_TRUE(libraries::save_library_draft(libs));
    const Libraries reloaded = libraries::load_libraries_at_start(path);
    ASSERT_EQ(reloaded.libraries.size(), 3u);
    EXPECT_EQ(reloaded.libraries[1].name, "b");
    EXPECT_EQ(reloaded.libraries[1].cases.size(), 2u);
    EXPECT_EQ(reloaded.current, 1u);
}

// Each field is first given a value other than the one expected after opening, so a field that
// opening forgot to reset would show.
TEST(LibraryEditorState, OpeningResetsTheWorkingState) {
    Libraries libs;
    libs.editor_tab = libraries::LibraryEditorTab::Prefabs;
    libs.selected_prefab = 3;
    libs.preview_yaw = 2.0f;
    libs.preview_pitch = -1.0f;
    libs.preview_auto_turn = false;
    libs.pending_prefab_removal = 1;
    libraries::open_library_editor(libs, CaseLibrary{"X", {}, {}}, 4);
    EXPECT_EQ(libs.editor_tab, libraries::LibraryEditorTab::Cases);
    EXPECT_EQ(libs.selected_prefab, 0u);
    EXPECT_EQ(libs.preview_yaw, 0.6f);
    EXPECT_EQ(libs.preview_pitch, 0.5f);
    EXPECT_TRUE(libs.preview_auto_turn);
    EXPECT_FALSE(libs.pending_prefab_removal);
    EXPECT_EQ(libs.draft->name, "X");
    EXPECT_EQ(libs.editing, 4u);
}

TEST(LibraryEditorState, ThePrefabRemovalAnswerKeepsTheSelectionOnItsPrefab) {
    struct Case {
        const char* what;
        std::size_t prefabs, selected, pending;
        bool remove;
        std::size_t left, selected_after;
    };
    // With three prefabs and index 2 selected, removing index 0 shifts the selected prefab down to
    // 1. Removing index 2 itself also ends at 1, but there because the old index is past the end
    // of the two left.
    const std::vector<Case> cases = {
        {"removing the selected last prefab selects the new last", 3, 2, 2, true, 2, 1},
        {"removing one before the selected keeps that prefab", 3, 2, 0, true, 2, 1},
        {"removing one after the selected changes nothing else", 3, 0, 1, true, 2, 0},
        {"removing the only prefab leaves index 0", 1, 0, 0, true, 0, 0},
        {"cancelling keeps every prefab", 3, 1, 1, false, 3, 1},
        {"an index past the list is dropped", 2, 1, 5, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Libraries libs;
        CaseLibrary draft{"L", {}, {}};
        // The temporary string lives until the end of the statement, and `prefab` copies the
        // characters into its own name before then.
        for (std::size_t i = 0; i < c.prefabs; ++i) draft.prefabs.push_back(prefab(std::to_string(i).c_str()));
        libraries::open_library_editor(libs, draft, std::nullopt);
        // Both fields are set after opening, because opening puts the selection back to 0 and
        // clears the pending removal.
        libs.selected_prefab = c.selected;
        libs.pending_prefab_removal = c.pending;
        libraries::finish_prefab_removal(libs, c.remove);
        // The question counts as answered either way: the pending index is cleared on removal, on
        // cancelling and for an index past the list.
        EXPECT_FALSE(libs.pending_prefab_removal);
        EXPECT_EQ(libs.draft->prefabs.size(), c.left);
        EXPECT_EQ(libs.selected_prefab, c.selected_after);
    }
}

}  // namespace libraries_editor_test
