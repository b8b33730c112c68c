// Case libraries: the application database's library tables, the start-up
// that opens, prepares, seeds, migrates and loads them, the save that merges
// this copy's changes into what is stored, and the last-stage systems for
// the CSV import and the exit save.
//
// No connection is kept between uses: the start-up and every save open the
// file, do their work in one transaction and close it again, so another
// instance of the program only ever waits on SQLite's own locks.
#include "library/libraries.hpp"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include "base/file_io.hpp"
#include "base/logging.hpp"
#include "base/name_clip.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "engine/services.hpp"
#include "library/prefabs.hpp"
#include "model/case_limits.hpp"
#include "model/models.hpp"

namespace libraries {

namespace {

// Read-write, create, URI file names, no mutex.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS libraries (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS cases (library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE, "
    "position INTEGER NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL, width REAL NOT NULL CHECK(width>0), "
    "depth REAL NOT NULL CHECK(depth>0), height REAL NOT NULL CHECK(height>0), colour TEXT NOT NULL, "
    "start_tipped INTEGER NOT NULL, casters INTEGER NOT NULL, PRIMARY KEY(library_id,position), "
    "UNIQUE(library_id,name));"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

constexpr const char* kDefaultLibraryName = "Default";

// One connection as every user of the application database opens it. Any
// program may have written the file, so it gets the project files' defences.
std::unique_ptr<SQLite::Database> open_connection(const std::filesystem::path& path, int busy_timeout_ms) {
    auto db = std::make_unique<SQLite::Database>(path, kOpenFlags, busy_timeout_ms);
    document_store::defend_connection(*db);
    return db;
}

bool in_transaction(SQLite::Database& db) { return sqlite3_get_autocommit(db.getHandle()) == 0; }

// Rolls back whatever is still open; a failed rollback changes nothing more.
void roll_back(SQLite::Database& db) {
    if (in_transaction(db)) db.tryExec("ROLLBACK");
}

void commit(SQLite::Database& db) {
    db.exec("COMMIT");
    roll_back(db);
}

void throw_if(const std::optional<models::SqliteError>& error) {
    if (error) throw SQLite::Exception(error->message, error->code);
}

catalogue::ParseResult parse_starter() { return catalogue::parse_case_csv(catalogue::starter_case_csv(), true); }

// A stored value as the message about it shows it: text quoted (a long one
// cut), numbers as they are.
std::string shown_value(const SQLite::Column& value) {
    if (value.isNull()) return "NULL";
    if (value.isInteger()) return std::to_string(value.getInt64());
    if (value.isFloat()) {
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", value.getDouble());
        return number;
    }
    if (value.isBlob()) return "binary data";
    return shown_name(value.getString());
}

// A template in a refusal: by its name, or by its place in the library's
// list when the name is no text.
std::string template_words(const SQLite::Column& name, std::size_t number) {
    if (name.isText()) return "the case " + shown_name(name.getString());
    return "case number " + std::to_string(number);
}

// Every stored library with its template cases and prefabs, in id order. A
// stored value the records cannot hold fails the whole read with a message
// naming the file, the table, the row and the column.
std::vector<CaseLibrary> read_library_list(SQLite::Database& db, const std::filesystem::path& path) try {
    std::vector<CaseLibrary> loaded;
    SQLite::Statement list(db, "SELECT id,name FROM libraries ORDER BY id");
    SQLite::Statement count(db, "SELECT COUNT(*) FROM cases WHERE library_id=?");
    SQLite::Statement cases(db,
                            "SELECT name,category,width,depth,height,colour,start_tipped,casters,model,library_id,"
                            "position FROM cases WHERE library_id=? ORDER BY position");
    while (list.executeStep()) {
        const LibraryListRow row = library_list_row(list);
        CaseLibrary library;
        library.name = row.name;
        // The user knows a library and a case by their names, not by the
        // keys of the tables.
        const std::string in_library = "in library " + shown_name(library.name) + ", ";
        // A library may hold a hundred thousand templates: room for them all
        // first, so the list is not moved as it grows.
        count.reset();
        count.bind(1, row.id);
        if (count.executeStep()) library.cases.reserve(static_cast<std::size_t>(count.getColumn(0).getInt64()));
        cases.reset();
        cases.bind(1, row.id);
        while (cases.executeStep()) {
            try {
                library.cases.push_back(library_case_row(cases));
            } catch (const RefusedValue& e) {
                throw RefusedValue(in_library + template_words(cases.getColumn(0), library.cases.size() + 1),
                                   e.problem);
            }
        }
        try {
            library.prefabs = prefabs::load_prefabs(db, row.id);
        } catch (const RefusedValue& e) {
            throw RefusedValue(in_library + e.where, e.problem);
        }
        loaded.push_back(std::move(library));
    }
    return loaded;
} catch (const RefusedValue& e) {
    throw RefusedValue("The application database " + path.string() +
                       " holds a value this program cannot use: " + e.what() +
                       ". The file is as it was; correct or delete that row with a database tool, or move the file "
                       "away to start with a new one, then start the program again.");
}

// Steps 5 to 17 of the start-up on an open connection: the transaction that
// creates, seeds, migrates and loads.
void prepare_and_load(SQLite::Database& db, Libraries& libs) {
    std::vector<CaseLibrary> loaded;
    std::optional<std::string> stored;
    db.exec("BEGIN IMMEDIATE");
    try {
        // A save into a damaged file could lose what it claims to keep.
        if (auto damage = documents::application_database_damage(db, libs.database_path))
            throw SQLite::Exception(*damage, SQLITE_CORRUPT);
        bool fresh = false;
        {
            SQLite::Statement query(
                db, "SELECT NOT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='libraries')");
            query.executeStep();
            fresh = query.getColumn(0).getInt() != 0;
        }
        db.exec(kSchema);
        // Adding or widening a model column has SQLite test every CHECK of
        // the table on the rows as they stand, and a size of 0 that another
        // tool wrote would fail it naming only the table. The read below
        // refuses such a value naming its library and case, and the upgrade
        // is rolled back with the refusal.
        {
            const document_store::ChecksIgnored unchecked(db);
            prefabs::create_prefab_tables(db);
            throw_if(models::upgrade_model_column(db, "cases"));
        }

        if (fresh) {
            auto starter = parse_starter();
            if (starter.error) throw std::runtime_error(*starter.error);
            const std::int64_t id = next_library_id(db);
            insert_library(db, id, CaseLibrary{kStarterLibraryName, std::move(starter.cases), {}});
            db.exec(
                "INSERT INTO settings(key,value) VALUES ('current_library','0') "
                "ON CONFLICT(key) DO UPDATE SET value=excluded.value");
        }

        if (!video_dolly_presets_applied(db)) {
            auto starter = parse_starter();
            if (starter.error) throw std::runtime_error(*starter.error);
            for (const auto& row : starter.cases)
                if (row.model == case_::kVideoDolly) update_video_dolly_presets(db, kStarterLibraryName, row);
            db.exec("INSERT INTO settings(key,value) VALUES ('video_dolly_presets_v1','1')");
        }
        // The load comes before the commit: a value it refuses then leaves the
        // file as it was, as its message says, without the tables, the
        // model column or the marker this start-up would have added.
        loaded = read_library_list(db, libs.database_path);
        try {
            stored = read_current_library(db);
        } catch (const std::exception&) {
            // An unreadable key is the first library, not a failed start.
            stored.reset();
        }
        commit(db);
    } catch (...) {
        roll_back(db);
        throw;
    }

    libs.libraries = std::move(loaded);
    const std::size_t wanted = parse_current_library(stored);
    libs.current = libs.libraries.empty() ? 0 : std::min(wanted, libs.libraries.size() - 1);
    libs.synced = libs.libraries;
    libs.synced_current = libs.current;
}

void bind_flag(SQLite::Statement& s, int index, bool value) { s.bind(index, value ? 1 : 0); }

// The texts are bound without copies: every caller runs the statement while
// the record is still there.
void bind_case_common(SQLite::Statement& s, int first, const case_::CaseRecord& c) {
    // name, category, width, depth, height, colour
    if (c.preset_name) {
        s.bindNoCopy(first, *c.preset_name);
    } else {
        s.bind(first);
    }
    s.bindNoCopy(first + 1, c.category);
    s.bind(first + 2, static_cast<double>(c.width));
    s.bind(first + 3, static_cast<double>(c.depth));
    s.bind(first + 4, static_cast<double>(c.height));
    s.bind(first + 5, std::string(case_::colour_label(c.colour)));
}

// SQLite's "database is locked" names neither the database nor who holds it.
bool locked(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string locked_text(const std::filesystem::path& database, const std::string& reason) {
    return "Another program holds the application database " + database.string() + " (" + reason +
           "); try again once it is done.";
}

std::string locked_at_start_text(const std::filesystem::path& database, const std::string& reason) {
    return "Another program holds the application database " + database.string() + " (" + reason +
           "). The file is as it was; once that program is done, open the Case libraries menu to load the libraries.";
}

// Why the start-up could not use the file, naming it, and what that means.
std::string unusable_text(const std::filesystem::path& database, const std::exception& failure) {
    const std::string lead = "The application database " + database.string();
    std::string text = failure.what();
    // The damage check and the value checks name the file themselves.
    if (text.rfind(lead, 0) == 0) return text;
    return lead + " cannot be used. " + text::with_full_stop(document_store::failure_in_words(failure)) +
           " It was left as it is, and the case libraries cannot be changed in this run.";
}

}  // namespace

std::string shown_name(const std::string& name) {
    // Cut at a character, never inside one, which would show as U+FFFD.
    constexpr std::size_t kShownCharacters = 60;
    return "'" + utf8::lossy(name_clip::shown(name, kShownCharacters)) + "'";
}

std::uint64_t LibraryList::next_revision() {
    // Shared by every list, so no two lists or states of one list share a
    // revision unless one was copied from the other.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void reset_editor_state(Libraries& libs) {
    libs.editor_tab = LibraryEditorTab::Cases;
    libs.pending_prefab_removal.reset();
    libs.confirm_discard = false;
    libs.selected_prefab = 0;
    libs.preview_yaw = kPreviewYaw;
    libs.preview_pitch = kPreviewPitch;
    libs.preview_auto_turn = true;
}

// ---------------------------------------------------------------------------
// Start-up

std::int64_t next_library_id(SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT COALESCE(MAX(id),-1)+1 FROM libraries");
    query.executeStep();
    return query.getColumn(0).getInt64();
}

bool video_dolly_presets_applied(SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT EXISTS(SELECT 1 FROM settings WHERE key='video_dolly_presets_v1')");
    query.executeStep();
    return query.getColumn(0).getInt() != 0;
}

void update_video_dolly_presets(SQLite::Database& db, const std::string& library, const case_::CaseRecord& row) {
    SQLite::Statement update(db,
                             "UPDATE cases SET model=4 WHERE library_id IN (SELECT id FROM libraries WHERE name=?) "
                             "AND name=? AND category=? AND width=? AND depth=? AND height=? AND colour=? AND "
                             "start_tipped=? AND casters=? AND model=3");
    update.bind(1, library);
    bind_case_common(update, 2, row);
    bind_flag(update, 8, row.start_tipped);
    bind_flag(update, 9, row.casters);
    update.exec();
}

std::optional<std::string> read_current_library(SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT value FROM settings WHERE key='current_library'");
    if (!query.executeStep()) return std::nullopt;
    return query.getColumn(0).getString();
}

std::size_t parse_current_library(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view s = *text;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    if (value > SIZE_MAX) return 0;
    return static_cast<std::size_t>(value);
}

LibraryListRow library_list_row(SQLite::Statement& row) {
    const StoredRow stored(row, "libraries", {0});
    return {stored.integer(0), stored.text(1)};
}

case_::CaseRecord library_case_row(SQLite::Statement& row) {
    const StoredRow stored(row, "cases", {9, 10});
    case_::CaseRecord c = case_::default_case_record();
    c.preset_name = stored.text(0);
    stored.case_kind(1, c);
    c.start_tipped = stored.flag(6);
    c.tipped = c.start_tipped;
    c.casters = stored.flag(7);
    c.model = stored.model(8);
    return c;
}

std::string StoredRow::text(int index) const {
    const auto value = row_.getColumn(index);
    if (!value.isText()) refuse(index, "which is not text");
    return value.getString();
}

std::optional<std::string> StoredRow::optional_text(int index) const {
    if (row_.getColumn(index).isNull()) return std::nullopt;
    return text(index);
}

std::int64_t StoredRow::integer(int index) const {
    const auto value = row_.getColumn(index);
    if (!value.isInteger()) refuse(index, "which is not a whole number");
    return value.getInt64();
}

bool StoredRow::flag(int index) const {
    const auto value = row_.getColumn(index);
    if (!value.isInteger() || (value.getInt64() != 0 && value.getInt64() != 1)) refuse(index, "which is not 0 or 1");
    return value.getInt64() == 1;
}

float StoredRow::number(int index) const {
    const auto value = row_.getColumn(index);
    if (!value.isInteger() && !value.isFloat()) refuse(index, "which is not a number");
    const double stored = value.getDouble();
    // Beyond the single-precision range the record would hold infinity.
    if (!std::isfinite(stored) || std::fabs(stored) > std::numeric_limits<float>::max())
        refuse(index, "which is not a finite number");
    return static_cast<float>(stored);
}

float StoredRow::size(int index) const {
    const float metres = number(index);
    if (!(metres > 0.0f)) refuse(index, "which is not a size greater than 0");
    return metres;
}

float StoredRow::coordinate(int index) const {
    const float metres = number(index);
    if (!case_limits::coordinate_ok(metres))
        refuse(index, fmt::format("which is more than {} m from 0", case_limits::kMaxCoordinate));
    return metres;
}

glm::quat StoredRow::rotation(int first) const {
    // Read in column order, so that the first bad column is the one named.
    const float x = number(first);
    const float y = number(first + 1);
    const float z = number(first + 2);
    const float w = number(first + 3);
    const glm::quat q(w, x, y, z);  // w first
    if (!case_limits::rotation_ok(q))
        refuse({first, first + 1, first + 2, first + 3}, "which are not a unit quaternion");
    return q;
}

case_::CaseColour StoredRow::colour(int index) const {
    const auto parsed = case_::case_colour_from_label(text(index));
    if (!parsed)
        refuse(index,
               "which is not one of the colours Black, Brown, Grey, White, Blue, Purple, Red, Green, "
               "Orange and Yellow");
    return *parsed;
}

case_::CaseModel StoredRow::model(int index) const {
    const auto value = row_.getColumn(index);
    const bool known =
        value.isInteger() && value.getInt64() >= 0 && value.getInt64() < static_cast<std::int64_t>(case_::kModelCount);
    if (!known) refuse(index, "which is not a model number from 0 to " + std::to_string(case_::kModelCount - 1));
    return static_cast<case_::CaseModel>(value.getInt64());
}

void StoredRow::case_kind(int first, case_::CaseRecord& c) const {
    c.category = text(first);
    c.width = size(first + 1);
    c.depth = size(first + 2);
    c.height = size(first + 3);
    c.colour = colour(first + 4);
}

std::string StoredRow::which_row() const {
    std::vector<std::string> keys;
    for (const int key : keys_)
        keys.push_back(std::string(row_.getColumnName(key)) + " " + shown_value(row_.getColumn(key)));
    return "in table " + std::string(table_) + ", the row with " + text::in_words(keys);
}

void StoredRow::refuse(int index, const std::string& problem) const {
    throw RefusedValue(which_row(), "holds " + shown_value(row_.getColumn(index)) + " in column " +
                                        row_.getColumnName(index) + ", " + problem);
}

void StoredRow::refuse(std::initializer_list<int> columns, const std::string& problem) const {
    // "holds 0, 0, 0 and 2 in columns qx, qy, qz and qw, which are ..."
    std::vector<std::string> values;
    std::vector<std::string> names;
    for (const int index : columns) {
        values.push_back(shown_value(row_.getColumn(index)));
        names.push_back(row_.getColumnName(index));
    }
    throw RefusedValue(which_row(),
                       "holds " + text::in_words(values) + " in columns " + text::in_words(names) + ", " + problem);
}

Libraries load_libraries_at_start(const std::optional<std::filesystem::path>& database_path, int busy_timeout_ms) {
    Libraries libs;
    libs.busy_timeout_ms = busy_timeout_ms;
    if (!database_path) {
        libs.error = "Cannot locate the user app-data directory";
        return libs;
    }
    libs.database_path = *database_path;

    const auto folder = libs.database_path.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            libs.error = ec.message();
            return libs;
        }
    }

    try {
        auto db = open_connection(libs.database_path, libs.busy_timeout_ms);
        prepare_and_load(*db, libs);
    } catch (const std::exception& e) {
        libs.libraries.clear();
        libs.current = 0;
        const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e);
        libs.damaged = sqlite && (sqlite->getErrorCode() & 0xff) == SQLITE_CORRUPT;
        libs.retry_load = sqlite && locked(sqlite->getErrorCode());
        libs.error =
            libs.retry_load ? locked_at_start_text(libs.database_path, e.what()) : unusable_text(libs.database_path, e);
        return libs;
    }
    libs.database_available = true;
    libs.error.reset();
    remove_unchanged_default_library(libs);
    return libs;
}

std::filesystem::path application_database_path(const std::filesystem::path& local_folder) {
    return local_folder / "Haulvane" / "application.sqlite3";
}

Libraries open_application_database(const std::optional<std::filesystem::path>& local_folder) {
    if (!local_folder) return load_libraries_at_start(std::nullopt);
    return load_libraries_at_start(application_database_path(*local_folder));
}

void remove_unchanged_default_library(Libraries& libs) {
    const auto legacy = catalogue::parse_case_csv(catalogue::legacy_case_csv(), true);
    if (legacy.error) return;
    for (std::size_t i = 0; i < libs.libraries.size(); ++i) {
        const CaseLibrary& library = libs.libraries[i];
        if (library.name != kDefaultLibraryName || !library.prefabs.empty() ||
            library.cases.size() != legacy.cases.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < library.cases.size() && same; ++k)
            same = case_::same_case_kind(library.cases[k], legacy.cases[k]);
        if (!same) continue;

        libs.libraries.erase(libs.libraries.begin() + static_cast<std::ptrdiff_t>(i));
        if (libs.current >= i && libs.current > 0) libs.current -= 1;
        libs.error = save_libraries(libs);
        return;
    }
}

// ---------------------------------------------------------------------------
// Saving

void insert_library(SQLite::Database& db, std::int64_t id, const CaseLibrary& library) {
    {
        SQLite::Statement insert(db, "INSERT INTO libraries(id,name) VALUES (?,?)");
        insert.bind(1, id);
        insert.bind(2, library.name);
        insert.exec();
    }
    SQLite::Statement prefab_row(db, "INSERT INTO prefabs (library_id,position,name,description) VALUES (?,?,?,?)");
    SQLite::Statement prefab_case(db,
                                  "INSERT INTO prefab_cases (library_id,prefab_position,position,name,category,width,"
                                  "depth,height,colour,start_tipped,tipped,casters,x,y,z,qx,qy,qz,qw,model) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (std::size_t p = 0; p < library.prefabs.size(); ++p) {
        const Prefab& prefab = library.prefabs[p];
        const auto position = static_cast<std::int64_t>(p);
        // Every parameter is bound again for each row, so none is cleared.
        prefab_row.reset();
        prefab_row.bind(1, id);
        prefab_row.bind(2, position);
        prefab_row.bind(3, prefab.name);
        prefab_row.bind(4, prefab.description);
        prefab_row.exec();
        for (std::size_t k = 0; k < prefab.cases.size(); ++k) {
            const case_::CaseRecord& c = prefab.cases[k];
            prefab_case.reset();
            prefab_case.bind(1, id);
            prefab_case.bind(2, position);
            prefab_case.bind(3, static_cast<std::int64_t>(k));
            bind_case_common(prefab_case, 4, c);
            bind_flag(prefab_case, 10, c.start_tipped);
            bind_flag(prefab_case, 11, c.tipped);
            bind_flag(prefab_case, 12, c.casters);
            prefab_case.bind(13, static_cast<double>(c.position.x));
            prefab_case.bind(14, static_cast<double>(c.position.y));
            prefab_case.bind(15, static_cast<double>(c.position.z));
            prefab_case.bind(16, static_cast<double>(c.rotation.x));
            prefab_case.bind(17, static_cast<double>(c.rotation.y));
            prefab_case.bind(18, static_cast<double>(c.rotation.z));
            prefab_case.bind(19, static_cast<double>(c.rotation.w));
            prefab_case.bind(20, static_cast<std::int64_t>(c.model));
            prefab_case.exec();
        }
    }
    SQLite::Statement template_row(db,
                                   "INSERT INTO cases (library_id,position,name,category,width,depth,height,colour,"
                                   "start_tipped,casters,model) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    for (std::size_t k = 0; k < library.cases.size(); ++k) {
        const case_::CaseRecord& c = library.cases[k];
        template_row.reset();
        template_row.bind(1, id);
        template_row.bind(2, static_cast<std::int64_t>(k));
        bind_case_common(template_row, 3, c);
        bind_flag(template_row, 9, c.start_tipped);
        bind_flag(template_row, 10, c.casters);
        template_row.bind(11, static_cast<std::int64_t>(c.model));
        template_row.exec();
    }
}

void store_current_library(SQLite::Database& db, const std::string& value) {
    SQLite::Statement store(db,
                            "INSERT INTO settings(key,value) VALUES ('current_library',?) "
                            "ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    store.bind(1, value);
    store.exec();
}

namespace {

std::optional<std::size_t> index_of(const std::vector<CaseLibrary>& list, const std::string& name) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return std::nullopt;
}

// The library another copy may hold under `name`: library names are told
// apart as the editor tells them apart, ignoring ASCII letter case.
std::optional<std::size_t> index_of_name(const std::vector<CaseLibrary>& list, const std::string& name) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (text::equal_ignoring_ascii_case(list[i].name, name)) return i;
    return std::nullopt;
}

const std::string* name_at(const std::vector<CaseLibrary>& list, std::size_t index) {
    return index < list.size() ? &list[index].name : nullptr;
}

bool current_changed(const Libraries& libs) {
    const std::string* now = name_at(libs.libraries, libs.current);
    const std::string* before = name_at(libs.synced, libs.synced_current);
    if (now && before) return *now != *before;
    return now != before || libs.current != libs.synced_current;
}

// Why the merge refused: the name of the library and what happened to it.
struct MergeConflict : std::runtime_error {
    enum Kind { NameTaken, ChangedElsewhere };
    MergeConflict(Kind k, std::string library_name, const std::string& message)
        : std::runtime_error(message), kind(k), library(std::move(library_name)) {}
    Kind kind;
    std::string library;
};

MergeConflict name_taken(const std::string& name) {
    return {MergeConflict::NameTaken, name,
            "Another running copy of the program saved a library named \"" + name +
                "\" meanwhile. Choose another name for this one."};
}

// Another copy renamed or removed `name` since this copy read it; this copy
// changed it, or renamed it to `renamed_to`.
MergeConflict gone_elsewhere(const std::string& name, const std::string* renamed_to) {
    const std::string lost = renamed_to ? "renaming it to \"" + *renamed_to + "\" was" : "changes to it were";
    return {MergeConflict::ChangedElsewhere, name,
            "Another running copy of the program renamed or removed the library \"" + name +
                "\" since this copy read it, so this copy's " + lost +
                " not saved. Open the libraries again to see what the other copy stored."};
}

MergeConflict changed_elsewhere(const std::string& name) {
    return {MergeConflict::ChangedElsewhere, name,
            "Another running copy of the program changed the library \"" + name +
                "\" since this copy read it, so this copy's changes to it were not saved. Open the library "
                "again to see what the other copy stored."};
}

}  // namespace

bool has_unsaved_changes(const Libraries& libs) { return libs.libraries != libs.synced || current_changed(libs); }

MergedLibraries merge_library_changes(const Libraries& libs, std::vector<CaseLibrary> stored) {
    MergedLibraries out;
    out.libraries = std::move(stored);
    std::vector<bool> ours(out.libraries.size(), false);
    // A library this copy renames that another copy renamed or removed would
    // otherwise come back beside the other copy's as a second library.
    if (libs.renaming && !index_of(out.libraries, libs.renaming->first))
        throw gone_elsewhere(libs.renaming->first, &libs.renaming->second);

    // Libraries this copy removed (or renamed) since it last synced go; any
    // other stored library stays, whoever saved it. One another copy changed
    // meanwhile is not this copy's to remove.
    for (const CaseLibrary& before : libs.synced) {
        if (index_of(libs.libraries, before.name)) continue;
        for (std::size_t i = out.libraries.size(); i-- > 0;) {
            if (out.libraries[i].name != before.name || ours[i]) continue;
            if (!(out.libraries[i] == before)) throw changed_elsewhere(before.name);
            out.libraries.erase(out.libraries.begin() + static_cast<std::ptrdiff_t>(i));
            ours.erase(ours.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    // Libraries this copy changed or added replace their stored namesake or
    // are inserted after the library they follow in this copy's list. A
    // stored namesake must still be what this copy last read: replacing one
    // another copy saved since would drop that copy's work unseen.
    for (std::size_t k = 0; k < libs.libraries.size(); ++k) {
        const CaseLibrary& library = libs.libraries[k];
        const auto before = index_of(libs.synced, library.name);
        if (before && libs.synced[*before] == library) continue;
        const auto stored_at = index_of_name(out.libraries, library.name);
        if (stored_at && !ours[*stored_at]) {
            CaseLibrary& there = out.libraries[*stored_at];
            ours[*stored_at] = true;
            if (there == library) continue;  // the other copy stored the very same
            if (!before) throw name_taken(library.name);
            if (!(there == libs.synced[*before])) throw changed_elsewhere(library.name);
            there = library;
            continue;
        }
        // Changed here, renamed or removed there: storing it would bring it back.
        if (before && !stored_at) throw gone_elsewhere(library.name, nullptr);
        // A repeated name of this copy's own is left for the database to refuse.
        std::size_t at = 0;
        for (std::size_t j = k; j-- > 0;) {
            if (const auto prior = index_of(out.libraries, libs.libraries[j].name)) {
                at = *prior + 1;
                break;
            }
        }
        out.libraries.insert(out.libraries.begin() + static_cast<std::ptrdiff_t>(at), library);
        ours.insert(ours.begin() + static_cast<std::ptrdiff_t>(at), true);
    }

    // This copy's current library, followed to where it now stands; the
    // stored key says the same index this copy then holds.
    if (const std::string* own = name_at(libs.libraries, libs.current)) {
        // Another copy may have removed it; then the nearest one is current.
        const auto at = index_of(out.libraries, *own);
        out.current = at ? *at : out.libraries.empty() ? 0 : std::min(libs.current, out.libraries.size() - 1);
    } else {
        out.current = libs.current;
    }
    return out;
}

bool retry_locked_start(Libraries& libs) {
    if (libs.database_available) return true;
    if (!libs.retry_load || libs.draft) return false;
    // A menu is being opened: the lock is waited for briefly, not for the
    // whole busy timeout of a save.
    constexpr int kRetryWaitMs = 200;
    Libraries loaded = load_libraries_at_start(libs.database_path, kRetryWaitMs);
    if (!loaded.database_available) {
        libs.retry_load = loaded.retry_load;
        libs.damaged = loaded.damaged;
        libs.error = std::move(loaded.error);
        return false;
    }
    std::vector<CaseLibrary> list = loaded.libraries;
    for (const CaseLibrary& own : libs.libraries)
        if (!index_of(list, own.name)) list.push_back(own);
    std::size_t current = loaded.current;
    if (const std::string* own = name_at(libs.libraries, libs.current)) {
        if (const auto at = index_of(list, *own)) current = *at;
    }
    libs.libraries = std::move(list);
    libs.current = current;
    libs.synced = std::move(loaded.synced);
    libs.synced_current = loaded.synced_current;
    libs.database_available = true;
    libs.retry_load = false;
    libs.error = std::move(loaded.error);
    return true;
}

void reload_stored_libraries(Libraries& libs) {
    if (!libs.database_available) return;
    std::vector<CaseLibrary> stored;
    std::optional<std::string> stored_current;
    MergedLibraries merged;
    try {
        auto db = open_connection(libs.database_path, libs.busy_timeout_ms);
        db->exec("BEGIN");
        stored = read_library_list(*db, libs.database_path);
        stored_current = read_current_library(*db);
        commit(*db);
        if (stored == libs.synced) return;
        merged = merge_library_changes(libs, stored);
    } catch (const std::exception&) {
        return;
    }
    const bool switched = current_changed(libs);
    libs.libraries = std::move(merged.libraries);
    libs.current = merged.current;
    libs.synced = std::move(stored);
    // Reading is no switch: a library this copy did not switch to stays
    // unchanged against the new sync point, one it did switch to stays a
    // change to store.
    const std::string* own = name_at(libs.libraries, libs.current);
    const auto own_stored = own ? index_of(libs.synced, *own) : std::nullopt;
    if (!switched && own_stored) {
        libs.synced_current = *own_stored;
    } else if (!switched) {
        libs.synced_current = libs.current;
    } else {
        libs.synced_current = parse_current_library(stored_current);
    }
}

namespace {

// Why a save failed, as the exit save needs it to say what would help.
struct SaveFailure {
    std::string message;
    int code = 0;  // the primary SQLite result code, 0 for anything else
    std::optional<MergeConflict::Kind> conflict;
    std::string library;  // the library of a conflict
};

std::optional<SaveFailure> save_or_explain(Libraries& libs) {
    if (!libs.database_available) return SaveFailure{kUnavailableMessage};
    if (!has_unsaved_changes(libs)) return std::nullopt;
    MergedLibraries merged;
    try {
        auto db = open_connection(libs.database_path, libs.busy_timeout_ms);
        // The write lock is taken before the stored list is read, so nothing
        // another copy saves can slip in between the read and the write.
        db->exec("BEGIN IMMEDIATE");
        try {
            merged = merge_library_changes(libs, read_library_list(*db, libs.database_path));
            // Every library table is emptied by name: a cascade only takes rows
            // whose library exists, and a prefab row left behind by another
            // program would be handed to whichever library next gets its id.
            db->exec("DELETE FROM prefab_cases");
            db->exec("DELETE FROM prefabs");
            db->exec("DELETE FROM cases");
            db->exec("DELETE FROM libraries");
            for (std::size_t i = 0; i < merged.libraries.size(); ++i)
                insert_library(*db, static_cast<std::int64_t>(i), merged.libraries[i]);
            // The stored key always says the index this copy holds after the save.
            store_current_library(*db, std::to_string(merged.current));
            commit(*db);
        } catch (...) {
            roll_back(*db);
            throw;
        }
    } catch (const MergeConflict& e) {
        return SaveFailure{e.what(), 0, e.kind, e.library};
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode() & 0xff;
        // The transaction was rolled back: the file holds what it held.
        std::string message = locked(code)
                                  ? std::string(e.what())
                                  : "The application database " + libs.database_path.string() + " was not written. " +
                                        text::with_full_stop(document_store::failure_in_words(e)) + " It is as it was.";
        return SaveFailure{std::move(message), code, std::nullopt, {}};
    } catch (const std::exception& e) {
        return SaveFailure{e.what()};
    }
    libs.libraries = std::move(merged.libraries);
    libs.current = merged.current;
    libs.synced = libs.libraries;
    libs.synced_current = libs.current;
    return std::nullopt;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// What the unsaved changes are, in words: what quitting without saving loses.
std::string unsaved_changes_text(const Libraries& libs) {
    std::vector<std::string> parts;
    for (const CaseLibrary& library : libs.libraries) {
        const auto before = index_of(libs.synced, library.name);
        if (!before) {
            parts.push_back("the library " + quoted(library.name));
        } else if (!(libs.synced[*before] == library)) {
            parts.push_back("the changes to " + quoted(library.name));
        }
    }
    for (const CaseLibrary& before : libs.synced)
        if (!index_of(libs.libraries, before.name)) parts.push_back("the removal of " + quoted(before.name));
    const std::string* current = name_at(libs.libraries, libs.current);
    // A new library that is current needs no second mention.
    const bool current_is_new = current && !index_of(libs.synced, *current);
    if (current_changed(libs) && !current_is_new) {
        parts.push_back(current ? "the choice of " + quoted(*current) + " as the current library"
                                : std::string("the choice of the current library"));
    }
    if (parts.empty()) return "this run's changes to the case libraries";
    return text::in_words(parts);
}

// What the user can change so that the next Quit saves, where anything can.
std::optional<std::string> exit_save_advice(const Libraries& libs, const SaveFailure& failure) {
    if (failure.conflict == MergeConflict::NameTaken)
        return "To keep this copy's library, switch to it, rename it in \"View / edit current library\u2026\" "
               "and quit again.";
    if (failure.conflict) return std::nullopt;  // this copy's version can only replace the other's unseen
    const std::string where = libs.database_path.string();
    switch (failure.code) {
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return "Make the application database " + where + " and its folder writable, then quit again.";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "Another program is using the application database " + where + "; quit again once it is done.";
        case SQLITE_FULL: return "Free some space on the disk that holds " + where + ", then quit again.";
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> save_libraries(Libraries& libs) {
    auto failure = save_or_explain(libs);
    if (!failure) return std::nullopt;
    if (!failure->conflict && locked(failure->code)) return locked_text(libs.database_path, failure->message);
    return std::move(failure->message);
}

// ---------------------------------------------------------------------------
// Last-stage systems

std::string library_name_from_file(const std::filesystem::path& path) {
    if (!path.has_filename()) return {};
    return utf8::lossy(path.stem().native());
}

void import_csv_dialog(engine::World& world) {
    Libraries& libs = world.resource<Libraries>();
    const bool requested = libs.import_requested;
    libs.import_requested = false;
    if (!requested) return;

    auto* services = world.try_resource<engine::Services>();
    if (!services || !services->dialogs) return;
    const auto* docs = world.try_resource<documents::Documents>();
    const auto chosen = services->dialogs->open_file("", engine::FileFilter{"Case library CSV", {"csv"}},
                                                     docs ? documents::project_folder(*docs) : std::nullopt);
    if (!chosen) return;
    import_csv_file(libs, *chosen);
}

static_assert(kMaxLibraryCases == 200'000, "the import's message names this limit");

void import_csv_file(Libraries& libs, const std::filesystem::path& path) {
    // Whatever the file holds, running out of memory on it fails this
    // import alone; the libraries and the open document stay as they were.
    try {
        auto bytes = file_io::read_import(path);
        if (!bytes.text) {
            libs.error = std::move(bytes.error);
            return;
        }
        auto parsed = catalogue::parse_case_csv(*bytes.text, true, kMaxLibraryCases);
        if (parsed.too_many) {
            libs.error = "Cannot import " + path.string() + ": it holds more than 200,000 cases, the most a case " +
                         "library holds. Nothing was imported.";
            return;
        }
        if (parsed.error) {
            libs.error = *parsed.error;
            return;
        }
        auto draft = CaseLibrary{library_name_from_file(path), std::move(parsed.cases), {}};
        reset_editor_state(libs);
        libs.draft = std::move(draft);
        libs.editing.reset();
        libs.error.reset();
    } catch (const std::bad_alloc&) {
        libs.error = "Cannot import " + path.string() + ": there is not enough memory for this file.";
    }
}

void save_on_exit(engine::World& world, SaveOnExitLocal& local) {
    if (!local.exit_reader.any(world.messages<engine::AppExit>())) return;
    Libraries& libs = world.resource<Libraries>();
    if (!libs.database_available || libs.quit_without_saving) return;
    const std::string lost = unsaved_changes_text(libs);
    const auto failure = save_or_explain(libs);
    libs.error.reset();
    if (!failure) return;
    libs.error = failure->message;
    logging::module_logger("libraries")->error("Cannot save case libraries: {}", *libs.error);
    // Quitting now would lose this run's library changes: stay open, say
    // why and what would help, and let the user choose to lose them.
    world.send(engine::AppExitRefused{});
    libs.exit_save_refused = true;
    if (auto* docs = world.try_resource<documents::Documents>()) {
        std::string text = "Cannot save case libraries: " + failure->message;
        if (const auto advice = exit_save_advice(libs, *failure)) text += "\n" + *advice;
        text += "\n\nChoose \"" + std::string(kQuitWithoutSavingLabel) + "\" to quit anyway; " + lost +
                " will then be lost. Or close this message and quit again to retry.";
        docs->error = std::move(text);
    }
}

void quit_without_saving_libraries(Libraries& libs, documents::Documents& docs) {
    libs.exit_save_refused = false;
    libs.quit_without_saving = true;
    docs.error.reset();
    // The document was dealt with before this quit was refused.
    docs.pending = documents::Quit{};
}

}  // namespace libraries
