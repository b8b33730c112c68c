// Font files by family name, through fontconfig, so the program finds its
// fonts wherever the system keeps them.
#pragma once

#include <optional>
#include <string>

namespace engine {

inline constexpr const char* kProportionalFamily = "DejaVu Sans";
inline constexpr const char* kMonospaceFamily = "DejaVu Sans Mono";

// The file of the regular face of `family`; none when the family is not
// installed (fontconfig's nearest other family does not count).
std::optional<std::string> find_font_file(const std::string& family);
// The first of the program's font families that is not installed; none when
// all are.
std::optional<std::string> missing_font_family();

}  // namespace engine
