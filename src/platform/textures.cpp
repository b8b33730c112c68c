// GUI textures and the window icon.
#include "platform/textures.hpp"

#include <cstdint>

#include <SDL.h>
#include <epoxy/gl.h>

namespace platform {
namespace {

ImTextureID upload(const engine::Texture& texture) {
    const engine::ColorImage& image = texture.image;
    const auto bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4u;
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() < bytes) return nullptr;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const GLint filter = texture.options.linear ? GL_LINEAR : GL_NEAREST;
    const GLint wrap = texture.options.clamp_to_edge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // No mipmaps: the level count must say so, or the texture is incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The GUI blends in sRGB space, so the bytes go up as they are.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // ImGui carries the GL texture name in its pointer-sized texture id.
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(name));  // NOLINT(performance-no-int-to-ptr)
}

void release(ImTextureID id) {
    const auto name = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(id));
    glDeleteTextures(1, &name);
}

}  // namespace

void upload_gui_textures(engine::Textures& textures) { textures.sync(upload, release); }

void release_gui_textures(engine::Textures& textures) { textures.release_all(release); }

void set_window_icon(SDL_Window* window, const engine::ColorImage& image) {
    const auto bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4u;
    if (!window || image.width <= 0 || image.height <= 0 || image.rgba.size() < bytes) return;
    // SDL only reads the pixels while it copies them into the icon.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width, image.height, 32,
                                           image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace platform
