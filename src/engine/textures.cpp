// The texture registry between the GUI and the platform.
#include "engine/textures.hpp"

#include <algorithm>
#include <utility>

namespace engine {

TextureHandle Textures::load(std::string name, ColorImage image, TextureOptions options) {
    auto texture = std::make_shared<Texture>();
    texture->name = std::move(name);
    texture->image = std::move(image);
    texture->options = options;
    // The registry keeps only a weak reference, so the returned handle alone keeps the image
    // alive. A handle dropped before the next sync is never uploaded.
    entries_.push_back({texture, nullptr});
    ++loads_;
    return texture;
}

void Textures::sync(const std::function<ImTextureID(const Texture&)>& upload,
                    const std::function<void(ImTextureID)>& release) {
    for (Entry& e : entries_) {
        if (auto texture = e.texture.lock()) {
            // A null id marks an entry as not uploaded, so an upload that returns null is tried
            // again at the next sync.
            if (!e.id) {
                e.id = upload(*texture);
                texture->id = e.id;
            }
        } else if (e.id) {
            release(e.id);
            // Clearing the id lets the erase below drop this entry, so the texture is released
            // once.
            e.id = nullptr;
        }
    }
    std::erase_if(entries_, [](const Entry& e) { return !e.id && e.texture.expired(); });
}

void Textures::release_all(const std::function<void(ImTextureID)>& release) {
    for (Entry& e : entries_) {
        if (e.id) release(e.id);
        // Live entries stay registered without an id, so a later sync uploads them again.
        e.id = nullptr;
        if (auto texture = e.texture.lock()) texture->id = nullptr;
    }
    std::erase_if(entries_, [](const Entry& e) { return e.texture.expired(); });
}

}  // namespace engine
