// Recent projects: the twenty files last opened or saved, kept in the
// recent_projects table of the application database and in `Documents`.
#include <SQLiteCpp/SQLiteCpp.h>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "document/document_store.hpp"
#include "document/documents.hpp"

namespace documents {

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS recent_projects (path TEXT PRIMARY KEY, opened_at INTEGER NOT NULL);";

constexpr const char* kRecordPrefix = "Project opened/saved, but recent projects could not be updated: ";

// opened_at grows strictly from row to row, so two recordings within one
// second still keep their order.
constexpr const char* kRecordStatement =
    "INSERT OR REPLACE INTO recent_projects(path,opened_at) VALUES (?, MAX(CAST(strftime('%s','now') AS INTEGER), "
    "COALESCE((SELECT MAX(opened_at)+1 FROM recent_projects),0)))";

// The first problem SQLite's quick check finds in the file's structure, or
// "ok". A CHECK the file's rows break is left out: it names only the table
// (a size of 0 that another tool wrote is a value of one case, and the read
// that meets it says which), so the connection ignores the CHECKs for the
// length of the check and no longer.
std::string first_structural_problem(SQLite::Database& db) {
    const document_store::ChecksIgnored unchecked(db);
    // The quick check reads every page once (some 50 ms for a library of a
    // hundred thousand templates); it leaves out only the comparison of each
    // index with its table.
    SQLite::Statement check(db, "PRAGMA quick_check(1)");
    return check.executeStep() ? check.getColumn(0).getString() : "ok";
}

}  // namespace

std::optional<std::string> application_database_damage(SQLite::Database& db, const std::filesystem::path& path) {
    std::string problem = first_structural_problem(db);
    if (problem == "ok") return std::nullopt;
    // The first problem comes after a heading line that names the schema.
    if (const auto heading = problem.find("***\n"); heading != std::string::npos) problem.erase(0, heading + 4);
    return "The application database " + path.string() + " is damaged (" + problem + ")";
}

namespace {

// open_recent_db, saying whether it refused a damaged file.
document_store::Result<SQLite::Database> open_checked(const Documents& docs, bool writing, bool& damaged) {
    if (!docs.database_path) return document_store::Error{"Cannot locate application data directory"};
    const auto folder = docs.database_path->parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return document_store::Error{ec.message()};
    }
    try {
        SQLite::Database db(*docs.database_path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                            document_store::kBusyTimeoutMs);
        document_store::defend_connection(db);
        // Reading writes nothing, not even the table: the file may yet be
        // refused by the case libraries' start-up, which reads it next
        // (make_recent_table follows its verdict).
        if (!writing) return db;
        if (auto damage = application_database_damage(db, *docs.database_path)) {
            damaged = true;
            return document_store::Error{*damage};
        }
        db.exec(kCreateTable);
        return db;
    } catch (const std::exception& e) {
        return document_store::Error{"The application database " + docs.database_path->string() + " cannot be used. " +
                                     document_store::failure_in_words(e)};
    }
}

}  // namespace

document_store::Result<SQLite::Database> open_recent_db(const Documents& docs, bool writing) {
    bool damaged = false;
    return open_checked(docs, writing, damaged);
}

void give_up_recent_projects(Documents& docs, const std::string& damage) {
    if (docs.recent_unavailable) return;
    docs.recent_unavailable = true;
    docs.recent.clear();
    docs.error = damage +
                 ". The file is left as it is: the recent projects are not shown or recorded in this run, and the "
                 "case libraries cannot be changed.";
}

RecentResult load_recent_projects(const Documents& docs) {
    auto db = open_recent_db(docs, false);
    if (!db) return {{}, db.error()};
    RecentResult result;
    try {
        if (!db.value().tableExists("recent_projects")) return result;
        SQLite::Statement query(db.value(),
                                "SELECT path FROM recent_projects ORDER BY opened_at DESC, rowid DESC LIMIT 20");
        // A row of anything but a path is no entry of the menu.
        while (query.executeStep()) {
            const auto path = query.getColumn(0);
            if (path.isText() && path.getBytes() > 0) result.paths.emplace_back(path.getString());
        }
    } catch (const std::exception& e) {
        return {{}, document_store::failure_in_words(e)};
    }
    return result;
}

void record_recent_project(Documents& docs, const std::filesystem::path& path) {
    auto fail = [&docs](const std::string& message) { docs.error = kRecordPrefix + message; };

    std::string why;
    const auto resolved = file_io::canonical_path(path, &why);
    if (!resolved) return fail(why);
    const std::string text = resolved->string();
    if (!utf8::valid(text)) return fail("This filename cannot be stored in recent projects");

    if (docs.recent_unavailable || docs.database_refused) return;
    bool damaged = false;
    auto db = open_checked(docs, true, damaged);
    if (damaged) return give_up_recent_projects(docs, db.error());
    if (!db) return fail(db.error());
    try {
        db.value().exec("BEGIN DEFERRED");
        try {
            SQLite::Statement insert(db.value(), kRecordStatement);
            insert.bind(1, text);
            insert.exec();
            db.value().exec(
                "DELETE FROM recent_projects WHERE path NOT IN "
                "(SELECT path FROM recent_projects ORDER BY opened_at DESC LIMIT 20)");
            db.value().exec("COMMIT");
        } catch (...) {
            try {
                db.value().exec("ROLLBACK");
            } catch (const std::exception&) {
                // A failed COMMIT may have ended the transaction already.
            }
            throw;
        }
    } catch (const std::exception& e) {
        return fail(document_store::failure_in_words(e));
    }

    auto list = load_recent_projects(docs);
    if (list.error) return fail(*list.error);
    docs.recent = std::move(list.paths);
}

void clear_recent_projects(Documents& docs) {
    if (docs.recent_unavailable || docs.database_refused) return;
    auto db = open_recent_db(docs, true);
    if (!db) {
        docs.error = db.error();
        return;
    }
    try {
        db.value().exec("DELETE FROM recent_projects");
        docs.recent.clear();
    } catch (const std::exception& e) {
        docs.error = document_store::failure_in_words(e);
    }
}

void make_recent_table(Documents& docs) {
    if (docs.recent_table_made || docs.recent_unavailable || docs.database_refused) return;
    docs.recent_table_made = true;
    // No damage check: the libraries' start-up has just made one.
    auto db = open_recent_db(docs, false);
    if (!db) {
        docs.error = "Cannot load recent projects: " + db.error();
        return;
    }
    try {
        if (!db.value().tableExists("recent_projects")) db.value().exec(kCreateTable);
    } catch (const std::exception& e) {
        docs.error = "Cannot load recent projects: " + document_store::failure_in_words(e);
    }
}

}  // namespace documents
