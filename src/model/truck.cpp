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

glm::vec3 floor_of(const case_::TruckRecord& t) { return {t.x, t.y, t.z}; }

// A carried coordinate from its place relative to the old floor, worked out
// in double and rounded once. Moving it by the truck's offset instead rounds
// twice (the offset, then the sum), and far from the origin, where a float
// step is wider than the support tolerance, a lid and its base then round
// apart by a step.
float from_floor(float value, float old_floor, float new_floor) {
    return static_cast<float>(static_cast<double>(new_floor) +
                              (static_cast<double>(value) - static_cast<double>(old_floor)));
}

// A carried case that the rounding of its new place left a hair outside a
// wall of its truck, stepped back inside a float step at a time. Only far
// from the origin does that happen, where a step is about a millimetre.
bool step_into(case_::CaseRecord& record, const case_::TruckRecord& t) {
    constexpr float up = std::numeric_limits<float>::infinity();
    const float tol = case_::kContainmentTolerance;
    for (int n = 0; n < 8 && !case_::case_in_truck(record, t); ++n) {
        const case_::CaseBox box = case_::case_box(record);
        const glm::vec3 half = box.extents * 0.5f;
        glm::vec3& p = record.position;
        if (box.centre.x - half.x < t.x - t.width * 0.5f - tol) {
            p.x = std::nextafter(p.x, up);
        } else if (box.centre.x + half.x > t.x + t.width * 0.5f + tol) {
            p.x = std::nextafter(p.x, -up);
        }
        if (box.centre.y - half.y < t.y - t.length * 0.5f - tol) {
            p.y = std::nextafter(p.y, up);
        } else if (box.centre.y + half.y > t.y + t.length * 0.5f + tol) {
            p.y = std::nextafter(p.y, -up);
        }
        if (p.z < t.z - tol) {
            p.z = std::nextafter(p.z, up);
        } else if (p.z + box.extents.z > t.z + t.height + tol) {
            p.z = std::nextafter(p.z, -up);
        }
    }
    return case_::case_in_truck(record, t);
}

// The cases of one truck, to judge each of them among the others: contacts
// come from the cases a truck holds, so the rest of the document need not be
// walked for each.
class Among {
public:
    Among(const std::vector<case_::CaseRecord>& placed, const std::vector<std::uint64_t>& indices)
        : skip_(indices.size(), false) {
        cases_.reserve(indices.size());
        for (const std::uint64_t j : indices) cases_.push_back(placed[j]);
    }

    // Whether the k-th of them rests, standing in `trucks`.
    bool rests(const std::vector<case_::TruckRecord>& trucks, const std::vector<case_::LoadBar>& bars, std::size_t k) {
        const case_::CaseRecord& record = cases_[k];
        skip_[k] = true;
        const bool rests = case_support::box_rests(trucks, bars, cases_, skip_, record.position,
                                                   case_::case_footprint(record)) == case_support::Failure::None;
        skip_[k] = false;
        return rests;
    }

private:
    std::vector<case_::CaseRecord> cases_;
    std::vector<bool> skip_;
};

// The level a carried case stood at and the one it stands at anew, each the
// sum of the stored values it comes from, worked out in double: that of
// what it stood on (its truck's floor, the top of a case of its truck, a
// deck of its truck's bars), the one nearest its bottom. `cases` are the
// indices of the cases truck `k` carries; those below the case are already
// where they go in `moved`. None when it stood on nothing.
struct Footing {
    double was = 0.0;
    double is = 0.0;
};

std::optional<Footing> footing_of(const case_::CaseScene& scene, const std::vector<case_::CaseRecord>& moved,
                                  const std::vector<std::uint64_t>& cases, std::uint64_t k,
                                  const case_::TruckRecord& placed_truck, std::uint64_t i) {
    const case_::TruckRecord& old_truck = scene.truck_set.trucks[k];
    const case_::CaseRecord& record = scene.placed[i];
    const float bottom = record.position.z;
    const case_::Rect footprint = case_support::footprint_of(record.position, case_::case_footprint(record));
    std::optional<Footing> best;
    double nearest = std::numeric_limits<double>::infinity();
    // Whether it touches is the rule's to say, from the levels as the rule
    // works them out; which it touches nearest, by the exact sums.
    auto consider = [&](float level, double was, double is) {
        const double apart = std::fabs(was - static_cast<double>(bottom));
        if (std::fabs(level - bottom) <= case_support::level_tolerance(level, bottom) && apart < nearest) {
            nearest = apart;
            best = Footing{was, is};
        }
    };
    consider(old_truck.z, old_truck.z, placed_truck.z);
    for (const std::uint64_t j : cases) {
        if (j == i) continue;
        const case_::CaseBox below = case_::case_box(scene.placed[j]);
        if (!case_support::contact(footprint, bottom, case_support::top_of(below), case_support::top_level(below)))
            continue;
        const double height = case_::case_footprint(scene.placed[j]).z;
        consider(bottom, static_cast<double>(scene.placed[j].position.z) + height,
                 static_cast<double>(moved[j].position.z) + height);
    }
    for (const case_::LoadBar& bar : scene.bars) {
        if (bar.truck != k) continue;
        const double above = static_cast<double>(load_bar::track_height(bar.track)) + load_bar::kDeckLift;
        consider(load_bar::deck_level(old_truck, bar.track), static_cast<double>(old_truck.z) + above,
                 static_cast<double>(placed_truck.z) + above);
    }
    return best;
}

}  // namespace

bool arrange_trucks(case_::CaseScene& scene, const std::vector<case_::TruckRecord>& before,
                    std::optional<std::uint64_t> changed, RowFault* fault) {
    auto refuse = [&](RowFault::Kind kind, std::uint64_t truck, std::uint64_t case_index) {
        if (fault) *fault = {kind, truck, case_index};
        return false;
    };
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
        if (!truck_limits::position_ok(target)) return refuse(RowFault::Kind::Reach, i, 0);
        if (placed_here && !truck_limits::inner_space_within_reach(target, {t.width, t.length, t.height}))
            return refuse(RowFault::Kind::Reach, i, 0);
        targets[i] = target;
    }

    // Where each placed case goes, worked out in full and checked before
    // anything moves, so that a row refused for a case leaves every case
    // where it was.
    std::vector<case_::CaseRecord> moved;                            // the placed cases where the row puts them
    std::vector<std::vector<std::uint64_t>> carried(trucks.size());  // by truck, ascending
    if (!scene.placed.empty() && !before.empty()) {
        // Both lists come from one scene; a longer `before` is never indexed
        // past the scene's trucks.
        const std::size_t count = std::min(before.size(), trucks.size());
        for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
            const case_::CaseRecord& record = scene.placed[i];
            for (std::size_t k = 0; k < count; ++k) {
                if (!case_::case_in_truck(record, before[k])) continue;
                if (targets[k] != floor_of(trucks[k])) carried[k].push_back(i);
                break;
            }
        }
    }
    const bool any_carried = std::any_of(carried.begin(), carried.end(), [](const auto& c) { return !c.empty(); });
    if (any_carried) {
        std::vector<case_::TruckRecord> row = trucks;
        for (std::size_t k = 0; k < row.size(); ++k) {
            row[k].x = targets[k].x;
            row[k].y = targets[k].y;
            row[k].z = targets[k].z;
        }
        moved = scene.placed;
        for (std::size_t k = 0; k < carried.size(); ++k) {
            const glm::vec3 from = floor_of(trucks[k]);
            // From the floor up, so that what a case stood on is placed
            // before it.
            std::vector<std::uint64_t> upwards = carried[k];
            std::stable_sort(upwards.begin(), upwards.end(), [&](std::uint64_t a, std::uint64_t b) {
                return scene.placed[a].position.z < scene.placed[b].position.z;
            });
            for (const std::uint64_t i : upwards) {
                case_::CaseRecord& record = moved[i];
                const glm::vec3 old = record.position;
                record.position = {from_floor(old.x, from.x, targets[k].x), from_floor(old.y, from.y, targets[k].y),
                                   from_floor(old.z, from.z, targets[k].z)};
                // Each case stands on what it stood on: its level from that
                // one's, and what lay between them kept where it is within
                // the tolerance (a case put there a hair above). More than
                // that is the rounding of the place it comes from, a float
                // step there, which the rule allows there and which would
                // lift it off where steps are finer.
                if (const auto footing = footing_of(scene, moved, carried[k], k, row[k], i)) {
                    const double gap = static_cast<double>(old.z) - footing->was;
                    const bool kept = std::fabs(gap) <= static_cast<double>(case_support::kTolerance);
                    record.position.z = static_cast<float>(footing->is + (kept ? gap : 0.0));
                }
                // A case counts as in its truck up to kContainmentTolerance
                // outside the walls and the floor, and its place is rounded
                // to the float spacing where it lands. A case standing a
                // tenth of a millimetre below the floor of a truck near the
                // origin, carried to a row whose floor is at the reach,
                // lands a float step (about 1 mm) past it.
                if (case_::case_in_truck(scene.placed[i], trucks[k]) && !step_into(record, row[k]))
                    return refuse(RowFault::Kind::OutsideTruck, k, i);
                const glm::vec3& p = record.position;
                if (!(case_limits::coordinate_ok(p.x) && case_limits::coordinate_ok(p.y) &&
                      case_limits::coordinate_ok(p.z)))
                    return refuse(RowFault::Kind::Reach, k, i);
            }
        }
        // What stood still stands: a case that rested among the cases of
        // its truck rests among them where the row puts them. One that
        // rested only on a case of another truck (trucks a file has
        // overlapping) would lose it.
        for (std::size_t k = 0; k < carried.size(); ++k) {
            if (carried[k].empty()) continue;
            Among was(scene.placed, carried[k]);
            std::vector<bool> rested(carried[k].size());
            for (std::size_t n = 0; n < carried[k].size(); ++n) {
                rested[n] = was.rests(trucks, scene.bars, n);
                if (!rested[n] && case_support::case_rests(scene, carried[k][n]))
                    return refuse(RowFault::Kind::Unsupported, k, carried[k][n]);
            }
            Among is(moved, carried[k]);
            for (std::size_t n = 0; n < carried[k].size(); ++n)
                if (rested[n] && !is.rests(row, scene.bars, n))
                    return refuse(RowFault::Kind::Unsupported, k, carried[k][n]);
        }
    }

    if (any_carried)
        for (std::size_t i = 0; i < moved.size(); ++i) scene.placed[i].position = moved[i].position;
    for (std::size_t i = 0; i < trucks.size(); ++i) {
        trucks[i].x = targets[i].x;
        trucks[i].y = targets[i].y;
        trucks[i].z = targets[i].z;
    }
    return true;
}

bool rearrange_all_trucks(case_::CaseScene& scene, std::optional<std::uint64_t> changed, RowFault* fault) {
    const std::vector<case_::TruckRecord> before = scene.truck_set.trucks;
    return arrange_trucks(scene, before, changed, fault);
}

std::string carry_refusal(const case_::CaseScene& scene, const RowFault& fault) {
    const auto& trucks = scene.truck_set.trucks;
    const std::string name = fault.truck < trucks.size() ? trucks[fault.truck].name : "a truck";
    const std::uint64_t n = fault.case_index + 1;
    switch (fault.kind) {
        case RowFault::Kind::Unsupported:
            return fmt::format("Moving {} into its place in the row would leave Case {} without support.", name, n);
        case RowFault::Kind::OutsideTruck:
            return fmt::format("Moving {} into its place in the row would leave Case {} outside it.", name, n);
        case RowFault::Kind::Reach: break;
    }
    return fmt::format(kNoRoomToMoveMessage, name);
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
    RowFault fault;
    if (!truck::arrange_trucks(trial, scene.truck_set.trucks, t, &fault)) {
        // The size itself when the resized truck would reach past the
        // limits; else the truck the row would move, which the size has
        // nothing to do with.
        if (fault.kind != RowFault::Kind::Reach) return carry_refusal(trial, fault);
        if (fault.truck == t) return kNoRoomForSizeMessage;
        return carry_refusal(trial, fault);
    }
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
