// Truck row layout, current truck, floor picking and clamping: plain
// functions over the records. The size editor is in truck_ui.cpp.
#include "model/truck.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/case_geometry.hpp"

namespace truck {
namespace {

bool within(float value, float target) { return std::fabs(value - target) <= kInPlaceTolerance; }

}  // namespace

void arrange_trucks(case_::CaseScene& scene, const std::vector<case_::TruckRecord>& before) {
    auto& trucks = scene.truck_set.trucks;
    if (trucks.empty()) return;

    const case_::TruckRecord& first = trucks[0];
    float left = first.x - first.width * 0.5f;
    const float end_wall = first.y + first.length * 0.5f;
    const float floor = first.z;

    std::vector<glm::vec3> targets(trucks.size());
    for (std::size_t i = 0; i < trucks.size(); ++i) {
        const case_::TruckRecord& t = trucks[i];
        glm::vec3 target(left + t.width * 0.5f, end_wall - t.length * 0.5f, floor);
        left += t.width + kRowGap;
        // Keep exact coordinates for a truck already in its slot, so that
        // re-arranging never nudges anything by float noise.
        if (within(t.x, target.x) && within(t.y, target.y) && within(t.z, target.z)) target = {t.x, t.y, t.z};
        targets[i] = target;
    }

    if (!scene.placed.empty() && !before.empty()) {
        // Both lists come from one scene; a longer `before` is never indexed
        // past the scene's trucks.
        const std::size_t count = std::min(before.size(), trucks.size());
        for (auto& record : scene.placed) {
            for (std::size_t k = 0; k < count; ++k) {
                if (!case_::case_in_truck(record, before[k])) continue;
                record.position += targets[k] - glm::vec3(trucks[k].x, trucks[k].y, trucks[k].z);
                break;
            }
        }
    }

    for (std::size_t i = 0; i < trucks.size(); ++i) {
        trucks[i].x = targets[i].x;
        trucks[i].y = targets[i].y;
        trucks[i].z = targets[i].z;
    }
}

void rearrange_all_trucks(case_::CaseScene& scene) {
    const std::vector<case_::TruckRecord> before = scene.truck_set.trucks;
    arrange_trucks(scene, before);
}

bool case_in_focus_truck(const case_::TruckSet& set, const case_::CaseRecord& record) {
    if (!set.focus_truck) return true;
    if (set.current_truck >= set.trucks.size()) return false;
    return case_::case_in_truck(record, set.trucks[set.current_truck]);
}

std::optional<std::uint64_t> pick_truck(const case_::TruckSet& set, const case_::Ray& ray) {
    std::optional<std::uint64_t> best;
    float best_distance = 0.0f;
    std::size_t first = 0;
    std::size_t last = set.trucks.size();
    if (set.focus_truck) {
        if (set.current_truck >= set.trucks.size()) return std::nullopt;
        first = set.current_truck;
        last = first + 1;
    }
    for (std::size_t i = first; i < last; ++i) {
        const case_::TruckRecord& t = set.trucks[i];
        const glm::vec3 centre(t.x, t.y, t.z - kPickSlabThickness * 0.5f);
        const glm::vec3 size(t.width, t.length, kPickSlabThickness);
        const auto hit = case_::ray_box_hit(ray, centre, size);
        if (hit && (!best || *hit < best_distance)) {
            best = i;
            best_distance = *hit;
        }
    }
    return best;
}

std::uint64_t cycle_truck(case_::TruckSet& set, std::int64_t step) {
    const auto count = static_cast<std::int64_t>(set.trucks.size());
    if (count == 0) return set.current_truck;
    const auto current = static_cast<std::int64_t>(set.current_truck % set.trucks.size());
    const auto next = static_cast<std::uint64_t>(((current + step % count) % count + count) % count);
    set.current_truck = next;
    set.frame_request = next;
    if (set.selected_truck) set.selected_truck = next;
    return next;
}

std::uint64_t placement_truck(const case_::TruckSet& set, const glm::vec2& point) {
    if (set.focus_truck && set.current_truck < set.trucks.size()) return set.current_truck;
    std::uint64_t chosen = 0;
    float best = std::numeric_limits<float>::infinity();
    for (std::uint64_t i = 0; i < set.trucks.size(); ++i) {
        const case_::TruckRecord& t = set.trucks[i];
        const float dx = std::max(std::fabs(point.x - t.x) - t.width * 0.5f, 0.0f);
        const float dy = std::max(std::fabs(point.y - t.y) - t.length * 0.5f, 0.0f);
        const float d = dx * dx + dy * dy;
        if (d < best) {
            chosen = i;
            best = d;
        }
    }
    return chosen;
}

glm::vec3 nearest_truck(const case_::TruckSet& set, const glm::vec3& position, const glm::vec2& footprint,
                        float height) {
    if (set.trucks.empty()) return position;
    if (set.focus_truck && set.current_truck >= set.trucks.size()) return position;
    const std::size_t chosen = placement_truck(set, {position.x, position.y});
    const case_::TruckRecord& t = set.trucks[chosen];
    if (!(footprint.x <= t.width && footprint.y <= t.length && height <= t.height)) return position;
    return {
        std::clamp(position.x, t.x - t.width * 0.5f + footprint.x * 0.5f, t.x + t.width * 0.5f - footprint.x * 0.5f),
        std::clamp(position.y, t.y - t.length * 0.5f + footprint.y * 0.5f, t.y + t.length * 0.5f - footprint.y * 0.5f),
        std::clamp(position.z, t.z, t.z + t.height - height)};
}

}  // namespace truck
