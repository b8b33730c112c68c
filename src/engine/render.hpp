// Render data held by the world. The program's systems fill these components
// and resources; the platform renderer only draws them, and headless runs
// simply never read them.
//
// Conventions every producer of render data relies on:
// - World space is in metres with +Z up.
// - Colours are sRGB values, alpha straight (not premultiplied), everywhere:
//   materials, lines, lights and the clear colour. Nothing is ever converted
//   to linear light: the renderer writes these values to the screen as they
//   are (no sRGB framebuffer), blends and lights them as they are, and the GUI
//   toolkit does the same with its own colours, so a colour given here is the
//   colour seen on screen. Do not linearise a colour before handing it over.
// - A camera looks, and a directional light shines, along the forward axis of
//   its GlobalTransform: the local -Z axis. Its local +Y is "up" on screen.
//   `Transform::looking_at` builds such a transform.
// - Triangles are front-facing when their corners run counter-clockwise seen
//   from outside; normals point outwards.
//
// What gets drawn:
// - A mesh entity has Mesh, StandardMaterial, Transform and GlobalTransform,
//   and optionally Visibility. An entity with a mesh but no material is not
//   drawn.
// - The camera is the entity with OrthographicCamera, Transform and
//   GlobalTransform; the view is the inverse of its GlobalTransform. One is
//   expected; with several, the one with the lowest entity index is used; with
//   none, only the clear colour is drawn.
// - Lighting: the AmbientLight resource, and every entity with
//   DirectionalLight, Transform and GlobalTransform (at most
//   kMaxDirectionalLights of them count).
// - Lines: the LineGroups resource, after the meshes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/world.hpp"

namespace engine {

struct ColorImage;  // engine/color_image.hpp

struct Transform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    glm::mat4 matrix() const;
    bool operator==(const Transform&) const = default;

    // A transform at `eye` whose forward axis (-Z) points at `target` and
    // whose +Y leans towards `up`. When `up` is parallel to the direction, a
    // perpendicular up is chosen; when eye and target coincide, the rotation
    // is the identity.
    static Transform looking_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up);
};

// The world-space matrix, written by the transform propagation each frame.
struct GlobalTransform {
    glm::mat4 matrix{1.0f};

    glm::vec3 translation() const { return glm::vec3(matrix[3]); }
    // The unit forward axis (-Z): where a camera looks and a light shines.
    glm::vec3 forward() const;
    // The unit backward axis (+Z): from the scene towards a camera's viewer.
    glm::vec3 back() const { return -forward(); }
};

// A triangle list: every three positions make one triangle, with a normal per
// vertex (missing normals count as zero, extra ones are ignored). Shared
// between entities through a shared pointer: never change a MeshData once it
// is shared; build a new one and replace the handle. The renderer uploads each
// distinct handle once and derives its bounds from the data, so replacing an
// entity's handle is all it takes to get the new shape drawn and culled right;
// there are no stored bounds to invalidate.
struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
};
using MeshHandle = std::shared_ptr<const MeshData>;

struct Mesh {
    MeshHandle data;
};

// A box of the given size centred on the origin: 12 triangles with flat
// outward normals. The unit box is box_mesh(glm::vec3(1.0f)).
MeshData box_mesh(glm::vec3 size);

enum class AlphaMode {
    Opaque,  // alpha ignored; writes depth
    Blend,   // drawn after every opaque mesh, farthest first, without writing depth
};

struct StandardMaterial {
    glm::vec4 base_colour{1.0f};  // sRGB red, green, blue and alpha
    AlphaMode alpha_mode = AlphaMode::Opaque;
    bool unlit = false;           // shows base_colour as it is, ignoring the lights
    bool double_sided = false;    // back faces are lit with the normal turned towards them
    bool cull_back_faces = true;  // back faces are not drawn at all
    bool operator==(const StandardMaterial&) const = default;
};

// Hidden skips the entity; Inherited draws it (the scene has no hierarchy,
// so nothing above it can hide it).
enum class Visibility { Inherited, Hidden };

struct ClearColour {
    glm::vec3 srgb{0.1f, 0.1f, 0.1f};
};

// A lit material's colour is
//   base × (ambient.srgb × ambient.brightness / kFullAmbientBrightness
//           + Σ light.srgb × light.illuminance / kFullIlluminance × max(0, n · −forward))
// per channel, clamped to 1; alpha is the base alpha. So brightness 1000 alone
// shows the base colour unchanged, and a face turned square to a 10000 lux
// light gets the base colour from that light alone.
inline constexpr float kFullAmbientBrightness = 1000.0f;
inline constexpr float kFullIlluminance = 10000.0f;
inline constexpr std::size_t kMaxDirectionalLights = 8;

struct AmbientLight {
    glm::vec3 srgb{1.0f};
    float brightness = 0.0f;
};

// A light from infinitely far away, shining along its entity's forward axis.
struct DirectionalLight {
    glm::vec3 srgb{1.0f};
    float illuminance = 0.0f;  // lux
};

// An orthographic camera with a fixed vertical extent; `scale` multiplies it.
// It draws into the whole window.
struct OrthographicCamera {
    float vertical_extent = 1.0f;  // world units across the viewport's height at scale 1
    float scale = 1.0f;
    float near_plane = -1000.0f;  // distances along the forward axis
    float far_plane = 1000.0f;
    // Written by the camera update from the window's size.
    glm::vec2 viewport_size{0.0f};  // logical points
    glm::mat4 projection{1.0f};

    // World point -> viewport point in logical points (origin top left), given
    // the camera's world matrix; none as project_to_viewport says.
    std::optional<glm::vec2> world_to_viewport(const glm::mat4& camera_world, glm::vec3 point) const;
};

// The one world-to-screen projection: a world point through a combined
// world-to-clip matrix into a viewport of `viewport_size` logical points
// (origin top left, y down). None for a point that is not finite, for one in
// front of the near or beyond the far clip plane, and for one that does not
// project to a finite position (a degenerate matrix).
std::optional<glm::vec2> project_to_viewport(const glm::mat4& world_to_clip, glm::vec2 viewport_size, glm::vec3 point);

// Immediate-mode lines: a group's lines are cleared at the start of every
// frame, so each frame submits its own (large sets submit a retained
// LineBlock instead, still once per frame). Lines are drawn after the meshes,
// tested against their depth but writing none, group by group in list order
// and within a group in submission order; later lines paint over earlier ones.
struct LineGroupConfig {
    float width = 2.0f;  // logical pixels; the ends are extended by half of it (square caps)
    // Moves the lines' depth towards the viewer (negative) or away (positive)
    // by that fraction of the distance to the near or far plane: -1 draws in
    // front of everything, 1 behind everything, small values settle ties with
    // coincident surfaces. Clamped to [-1, 1].
    float depth_bias = 0.0f;
};

struct Line {
    glm::vec3 a;
    glm::vec3 b;
    glm::vec4 srgba;  // sRGB, straight alpha
};

// `count` consecutive lines of a block from `first` on.
struct LineRange {
    std::size_t first = 0;
    std::size_t count = 0;
    bool operator==(const LineRange&) const = default;
};

// Lines kept from frame to frame by the system that makes them, for line
// sets too large to submit anew every frame. The producer may change a block
// between frames; every change takes a fresh `version`, and a change that
// only rewrote the lines in [dirty_first, dirty_first + dirty_count) of a
// block of unchanged length names the version it started from in
// `base_version`, so that a renderer holding `base_version` need only
// refresh that range. A renderer holding any other version takes it all.
//
// Which of its lines are drawn is apart from the lines: `shown` lists them
// as ranges in ascending order, or is none to draw every line. The producer
// changes it without a new version, so that lines it leaves out for a while
// (those of cases the view cannot see) stay where they are, and a renderer
// that holds the block uploads nothing when they are left out or drawn again.
struct LineBlock {
    std::vector<Line> lines;
    std::uint64_t version = 0;
    std::uint64_t base_version = 0;  // 0: the whole block changed
    std::size_t dirty_first = 0;
    std::size_t dirty_count = 0;
    std::optional<std::vector<LineRange>> shown;
    // A world box around every finite line end, when the producer keeps
    // one: a renderer skips a block whose box lies wholly outside the view.
    bool bounded = false;
    glm::vec3 bounds_min{0.0f};
    glm::vec3 bounds_max{0.0f};

    // Sets the box from the lines; none when no line end is finite.
    void fit_bounds();

    // A version no block had before.
    static std::uint64_t next_version();
};
using LineBlockHandle = std::shared_ptr<const LineBlock>;

// A block submitted for this frame: drawn after the first `after` immediate
// lines of its group and before the rest.
struct LineBlockDraw {
    std::size_t after = 0;
    LineBlockHandle block;
};

struct LineGroup {
    LineGroupConfig config;
    std::vector<Line> lines;
    std::vector<LineBlockDraw> blocks;  // in submission order, like `lines`, cleared with them

    // Submits a block for this frame, after the immediate lines so far.
    void add_block(LineBlockHandle block) { blocks.push_back({lines.size(), std::move(block)}); }
};

// All line groups, by name; "default" always exists.
struct LineGroups {
    std::vector<std::pair<std::string, LineGroup>> groups{{"default", LineGroup{}}};

    LineGroup& group(const std::string& name);
    void clear_lines();
};

// The primary window as the program sees it.
enum class WindowTheme { Light, Dark };

struct Window {
    std::string title;
    glm::vec2 logical_size{1280.0f, 800.0f};
    float scale_factor = 1.0f;  // physical pixels per logical point
    bool focused = true;
    std::optional<WindowTheme> theme;  // the system's appearance, when reported
    std::optional<std::uint32_t> cursor;
    std::shared_ptr<const ColorImage> icon;  // the window icon, applied by the platform when it changes
};

// Runtime systems.
void propagate_transforms(World& world);
void update_cameras(World& world);

}  // namespace engine
