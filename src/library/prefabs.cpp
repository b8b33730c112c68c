// The prefab tables of the application database.
#include "library/prefabs.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "library/libraries.hpp"
#include "model/models.hpp"

namespace prefabs {

namespace {

constexpr const char* kPrefabTables = R"(CREATE TABLE IF NOT EXISTS prefabs (
    library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    description TEXT NOT NULL,
    PRIMARY KEY(library_id, position)
);
CREATE TABLE IF NOT EXISTS prefab_cases (
    library_id INTEGER NOT NULL,
    prefab_position INTEGER NOT NULL,
    position INTEGER NOT NULL,
    name TEXT,
    category TEXT NOT NULL,
    width REAL NOT NULL,
    depth REAL NOT NULL,
    height REAL NOT NULL,
    colour TEXT NOT NULL,
    start_tipped INTEGER NOT NULL,
    tipped INTEGER NOT NULL,
    casters INTEGER NOT NULL,
    x REAL NOT NULL,
    y REAL NOT NULL,
    z REAL NOT NULL,
    qx REAL NOT NULL,
    qy REAL NOT NULL,
    qz REAL NOT NULL,
    qw REAL NOT NULL,
    PRIMARY KEY(library_id, prefab_position, position),
    FOREIGN KEY(library_id, prefab_position) REFERENCES prefabs(library_id, position) ON DELETE CASCADE
);)";

}  // namespace

void create_prefab_tables(SQLite::Database& db) {
    db.exec(kPrefabTables);
    if (auto error = models::upgrade_model_column(db, "prefab_cases"))
        throw SQLite::Exception(error->message, error->code);
}

case_::CaseRecord prefab_case_row(SQLite::Statement& row) {
    case_::CaseRecord c = case_::default_case_record();
    c.group.reset();
    c.selected = false;
    if (row.getColumn(0).isNull()) {
        c.preset_name.reset();
    } else {
        c.preset_name = row.getColumn(0).getString();
    }
    c.category = row.getColumn(1).getString();
    c.width = static_cast<float>(row.getColumn(2).getDouble());
    c.depth = static_cast<float>(row.getColumn(3).getDouble());
    c.height = static_cast<float>(row.getColumn(4).getDouble());
    c.colour = libraries::colour_column(row, 5, "prefab_cases");
    c.start_tipped = row.getColumn(6).getInt64() != 0;
    c.tipped = row.getColumn(7).getInt64() != 0;
    c.casters = row.getColumn(8).getInt64() != 0;
    c.position = {static_cast<float>(row.getColumn(9).getDouble()), static_cast<float>(row.getColumn(10).getDouble()),
                  static_cast<float>(row.getColumn(11).getDouble())};
    // glm::quat takes w first.
    c.rotation =
        glm::quat(static_cast<float>(row.getColumn(15).getDouble()), static_cast<float>(row.getColumn(12).getDouble()),
                  static_cast<float>(row.getColumn(13).getDouble()), static_cast<float>(row.getColumn(14).getDouble()));
    c.model = libraries::model_column(row, 16, "prefab_cases");
    return c;
}

std::vector<libraries::Prefab> load_prefabs(SQLite::Database& db, std::int64_t library_id) {
    std::vector<libraries::Prefab> out;
    SQLite::Statement list(db, "SELECT position,name,description FROM prefabs WHERE library_id=? ORDER BY position");
    list.bind(1, library_id);
    SQLite::Statement cases(db,
                            "SELECT name,category,width,depth,height,colour,start_tipped,tipped,casters,x,y,z,qx,qy,"
                            "qz,qw,model FROM prefab_cases WHERE library_id=? AND prefab_position=? ORDER BY position");
    while (list.executeStep()) {
        libraries::Prefab prefab;
        const std::int64_t position = list.getColumn(0).getInt64();
        prefab.name = list.getColumn(1).getString();
        prefab.description = list.getColumn(2).getString();
        cases.reset();
        cases.clearBindings();
        cases.bind(1, library_id);
        cases.bind(2, position);
        while (cases.executeStep()) prefab.cases.push_back(prefab_case_row(cases));
        out.push_back(std::move(prefab));
    }
    return out;
}

}  // namespace prefabs
