// The application database an earlier build wrote; see earlier_database.hpp.
#include "support/earlier_database.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

namespace earlier_database {

namespace {

// The tables as those builds made them (the model columns added later, as
// their upgrade did), then what a user's session left in them.
constexpr const char* kContent = R"(
CREATE TABLE recent_projects (path TEXT PRIMARY KEY, opened_at INTEGER NOT NULL);
CREATE TABLE libraries (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE cases (library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE,
    position INTEGER NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL, width REAL NOT NULL CHECK(width>0),
    depth REAL NOT NULL CHECK(depth>0), height REAL NOT NULL CHECK(height>0), colour TEXT NOT NULL,
    start_tipped INTEGER NOT NULL, casters INTEGER NOT NULL, PRIMARY KEY(library_id,position),
    UNIQUE(library_id,name));
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE prefabs (library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE,
    position INTEGER NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL, PRIMARY KEY(library_id, position));
CREATE TABLE prefab_cases (library_id INTEGER NOT NULL, prefab_position INTEGER NOT NULL, position INTEGER NOT NULL,
    name TEXT, category TEXT NOT NULL, width REAL NOT NULL, depth REAL NOT NULL, height REAL NOT NULL,
    colour TEXT NOT NULL, start_tipped INTEGER NOT NULL, tipped INTEGER NOT NULL, casters INTEGER NOT NULL,
    x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, qx REAL NOT NULL, qy REAL NOT NULL, qz REAL NOT NULL,
    qw REAL NOT NULL, PRIMARY KEY(library_id, prefab_position, position),
    FOREIGN KEY(library_id, prefab_position) REFERENCES prefabs(library_id, position) ON DELETE CASCADE);
ALTER TABLE prefab_cases ADD COLUMN model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 4);
ALTER TABLE cases ADD COLUMN model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 4);

INSERT INTO recent_projects VALUES ('/shows/older.pack', 1700000000);
INSERT INTO libraries VALUES (0, 'Tour kit 2026'), (1, 'Spare'), (2, 'Stage');
INSERT INTO cases VALUES
    (0, 0, 'Amp rack', 'Audio', 0.6000000238418579, 0.800000011920929, 1.2000000476837158, 'Black', 0, 1, 0),
    (0, 1, 'Long truss', 'Rigging', 1000.0001220703125, 2000.0, 0.4000000059604645, 'Grey', 0, 0, 1),
    (0, 2, 'Desk', 'Audio', 0.8999999761581421, 0.699999988079071, 0.5, 'Blue', 0, 1, 0),
    (2, 0, 'Riser', 'Staging', 2.0, 1.0, 0.4000000059604645, 'Yellow', 0, 0, 0),
    (2, 1, 'Backdrop', 'Staging', 3.4000001391228278e35, 0.10000000149011612, 5.0, 'White', 0, 0, 3);
INSERT INTO prefabs VALUES (2, 0, 'Stage set', 'Riser with its backdrop'), (2, 1, 'Truss line', '');
INSERT INTO prefab_cases VALUES
    (2, 0, 0, 'Riser', 'Staging', 2.0, 1.0, 0.4000000059604645, 'Yellow', 0, 0, 0, 1.0, 0.5, 0.0, 0, 0, 0, 1, 0),
    (2, 0, 1, 'Backdrop', 'Staging', 3.4000001391228278e35, 0.10000000149011612, 5.0, 'White', 0, 0, 0,
     1.0, 1.05, 0.0, 0, 0, 0, 1, 3),
    (2, 1, 0, NULL, 'Rigging', 0.5, 2000.0, 0.5, 'Red', 0, 0, 0, 0.25, 1000.0, 0.0, 0, 0, 0, 1, 1);
INSERT INTO settings VALUES ('current_library', '0'), ('video_dolly_presets_v1', '1');
)";

}  // namespace

// Builds the whole database from one SQL script run on an empty file: the tables first, then the
// rows, with libraries ahead of their cases and prefabs ahead of their prefab cases, so that a
// foreign key finds its parent row. The connection is a local and closes on return, so the caller
// can open the file itself.
void write(const std::filesystem::path& path) {
    // SQLite creates a missing file but not a missing folder, so this has to come before the open;
    // folders that already exist are no error.
    std::filesystem::create_directories(path.parent_path());
    // The script's CREATE TABLE statements have no IF NOT EXISTS, so a database left by an earlier
    // call would fail on the first of them. Removing a file that is not there is no error.
    std::filesystem::remove(path);
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Runs the statements in order and throws at the first that fails. The INSERTs name no
    // columns, so values follow table order with the added model last: 'Long truss' ends in 0, 1
    // for casters 0 and model 1. Its width 1000.0001220703125 is the float 1000.0001f written out
    // as a double, so reading it back into a float gives kJustOver exactly.
    db.exec(kContent);
}

}  // namespace earlier_database
