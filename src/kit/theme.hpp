// The light, dark or system theme: the user's choice and its file
// "Haulvane/theme", the two palettes of the program, and the system that
// applies the effective one to the GUI and to the 3D view's clear colour.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/input.hpp"
#include "engine/world.hpp"

struct ImGuiStyle;

namespace theme {

enum class ThemeMode : std::uint8_t { System = 0, Light, Dark };
enum class SystemTheme { Light, Dark };

inline constexpr std::string_view kModeLabels[3] = {"System", "Light", "Dark"};

struct Theme {
    std::optional<std::filesystem::path> path;  // the theme file; none without a roaming folder
    std::optional<std::string> error;           // last failed save
    bool dark = true;                           // the effective palette is the dark one
    ThemeMode mode = ThemeMode::System;         // the user's choice
    std::optional<SystemTheme> system_theme;    // the system's appearance, once reported
};

// sRGB colour, opaque unless alpha says otherwise.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgb&) const = default;
};
struct Stroke {
    float width = 0.0f;
    Rgb colour;
};
struct WidgetVisuals {
    Rgb fill;
    Rgb weak_fill;
    Stroke background;
    Stroke foreground;
    float rounding = 0.0f;
    float expansion = 0.0f;
};
struct Shadow {
    float offset_x = 0.0f, offset_y = 0.0f, blur = 0.0f, spread = 0.0f;
    Rgb colour;
};

// One of the program's two palettes, by the roles of the GUI's visuals.
struct Palette {
    bool dark = true;
    Rgb text;
    Rgb weak_text;
    Rgb accent;
    Rgb text_edit_background;
    Stroke text_cursor;
    WidgetVisuals noninteractive, inactive, hovered, active, open;
    Rgb selection_fill;
    Stroke selection_stroke;
    Rgb link;
    Rgb faint_background;
    Rgb extreme_background;
    Rgb code_background;
    Rgb warning;
    Rgb error;
    Rgb window_fill;
    Stroke window_stroke;
    Rgb panel_fill;
    Shadow window_shadow;
    Shadow popup_shadow;
    float window_rounding = 6.0f;
    float menu_rounding = 6.0f;
    Rgb clear_colour;  // background of the 3D view
};

const Palette& palette(bool dark);

// Replaces the colours, corner radii and stroke widths of `style` by the
// palette's; spacing and sizes stay as they are.
void apply_palette(const Palette& palette, ImGuiStyle& style);

// The mode a theme file's text stands for: trimmed, then exactly "dark" or
// "light"; anything else System.
ThemeMode parse_theme_text(std::string_view text);
// Builds Theme from the theme file under the roaming folder (none: no path).
Theme read_theme(const std::optional<std::filesystem::path>& roaming);
// Dark and Light are what they say; System is dark unless the system is
// known to be light.
bool effective_dark(const Theme& theme);
// Writes the mode to the theme file; the outcome is left in `error`.
void save_theme(Theme& theme);

// The body of the View menu's "Theme" submenu.
void theme_menu(Theme& theme);

// Local state of `sync`.
struct SyncLocal {
    std::optional<bool> applied;  // the dark flag last applied
    engine::MessageReader<engine::WindowThemeChanged> changes;
};

// UI-pass system, first in the chain: follows the system's appearance,
// computes the effective dark flag and applies its palette once per change.
void sync(engine::World& world, SyncLocal& local);

}  // namespace theme
