// Migration of project files of versions 1 to 7: fixtures written in each
// old version's own schema, what they become, their backups, and failures
// that must leave the file at its old version.
#include <gtest/gtest.h>

#include <functional>

#include "document/document_store.hpp"
#include "document_store_support.hpp"
#include "support/harness.hpp"
#include "support/process.hpp"

#include <sys/stat.h>

namespace document_migration_test {

using namespace docstore_test;
using case_::CaseRecord;
using case_::PackRecord;

// The record that a row from case_values must come back as, so the two change together.
// start_tipped is not set here: the rows write 1 for it, so a match relies on default_case_record
// having it true. Colour is the enum here but the text 'red' in the rows, and `y` becomes the
// middle coordinate of the position.
CaseRecord a_case(float y, case_::CaseModel model = 0) {
    auto c = case_::default_case_record();
    c.category = "Audio";
    c.width = 0.6f;
    c.depth = 0.8f;
    c.height = 1.2f;
    c.tipped = false;
    c.casters = true;
    c.colour = case_::CaseColour::Red;
    c.position = {0.0f, y, 0.0f};
    c.model = model;
    return c;
}

// One case row of the old schemas' leading columns, matching a_case.
std::string case_values(int id, int placed, float y) {
    // The values follow the order of kCaseColumns and stop after z, without a closing bracket, so
    // that a caller can append the columns its version adds. case_values(0, 1, 1.0f) gives
    // 0,1,NULL,NULL,'Audio',0.6,0.8,1.2,0,1,1,'red',0,1.000000,0. A `placed` of 0 makes the row a
    // waiting case.
    return std::to_string(id) + "," + std::to_string(placed) + ",NULL,NULL,'Audio',0.6,0.8,1.2,0,1,1,'red',0," +
           std::to_string(y) + ",0";
}
// The column list that the INSERT statements below share. Version-specific columns such as
// rotation_x, model or pack_id are added after z, and their values must be appended to case_values
// in that same order.
const std::string kCaseColumns =
    "id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,casters,colour,x,y,z";

// One old file and what it must turn into. `rows` is SQL run against the schema of `version`;
// `expected` is a function, called afresh for each comparison, so no test can alter the records
// another one compares with.
struct VersionCase {
    int version;
    std::string rows;
    std::function<std::vector<PackRecord>()> expected;
};

// The expected document for files whose rows all belong to pack 0. The name "Pack 1" is what the
// migrated pack must carry even where the old rows never mention a pack.
std::vector<PackRecord> one_pack(std::vector<case_::TruckRecord> trucks, std::vector<CaseRecord> placed,
                                 std::vector<CaseRecord> waiting = {}, std::vector<case_::LoadBar> bars = {}) {
    std::vector<PackRecord> packs(1);
    packs[0].name = "Pack 1";
    // Brace order matters: trucks, placed cases, waiting cases, load bars. Placed and waiting have
    // the same type, so swapping them would still compile.
    packs[0].content = {std::move(trucks), std::move(placed), std::move(waiting), std::move(bars)};
    return packs;
}

// One entry per old version, each exercising what that version's schema could hold. Integer truck
// ids become text ids, 0 turning into "legacy-0", and the single cases table is split by its
// `placed` flag into the placed and waiting lists.
std::vector<VersionCase> version_cases() {
    return {
        {1,
         "INSERT INTO trucks (id,name,x,y,z) VALUES (0,'Truck 1',-1.3,0,0),(1,'Truck 2',1.3,0,0.25);"
         "INSERT INTO cases (" +
             kCaseColumns +
             ") VALUES"
             " (0,1,'3','Amp rack','Audio',0.6,0.8,1.2,0,1,1,'red',0,-5,0),"
             " (1,0,NULL,NULL,'Uncategorised',0.6,1.22,0.9,1,1,0,'blue',0,0,0),"
             " (5,1,'3',NULL,'Audio',0.6,0.8,1.2,0,1,1,'red',0,-4,0);"
             "INSERT INTO bars (id,truck_id,track,slot) VALUES (0,1,2,10);",
         [] {
             // Step 6 gives every old truck 2.4 m, step 7 corrects that.
             auto t0 = truck("legacy-0", "Truck 1", -1.3f);
             // The second truck has its own z of 0.25, so a migration that dropped or reset that
             // column would show. The case ids of this file, 0, 1 and 5, have a gap: the two
             // placed cases keep their order around the waiting one, and group '3', stored as
             // text, comes back as the number 3.
             auto t1 = truck("legacy-1", "Truck 2", 1.3f);
             t1.z = 0.25f;
             auto grouped = a_case(-5.0f);
             grouped.group = 3;
             grouped.preset_name = "Amp rack";
             auto second = a_case(-4.0f);
             second.group = 3;
             auto waiting = case_::default_case_record();
             waiting.casters = false;
             return one_pack({t0, t1}, {grouped, second}, {waiting}, {{1, 2, 10}});
         }},
        {2,
         "INSERT INTO trucks (id,name,x,y,z) VALUES (0,'Truck 1',0,0,0);"
         "INSERT INTO cases (" +
             kCaseColumns + ",rotation_x,rotation_y,rotation_z,rotation_w) VALUES (" + case_values(0, 1, 1.0f) +
             ",0,0,0.70710678,0.70710678);",
         [] {
             // The SQL lists the rotation as x, y, z, w, while the glm::quat constructor takes w
             // first. The row's 0, 0, 0.70710678, 0.70710678 is therefore written (0.70710678, 0,
             // 0, 0.70710678) here: a quarter turn about z.
             auto turned = a_case(1.0f);
             turned.rotation = glm::quat(0.70710678f, 0.0f, 0.0f, 0.70710678f);
             return one_pack({truck("legacy-0", "Truck 1", 0.0f)}, {turned});
         }},
        {3,
         "INSERT INTO trucks (id,name,x,y,z) VALUES (0,'Truck 1',0,0,0);"
         "INSERT INTO cases (" +
             kCaseColumns + ",model) VALUES (" + case_values(0, 1, 0) + ",0),(" + case_values(1, 1, 1) + ",1),(" +
             case_values(2, 1, 2) + ",2),(" + case_values(3, 0, 3) + ",3);",
         [] {
             // Each case has its model number as its y as well, so a model attached to the wrong
             // case fails the comparison. The case with model 3 was stored with placed 0 and so
             // moves to the waiting list.
             return one_pack({truck("legacy-0", "Truck 1", 0.0f)}, {a_case(0, 0), a_case(1, 1), a_case(2, 2)},
                             {a_case(3, 3)});
         }},
        {4,
         "INSERT INTO packs (id,name) VALUES (1,'Stage B');"
         "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0),(0,'Truck 1',-1.3,0,0,1),"
         " (1,'Truck 2',1.3,0,0,1);"
         "INSERT INTO cases (" +
             kCaseColumns + ",pack_id) VALUES (" + case_values(0, 1, 0) + ",0),(" + case_values(0, 0, 0) +
             ",1);"
             "INSERT INTO bars (id,truck_id,track,slot,pack_id) VALUES (0,1,3,265,1);",
         [] {
             // Ids are unique within a pack, not across the file: truck 0 and case 0 occur in both
             // packs, and "legacy-0" is expected twice. A migration that joined rows on id alone
             // would mix the packs. The bar on truck 1 belongs to pack 1, as pack 0 has no such
             // truck.
             auto packs = one_pack({truck("legacy-0", "Truck 1", 0.0f)}, {a_case(0)});
             PackRecord b{"Stage B",
                          {{truck("legacy-0", "Truck 1", -1.3f), truck("legacy-1", "Truck 2", 1.3f)},
                           {},
                           {a_case(0)},
                           {{1, 3, 265}}}};
             packs.push_back(b);
             return packs;
         }},
        {5,
         "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0);"
         "INSERT INTO cases (" +
             kCaseColumns + ",pack_id,model) VALUES (" + case_values(0, 1, 0) + ",0,4);",
         [] { return one_pack({truck("legacy-0", "Truck 1", 0.0f)}, {a_case(0, 4)}); }},
        {6,
         "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height) VALUES"
         " (0,'Old Megacube',0,0,0,0,2.4,13.58,2.936),(1,'Short',3,0,0,0,2.4,12,2.936),"
         " (2,'Custom',6,0,0,0,2.5,13.58,2.936);",
         [] {
             // The width is corrected just for the truck that has all three old standard measures.
             // "Old Megacube" (2.4, 13.58, 2.936) gets the helper's default width; "Short" keeps
             // 2.4 because its length is 12, and "Custom" keeps 2.5.
             return one_pack({truck("legacy-0", "Old Megacube", 0.0f), truck("legacy-1", "Short", 3.0f, 2.4f, 12.0f),
                              truck("legacy-2", "Custom", 6.0f, 2.5f)},
                             {});
         }},
        {7,
         // Corrected once already: a 2.4 m truck of a version-7 file was
         // made that narrow on purpose and stays so.
         "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height) VALUES"
         " (0,'Truck 1',0,0,0,0,2.4,13.58,2.936),(1,'Truck 2',3,0,0,0,2.472,13.58,2.936);",
         [] {
             // The second truck's stored 2.472 is the width the truck helper gives when none is
             // passed, which is also the corrected width expected for older files.
             return one_pack({truck("legacy-0", "Truck 1", 0.0f, 2.4f), truck("legacy-1", "Truck 2", 3.0f)}, {});
         }},
    };
}

// Opens each old file twice: the first open migrates it and leaves a backup, the second must find
// nothing left to do.
TEST(DocumentMigration, EveryOldVersionBecomesVersion8WithABackup) {
    for (const auto& c : version_cases()) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        TempDir dir;
        const auto path = dir / "show.pack";
        make_version_file(path, c.version, c.rows);
        // Taken before open_project, which rewrites the file in place; the backup is later held
        // against this dump.
        const auto original = dump(path);

        auto packs = open_project(path);
        ASSERT_TRUE(packs) << packs.error();
        EXPECT_EQ(packs.value(), c.expected());
        EXPECT_EQ(pragma_integer(path, "user_version"), 8);

        // The backup name carries the old version, so version 3 gives show.pack.v3.bak next to the
        // project.
        const auto backup = dir / ("show.pack.v" + std::to_string(c.version) + ".bak");
        EXPECT_EQ(document_store::migration_backup_path(path, c.version), backup);
        ASSERT_TRUE(std::filesystem::exists(backup));
        EXPECT_EQ(dump(backup), original);

        // The next open reads version 8 directly and makes no new backup.
        auto again = open_project(path);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(again.value(), c.expected());
        // Two entries, the project and its backup: this also rules out a journal or temporary file
        // left behind by either open.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

        // A migrated file is an ordinary project: it saves in place.
        EXPECT_EQ(document_store::save_document(path, again.value()), std::nullopt);
    }
}

// An old file whose migration must fail, with the complete error text that open_project returns.
// The text is compared whole, so a reworded message has to be changed here too.
struct FailureCase {
    const char* name;
    int version;
    std::string rows;
    const char* message;
};

// The files break at different points: while tables are rebuilt, when a constraint is checked, or
// when the migrated content is read back. Whichever it is, the result must be the same: the old
// content, no backup, and the same error on a second try.
TEST(DocumentMigration, AFailedMigrationLeavesTheOldVersionAndNoBackup) {
    const std::vector<FailureCase> cases = {
        {"truck ids from 1", 1, "INSERT INTO trucks (id,name,x,y,z) VALUES (1,'Truck 1',0,0,0),(2,'Truck 2',3,0,0);",
         "Cannot read project: Invalid truck ordering"},
        {"bar beyond the truck's length", 4,
         "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0);"
         "INSERT INTO bars (id,truck_id,track,slot,pack_id) VALUES (0,0,0,400,0);",
         "Cannot read project: Invalid load bar reference or position."},
        {"bar on a missing truck", 3,
         "INSERT INTO trucks (id,name,x,y,z) VALUES (0,'Truck 1',0,0,0);"
         "INSERT INTO bars (id,truck_id,track,slot) VALUES (0,7,0,1);",
         "FOREIGN KEY constraint failed"},
        {"model outside the old range", 3,
         "PRAGMA ignore_check_constraints=ON;"
         "INSERT INTO trucks (id,name,x,y,z) VALUES (0,'Truck 1',0,0,0);"
         "INSERT INTO cases (" +
             kCaseColumns + ",model) VALUES (" + case_values(0, 1, 0) + ",9);",
         "CHECK constraint failed: model BETWEEN 0 AND 3"},
        {"model outside the new range", 4,
         "PRAGMA ignore_check_constraints=ON;"
         "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0);"
         "INSERT INTO cases (" +
             kCaseColumns + ",model,pack_id) VALUES (" + case_values(0, 1, 0) + ",9,0);",
         "CHECK constraint failed"},
        {"a table in the way", 2, "CREATE TABLE old_cases (x);",
         "there is already another table or index with this name: old_cases"},
        {"tables missing", 7, "DROP TABLE bars; DROP TABLE cases; DROP TABLE trucks;", "no such table: trucks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "show.pack";
        make_version_file(path, c.version, c.rows);
        const auto original = dump(path);

        auto packs = open_project(path);
        ASSERT_FALSE(packs);
        EXPECT_EQ(packs.error(), c.message);
        EXPECT_EQ(dump(path), original);

        // The migration was rolled back, so its backup is gone with it and
        // the next attempt fails for the same reason, not for the backup.
        const auto backup = document_store::migration_backup_path(path, c.version);
        EXPECT_FALSE(std::filesystem::exists(backup));
        // The listing covers the whole temporary folder, so a leftover journal fails the test as
        // well as a leftover backup.
        EXPECT_TRUE(harness::files_below(dir.path()) == std::vector<std::string>{"show.pack"});
        auto again = open_project(path);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), c.message);
        EXPECT_EQ(dump(path), original);
    }
}

// A project of an older version that cannot be written where it is: it is
// refused before any backup is made, with a message that says why, and
// every later attempt is refused the same way.
TEST(DocumentMigration, AReadOnlyOldProjectIsRefusedWithoutABackup) {
    // Exactly one of the two modes lacks write permission in each case, so each message is tied to
    // its own cause.
    struct Case {
        const char* what;
        mode_t file_mode, folder_mode;
        const char* message;
    };
    const Case cases[] = {
        {"a read-only file", 0444, 0777,
         "This project file is read-only, so it cannot be upgraded to this version of Haulvane. "
         "Make it writable, or open a writable copy of it."},
        {"a read-only folder", 0666, 0555,
         "The folder of this project is read-only, so the project cannot be upgraded to this version "
         "of Haulvane. Move it to a writable folder, or open a copy of it there."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The project gets a folder of its own below the temporary one, so that its mode can be
        // restricted while the parent stays writable for the test.
        const auto folder = dir / "projects";
        std::filesystem::create_directories(folder);
        const auto path = folder / "show.pack";
        make_version_file(path, 6, "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0);");
        const auto original = file_bytes(path);
        ASSERT_EQ(::chmod(path.c_str(), c.file_mode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        // After dropping root the child may be a different user, and it needs search permission on
        // the parent folder to reach the project at all.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

        // Permission bits do not stop root, so the attempts run without root rights. This happens
        // in a child process because the test process itself must keep its rights for the tests
        // that follow. If the rights cannot be dropped, the returned text differs from the
        // expected one and the test fails.
        const std::string outcome = harness::run_in_child([&] {
            if (!harness::drop_root()) return std::string("cannot drop root");
            std::string messages;
            // The second attempt shows that the first left nothing that would change the answer,
            // such as a backup in the way.
            for (int attempt = 0; attempt < 2; ++attempt) {
                auto packs = open_project(path);
                messages += (packs ? std::string("opened") : packs.error()) + "\n";
            }
            return messages;
        });
        EXPECT_EQ(outcome, std::string(c.message) + "\n" + c.message + "\n");
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(harness::files_below(folder), std::vector<std::string>{"show.pack"});
        EXPECT_EQ(file_bytes(path), original);
    }
}

// Calls the steps of an open one by one, since the test needs a lock held by another connection
// between reading the header and migrating.
TEST(DocumentMigration, AnIncompleteBackupIsRemoved) {
    TempDir dir;
    const auto path = dir / "show.pack";
    make_version_file(path, 5, "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0);");
    const auto original = file_bytes(path);
    const auto backup = document_store::migration_backup_path(path, 5);

    auto db = document_store::open_document(path);
    ASSERT_TRUE(db);
    ASSERT_EQ(document_store::read_document_header(db.value()).value(), 5);
    // With no busy timeout the locked database is reported at once instead of after a wait.
    db.value().setBusyTimeout(0);
    {
        // Another program is writing the document: the copy cannot start.
        SQLite::Database other(path, SQLite::OPEN_READWRITE);
        // An exclusive transaction keeps the other connection from copying the document. It has to
        // end before the second attempt below, and before the file's bytes are compared.
        other.exec("BEGIN EXCLUSIVE");
        auto packs = document_store::migrate_document(path, db.value(), 5);
        ASSERT_FALSE(packs);
        EXPECT_EQ(packs.error(), "database is locked");
        EXPECT_FALSE(std::filesystem::exists(backup));
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(file_bytes(path), original);

    // The same connection is used again, so this also shows that the failed attempt left neither
    // an open transaction nor a backup that would block the retry.
    auto packs = document_store::migrate_document(path, db.value(), 5);
    ASSERT_TRUE(packs) << packs.error();
    EXPECT_TRUE(std::filesystem::exists(backup));
}

// Puts a folder, a dangling link and a plain file at the backup path in turn; each must stop the
// migration before the project changes.
TEST(DocumentMigration, AnythingAtTheBackupPathIsNeverOverwritten) {
    TempDir dir;
    const auto path = dir / "show.pack";
    make_version_file(path, 6, "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0);");
    const auto original = file_bytes(path);
    const auto backup = document_store::migration_backup_path(path, 6);
    // The link's target does not exist, so std::filesystem::exists, which follows links, would
    // report the path as free. The check for "nowhere" below shows that no backup was written
    // through the link.
    const std::vector<std::function<void()>> occupants = {
        [&] { std::filesystem::create_directory(backup); },
        [&] { std::filesystem::create_symlink(dir / "nowhere", backup); },
        [&] { write_bytes(backup, "my notes"); },
    };
    for (const auto& occupy : occupants) {
        occupy();
        EXPECT_EQ(open_project(path).error(), "Migration backup already exists: " + backup.string());
        EXPECT_EQ(file_bytes(path), original);
        EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
        // Frees the path for the next occupant. For the link, remove deletes the link itself and
        // does not follow it.
        std::filesystem::remove(backup);
    }
    EXPECT_EQ(file_bytes(path), original);
}

// The fuzzing seeds are written by a script of their own; they must stay
// projects that open, or the fuzzer starts from nothing.
TEST(DocumentMigration, FuzzSeedsOpen) {
    // Seeds are opened as copies, because opening one of an older version would migrate it in
    // place and put a backup beside it in the source tree.
    TempDir dir;
    const auto seeds = std::filesystem::path(HAULVANE_SOURCE_DIR) / "fuzz" / "corpus" / "document";
    int count = 0;
    for (const auto& seed : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(seed.path().filename().string());
        const auto copy = dir / seed.path().filename().string();
        std::filesystem::copy_file(seed.path(), copy);
        auto packs = open_project(copy);
        EXPECT_TRUE(packs) << packs.error();
        ++count;
    }
    // Without a lower bound an emptied seed folder would pass, as the loop would then check
    // nothing.
    EXPECT_GE(count, 6);
}

}  // namespace document_migration_test
