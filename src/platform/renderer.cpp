// The OpenGL renderer: uploads each distinct mesh and each retained line block
// once (a block again only where it changed), keeps the mesh instances of
// engine::MeshBatches on the GPU from frame to frame, then every frame draws
// the draw lists that engine::build_frame makes from the world.
//
// The shaders pull what they draw from buffer textures by gl_VertexID: a
// line is six vertices of two triangles made from its two ends, a mesh
// instance is its mesh's vertices placed by its instance. So one multi-draw
// call draws any set of ranges of a block or a batch, and leaving out what
// the view cannot see (the ranges a line block shows, the drawn slots of a
// batch) changes only the ranges drawn: nothing is uploaded for it.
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
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "engine/draw_list.hpp"
#include "engine/mesh_batches.hpp"
#include "engine/render.hpp"

namespace platform {
namespace {

// Vertex v of instance i of a batch's mesh: the mesh's vertices are two
// texels each (position, normal), an instance eight (engine::MeshInstance).
// gl_VertexID runs over the vertices of the instances drawn, u_base being
// the instance the ranges of a draw count from.
constexpr const char* kMeshVertexShader = R"(#version 330 core
uniform samplerBuffer u_vertices;
uniform samplerBuffer u_instances;
uniform int u_vertex_count;
uniform int u_base;
uniform mat4 u_view_projection;
out vec3 v_normal;
flat out vec4 v_colour;
void main() {
    int along = gl_VertexID / u_vertex_count;
    int vertex = gl_VertexID - along * u_vertex_count;
    int at = 8 * (u_base + along);
    vec3 a_position = texelFetch(u_vertices, 2 * vertex).xyz;
    vec3 a_normal = texelFetch(u_vertices, 2 * vertex + 1).xyz;
    mat4 a_model = mat4(texelFetch(u_instances, at), texelFetch(u_instances, at + 1), texelFetch(u_instances, at + 2),
                        texelFetch(u_instances, at + 3));
    mat3 a_normal_matrix = mat3(texelFetch(u_instances, at + 4).xyz, texelFetch(u_instances, at + 5).xyz,
                                texelFetch(u_instances, at + 6).xyz);
    vec4 a_colour = texelFetch(u_instances, at + 7);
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

// Six vertices a line, the triangles (start −, start +, end −) and (end −,
// start +, end +) of its quad, its two ends and colour read from two texels
// (LineInstance). The arithmetic is that of engine::expand_line, which
// documents it: cut behind the eye, square caps by extending the segment in
// clip space, an end-on line as a square, then the group's depth bias. A
// line with a coordinate that is not finite, or wholly behind the eye, gets
// its quad outside the clip volume.
constexpr const char* kLineVertexShader = R"(#version 330 core
uniform usamplerBuffer u_lines;
uniform int u_base;
uniform mat4 u_view_projection;
uniform vec2 u_half_framebuffer;
uniform float u_half_width;
uniform float u_depth_bias;
out vec4 v_colour;
const float kMinW = 1e-5;
const float kMinScreenLength = 1e-4;
const int kCorner[6] = int[6](0, 1, 2, 2, 1, 3);
bool finite4(vec4 v) { return !any(isnan(v)) && !any(isinf(v)); }
vec2 screen(vec4 c) { return c.xy / c.w * u_half_framebuffer; }
vec4 biased(vec4 c) {
    float bias = clamp(u_depth_bias, -1.0, 1.0);
    if (bias < 0.0) c.z += bias * (c.z + c.w);
    else if (bias > 0.0) c.z += bias * (c.w - c.z);
    return c;
}
void main() {
    int along = gl_VertexID / 6;
    int corner = kCorner[gl_VertexID - along * 6];
    int at = 2 * (u_base + along);
    uvec4 t0 = texelFetch(u_lines, at);
    uvec4 t1 = texelFetch(u_lines, at + 1);
    vec3 a_start = uintBitsToFloat(t0.xyz);
    vec3 a_end = vec3(uintBitsToFloat(t0.w), uintBitsToFloat(t1.xy));
    uint rgba = t1.z;  // 8-bit sRGB, red in the low byte
    v_colour = vec4(float(rgba & 255u), float((rgba >> 8) & 255u), float((rgba >> 16) & 255u), float(rgba >> 24)) /
               255.0;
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
    vec2 pa, pb, dir;
    if (len > kMinScreenLength) {
        dir = (sb - sa) / len;
        float extend = half_width / len;
        vec4 e = a + (a - b) * extend;
        if (e.w >= kMinW) ca = e;
        e = b + (b - a) * extend;
        if (e.w >= kMinW) cb = e;
        pa = screen(ca);
        pb = screen(cb);
    } else {
        dir = vec2(1.0, 0.0);
        if (b.z / b.w < a.z / a.w) ca = b;
        cb = ca;
        pa = sa - dir * half_width;
        pb = sa + dir * half_width;
    }
    vec2 across = vec2(-dir.y, dir.x);
    bool at_end = corner >= 2;
    float side = (corner == 0 || corner == 2) ? -1.0 : 1.0;
    vec4 end = biased(at_end ? cb : ca);
    vec2 p = (at_end ? pb : pa) + across * (half_width * side);
    gl_Position = vec4(p / u_half_framebuffer * end.w, end.z, end.w);
}
)";

constexpr const char* kLineFragmentShader = R"(#version 330 core
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

static_assert(engine::kMaxDirectionalLights == 8, "the mesh shader's light arrays hold 8 lights");

constexpr GLsizei kLineVertices = 6;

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

// Elements of a fixed size kept in GL buffers that the shaders read as
// buffer textures. A buffer texture may hold no more texels than the GL
// allows (as few as 65536), so the elements are split into pages, each a
// buffer and a texture of its own, of at most `per_page` elements.
class TexelPages {
public:
    TexelPages() = default;
    TexelPages(GLenum format, std::size_t element_bytes, std::size_t per_page, GLenum usage)
        : format_(format),
          element_bytes_(element_bytes),
          per_page_(std::max<std::size_t>(per_page, 1)),
          usage_(usage) {}
    TexelPages(const TexelPages&) = delete;
    TexelPages& operator=(const TexelPages&) = delete;
    TexelPages(TexelPages&& other) noexcept { *this = std::move(other); }
    TexelPages& operator=(TexelPages&& other) noexcept {
        std::swap(format_, other.format_);
        std::swap(element_bytes_, other.element_bytes_);
        std::swap(per_page_, other.per_page_);
        std::swap(usage_, other.usage_);
        std::swap(pages_, other.pages_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~TexelPages() { destroy(); }

    std::size_t size() const { return size_; }
    std::size_t per_page() const { return per_page_; }
    GLuint texture(std::size_t page) const { return pages_[page].texture; }

    // Replaces every element with `count` from `data`, each page in a fresh
    // store, so that the driver need not wait for draws from the old one.
    void assign(const void* data, std::size_t count) {
        const std::size_t pages = (count + per_page_ - 1) / per_page_;
        while (pages_.size() > pages) {
            release(pages_.back());
            pages_.pop_back();
        }
        for (std::size_t p = 0; p < pages; ++p) {
            if (p == pages_.size()) {
                Page page;
                glGenBuffers(1, &page.buffer);
                glGenTextures(1, &page.texture);
                pages_.push_back(page);
            }
            const std::size_t first = p * per_page_;
            const std::size_t n = std::min(per_page_, count - first);
            glBindBuffer(GL_TEXTURE_BUFFER, pages_[p].buffer);
            glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(n * element_bytes_),
                         static_cast<const char*>(data) + first * element_bytes_, usage_);
            glBindTexture(GL_TEXTURE_BUFFER, pages_[p].texture);
            glTexBuffer(GL_TEXTURE_BUFFER, format_, pages_[p].buffer);
        }
        size_ = count;
    }

    // Rewrites the elements [first, first + count), which the store holds.
    void write(std::size_t first, std::size_t count, const void* data) {
        count = first < size_ ? std::min(count, size_ - first) : 0;
        const char* bytes = static_cast<const char*>(data);
        while (count > 0) {
            const std::size_t p = first / per_page_;
            const std::size_t at = first - p * per_page_;
            const std::size_t n = std::min(count, per_page_ - at);
            glBindBuffer(GL_TEXTURE_BUFFER, pages_[p].buffer);
            glBufferSubData(GL_TEXTURE_BUFFER, static_cast<GLintptr>(at * element_bytes_),
                            static_cast<GLsizeiptr>(n * element_bytes_), bytes);
            bytes += n * element_bytes_;
            first += n;
            count -= n;
        }
    }

    void destroy() {
        for (const Page& page : pages_) release(page);
        pages_.clear();
        size_ = 0;
    }

private:
    struct Page {
        GLuint buffer = 0;
        GLuint texture = 0;
    };
    static void release(const Page& page) {
        glDeleteTextures(1, &page.texture);
        glDeleteBuffers(1, &page.buffer);
    }
    GLenum format_ = GL_RGBA32F;
    std::size_t element_bytes_ = 16;
    std::size_t per_page_ = 1;
    GLenum usage_ = GL_STATIC_DRAW;
    std::vector<Page> pages_;
    std::size_t size_ = 0;
};

// Draws the elements of `ranges` (ascending, each within `pages`) as
// `vertices` vertices each: one multi-draw a page with the page's texture
// bound, u_base naming the element its ranges count from. A draw starts
// afresh where a range would take gl_VertexID past what an int holds, and
// after kMaxRangesPerCall ranges: a threaded driver queues a call only up to
// a size (Mesa's, 8 KiB) and carries out a larger one at once, on the
// calling thread, after waiting for everything queued before it.
class MultiDraw {
public:
    void add(std::size_t first, std::size_t count) {
        if (count > 0) ranges_.push_back({first, count});
    }
    bool empty() const { return ranges_.empty(); }

    static constexpr std::size_t kMaxRangesPerCall = 256;

    void draw(const TexelPages& pages, GLsizei vertices, GLint u_base) {
        const std::size_t per_page = pages.per_page();
        std::size_t page = SIZE_MAX, base = 0;
        auto flush = [&] {
            if (firsts_.empty()) return;
            glMultiDrawArrays(GL_TRIANGLES, firsts_.data(), counts_.data(), static_cast<GLsizei>(firsts_.size()));
            firsts_.clear();
            counts_.clear();
        };
        const auto limit = static_cast<std::size_t>(INT_MAX) / static_cast<std::size_t>(vertices);
        for (SlotRange r : ranges_) {
            r.count = r.first < pages.size() ? std::min(r.count, pages.size() - r.first) : 0;
            while (r.count > 0) {
                const std::size_t p = r.first / per_page;
                const std::size_t in_page = r.first - p * per_page;
                const std::size_t n = std::min({r.count, per_page - in_page, limit});
                if (p != page || in_page + n - base > limit) {
                    flush();
                    if (p != page) {
                        page = p;
                        glBindTexture(GL_TEXTURE_BUFFER, pages.texture(p));
                    }
                    base = in_page;
                    glUniform1i(u_base, static_cast<GLint>(base));
                }
                firsts_.push_back(static_cast<GLint>((in_page - base) * static_cast<std::size_t>(vertices)));
                counts_.push_back(static_cast<GLsizei>(n * static_cast<std::size_t>(vertices)));
                if (firsts_.size() == kMaxRangesPerCall) flush();
                r.first += n;
                r.count -= n;
            }
        }
        flush();
        ranges_.clear();
    }

private:
    using SlotRange = engine::SlotRange;
    std::vector<SlotRange> ranges_;
    std::vector<GLint> firsts_;
    std::vector<GLsizei> counts_;
};

// One uploaded mesh, shared by every mesh handle of equal content (the
// surfaces of equal trucks, say, each hold their own MeshData): its vertices
// as two texels each, position and normal.
struct GpuBuffers {
    TexelPages vertices;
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

// A mesh is drawn from one texture: one with more vertices than a texture
// holds is not drawn, and says so once.
void upload_buffers(const engine::MeshData& data, std::size_t max_vertices, GpuBuffers& m) {
    m.bounds = engine::mesh_bounds(data);
    const std::size_t n = engine::triangle_vertex_count(data);
    if (!m.bounds || n == 0) return;
    if (n > max_vertices) {
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "haulvane: a mesh of %zu vertices is more than the GL can draw (%zu); left out\n", n,
                         max_vertices);
        told = true;
        return;
    }
    std::vector<glm::vec4> texels;
    texels.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 normal = i < data.normals.size() ? data.normals[i] : glm::vec3(0.0f);
        texels.emplace_back(data.positions[i], 0.0f);
        texels.emplace_back(normal, 0.0f);
    }
    m.vertices = TexelPages(GL_RGBA32F, 2 * sizeof(glm::vec4), max_vertices, GL_STATIC_DRAW);
    m.vertices.assign(texels.data(), n);
    m.count = static_cast<GLsizei>(n);
}

// The uploads by content.
class MeshUploads {
public:
    std::size_t max_vertices = 1;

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
        upload_buffers(data, max_vertices, *b);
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
        buffers_.erase(b);
    }

    void clear() {
        buffers_.clear();
        by_hash_.clear();
    }

private:
    std::unordered_map<GpuBuffers*, std::unique_ptr<GpuBuffers>> buffers_;
    std::unordered_multimap<std::size_t, GpuBuffers*> by_hash_;
};

// A line as the line shader reads it, two texels of four 32-bit words: both
// ends, then the colour as the 8-bit sRGB bytes engine::pack_rgba8 gives.
struct LineInstance {
    glm::vec3 a;
    glm::vec3 b;
    std::array<std::uint8_t, 4> rgba;
    std::uint32_t unused = 0;
};
static_assert(sizeof(LineInstance) == 32, "line instances are uploaded as they are");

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
        out.push_back({lines[i].a, lines[i].b, last_rgba, 0});
    }
}

// The GPU copy of a retained line block, refreshed when its version moves.
struct GpuLines {
    std::weak_ptr<const engine::LineBlock> owner;
    TexelPages lines;
    std::uint64_t version = 0;
};

}  // namespace

struct RendererState {
    bool ready = false;

    GLuint mesh_program = 0;
    GLint u_view_projection = -1, u_lit = -1, u_double_sided = -1, u_opaque = -1, u_ambient = -1, u_light_count = -1,
          u_light_direction = -1, u_light_colour = -1, u_vertex_count = -1, u_mesh_base = -1;
    // Both shaders read only buffer textures; a core context draws only
    // with a vertex array bound, so they share one without attributes.
    GLuint vao = 0;
    // Buffer textures read from: the mesh's vertices or the lines on unit 0,
    // the instances on unit 1.
    static constexpr GLint kVerticesUnit = 0, kInstancesUnit = 1;
    std::size_t max_texels = 65536;

    engine::MeshBatches batches;
    TexelPages instances;
    MultiDraw multi_draw;

    GLuint line_program = 0;
    GLint u_line_view_projection = -1, u_half_framebuffer = -1, u_half_width = -1, u_depth_bias = -1, u_line_base = -1;
    TexelPages immediate;                       // this frame's immediate lines, in run order
    std::vector<engine::Line> immediate_lines;  // gathered for one upload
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
    engine::FrameLists frame;
    std::vector<GLenum> reported_errors;

    std::size_t per_page(std::size_t texels_each) const { return std::max<std::size_t>(max_texels / texels_each, 1); }
    TexelPages line_pages(GLenum usage) const {
        return TexelPages(GL_RGBA32UI, sizeof(LineInstance), per_page(sizeof(LineInstance) / 16), usage);
    }

    void init() {
        GLint texels = 0;
        glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
        max_texels = std::max<std::size_t>(static_cast<std::size_t>(std::max(texels, 0)), 65536);
        uploads.max_vertices = per_page(2);

        mesh_program = link(kMeshVertexShader, kMeshFragmentShader, "mesh");
        auto loc = [&](const char* name) { return glGetUniformLocation(mesh_program, name); };
        u_view_projection = loc("u_view_projection");
        u_lit = loc("u_lit");
        u_double_sided = loc("u_double_sided");
        u_opaque = loc("u_opaque");
        u_ambient = loc("u_ambient");
        u_light_count = loc("u_light_count");
        u_light_direction = loc("u_light_direction");
        u_light_colour = loc("u_light_colour");
        u_vertex_count = loc("u_vertex_count");
        u_mesh_base = loc("u_base");
        glUseProgram(mesh_program);
        glUniform1i(loc("u_vertices"), kVerticesUnit);
        glUniform1i(loc("u_instances"), kInstancesUnit);
        instances = TexelPages(GL_RGBA32F, sizeof(engine::MeshInstance), per_page(sizeof(engine::MeshInstance) / 16),
                               GL_DYNAMIC_DRAW);

        line_program = link(kLineVertexShader, kLineFragmentShader, "line");
        auto line_loc = [&](const char* name) { return glGetUniformLocation(line_program, name); };
        u_line_view_projection = line_loc("u_view_projection");
        u_half_framebuffer = line_loc("u_half_framebuffer");
        u_half_width = line_loc("u_half_width");
        u_depth_bias = line_loc("u_depth_bias");
        u_line_base = line_loc("u_base");
        glUseProgram(line_program);
        glUniform1i(line_loc("u_lines"), kVerticesUnit);
        glUseProgram(0);
        immediate = line_pages(GL_STREAM_DRAW);

        glGenVertexArrays(1, &vao);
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
        uploads.clear();
        line_blocks.clear();
        immediate.destroy();
        instances.destroy();
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(line_program);
        glDeleteProgram(mesh_program);
        ready = false;
    }

    // Brings the GPU copy of every block submitted this frame up to its
    // version: only the rewritten range when the copy holds the version the
    // change started from, else the whole block. Which lines a block shows
    // is read when it is drawn and needs nothing here.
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
                    gpu.lines = line_pages(GL_STATIC_DRAW);
                }
                const std::size_t n = block->lines.size();
                if (gpu.version == block->version && gpu.lines.size() == n) continue;
                if (gpu.version != 0 && gpu.version == block->base_version && gpu.lines.size() == n &&
                    block->dirty_first + block->dirty_count <= n) {
                    if (block->dirty_count > 0) {
                        to_instances(block->lines.data() + block->dirty_first, block->dirty_count, staging);
                        gpu.lines.write(block->dirty_first, staging.size(), staging.data());
                    }
                } else {
                    to_instances(block->lines.data(), n, staging);
                    gpu.lines.assign(staging.data(), staging.size());
                }
                gpu.version = block->version;
            }
        }
    }

    void prune_line_blocks() {
        std::erase_if(line_blocks, [](const auto& entry) { return entry.second.owner.expired(); });
    }

    // The batches for this frame's draws, and the instances they changed on
    // the GPU: all of them after a new layout, else the slots written.
    void prepare_instances() {
        batches.update(
            frame,
            [this](const engine::MeshData* data) -> const void* {
                GpuMesh* gpu = meshes.find(data);
                return gpu && gpu->buffers && gpu->buffers->count > 0 ? gpu->buffers : nullptr;
            },
            mesh_generation);
        const auto& all = batches.instances();
        if (batches.relaid()) {
            instances.assign(all.data(), all.size());
        } else {
            for (const engine::SlotRange& r : batches.written())
                instances.write(r.first, r.count, all.data() + r.first);
        }
    }

    void draw_batch(const engine::MeshBatch& b) {
        const auto* gpu = static_cast<const GpuBuffers*>(b.mesh);
        if (gpu->count == 0 || b.drawn.empty()) return;
        glFrontFace(b.mirrored ? GL_CW : GL_CCW);
        if (b.material.cull_back_faces) {
            glEnable(GL_CULL_FACE);
        } else {
            glDisable(GL_CULL_FACE);
        }
        glUniform1i(u_lit, b.material.unlit ? 0 : 1);
        glUniform1i(u_double_sided, b.material.double_sided ? 1 : 0);
        glUniform1i(u_opaque, b.material.alpha_mode == engine::AlphaMode::Opaque ? 1 : 0);
        glUniform1i(u_vertex_count, gpu->count);
        glActiveTexture(GL_TEXTURE0 + kVerticesUnit);
        glBindTexture(GL_TEXTURE_BUFFER, gpu->vertices.texture(0));
        glActiveTexture(GL_TEXTURE0 + kInstancesUnit);
        for (const engine::SlotRange& r : b.drawn) multi_draw.add(r.first, r.count);
        multi_draw.draw(instances, gpu->count, u_mesh_base);
    }

    // This frame's immediate lines in one upload, in run order.
    void upload_immediate_lines() {
        immediate_lines.clear();
        for (const engine::LineRun& run : frame.line_runs)
            if (!run.block) immediate_lines.insert(immediate_lines.end(), run.lines, run.lines + run.count);
        if (immediate_lines.empty()) return;
        to_instances(immediate_lines.data(), immediate_lines.size(), staging);
        immediate.assign(staging.data(), staging.size());
    }

    // Runs in order; neighbouring runs of one source (a block, or the
    // immediate lines) with one width and bias go into one multi-draw.
    void draw_lines(glm::ivec2 framebuffer_size) {
        if (frame.line_runs.empty()) return;
        glUseProgram(line_program);
        glBindVertexArray(vao);
        glActiveTexture(GL_TEXTURE0 + kVerticesUnit);
        glUniformMatrix4fv(u_line_view_projection, 1, GL_FALSE, glm::value_ptr(frame.camera->view_projection));
        glUniform2f(u_half_framebuffer, 0.5f * static_cast<float>(framebuffer_size.x),
                    0.5f * static_cast<float>(framebuffer_size.y));
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        const TexelPages* source = nullptr;
        float width = 0.0f, bias = 0.0f;
        auto flush = [&] {
            if (source && !multi_draw.empty()) {
                glUniform1f(u_half_width, 0.5f * width);
                glUniform1f(u_depth_bias, bias);
                multi_draw.draw(*source, kLineVertices, u_line_base);
            }
        };
        std::size_t immediate_at = 0;
        for (const engine::LineRun& run : frame.line_runs) {
            const TexelPages* from = &immediate;
            std::size_t first = immediate_at;
            if (run.block) {
                auto it = line_blocks.find(run.block);
                if (it == line_blocks.end() || it->second.lines.size() < run.first + run.count) continue;
                from = &it->second.lines;
                first = run.first;
            } else {
                immediate_at += run.count;
            }
            if (from != source || run.width_px != width || run.depth_bias != bias) {
                flush();
                source = from;
                width = run.width_px;
                bias = run.depth_bias;
            }
            multi_draw.add(first, run.count);
        }
        flush();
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
    s.frame.list_undrawn = true;   // the batches keep the slots of meshes out of sight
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
        glBindVertexArray(s.vao);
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

        const auto& batches = s.batches.batches();
        glDisable(GL_BLEND);
        for (const std::size_t b : s.batches.opaque_order()) s.draw_batch(batches[b]);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        for (std::size_t b = s.batches.opaque_batches(); b < batches.size(); ++b) s.draw_batch(batches[b]);
        glFrontFace(GL_CCW);
        s.draw_lines(framebuffer_size);
    }

    // Leave the state the GUI toolkit's renderer expects to find.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glFrontFace(GL_CCW);
    glActiveTexture(GL_TEXTURE0 + RendererState::kInstancesUnit);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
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
