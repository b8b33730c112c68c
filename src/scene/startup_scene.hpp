// The start-up scene (lights, the selection line group, the first render
// entities) and the floor grid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <glm/vec3.hpp>

#include "engine/world.hpp"
#include "model/case_records.hpp"

// The line group of selection outlines.
inline constexpr const char* kSelectionOutline = "SelectionOutline";
inline constexpr float kSelectionOutlineWidth = 4.0f;          // logical pixels
inline constexpr float kSelectionOutlineDepthBias = -0.0001f;  // a slight pull towards the viewer

inline constexpr float kAmbientBrightness = 350.0f;
inline constexpr float kSunIlluminance = 6000.0f;  // lux
inline constexpr glm::vec3 kSunPosition{4.0f, -6.0f, 8.0f};
inline constexpr glm::vec3 kSunDirection{-4.0f, 6.0f, -8.0f};  // towards the origin

// Whole-metre grid lines; every fifth is a major line.
inline constexpr std::int64_t kGridMajorPeriod = 5;
// No frame draws more lines than this per direction, whatever the camera's
// volume; the pixel rule below keeps ordinary views far beneath it.
inline constexpr std::int64_t kMaxGridLinesPerPass = 10000;

// Start-up system: the selection line group, two surfaces per truck, a mesh
// per placed case, the ambient light and the sun.
void setup(engine::World& world);

// Post-update system: the floor grid at z = 0 under the part of the floor
// the camera can see, cut out under every truck's floor.
void draw_grid(engine::World& world);

// The axis a grid line runs along.
enum class GridAxis { X, Y };

struct GridSegment {
    float lo = 0.0f;
    float hi = 0.0f;
    bool operator==(const GridSegment&) const = default;
};

struct GridPieces {
    std::array<GridSegment, 2> pieces{};
    std::size_t count = 0;
};

// The pieces of [lo, hi] that lie outside the truck's span along the running
// axis, in ascending order: none, one or two, none of zero length.
GridPieces split_grid_line(GridSegment segment, const case_::TruckRecord& truck, GridAxis axis);

// The spacing, in whole metres, of the lines drawn: 1, or the smallest power
// of 5 that keeps neighbouring lines at least a pixel apart (closer lines
// cannot be told apart) and the count across `span` metres under the cap.
// Multiples of 5 stay major lines whatever the stride.
std::int64_t grid_stride(double metres_per_pixel, std::int64_t span);
