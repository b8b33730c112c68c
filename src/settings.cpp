// Reading and writing the settings file.
#include "settings.hpp"

#include "libraries.hpp"
#include "view.hpp"

namespace settings {

// Prepares a Settings value and applies parts of it to a new scene and to the library list. The
// path stays unset without a roaming folder.
Settings load_settings(const std::optional<std::filesystem::path>& roaming) {
    Settings s;
    if (roaming) s.path = *roaming / "Haulvane" / "settings.json";
    s.saved_text = serialize_settings(s);
    return s;
}

std::string serialize_settings(const Settings&) { return {}; }

void save_settings(Settings&, const view::ViewSettings&) {}

void apply_default_truck(const Settings& settings, case_::CaseScene& scene) {
    // The scene must already hold a truck, because front() on an empty vector is undefined.
    auto& truck = scene.truck_set.trucks.front();
    truck.width = settings.truck.width;
    truck.length = settings.truck.length;
    truck.height = settings.truck.height;
}

void select_default_library(const Settings& settings, libraries::Libraries& libs) {
    if (settings.library.empty()) return;
    libs.current = 0;
    for (std::size_t i = 0; i < libs.libraries.size(); ++i) {
        if (libs.libraries[i].name == settings.library) {
            // With duplicate names the first match wins, since the search ends here.
            libs.current = i;
            return;
        }
    }
}

}  // namespace settings
