// The prefab tables of the application database: creating them and loading
// a library's prefabs with their cases.
#pragma once

#include <cstdint>
#include <vector>

#include "model/case_records.hpp"
#include "model/prefab_records.hpp"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace prefabs {

// Creates the prefabs and prefab_cases tables when missing and brings the
// model column of prefab_cases up to date. Throws SQLite::Exception.
void create_prefab_tables(SQLite::Database& db);

// The prefabs of one library in position order, each with its cases.
// Throws SQLite::Exception, and libraries::RefusedValue for a stored value
// the records cannot hold.
std::vector<libraries::Prefab> load_prefabs(SQLite::Database& db, std::int64_t library_id);

// One row of the prefab-case query as a case (its last three columns are
// the row's key: library_id, prefab_position, position).
case_::CaseRecord prefab_case_row(SQLite::Statement& row);

}  // namespace prefabs
