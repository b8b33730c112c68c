// The product logo.
#include "kit/branding.hpp"

#include <algorithm>
#include <memory>

#include <imgui.h>

#include "engine/gui_widgets.hpp"
#include "haulvane_data.hpp"

namespace branding {
namespace {

// Turns the compiled-in RGBA bytes into a picture for two uses: the window's icon and a texture
// kept in the GUI memory. Painting rounds the free area, places the logo in it, fetches the
// texture and draws it on the background layer, stopping early when the area is too small or the
// texture has no id.
constexpr engine::UiId kLogoCache = engine::ui_id("branding::logo_texture");

engine::ColorImage logo_image() { return to_color_image(haulvane_data::logo_rgba, kLogoSize, kLogoSize); }

}  // namespace

void set_app_icon(engine::World& world) {
    if (auto* window = world.try_resource<engine::Window>())
        window->icon = std::make_shared<const engine::ColorImage>(logo_image());
}

engine::ColorImage to_color_image(std::span<const unsigned char> rgba, int width, int height) {
    engine::ColorImage image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    const std::size_t bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4u;
    image.rgba.assign(bytes, 0);
    // Rounds down to whole pixels, so the alpha read at i + 3 stays in range: 10 bytes for a 2 by
    // 2 picture give min(16, 10) / 4 * 4 = 8, two pixels.
    const std::size_t available = std::min(bytes, rgba.size()) / 4u * 4u;
    for (std::size_t i = 0; i < available; i += 4) {
        if (rgba[i + 3] == 0) continue;
        std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(i), 4,
                    image.rgba.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return image;
}

engine::TextureHandle logo_texture(engine::GuiState& gui) {
    // An empty handle in the memory counts as a miss and is loaded again.
    if (auto* cached = gui.memory.get<engine::TextureHandle>(kLogoCache); cached && *cached) return *cached;
    engine::TextureHandle texture =
        gui.textures.load("Corvanel", logo_image(), {.linear = true, .clamp_to_edge = true});
    gui.memory.insert(kLogoCache, texture);
    return texture;
}

std::optional<engine::UiRect> logo_rect(const engine::UiRect& area) {
    // Written as a negated test so that a NaN side also yields no rectangle.
    if (!(area.width() >= kSmallestView && area.height() >= kSmallestView)) return std::nullopt;
    // An area ending at (800, 600) has an inset of 80, so the logo spans (720, 520) to (784, 584).
    const float inset = kEdgeDistance + kPaintedSize;
    return engine::UiRect{area.max_x - inset, area.max_y - inset, area.max_x - kEdgeDistance,
                          area.max_y - kEdgeDistance};
}

void paint_logo(engine::GuiState& gui) {
    const engine::UiRect area{engine::round_to_32nd(gui.available.min_x), engine::round_to_32nd(gui.available.min_y),
                              engine::round_to_32nd(gui.available.max_x), engine::round_to_32nd(gui.available.max_y)};
    const auto rect = logo_rect(area);
    if (!rect) return;
    const engine::TextureHandle texture = logo_texture(gui);
    if (!texture->id) return;  // not uploaded (yet, or ever when headless)
    ImDrawList* painter = engine::painter({engine::LayerKind::Background});
    painter->PushClipRect(ImVec2(area.min_x, area.min_y), ImVec2(area.max_x, area.max_y), true);
    // The toolkit blends unmultiplied colour, so a white tint at alpha 70
    // lets the picture through at 70/255 of its own alpha.
    painter->AddImage(texture->id, ImVec2(rect->min_x, rect->min_y), ImVec2(rect->max_x, rect->max_y),
                      ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), IM_COL32(255, 255, 255, kTintAlpha));
    // Both early returns come before the push, which keeps the clip stack balanced.
    painter->PopClipRect();
}

}  // namespace branding
