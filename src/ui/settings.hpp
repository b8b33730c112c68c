// The user's preferences that outlive a run: units, the default truck and
// library for new documents, the drawing defaults and the view flags, and the
// settings file "Haulvane/settings.json" under the roaming folder.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drawing/drawing.hpp"
#include "model/case_records.hpp"

namespace engine {
struct GuiState;
}
namespace libraries {
struct Libraries;
}
namespace theme {
struct Theme;
}
namespace view {
struct ViewSettings;
}

namespace settings {

enum class SettingsSection { General, NewFiles, Export, View };

inline constexpr float kDefaultSplit = 0.15f;
inline constexpr std::array<bool, 5> kDefaultViews{false, true, true, false, false};

struct Settings {
    bool imperial = false;                              // feet and inches instead of metres and millimetres
    case_::TruckSize truck = case_::kDefaultTruckSize;  // default truck of new documents, metres
    std::string library;                                // default case library; empty: "Last used"
    drawing::PageSize page = drawing::PageSize::A3;
    drawing::DrawingScale scale = drawing::DrawingScale::EasyRead;
    bool labels = true;                         // case labels in truck drawings
    float split = kDefaultSplit;                // layer split height of truck drawings, metres
    std::array<bool, 5> views = kDefaultViews;  // focus_truck, grid_lines, complex_models, wireframe, case_names
    std::string saved_text;                     // the settings text last read or written
    std::optional<std::string> error;           // last failed read or write
    bool open = false;                          // the Settings window is shown (never stored)
    SettingsSection section = SettingsSection::General;  // never stored
    std::optional<std::filesystem::path> path;           // the settings file; none without a roaming folder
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

// The per-frame persistence: publishes the imperial flag into the GUI memory,
// copies the view flags in, and writes the file when the text differs from
// the last saved one. A failed write keeps its message in `error` and is
// tried again on the next call.
void save_settings(engine::GuiState& gui, Settings& settings, const view::ViewSettings& view);

// Gives the first truck of a new document the default size.
void apply_default_truck(const Settings& settings, case_::CaseScene& scene);
// Makes the default case library current when one is named (index 0 when no
// library has that name); an empty name keeps the current one.
void select_default_library(const Settings& settings, libraries::Libraries& libraries);

// ---- the Settings window

struct SectionInfo {
    SettingsSection section;
    std::string_view name;         // sidebar text and page title
    std::string_view description;  // under the page title
};
inline constexpr std::array<SectionInfo, 4> kSections{{
    {SettingsSection::General, "General", "Make Corvanel feel at home."},
    {SettingsSection::NewFiles, "New files", "Start each project with your usual setup."},
    {SettingsSection::Export, "Export", "Choose how your PDF drawings start out."},
    {SettingsSection::View, "View", "Choose what you see while planning a load."},
}};

// Layout of the window, in points.
inline constexpr float kSidebarWidth = 168.0f;
inline constexpr float kSidebarGap = 24.0f;
inline constexpr float kSectionButtonWidth = 152.0f;
inline constexpr float kSectionButtonHeight = 40.0f;
inline constexpr float kMinPageWidth = 556.0f;
inline constexpr float kControlWidth = 232.0f;
inline constexpr float kControlHeight = 32.0f;
inline constexpr float kColumnGap = 24.0f;
inline constexpr float kRowGap = 12.0f;
inline constexpr float kRowHeight = 76.0f;

// The whole content of the modal "user_settings" for one frame: header with
// "Done", the section sidebar, the current section's page and the footer.
// `width` is the content width and `body_height` the height of the sidebar
// and the page. Every control writes straight into the value it edits;
// "Done" clears `settings.open`.
void settings_modal(engine::GuiState& gui, float width, float body_height, Settings& settings, view::ViewSettings& view,
                    theme::Theme& theme, const libraries::Libraries& libraries);

// The text of the Default truck combo box: the first preset of exactly this
// size, else "Custom truck".
std::string_view truck_preset_text(const case_::TruckSize& size);
// The text of the Default case library combo box.
std::string_view default_library_text(const Settings& settings);
// A default library is named but no case library has exactly that name.
bool default_library_missing(const Settings& settings, const libraries::Libraries& libraries);

}  // namespace settings
