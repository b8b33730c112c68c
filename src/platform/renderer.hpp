// Draws the engine's render data with OpenGL 3.3 core. Nothing outside the
// platform layer touches GL.
#pragma once

#include <glm/vec2.hpp>

#include "engine/world.hpp"

namespace platform {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws one frame of the world's render data into the current framebuffer.
    void draw(engine::World& world, glm::ivec2 framebuffer_size);
};

}  // namespace platform
