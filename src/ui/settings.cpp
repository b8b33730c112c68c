// Reading and writing the settings file.
//
// Every field is read on its own: one bad value costs only that value, and a
// file with bad or extra values is left as it is on disk, because the last
// saved text is the text of what was read, not the file's bytes.
#include "ui/settings.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "kit/units_ui.hpp"
#include "library/libraries.hpp"
#include "model/truck_limits.hpp"
#include "scene/view.hpp"

namespace settings {
namespace {

using nlohmann::json;

constexpr const char* kReadError = "Could not read settings: ";
constexpr const char* kSaveError = "Could not save settings: ";

struct NotFound {};

struct ReadFailure {
    std::string description;
};

// Far beyond any settings file the program writes; a bigger one is not ours.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// The file's text; NotFound when it does not exist (also when a folder on
// the way is missing); a failure with the system's description otherwise,
// also for anything that is not a regular file of bounded size.
std::variant<std::string, NotFound, ReadFailure> read_text(const std::filesystem::path& path) {
    auto read = file_io::read_bounded(path, kMaxSettingsBytes);
    if (read.missing) return NotFound{};
    if (!read.text) return ReadFailure{std::move(read.error)};
    if (!utf8::valid(*read.text)) return ReadFailure{"stream did not contain valid UTF-8"};
    return std::move(*read.text);
}

// nlohmann prefixes its messages with "[json.exception.<kind>.<id>] "; the
// rest is the part a user can read, position included.
std::string parser_description(const json::exception& e) {
    std::string_view what = e.what();
    if (!what.empty() && what.front() == '[') {
        if (auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    return std::string(what);
}

// A JSON number as a finite float, or none. The range check comes before the
// narrowing conversion, which is undefined for doubles beyond float's range.
std::optional<float> finite_float(double d) {
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(d);
}

case_::TruckSize read_truck(const json& value) {
    if (!value.is_array() || value.size() != 3) return case_::kDefaultTruckSize;
    std::array<std::optional<float>, 3> v;
    for (std::size_t i = 0; i < 3; ++i) v[i] = value[i].is_number() ? finite_float(value[i].get<double>()) : 0.0f;
    if (!v[0] || !v[1] || !v[2]) return case_::kDefaultTruckSize;
    const case_::TruckSize truck{*v[0], *v[1], *v[2]};
    return truck_limits::size_fault(truck) ? case_::kDefaultTruckSize : truck;
}

float read_split(const json& value) {
    if (!value.is_number()) return kDefaultSplit;
    const double d = value.get<double>();
    if (!std::isfinite(d) || d < 0.0 || d > drawing::kMaxSplit) return kDefaultSplit;
    return static_cast<float>(d);
}

template <class Enum, std::size_t N>
Enum read_name(const json& value, const std::array<std::string_view, N>& names, Enum fallback) {
    if (!value.is_string()) return fallback;
    const auto& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<Enum>(i);
    return fallback;
}

template <std::size_t N>
std::string_view name_of(std::size_t index, const std::array<std::string_view, N>& names, std::size_t fallback) {
    return names[index < N ? index : fallback];
}

json number(float f) { return std::isfinite(f) ? json(static_cast<double>(f)) : json(nullptr); }

void fill_fields(Settings& s, const json& root) {
    if (!root.is_object()) return;
    auto field = [&](const char* key) -> const json& {
        static const json kMissing;
        auto it = root.find(key);
        return it == root.end() ? kMissing : *it;
    };
    if (const auto& v = field("imperial"); v.is_boolean()) s.imperial = v.get<bool>();
    s.truck = read_truck(field("truck"));
    if (const auto& v = field("library"); v.is_string()) s.library = v.get<std::string>();
    s.page = read_name(field("page"), drawing::kPageSizeNames, drawing::PageSize::A3);
    s.scale = read_name(field("scale"), drawing::kScaleNames, drawing::DrawingScale::EasyRead);
    if (const auto& v = field("labels"); v.is_boolean()) s.labels = v.get<bool>();
    s.split = read_split(field("split"));
    if (const auto& v = field("views"); v.is_array()) {
        for (std::size_t i = 0; i < s.views.size() && i < v.size(); ++i)
            if (v[i].is_boolean()) s.views[i] = v[i].get<bool>();
    }
}

}  // namespace

Settings parse_settings(std::string_view text) {
    Settings s;
    try {
        fill_fields(s, json::parse(text));
    } catch (const json::exception& e) {
        s = Settings{};
        s.error = kReadError + parser_description(e);
    }
    s.saved_text = serialize_settings(s);
    return s;
}

Settings load_settings(const std::optional<std::filesystem::path>& roaming) {
    if (!roaming) {
        Settings s;
        s.saved_text = serialize_settings(s);
        return s;
    }
    const auto path = *roaming / "Haulvane" / "settings.json";
    Settings s;
    auto read = read_text(path);
    if (auto* text = std::get_if<std::string>(&read)) {
        s = parse_settings(*text);
    } else {
        if (auto* failure = std::get_if<ReadFailure>(&read)) s.error = kReadError + failure->description;
        s.saved_text = serialize_settings(s);
    }
    s.path = path;
    return s;
}

std::string serialize_settings(const Settings& s) {
    // json objects keep their keys sorted, which is the file's key order.
    json root = json::object();
    root["imperial"] = s.imperial;
    root["labels"] = s.labels;
    root["library"] = s.library;
    root["page"] = name_of(static_cast<std::size_t>(s.page), drawing::kPageSizeNames, 1);
    root["scale"] = name_of(static_cast<std::size_t>(s.scale), drawing::kScaleNames, 0);
    root["split"] = number(s.split);
    root["truck"] = json::array({number(s.truck.width), number(s.truck.length), number(s.truck.height)});
    root["views"] = json::array();
    for (bool flag : s.views) root["views"].push_back(flag);
    // A library name that is not valid UTF-8 (it can only come from outside
    // this file) is written with replacement characters instead of throwing.
    return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

void save_settings(engine::GuiState& gui, Settings& s, const view::ViewSettings& view) {
    units::publish_imperial_flag(gui, s.imperial);
    s.views = {view.focus_truck, view.grid_lines, view.complex_models, view.wireframe, view.case_names};

    std::string text = serialize_settings(s);
    if (text == s.saved_text) return;

    if (!s.path) {
        s.error = std::string(kSaveError) + "Preferences directory unavailable";
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(s.path->parent_path(), ec);
    if (ec) {
        s.error = kSaveError + ec.message();
        return;
    }
    if (auto failure = file_io::replace_file(*s.path, text)) {
        s.error = kSaveError + *failure;
        return;
    }
    s.saved_text = std::move(text);
    s.error.reset();
}

void apply_default_truck(const Settings& settings, case_::CaseScene& scene) {
    if (scene.truck_set.trucks.empty()) return;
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
            libs.current = i;
            return;
        }
    }
}

}  // namespace settings
