// How a case is turned, how large its box is in the world, whether it lies in
// a truck, which case a pointer ray hits, and the selection operations that
// the click selection, the groups, the placement tools and Backspace share.
//
// The geometry helpers run for every case on every pointer move, so they stay
// allocation-free and branch-light.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "model/case_geometry.hpp"
#include "model/case_records.hpp"

namespace case_ {
namespace {

// Inside the current truck, for the focus-mode rules. A current truck out of
// range holds nothing rather than reading past the list.
bool inside_current_truck(const TruckSet& set, const CaseRecord& record) {
    if (set.current_truck >= set.trucks.size()) return false;
    return case_in_truck(record, set.trucks[set.current_truck]);
}

bool in_focus(const TruckSet& set, const CaseRecord& record) {
    return !set.focus_truck || inside_current_truck(set, record);
}

// Cases an open group lets the user touch: its members only.
bool allowed_by_open_group(const CaseScene& scene, const CaseRecord& record) {
    return !scene.open_group || record.group == scene.open_group;
}

// |round(x)|, halves away from zero. Entries of a rotation matrix lie in
// [-1, 1], so the common answers need no call into the maths library; larger
// values and NaN go the long way and come out as std::round gives them.
float abs_rounded(float x) {
    const float a = std::fabs(x);
    if (a < 0.5f) return 0.0f;
    if (a < 1.5f) return 1.0f;
    return std::round(a);
}

void clear_selection(CaseScene& scene) {
    scene.selected_bars.clear();
    scene.truck_set.selected_truck.reset();
    for (auto& record : scene.placed) record.selected = false;
}

}  // namespace

glm::quat case_orientation(const CaseRecord& record) {
    return record.tipped ? record.rotation * kTipTurn : record.rotation;
}

bool row_equal(const CaseRecord& a, const CaseRecord& b) {
    if (!same_case_kind(a, b)) return false;
    const glm::quat oa = case_orientation(a);
    const glm::quat ob = case_orientation(b);
    return oa.x == ob.x && oa.y == ob.y && oa.z == ob.z && oa.w == ob.w;
}

glm::vec3 case_footprint(const CaseRecord& record) {
    const glm::mat3 r = glm::mat3_cast(case_orientation(record));
    // glm is column-major: r[column][row]. Rounding removes the float noise of
    // composed quarter turns, so each row picks exactly one of the sizes.
    auto a = [&](int row, int column) { return abs_rounded(r[column][row]); };
    glm::vec3 extents;
    for (int row = 0; row < 3; ++row) {
        extents[row] = a(row, 0) * record.width + a(row, 1) * record.depth + a(row, 2) * record.height;
    }
    return extents;
}

CaseBox case_box(const CaseRecord& record) {
    const glm::vec3 e = case_footprint(record);
    return {{record.position.x, record.position.y, record.position.z + e.z * 0.5f}, e};
}

bool case_carries(const CaseRecord& lower, const CaseRecord& upper) {
    if (&lower == &upper) return false;
    const CaseBox a = case_box(lower);
    const CaseBox b = case_box(upper);
    const float tol = kContainmentTolerance;
    if (!(std::fabs(upper.position.z - (lower.position.z + a.extents.z)) <= tol)) return false;
    for (int k = 0; k < 2; ++k) {
        if (!((a.extents[k] + b.extents[k]) * 0.5f - tol > std::fabs(a.centre[k] - b.centre[k]))) return false;
    }
    return true;
}

float caster_lift(const CaseRecord& record) {
    return record.casters ? std::min(record.height * 0.5f, kMaxCasterLift) : 0.0f;
}

bool case_in_truck(const CaseRecord& record, const TruckRecord& truck) {
    const CaseBox box = case_box(record);
    const glm::vec3 half = box.extents * 0.5f;
    const float tol = kContainmentTolerance;
    const float bottom = record.position.z;
    // Written so that a NaN on either side makes a comparison false.
    return box.centre.x - half.x >= truck.x - truck.width * 0.5f - tol &&
           box.centre.x + half.x <= truck.x + truck.width * 0.5f + tol &&
           box.centre.y - half.y >= truck.y - truck.length * 0.5f - tol &&
           box.centre.y + half.y <= truck.y + truck.length * 0.5f + tol && bottom >= truck.z - tol &&
           bottom + box.extents.z <= truck.z + truck.height + tol;
}

CaseTransform case_transform(const CaseRecord& record) {
    const glm::quat q = case_orientation(record);
    const CaseBox box = case_box(record);
    // A plain box uses the unit cube centred on its origin; an unknown kind
    // (from a newer file) is drawn the same way, as the models module does.
    const bool plain_box = record.model == kFlightcase || record.model >= kModelCount;
    if (!plain_box) {
        // Model meshes have their origin at the centre of their bottom face.
        return {q, box.centre + q * glm::vec3(0.0f, 0.0f, -record.height * 0.5f), glm::vec3(1.0f)};
    }
    // On casters the box is shortened and raised along its own height axis,
    // leaving room below for the wheels.
    const float lift = caster_lift(record);
    return {q, box.centre + q * glm::vec3(0.0f, 0.0f, lift * 0.5f),
            glm::vec3(record.width, record.depth, record.height - lift)};
}

std::optional<float> ray_box_hit(const Ray& ray, const glm::vec3& centre, const glm::vec3& size) {
    float t_near = 0.0f;
    float t_far = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = centre[axis] - size[axis] * 0.5f;
        const float hi = centre[axis] + size[axis] * 0.5f;
        const float o = ray.origin[axis];
        const float d = ray.direction[axis];
        if (std::fabs(d) < 0.000001f) {
            // Parallel to this slab: only a ray inside it can hit.
            if (!(o >= lo && o <= hi)) return std::nullopt;
            continue;
        }
        float t1 = (lo - o) / d;
        float t2 = (hi - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        // A NaN (from a NaN box or ray) must miss, not be skipped.
        if (std::isnan(t1) || std::isnan(t2)) return std::nullopt;
        t_near = std::max(t_near, t1);
        t_far = std::min(t_far, t2);
    }
    if (t_near <= t_far) return t_near;
    return std::nullopt;
}

bool pickable(const CaseScene& scene, const CaseRecord& record) {
    return allowed_by_open_group(scene, record) && in_focus(scene.truck_set, record);
}

std::optional<std::uint64_t> pick_case(const CaseScene& scene, const Ray& ray) {
    std::optional<std::uint64_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < scene.placed.size(); ++i) {
        const CaseRecord& record = scene.placed[i];
        if (!pickable(scene, record)) continue;
        const CaseBox box = case_box(record);
        const auto hit = ray_box_hit(ray, box.centre, box.extents);
        // Strictly nearer only: on a tie the lower index stays.
        if (hit && (!best || *hit < best_distance)) {
            best = i;
            best_distance = *hit;
        }
    }
    return best;
}

bool any_case_selected(const std::vector<CaseRecord>& placed) {
    return std::any_of(placed.begin(), placed.end(), [](const CaseRecord& c) { return c.selected; });
}

std::vector<std::uint64_t> selected_case_indices(const std::vector<CaseRecord>& placed) {
    std::vector<std::uint64_t> indices;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].selected) indices.push_back(i);
    }
    return indices;
}

std::optional<std::uint64_t> single_selected_case(const std::vector<CaseRecord>& placed) {
    std::optional<std::uint64_t> found;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i].selected) continue;
        if (found) return std::nullopt;
        found = i;
    }
    return found;
}

void select_case(CaseScene& scene, std::optional<std::uint64_t> index) {
    // An index from another frame's scene is treated like a refused one.
    if (!index || *index >= scene.placed.size()) {
        clear_selection(scene);
        return;
    }
    const CaseRecord& chosen = scene.placed[*index];
    if (!allowed_by_open_group(scene, chosen) || !in_focus(scene.truck_set, chosen)) {
        clear_selection(scene);
        return;
    }
    scene.selected_bars.clear();
    scene.truck_set.selected_truck.reset();

    auto& trucks = scene.truck_set.trucks;
    for (std::size_t t = 0; t < trucks.size(); ++t) {
        if (case_in_truck(chosen, trucks[t])) {
            scene.truck_set.current_truck = t;
            break;
        }
    }

    // A click on one member of a closed group selects the whole group.
    const bool whole_group = !scene.open_group && chosen.group.has_value();
    const std::uint64_t group = whole_group ? *chosen.group : 0;
    for (std::size_t j = 0; j < scene.placed.size(); ++j) {
        CaseRecord& record = scene.placed[j];
        if (j == *index) {
            record.selected = true;
        } else {
            record.selected =
                whole_group && record.group && *record.group == group && in_focus(scene.truck_set, record);
        }
    }
}

void toggle_bar_selection(CaseScene& scene, std::uint64_t bar, bool additive) {
    if (bar >= scene.bars.size()) return;
    const std::uint64_t bar_truck = scene.bars[bar].truck;
    if (scene.truck_set.focus_truck && bar_truck != scene.truck_set.current_truck) return;
    if (!additive) {
        scene.selected_bars.clear();
        for (auto& record : scene.placed) record.selected = false;
    }
    scene.truck_set.selected_truck.reset();
    if (bar_truck < scene.truck_set.trucks.size()) scene.truck_set.current_truck = bar_truck;
    auto& selected = scene.selected_bars;
    const auto found = std::find(selected.begin(), selected.end(), bar);
    if (found != selected.end()) {
        selected.erase(found);
    } else {
        selected.push_back(bar);
    }
}

CaseRecord returned_to_waiting(const CaseRecord& record) {
    CaseRecord back = record;
    back.group.reset();
    back.selected = false;
    return back;
}

void delete_selection(CaseScene& scene) {
    auto& selected = scene.selected_bars;
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    // Highest first, so every removal leaves the lower indices valid. Stale
    // entries past the end are dropped instead of erasing out of range.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (*it < scene.bars.size()) scene.bars.erase(scene.bars.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    selected.clear();

    if (scene.pack_mode) {
        for (const auto& record : scene.placed) {
            if (record.selected) scene.waiting.push_back(returned_to_waiting(record));
        }
    }
    std::erase_if(scene.placed, [](const CaseRecord& record) { return record.selected; });

    if (scene.open_group) {
        const bool left = std::any_of(scene.placed.begin(), scene.placed.end(),
                                      [&](const CaseRecord& record) { return record.group == scene.open_group; });
        if (!left) scene.open_group.reset();
    }
}

}  // namespace case_
