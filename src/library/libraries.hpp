// Case libraries: the case templates and prefabs kept in the application
// database, the start-up that opens, prepares and loads that database, the
// save that merges this copy's changes into the stored list, the case
// library editor with its table (libraries_editor.cpp, libraries_table.cpp),
// the library menus (libraries_menus.cpp), and the last-stage systems that
// import a CSV as a library and save the libraries at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app.hpp"
#include "engine/gui.hpp"
#include "engine/world.hpp"
#include "library/catalogue.hpp"
#include "model/case_records.hpp"
#include "model/prefab_records.hpp"

namespace documents {
struct Documents;
}  // namespace documents

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace libraries {

enum class LibraryEditorTab : std::uint8_t { Cases = 0, Prefabs = 1 };

inline constexpr float kPreviewYaw = 0.6f;
inline constexpr float kPreviewPitch = 0.5f;
inline constexpr const char* kStarterLibraryName = "Generic Starter Library";
inline constexpr const char* kUnavailableMessage = "Database unavailable; changes cannot be saved.";
// How long a statement on the application database waits for another
// connection's lock before it fails with "database is locked".
inline constexpr int kBusyTimeoutMs = 2000;

// The list of case libraries, with a revision that moves on with every
// change. What the catalogue and the inventory editor build from the list
// (rows copied, lowered and sorted) stays valid while the revision does, so
// a frame checks one number instead of comparing the whole list. Reading
// never moves the revision; every way to change the list does: assigning
// it, edit(), and the vector's own changing members below. A copy has the
// revision of what it was copied from (it holds the same libraries); a
// revision is never given twice, so after an undo-like assignment of an
// older copy the list still counts as changed.
class LibraryList {
public:
    using value_type = CaseLibrary;
    using const_iterator = std::vector<CaseLibrary>::const_iterator;
    using iterator = const_iterator;  // changes go through edit()
    using size_type = std::size_t;

    LibraryList() = default;
    explicit LibraryList(std::vector<CaseLibrary> items) : items_(std::move(items)), revision_(next_revision()) {}
    LibraryList(const LibraryList&) = default;
    LibraryList(LibraryList&& other) noexcept
        : items_(std::move(other.items_)), revision_(std::exchange(other.revision_, next_revision())) {}
    LibraryList& operator=(const LibraryList&) = default;
    LibraryList& operator=(LibraryList&& other) noexcept {
        items_ = std::move(other.items_);
        revision_ = std::exchange(other.revision_, next_revision());
        return *this;
    }
    LibraryList& operator=(std::vector<CaseLibrary> items) {
        items_ = std::move(items);
        revision_ = next_revision();
        return *this;
    }
    // `list = {a, b}`, without the ambiguity of the other assignments.
    LibraryList& operator=(std::initializer_list<CaseLibrary> items) { return *this = std::vector<CaseLibrary>(items); }

    std::uint64_t revision() const { return revision_; }

    // The list to change in place. The revision moves on before the change;
    // use the reference for this one change, not across frames.
    std::vector<CaseLibrary>& edit() {
        revision_ = next_revision();
        return items_;
    }
    void push_back(CaseLibrary library) { edit().push_back(std::move(library)); }
    const_iterator insert(const_iterator at, CaseLibrary library) { return edit().insert(at, std::move(library)); }
    const_iterator erase(const_iterator at) { return edit().erase(at); }
    void clear() { edit().clear(); }

    const std::vector<CaseLibrary>& items() const { return items_; }
    operator const std::vector<CaseLibrary>&() const { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const CaseLibrary& operator[](std::size_t i) const { return items_[i]; }
    const CaseLibrary& at(std::size_t i) const { return items_.at(i); }
    const CaseLibrary& front() const { return items_.front(); }
    const CaseLibrary& back() const { return items_.back(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    // Equal libraries, whatever the revisions.
    friend bool operator==(const LibraryList& a, const LibraryList& b) { return a.items_ == b.items_; }
    friend bool operator==(const LibraryList& a, const std::vector<CaseLibrary>& b) { return a.items_ == b; }

private:
    static std::uint64_t next_revision();

    std::vector<CaseLibrary> items_;
    std::uint64_t revision_ = 0;  // 0: the empty list nothing has changed yet
};

struct Libraries {
    LibraryList libraries;                // in database id order
    std::size_t current = 0;              // below the count whenever there is a library
    std::filesystem::path database_path;  // empty when the app-data folder is unknown
    bool database_available = false;      // set once, when the start-up loaded everything
    bool damaged = false;                 // the start-up found the file damaged
    // The start-up met another program's lock on the file: opening a menu of
    // the case libraries tries again (retry_locked_start).
    bool retry_load = false;
    int busy_timeout_ms = kBusyTimeoutMs;  // each connection's wait for a lock; tests lower it
    std::optional<std::string> error;      // the library code's last error
    bool import_requested = false;         // one-shot, taken by import_csv_dialog

    // The case library editor and its prefab preview.
    std::optional<CaseLibrary> draft;    // present exactly while the editor is open
    std::optional<std::size_t> editing;  // the entry the draft replaces; none: appended
    LibraryEditorTab editor_tab = LibraryEditorTab::Cases;
    std::size_t selected_prefab = 0;
    float preview_yaw = kPreviewYaw;      // radians about the vertical axis
    float preview_pitch = kPreviewPitch;  // radians of elevation
    bool preview_auto_turn = true;
    std::optional<std::size_t> pending_prefab_removal;
    bool confirm_discard = false;  // "Discard changes?" is asked above the editor

    // What this copy last loaded from or wrote to the database. Another
    // running copy may save meanwhile; a save writes only what differs
    // from this, so it never drops what that copy stored.
    std::vector<CaseLibrary> synced;
    std::size_t synced_current = 0;
    // While the editor's Save of a renamed library runs: the name it had and
    // its new one, so that the merge can tell a rename from a new library.
    std::optional<std::pair<std::string, std::string>> renaming;

    // The exit save failed and kept the program open; the error shown then
    // offers to quit without saving the libraries, which sets the second.
    bool exit_save_refused = false;
    bool quit_without_saving = false;
};

// What every opening of the library editor starts from: Cases tab, no
// pending removal, first prefab, preview angles and auto-turn reset.
void reset_editor_state(Libraries& libs);

// ---------------------------------------------------------------------------
// Start-up

// The application database (the libraries and the recent projects) under the
// local application-data folder.
std::filesystem::path application_database_path(const std::filesystem::path& local_folder);

// Opens, prepares and loads the database under the local application-data
// folder (none: it cannot be located). Every failure is written into the
// returned value; after a successful load the unchanged older "Default"
// library is removed.
Libraries open_application_database(const std::optional<std::filesystem::path>& local_folder);

// The same, given the database file itself (none: the folder is unknown);
// every connection to it waits busy_timeout_ms for another's lock.
Libraries load_libraries_at_start(const std::optional<std::filesystem::path>& database_path,
                                  int busy_timeout_ms = kBusyTimeoutMs);

// When the start-up met another program's lock, tries the start-up again
// (waiting briefly for the lock) and, once it loads, takes what is stored;
// a library only this run's memory holds (the walkthrough's starter) stays,
// to be saved. Returns whether the libraries are available now.
bool retry_locked_start(Libraries& libs);

// Removes the first library "Default" that is an unchanged copy of the older
// built-in list, and saves at once.
void remove_unchanged_default_library(Libraries& libs);

// The pieces of the start-up, each on the caller's connection. SQLite
// failures are thrown as SQLite::Exception.
std::int64_t next_library_id(SQLite::Database& db);
bool video_dolly_presets_applied(SQLite::Database& db);
void update_video_dolly_presets(SQLite::Database& db, const std::string& library, const case_::CaseRecord& row);
std::optional<std::string> read_current_library(SQLite::Database& db);
// The stored text as an index: an optional "+" and decimal digits within
// 64 bits; anything else is 0.
std::size_t parse_current_library(const std::optional<std::string>& text);
struct LibraryListRow {
    std::int64_t id = 0;
    std::string name;
};
LibraryListRow library_list_row(SQLite::Statement& row);
// A row of "SELECT name,category,width,depth,height,colour,start_tipped,
// casters,model,library_id,position FROM cases ...".
case_::CaseRecord library_case_row(SQLite::Statement& row);

// A stored value the records cannot hold. SQLite keeps whatever kind of
// value a row was given, whatever its column declares, so a file another
// program wrote may hold text where a size belongs; such a value is refused,
// never read as some number.
struct RefusedValue : std::runtime_error {
    // `where` names the row, `problem` says what it holds and why that
    // cannot be used; a reader that knows more of the row (the names of its
    // library and case) says it again with a `where` of its own.
    RefusedValue(std::string where_, std::string problem_)
        : std::runtime_error(where_ + " " + problem_), where(std::move(where_)), problem(std::move(problem_)) {}
    explicit RefusedValue(const std::string& whole) : std::runtime_error(whole) {}

    std::string where;    // "in table cases, the row with library_id 0 and position 1"
    std::string problem;  // "holds 'wide' in column width, which is not a number"
};

// A stored name as a refusal shows it: quoted, a long one cut at a character.
std::string shown_name(const std::string& name);

// Reads the columns of one result row by index, checking each value's kind
// and range. A value that fails throws RefusedValue saying the table, the
// row (by the values of its key columns), the column and what is wrong; the
// load of the library list says it again with the library and the case by
// their names.
class StoredRow {
public:
    StoredRow(const SQLite::Statement& row, std::string_view table, std::initializer_list<int> key_columns)
        : row_(row), table_(table), keys_(key_columns) {}

    std::string text(int index) const;
    std::optional<std::string> optional_text(int index) const;  // NULL: none
    std::int64_t integer(int index) const;
    bool flag(int index) const;     // 0 or 1
    float number(int index) const;  // finite in single precision
    // Finite and greater than 0. A size beyond the case limits
    // (model/case_limits.hpp) is kept: earlier builds stored such templates,
    // and the library table and the ways into a project bring it within them.
    float size(int index) const;
    float coordinate(int index) const;          // within the case limits' distance of 0
    case_::CaseColour colour(int index) const;  // one of the capitalised labels, exactly
    case_::CaseModel model(int index) const;    // 0 to 4
    // Category, width, depth, height and colour, from column `first` on, as
    // both case tables hold them.
    void case_kind(int first, case_::CaseRecord& c) const;
    // A unit quaternion from the columns x, y, z and w, from `first` on.
    glm::quat rotation(int first) const;

private:
    std::string which_row() const;  // "in table t, the row with k 1 and l 2"
    [[noreturn]] void refuse(int index, const std::string& problem) const;
    [[noreturn]] void refuse(std::initializer_list<int> columns, const std::string& problem) const;

    const SQLite::Statement& row_;
    std::string_view table_;
    std::vector<int> keys_;
};

// ---------------------------------------------------------------------------
// Saving

// Writes this copy's library changes since it last synced (libraries
// changed, added or removed, and the current library when it was switched)
// into the stored list, in one transaction that re-reads that list first,
// and rewrites the tables with ids 0 to n - 1. Libraries another running
// copy stored meanwhile are kept; a library this copy changed or removed
// that another copy changed too since this copy read it is refused, naming
// it. On success the merged list becomes
// `libraries` (and the new sync point) with `current` following its
// library; on failure memory is untouched. Returns the error text, or none.
// Nothing to write (no change since the sync) is a success without I/O.
std::optional<std::string> save_libraries(Libraries& libs);

// Whether `libraries` or the current library differ from the sync point.
bool has_unsaved_changes(const Libraries& libs);

// Brings the list up to what is stored now, this copy's unsaved changes
// kept on top, so that an editor opened next shows what another running
// copy saved meanwhile. Changes nothing when the database cannot be read or
// those changes clash with the stored ones (the next save reports that).
void reload_stored_libraries(Libraries& libs);

struct MergedLibraries {
    std::vector<CaseLibrary> libraries;
    std::size_t current = 0;  // this copy's current library in `libraries`
};
// The list to store, given what is stored now. Throws std::runtime_error
// when this copy added a library under a name another copy stored meanwhile
// (names compared ignoring ASCII letter case, as the editor compares them),
// or changed or removed one that another copy changed since this copy read it.
// `stored` is taken by value: the merged list is made from it.
MergedLibraries merge_library_changes(const Libraries& libs, std::vector<CaseLibrary> stored);

// Inserts one library with its prefabs and template cases under `id`
// (inside the caller's transaction). Throws SQLite::Exception.
void insert_library(SQLite::Database& db, std::int64_t id, const CaseLibrary& library);

// Stores the current_library key. Throws SQLite::Exception.
void store_current_library(SQLite::Database& db, const std::string& value);

// ---------------------------------------------------------------------------
// The case library editor

// Opens the editor on `draft`: the working state is reset first; `editing`
// is the library Save replaces (none: Save appends the draft).
void open_library_editor(Libraries& libs, CaseLibrary draft, std::optional<std::size_t> editing);

// ---- adding the selection to a library

// "Prefab n" for the smallest n from 1 on that no prefab of the list is
// named, names compared by text::equal_ignoring_ascii_case.
std::string next_prefab_name(const std::vector<Prefab>& prefabs);

// The template row a placed custom case gives: an empty name, its kind,
// sizes, colour and casters, starting as it lies now (tipped), unturned,
// at the origin, ungrouped, unselected.
case_::CaseRecord template_from_case(const case_::CaseRecord& placed);

// Both open the editor on a copy of the current library (Save replaces it),
// or on a new empty library when there is none (Save appends it), replacing
// any open draft. The case becomes a new last row on the Cases tab; the
// prefab, named by next_prefab_name, a new last prefab, selected on the
// Prefabs tab. Nothing is stored until the editor's Save.
void add_case_to_current_library(Libraries& libs, const case_::CaseRecord& placed);
void create_prefab_from_selection(Libraries& libs, Prefab prefab);

// Unicode lower case (simple mappings) of UTF-8 text, for comparing names.
std::string unicode_lower(std::string_view text);

struct DraftCheck {
    std::optional<std::string> error;  // the first failing check's message
    CaseLibrary cleaned;               // the trimmed, normalised copy when it passed
};
// Checks a copy of the draft against the stored libraries (the one at
// `editing` excepted): the name, then the prefabs, then the rows in order.
DraftCheck validate_library_draft(const CaseLibrary& draft, const std::vector<CaseLibrary>& libraries,
                                  std::optional<std::size_t> editing);

// Save: validates, puts the cleaned copy into the list, makes it current and
// stores the list. On success the editor closes and `error` clears; on any
// failure the list and the current library stay as they were, `error` holds
// the message and the draft stays open. Returns whether it saved.
bool save_library_draft(Libraries& libs);

// Answers the "Remove prefab?" confirmation: removes the pending prefab on
// `remove`, keeps the selection on the same prefab where it can, and clears
// the pending removal either way.
void finish_prefab_removal(Libraries& libs, bool remove);

// Whether Save would store anything: the draft differs from the library it
// replaces, or a new library's draft from an empty one. False without a draft.
bool draft_changed(const Libraries& libs);

// Draws the editor while a draft is open and handles Save, Cancel and
// Escape. Returns whether the editor was open at the start of the call.
bool case_library_editor_window(Libraries& libs, engine::GuiState& gui, bool dark);

// The row that "Add case" appends.
case_::CaseRecord new_library_row();

// ---- the library table

inline constexpr float kLibraryTableHeaderHeight = 26.0f;
inline constexpr float kLibraryTableRowHeight = 30.0f;
inline constexpr float kLibraryTableMinWidth = 980.0f;

// What Save says, after "Row {n}", of a row whose sizes are not positive
// and finite; a size cell says it too of a typed text that is no number.
inline constexpr const char* kRowSizeRule = " needs positive finite dimensions.";

// The table of the Cases tab for the draft's templates, sizes in the unit
// `imperial` names; a Remove button leaves its row index in
// `pending_removal`. A size cell that refused a typed text that is no number
// (its size stays as it was) gives the reason, for the editor's error line.
std::optional<std::string> library_table(std::vector<case_::CaseRecord>& cases, float body_height,
                                         std::optional<std::size_t>& pending_removal, bool imperial);
void library_table_header(bool imperial);
std::optional<std::string> library_table_body(std::vector<case_::CaseRecord>& cases,
                                              std::optional<std::size_t>& pending_removal, bool imperial);
// The nine editing cells and the Remove button of row `row`.
std::optional<std::string> library_table_rows(std::vector<case_::CaseRecord>& cases,
                                              std::optional<std::size_t>& pending_removal, std::size_t row,
                                              bool imperial);
// The table's outer height: header and rows, the body at most
// max(body_height - 40, 100) points.
float library_table_height(std::size_t rows, float body_height);

// ---- the library menus

// The "Cases" heading with the Case options button; `menu_body` fills the
// button's popup.
void cases_panel(engine::GuiState& gui, Libraries& libs, bool enabled, const std::function<void()>& menu_body);
// The three-dot button; opens the popup "case_options_popup". Returns
// whether it was clicked.
bool case_options_menu_button(bool enabled);
// "Switch library", a separator and the three library items; disabled as a
// whole unless the database is available.
void case_options_library_items(Libraries& libs);
void switch_library_menu(Libraries& libs);
// "View / edit current library…", "New case library…", "Import CSV as library…".
void library_menu_items(Libraries& libs);

// ---------------------------------------------------------------------------
// Last-stage systems

// Takes the one-shot import request, asks for a CSV file and opens the
// library editor on a new library holding its rows.
void import_csv_dialog(engine::World& world);
// The most cases an imported library holds. Saving a library writes all of
// its cases, and the catalogue sorts and indexes them all again once the
// list changes: with this many, an import, its save and the frame after
// each take well under a second on one core. A list of equipment holds
// hundreds.
inline constexpr std::size_t kMaxLibraryCases = 200'000;
// What the import does with the chosen file: opens the editor on a new
// library named after it, or sets `error` (a file that cannot be read, does
// not parse, holds more than kMaxLibraryCases cases or does not fit in
// memory) and changes nothing else.
void import_csv_file(Libraries& libs, const std::filesystem::path& path);

struct SaveOnExitLocal {
    engine::MessageReader<engine::AppExit> exit_reader;
};

// On the application-exit message, saves the libraries when the database is
// available; a failure is kept in `error` and logged, and keeps the program
// open with a document error that says why, what would let the save
// succeed, and what quitting without it loses.
void save_on_exit(engine::World& world, SaveOnExitLocal& local);

inline constexpr const char* kQuitWithoutSavingLabel = "Quit without saving libraries";

// The answer to that error: quits at the end of this frame, the exit save
// skipped.
void quit_without_saving_libraries(Libraries& libs, documents::Documents& docs);

// The library name an imported file gives: its stem as UTF-8.
std::string library_name_from_file(const std::filesystem::path& path);

}  // namespace libraries
