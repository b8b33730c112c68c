// The OpenGL renderer.
#include "platform/renderer.hpp"

#include <epoxy/gl.h>

#include "engine/render.hpp"

namespace platform {

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::draw(engine::World& world, glm::ivec2 framebuffer_size) {
    glViewport(0, 0, framebuffer_size.x, framebuffer_size.y);
    glm::vec3 clear{0.1f};
    if (auto* c = world.try_resource<engine::ClearColour>()) clear = c->srgb;
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace platform
