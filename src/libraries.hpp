// Case libraries: the case templates and prefabs kept in the application
// database, and the last-stage systems that import and save them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "case_.hpp"
#include "engine/world.hpp"

namespace libraries {

struct Prefab {
    std::string name;
    std::string description;
    std::vector<case_::CaseRecord> cases;  // positions relative to the arrangement's minimum corner
};

struct CaseLibrary {
    std::string name;
    std::vector<case_::CaseRecord> cases;
    std::vector<Prefab> prefabs;
};

struct Libraries {
    std::vector<CaseLibrary> libraries;
    std::size_t current = 0;
    std::filesystem::path database_path;
    bool available = false;
    std::optional<std::string> error;
    bool import_csv_request = false;
};

// The application-database start-up.
Libraries load_libraries_at_start(const std::optional<std::filesystem::path>& database_path);

void import_csv_dialog(engine::World& world);
void save_on_exit(engine::World& world);

}  // namespace libraries

namespace catalogue {
// Parses a case-list CSV text; with `unique_names` every name must be unique and not empty.
struct ParseResult {
    std::vector<case_::CaseRecord> cases;
    std::optional<std::string> error;
};
ParseResult parse_case_csv(std::string_view text, bool unique_names);
// The compiled-in starter case list.
std::string_view starter_case_csv();
}  // namespace catalogue
