// The light, dark or system theme: the user's choice, its file and the
// palette applied to the GUI and the 3D view.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/world.hpp"

namespace theme {

enum class ThemeMode : std::uint8_t { System = 0, Light, Dark };
enum class SystemTheme { Light, Dark };

struct Theme {
    std::optional<std::filesystem::path> path;
    std::optional<std::string> error;
    bool dark = true;
    ThemeMode mode = ThemeMode::System;
    std::optional<SystemTheme> system_theme;
};

// The mode a theme file's text stands for.
ThemeMode parse_theme_text(std::string_view text);
// Builds Theme from the theme file under the roaming folder (none: no path).
Theme read_theme(const std::optional<std::filesystem::path>& roaming);
bool effective_dark(const Theme& theme);

// UI-pass system, first in the chain.
void sync(engine::World& world);

}  // namespace theme
