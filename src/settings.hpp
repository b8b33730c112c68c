// The user's preferences that outlive a run: units, the default truck and
// library for new documents, the drawing defaults and the view flags, and the
// settings file "Haulvane/settings.json" under the roaming folder.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

inline constexpr case_::TruckSize kDefaultTruck{2.472f, 13.58f, 2.936f};
inline constexpr float kDefaultSplit = 0.15f;
inline constexpr std::array<bool, 5> kDefaultViews{false, true, true, false, false};

struct Settings {
    bool imperial = false;                     // feet and inches instead of metres and millimetres
    case_::TruckSize truck = kDefaultTruck;    // default truck of new documents, metres
    std::string library;                       // default case library; empty: "Last used"
    drawing::PageSize page = drawing::PageSize::A3;
    drawing::DrawingScale scale = drawing::DrawingScale::EasyRead;
    bool labels = true;                        // case labels in truck drawings
    float split = kDefaultSplit;               // layer split height of truck drawings, metres
    std::array<bool, 5> views = kDefaultViews;  // focus_truck, grid_lines, complex_models, wireframe, case_names
    std::string saved_text;                    // the settings text last read or written
    std::optional<std::string> error;          // last failed read or write
    bool open = false;                         // the Settings window is shown (never stored)
    SettingsSection section = SettingsSection::General;  // never stored
    std::optional<std::filesystem::path> path;  // the settings file; none without a roaming folder
};

// Reads the settings file under the roaming folder (none: defaults, no
// error). Never fails: problems end in defaults and an error text. The
// result's saved_text is its own serialized text, so nothing is written
// until a setting changes.
Settings load_settings(const std::optional<std::filesystem::path>& roaming);

// The stored fields taken from a settings text, field by field; a text that
// is not JSON gives the defaults and the error. saved_text is filled, path
// is left none.
Settings parse_settings(std::string_view text);

// One JSON object on one line, keys in alphabetical order, numbers as the
// single-precision values widened to double in shortest round-trip form.
std::string serialize_settings(const Settings& settings);

// The per-frame persistence: publishes the imperial flag into the current GUI
// context, copies the view flags in, and writes the file when the text differs
// from the last saved one. A failed write keeps its message in `error` and
// is tried again on the next call.
void save_settings(Settings& settings, const view::ViewSettings& view);

// Gives the first truck of a new document the default size.
void apply_default_truck(const Settings& settings, case_::CaseScene& scene);
// Makes the default case library current when one is named (index 0 when no
// library has that name); an empty name keeps the current one.
void select_default_library(const Settings& settings, libraries::Libraries& libraries);

}  // namespace settings
