// Case libraries. The application database comes with the case-library work;
// until then the program starts with no database, as it would when the
// database cannot be opened.
#include "libraries.hpp"

namespace libraries {

Libraries load_libraries_at_start(const std::optional<std::filesystem::path>& database_path) {
    Libraries libs;
    if (!database_path) {
        libs.error = "Cannot locate the user app-data directory";
        return libs;
    }
    libs.database_path = *database_path;
    return libs;
}

void import_csv_dialog(engine::World&) {}
void save_on_exit(engine::World&) {}

}  // namespace libraries

namespace catalogue {
ParseResult parse_case_csv(std::string_view, bool) { return {}; }
std::string_view starter_case_csv() { return {}; }
}  // namespace catalogue
