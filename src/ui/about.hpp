// The About window: the product, its version, its maker's logo linking to
// the maker's site, and the platform the program was built for.
#pragma once

#include <string>
#include <string_view>

#include "engine/gui.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/services.hpp"

namespace about {

inline constexpr std::string_view kMakerName = "Quen Marsh";
// The maker's web site, opened by a click on the logo.
inline constexpr std::string_view kMakerSiteUri = "https://example.com/";
inline constexpr std::string_view kVersionText = "Version 0.1.0";
inline constexpr std::string_view kLogoUri = "bytes://quen-marsh-logo.svg";
inline constexpr float kLogoWidth = 141.0f;  // three tenths of the 470 × 243 picture
inline constexpr float kLogoHeight = 72.9f;
inline constexpr float kContentWidth = 400.0f;

// The short names of the operating system and processor the program was built for.
std::string_view operating_system_word();
std::string_view architecture_word();
// "Platform: linux / x86_64".
std::string platform_text();

// The modal's frame: the usual one with an inner margin of 32 points.
engine::ModalDesc about_window_frame(engine::GuiState& gui);
// The content; "Close" clears `about_open`, a click on the logo hands the
// maker's site to `uris` (when there is one).
void about_window(engine::GuiState& gui, engine::SvgRasteriser* svg, engine::UriOpener* uris, bool& about_open);
// Shows the window while `about_open` is set; Escape and the backdrop close it.
void about_window_host(engine::GuiState& gui, const engine::Services* services, bool& about_open);

}  // namespace about
