// The OpenGL renderer: uploads each distinct mesh once, then every frame draws
// the draw lists that engine::build_frame makes from the world.
//
// Colour: every colour in the render data is an sRGB value and is written to
// the framebuffer as it is. There is no linearisation anywhere and no
// GL_FRAMEBUFFER_SRGB, so lighting and blending work on sRGB values, the clear
// colour and material colours come out on screen exactly as given, and the GUI
// toolkit's colours, drawn the same way after us, are right too. Physically
// exact blending is not worth the mismatch with the GUI for a planning view of
// flat-coloured boxes.
#include "platform/renderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "engine/draw_list.hpp"
#include "engine/render.hpp"

namespace platform {
namespace {

constexpr const char* kMeshVertexShader = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
uniform mat4 u_model;
uniform mat4 u_view_projection;
uniform mat3 u_normal_matrix;
out vec3 v_normal;
void main() {
    v_normal = u_normal_matrix * a_normal;
    gl_Position = u_view_projection * (u_model * vec4(a_position, 1.0));
}
)";

// Lit: base × (ambient + Σ Lambert term per directional light), clamped.
constexpr const char* kMeshFragmentShader = R"(#version 330 core
in vec3 v_normal;
uniform vec4 u_colour;
uniform bool u_lit;
uniform bool u_double_sided;
uniform bool u_opaque;
uniform vec3 u_ambient;
uniform int u_light_count;
uniform vec3 u_light_direction[8];
uniform vec3 u_light_colour[8];
out vec4 o_colour;
void main() {
    vec3 rgb = u_colour.rgb;
    if (u_lit) {
        float len = length(v_normal);
        vec3 n = len > 0.0 ? v_normal / len : vec3(0.0);
        if (u_double_sided && !gl_FrontFacing) n = -n;
        vec3 light = u_ambient;
        for (int i = 0; i < u_light_count; ++i)
            light += u_light_colour[i] * max(dot(n, -u_light_direction[i]), 0.0);
        rgb = rgb * light;
    }
    o_colour = vec4(clamp(rgb, 0.0, 1.0), u_opaque ? 1.0 : clamp(u_colour.a, 0.0, 1.0));
}
)";

constexpr const char* kLineVertexShader = R"(#version 330 core
layout(location = 0) in vec4 a_clip;
layout(location = 1) in vec4 a_colour;
out vec4 v_colour;
void main() {
    v_colour = a_colour;
    gl_Position = a_clip;
}
)";

constexpr const char* kLineFragmentShader = R"(#version 330 core
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

static_assert(engine::kMaxDirectionalLights == 8, "the mesh shader's light arrays hold 8 lights");

std::string shader_log(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log;
}

std::string program_log(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log;
}

// The shaders are compiled into the program: one that does not build is a
// broken program, not a condition to recover from.
GLuint compile(GLenum kind, const char* source, const char* name) {
    GLuint shader = glCreateShader(kind);
    if (!shader) engine::broken_invariant("cannot create a GL shader");
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::fprintf(stderr, "haulvane: the %s shader does not compile:\n%s\n", name, shader_log(shader).c_str());
        engine::broken_invariant("a renderer shader does not compile");
    }
    return shader;
}

GLuint link(const char* vertex, const char* fragment, const char* name) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, name);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, name);
    GLuint program = glCreateProgram();
    if (!program) engine::broken_invariant("cannot create a GL program");
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::fprintf(stderr, "haulvane: the %s shaders do not link:\n%s\n", name, program_log(program).c_str());
        engine::broken_invariant("renderer shaders do not link");
    }
    return program;
}

// One uploaded mesh.
struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLsizei count = 0;
    std::optional<engine::Bounds> bounds;
};

GpuMesh upload(const engine::MeshData& data) {
    GpuMesh m;
    m.bounds = engine::mesh_bounds(data);
    const std::size_t n = engine::triangle_vertex_count(data);
    if (!m.bounds || n == 0) return m;
    std::vector<float> interleaved;
    interleaved.reserve(n * 6);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3& p = data.positions[i];
        const glm::vec3 normal = i < data.normals.size() ? data.normals[i] : glm::vec3(0.0f);
        interleaved.insert(interleaved.end(), {p.x, p.y, p.z, normal.x, normal.y, normal.z});
    }
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(n);
    return m;
}

void release(GpuMesh& m) {
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    m = GpuMesh{};
}

}  // namespace

struct RendererState {
    bool ready = false;

    GLuint mesh_program = 0;
    GLint u_model = -1, u_view_projection = -1, u_normal_matrix = -1, u_colour = -1, u_lit = -1,
          u_double_sided = -1, u_opaque = -1, u_ambient = -1, u_light_count = -1, u_light_direction = -1,
          u_light_colour = -1;

    GLuint line_program = 0;
    GLuint line_vao = 0, line_vbo = 0, line_ibo = 0;
    std::size_t line_index_capacity = 0;  // lines the index buffer covers

    engine::MeshCache<GpuMesh> meshes;
    engine::FrameLists frame;
    std::vector<GLenum> reported_errors;

    void init() {
        mesh_program = link(kMeshVertexShader, kMeshFragmentShader, "mesh");
        auto loc = [&](const char* name) { return glGetUniformLocation(mesh_program, name); };
        u_model = loc("u_model");
        u_view_projection = loc("u_view_projection");
        u_normal_matrix = loc("u_normal_matrix");
        u_colour = loc("u_colour");
        u_lit = loc("u_lit");
        u_double_sided = loc("u_double_sided");
        u_opaque = loc("u_opaque");
        u_ambient = loc("u_ambient");
        u_light_count = loc("u_light_count");
        u_light_direction = loc("u_light_direction");
        u_light_colour = loc("u_light_colour");

        line_program = link(kLineVertexShader, kLineFragmentShader, "line");
        glGenVertexArrays(1, &line_vao);
        glGenBuffers(1, &line_vbo);
        glGenBuffers(1, &line_ibo);
        glBindVertexArray(line_vao);
        glBindBuffer(GL_ARRAY_BUFFER, line_vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(engine::LineVertex),
                              reinterpret_cast<const void*>(offsetof(engine::LineVertex, clip)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(engine::LineVertex),
                              reinterpret_cast<const void*>(offsetof(engine::LineVertex, rgba)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, line_ibo);
        glBindVertexArray(0);
        ready = true;
    }

    void destroy() {
        if (!ready) return;
        meshes.clear(release);
        glDeleteBuffers(1, &line_ibo);
        glDeleteBuffers(1, &line_vbo);
        glDeleteVertexArrays(1, &line_vao);
        glDeleteProgram(line_program);
        glDeleteProgram(mesh_program);
        ready = false;
    }

    // The index buffer of the line quads: the same two triangles for every
    // four vertices, so it changes only when more lines than ever are drawn.
    // Expects the line VAO to be bound (the index buffer is part of it).
    void cover_lines(std::size_t lines) {
        if (lines <= line_index_capacity) return;
        std::size_t capacity = line_index_capacity ? line_index_capacity : 1024;
        while (capacity < lines) capacity *= 2;
        std::vector<std::uint32_t> indices;
        indices.reserve(capacity * 6);
        for (std::uint32_t i = 0; i < capacity; ++i) {
            const std::uint32_t v = 4 * i;
            indices.insert(indices.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        line_index_capacity = capacity;
    }

    void draw_meshes(const std::vector<engine::MeshDraw>& draws) {
        for (const auto& d : draws) {
            GpuMesh* gpu = meshes.find(d.mesh);
            if (!gpu || gpu->count == 0) continue;
            const glm::mat3 linear(d.model);
            // A mirroring transform turns the winding around; keep "front"
            // meaning the outside.
            glFrontFace(glm::determinant(linear) < 0.0f ? GL_CW : GL_CCW);
            if (d.material.cull_back_faces) {
                glEnable(GL_CULL_FACE);
            } else {
                glDisable(GL_CULL_FACE);
            }
            const glm::mat3 normal_matrix = glm::transpose(glm::inverse(linear));
            glUniformMatrix4fv(u_model, 1, GL_FALSE, glm::value_ptr(d.model));
            glUniformMatrix3fv(u_normal_matrix, 1, GL_FALSE, glm::value_ptr(normal_matrix));
            glUniform4fv(u_colour, 1, glm::value_ptr(d.material.base_colour));
            glUniform1i(u_lit, d.material.unlit ? 0 : 1);
            glUniform1i(u_double_sided, d.material.double_sided ? 1 : 0);
            glUniform1i(u_opaque, d.material.alpha_mode == engine::AlphaMode::Opaque ? 1 : 0);
            glBindVertexArray(gpu->vao);
            glDrawArrays(GL_TRIANGLES, 0, gpu->count);
        }
    }

    void draw_lines() {
        const std::size_t lines = frame.line_vertices.size() / 4;
        if (lines == 0) return;
        glUseProgram(line_program);
        glBindVertexArray(line_vao);
        cover_lines(lines);
        glBindBuffer(GL_ARRAY_BUFFER, line_vbo);
        // A fresh store every frame: the driver need not wait for last frame's draw.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame.line_vertices.size() * sizeof(engine::LineVertex)),
                     frame.line_vertices.data(), GL_STREAM_DRAW);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(lines * 6), GL_UNSIGNED_INT, nullptr);
    }

    // GL errors are reported once per kind, not every frame, and never stop
    // the program: a frame drawn wrong is better than no window.
    void report_errors() {
        for (int i = 0; i < 16; ++i) {
            const GLenum error = glGetError();
            if (error == GL_NO_ERROR) return;
            bool seen = false;
            for (GLenum e : reported_errors) seen = seen || e == error;
            if (seen) continue;
            reported_errors.push_back(error);
            std::fprintf(stderr, "haulvane: OpenGL error 0x%04x while drawing the 3D view\n",
                         static_cast<unsigned>(error));
        }
    }
};

Renderer::Renderer() : state_(std::make_unique<RendererState>()) {}
Renderer::~Renderer() { state_->destroy(); }

void Renderer::draw(engine::World& world, glm::ivec2 framebuffer_size) {
    RendererState& s = *state_;
    if (!s.ready) s.init();

    engine::build_frame(
        world, framebuffer_size,
        [&s](const engine::MeshHandle& handle) -> const engine::Bounds* {
            GpuMesh& gpu = s.meshes.find_or_make(handle, upload, release);
            return gpu.count > 0 && gpu.bounds ? &*gpu.bounds : nullptr;
        },
        s.frame);
    const engine::FrameLists& f = s.frame;

    glViewport(0, 0, framebuffer_size.x, framebuffer_size.y);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(f.clear.r, f.clear.g, f.clear.b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (f.camera) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

        glUseProgram(s.mesh_program);
        glUniformMatrix4fv(s.u_view_projection, 1, GL_FALSE, glm::value_ptr(f.camera->view_projection));
        glUniform3fv(s.u_ambient, 1, glm::value_ptr(f.ambient));
        std::array<glm::vec3, engine::kMaxDirectionalLights> directions{}, colours{};
        const std::size_t lights = std::min(f.lights.size(), directions.size());
        for (std::size_t i = 0; i < lights; ++i) {
            directions[i] = f.lights[i].direction;
            colours[i] = f.lights[i].colour;
        }
        glUniform1i(s.u_light_count, static_cast<GLint>(lights));
        glUniform3fv(s.u_light_direction, static_cast<GLsizei>(directions.size()), glm::value_ptr(directions[0]));
        glUniform3fv(s.u_light_colour, static_cast<GLsizei>(colours.size()), glm::value_ptr(colours[0]));

        glDisable(GL_BLEND);
        s.draw_meshes(f.opaque);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        s.draw_meshes(f.blended);
        glFrontFace(GL_CCW);
        s.draw_lines();
    }

    // Leave the state the GUI toolkit's renderer expects to find.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    glUseProgram(0);

    s.meshes.prune(release);
    s.report_errors();
}

}  // namespace platform
