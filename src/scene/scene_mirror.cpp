// The mesh mirror of the scene: keeps the render entities of the placed
// cases and truck surfaces in step with CaseScene, by position in its lists.
//
// Colours are handed to the renderer as the sRGB values they are: the whole
// pipeline works in sRGB without linearising (see engine/render.hpp).
#include "scene/scene_mirror.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "model/case_geometry.hpp"
#include "model/models.hpp"
#include "model/truck.hpp"
#include "scene/case_draw_plan.hpp"
#include "scene/view.hpp"

namespace scene {

// The records this file draws from.
using case_::CaseDrawPlan;
using case_::CaseRecord;
using case_::CaseScene;
using case_::CaseTransform;
using case_::colour_rgb;
using case_::kFlightcase;
using case_::kModelCount;
using case_::moving_flags;
using case_::MovingCases;

CaseRecord shown_case(const CaseRecord& record, bool complex_models) {
    CaseRecord shown = record;
    if (!complex_models) shown.model = kFullBoxModel;
    return shown;
}

GeometryKey geometry_key(const CaseRecord& shown) {
    return {shown.model, shown.width, shown.depth, shown.height, shown.casters};
}

std::size_t CaseMeshCache::KeyHash::operator()(const GeometryKey& key) const {
    auto bits = [](float f) {
        std::uint32_t u = 0;
        std::memcpy(&u, &f, sizeof u);
        return static_cast<std::size_t>(u);
    };
    std::size_t h = static_cast<std::size_t>(key.model) * 2 + (key.casters ? 1 : 0);
    for (float f : {key.width, key.depth, key.height}) h = h * 1000003u ^ bits(f);
    return h;
}

engine::MeshHandle case_mesh(const CaseRecord& shown, CaseMeshCache& cache) {
    // A plain box is the unit cube scaled by its transform, whatever its size,
    // so every plain box can share one mesh (and one upload).
    if (shown.model == kFlightcase || shown.model >= kModelCount) {
        static const engine::MeshHandle unit_box =
            std::make_shared<const engine::MeshData>(engine::box_mesh(glm::vec3(1.0f)));
        return unit_box;
    }
    const GeometryKey key = geometry_key(shown);
    // A NaN size never equals itself, so it could only pile up entries.
    const bool shareable = key == key;
    if (shareable) {
        if (auto it = cache.meshes.find(key); it != cache.meshes.end())
            if (engine::MeshHandle held = it->second.lock()) return held;
    }
    models::ModelMesh built = models::build_model_mesh(shown);
    engine::MeshData data;
    data.positions = std::move(built.positions);
    data.normals = std::move(built.normals);
    auto mesh = std::make_shared<const engine::MeshData>(std::move(data));
    if (shareable) {
        if (cache.meshes.size() >= cache.prune_at) {
            std::erase_if(cache.meshes, [](const auto& entry) { return entry.second.expired(); });
            cache.prune_at = 2 * cache.meshes.size() + 64;
        }
        cache.meshes[key] = mesh;
    }
    return mesh;
}

engine::Transform case_entity_transform(const CaseRecord& shown) {
    const CaseTransform t = case_transform(shown);
    engine::Transform out;
    out.translation = t.translation;
    out.rotation = t.rotation;
    out.scale = t.scale;
    return out;
}

CaseTint case_tint(const CaseScene& scene, const CaseRecord& record, bool moving) {
    const glm::vec3 rgb = colour_rgb(record.colour);
    if (!truck::case_in_focus_truck(scene.truck_set, record))
        return {glm::vec4(rgb * kFocusDimColour, kFocusDimAlpha), engine::AlphaMode::Blend};
    if (record.model == kUntintedModel) return {glm::vec4(rgb, 1.0f), engine::AlphaMode::Opaque};
    if (scene.open_group && record.group != scene.open_group)
        return {glm::vec4(rgb, kOutsideGroupAlpha), engine::AlphaMode::Blend};
    if (moving) return {glm::vec4(rgb, kMovingAlpha), engine::AlphaMode::Blend};
    return {glm::vec4(rgb, 1.0f), engine::AlphaMode::Opaque};
}

void spawn_case_mesh(engine::Commands& commands, std::uint64_t index, const CaseRecord& record, CaseMeshCache& cache) {
    engine::StandardMaterial material;
    material.base_colour = glm::vec4(colour_rgb(record.colour), 1.0f);
    material.alpha_mode = engine::AlphaMode::Opaque;
    material.unlit = true;
    material.double_sided = false;
    material.cull_back_faces = true;
    const engine::Transform transform = case_entity_transform(record);

    const engine::Entity e = commands.spawn();
    commands.insert(e, CaseEntity{index});
    commands.insert(e, geometry_key(record));
    commands.insert(e, engine::Mesh{case_mesh(record, cache)});
    commands.insert(e, material);
    commands.insert(e, transform);
    // Right from its first frame, before the transforms are next propagated.
    commands.insert(e, engine::GlobalTransform{transform.matrix()});
}

void sync_meshes(engine::World& world) {
    const CaseScene* scene = world.try_resource<CaseScene>();
    if (!scene) return;
    const auto* view_settings = world.try_resource<view::ViewSettings>();
    const bool complex_models = !view_settings || view_settings->complex_models;
    const auto* plan = world.try_resource<CaseDrawPlan>();
    const auto& placed = scene->placed;
    const std::size_t n = placed.size();
    CaseMeshCache& cache = world.init_resource<CaseMeshCache>();
    // The plan's cases version follows everything read below (the cases,
    // the trucks, the open group, the moving set, the view flags, the boxed
    // cases), though not the hidden set, which sync_wireframe applies: while
    // it stands, the entities are as this pass would leave them.
    if (plan && plan->cases_version == cache.synced_plan_version && world.count<CaseEntity>() == n) return;
    // A spawned entity starts untinted and gets its tint in the next pass.
    bool settled = true;

    // A case too small on screen for its model to show is drawn as its box.
    CaseRecord scratch;
    auto shown_at = [&](std::size_t i) -> const CaseRecord& {
        const CaseRecord& record = placed[i];
        if ((complex_models && !(plan && plan->is_boxed(i))) || record.model == kFullBoxModel) return record;
        scratch = record;
        scratch.model = kFullBoxModel;
        return scratch;
    };

    const std::vector<bool> moving = moving_flags(world.try_resource<MovingCases>(), n);
    std::vector<bool> seen(n, false);
    engine::Commands& commands = world.commands();
    // Nothing below adds components, so each storage is looked up once.
    auto* transforms = world.storage<engine::Transform>();
    auto* keys = world.storage<GeometryKey>();
    auto* meshes = world.storage<engine::Mesh>();
    auto* materials = world.storage<engine::StandardMaterial>();
    // Every entity that claims an index counts, even one missing some of its
    // render components, so that an index is never given a second entity.
    world.each<CaseEntity>([&](engine::Entity e, const CaseEntity& entity) {
        if (entity.index >= n) {
            commands.despawn(e);
            settled = false;
            return;
        }
        const std::size_t i = static_cast<std::size_t>(entity.index);
        seen[i] = true;
        const CaseRecord& record = placed[i];
        const CaseRecord& shown = shown_at(i);

        if (auto* transform = transforms ? transforms->find(e.index) : nullptr)
            *transform = case_entity_transform(shown);

        auto* key = keys ? keys->find(e.index) : nullptr;
        auto* mesh = meshes ? meshes->find(e.index) : nullptr;
        const GeometryKey wanted = geometry_key(shown);
        if (key && mesh && !(*key == wanted)) {
            mesh->data = case_mesh(shown, cache);
            *key = wanted;
        }

        auto* material = materials ? materials->find(e.index) : nullptr;
        if (!material) return;
        const CaseTint tint = case_tint(*scene, record, moving[i]);
        if (material->base_colour != tint.srgba || material->alpha_mode != tint.alpha_mode) {
            material->base_colour = tint.srgba;
            material->alpha_mode = tint.alpha_mode;
        }
    });

    for (std::size_t i = 0; i < n; ++i) {
        if (seen[i]) continue;
        spawn_case_mesh(commands, i, shown_at(i), cache);
        settled = false;
    }
    cache.synced_plan_version = settled && plan ? plan->cases_version : 0;
}

TruckSurface truck_surface(const case_::TruckRecord& truck) {
    return {truck.x, truck.y, truck.z, truck.width, truck.length, truck.height};
}

glm::vec4 surface_colour(bool group_open, bool dimmed) {
    glm::vec4 colour(kSurfaceColour, group_open ? kSurfaceAlpha * scene::kOutsideGroupAlpha : kSurfaceAlpha);
    if (dimmed) {
        colour.r *= scene::kFocusDimColour;
        colour.g *= scene::kFocusDimColour;
        colour.b *= scene::kFocusDimColour;
        colour.a *= scene::kFocusDimAlpha;
    }
    return colour;
}

void spawn_truck_surfaces(engine::Commands& commands, const case_::TruckRecord& truck) {
    engine::StandardMaterial material;
    material.base_colour = surface_colour(false, false);
    material.alpha_mode = engine::AlphaMode::Blend;
    material.unlit = true;
    material.double_sided = true;
    material.cull_back_faces = false;

    const glm::vec3 floor(truck.x, truck.y, truck.z);
    // The floor slab just under the whole floor, and the end wall just beyond
    // the closed end; the open end, the sides and the roof have no surface.
    const std::pair<glm::vec3, glm::vec3> surfaces[2] = {
        {{truck.width, truck.length, kSurfaceThickness}, {0.0f, 0.0f, -kSurfaceOffset}},
        {{truck.width, kSurfaceThickness, truck.height},
         {0.0f, truck.length * 0.5f + kSurfaceOffset, truck.height * 0.5f}},
    };
    // The renderer keeps a material per entity, so the two surfaces carry
    // equal copies and every pass writes both alike.
    for (const auto& [size, offset] : surfaces) {
        engine::Transform transform;
        transform.translation = floor + offset;
        const engine::Entity e = commands.spawn();
        commands.insert(e, truck_surface(truck));
        commands.insert(e, engine::Mesh{std::make_shared<const engine::MeshData>(engine::box_mesh(size))});
        commands.insert(e, material);
        commands.insert(e, transform);
        commands.insert(e, engine::GlobalTransform{transform.matrix()});
    }
}

void sync_surfaces(engine::World& world) {
    const case_::CaseScene* scene = world.try_resource<case_::CaseScene>();
    if (!scene) return;
    const auto& set = scene->truck_set;
    const bool group_open = scene->open_group.has_value();
    engine::Commands& commands = world.commands();

    std::vector<TruckSurface> existing;
    world.each<TruckSurface>([&](engine::Entity e, const TruckSurface& surface) {
        existing.push_back(surface);
        std::optional<std::size_t> match;
        for (std::size_t g = 0; g < set.trucks.size(); ++g) {
            if (truck_surface(set.trucks[g]) == surface) {
                match = g;
                break;
            }
        }
        if (auto* material = world.get<engine::StandardMaterial>(e)) {
            const bool dimmed = set.focus_truck && match != set.current_truck;
            material->base_colour = surface_colour(group_open, dimmed);
        }
        if (!match) commands.despawn(e);
    });

    for (const auto& t : set.trucks) {
        const TruckSurface wanted = truck_surface(t);
        bool found = false;
        for (const auto& s : existing) found = found || s == wanted;
        if (!found) {
            spawn_truck_surfaces(commands, t);
            // A second truck equal in all six numbers shares this pair.
            existing.push_back(wanted);
        }
    }
}

std::size_t apply_wireframe(engine::World& world, bool wireframe, const case_::CaseDrawPlan* plan) {
    const engine::Visibility shown = wireframe ? engine::Visibility::Hidden : engine::Visibility::Inherited;
    auto* cases = plan ? world.storage<scene::CaseEntity>() : nullptr;
    std::size_t written = 0;
    std::vector<std::pair<engine::Entity, engine::Visibility>> without;
    // Visibilities are only added after the loop, so their storage stays put.
    auto* visibilities = world.storage<engine::Visibility>();
    world.each<engine::Mesh>([&](engine::Entity e, const engine::Mesh&) {
        engine::Visibility wanted = shown;
        if (const auto* c = cases ? cases->find(e.index) : nullptr; c && plan->is_hidden(c->index))
            wanted = engine::Visibility::Hidden;
        auto* visibility = visibilities ? visibilities->find(e.index) : nullptr;
        if (!visibility) {
            // No visibility counts as inherited.
            if (wanted != engine::Visibility::Inherited) without.emplace_back(e, wanted);
            return;
        }
        if (*visibility != wanted) {
            *visibility = wanted;
            written++;
        }
    });
    for (const auto& [e, wanted] : without) world.insert(e, wanted);
    return written + without.size();
}

void sync_wireframe(engine::World& world) {
    const auto* view_settings = world.try_resource<view::ViewSettings>();
    if (!view_settings) return;
    apply_wireframe(world, view_settings->wireframe, world.try_resource<case_::CaseDrawPlan>());
}

}  // namespace scene
