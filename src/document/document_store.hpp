// Project documents: the SQLite file format of a project, its validation,
// reading and writing, the migration of older files, and the conversions
// between a stored pack and the live document.
//
// The module keeps no state. Every operation that touches a file either
// opens its own connection and closes it before returning, or works on the
// connection its caller opened with open_document. Database failures never
// escape as exceptions: they come back as the message shown to the user.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "model/case_records.hpp"

namespace document_store {

// Why an operation produced no value, in words for the user.
struct Error {
    std::string message;
};

// A value, or the message that explains why there is none.
template <class T>
class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Error> state_;
};

// None on success, else the message for the user.
using MaybeError = std::optional<std::string>;

inline constexpr std::int32_t kApplicationId = 0x5041434B;  // the letters "PACK"
inline constexpr int kCurrentVersion = 8;
inline constexpr int kBusyTimeoutMs = 2000;

// The most rows (packs, trucks, cases and load bars together) a project may
// hold to be opened: far beyond any real show, and well within memory, so a
// huge or crafted file is refused instead of exhausting memory.
inline constexpr std::int64_t kMaxProjectRows = 1'000'000;
inline constexpr const char* kTooLarge = "The project is too large to open.";

// The most bytes of text (pack, truck and case names, truck identities,
// categories) a project may hold to be opened. The row limit alone does not
// bound them: a handful of cases with megabyte categories would otherwise
// open, and then every copy of the live document (one each frame) would
// exhaust memory. Far beyond the text of the largest project within the
// row limit whose names are of a readable length.
inline constexpr std::int64_t kMaxProjectTextBytes = std::int64_t{64} << 20;

// What a project holds, counted as the limits on opening count it.
struct ProjectSize {
    std::int64_t rows = 0;
    std::int64_t text_bytes = 0;

    ProjectSize& operator+=(const ProjectSize& other) {
        rows += other.rows;
        text_bytes += other.text_bytes;
        return *this;
    }
    bool fits() const { return rows <= kMaxProjectRows && text_bytes <= kMaxProjectTextBytes; }
};

// One case's row and text.
ProjectSize case_size(const case_::CaseRecord& record);

// A pack's row and the rows of its trucks, cases and load bars, with their text.
ProjectSize pack_size(std::string_view name, const case_::PackContent& content);

// The scripts that build the schema: a file of version k has what steps
// 1..k make of an empty database. Index 0 holds step 1.
const std::array<std::string_view, kCurrentVersion>& schema_steps();

// Runs the script of step `step` (1..8) on `db`.
MaybeError run_schema_step(SQLite::Database& db, int step);

// The start of the words for a full disk, which a caller may offer a way
// out of (another disk).
inline constexpr std::string_view kDiskFullWords = "There is no space left on the disk";

// A failure of the database layer in words for the user, SQLite's own text
// after them: "There is no space left on the disk (database or disk is
// full)." Any other exception's text as it is.
std::string failure_in_words(const std::exception& failure);

// The defences for a database file another program may have written (a
// project, the application database): defensive mode, no triggers or views
// of the file run, the schema is not trusted; and foreign keys on. Throws
// SQLite::Exception.
void defend_connection(SQLite::Database& db);

// While one lives, the connection ignores the CHECKs of its tables: for a
// step in which SQLite would test every CHECK on the rows as they stand,
// and a value another tool wrote would fail it naming only the table. The
// constructor throws SQLite::Exception.
class ChecksIgnored {
public:
    explicit ChecksIgnored(SQLite::Database& db);
    ~ChecksIgnored();
    ChecksIgnored(const ChecksIgnored&) = delete;
    ChecksIgnored& operator=(const ChecksIgnored&) = delete;

private:
    SQLite::Database& db_;
};

// Opens an existing file read-write (never creates one) with the busy
// timeout and defend_connection.
Result<SQLite::Database> open_document(const std::filesystem::path& path);

// The schema version 1..8 of an opened project file.
Result<int> read_document_header(SQLite::Database& db);

// Every pack of a version-8 file, validated; at least one.
Result<std::vector<case_::PackRecord>> load_project(SQLite::Database& db);

// kTooLarge when the file holds more than kMaxProjectRows rows or more than
// kMaxProjectTextBytes of text.
MaybeError check_project_size(SQLite::Database& db);

// One pack's trucks, cases and load bars, validated.
Result<case_::PackContent> load_pack(SQLite::Database& db, std::int64_t pack_id);

// The first rule the pack list breaks, if any.
MaybeError validate_project(const std::vector<case_::PackRecord>& packs);

// The first rule the pack content breaks, if any.
MaybeError validate_pack(const case_::PackContent& content);

// Validates, then replaces the whole content of the file in one transaction.
// With `fresh` the schema and the header are created first (the database
// must be empty). On failure the file keeps its previous content.
MaybeError write_document(SQLite::Database& db, const std::vector<case_::PackRecord>& packs, bool fresh);

// Sets the schema version in the file's header.
MaybeError write_user_version(SQLite::Database& db, int version);

// Saves into an existing version-8 file in place.
MaybeError save_document(const std::filesystem::path& path, const std::vector<case_::PackRecord>& packs);

// One state of a file on disk: which file it is, its size and modification
// time, and SQLite's file change counter from the database header, which
// every committed write changes even within one tick of the clock.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::uint32_t change_counter = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` now; none when it cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// How a save in place that checks the file's stamp first ended.
struct CheckedSave {
    MaybeError error;                // the save failed; the file is as it was
    bool changed = false;            // the file was not in the expected state: nothing was written
    std::optional<FileStamp> stamp;  // the state the save left, or, when changed, the state found
};

// Saves into an existing version-8 file in place, unless the file is no
// longer in the state `expected`. The stamp is compared under the write
// lock, inside the transaction that then writes, so no other program can
// save in between. Without an expected state nothing is compared.
CheckedSave save_document_unless_changed(const std::filesystem::path& path, const std::vector<case_::PackRecord>& packs,
                                         const std::optional<FileStamp>& expected);

// "<document>.v<version>.bak", beside the document.
std::filesystem::path migration_backup_path(const std::filesystem::path& document, int version);

// Brings an opened file of version 1..7 to version 8 after writing a backup
// copy of it, and returns its packs. On failure the file stays at `version`.
Result<std::vector<case_::PackRecord>> migrate_document(const std::filesystem::path& path, SQLite::Database& db,
                                                        int version);

// Opens a project file and reads its packs: a version-8 file directly, an
// older one after migrating it (with its backup). What the Open action uses.
Result<std::vector<case_::PackRecord>> read_project(const std::filesystem::path& path);

// A new live document holding `content`, framing its first truck.
case_::CaseScene snapshot_to_scene(const case_::PackContent& content);

// The stored content of the live pack, selection cleared.
case_::PackContent scene_to_snapshot(const case_::CaseScene& scene);

}  // namespace document_store
