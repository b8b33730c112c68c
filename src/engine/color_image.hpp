// A colour image in memory, as the GUI's textures, the window icon and the
// SVG rasteriser hand it around. It is plain pixels and knows nothing of
// the toolkit, so the service interfaces can name it without pulling the
// GUI in.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// Rows from top to bottom, pixels left to right, 4 bytes each: red, green,
// blue and alpha, sRGB with unmultiplied alpha (what the toolkit's renderer
// blends).
struct ColorImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace engine
