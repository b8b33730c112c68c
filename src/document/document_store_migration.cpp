// Project documents: bringing files of schema versions 1 to 7 to version 8.
//
// The untouched file is first copied beside itself with SQLite's online
// backup, then the missing schema steps run in one transaction, each in a
// savepoint of its own, and the migrated packs are read inside that same
// transaction. Only a file that reads and validates is committed, so a
// failed migration leaves the document at its old version.
#include "document/document_store.hpp"

#include <cerrno>
#include <system_error>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <SQLiteCpp/Savepoint.h>
#include <sqlite3.h>
#include <unistd.h>

namespace document_store {
namespace {

constexpr int kBackupPagesPerStep = 100;

// Copies the whole document into a new database file at `backup`.
MaybeError write_backup(SQLite::Database& document, const std::filesystem::path& backup) {
    try {
        SQLite::Database target(backup, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
        SQLite::Backup copy(target, "main", document, "main");
        for (;;) {
            const int rc = copy.executeStep(kBackupPagesPerStep);
            if (rc == SQLITE_DONE) break;
            // No retry: a document another program is writing to is not
            // copied half-way.
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return std::string(sqlite3_errstr(rc));
        }
    } catch (const SQLite::Exception& e) {
        return failure_in_words(e);
    }
    return std::nullopt;
}

// Removes the remains of a backup that could not be completed, so that the
// next attempt is not refused for a copy that was never whole.
void remove_incomplete_backup(const std::filesystem::path& backup) {
    std::error_code ignored;
    std::filesystem::remove(backup, ignored);
    auto journal = backup;
    journal += "-journal";
    std::filesystem::remove(journal, ignored);
}

// Why the file cannot be migrated where it is, if it cannot: the migration
// rewrites the file and needs its folder for the backup and the journal.
// Checked before the backup is made, so a read-only file is left exactly as
// it was, with nothing new beside it.
MaybeError not_writable(SQLite::Database& db, const std::filesystem::path& path) {
    if (sqlite3_db_readonly(db.getHandle(), "main") == 1 || ::access(path.c_str(), W_OK) != 0) {
        return std::string(
            "This project file is read-only, so it cannot be upgraded to this version of Haulvane. "
            "Make it writable, or open a writable copy of it.");
    }
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return std::string(
            "The folder of this project is read-only, so the project cannot be upgraded to this version "
            "of Haulvane. Move it to a writable folder, or open a copy of it there.");
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path migration_backup_path(const std::filesystem::path& document, int version) {
    auto backup = document;
    backup += ".v" + std::to_string(version) + ".bak";
    return backup;
}

Result<std::vector<case_::PackRecord>> migrate_document(const std::filesystem::path& path, SQLite::Database& db,
                                                        int version) {
    if (version < 1 || version >= kCurrentVersion) return Error{"This is not a supported Haulvane document."};

    if (auto problem = not_writable(db, path)) return Error{*problem};
    const auto backup = migration_backup_path(path, version);
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(backup, ec);
    if (status.type() != std::filesystem::file_type::not_found) {
        // An existing backup is never overwritten.
        if (status.type() == std::filesystem::file_type::none) return Error{ec.message()};
        return Error{"Migration backup already exists: " + backup.string()};
    }
    if (auto problem = write_backup(db, backup)) {
        remove_incomplete_backup(backup);
        return Error{*problem};
    }

    // A migration that fails is rolled back, so the document is still what
    // the backup holds: the backup goes, and the next attempt is not
    // refused for a copy of an unchanged file.
    auto failed = [&backup](std::string message) -> Result<std::vector<case_::PackRecord>> {
        remove_incomplete_backup(backup);
        return Error{std::move(message)};
    };
    try {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::DEFERRED);
        for (int step = version + 1; step <= kCurrentVersion; ++step) {
            SQLite::Savepoint savepoint(db, "schema_step");
            if (auto problem = run_schema_step(db, step)) return failed(*problem);
            if (auto problem = write_user_version(db, step)) return failed(*problem);
            savepoint.release();
        }
        auto packs = load_project(db);
        if (!packs) return failed(packs.error());
        transaction.commit();
        return packs;
    } catch (const SQLite::Exception& e) {
        // The savepoint and the transaction were rolled back on the way out.
        return failed(failure_in_words(e));
    }
}

Result<std::vector<case_::PackRecord>> read_project(const std::filesystem::path& path) {
    auto db = open_document(path);
    if (!db) return Error{db.error()};
    auto version = read_document_header(db.value());
    if (!version) return Error{version.error()};
    if (version.value() < kCurrentVersion) {
        // Refused before the backup and the schema steps copy it all.
        try {
            if (auto problem = check_project_size(db.value())) return Error{*problem};
        } catch (const SQLite::Exception& e) {
            return Error{failure_in_words(e)};
        }
        return migrate_document(path, db.value(), version.value());
    }
    return load_project(db.value());
}

}  // namespace document_store
