// The OpenGL renderer: uploads each distinct mesh and each retained line block
// once (a block again only where it changed), then every frame draws the draw
// lists that engine::build_frame makes from the world. Lines are expanded into
// screen-space quads by the vertex shader, one instance per line.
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
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "engine/draw_list.hpp"
#include "engine/render.hpp"

namespace platform {
namespace {

// One instance per drawn entity: its model matrix, the normal matrix made
// from it on the CPU, and its material's base colour.
constexpr const char* kMeshVertexShader = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in mat4 a_model;
layout(location = 6) in mat3 a_normal_matrix;
layout(location = 9) in vec4 a_colour;
uniform mat4 u_view_projection;
out vec3 v_normal;
flat out vec4 v_colour;
void main() {
    v_normal = a_normal_matrix * a_normal;
    v_colour = a_colour;
    gl_Position = u_view_projection * (a_model * vec4(a_position, 1.0));
}
)";

// Lit: base × (ambient + Σ Lambert term per directional light), clamped.
constexpr const char* kMeshFragmentShader = R"(#version 330 core
in vec3 v_normal;
flat in vec4 v_colour;
uniform bool u_lit;
uniform bool u_double_sided;
uniform bool u_opaque;
uniform vec3 u_ambient;
uniform int u_light_count;
uniform vec3 u_light_direction[8];
uniform vec3 u_light_colour[8];
out vec4 o_colour;
void main() {
    vec3 rgb = v_colour.rgb;
    if (u_lit) {
        float len = length(v_normal);
        vec3 n = len > 0.0 ? v_normal / len : vec3(0.0);
        if (u_double_sided && !gl_FrontFacing) n = -n;
        vec3 light = u_ambient;
        for (int i = 0; i < u_light_count; ++i)
            light += u_light_colour[i] * max(dot(n, -u_light_direction[i]), 0.0);
        rgb = rgb * light;
    }
    o_colour = vec4(clamp(rgb, 0.0, 1.0), u_opaque ? 1.0 : clamp(v_colour.a, 0.0, 1.0));
}
)";

// One instance per line, both ends and the colour as instance attributes;
// the four vertices of its quad (start −, start +, end −, end +, a triangle
// strip) are made here from gl_VertexID. The arithmetic is that of
// engine::expand_line, which documents it: cut behind the eye, square caps
// by extending the segment in clip space, an end-on line as a square, then
// the group's depth bias. A line with a coordinate that is not finite, or
// wholly behind the eye, gets its quad outside the clip volume.
constexpr const char* kLineVertexShader = R"(#version 330 core
layout(location = 0) in vec3 a_start;
layout(location = 1) in vec3 a_end;
layout(location = 2) in vec4 a_colour;  // 8-bit sRGB, normalised
uniform mat4 u_view_projection;
uniform vec2 u_half_framebuffer;
uniform float u_half_width;
uniform float u_depth_bias;
out vec4 v_colour;
const float kMinW = 1e-5;
const float kMinScreenLength = 1e-4;
bool finite4(vec4 v) { return !any(isnan(v)) && !any(isinf(v)); }
vec2 screen(vec4 c) { return c.xy / c.w * u_half_framebuffer; }
vec4 biased(vec4 c) {
    float bias = clamp(u_depth_bias, -1.0, 1.0);
    if (bias < 0.0) c.z += bias * (c.z + c.w);
    else if (bias > 0.0) c.z += bias * (c.w - c.z);
    return c;
}
void main() {
    v_colour = a_colour;
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    vec4 a = u_view_projection * vec4(a_start, 1.0);
    vec4 b = u_view_projection * vec4(a_end, 1.0);
    if (!finite4(a) || !finite4(b)) return;
    if (a.w < kMinW && b.w < kMinW) return;
    if (a.w < kMinW) {
        a += (b - a) * ((kMinW - a.w) / (b.w - a.w));
    } else if (b.w < kMinW) {
        b += (a - b) * ((kMinW - b.w) / (a.w - b.w));
    }
    vec2 sa = screen(a);
    vec2 sb = screen(b);
    float len = length(sb - sa);
    float half_width = u_half_width;
    vec4 ca = a;
    vec4 cb = b;
    vec2 pa, pb, along;
    if (len > kMinScreenLength) {
        along = (sb - sa) / len;
        float extend = half_width / len;
        vec4 e = a + (a - b) * extend;
        if (e.w >= kMinW) ca = e;
        e = b + (b - a) * extend;
        if (e.w >= kMinW) cb = e;
        pa = screen(ca);
        pb = screen(cb);
    } else {
        along = vec2(1.0, 0.0);
        if (b.z / b.w < a.z / a.w) ca = b;
        cb = ca;
        pa = sa - along * half_width;
        pb = sa + along * half_width;
    }
    vec2 across = vec2(-along.y, along.x);
    bool at_end = gl_VertexID >= 2;
    float side = (gl_VertexID == 0 || gl_VertexID == 2) ? -1.0 : 1.0;
    vec4 end = biased(at_end ? cb : ca);
    vec2 at = (at_end ? pb : pa) + across * (half_width * side);
    gl_Position = vec4(at / u_half_framebuffer * end.w, end.z, end.w);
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

// What the mesh shader takes per instance.
struct MeshInstance {
    glm::mat4 model;
    glm::mat3 normal_matrix;
    glm::vec4 colour;
};
static_assert(sizeof(MeshInstance) == 116, "mesh instances are uploaded as they are");

// OpenGL takes an offset into the bound buffer in the place of a pointer.
const void* buffer_offset(std::size_t bytes) {
    return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr)
}

// Points a mesh VAO's instance attributes at the instances in `vbo` from
// instance `first` on.
void point_mesh_instances(GLuint vbo, std::size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t base = first * sizeof(MeshInstance);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                              buffer_offset(base + offsetof(MeshInstance, model) + c * sizeof(glm::vec4)));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                              buffer_offset(base + offsetof(MeshInstance, normal_matrix) + c * sizeof(glm::vec3)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          buffer_offset(base + offsetof(MeshInstance, colour)));
}

// One uploaded mesh, shared by every mesh handle of equal content (the
// surfaces of equal trucks, say, each hold their own MeshData), drawn as
// instances of one upload.
struct GpuBuffers {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLsizei count = 0;
    std::optional<engine::Bounds> bounds;
    std::weak_ptr<const engine::MeshData> sample;  // data to compare new content with
    std::size_t hash = 0;
    std::size_t users = 0;
};

// A handle's share of an upload.
struct GpuMesh {
    GpuBuffers* buffers = nullptr;
};

std::size_t content_hash(const engine::MeshData& data) {
    auto bytes = [](const std::vector<glm::vec3>& v) {
        return std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(glm::vec3));
    };
    return std::hash<std::string_view>{}(bytes(data.positions)) * 31u ^
           std::hash<std::string_view>{}(bytes(data.normals));
}

void upload_buffers(const engine::MeshData& data, GpuBuffers& m) {
    m.bounds = engine::mesh_bounds(data);
    const std::size_t n = engine::triangle_vertex_count(data);
    if (!m.bounds || n == 0) return;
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
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), buffer_offset(3 * sizeof(float)));
    for (GLuint attribute = 2; attribute <= 9; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribDivisor(attribute, 1);
    }
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(n);
}

// The uploads by content.
class MeshUploads {
public:
    GpuMesh share(const engine::MeshHandle& handle) {
        const engine::MeshData& data = *handle;
        const std::size_t hash = content_hash(data);
        auto [from, to] = by_hash_.equal_range(hash);
        for (auto it = from; it != to; ++it) {
            GpuBuffers* b = it->second;
            const engine::MeshHandle sample = b->sample.lock();
            if (sample && sample->positions == data.positions && sample->normals == data.normals) {
                ++b->users;
                return {b};
            }
        }
        auto owned = std::make_unique<GpuBuffers>();
        GpuBuffers* b = owned.get();
        upload_buffers(data, *b);
        b->sample = handle;
        b->hash = hash;
        b->users = 1;
        buffers_.emplace(b, std::move(owned));
        by_hash_.emplace(hash, b);
        return {b};
    }

    void drop(GpuMesh& m) {
        GpuBuffers* b = m.buffers;
        m.buffers = nullptr;
        if (!b || --b->users > 0) return;
        auto [from, to] = by_hash_.equal_range(b->hash);
        for (auto it = from; it != to; ++it) {
            if (it->second == b) {
                by_hash_.erase(it);
                break;
            }
        }
        if (b->vbo) glDeleteBuffers(1, &b->vbo);
        if (b->vao) glDeleteVertexArrays(1, &b->vao);
        buffers_.erase(b);
    }

private:
    std::unordered_map<GpuBuffers*, std::unique_ptr<GpuBuffers>> buffers_;
    std::unordered_multimap<std::size_t, GpuBuffers*> by_hash_;
};

// A line as the line shader takes it: both ends, and the colour as the 8-bit
// sRGB bytes engine::pack_rgba8 gives.
struct LineInstance {
    glm::vec3 a;
    glm::vec3 b;
    std::array<std::uint8_t, 4> rgba;
};
static_assert(sizeof(LineInstance) == 28, "line instances are uploaded as they are");

void to_instances(const engine::Line* lines, std::size_t count, std::vector<LineInstance>& out) {
    out.clear();
    out.reserve(count);
    // Neighbouring lines mostly share a colour (a case's outline is one).
    glm::vec4 last_colour(-1.0f);
    std::array<std::uint8_t, 4> last_rgba{};
    for (std::size_t i = 0; i < count; ++i) {
        if (lines[i].srgba != last_colour) {
            last_colour = lines[i].srgba;
            last_rgba = engine::pack_rgba8(last_colour);
        }
        out.push_back({lines[i].a, lines[i].b, last_rgba});
    }
}

// The GPU copy of a retained line block, refreshed when its version moves.
struct GpuLines {
    std::weak_ptr<const engine::LineBlock> owner;
    GLuint vbo = 0;
    std::uint64_t version = 0;
    std::size_t count = 0;
};

// Points the line VAO's three instance attributes at the instances in `vbo`
// from instance `first` on.
void point_line_attributes(GLuint vbo, std::size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t base = first * sizeof(LineInstance);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineInstance),
                          buffer_offset(base + offsetof(LineInstance, a)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(LineInstance),
                          buffer_offset(base + offsetof(LineInstance, b)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(LineInstance),
                          buffer_offset(base + offsetof(LineInstance, rgba)));
}

// A mirroring transform turns the winding around; the batch records it to
// keep "front" meaning the outside.
bool mirrors(const glm::mat4& model) { return glm::determinant(glm::mat3(model)) < 0.0f; }

// What draws of one mesh must share to go into one batch: the material
// apart from its colour, and the winding.
unsigned batch_kind(const engine::StandardMaterial& m, bool mirrored) {
    return (m.alpha_mode == engine::AlphaMode::Blend ? 1u : 0u) | (m.unlit ? 2u : 0u) | (m.double_sided ? 4u : 0u) |
           (m.cull_back_faces ? 8u : 0u) | (mirrored ? 16u : 0u);
}
unsigned batch_kind(const engine::MeshDraw& d) { return batch_kind(d.material, mirrors(d.model)); }

MeshInstance instance_of(const engine::MeshDraw& d) {
    const glm::mat3 linear(d.model);
    return {d.model, glm::transpose(glm::inverse(linear)), d.material.base_colour};
}

}  // namespace

struct RendererState {
    bool ready = false;

    GLuint mesh_program = 0;
    GLint u_view_projection = -1, u_lit = -1, u_double_sided = -1, u_opaque = -1, u_ambient = -1, u_light_count = -1,
          u_light_direction = -1, u_light_colour = -1;
    GLuint instance_vbo = 0;
    // This frame's mesh draws as instanced batches: entities of one mesh,
    // one material apart from the colour and one winding.
    struct Batch {
        const GpuBuffers* mesh = nullptr;
        engine::StandardMaterial material;  // its base colour unused
        bool mirrored = false;
        std::size_t first = 0;  // into `instances`, once laid out
        std::vector<MeshInstance> members;
        std::vector<std::size_t> draws;  // each member's draw: opaque ones first, then blended
    };
    std::vector<Batch> batches;
    std::size_t opaque_batches = 0;                            // the opaque ones come first
    std::unordered_map<std::uintptr_t, std::size_t> batch_of;  // opaque batches by mesh and kind
    std::vector<MeshInstance> instances;

    GLuint line_program = 0;
    GLint u_line_view_projection = -1, u_half_framebuffer = -1, u_half_width = -1, u_depth_bias = -1;
    GLuint line_vao = 0, line_vbo = 0;
    std::vector<engine::Line> immediate_lines;  // this frame's, gathered for one upload
    std::vector<LineInstance> staging;
    std::unordered_map<const engine::LineBlock*, GpuLines> line_blocks;

    MeshUploads uploads;
    engine::MeshCache<GpuMesh> meshes;
    // Moves whenever an entry of `meshes` is made or dropped, so that what
    // was resolved from it before is known to be stale.
    std::uint64_t mesh_generation = 0;
    // Last frame's mesh look-ups in call order: the world lists its meshes in
    // the same order frame after frame, so the n-th look-up is usually the
    // n-th of last frame and needs no search of the cache.
    struct Resolved {
        std::weak_ptr<const engine::MeshData> owner;
        GpuMesh* gpu = nullptr;
    };
    std::vector<Resolved> resolved;
    std::size_t resolved_at = 0;
    std::uint64_t resolved_generation = 0;
    // The draws the batches were laid out for (opaque ones, then blended
    // ones), each draw's instance in `instances` (kNoSlot when its mesh has
    // nothing to draw), and the mesh generation they were resolved under.
    static constexpr std::size_t kNoSlot = SIZE_MAX;
    std::vector<engine::MeshDraw> batched_draws;
    std::vector<std::size_t> slot_of;
    std::size_t batched_opaque_count = 0;
    std::uint64_t batched_generation = 0;
    bool batched = false;
    engine::FrameLists frame;
    std::vector<GLenum> reported_errors;

    void init() {
        mesh_program = link(kMeshVertexShader, kMeshFragmentShader, "mesh");
        auto loc = [&](const char* name) { return glGetUniformLocation(mesh_program, name); };
        u_view_projection = loc("u_view_projection");
        glGenBuffers(1, &instance_vbo);
        u_lit = loc("u_lit");
        u_double_sided = loc("u_double_sided");
        u_opaque = loc("u_opaque");
        u_ambient = loc("u_ambient");
        u_light_count = loc("u_light_count");
        u_light_direction = loc("u_light_direction");
        u_light_colour = loc("u_light_colour");

        line_program = link(kLineVertexShader, kLineFragmentShader, "line");
        auto line_loc = [&](const char* name) { return glGetUniformLocation(line_program, name); };
        u_line_view_projection = line_loc("u_view_projection");
        u_half_framebuffer = line_loc("u_half_framebuffer");
        u_half_width = line_loc("u_half_width");
        u_depth_bias = line_loc("u_depth_bias");
        glGenVertexArrays(1, &line_vao);
        glGenBuffers(1, &line_vbo);
        glBindVertexArray(line_vao);
        for (GLuint attribute : {0u, 1u, 2u}) {
            glEnableVertexAttribArray(attribute);
            glVertexAttribDivisor(attribute, 1);
        }
        point_line_attributes(line_vbo, 0);
        glBindVertexArray(0);
        ready = true;
    }

    GpuMesh& resolve(const engine::MeshHandle& handle) {
        const std::size_t at = resolved_at++;
        if (at < resolved.size()) {
            const Resolved& r = resolved[at];
            if (r.gpu && !r.owner.owner_before(handle) && !handle.owner_before(r.owner) && !r.owner.expired())
                return *r.gpu;
        }
        GpuMesh& gpu = meshes.find_or_make(
            handle,
            [&](const engine::MeshData&) {
                ++mesh_generation;
                return uploads.share(handle);
            },
            [&](GpuMesh& m) {
                ++mesh_generation;
                uploads.drop(m);
            });
        if (at >= resolved.size()) resolved.resize(at + 1);
        resolved[at] = {handle, &gpu};
        return gpu;
    }

    void destroy() {
        if (!ready) return;
        meshes.clear([this](GpuMesh& m) { uploads.drop(m); });
        for (auto& [_, lines] : line_blocks) glDeleteBuffers(1, &lines.vbo);
        line_blocks.clear();
        glDeleteBuffers(1, &line_vbo);
        glDeleteBuffers(1, &instance_vbo);
        glDeleteVertexArrays(1, &line_vao);
        glDeleteProgram(line_program);
        glDeleteProgram(mesh_program);
        ready = false;
    }

    // Brings the GPU copy of every block submitted this frame up to its
    // version: only the rewritten range when the copy holds the version the
    // change started from, else the whole block.
    void sync_line_blocks(const engine::LineGroups& groups) {
        for (const auto& [_, group] : groups.groups) {
            for (const engine::LineBlockDraw& draw : group.blocks) {
                const engine::LineBlock* block = draw.block.get();
                if (!block) continue;
                auto [it, fresh] = line_blocks.try_emplace(block);
                GpuLines& gpu = it->second;
                const bool same_owner = !fresh && !gpu.owner.expired() && !gpu.owner.owner_before(draw.block) &&
                                        !draw.block.owner_before(gpu.owner);
                if (!same_owner) {
                    gpu.owner = draw.block;
                    gpu.version = 0;
                    gpu.count = 0;
                }
                if (gpu.version == block->version && gpu.count == block->lines.size()) continue;
                if (!gpu.vbo) glGenBuffers(1, &gpu.vbo);
                glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
                const std::size_t n = block->lines.size();
                if (gpu.version != 0 && gpu.version == block->base_version && gpu.count == n &&
                    block->dirty_first + block->dirty_count <= n) {
                    if (block->dirty_count > 0) {
                        to_instances(block->lines.data() + block->dirty_first, block->dirty_count, staging);
                        glBufferSubData(GL_ARRAY_BUFFER,
                                        static_cast<GLintptr>(block->dirty_first * sizeof(LineInstance)),
                                        static_cast<GLsizeiptr>(staging.size() * sizeof(LineInstance)), staging.data());
                    }
                } else {
                    to_instances(block->lines.data(), n, staging);
                    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging.size() * sizeof(LineInstance)),
                                 staging.data(), GL_STATIC_DRAW);
                }
                gpu.version = block->version;
                gpu.count = n;
            }
        }
    }

    void prune_line_blocks() {
        for (auto it = line_blocks.begin(); it != line_blocks.end();) {
            if (it->second.owner.expired()) {
                glDeleteBuffers(1, &it->second.vbo);
                it = line_blocks.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Opaque draws gather into one batch per kind in the order kinds first
    // appear (their depth test sorts them out); blended draws keep their
    // back-to-front order, so only neighbours of one kind share a batch.
    void make_batches(const std::vector<engine::MeshDraw>& draws, bool keep_order, std::size_t first_draw) {
        const std::size_t start = batches.size();
        batch_of.clear();
        for (std::size_t i = 0; i < draws.size(); ++i) {
            const auto& d = draws[i];
            GpuMesh* gpu = meshes.find(d.mesh);
            if (!gpu || !gpu->buffers || gpu->buffers->count == 0) continue;
            const GpuBuffers* mesh = gpu->buffers;
            const bool mirrored = mirrors(d.model);
            const unsigned kind = batch_kind(d.material, mirrored);
            Batch* batch = nullptr;
            if (keep_order) {
                if (batches.size() > start && batches.back().mesh == mesh &&
                    batch_kind(batches.back().material, batches.back().mirrored) == kind)
                    batch = &batches.back();
            } else {
                const auto key = reinterpret_cast<std::uintptr_t>(mesh) * 32u + kind;
                auto [it, fresh] = batch_of.try_emplace(key, batches.size());
                if (!fresh) batch = &batches[it->second];
            }
            if (!batch) {
                batches.push_back({mesh, d.material, mirrored, 0, {}, {}});
                batch = &batches.back();
            }
            batch->members.push_back(instance_of(d));
            batch->draws.push_back(first_draw + i);
        }
    }

    // The batches and the instance buffer for this frame's draws. While the
    // draws list the same meshes in the same order with the same kinds of
    // material, as while the view turns or a case is moved or tinted, the
    // batches are laid out as last frame and only the instances of the
    // draws that changed are rewritten.
    void prepare_instances() {
        const auto& opaque = frame.opaque;
        const auto& blended = frame.blended;
        const std::size_t n = opaque.size() + blended.size();
        auto draw_at = [&](std::size_t i) -> const engine::MeshDraw& {
            return i < opaque.size() ? opaque[i] : blended[i - opaque.size()];
        };
        bool same_layout = batched && batched_generation == mesh_generation && batched_draws.size() == n &&
                           batched_opaque_count == opaque.size();
        for (std::size_t i = 0; same_layout && i < n; ++i) {
            const engine::MeshDraw& now = draw_at(i);
            const engine::MeshDraw& was = batched_draws[i];
            same_layout = now.mesh == was.mesh && batch_kind(now) == batch_kind(was);
        }
        if (!same_layout) {
            batches.clear();
            make_batches(opaque, false, 0);
            opaque_batches = batches.size();
            make_batches(blended, true, opaque.size());
            instances.clear();
            slot_of.assign(n, kNoSlot);
            for (auto& b : batches) {
                b.first = instances.size();
                for (std::size_t k = 0; k < b.members.size(); ++k) slot_of[b.draws[k]] = b.first + k;
                instances.insert(instances.end(), b.members.begin(), b.members.end());
            }
            if (!instances.empty()) {
                glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(MeshInstance)),
                             instances.data(), GL_DYNAMIC_DRAW);
            }
        } else {
            std::size_t low = instances.size(), high = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const engine::MeshDraw& now = draw_at(i);
                const engine::MeshDraw& was = batched_draws[i];
                if (now.model == was.model && now.material.base_colour == was.material.base_colour) continue;
                if (slot_of[i] == kNoSlot) continue;
                instances[slot_of[i]] = instance_of(now);
                low = std::min(low, slot_of[i]);
                high = std::max(high, slot_of[i] + 1);
            }
            if (low < high) {
                glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
                glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(low * sizeof(MeshInstance)),
                                static_cast<GLsizeiptr>((high - low) * sizeof(MeshInstance)), instances.data() + low);
            }
        }
        batched_draws.assign(opaque.begin(), opaque.end());
        batched_draws.insert(batched_draws.end(), blended.begin(), blended.end());
        batched_opaque_count = opaque.size();
        batched_generation = mesh_generation;
        batched = true;
    }

    void draw_batches(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const Batch& b = batches[i];
            const GpuBuffers* gpu = b.mesh;
            if (gpu->count == 0 || b.members.empty()) continue;
            glFrontFace(b.mirrored ? GL_CW : GL_CCW);
            if (b.material.cull_back_faces) {
                glEnable(GL_CULL_FACE);
            } else {
                glDisable(GL_CULL_FACE);
            }
            glUniform1i(u_lit, b.material.unlit ? 0 : 1);
            glUniform1i(u_double_sided, b.material.double_sided ? 1 : 0);
            glUniform1i(u_opaque, b.material.alpha_mode == engine::AlphaMode::Opaque ? 1 : 0);
            glBindVertexArray(gpu->vao);
            point_mesh_instances(instance_vbo, b.first);
            glDrawArraysInstanced(GL_TRIANGLES, 0, gpu->count, static_cast<GLsizei>(b.members.size()));
        }
    }

    // This frame's immediate lines in one upload, in run order.
    void upload_immediate_lines() {
        immediate_lines.clear();
        for (const engine::LineRun& run : frame.line_runs)
            if (!run.block) immediate_lines.insert(immediate_lines.end(), run.lines, run.lines + run.count);
        if (immediate_lines.empty()) return;
        to_instances(immediate_lines.data(), immediate_lines.size(), staging);
        glBindBuffer(GL_ARRAY_BUFFER, line_vbo);
        // A fresh store every frame: the driver need not wait for last frame's draw.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging.size() * sizeof(LineInstance)), staging.data(),
                     GL_STREAM_DRAW);
    }

    void draw_lines(glm::ivec2 framebuffer_size) {
        if (frame.line_runs.empty()) return;
        glUseProgram(line_program);
        glBindVertexArray(line_vao);
        glUniformMatrix4fv(u_line_view_projection, 1, GL_FALSE, glm::value_ptr(frame.camera->view_projection));
        glUniform2f(u_half_framebuffer, 0.5f * static_cast<float>(framebuffer_size.x),
                    0.5f * static_cast<float>(framebuffer_size.y));
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        std::size_t immediate_at = 0;
        for (const engine::LineRun& run : frame.line_runs) {
            GLuint vbo = line_vbo;
            std::size_t first = immediate_at;
            if (run.block) {
                auto it = line_blocks.find(run.block);
                if (it == line_blocks.end() || it->second.count < run.first + run.count) continue;
                vbo = it->second.vbo;
                first = run.first;
            } else {
                immediate_at += run.count;
            }
            glUniform1f(u_half_width, 0.5f * run.width_px);
            glUniform1f(u_depth_bias, run.depth_bias);
            point_line_attributes(vbo, first);
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(run.count));
        }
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

    s.frame.expand_lines = false;  // the line shader does it
    if (const auto* groups = world.try_resource<engine::LineGroups>()) s.sync_line_blocks(*groups);
    s.resolved_at = 0;
    if (s.resolved_generation != s.mesh_generation) s.resolved.clear();
    engine::build_frame(
        world, framebuffer_size,
        [&s](const engine::MeshHandle& handle) -> const engine::Bounds* {
            const GpuBuffers* b = s.resolve(handle).buffers;
            return b && b->count > 0 && b->bounds ? &*b->bounds : nullptr;
        },
        s.frame);
    s.resolved.resize(std::min(s.resolved.size(), s.resolved_at));
    s.resolved_generation = s.mesh_generation;
    const engine::FrameLists& f = s.frame;

    // Every upload comes before the first draw: a threaded driver carries
    // out a large upload at once, and with it every command queued before.
    if (f.camera) {
        s.prepare_instances();
        s.upload_immediate_lines();
    }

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
        s.draw_batches(0, s.opaque_batches);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        s.draw_batches(s.opaque_batches, s.batches.size());
        glFrontFace(GL_CCW);
        s.draw_lines(framebuffer_size);
    }

    // Leave the state the GUI toolkit's renderer expects to find.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    glUseProgram(0);

    s.meshes.prune([&s](GpuMesh& m) {
        ++s.mesh_generation;
        s.uploads.drop(m);
    });
    s.prune_line_blocks();
    // Hand the frame's commands to a threaded driver now: the error check
    // below waits for the driver, and commands still queued at that point
    // would be carried out on this thread.
    glFlush();
    s.report_errors();
}

}  // namespace platform
