// Project documents as the user handles them: the document actions (New,
// Open, Open Recent, Save, Save As, Close Project, Quit) and the one rule that
// queues them, the unsaved-changes test (its "Save changes?" prompt is the
// UI's, ui/documents_prompt.hpp), the window title, and the recent projects
// kept in the application database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document/document_store.hpp"
#include "engine/input.hpp"
#include "engine/services.hpp"
#include "engine/world.hpp"
#include "model/case_records.hpp"

namespace documents {

// ---- actions

struct New {
    bool operator==(const New&) const = default;
};
// Asks for a file with the open dialog.
struct Open {
    bool operator==(const Open&) const = default;
};
// Opens a given file (the recent-projects menu).
struct OpenPath {
    std::filesystem::path path;
    bool operator==(const OpenPath&) const = default;
};
struct Save {
    bool operator==(const Save&) const = default;
};
struct SaveAs {
    bool operator==(const SaveAs&) const = default;
};
// The "Close Project" item.
struct Close {
    bool operator==(const Close&) const = default;
};
struct Quit {
    bool operator==(const Quit&) const = default;
};
using DocumentAction = std::variant<New, Open, OpenPath, Save, SaveAs, Close, Quit>;

struct Documents {
    std::vector<case_::PackRecord> saved;                    // the pack list as last loaded, created or saved
    std::optional<std::filesystem::path> current_file;       // none for an untitled document
    std::optional<document_store::FileStamp> current_stamp;  // the current file as last opened or saved
    std::optional<std::filesystem::path> database_path;      // the application database, for the recent projects
    std::vector<std::filesystem::path> recent;               // newest first, at most 20
    std::optional<std::string> error;                        // shown in "Unable to complete action"
    std::optional<DocumentAction> pending;                   // runs at the end of this frame
    std::optional<DocumentAction> waiting;                   // waits for the "Save changes?" answer
    std::optional<DocumentAction> after_save;                // runs once the prompt's Save has succeeded
    std::uint64_t load_counter = 0;                          // a document replaced the live one
    std::uint64_t save_counter = 0;                          // a Save or Save As succeeded
    bool close_requested = false;                            // the window's close button; the main UI clears it
    bool offer_save_as = false;                              // the error's way on is Save As (a second button)
    // The application database is damaged: the recent projects are neither
    // shown nor recorded for the rest of the run, which was said once.
    bool recent_unavailable = false;
    // The case libraries' start-up refused the application database (a value
    // it cannot use, a failed preparation) and said it leaves the file as it
    // was: the recent list read from it is shown, but nothing is recorded in
    // it or cleared from it for the rest of the run.
    bool database_refused = false;
    // make_recent_table has run in this run (whatever it found).
    bool recent_table_made = false;

    // The document owns the window: an action is queued or waiting for its
    // prompt, an error is shown, or the window is closing. Shortcuts, the rest
    // of the frame and the camera all stand back while it does.
    bool busy() const { return pending || waiting || error || close_requested; }
};

inline const engine::FileFilter kProjectFilter{"Haulvane project", {"pack"}};

// The error's second button after a save that another place would let through.
inline constexpr const char* kSaveAsLabel = "Save As\u2026";

// Asked before Save replaces a file another program wrote meanwhile.
inline constexpr const char* kChangedElsewhere = "The project was changed by another program since it was opened.";
// Said when Save finds the open project's file deleted or moved away; Save
// As follows at once.
inline constexpr const char* kNoLongerThere = "The project file no longer exists where it was opened.";

// Whether the live document differs from the pack list last loaded or saved.
// Selection is not document content, so selecting alone never counts.
bool document_is_modified(const std::vector<case_::PackRecord>& saved, const case_::CaseScene& scene);

// The one rule by which document actions are queued: dropped while another
// action is pending or waiting; held for the "Save changes?" prompt when it
// would replace or leave a modified document; pending otherwise.
void request_action(Documents& docs, const case_::CaseScene& scene, DocumentAction action);

// Makes `packs` (at least one) the live document, opened from `path` (none
// for an untitled one), and counts it as a new document.
void load_into_scene(Documents& docs, std::vector<case_::PackRecord> packs, std::optional<std::filesystem::path> path,
                     case_::CaseScene& scene);

// A path as text for the user: bytes that are not UTF-8 become U+FFFD.
std::string display_text(const std::filesystem::path& path);
// The current file's name with its extension, or "Untitled".
std::string document_name(const Documents& docs);
// Where the file choosers start: the current project's folder, none for an
// untitled document.
std::optional<std::filesystem::path> project_folder(const Documents& docs);
// The main window's title for the current document.
std::string window_title(const Documents& docs, const case_::CaseScene& scene);

// What a new document (New, Close Project) starts with, filled by the
// caller from the settings of the moment: the size of its first truck, none
// keeping the built-in one.
struct NewDocumentDefaults {
    std::optional<case_::TruckSize> truck;
};

// Which document, if any, a call of process made the live one. What follows
// from it lies outside this module and is the caller's: a new document makes
// the settings' default library current, an opened project is framed whole.
enum class Replaced : std::uint8_t { Nothing, NewDocument, OpenedProject };

// Last-stage system on the main thread: records a close request, runs the
// pending action (native dialogs block here) and sets the window title.
struct ProcessLocal {
    engine::MessageReader<engine::WindowCloseRequested> close_reader;
};
Replaced process(engine::World& world, ProcessLocal& local, const NewDocumentDefaults& defaults);

// ---- recent projects

inline constexpr std::size_t kRecentLimit = 20;

// What is wrong with the application database at `path` on connection `db`,
// as a message that names the file, or nothing when SQLite's structural
// check finds it sound. A damaged file can read back other than it was
// written, so nothing is written into one: the recent projects and the case
// libraries both refuse it. A row that breaks its table's CHECK is no damage
// but a value, which the libraries' read refuses naming library and case.
std::optional<std::string> application_database_damage(SQLite::Database& db, const std::filesystem::path& path);

// The application database. A caller that will write says so: a damaged
// file is then refused, so that nothing is written into one, and the
// recent_projects table is made when it is missing. Reading writes nothing
// and needs no check, which would read the whole file at every start.
document_store::Result<SQLite::Database> open_recent_db(const Documents& docs, bool writing);

struct RecentResult {
    std::vector<std::filesystem::path> paths;
    std::optional<std::string> error;
};
// The recent paths, newest first, at most 20.
RecentResult load_recent_projects(const Documents& docs);
// Marks the recent projects unavailable for the run, drops the list and
// says why once: the application database is damaged (`damage` names it).
void give_up_recent_projects(Documents& docs, const std::string& damage);
// Moves the file just opened or saved to the top of the list. A failure only
// sets the document error; the open or save stays done. Nothing is done
// while the recent projects are unavailable or the database is refused.
void record_recent_project(Documents& docs, const std::filesystem::path& path);
// "Clear Recent Projects"; nothing while the database is refused.
void clear_recent_projects(Documents& docs);
// Makes the recent_projects table when the file has none, once a run. The
// caller calls it once the case libraries' start-up has accepted the file,
// which that start-up has just checked; reading the list at start makes
// nothing, so that a file the start-up refuses stays as it was. A failure
// sets the document error.
void make_recent_table(Documents& docs);

}  // namespace documents
