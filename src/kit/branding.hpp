// The product logo: the compiled-in picture as a GUI texture, the faint mark
// painted in the corner of the 3D view, and the window icon.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/gui.hpp"
#include "engine/textures.hpp"
#include "engine/world.hpp"

namespace branding {

inline constexpr int kLogoSize = 64;            // pixels along each side
inline constexpr float kPaintedSize = 64.0f;    // points
inline constexpr float kEdgeDistance = 16.0f;   // from the view's right and bottom edges
inline constexpr float kSmallestView = 96.0f;   // narrower or lower views show no logo
inline constexpr std::uint8_t kTintAlpha = 70;  // of 255: about 27 % opacity

// Start-up system: gives the main window the logo as its icon.
void set_app_icon(engine::World& world);

// An RGBA picture as the GUI takes it: fully transparent pixels lose their
// colour, so that filtering cannot pull it into their opaque neighbours.
// Missing bytes count as transparent.
engine::ColorImage to_color_image(std::span<const unsigned char> rgba, int width, int height);

// The logo texture of this GUI context, loaded on the first call and shared
// afterwards.
engine::TextureHandle logo_texture(engine::GuiState& gui);

// Where the logo goes in a free central area; none when the area is too small.
std::optional<engine::UiRect> logo_rect(const engine::UiRect& area);

// Paints the logo faintly in the bottom-right corner of the free central
// area, under every window.
void paint_logo(engine::GuiState& gui);

}  // namespace branding
