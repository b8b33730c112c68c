// The prefab tables of the application database.
#include "library/prefabs.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "library/libraries.hpp"
#include "model/models.hpp"

namespace prefabs {

namespace {

// Creates the two prefab tables and reads one library's prefabs back as records. load_prefabs
// steps through the prefab rows and, for each, binds its position to one reused case query whose
// rows prefab_case_row converts. Values are read through StoredRow, and a RefusedValue caught on
// the way is rethrown with words that name the prefab and case. The table text below has no model
// column although the case query selects it, so create_prefab_tables has to run before
// load_prefabs.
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
    // IF NOT EXISTS leaves an existing table as it is, so the model column is handled by this
    // separate step. It returns its error, which is turned into the exception type that db.exec
    // throws too.
    if (auto error = models::upgrade_model_column(db, "prefab_cases"))
        throw SQLite::Exception(error->message, error->code);
}

// The numbers are places in load_prefabs' SELECT list, so both must change together: 0 is the
// name, case_kind starts at 1 (category, sizes, colour), 6 to 8 are the flags, 9 to 11 the
// position, 12 to 15 the quaternion, 16 the model and 17 to 19 the key.
case_::CaseRecord prefab_case_row(SQLite::Statement& row) {
    const libraries::StoredRow stored(row, "prefab_cases", {17, 18, 19});
    case_::CaseRecord c = case_::default_case_record();
    // The table has no columns for group or selection, so both are cleared explicitly.
    c.group.reset();
    c.selected = false;
    c.preset_name = stored.optional_text(0);
    stored.case_kind(1, c);
    c.start_tipped = stored.flag(6);
    c.tipped = stored.flag(7);
    c.casters = stored.flag(8);
    // Within the limits a project holds its cases to: placed from the
    // catalogue, a prefab case beyond them would make every save fail.
    c.position = {stored.coordinate(9), stored.coordinate(10), stored.coordinate(11)};
    c.rotation = stored.rotation(12);
    c.model = stored.model(16);
    return c;
}

// A refused value ends the whole load with an exception; no partial list is returned. A library
// without prefabs gives an empty list.
std::vector<libraries::Prefab> load_prefabs(SQLite::Database& db, std::int64_t library_id) {
    std::vector<libraries::Prefab> out;
    SQLite::Statement list(
        db, "SELECT position,name,description,library_id FROM prefabs WHERE library_id=? ORDER BY position");
    list.bind(1, library_id);
    const libraries::StoredRow prefab_row(list, "prefabs", {3, 0});
    SQLite::Statement cases(db,
                            "SELECT name,category,width,depth,height,colour,start_tipped,tipped,casters,x,y,z,qx,qy,"
                            "qz,qw,model,library_id,prefab_position,position FROM prefab_cases WHERE library_id=? AND "
                            "prefab_position=? ORDER BY position");
    while (list.executeStep()) {
        libraries::Prefab prefab;
        // A refusal names the prefab and its case as the user knows them:
        // by name where there is one (a prefab's cases may share one, or
        // have none), else by their place in the list.
        const auto name = list.getColumn(1);
        // The name is read straight from the column, so the label exists before any checked read
        // can fail. The number counts prefabs already loaded, not the stored position: with two in
        // the list, the next is "prefab number 3".
        const std::string prefab_words = name.isText() ? "prefab " + libraries::shown_name(name.getString())
                                                       : "prefab number " + std::to_string(out.size() + 1);
        std::int64_t position = 0;
        try {
            position = prefab_row.integer(0);
            prefab.name = prefab_row.text(1);
            prefab.description = prefab_row.text(2);
        } catch (const libraries::RefusedValue& e) {
            throw libraries::RefusedValue(name.isText() ? "the " + prefab_words : prefab_words, e.problem);
        }
        // SQLite rejects new bindings on a statement that has been stepped and not reset, so the
        // reset comes first.
        cases.reset();
        cases.clearBindings();
        cases.bind(1, library_id);
        cases.bind(2, position);
        while (cases.executeStep()) {
            try {
                prefab.cases.push_back(prefab_case_row(cases));
            } catch (const libraries::RefusedValue& e) {
                const auto case_name = cases.getColumn(0);
                // The refused case was never appended, so the size plus one is its own place:
                // after four good cases it is number 5.
                const std::string number = std::to_string(prefab.cases.size() + 1);
                throw libraries::RefusedValue(
                    prefab_words + ", " +
                        (case_name.isText()
                             ? "the case " + libraries::shown_name(case_name.getString()) + " (number " + number + ")"
                             : "case number " + number),
                    e.problem);
            }
        }
        out.push_back(std::move(prefab));
    }
    return out;
}

}  // namespace prefabs
