// The desktop's services: SVG images through librsvg and web addresses
// through the desktop's default handler.
#pragma once

#include "engine/services.hpp"

namespace platform {

class RsvgRasteriser final : public engine::SvgRasteriser {
public:
    std::optional<engine::ColorImage> rasterise(std::span<const unsigned char> svg, int width, int height) override;
};

class DesktopUriOpener final : public engine::UriOpener {
public:
    bool open_uri(const std::string& uri) override;
};

}  // namespace platform
