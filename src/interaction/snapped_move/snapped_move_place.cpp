// Placement of the moving case on the surface under the pointer: the top of
// another case or the free area of a deck, snapped to the cases that stand on
// that surface, to load bars or to the edges of the surface itself.
//
// The frame's obstacles serve as the band of cases around the surface: the
// neighbours are filtered to the cases that reach into the band above the
// surface, and a case outside the band cannot collide with a case standing on
// the surface anyway.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "interaction/snapped_move/snapped_move_geometry.hpp"
#include "model/case_geometry.hpp"

namespace snapped_move {

using case_::CaseBox;
using case_::CaseRecord;
using case_::CaseScene;

namespace {

SnapResult following(const glm::vec3& position) {
    SnapResult r;
    r.position = position;
    return r;
}

// In focus mode only what lies inside the current truck is a surface.
bool in_focus(const CaseScene& scene, const glm::vec3& position, const glm::vec3& extents) {
    const auto& set = scene.truck_set;
    if (!set.focus_truck) return true;
    if (set.current_truck >= set.trucks.size()) return false;
    return box_in_truck(set.trucks[set.current_truck], position, extents);
}

glm::vec3 bottom_of(const CaseBox& box) { return box.centre - glm::vec3(0.0f, 0.0f, box.extents.z * 0.5f); }

struct SurfaceFit {
    float level;
    const Surface* surface;
    const CaseScene* scene;
    glm::vec3 extents;
    const Obstacles* obstacles;
};

bool surface_fit(const void* context, const glm::vec3& position) {
    const SurfaceFit& f = *static_cast<const SurfaceFit*>(context);
    return fits_on_surface(f.level, *f.surface, *f.scene, f.extents, *f.obstacles, position);
}

// One axis of the plain placement: the edge-aligned centre nearer to p when
// it lies within reach, and which edge it aligned with (-1, +1 or 0).
std::pair<float, int> align_axis(float centre, float size, float extent, float p) {
    const float half = (size - extent) * 0.5f;
    const float lo = centre - half;
    const float hi = centre + half;
    const float pick = std::fabs(hi - p) < std::fabs(lo - p) ? hi : lo;
    const float value = std::fabs(pick - p) > kSnapReach ? p : pick;
    int flag = 0;
    if (std::fabs(value - lo) <= kTolerance) {
        flag = -1;
    } else if (std::fabs(value - hi) <= kTolerance) {
        flag = 1;
    }
    return {value, flag};
}

// The cases the downward ray can hit or pass within reach of a top: those
// under the part of the ray between the highest top and the lowest bottom,
// in placed order.
std::vector<std::uint32_t> cases_along_ray(const Obstacles& obstacles, const case_::Ray& ray) {
    std::vector<std::uint32_t> out;
    const BoxGrid& g = obstacles.grid;
    if (g.nx == 0) {
        out = g.loose;
        return out;
    }
    const float t0 = std::max(0.0f, (g.max_z - ray.origin.z) / ray.direction.z);
    const float t1 = (g.min_z - ray.origin.z) / ray.direction.z;
    if (!(t1 >= 0.0f)) {
        out = g.loose;
        return out;
    }
    const glm::vec3 a = ray.origin + t0 * ray.direction;
    const glm::vec3 b = ray.origin + t1 * ray.direction;
    const CaseBox span{{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, 0.0f},
                       {std::fabs(b.x - a.x), std::fabs(b.y - a.y), 0.0f}};
    cases_near(obstacles, span, kTopReach + kTolerance, out);
    return out;
}

}  // namespace

case_::CaseBox pick_box(const CaseRecord& record) {
    const CaseBox box = case_::case_box(record);
    if (!record.casters) return box;
    const float lift = case_::caster_lift(record);
    CaseRecord body = record;
    body.height = record.height - lift;
    const glm::vec3 shift = case_::case_orientation(record) * glm::vec3(0.0f, 0.0f, lift * 0.5f);
    return {box.centre + shift, case_::case_footprint(body)};
}

std::optional<TopHit> top_face_hit(const case_::Ray& ray, std::uint64_t case_index, const CaseRecord& record,
                                   std::optional<float> best_distance) {
    if (!(std::fabs(ray.direction.z) >= kTolerance)) return std::nullopt;
    const glm::vec3 e = case_::case_footprint(record);
    const float top = record.position.z + e.z;
    const float t = (top - ray.origin.z) / ray.direction.z;
    if (!(t >= 0.0f)) return std::nullopt;
    const glm::vec3 hit = ray.origin + t * ray.direction;
    const float ox = std::max(std::fabs(hit.x - record.position.x) - e.x * 0.5f, 0.0f);
    const float oy = std::max(std::fabs(hit.y - record.position.y) - e.y * 0.5f, 0.0f);
    if (!(std::hypot(ox, oy) <= kTopReach)) return std::nullopt;
    const float distance = glm::length(t * ray.direction);
    // Strictly nearer only, as for every other hit: on equal distances the
    // case met first keeps the top.
    if (best_distance && !(distance < *best_distance)) return std::nullopt;
    return TopHit{SupportSurface::placed_case(case_index), distance};
}

bool fits_on_surface(float level, const Surface& surface, const CaseScene& scene, const glm::vec3& extents,
                     const Obstacles& obstacles, const glm::vec3& position) {
    if (!(std::fabs(position.z - level) < kTolerance)) return false;
    if (surface.support.kind == SupportSurface::Kind::DetectedFloor &&
        !(std::fabs(position.x - surface.centre.x) + extents.x * 0.5f <= surface.size.x * 0.5f + kTolerance))
        return false;
    return placement_fits(scene, extents, obstacles, position);
}

SnapResult place_under_cursor(const CaseScene& scene, std::uint64_t case_index, const case_::Ray& ray) {
    return place_under_cursor(collect_obstacles(scene, {case_index}), case_index, ray);
}

SnapResult place_under_cursor(const Obstacles& obstacles, std::uint64_t case_index, const case_::Ray& ray) {
    const CaseScene& scene = *obstacles.document;
    const CaseRecord& moving = scene.placed.at(case_index);
    const glm::vec3 E = case_::case_footprint(moving);
    if (!(ray.direction.z < -kTolerance)) return following(moving.position);

    // Cases hit by their pick boxes, and tops within reach of the ray.
    std::optional<Surface> case_hit;
    std::optional<TopHit> top_hit;
    std::optional<std::uint32_t> top_box;
    for (const std::uint32_t i : cases_along_ray(obstacles, ray)) {
        const CaseBox& box = obstacles.case_boxes[i];
        if (!in_focus(scene, bottom_of(box), box.extents)) continue;
        const CaseRecord& record = scene.placed[obstacles.case_indices[i]];
        // The pick box lies inside the world box: a miss of the world box is a miss.
        if (case_::ray_box_hit(ray, box.centre, box.extents)) {
            const CaseBox body = pick_box(record);
            if (const auto d = case_::ray_box_hit(ray, body.centre, body.extents);
                d && (!case_hit || *d < case_hit->distance)) {
                case_hit = Surface{SupportSurface::placed_case(obstacles.case_indices[i]),
                                   {box.centre.x, box.centre.y},
                                   {box.extents.x, box.extents.y},
                                   box.centre.z + box.extents.z * 0.5f,
                                   *d};
            }
        }
        std::optional<float> best;
        if (top_hit) best = top_hit->distance;
        if (auto hit = top_face_hit(ray, obstacles.case_indices[i], record, best)) {
            top_hit = hit;
            top_box = i;
        }
    }

    // Decks hit inside their free rectangles.
    std::optional<Surface> deck_hit;
    if (std::fabs(ray.direction.z) >= kTolerance) {
        for (const load_bar::BarDeck& deck : obstacles.decks) {
            const glm::vec2 centre((deck.min_x + deck.max_x) * 0.5f, (deck.min_y + deck.max_y) * 0.5f);
            if (!in_focus(scene, {centre.x, centre.y, deck.min_z}, glm::vec3(0.0f))) continue;
            const float t = (deck.min_z - ray.origin.z) / ray.direction.z;
            if (!(t >= 0.0f)) continue;
            const glm::vec3 h = ray.origin + t * ray.direction;
            if (!(h.x >= deck.min_x && h.x <= deck.max_x && h.y >= deck.min_y && h.y <= deck.max_y)) continue;
            const float d = glm::length(h - ray.origin);
            if (!deck_hit || d < deck_hit->distance) {
                deck_hit = Surface{SupportSurface::detected_floor(deck),
                                   centre,
                                   {deck.max_x - deck.min_x, deck.max_y - deck.min_y},
                                   deck.min_z,
                                   d};
            }
        }
    }

    std::optional<Surface> chosen;
    if (case_hit) {
        chosen = deck_hit && deck_hit->distance < case_hit->distance ? deck_hit : case_hit;
    } else if (deck_hit) {
        chosen = deck_hit;
    } else if (top_hit) {
        const CaseBox& box = obstacles.case_boxes[*top_box];
        chosen = Surface{top_hit->surface,
                         {box.centre.x, box.centre.y},
                         {box.extents.x, box.extents.y},
                         box.centre.z + box.extents.z * 0.5f,
                         top_hit->distance};
    }
    if (!chosen) return following(moving.position);
    const Surface& surface = *chosen;
    const bool on_deck = surface.support.kind == SupportSurface::Kind::DetectedFloor;

    // Only a hit on the top counts; a side hit leaves the case to the snap
    // search around the drag-plane target.
    glm::vec3 H = ray.origin + surface.distance * ray.direction;
    if (std::fabs(H.z - surface.level) > kTolerance) return following(moving.position);
    if (on_deck) {
        const float half = (surface.size.x - E.x) * 0.5f;
        if (half < -kTolerance) return following(moving.position);
        const float room = std::max(half, 0.0f);
        H.x = std::clamp(H.x, surface.centre.x - room, surface.centre.x + room);
    }

    const float level = surface.level;
    const glm::vec3 P(H.x, H.y, level);
    std::vector<std::uint32_t> neighbours = snap_neighbours(obstacles, P, E);
    std::erase_if(neighbours, [&](std::uint32_t i) {
        const CaseBox& b = obstacles.case_boxes[i];
        const float bottom = b.centre.z - b.extents.z * 0.5f;
        const float top = b.centre.z + b.extents.z * 0.5f;
        return !(bottom < level + E.z - kTolerance && top > level + kTolerance);
    });
    const SurfaceFit fit{level, &surface, &scene, E, &obstacles};
    const detail::PhaseResult phases =
        detail::snap_phases(obstacles, neighbours, E, P, moving.position.y, surface_fit, &fit);
    if (phases.corner) return *phases.best;
    // A wall that fits and beats the best candidate means the case stands by
    // the wall: the plain placement below aligns it there. Without any
    // candidate the plain placement is the answer too, whether or not a wall
    // candidate fitted.
    if (phases.best && !phases.wall) return *phases.best;

    // Plain placement on the surface.
    auto [x, fx] = align_axis(surface.centre.x, surface.size.x, E.x, P.x);
    float y = P.y;
    int fy = 0;
    if (!on_deck) std::tie(y, fy) = align_axis(surface.centre.y, surface.size.y, E.y, P.y);
    if (!surface_fit(&fit, {x, y, level}) && surface_fit(&fit, P)) {
        x = P.x;
        y = P.y;
        fx = 0;
        fy = 0;
    }
    const glm::vec3 position(x, y, level);
    if (!containing_truck(scene, position, E)) return following(moving.position);
    if (on_deck && !(std::fabs(x - surface.centre.x) + E.x * 0.5f <= surface.size.x * 0.5f + kTolerance))
        return following(moving.position);
    SnapResult r;
    r.position = position;
    r.surface = surface.support;
    r.axis = 2;
    r.sign = 1.0f;
    if (fx != 0 && fy != 0) {
        r.kind = SnapKind::CornerAligned;
        r.corner = {surface.centre.x + static_cast<float>(fx) * surface.size.x * 0.5f,
                    surface.centre.y + static_cast<float>(fy) * surface.size.y * 0.5f, level};
    } else {
        r.kind = SnapKind::Face;
    }
    return r;
}

}  // namespace snapped_move
