// Truck row layout, current truck, floor picking, clamping and resizing:
// plain functions over the records. The size editor is in ui/truck_ui.cpp.
#include "model/truck.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "model/case_geometry.hpp"
#include "model/case_limits.hpp"
#include "model/case_support.hpp"
#include "model/load_bar_rules.hpp"
#include "model/truck_limits.hpp"

namespace truck {
namespace {

bool within(float value, float target) { return std::fabs(value - target) <= kInPlaceTolerance; }

}  // namespace

bool arrange_trucks(case_::CaseScene& scene, const std::vector<case_::TruckRecord>& before,
                    std::optional<std::uint64_t> changed) {
    auto& trucks = scene.truck_set.trucks;
    if (trucks.empty()) return true;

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
        // re-arranging never nudges anything by float noise. Truck 0 is the
        // row's start and always in its slot: far from the origin its walls
        // and back again can round to a neighbouring float.
        const bool in_place = i == 0 || (within(t.x, target.x) && within(t.y, target.y) && within(t.z, target.z));
        if (in_place) target = {t.x, t.y, t.z};
        // A truck the change sets (a new or resized one) or the row moves
        // keeps its whole inner space within reach, or a case loaded at its
        // far wall could not be saved. Its place alone does not tell: New
        // truck puts a truck exactly in its slot, and a resized truck already
        // stands where the row puts it. One the change leaves where it stood
        // stays as the file it came from has it.
        const bool placed_here = !in_place || changed == i;
        if (!truck_limits::position_ok(target)) return false;
        if (placed_here && !truck_limits::inner_space_within_reach(target, {t.width, t.length, t.height})) return false;
        targets[i] = target;
    }

    // Where each placed case goes, worked out in full before anything moves,
    // so that a row refused for a case leaves every case where it was.
    std::vector<glm::vec3> positions;
    if (!scene.placed.empty() && !before.empty()) {
        // Both lists come from one scene; a longer `before` is never indexed
        // past the scene's trucks.
        const std::size_t count = std::min(before.size(), trucks.size());
        positions.reserve(scene.placed.size());
        for (const auto& record : scene.placed) {
            glm::vec3 position = record.position;
            for (std::size_t k = 0; k < count; ++k) {
                if (!case_::case_in_truck(record, before[k])) continue;
                position += targets[k] - glm::vec3(trucks[k].x, trucks[k].y, trucks[k].z);
                // The truck's own check above does not cover the case it
                // carries: a case counts as in its truck up to
                // kContainmentTolerance outside the walls and the floor, and
                // the step is rounded to the float spacing where the case
                // lands. A case standing a tenth of a millimetre below the
                // floor of a truck near the origin, carried to a row whose
                // floor is at the reach, lands a float step (about 1 mm)
                // past it.
                const bool moved = position != record.position;
                if (moved && !(case_limits::coordinate_ok(position.x) && case_limits::coordinate_ok(position.y) &&
                               case_limits::coordinate_ok(position.z)))
                    return false;
                break;
            }
            positions.push_back(position);
        }
        for (std::size_t i = 0; i < positions.size(); ++i) scene.placed[i].position = positions[i];
    }

    for (std::size_t i = 0; i < trucks.size(); ++i) {
        trucks[i].x = targets[i].x;
        trucks[i].y = targets[i].y;
        trucks[i].z = targets[i].z;
    }
    return true;
}

bool rearrange_all_trucks(case_::CaseScene& scene, std::optional<std::uint64_t> changed) {
    const std::vector<case_::TruckRecord> before = scene.truck_set.trucks;
    return arrange_trucks(scene, before, changed);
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

std::optional<std::string> resize_truck(case_::CaseScene& scene, std::uint64_t t, const case_::TruckSize& size) {
    if (t >= scene.truck_set.trucks.size()) return "This truck no longer exists.";
    if (truck_limits::size_fault(size)) return kSizeRangeMessage;

    // The truck keeps its -X side and its closed +Y end: it grows or shrinks
    // towards +X and towards its doors.
    case_::CaseScene trial = scene;
    const case_::TruckRecord old_truck = scene.truck_set.trucks[t];
    case_::TruckRecord& resized = trial.truck_set.trucks[t];
    resized.x += (size.width - old_truck.width) / 2.0f;
    resized.y -= (size.length - old_truck.length) / 2.0f;
    resized.width = size.width;
    resized.length = size.length;
    resized.height = size.height;
    for (std::size_t i = 0; i < trial.placed.size(); ++i) {
        const case_::CaseRecord& c = trial.placed[i];
        if (case_::case_in_truck(c, old_truck) && !case_::case_in_truck(c, resized))
            return fmt::format("Case {} would be outside this truck. Move it before resizing.", i + 1);
    }
    const std::string bar_reason =
        "A load bar would be outside the truck or intersect a case. Move or remove it first.";
    // Slots count from the door end, which is the end that moves: each bar
    // shifts by the change in length, in whole slot pitches, so it stays
    // where it stood along the truck, as the cases do.
    double slot_shift = std::round((static_cast<double>(size.length) - old_truck.length) / load_bar::kSlotPitch);
    // The shift rounds to a whole pitch before the slot count grows by one, so
    // lengthening could carry the bar nearest the closed end past the last
    // slot. It stops at the new highest slot instead, and the other bars keep
    // their distance to it, so a deck keeps its spacing.
    if (slot_shift > 0.0) {
        std::optional<std::uint64_t> farthest;
        for (const case_::LoadBar& bar : trial.bars)
            if (bar.truck == t) farthest = std::max(farthest.value_or(0), bar.slot);
        if (farthest) {
            const double room =
                static_cast<double>(load_bar::highest_slot(size.length)) - static_cast<double>(*farthest);
            slot_shift = std::min(slot_shift, std::max(room, 0.0));
        }
    }
    for (case_::LoadBar& bar : trial.bars) {
        if (bar.truck != t) continue;
        const double slot = static_cast<double>(bar.slot) + slot_shift;
        if (slot < 0.0) return bar_reason;
        bar.slot = static_cast<std::uint64_t>(slot);
    }
    // The cases that can lose a deck: those standing at the level of a
    // track that holds bars of this truck.
    std::vector<std::uint64_t> on_bars;
    for (const case_::LoadBar& bar : scene.bars) {
        if (bar.truck != t) continue;
        for (const std::uint64_t i : case_support::cases_at_bar_level(scene, bar))
            if (case_support::case_rests(scene, i)) on_bars.push_back(i);
    }
    std::sort(on_bars.begin(), on_bars.end());
    on_bars.erase(std::unique(on_bars.begin(), on_bars.end()), on_bars.end());
    if (!truck::arrange_trucks(trial, scene.truck_set.trucks, t)) return kNoRoomForSizeMessage;
    for (std::size_t b = 0; b < trial.bars.size(); ++b) {
        if (trial.bars[b].truck != t) continue;
        // The same test the document's validation makes, so a resize can
        // never leave a bar that would stop the project from saving.
        if (!load_bar::bar_placeable(trial, trial.bars[b], b)) return bar_reason;
    }
    // A whole pitch is the finest step a bar can take, so a case standing
    // on a deck may end up beside a bar it rested on.
    for (const std::uint64_t i : on_bars)
        if (!case_support::case_rests(trial, i)) return bar_reason;
    scene.truck_set.trucks = std::move(trial.truck_set.trucks);
    scene.placed = std::move(trial.placed);
    scene.bars = std::move(trial.bars);
    scene.truck_set.frame_request = t;
    return std::nullopt;
}

}  // namespace truck
