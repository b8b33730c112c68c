// Project documents: the schema steps, opening a file, its header, writing
// a pack list and the conversions to and from the live document. Reading
// and validation are in document_store_read.cpp, the migration of older
// files in document_store_migration.cpp.
#include "document/document_store.hpp"

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace document_store {
namespace {

// Only ends a checked write; the caller asks the user instead.
constexpr const char* kChangedElsewhereNote = "The project file changed since it was last read.";

// Step 4 and the writer name every column they fill, so a file whose tables
// hold their columns in another physical order is still filled correctly.
constexpr std::array<std::string_view, kCurrentVersion> kSchemaSteps{{
    // 1: trucks, cases and load bars with single-column keys.
    "CREATE TABLE trucks (id INTEGER PRIMARY KEY, name TEXT NOT NULL, x REAL NOT NULL, "
    "y REAL NOT NULL, z REAL NOT NULL);\n"
    "CREATE TABLE cases (id INTEGER PRIMARY KEY, placed INTEGER NOT NULL CHECK(placed IN (0,1)), "
    "group_id TEXT, preset_name TEXT, category TEXT NOT NULL, "
    "width REAL NOT NULL CHECK(width > 0), depth REAL NOT NULL CHECK(depth > 0), "
    "height REAL NOT NULL CHECK(height > 0), tipped INTEGER NOT NULL CHECK(tipped IN (0,1)), "
    "start_tipped INTEGER NOT NULL CHECK(start_tipped IN (0,1)), "
    "casters INTEGER NOT NULL CHECK(casters IN (0,1)), colour TEXT NOT NULL, "
    "x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL);\n"
    "CREATE TABLE bars (id INTEGER PRIMARY KEY, truck_id INTEGER NOT NULL REFERENCES trucks(id), "
    "track INTEGER NOT NULL CHECK(track >= 0), slot INTEGER NOT NULL CHECK(slot >= 0));\n",

    // 2: case rotations, identity for every older case.
    "ALTER TABLE cases ADD COLUMN rotation_x REAL NOT NULL DEFAULT 0;\n"
    "ALTER TABLE cases ADD COLUMN rotation_y REAL NOT NULL DEFAULT 0;\n"
    "ALTER TABLE cases ADD COLUMN rotation_z REAL NOT NULL DEFAULT 0;\n"
    "ALTER TABLE cases ADD COLUMN rotation_w REAL NOT NULL DEFAULT 1;\n",

    // 3: case models 0..3.
    "ALTER TABLE cases ADD COLUMN model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 3);\n",

    // 4: packs; every table gains pack_id and a key on (pack_id, id).
    "ALTER TABLE bars RENAME TO old_bars;\n"
    "ALTER TABLE cases RENAME TO old_cases;\n"
    "ALTER TABLE trucks RENAME TO old_trucks;\n"
    "CREATE TABLE packs (id INTEGER PRIMARY KEY, name TEXT NOT NULL CHECK(length(trim(name)) > 0));\n"
    "INSERT INTO packs (id,name) VALUES (0,'Pack 1');\n"
    "CREATE TABLE trucks (id INTEGER NOT NULL, name TEXT NOT NULL, x REAL NOT NULL, "
    "y REAL NOT NULL, z REAL NOT NULL, pack_id INTEGER NOT NULL REFERENCES packs(id), "
    "PRIMARY KEY(pack_id,id));\n"
    "CREATE TABLE cases (id INTEGER NOT NULL, placed INTEGER NOT NULL CHECK(placed IN (0,1)), "
    "group_id TEXT, preset_name TEXT, category TEXT NOT NULL, "
    "width REAL NOT NULL CHECK(width > 0), depth REAL NOT NULL CHECK(depth > 0), "
    "height REAL NOT NULL CHECK(height > 0), tipped INTEGER NOT NULL CHECK(tipped IN (0,1)), "
    "start_tipped INTEGER NOT NULL CHECK(start_tipped IN (0,1)), "
    "casters INTEGER NOT NULL CHECK(casters IN (0,1)), colour TEXT NOT NULL, "
    "x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, "
    "rotation_x REAL NOT NULL DEFAULT 0, rotation_y REAL NOT NULL DEFAULT 0, "
    "rotation_z REAL NOT NULL DEFAULT 0, rotation_w REAL NOT NULL DEFAULT 1, "
    "model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 3), "
    "pack_id INTEGER NOT NULL REFERENCES packs(id), PRIMARY KEY(pack_id,id));\n"
    "CREATE TABLE bars (id INTEGER NOT NULL, truck_id INTEGER NOT NULL, "
    "track INTEGER NOT NULL CHECK(track >= 0), slot INTEGER NOT NULL CHECK(slot >= 0), "
    "pack_id INTEGER NOT NULL REFERENCES packs(id), PRIMARY KEY(pack_id,id), "
    "FOREIGN KEY(pack_id,truck_id) REFERENCES trucks(pack_id,id));\n"
    "INSERT INTO trucks (id,name,x,y,z,pack_id) SELECT id,name,x,y,z,0 FROM old_trucks;\n"
    "INSERT INTO cases (id,placed,group_id,preset_name,category,width,depth,height,tipped,"
    "start_tipped,casters,colour,x,y,z,rotation_x,rotation_y,rotation_z,rotation_w,model,pack_id) "
    "SELECT id,placed,group_id,preset_name,category,width,depth,height,tipped,"
    "start_tipped,casters,colour,x,y,z,rotation_x,rotation_y,rotation_z,rotation_w,model,0 "
    "FROM old_cases;\n"
    "INSERT INTO bars (id,truck_id,track,slot,pack_id) SELECT id,truck_id,track,slot,0 FROM old_bars;\n"
    "DROP TABLE old_bars;\n"
    "DROP TABLE old_cases;\n"
    "DROP TABLE old_trucks;\n",

    // 5: models 0..4 (the video panel dolly); the column moves to the end.
    "ALTER TABLE cases RENAME COLUMN model TO old_model;\n"
    "ALTER TABLE cases ADD COLUMN model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 4);\n"
    "UPDATE cases SET model=old_model;\n"
    "ALTER TABLE cases DROP COLUMN old_model;\n",

    // 6: truck inner sizes.
    "ALTER TABLE trucks ADD COLUMN width REAL NOT NULL DEFAULT 2.4 CHECK(width BETWEEN 0.5 AND 5.0);\n"
    "ALTER TABLE trucks ADD COLUMN length REAL NOT NULL DEFAULT 13.58 CHECK(length BETWEEN 1.0 AND 30.0);\n"
    "ALTER TABLE trucks ADD COLUMN height REAL NOT NULL DEFAULT 2.936 CHECK(height BETWEEN 0.5 AND 5.0);\n",

    // 7: the Megacube was once 2.4 m wide.
    "-- Correct the former Megacube envelope without changing other custom sizes.\n"
    "UPDATE trucks SET width = 2.472 WHERE ABS(width - 2.4) < 0.000001 AND "
    "ABS(length - 13.58) < 0.000001 AND ABS(height - 2.936) < 0.000001;\n",

    // 8: truck identities, matched across packs.
    "ALTER TABLE trucks ADD COLUMN identity TEXT NOT NULL DEFAULT '';\n"
    "UPDATE trucks SET identity = 'legacy-' || id;\n"
    "CREATE UNIQUE INDEX truck_identity_per_pack ON trucks(pack_id, identity);\n",
}};

void check_config(SQLite::Database& db, int option, int value) {
    const int rc = sqlite3_db_config(db.getHandle(), option, value, static_cast<int*>(nullptr));
    if (rc != SQLITE_OK) throw SQLite::Exception(sqlite3_errstr(rc), rc);
}

void set_user_version(SQLite::Database& db, int version) {
    // A PRAGMA takes no bound parameters; the value is our own integer.
    db.exec("PRAGMA user_version=" + std::to_string(version));
}

// The texts are bound without a copy: every one outlives the statement's
// execution, which happens before the caller's records can change.
void bind_text(SQLite::Statement& statement, int index, const std::optional<std::string>& text) {
    if (text) {
        statement.bindNoCopy(index, *text);
    } else {
        statement.bind(index);
    }
}

// The colour keys as strings that live as long as the program, to bind.
const std::string& stored_colour_key(case_::CaseColour colour) {
    static const auto keys = [] {
        std::array<std::string, case_::kColourCount> all;
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = case_::colour_key(static_cast<case_::CaseColour>(i));
        return all;
    }();
    const auto index = static_cast<std::size_t>(colour);
    // colour_key gives an unknown colour the key of blue; so does this.
    return index < keys.size() ? keys[index] : keys[static_cast<std::size_t>(case_::CaseColour::Blue)];
}

void insert_pack(SQLite::Statement& packs, SQLite::Statement& trucks, SQLite::Statement& cases, SQLite::Statement& bars,
                 std::int64_t pack_id, const case_::PackRecord& pack) {
    packs.reset();
    packs.bind(1, pack_id);
    packs.bindNoCopy(2, pack.name);
    packs.exec();

    const auto& content = pack.content;
    for (std::size_t i = 0; i < content.trucks.size(); ++i) {
        const auto& truck = content.trucks[i];
        trucks.reset();
        trucks.bind(1, static_cast<std::int64_t>(i));
        trucks.bindNoCopy(2, truck.name);
        trucks.bind(3, static_cast<double>(truck.x));
        trucks.bind(4, static_cast<double>(truck.y));
        trucks.bind(5, static_cast<double>(truck.z));
        trucks.bind(6, pack_id);
        trucks.bind(7, static_cast<double>(truck.width));
        trucks.bind(8, static_cast<double>(truck.length));
        trucks.bind(9, static_cast<double>(truck.height));
        trucks.bindNoCopy(10, truck.identity);
        trucks.exec();
    }

    std::int64_t case_id = 0;
    auto insert_case = [&](const case_::CaseRecord& c, bool placed) {
        const auto group = c.group ? std::optional<std::string>(std::to_string(*c.group)) : std::nullopt;
        cases.reset();
        cases.bind(1, case_id++);
        cases.bind(2, placed ? 1 : 0);
        bind_text(cases, 3, group);
        bind_text(cases, 4, c.preset_name);
        cases.bindNoCopy(5, c.category);
        cases.bind(6, static_cast<double>(c.width));
        cases.bind(7, static_cast<double>(c.depth));
        cases.bind(8, static_cast<double>(c.height));
        cases.bind(9, c.tipped ? 1 : 0);
        cases.bind(10, c.start_tipped ? 1 : 0);
        cases.bind(11, c.casters ? 1 : 0);
        cases.bindNoCopy(12, stored_colour_key(c.colour));
        cases.bind(13, static_cast<double>(c.position.x));
        cases.bind(14, static_cast<double>(c.position.y));
        cases.bind(15, static_cast<double>(c.position.z));
        cases.bind(16, static_cast<double>(c.rotation.x));
        cases.bind(17, static_cast<double>(c.rotation.y));
        cases.bind(18, static_cast<double>(c.rotation.z));
        cases.bind(19, static_cast<double>(c.rotation.w));
        cases.bind(20, static_cast<std::int64_t>(c.model));
        cases.bind(21, pack_id);
        cases.exec();
    };
    for (const auto& c : content.placed) insert_case(c, true);
    for (const auto& c : content.waiting) insert_case(c, false);

    for (std::size_t j = 0; j < content.bars.size(); ++j) {
        const auto& bar = content.bars[j];
        bars.reset();
        bars.bind(1, static_cast<std::int64_t>(j));
        bars.bind(2, static_cast<std::int64_t>(bar.truck));
        bars.bind(3, static_cast<std::int64_t>(bar.track));
        bars.bind(4, static_cast<std::int64_t>(bar.slot));
        bars.bind(5, pack_id);
        bars.exec();
    }
}

void fill_stamp(FileStamp& s, const struct stat& st) {
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::uint32_t big_endian(const unsigned char (&bytes)[4]) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// The stamp of the file `db` has open at `path`, taken while `db` holds its
// lock. No second descriptor is opened: closing one would drop every lock
// this process holds on the file. The metadata comes from the path, the
// change counter through the connection's own file handle.
std::optional<FileStamp> locked_stamp(SQLite::Database& db, const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp s;
    fill_stamp(s, st);
    sqlite3_file* file = nullptr;
    unsigned char counter[4] = {};
    if (S_ISREG(st.st_mode) &&
        sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods && file->pMethods->xRead(file, counter, sizeof counter, 24) == SQLITE_OK) {
        s.change_counter = big_endian(counter);
    }
    return s;
}

// Runs after the write lock is taken, before anything is written; a message
// ends the write with it.
using LockedCheck = std::function<MaybeError()>;

// How SQLite turns a column's declared type into the kind of value the
// column prefers (its affinity), by the rule the library itself applies.
enum class Affinity { Integer, Text, None, Real, Numeric };

Affinity affinity_of(std::string_view declared) {
    std::string upper(declared);
    for (auto& ch : upper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    auto has = [&upper](const char* part) { return upper.find(part) != std::string::npos; };
    if (has("INT")) return Affinity::Integer;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
    if (has("BLOB") || upper.empty()) return Affinity::None;
    if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::Real;
    return Affinity::Numeric;
}

// The kind of value the writer binds to a column.
enum class Bound { Integer, Real, Text };

// Whether a column of `affinity` stores a value bound as `bound` as one the
// reader takes back unchanged. A real may come back as an integer of the
// same value (the reader accepts both); an integer must stay an integer and
// a text a text.
bool keeps(Affinity affinity, Bound bound) {
    switch (bound) {
        case Bound::Integer:
            return affinity == Affinity::Integer || affinity == Affinity::Numeric || affinity == Affinity::None;
        case Bound::Real: return affinity != Affinity::Text;
        case Bound::Text: return affinity == Affinity::Text || affinity == Affinity::None;
    }
    return false;
}

struct WrittenColumn {
    const char* name;
    Bound bound;
};

struct WrittenTable {
    const char* name;
    std::vector<WrittenColumn> columns;
};

// Every column the writer fills, with what it binds to it.
const std::vector<WrittenTable>& written_tables() {
    using B = Bound;
    static const std::vector<WrittenTable> tables = {
        {"packs", {{"id", B::Integer}, {"name", B::Text}}},
        {"trucks",
         {{"id", B::Integer},
          {"name", B::Text},
          {"x", B::Real},
          {"y", B::Real},
          {"z", B::Real},
          {"pack_id", B::Integer},
          {"width", B::Real},
          {"length", B::Real},
          {"height", B::Real},
          {"identity", B::Text}}},
        {"cases", {{"id", B::Integer},      {"placed", B::Integer},
                   {"group_id", B::Text},   {"preset_name", B::Text},
                   {"category", B::Text},   {"width", B::Real},
                   {"depth", B::Real},      {"height", B::Real},
                   {"tipped", B::Integer},  {"start_tipped", B::Integer},
                   {"casters", B::Integer}, {"colour", B::Text},
                   {"x", B::Real},          {"y", B::Real},
                   {"z", B::Real},          {"rotation_x", B::Real},
                   {"rotation_y", B::Real}, {"rotation_z", B::Real},
                   {"rotation_w", B::Real}, {"model", B::Integer},
                   {"pack_id", B::Integer}}},
        {"bars",
         {{"id", B::Integer},
          {"truck_id", B::Integer},
          {"track", B::Integer},
          {"slot", B::Integer},
          {"pack_id", B::Integer}}},
    };
    return tables;
}

// Whether the file stores every value the writer binds as it was bound: a
// UTF-8 file whose written columns are plain columns of an affinity that
// converts nothing. The program's own schema passes; a file from outside
// may declare other types, which SQLite would convert values to.
bool file_keeps_bound_values(SQLite::Database& db) {
    if (db.execAndGet("PRAGMA encoding").getString() != "UTF-8") return false;
    SQLite::Statement info(db, "SELECT name, type, hidden FROM pragma_table_xinfo(?)");
    for (const WrittenTable& table : written_tables()) {
        info.reset();
        info.bind(1, table.name);
        std::size_t matched = 0;
        while (info.executeStep()) {
            const std::string name = info.getColumn(0).getString();
            for (const WrittenColumn& column : table.columns) {
                if (!text::equal_ignoring_ascii_case(name, column.name)) continue;
                if (info.getColumn(2).getInt() != 0) return false;
                if (!keeps(affinity_of(info.getColumn(1).getString()), column.bound)) return false;
                ++matched;
            }
        }
        if (matched != table.columns.size()) return false;
    }
    return true;
}

// Whether the reader takes back every record of `packs` as it is, once the
// file keeps the bound values: what validation leaves to the reader (text
// encoding, colour and model numbers, the size limits) holds too.
bool reads_back_unchanged(const std::vector<case_::PackRecord>& packs) {
    ProjectSize size;
    auto text_ok = [](const std::string& text) { return utf8::valid(text); };
    for (const auto& pack : packs) {
        size += pack_size(pack.name, pack.content);
        if (!text_ok(pack.name)) return false;
        for (const auto& truck : pack.content.trucks) {
            if (!text_ok(truck.name) || !text_ok(truck.identity)) return false;
        }
        for (const auto* cases : {&pack.content.placed, &pack.content.waiting}) {
            for (const auto& c : *cases) {
                if (!text_ok(c.category) || (c.preset_name && !text_ok(*c.preset_name))) return false;
                if (static_cast<std::size_t>(c.colour) >= case_::kColourCount || c.model >= case_::kModelCount)
                    return false;
            }
        }
    }
    return size.fits();
}

// `packs` as a file holds them: nothing selected.
std::vector<case_::PackRecord> stored_form(std::vector<case_::PackRecord> packs) {
    for (auto& pack : packs) {
        for (auto& c : pack.content.placed) c.selected = false;
        for (auto& c : pack.content.waiting) c.selected = false;
    }
    return packs;
}

}  // namespace

const std::array<std::string_view, kCurrentVersion>& schema_steps() { return kSchemaSteps; }

MaybeError run_schema_step(SQLite::Database& db, int step) {
    if (step < 1 || step > kCurrentVersion) return "Unknown schema step " + std::to_string(step);
    try {
        db.exec(std::string(kSchemaSteps[static_cast<std::size_t>(step - 1)]));
    } catch (const SQLite::Exception& e) {
        return failure_in_words(e);
    }
    return std::nullopt;
}

std::string failure_in_words(const std::exception& failure) {
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&failure);
    if (!sqlite) return failure.what();
    std::string words;
    switch (sqlite->getErrorCode() & 0xff) {
        case SQLITE_FULL: words = kDiskFullWords; break;
        case SQLITE_READONLY: words = "The file or its folder cannot be written"; break;
        case SQLITE_CANTOPEN:
            words = "The file cannot be opened: it does not exist, or it or its folder cannot be read or written";
            break;
        case SQLITE_NOTADB: words = "The file is not a database file"; break;
        case SQLITE_CORRUPT: words = "The file is damaged"; break;
        case SQLITE_IOERR: words = "The disk reported an error while reading or writing"; break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: words = "Another program is using the file"; break;
        case SQLITE_PERM:
        case SQLITE_AUTH: words = "The system refused access to the file"; break;
        case SQLITE_NOMEM: words = "There is not enough memory"; break;
        default: return sqlite->what();
    }
    return words + " (" + sqlite->what() + ").";
}

void defend_connection(SQLite::Database& db) {
    // Defensive mode refuses the statements that can corrupt a file on
    // purpose (writable_schema and the like); an untrusted schema may call
    // no function with side effects; and neither file of the program has
    // triggers or views, so a crafted file's triggers or views never run
    // with our statements.
    check_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1);
    check_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0);
    check_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0);
    db.exec("PRAGMA trusted_schema=OFF;");
    db.exec("PRAGMA foreign_keys=ON;");
}

ChecksIgnored::ChecksIgnored(SQLite::Database& db) : db_(db) { db_.exec("PRAGMA ignore_check_constraints=ON"); }

// The same connection goes on to write, and its CHECKs are back on even
// when the step in between threw.
ChecksIgnored::~ChecksIgnored() { db_.tryExec("PRAGMA ignore_check_constraints=OFF"); }

Result<SQLite::Database> open_document(const std::filesystem::path& path) {
    try {
        // A connection is used by the thread that opened it and no other, so
        // it needs none of the locking that guards a connection shared
        // between threads; that locking is taken on every call into SQLite.
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs);
        defend_connection(db);
        return db;
    } catch (const SQLite::Exception& e) {
        return Error{failure_in_words(e)};
    }
}

Result<int> read_document_header(SQLite::Database& db) {
    try {
        auto read_integer = [&db](const char* pragma) -> std::int64_t {
            SQLite::Statement query(db, pragma);
            if (!query.executeStep() || !query.getColumn(0).isInteger()) {
                throw SQLite::Exception(std::string(pragma) + " gave no integer");
            }
            return query.getColumn(0).getInt64();
        };
        const auto application_id = read_integer("PRAGMA application_id");
        const auto version = read_integer("PRAGMA user_version");
        if (application_id == kApplicationId && version > 0) {
            if (version > kCurrentVersion) return Error{"This project was saved by a newer version of Haulvane."};
            return static_cast<int>(version);
        }
        return Error{"This is not a supported Haulvane document."};
    } catch (const SQLite::Exception& e) {
        return Error{failure_in_words(e)};
    }
}

MaybeError write_user_version(SQLite::Database& db, int version) {
    try {
        set_user_version(db, version);
    } catch (const SQLite::Exception& e) {
        return failure_in_words(e);
    }
    return std::nullopt;
}

namespace {

MaybeError write_locked(SQLite::Database& db, const std::vector<case_::PackRecord>& packs, bool fresh,
                        const LockedCheck& check, const std::function<void()>& committed) {
    if (auto problem = validate_project(packs)) return problem;
    try {
        db.exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
        // Declared before the statements so that they are finalised before
        // a failed write is rolled back. The write lock is taken at once, so
        // what the check sees stays so until the commit.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        if (check) {
            if (auto refused = check()) return refused;
        }
        if (fresh) {
            for (const auto step : kSchemaSteps) db.exec(std::string(step));
            db.exec("PRAGMA application_id=" + std::to_string(kApplicationId));
            set_user_version(db, kCurrentVersion);
        }
        db.exec("DELETE FROM bars; DELETE FROM cases; DELETE FROM trucks; DELETE FROM packs;");
        {
            SQLite::Statement insert_packs(db, "INSERT INTO packs (id,name) VALUES (?,?)");
            SQLite::Statement insert_trucks(db,
                                            "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height,identity) "
                                            "VALUES (?,?,?,?,?,?,?,?,?,?)");
            SQLite::Statement insert_cases(
                db,
                "INSERT INTO cases (id,placed,group_id,preset_name,category,width,depth,height,"
                "tipped,start_tipped,casters,colour,x,y,z,rotation_x,rotation_y,rotation_z,"
                "rotation_w,model,pack_id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            SQLite::Statement insert_bars(db, "INSERT INTO bars (id,truck_id,track,slot,pack_id) VALUES (?,?,?,?,?)");
            for (std::size_t p = 0; p < packs.size(); ++p) {
                insert_pack(insert_packs, insert_trucks, insert_cases, insert_bars, static_cast<std::int64_t>(p),
                            packs[p]);
            }
        }
        // SQLite converts a value to the kind its column's declared type
        // prefers, so a file from outside whose columns declare other types
        // could turn a name like "12" into a number the reader refuses. When
        // the file's columns convert nothing and the records hold nothing the
        // reader refuses, the rows read back as written; otherwise they are
        // read back before the commit, which keeps such a save from reporting
        // success for a file that would no longer open. Reading back costs as
        // much again as the writing, so it is kept for the files that need it.
        if (!file_keeps_bound_values(db) || !reads_back_unchanged(packs)) {
            auto written = load_project(db);
            if (!written || written.value() != stored_form(packs)) {
                return written ? "The project file does not keep the saved values unchanged."
                               : "The project file does not keep the saved values: " + written.error();
            }
        }
        transaction.commit();
        if (committed) committed();
    } catch (const SQLite::Exception& e) {
        // The transaction, if still open, was rolled back on the way out.
        return failure_in_words(e);
    }
    return std::nullopt;
}

}  // namespace

MaybeError write_document(SQLite::Database& db, const std::vector<case_::PackRecord>& packs, bool fresh) {
    return write_locked(db, packs, fresh, {}, {});
}

MaybeError save_document(const std::filesystem::path& path, const std::vector<case_::PackRecord>& packs) {
    return save_document_unless_changed(path, packs, std::nullopt).error;
}

CheckedSave save_document_unless_changed(const std::filesystem::path& path, const std::vector<case_::PackRecord>& packs,
                                         const std::optional<FileStamp>& expected) {
    CheckedSave out;
    auto db = open_document(path);
    if (!db) {
        out.error = db.error();
        return out;
    }
    auto version = read_document_header(db.value());
    if (!version) {
        out.error = version.error();
        return out;
    }
    if (version.value() != kCurrentVersion) {
        out.error = "Reopen this project to upgrade it before saving.";
        return out;
    }
    std::optional<FileStamp> found;
    const LockedCheck check = [&]() -> MaybeError {
        found = locked_stamp(db.value(), path);
        if (!expected || found == expected) return std::nullopt;
        out.changed = true;
        return std::string(kChangedElsewhereNote);
    };
    // Every commit adds one to the change counter; the rest of the stamp is
    // read at once, before another program could write again, and if one
    // does, its own commit moves the counter past this one.
    const auto committed = [&] {
        auto after = locked_stamp(db.value(), path);
        if (after && found) after->change_counter = found->change_counter + 1;
        out.stamp = after;
    };
    auto error = write_locked(db.value(), packs, false, check, committed);
    if (out.changed) {
        out.stamp = found;
        return out;
    }
    out.error = std::move(error);
    if (out.error) out.stamp.reset();
    return out;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<FileStamp> stamp;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        FileStamp s;
        fill_stamp(s, st);
        // The big-endian change counter at offset 24 of the header.
        unsigned char counter[4] = {};
        if (S_ISREG(st.st_mode) && ::pread(fd, counter, sizeof counter, 24) == 4)
            s.change_counter = big_endian(counter);
        stamp = s;
    }
    ::close(fd);
    return stamp;
}

case_::CaseScene snapshot_to_scene(const case_::PackContent& content) {
    auto scene = case_::default_scene();
    scene.truck_set.trucks = content.trucks;
    scene.placed = content.placed;
    scene.waiting = content.waiting;
    scene.bars = content.bars;
    scene.truck_set.frame_request = 0;
    return scene;
}

case_::PackContent scene_to_snapshot(const case_::CaseScene& scene) {
    case_::PackContent content{scene.truck_set.trucks, scene.placed, scene.waiting, scene.bars};
    for (auto& c : content.placed) c.selected = false;
    for (auto& c : content.waiting) c.selected = false;
    return content;
}

}  // namespace document_store
