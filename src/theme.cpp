// Reading the theme file and applying the effective palette.
#include "theme.hpp"

#include "file_io.hpp"

namespace theme {

// Turns the theme file's text into a mode and the mode into a dark or light choice. Unknown or
// blank text means System.
ThemeMode parse_theme_text(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return ThemeMode::System;
    // For " dark\n" first is 1 and the last match 4, so 4 characters remain.
    text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    if (text == "dark") return ThemeMode::Dark;
    if (text == "light") return ThemeMode::Light;
    return ThemeMode::System;
}

bool effective_dark(const Theme& theme) {
    switch (theme.mode) {
        case ThemeMode::Dark: return true;
        case ThemeMode::Light: return false;
        // An empty optional differs from Light, so an unknown system theme counts as dark.
        case ThemeMode::System: return theme.system_theme != SystemTheme::Light;
    }
    return true;
}

Theme read_theme(const std::optional<std::filesystem::path>& roaming) {
    Theme theme;
    if (roaming) {
        theme.path = *roaming / "Haulvane" / "theme";
        if (auto text = file_io::read_file(*theme.path)) theme.mode = parse_theme_text(*text);
    }
    // No system theme is known yet, so System starts dark, as in effective_dark.
    theme.dark = theme.mode != ThemeMode::Light;
    return theme;
}

void sync(engine::World&) {}

}  // namespace theme
