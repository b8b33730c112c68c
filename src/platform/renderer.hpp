// Draws the engine's render data with OpenGL 3.3 core. Nothing outside the
// platform layer touches GL.
#pragma once

#include <memory>

#include <glm/vec2.hpp>

#include "engine/world.hpp"

namespace platform {

struct RendererState;

class Renderer {
public:
    // Needs no GL context; the GL objects are made on the first draw, with
    // the context that is current then.
    Renderer();
    // Frees the GL objects: the context they were made in must be current.
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws one frame of the world's render data into the current framebuffer:
    // the clear colour, the meshes, then the lines. Leaves depth test, culling
    // and blending off for the GUI toolkit's renderer that follows.
    void draw(engine::World& world, glm::ivec2 framebuffer_size);

private:
    std::unique_ptr<RendererState> state_;
};

}  // namespace platform
