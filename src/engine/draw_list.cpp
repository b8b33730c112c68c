// Building the frame's draw lists.
#include "engine/draw_list.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace engine {
namespace {

// Clip-space w below this counts as behind the eye.
constexpr float kMinW = 1e-5f;
// Screen lengths below this (pixels) give a line no direction of its own.
constexpr float kMinScreenLength = 1e-4f;

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const glm::vec4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
bool finite(const glm::mat4& m) { return finite(m[0]) && finite(m[1]) && finite(m[2]) && finite(m[3]); }

// A matrix whose last row is (0, 0, 0, 1) keeps w at 1.
bool affine(const glm::mat4& m) { return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f; }

// The camera: the one with the lowest entity index, so the choice does not
// depend on the order of component storage.
std::optional<CameraView> find_camera(World& world) {
    std::optional<std::uint32_t> best;
    glm::mat4 world_matrix{1.0f};
    glm::mat4 projection{1.0f};
    world.each<OrthographicCamera, GlobalTransform>(
        [&](Entity e, const OrthographicCamera& cam, const GlobalTransform& g) {
            if (best && *best < e.index) return;
            best = e.index;
            world_matrix = g.matrix;
            projection = cam.projection;
        });
    if (!best) return std::nullopt;
    CameraView view;
    view.view = glm::inverse(world_matrix);
    view.projection = projection;
    view.view_projection = projection * view.view;
    if (!finite(view.view_projection)) return std::nullopt;
    return view;
}

void collect_lights(World& world, FrameLists& out) {
    out.ambient = glm::vec3(0.0f);
    if (const auto* ambient = world.try_resource<AmbientLight>()) {
        const glm::vec3 a = ambient->srgb * (ambient->brightness / kFullAmbientBrightness);
        if (finite(a)) out.ambient = glm::max(a, glm::vec3(0.0f));
    }
    out.lights.clear();
    world.each<DirectionalLight, GlobalTransform>([&](Entity, const DirectionalLight& light, const GlobalTransform& g) {
        if (out.lights.size() >= kMaxDirectionalLights) return;
        const glm::vec3 colour = light.srgb * (light.illuminance / kFullIlluminance);
        if (!finite(colour) || colour == glm::vec3(0.0f)) return;
        out.lights.push_back({g.forward(), glm::max(colour, glm::vec3(0.0f))});
    });
}

void collect_meshes(World& world, const CameraView& camera, const BoundsLookup& bounds_of, FrameLists& out) {
    const bool cull = affine(camera.projection);
    auto* visibility = world.storage<Visibility>();
    world.each<Mesh, StandardMaterial, GlobalTransform>(
        [&](Entity e, const Mesh& mesh, const StandardMaterial& material, const GlobalTransform& g) {
            if (!mesh.data) return;
            const bool opaque = material.alpha_mode != AlphaMode::Blend;
            const bool listed = opaque && out.list_undrawn;
            const auto* v = visibility ? visibility->find(e.index) : nullptr;
            const bool hidden = v && *v == Visibility::Hidden;
            if (hidden && !listed) return;
            if (!finite(g.matrix)) return;
            auto list_undrawn = [&] { out.opaque.push_back({mesh.data.get(), g.matrix, material, 0.0f, false}); };
            // A hidden mesh is listed without looking at its bounds: nothing
            // is drawn of it, and its upload stays as it was.
            if (hidden) {
                list_undrawn();
                return;
            }
            const Bounds* bounds = bounds_of(mesh.data);
            if (!bounds) return;
            const glm::mat4 model_view = camera.view * g.matrix;
            if (cull && outside_clip_volume(*bounds, camera.projection * model_view)) {
                if (listed) list_undrawn();
                return;
            }
            const glm::vec3 centre = 0.5f * (bounds->min + bounds->max);
            MeshDraw draw{mesh.data.get(), g.matrix, material, (model_view * glm::vec4(centre, 1.0f)).z, true};
            if (opaque) {
                out.opaque.push_back(draw);
            } else {
                out.blended.push_back(draw);
            }
        });
    sort_back_to_front(out.blended);
}

void collect_lines(World& world, const CameraView& camera, glm::vec2 framebuffer, FrameLists& out) {
    auto* groups = world.try_resource<LineGroups>();
    if (!groups) return;
    const bool cull = affine(camera.view_projection);
    float scale = 1.0f;
    if (const auto* window = world.try_resource<Window>();
        window && window->scale_factor > 0.0f && std::isfinite(window->scale_factor))
        scale = window->scale_factor;
    for (const auto& entry : groups->groups) {
        // A named reference, not a structured binding: the lambda below
        // captures it, which clang 14 (the fuzz build) does not allow for bindings.
        const auto& group = entry.second;
        const float width = group.config.width * scale;
        if (!(width > 0.0f) || !std::isfinite(width)) continue;
        auto immediate = [&](std::size_t from, std::size_t to) {
            if (to > from)
                out.line_runs.push_back(
                    {width, group.config.depth_bias, group.lines.data() + from, nullptr, 0, to - from});
        };
        // Immediate lines and blocks interleaved in submission order.
        std::size_t next = 0;
        for (const LineBlockDraw& b : group.blocks) {
            const std::size_t at = std::min(b.after, group.lines.size());
            immediate(next, at);
            next = std::max(next, at);
            // A line reaches half its width (and its square cap) beyond its
            // ends in every direction on screen.
            const LineBlock* block = b.block.get();
            if (!block || block->lines.empty() ||
                (cull && block->bounded &&
                 outside_view(Bounds{block->bounds_min, block->bounds_max}, camera.view_projection,
                              glm::vec2(width) / framebuffer)))
                continue;
            const std::size_t n = block->lines.size();
            if (!block->shown) {
                out.line_runs.push_back({width, group.config.depth_bias, nullptr, block, 0, n});
                continue;
            }
            for (const LineRange& range : *block->shown) {
                if (range.first >= n) continue;
                const std::size_t count = std::min(range.count, n - range.first);
                if (count > 0)
                    out.line_runs.push_back({width, group.config.depth_bias, nullptr, block, range.first, count});
            }
        }
        immediate(next, group.lines.size());
    }
    if (!out.expand_lines) return;

    std::size_t total = 0;
    for (const LineRun& run : out.line_runs) total += run.count;
    out.line_vertices.reserve(total * 4);
    for (const LineRun& run : out.line_runs) {
        const Line* lines = run.block ? run.block->lines.data() + run.first : run.lines;
        for (std::size_t i = 0; i < run.count; ++i) {
            const Line& line = lines[i];
            const auto quad = expand_line(camera.view_projection * glm::vec4(line.a, 1.0f),
                                          camera.view_projection * glm::vec4(line.b, 1.0f), run.width_px, framebuffer,
                                          run.depth_bias);
            if (!quad) continue;
            const auto rgba = pack_rgba8(line.srgba);
            for (const auto& corner : *quad) out.line_vertices.push_back({corner, rgba});
        }
    }
}

}  // namespace

std::optional<Bounds> mesh_bounds(const MeshData& mesh) {
    const std::size_t n = triangle_vertex_count(mesh);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Bounds b{glm::vec3(kInf), glm::vec3(-kInf)};
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3& p = mesh.positions[i];
        if (!finite(p)) continue;
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
        any = true;
    }
    if (!any) return std::nullopt;
    return b;
}

std::size_t triangle_vertex_count(const MeshData& mesh) { return mesh.positions.size() / 3 * 3; }

glm::vec4 apply_depth_bias(glm::vec4 clip, float bias) {
    if (!std::isfinite(bias) || bias == 0.0f) return clip;
    bias = std::clamp(bias, -1.0f, 1.0f);
    // In normalised depth z/w runs from -1 (near) to 1 (far); the bias moves
    // it that fraction of the way to the chosen end, in clip space so that it
    // is interpolated along the line like the depth itself.
    if (bias < 0.0f) {
        clip.z += bias * (clip.z + clip.w);
    } else {
        clip.z += bias * (clip.w - clip.z);
    }
    return clip;
}

std::optional<std::array<glm::vec4, 4>> expand_line(glm::vec4 a, glm::vec4 b, float width_px, glm::vec2 framebuffer_px,
                                                    float depth_bias) {
    if (!finite(a) || !finite(b) || !(framebuffer_px.x > 0.0f) || !(framebuffer_px.y > 0.0f)) return std::nullopt;
    // Cut the part behind the eye: only a perspective projection has one.
    if (a.w < kMinW && b.w < kMinW) return std::nullopt;
    if (a.w < kMinW) {
        a += (b - a) * ((kMinW - a.w) / (b.w - a.w));
    } else if (b.w < kMinW) {
        b += (a - b) * ((kMinW - b.w) / (a.w - b.w));
    }
    const glm::vec2 half_fb = 0.5f * framebuffer_px;
    auto screen = [&](const glm::vec4& c) { return glm::vec2(c) / c.w * half_fb; };
    const glm::vec2 sa = screen(a);
    const glm::vec2 sb = screen(b);
    const float length = glm::length(sb - sa);
    const float half = 0.5f * width_px;

    // The square caps lengthen the line by half its width at each end. They
    // are made by extending the segment itself in clip space, so that depth
    // runs on along the caps as it does along the line: stretching the quad
    // while keeping the end depths would shift the depth at the true ends by
    // more than a small bias and let coincident faces poke through.
    glm::vec4 ca = a, cb = b;
    glm::vec2 pa, pb, along;
    if (length > kMinScreenLength) {
        along = (sb - sa) / length;
        const float extend = half / length;
        if (glm::vec4 e = a + (a - b) * extend; e.w >= kMinW) ca = e;
        if (glm::vec4 e = b + (b - a) * extend; e.w >= kMinW) cb = e;
        pa = screen(ca);
        pb = screen(cb);
    } else {
        // Seen end-on: a square of the line's width, at the nearer depth.
        along = glm::vec2(1.0f, 0.0f);
        if (b.z / b.w < a.z / a.w) ca = b;
        cb = ca;
        pa = sa - along * half;
        pb = sa + along * half;
    }
    const glm::vec2 across(-along.y, along.x);
    ca = apply_depth_bias(ca, depth_bias);
    cb = apply_depth_bias(cb, depth_bias);
    auto corner = [&](glm::vec2 at, const glm::vec4& end) { return glm::vec4(at / half_fb * end.w, end.z, end.w); };
    return std::array<glm::vec4, 4>{corner(pa - across * half, ca), corner(pa + across * half, ca),
                                    corner(pb - across * half, cb), corner(pb + across * half, cb)};
}

bool outside_clip_volume(const Bounds& bounds, const glm::mat4& m) {
    if (!affine(m) || !finite(bounds.min) || !finite(bounds.max)) return false;
    const glm::vec3 centre = 0.5f * (bounds.min + bounds.max);
    const glm::vec3 extent = 0.5f * (bounds.max - bounds.min);
    const glm::vec4 c = m * glm::vec4(centre, 1.0f);
    for (int row = 0; row < 3; ++row) {
        const float reach =
            std::abs(m[0][row]) * extent.x + std::abs(m[1][row]) * extent.y + std::abs(m[2][row]) * extent.z;
        if (c[row] - reach > 1.0f || c[row] + reach < -1.0f) return true;
    }
    return false;
}

bool outside_view(const Bounds& bounds, const glm::mat4& m, glm::vec2 margin) {
    if (!affine(m) || !finite(bounds.min) || !finite(bounds.max) || !std::isfinite(margin.x) ||
        !std::isfinite(margin.y))
        return false;
    const glm::vec3 centre = 0.5f * (bounds.min + bounds.max);
    const glm::vec3 extent = 0.5f * (bounds.max - bounds.min);
    const glm::vec4 c = m * glm::vec4(centre, 1.0f);
    for (int row = 0; row < 2; ++row) {
        const float reach = std::abs(m[0][row]) * extent.x + std::abs(m[1][row]) * extent.y +
                            std::abs(m[2][row]) * extent.z + std::max(margin[row], 0.0f);
        if (c[row] - reach > 1.0f || c[row] + reach < -1.0f) return true;
    }
    return false;
}

void sort_back_to_front(std::vector<MeshDraw>& draws) {
    std::stable_sort(draws.begin(), draws.end(),
                     [](const MeshDraw& x, const MeshDraw& y) { return x.view_depth < y.view_depth; });
}

std::array<std::uint8_t, 4> pack_rgba8(glm::vec4 colour) {
    std::array<std::uint8_t, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const float c = colour[i];
        const float clamped = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
        // Rounds half away from zero, as lround does, without the library
        // call: opening a large project packs hundreds of thousands of line
        // colours. v - whole is exact, so the comparison is too.
        const float v = clamped * 255.0f;
        int whole = static_cast<int>(v);
        if (v - static_cast<float>(whole) >= 0.5f) ++whole;
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(whole);
    }
    return out;
}

void build_frame(World& world, glm::ivec2 framebuffer_size, const BoundsLookup& bounds_of, FrameLists& out) {
    out.clear = glm::vec3(0.1f);
    if (const auto* c = world.try_resource<ClearColour>(); c && finite(c->srgb)) out.clear = c->srgb;
    out.camera.reset();
    out.opaque.clear();
    out.blended.clear();
    out.line_vertices.clear();
    out.line_runs.clear();
    out.lights.clear();
    out.ambient = glm::vec3(0.0f);
    if (framebuffer_size.x <= 0 || framebuffer_size.y <= 0) return;
    out.camera = find_camera(world);
    if (!out.camera) return;
    collect_lights(world, out);
    collect_meshes(world, *out.camera, bounds_of, out);
    collect_lines(world, *out.camera, glm::vec2(framebuffer_size), out);
}

}  // namespace engine
