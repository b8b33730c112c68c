// Load bars in the 3D view: one beam mesh entity per bar, matched to the
// bars by index, and the line drawing of outlines, end blocks, the selected
// bar's placeability, free deck areas during a case move and the e-track
// rails during a bar move.
//
// Colours are sRGB as they are; nothing is linearised (engine/render.hpp).
#include <algorithm>
#include <cmath>
#include <memory>

#include "interaction/load_bar.hpp"
#include "model/case_geometry.hpp"
#include "scene/case_draw_plan.hpp"
#include "scene/scene_mirror.hpp"
#include "scene/startup_scene.hpp"

namespace load_bar {

using case_::CaseScene;
using case_::LoadBar;
using case_::TruckRecord;

namespace {

// These sizes are full extents; box_lines halves them around the centre.
inline constexpr glm::vec3 kEndBlockSize{0.09f, 0.055f, 0.105f};
// Half of the end block's width in X (0.09 / 2), so a block centred this far inside the truck's
// side has its outer face flush with that side. Change the two together.
inline constexpr float kEndBlockInset = 0.045f;
inline constexpr float kRailOffset = 0.045f;
inline constexpr float kSlotMarkLength = 0.012f;  // along Y
inline constexpr float kSlotMarkHeight = 0.06f;   // along Z
// Larger than a slot mark along both Y and Z, so the marker stays visible around the mark of the
// slot it sits on.
inline constexpr glm::vec3 kSlotMarkerSize{0.025f, 0.025f, 0.07f};
inline constexpr int kDeckGridDivisions = 8;

// Scales alpha as well as colour, so a surface using the result needs a blending material; see
// make_assets.
glm::vec4 dimmed(glm::vec4 c) {
    return {c.r * scene::kFocusDimColour, c.g * scene::kFocusDimColour, c.b * scene::kFocusDimColour,
            c.a * scene::kFocusDimAlpha};
}

// Without truck focus every bar counts as in focus. With it, only bars of the current truck do.
bool bar_in_focus(const CaseScene& scene, const LoadBar& bar) {
    return !scene.truck_set.focus_truck || bar.truck == scene.truck_set.current_truck;
}

// Appends the 12 edges of an axis-aligned box. The bits of a corner's number choose the sides: bit
// 0 for X, bit 1 for Y, bit 2 for Z, a set bit meaning the positive side.
void box_lines(glm::vec3 centre, glm::vec3 size, glm::vec4 colour, std::vector<engine::Line>& out) {
    const glm::vec3 h = size / 2.0f;
    auto corner = [&](int i) {
        return centre + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    };
    for (int i = 0; i < 8; ++i) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            // An edge is emitted only from the end whose bit is clear, so none is doubled: corner
            // 0 gives the edges to 1, 2 and 4, corner 7 gives none.
            if (!(i & bit)) out.push_back({corner(i), corner(i | bit), colour});
        }
    }
}

// The squares are an eighth of the truck's width wide, whatever is left free
// of the deck: an eighth of a sliver of free width would draw lines a
// fraction of a millimetre apart along the whole deck.
void deck_grid(const BarDeck& deck, float truck_width, glm::vec4 colour, std::vector<engine::Line>& out) {
    const float span_x = deck.max_x - deck.min_x;
    const float span_y = deck.max_y - deck.min_y;
    const float s = truck_width / static_cast<float>(kDeckGridDivisions);
    // The pitch divides the spans and the quotients are cast to int, which is undefined for NaN or
    // infinity. The negated comparison turns away a NaN pitch along with zero and negative ones.
    if (!(s > 0.0f) || !std::isfinite(s) || !std::isfinite(span_y)) return;
    const float z = deck.min_z;
    // Rounding up and clamping to the far edge closes the grid with a narrower last row. With a
    // truck 2.4 wide the pitch is 0.3; a span of 1.0 gives 4 steps and lines at 0, 0.3, 0.6, 0.9
    // and 1.0.
    const int nx = static_cast<int>(std::ceil(span_x / s));
    for (int k = 0; k <= nx; ++k) {
        const float x = std::min(deck.min_x + static_cast<float>(k) * s, deck.max_x);
        out.push_back({{x, deck.min_y, z}, {x, deck.max_y, z}, colour});
    }
    const int ny = static_cast<int>(std::ceil(span_y / s));
    for (int k = 0; k <= ny; ++k) {
        const float y = std::min(deck.min_y + static_cast<float>(k) * s, deck.max_y);
        out.push_back({{deck.min_x, y, z}, {deck.max_x, y, z}, colour});
    }
}

// Tests only the centre of the deck, so a deck reaching slightly past a wall still belongs to its
// truck. A truck's x and y are its centre, but its z is the floor, hence the one-sided height
// range.
bool deck_in_truck(const BarDeck& deck, const TruckRecord& t) {
    const glm::vec3 c{(deck.min_x + deck.max_x) / 2.0f, (deck.min_y + deck.max_y) / 2.0f, deck.min_z};
    return c.x >= t.x - t.width / 2.0f - kTolerance && c.x <= t.x + t.width / 2.0f + kTolerance &&
           c.y >= t.y - t.length / 2.0f - kTolerance && c.y <= t.y + t.length / 2.0f + kTolerance &&
           c.z >= t.z - kTolerance && c.z <= t.z + t.height + kTolerance;
}

bool deck_in_focus(const CaseScene& scene, const BarDeck& deck) {
    const auto& set = scene.truck_set;
    // A current truck index past the end names nothing to focus on, so no deck is dimmed.
    if (!set.focus_truck || set.current_truck >= set.trucks.size()) return true;
    return deck_in_truck(deck, set.trucks[set.current_truck]);
}

// The first truck in list order wins if two contain the centre. Null means the deck has no truck
// width to take a grid pitch from, and bar_lines then draws no grid for it.
const TruckRecord* deck_truck(const CaseScene& scene, const BarDeck& deck) {
    for (const TruckRecord& t : scene.truck_set.trucks)
        if (deck_in_truck(deck, t)) return &t;
    return nullptr;
}

// Indexes the trucks without a check: the caller must have made sure that bar.truck is in range.
void rail_lines(const CaseScene& scene, const LoadBar& bar, BarLines& out) {
    const TruckRecord& t = scene.truck_set.trucks[bar.truck];
    const std::uint64_t top = highest_slot(t.length);
    const glm::vec4 marker(kSlotMarkerColour, 1.0f);
    for (std::uint64_t track = 0; track < kTrackCount; ++track) {
        if (!track_usable(t, track)) continue;
        const glm::vec4 colour(track == bar.track ? kOwnTrackColour : kOtherTrackColour, 1.0f);
        const float z = t.z + kTrackHeights[track];
        // Both side walls carry the same rails, since a bar spans the truck from one to the other.
        for (const float x : {t.x - t.width / 2.0f, t.x + t.width / 2.0f}) {
            const float y0 = t.y - t.length / 2.0f;
            const float y1 = t.y + t.length / 2.0f;
            out.plain.push_back({{x, y0, z - kRailOffset}, {x, y1, z - kRailOffset}, colour});
            out.plain.push_back({{x, y0, z + kRailOffset}, {x, y1, z + kRailOffset}, colour});
            // The top slot is itself a valid position, so the loop includes it. Each mark is a
            // small upright rectangle lying in the plane of the wall.
            for (std::uint64_t slot = 0; slot <= top; ++slot) {
                const float y = slot_y(t, slot);
                const glm::vec3 a{x, y - kSlotMarkLength / 2.0f, z - kSlotMarkHeight / 2.0f};
                const glm::vec3 b{x, y + kSlotMarkLength / 2.0f, z - kSlotMarkHeight / 2.0f};
                const glm::vec3 c{x, y + kSlotMarkLength / 2.0f, z + kSlotMarkHeight / 2.0f};
                const glm::vec3 d{x, y - kSlotMarkLength / 2.0f, z + kSlotMarkHeight / 2.0f};
                out.plain.push_back({a, b, colour});
                out.plain.push_back({b, c, colour});
                out.plain.push_back({c, d, colour});
                out.plain.push_back({d, a, colour});
            }
        }
    }
    // The bar's current slot is marked on both walls. These boxes go to the selection list, apart
    // from the rails and marks in the plain one.
    for (const float x : {t.x - t.width / 2.0f, t.x + t.width / 2.0f})
        box_lines({x, slot_y(t, bar.slot), t.z + track_height(bar.track)}, kSlotMarkerSize, marker, out.selection);
}

}  // namespace

BarAssets make_assets() {
    BarAssets assets;
    // A unit cube, so that an entity's scale is directly the beam's size and one mesh serves bars
    // of any truck width.
    assets.mesh = std::make_shared<const engine::MeshData>(engine::box_mesh(glm::vec3(1.0f)));
    assets.material.base_colour = glm::vec4(kBarColour, 1.0f);
    assets.material.alpha_mode = engine::AlphaMode::Opaque;
    // Copied while the base material is still opaque; the dimmed one must blend because dimmed()
    // scales alpha too.
    assets.dimmed_material = assets.material;
    assets.dimmed_material.base_colour = dimmed(assets.material.base_colour);
    assets.dimmed_material.alpha_mode = engine::AlphaMode::Blend;
    return assets;
}

engine::Transform bar_transform(const TruckRecord& truck, const LoadBar& bar) {
    const BarBox box = beam_box(truck, bar);
    engine::Transform t;
    t.translation = box.centre;
    // Works only with the unit cube from make_assets; a mesh of another size would be scaled
    // twice.
    t.scale = box.size;
    return t;
}

// Only reads the scene and returns two lists, plain and selection, which draw() appends to their
// own line groups.
BarLines bar_lines(const CaseScene& scene, bool bar_move_active,
                   const std::optional<std::vector<std::uint64_t>>& moving_cases,
                   std::optional<std::uint64_t> stranding_bar) {
    BarLines out;
    const auto& trucks = scene.truck_set.trucks;
    const float alpha = scene.open_group ? kGroupOpenAlpha : 1.0f;
    const auto& selected = scene.selected_bars;
    for (std::uint64_t i = 0; i < scene.bars.size(); ++i) {
        const LoadBar& bar = scene.bars[i];
        // A bar naming no truck has no box to compute, and the index into trucks would be out of
        // range.
        if (bar.truck >= trucks.size()) continue;
        const TruckRecord& t = trucks[bar.truck];
        const bool focus = bar_in_focus(scene, bar);
        const BarBox box = beam_box(t, bar);
        glm::vec4 outline(kOutlineColour, alpha);
        glm::vec4 ends(kEndBlockColour, alpha);
        if (!focus) {
            outline = dimmed(outline);
            ends = dimmed(ends);
        }
        box_lines(box.centre, box.size, outline, out.plain);
        if (std::find(selected.begin(), selected.end(), i) != selected.end()) {
            // An empty stranding_bar compares unequal to any index, so without a stranding move
            // the colour rests on bar_placeable alone.
            const bool ok = bar_placeable(scene, bar, i) && stranding_bar != i;
            // Added over the plain outline at full alpha, so neither an open group nor truck focus
            // fades the placeability colour.
            box_lines(box.centre, box.size, glm::vec4(ok ? kPlaceableColour : kBlockedColour, 1.0f), out.selection);
        }
        const float inset = t.width / 2.0f - kEndBlockInset;
        box_lines({t.x - inset, box.centre.y, box.centre.z}, kEndBlockSize, ends, out.plain);
        box_lines({t.x + inset, box.centre.y, box.centre.z}, kEndBlockSize, ends, out.plain);
    }

    if (moving_cases) {
        // The grid is rebuilt from the decks found for the moving cases. An absent list means no
        // case move and no grids.
        for (const BarDeck& deck : deck_surfaces(scene, *moving_cases)) {
            glm::vec4 colour = kDeckGridColour;
            // The fade for an open group and the focus dimming multiply, so a deck can be subject
            // to both.
            if (scene.open_group) colour.a *= kGroupOpenAlpha;
            if (!deck_in_focus(scene, deck)) colour = dimmed(colour);
            if (const TruckRecord* truck = deck_truck(scene, deck)) deck_grid(deck, truck->width, colour, out.plain);
        }
    }

    // Rails need exactly one selected bar and no selected case, and the selection's index is
    // checked against the bars before use.
    if (bar_move_active && selected.size() == 1 && selected.front() < scene.bars.size() &&
        !case_::any_case_selected(scene.placed)) {
        const LoadBar& bar = scene.bars[selected.front()];
        if (bar.truck < trucks.size()) rail_lines(scene, bar, out);
    }
    return out;
}

// Matches entities to bars by index in two passes: update or despawn what exists, then spawn what
// is lacking. Removing bar 1 of 3 therefore makes entity 1 show the former bar 2, while entity 2
// is despawned.
void sync_meshes(engine::World& world) {
    const CaseScene* scene = world.try_resource<CaseScene>();
    if (!scene) return;
    BarAssets* assets = world.try_resource<BarAssets>();
    if (!assets) assets = &world.insert_resource(make_assets());

    const bool group_open = scene->open_group.has_value();
    // Set before the passes below, because material_for hands each entity its own copy. A later
    // change here would not reach entities already updated.
    assets->material.base_colour.a = group_open ? kGroupOpenAlpha : 1.0f;
    assets->material.alpha_mode = group_open ? engine::AlphaMode::Blend : engine::AlphaMode::Opaque;

    const auto& bars = scene->bars;
    const auto& trucks = scene->truck_set.trucks;
    const std::size_t n = bars.size();
    std::vector<bool> shown(n, false);
    engine::Commands& commands = world.commands();
    auto material_for = [&](const LoadBar& bar) {
        return bar_in_focus(*scene, bar) ? assets->material : assets->dimmed_material;
    };
    // A bar naming no truck has no place to be shown; its entity keeps the
    // index but is left as it was.
    world.each<BarEntity>([&](engine::Entity e, const BarEntity& entity) {
        if (entity.index >= n) {
            commands.despawn(e);
            return;
        }
        const std::size_t i = static_cast<std::size_t>(entity.index);
        // Marked before the truck check, so that a bar whose truck is gone does not get a second
        // entity once its truck index is valid again.
        shown[i] = true;
        const LoadBar& bar = bars[i];
        if (bar.truck >= trucks.size()) return;
        if (auto* material = world.get<engine::StandardMaterial>(e)) *material = material_for(bar);
        if (auto* transform = world.get<engine::Transform>(e)) *transform = bar_transform(trucks[bar.truck], bar);
    });
    for (std::size_t i = 0; i < n; ++i) {
        if (shown[i] || bars[i].truck >= trucks.size()) continue;
        const engine::Transform transform = bar_transform(trucks[bars[i].truck], bars[i]);
        const engine::Entity e = commands.spawn();
        commands.insert(e, BarEntity{i});
        commands.insert(e, engine::Mesh{assets->mesh});
        commands.insert(e, material_for(bars[i]));
        commands.insert(e, transform);
        // Filled from the same transform at once, so the new entity starts out with a matching
        // global placement.
        commands.insert(e, engine::GlobalTransform{transform.matrix()});
    }
}

void draw(engine::World& world) {
    const auto* scene = world.try_resource<CaseScene>();
    auto* groups = world.try_resource<engine::LineGroups>();
    if (!scene || !groups) return;
    const auto* bar_move = world.try_resource<BarMove>();
    std::optional<std::vector<std::uint64_t>> moving;
    if (const auto* marked = world.try_resource<case_::MovingCases>(); marked && !marked->indices.empty())
        moving = marked->indices;
    std::optional<std::uint64_t> stranding;
    // Only a move following the pointer reports stranding. A gizmo drag also sets in_progress, and
    // so shows the rails, but its drag rule refuses stranding slots itself.
    if (bar_move && bar_move->moving() && bar_move->strands_case) stranding = bar_move->bar;
    BarLines lines = bar_lines(*scene, bar_move && bar_move->in_progress, moving, stranding);
    groups->group(kSelectionOutline);
    auto& plain = groups->group("default").lines;
    // Appended, not assigned: the default group may already hold lines from elsewhere.
    plain.insert(plain.end(), lines.plain.begin(), lines.plain.end());
    auto& selection = groups->group(kSelectionOutline).lines;
    selection.insert(selection.end(), lines.selection.begin(), lines.selection.end());
}

}  // namespace load_bar
