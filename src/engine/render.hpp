// Render data held by the world. The program's systems fill these components
// and resources; the platform renderer only draws them, and headless runs
// simply never read them.
#pragma once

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

struct Transform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    glm::mat4 matrix() const;
    bool operator==(const Transform&) const = default;
};

// The world-space matrix, written by the transform propagation each frame.
struct GlobalTransform {
    glm::mat4 matrix{1.0f};
};

// A triangle list: every three positions make one triangle, with a normal per
// vertex. Shared between entities through a shared pointer so a rebuild
// replaces it whole and the renderer can cache its upload by address.
struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
};
using MeshHandle = std::shared_ptr<const MeshData>;

struct Mesh {
    MeshHandle data;
};

enum class AlphaMode { Opaque, Blend };

struct StandardMaterial {
    glm::vec4 base_colour{1.0f};  // sRGB red, green, blue and alpha
    AlphaMode alpha_mode = AlphaMode::Opaque;
    bool unlit = false;
    bool double_sided = false;
    bool cull_back_faces = true;
    bool operator==(const StandardMaterial&) const = default;
};

enum class Visibility { Inherited, Hidden };

struct ClearColour {
    glm::vec3 srgb{0.1f, 0.1f, 0.1f};
};

struct AmbientLight {
    glm::vec3 srgb{1.0f};
    float brightness = 0.0f;
};

struct DirectionalLight {
    glm::vec3 srgb{1.0f};
    float illuminance = 0.0f;
};

// An orthographic camera with a fixed vertical extent; `scale` multiplies it.
struct OrthographicCamera {
    float vertical_extent = 1.0f;  // world units across the viewport's height at scale 1
    float scale = 1.0f;
    float near_plane = -1000.0f;
    float far_plane = 1000.0f;
    // Written by the camera update from the window's size.
    glm::vec2 viewport_size{0.0f};  // logical points
    glm::mat4 projection{1.0f};

    // World point -> viewport point in logical points (origin top left), given
    // the camera's world matrix; none when behind the clip planes.
    std::optional<glm::vec2> world_to_viewport(const glm::mat4& camera_world, glm::vec3 point) const;
};

// Immediate-mode lines: a group's lines are cleared every frame after drawing.
struct LineGroupConfig {
    float width = 2.0f;       // logical pixels
    float depth_bias = 0.0f;  // negative draws nearer
};

struct Line {
    glm::vec3 a;
    glm::vec3 b;
    glm::vec4 srgba;
};

struct LineGroup {
    LineGroupConfig config;
    std::vector<Line> lines;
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
    float scale_factor = 1.0f;
    bool focused = true;
    std::optional<WindowTheme> theme;  // the system's appearance, when reported
    std::optional<std::uint32_t> cursor;
};

// Runtime systems.
void propagate_transforms(World& world);
void update_cameras(World& world);

}  // namespace engine
