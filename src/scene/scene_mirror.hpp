// The 3D mirror of the live document: a mesh entity per placed case and two
// surface entities per truck, compared with the document and mended every
// frame, and the mesh visibility of wireframe mode.
//
// Entities are matched to the document by position alone: a case entity
// shows whatever case stands at its index in `placed`, and a truck surface
// belongs to whatever truck has exactly the placement and size it was built
// for. There is no identity and no change notification; each pass compares
// what it built with what the document holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/render.hpp"
#include "engine/world.hpp"
#include "model/case_records.hpp"

namespace case_ {
struct CaseDrawPlan;
}  // namespace case_

namespace scene {

// The position in case_::CaseScene::placed of the case an entity shows.
struct CaseEntity {
    std::uint64_t index = 0;
};

// The inputs the entity's current mesh was built from. The model is the one
// shown (after the "Complex models" override), not necessarily the case's own.
struct GeometryKey {
    case_::CaseModel model = case_::kFlightcase;
    float width = 0.0f;
    float depth = 0.0f;
    float height = 0.0f;
    bool casters = false;

    // Exact comparison; a NaN size never equals, so its mesh is rebuilt.
    bool operator==(const GeometryKey&) const = default;
};

// The model shown for every case while "Complex models" is off: one box of
// the case's full size.
inline constexpr case_::CaseModel kFullBoxModel = case_::kTruss;
// Stays opaque while moving or outside the open group.
inline constexpr case_::CaseModel kUntintedModel = case_::kPreRig;

inline constexpr float kOutsideGroupAlpha = 0.12f;
inline constexpr float kMovingAlpha = 0.45f;
// Outside the focused truck: factor on red, green and blue, and on alpha.
inline constexpr float kFocusDimColour = 0.35f;
inline constexpr float kFocusDimAlpha = 0.12f;

// The case as it is shown: its model replaced by kFullBoxModel when complex
// models are off.
case_::CaseRecord shown_case(const case_::CaseRecord& record, bool complex_models);
GeometryKey geometry_key(const case_::CaseRecord& shown);
// Cases shown with one model and size share one mesh: a tour carries many
// copies of each kind of case, and building, keeping and uploading a mesh
// per copy made opening a large file slow. Entries expire with the last
// case that holds their mesh.
struct CaseMeshCache {
    struct KeyHash {
        std::size_t operator()(const GeometryKey& key) const;
    };
    std::unordered_map<GeometryKey, std::weak_ptr<const engine::MeshData>, KeyHash> meshes;
    std::size_t prune_at = 64;  // entries, live or expired, before expired ones are dropped
    // The draw plan's cases version the case entities were last brought up to,
    // 0 for none: while it stands and every case has its entity, a frame
    // has nothing to write.
    std::uint64_t synced_plan_version = 0;
};

// The render mesh of the shown case. Plain boxes share one unit cube, the
// other models one mesh per key through the cache (a key with a size that is
// not a number is never shared).
engine::MeshHandle case_mesh(const case_::CaseRecord& shown, CaseMeshCache& cache);
engine::Transform case_entity_transform(const case_::CaseRecord& shown);

struct CaseTint {
    glm::vec4 srgba{1.0f};
    engine::AlphaMode alpha_mode = engine::AlphaMode::Opaque;
    bool operator==(const CaseTint&) const = default;
};

// The colour of a placed case: the first of focus dimming, the untinted
// model, the open group and the moving set that applies.
CaseTint case_tint(const case_::CaseScene& scene, const case_::CaseRecord& record, bool moving);

// Queues a case entity for the case at `index` (the record as given, model
// override already applied by the caller), with an untinted material.
void spawn_case_mesh(engine::Commands& commands, std::uint64_t index, const case_::CaseRecord& record,
                     CaseMeshCache& cache);

// Post-update system.
void sync_meshes(engine::World& world);

// Exact copy of the placement and size of the truck a surface was built for:
// the surface's only link to its truck.
struct TruckSurface {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float width = 0.0f;
    float length = 0.0f;
    float height = 0.0f;

    bool operator==(const TruckSurface&) const = default;
};

inline constexpr float kSurfaceThickness = 0.002f;
// From the floor or end plane to the surface's centre.
inline constexpr float kSurfaceOffset = 0.002f;
inline constexpr glm::vec3 kSurfaceColour{0.48f, 0.72f, 0.82f};
inline constexpr float kSurfaceAlpha = 0.035f;

TruckSurface truck_surface(const case_::TruckRecord& truck);

// The surfaces' colour: dimmed when another truck is focused, fainter while
// a group is open.
glm::vec4 surface_colour(bool group_open, bool dimmed);

// Queues the floor slab and the end wall of the truck.
void spawn_truck_surfaces(engine::Commands& commands, const case_::TruckRecord& truck);

// Post-update system.
void sync_surfaces(engine::World& world);

// Hides every mesh entity in wireframe mode and shows it otherwise, the
// cases that `plan` hides excepted, writing only visibilities that differ.
// Returns how many it wrote.
std::size_t apply_wireframe(engine::World& world, bool wireframe, const case_::CaseDrawPlan* plan = nullptr);

// Post-update system, after every mirror that spawns meshes.
void sync_wireframe(engine::World& world);

}  // namespace scene
