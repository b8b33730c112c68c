// The user's preferences that outlive a run: units, the default truck and
// library for new documents, the drawing defaults and the view flags.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "case_.hpp"
#include "drawing.hpp"

namespace libraries {
struct Libraries;
}
namespace view {
struct ViewSettings;
}

namespace settings {

enum class SettingsSection { General, NewFiles, Export, View };

struct Settings {
    bool imperial = false;
    case_::TruckSize truck{2.472f, 13.58f, 2.936f};
    std::string library;  // empty: "Last used"
    drawing::PageSize page = drawing::PageSize::A3;
    drawing::DrawingScale scale = drawing::DrawingScale::EasyRead;
    bool labels = true;
    float split = 0.15f;
    std::array<bool, 5> views{false, true, true, false, false};
    std::string saved_text;
    std::optional<std::string> error;
    bool open = false;
    SettingsSection section = SettingsSection::General;
    std::optional<std::filesystem::path> path;  // "Haulvane/settings.json" under the roaming folder
};

Settings load_settings(const std::optional<std::filesystem::path>& roaming);
std::string serialize_settings(const Settings& settings);
void save_settings(Settings& settings, const view::ViewSettings& view);
void apply_default_truck(const Settings& settings, case_::CaseScene& scene);
void select_default_library(const Settings& settings, libraries::Libraries& libraries);

}  // namespace settings
