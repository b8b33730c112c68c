// Colour images the GUI draws as textures (the logo). Program modules load
// an image and keep a shared handle; only the platform can make a GPU texture,
// so it uploads every new image between frames and writes the toolkit's
// texture id into the handle, and frees the texture once the last handle has
// gone. Headless runs upload nothing: the id stays null and widgets that draw
// a texture skip it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "engine/color_image.hpp"

namespace engine {

struct TextureOptions {
    bool linear = true;         // linear magnification and minification, else nearest
    bool clamp_to_edge = true;  // else repeat
};

struct Texture {
    std::string name;
    ColorImage image;
    TextureOptions options;
    ImTextureID id = nullptr;  // set by the platform once uploaded
};
using TextureHandle = std::shared_ptr<Texture>;

class Textures {
public:
    // Registers an image for upload; the texture lives as long as a handle does.
    TextureHandle load(std::string name, ColorImage image, TextureOptions options = {});
    // How many images were ever loaded.
    std::uint64_t loads() const { return loads_; }

    // For the platform, between frames: `upload` makes the texture of every
    // live image that has none yet and returns its id; `release` frees the id
    // of every texture whose last handle has gone.
    void sync(const std::function<ImTextureID(const Texture&)>& upload,
              const std::function<void(ImTextureID)>& release);
    // Frees every uploaded texture (before the platform's GPU context goes);
    // live handles keep their images but lose their ids.
    void release_all(const std::function<void(ImTextureID)>& release);

private:
    struct Entry {
        std::weak_ptr<Texture> texture;
        ImTextureID id = nullptr;
    };
    std::vector<Entry> entries_;
    std::uint64_t loads_ = 0;
};

}  // namespace engine
