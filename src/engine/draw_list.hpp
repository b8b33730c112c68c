// The CPU half of the renderer: from the world's render data to this frame's
// lists of things to draw (camera, lights, opaque and blended meshes in their
// order, and every line already expanded into a screen-space quad). It holds
// no GL, so tests and benchmarks run it headless; the platform renderer only
// uploads and draws what it produces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render.hpp"
#include "engine/world.hpp"

namespace engine {

// An axis-aligned box in a mesh's own coordinates.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool operator==(const Bounds&) const = default;
};

// The box around the finite positions of the mesh's whole triangles; none
// when there is no such triangle or no finite position (nothing to draw).
std::optional<Bounds> mesh_bounds(const MeshData& mesh);

// Number of vertices that make whole triangles.
std::size_t triangle_vertex_count(const MeshData& mesh);

// Per-mesh data (a GPU upload, bounds) kept once per distinct MeshHandle. The
// key is the data's address; an entry remembers its owner, so data that has
// gone and a new mesh allocated at the same address is never taken for the old
// one.
template <class T>
class MeshCache {
public:
    // The value for the handle's data: the cached one, or make(data) the first
    // time it is seen. A stale entry at the same address is dropped first.
    template <class Make, class Drop>
    T& find_or_make(const MeshHandle& handle, Make&& make, Drop&& drop) {
        auto it = entries_.find(handle.get());
        if (it != entries_.end()) {
            const auto& owner = it->second.owner;
            if (!owner.owner_before(handle) && !handle.owner_before(owner) && !owner.expired()) return it->second.value;
            drop(it->second.value);
            entries_.erase(it);
        }
        auto [inserted, _] = entries_.emplace(handle.get(), Entry{handle, make(*handle)});
        return inserted->second.value;
    }

    // The cached value for data seen before and still alive, else null.
    T* find(const MeshData* data) {
        auto it = entries_.find(data);
        if (it == entries_.end() || it->second.owner.expired()) return nullptr;
        return &it->second.value;
    }

    // Drops the entries whose data no handle holds any more.
    template <class Drop>
    void prune(Drop&& drop) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.owner.expired()) {
                drop(it->second.value);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    template <class Drop>
    void clear(Drop&& drop) {
        for (auto& [_, e] : entries_) drop(e.value);
        entries_.clear();
    }

    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::weak_ptr<const MeshData> owner;
        T value;
    };
    std::unordered_map<const MeshData*, Entry> entries_;
};

struct CameraView {
    glm::mat4 view{1.0f};  // inverse of the camera's world matrix
    glm::mat4 projection{1.0f};
    glm::mat4 view_projection{1.0f};
};

struct MeshDraw {
    const MeshData* mesh = nullptr;  // the key of the mesh's upload
    glm::mat4 model{1.0f};
    StandardMaterial material;
    float view_depth = 0.0f;  // view-space z of the bounds' centre; more negative is farther; 0 when not drawn
    bool drawn = true;        // false: hidden or out of view, listed only with FrameLists::list_undrawn
};

struct LightDraw {
    glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit, the way the light travels
    glm::vec3 colour{0.0f};                  // sRGB × illuminance / kFullIlluminance
};

// One corner of a line quad: clip-space position and 8-bit sRGB colour.
struct LineVertex {
    glm::vec4 clip{0.0f};
    std::array<std::uint8_t, 4> rgba{};
};
static_assert(sizeof(LineVertex) == 20, "line vertices are uploaded as they are");

// A run of lines of one group drawn with one width and depth bias: either
// `count` immediate lines from `lines`, valid until the world's line groups
// next change, or `count` lines of a retained block from `first` on. A block
// whose lines are drawn only in part gives a run for each range it shows,
// one after the other.
struct LineRun {
    float width_px = 0.0f;  // framebuffer pixels
    float depth_bias = 0.0f;
    const Line* lines = nullptr;
    const LineBlock* block = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
};

struct FrameLists {
    glm::vec3 clear{0.1f};
    std::optional<CameraView> camera;
    glm::vec3 ambient{0.0f};  // sRGB × brightness / kFullAmbientBrightness
    std::vector<LightDraw> lights;
    // The opaque meshes in the world's order, and the blended ones farthest
    // first. With `list_undrawn`, the opaque list also holds, in their
    // places and with `drawn` false, the opaque meshes that are hidden or lie
    // out of view, so that it lists the same meshes from frame to frame while
    // the view turns; a renderer that keeps its batches sets it (see
    // engine/mesh_batches.hpp) and draws only the drawn ones.
    bool list_undrawn = false;
    std::vector<MeshDraw> opaque;
    std::vector<MeshDraw> blended;  // farthest first
    // With `expand_lines`, every line expanded here: four corners per line
    // (start −, start +, end −, end +), drawn as the triangles (0, 1, 2) and
    // (2, 1, 3); groups in list order. A renderer that expands lines itself
    // (the vertex shader does, from both ends) clears the flag and draws
    // `line_runs` instead, which are listed either way.
    bool expand_lines = true;
    std::vector<LineVertex> line_vertices;
    std::vector<LineRun> line_runs;  // groups in list order, each in submission order
};

// The bounds of a mesh, or null when it has nothing to draw. The platform's
// lookup uploads the mesh on first sight.
using BoundsLookup = std::function<const Bounds*(const MeshHandle&)>;

// Fills `out` (reusing its storage) with this frame's draw lists. With no
// camera, or a framebuffer without area, only the clear colour is set.
void build_frame(World& world, glm::ivec2 framebuffer_size, const BoundsLookup& bounds_of, FrameLists& out);

// ---- pieces of build_frame, public for tests

// Moves a clip-space point's depth by the line groups' depth bias (see
// LineGroupConfig): towards the near plane for a negative bias, the far
// plane for a positive one.
glm::vec4 apply_depth_bias(glm::vec4 clip, float bias);

// The four clip-space corners of a line from `a` to `b` (clip space) drawn
// `width_px` framebuffer pixels wide with square caps, in the order of
// FrameLists::line_vertices. A part behind the eye (w ≤ 0) is cut off; none
// when nothing is left or a coordinate is not finite. A line seen end-on
// becomes a square of the line's width.
std::optional<std::array<glm::vec4, 4>> expand_line(glm::vec4 a, glm::vec4 b, float width_px, glm::vec2 framebuffer_px,
                                                    float depth_bias);

// True when the box, placed by a model-view-projection matrix without
// perspective, lies wholly outside the clip volume. False for a perspective
// matrix (not tested) and for boxes that are not finite.
bool outside_clip_volume(const Bounds& bounds, const glm::mat4& model_view_projection);

// True when the world box, under a view-projection without perspective,
// lies wholly left, right, above or below the view, by more than `margin`
// (in normalised device units) beyond its edges; depth is not tested. False
// for a perspective matrix and for boxes that are not finite.
bool outside_view(const Bounds& bounds, const glm::mat4& view_projection, glm::vec2 margin);

// Orders blended meshes farthest first; equal depths keep their order.
void sort_back_to_front(std::vector<MeshDraw>& draws);

std::array<std::uint8_t, 4> pack_rgba8(glm::vec4 colour);

}  // namespace engine
