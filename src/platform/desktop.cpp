/*
 * Draws SVG bytes into an off-screen Cairo image with librsvg and converts the pixels to the
 * toolkit's format, and hands web addresses to the desktop through GIO. The two classes share no
 * state, and each call releases the library objects it made before it returns. Failures come back
 * as an empty image or false, with the GError freed and its message dropped.
 */
#include "platform/desktop.hpp"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

namespace platform {

std::optional<engine::ColorImage> RsvgRasteriser::rasterise(std::span<const unsigned char> svg, int width, int height) {
    if (width <= 0 || height <= 0 || svg.empty()) return std::nullopt;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(svg.data(), svg.size(), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return std::nullopt;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    // The document is scaled to fit the viewport, keeping its proportions. The error pointer is
    // still null here, as GLib requires, because a failed load has already returned.
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) != FALSE;
    if (error) g_error_free(error);
    cairo_destroy(cr);
    g_object_unref(handle);
    std::optional<engine::ColorImage> image;
    if (drawn) {
        // Cairo may hold back drawing until a flush, so the pixels must not be read before it.
        cairo_surface_flush(surface);
        image.emplace();
        image->width = width;
        image->height = height;
        image->rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // Cairo keeps premultiplied native-endian ARGB words; the toolkit
        // blends straight RGBA bytes.
        for (int y = 0; y < height; ++y) {
            // Rows are found by stride, which may be larger than width * 4; the output rows are
            // packed without gaps.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = row[x];
                const unsigned a = p >> 24;
                // Divides the alpha back out, rounding to nearest: c = 64 with a = 128 gives
                // (16320 + 64) / 128 = 128. Alpha 0 gives 0 and avoids dividing by zero.
                auto straight = [a](unsigned c) { return static_cast<std::uint8_t>(a ? (c * 255u + a / 2u) / a : 0u); };
                std::uint8_t* out = &image->rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                  static_cast<std::size_t>(x)) *
                                                 4u];
                out[0] = straight((p >> 16) & 0xFFu);
                out[1] = straight((p >> 8) & 0xFFu);
                out[2] = straight(p & 0xFFu);
                out[3] = static_cast<std::uint8_t>(a);
            }
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

bool DesktopUriOpener::open_uri(const std::string& uri) {
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error) != FALSE;
    if (error) g_error_free(error);
    return opened;
}

}  // namespace platform
