// E-track geometry of load bars: slot and track positions, bar shapes,
// validity, clearance against cases, deck surfaces, support and picking.
// Everything here is a pure function of the scene.
#include "model/load_bar_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/case_geometry.hpp"

namespace load_bar {

using case_::CaseScene;
using case_::LoadBar;
using case_::TruckRecord;

// The truck's y is the middle of its length, so slot 0 lies kFirstSlotOffset in from the low-y end
// and the slots run towards higher y. bar_at_pointer inverts this sum; the two must change
// together.
float slot_y(const TruckRecord& truck, std::uint64_t slot) {
    return truck.y - truck.length / 2.0f + kFirstSlotOffset + static_cast<float>(slot) * kSlotPitch;
}

// Counts the whole pitches that fit once the end allowance is taken off: 9.7 pitches give slot 9.
// A truck too short for one pitch still gets slot 0, and bar_is_valid decides whether a bar fits
// there.
std::uint64_t highest_slot(float length) {
    const float slots = std::floor((length - kEndAllowance) / kSlotPitch);
    // The negated test also turns a NaN length into slot 0.
    if (!(slots > 0.0f)) return 0;
    return static_cast<std::uint64_t>(slots);
}

// A track past the table is clamped to the last entry, so the lookup stays in range for records
// not yet validated; bar_is_valid refuses such a bar.
float track_height(std::uint64_t track) { return kTrackHeights[std::min<std::uint64_t>(track, kTrackCount - 1)]; }

bool track_usable(const TruckRecord& truck, std::uint64_t track) {
    // The range test comes first because the table is read here without the clamp. The truck must
    // reach the deck level, not just the track.
    return track < kTrackCount && truck.height >= kTrackHeights[track] + kDeckLift;
}

float deck_level(const TruckRecord& truck, std::uint64_t track) { return truck.z + track_height(track) + kDeckLift; }

BarBox beam_box(const TruckRecord& truck, const LoadBar& bar) {
    return {{truck.x, slot_y(truck, bar.slot), truck.z + track_height(bar.track)},
            {truck.width, kBarDepth, kBeamThickness}};
}

bool is_deck_bar(const CaseScene& scene, const LoadBar& bar) {
    return std::any_of(scene.bars.begin(), scene.bars.end(), [&](const LoadBar& other) {
        // The slot must differ, so neither the bar itself nor a second bar in the same slot makes
        // a deck. deck_supports keeps the same rule by counting distinct slots.
        return other.truck == bar.truck && other.track == bar.track && other.slot != bar.slot;
    });
}

BarBox bar_box(const CaseScene& scene, const LoadBar& bar) {
    // The bar's truck must exist; callers check that, nothing here does. A bar alone on its track
    // gets a box of the truck's full height, while one with a partner gets only the beam.
    const TruckRecord& truck = scene.truck_set.trucks[bar.truck];
    if (is_deck_bar(scene, bar)) return beam_box(truck, bar);
    return {{truck.x, slot_y(truck, bar.slot), truck.z + truck.height / 2.0f}, {truck.width, kBarDepth, truck.height}};
}

bool bar_is_valid(const LoadBar& bar, const std::vector<TruckRecord>& trucks) {
    // Both indices are checked before either is used to look anything up.
    if (bar.truck >= trucks.size() || bar.track >= kTrackCount) return false;
    const TruckRecord& t = trucks[bar.truck];
    if (bar.slot > highest_slot(t.length)) return false;
    const BarBox b = beam_box(t, bar);
    const glm::vec3 lo = b.centre - b.size / 2.0f;
    const glm::vec3 hi = b.centre + b.size / 2.0f;
    const glm::vec3 truck_lo{t.x - t.width / 2.0f, t.y - t.length / 2.0f, t.z};
    const glm::vec3 truck_hi{t.x + t.width / 2.0f, t.y + t.length / 2.0f, t.z + t.height};
    for (int axis = 0; axis < 3; ++axis) {
        // Written as negated comparisons so that a NaN in the bar's box or the truck's bounds
        // makes the bar invalid.
        if (!(lo[axis] >= truck_lo[axis] - kTolerance) || !(hi[axis] <= truck_hi[axis] + kTolerance)) return false;
    }
    return true;
}

LoadBar bar_at_pointer(std::uint64_t truck, float pointer_y, float pointer_z, const std::vector<TruckRecord>& trucks) {
    // `truck` must name an existing truck.
    const TruckRecord& t = trucks[truck];
    const float h = pointer_z - t.z;
    std::uint64_t best_track = 0;
    float best = std::numeric_limits<float>::infinity();
    for (std::uint64_t track = 0; track < kTrackCount; ++track) {
        if (!track_usable(t, track)) continue;
        const float d = std::fabs(kTrackHeights[track] - h);
        // On a tie the track with the lower index stays. With no usable track the result is track
        // 0, so the returned bar still has to pass bar_is_valid.
        if (d < best) {
            best = d;
            best_track = track;
        }
    }
    // slot_y solved for the slot and rounded to the nearest: a pointer 3.4 pitches past slot 0
    // gives 3.
    const float raw = std::round((t.length / 2.0f + (pointer_y - t.y) - kFirstSlotOffset) / kSlotPitch);
    const std::uint64_t top = highest_slot(t.length);
    std::uint64_t slot = 0;
    // A NaN pointer lands on slot 0 like a pointer before the doors.
    if (raw > 0.0f) slot = raw >= static_cast<float>(top) ? top : static_cast<std::uint64_t>(raw);
    return {truck, best_track, slot};
}

namespace {

bool boxes_overlap(glm::vec3 ca, glm::vec3 sa, glm::vec3 cb, glm::vec3 sb) {
    for (int axis = 0; axis < 3; ++axis) {
        // Half the summed sizes less the distance of the centres is the depth of the overlap on
        // this axis. Sizes 2 and 1 with centres 1.5 apart give 0, so boxes that merely touch do
        // not overlap. One axis without overlap settles it.
        if (!((sa[axis] + sb[axis]) / 2.0f - std::fabs(ca[axis] - cb[axis]) > kTolerance)) return false;
    }
    return true;
}

glm::vec3 bar_position(const TruckRecord& t, const LoadBar& bar) {
    return {t.x, slot_y(t, bar.slot), t.z + track_height(bar.track)};
}

}  // namespace

bool bar_clear_of_cases(const CaseScene& scene, const LoadBar& from, const LoadBar& to) {
    const auto& trucks = scene.truck_set.trucks;
    // A placement without a truck cannot be cleared.
    if (from.truck >= trucks.size() || to.truck >= trucks.size()) return false;
    const glm::vec3 a = bar_position(trucks[from.truck], from);
    const glm::vec3 b = bar_position(trucks[to.truck], to);
    // The box around the beam at both ends of the move: a move of 3 along y gives a box 3 longer
    // than the beam is deep, centred halfway. When both coordinates change it also covers the
    // corners beside the straight path, so a case there blocks the move. With `from` equal to `to`
    // it is the beam itself.
    const glm::vec3 centre = (a + b) / 2.0f;
    const glm::vec3 size{trucks[from.truck].width + std::fabs(b.x - a.x), kBarDepth + std::fabs(b.y - a.y),
                         kBeamThickness + std::fabs(b.z - a.z)};
    for (const auto& placed : scene.placed) {
        const case_::CaseBox box = case_::case_box(placed);
        if (boxes_overlap(box.centre, box.extents, centre, size)) return false;
    }
    return true;
}

bool bar_placeable(const CaseScene& scene, const LoadBar& candidate, std::optional<std::uint64_t> index) {
    if (!bar_is_valid(candidate, scene.truck_set.trucks)) return false;
    for (std::size_t j = 0; j < scene.bars.size(); ++j) {
        // `index` is the bar being moved; it must not count as occupying its own place. Without an
        // index the candidate is compared with every bar.
        if (index && j == *index) continue;
        if (scene.bars[j] == candidate) return false;
    }
    // Passing the candidate as both ends tests only the place where it would stand, not a path to
    // it. The validity test above has already made sure its truck exists.
    return bar_clear_of_cases(scene, candidate, candidate);
}

std::vector<LoadBar> free_slots(const CaseScene& scene, std::uint64_t truck, std::uint64_t track,
                                std::uint64_t first_slot, std::uint64_t last_slot) {
    std::vector<LoadBar> out;
    if (truck >= scene.truck_set.trucks.size()) return out;
    // Slots past the truck's last one are never valid; stop there rather
    // than walking a huge range.
    last_slot = std::min(last_slot, highest_slot(scene.truck_set.trucks[truck].length));
    // Both ends of the range are included, and a first slot past the last gives an empty list.
    for (std::uint64_t slot = first_slot; slot <= last_slot; ++slot) {
        const LoadBar candidate{truck, std::min<std::uint64_t>(track, kTrackCount - 1), slot};
        if (bar_placeable(scene, candidate, std::nullopt)) out.push_back(candidate);
        // Leaves before the counter could wrap to 0, which would keep the loop condition true for
        // ever.
        if (slot == std::numeric_limits<std::uint64_t>::max()) break;
    }
    return out;
}

namespace {

using case_::Rect;

// Finds the largest empty rectangle. Its sides in x can be taken from the deck's or an obstacle's
// edges, so every pair of edges is tried as a strip and the gaps along y are measured in it. For a
// deck of 2 by 10 with an obstacle at x 0 to 1, y 4 to 6, the full width gives 8 and the strip
// from 1 to 2 gives 10, which wins. The obstacles must already be clipped to the deck.
std::optional<BarDeck> free_deck_area(const Rect& deck, float level, const std::vector<Rect>& obstacles) {
    std::vector<float> xs{deck.min_x, deck.max_x};
    for (const Rect& o : obstacles) {
        xs.push_back(o.min_x);
        xs.push_back(o.max_x);
    }
    std::sort(xs.begin(), xs.end(), [](float p, float q) { return std::isless(p, q); });
    // With repeated edges gone, every strip below has a width above zero.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

    float best_area = 0.0f;
    std::optional<BarDeck> best;
    std::vector<std::pair<float, float>> intervals;
    for (std::size_t a = 0; a < xs.size(); ++a) {
        for (std::size_t b = a + 1; b < xs.size(); ++b) {
            const float xa = xs[a];
            const float xb = xs[b];
            intervals.clear();
            // The comparisons are strict: an obstacle that only shares an edge with the strip does
            // not block it.
            for (const Rect& o : obstacles)
                if (xb > o.min_x && xa < o.max_x) intervals.emplace_back(o.min_y, o.max_y);
            std::sort(intervals.begin(), intervals.end(),
                      [](const auto& p, const auto& q) { return p.first < q.first; });
            // An interval of no length at the far edge closes the last gap. It can follow the sort
            // because no clipped obstacle begins beyond that edge.
            intervals.emplace_back(deck.max_y, deck.max_y);
            float cursor = deck.min_y;
            for (const auto& [lo, hi] : intervals) {
                const float area = (lo - cursor) * (xb - xa);
                // Of equal areas the first found stays. An area of zero never counts, so a deck
                // covered completely returns nothing.
                if (area > best_area) {
                    best_area = area;
                    best = BarDeck{xa, cursor, level, xb, lo, level};
                }
                // Intervals may overlap or nest: after 2 to 8, an interval 3 to 5 must leave the
                // cursor at 8.
                cursor = std::max(cursor, hi);
            }
        }
    }
    return best;
}

}  // namespace

DeckCrossings deck_crossings(const CaseScene& scene, const std::vector<std::uint64_t>& excluded) {
    std::vector<bool> skip(scene.placed.size(), false);
    for (const std::uint64_t i : excluded)
        if (i < skip.size()) skip[i] = true;
    return deck_crossings(scene.truck_set.trucks, scene.placed, skip);
}

DeckCrossings deck_crossings(const std::vector<TruckRecord>& trucks, const std::vector<case_::CaseRecord>& placed,
                             const std::vector<bool>& skip) {
    DeckCrossings out;
    out.by_truck.resize(trucks.size());
    for (std::uint64_t ci = 0; ci < placed.size(); ++ci) {
        // `skip` may be shorter than the list; cases past its end are not skipped.
        if (ci < skip.size() && skip[ci]) continue;
        const case_::CaseBox box = case_::case_box(placed[ci]);
        const float bottom = box.centre.z - box.extents.z / 2.0f;
        const float top = box.centre.z + box.extents.z / 2.0f;
        const Rect footprint{box.centre.x - box.extents.x / 2.0f, box.centre.y - box.extents.y / 2.0f,
                             box.centre.x + box.extents.x / 2.0f, box.centre.y + box.extents.y / 2.0f};
        for (std::uint64_t ti = 0; ti < trucks.size(); ++ti) {
            const TruckRecord& t = trucks[ti];
            // A case that only touches the truck's side from outside is not inside it. A case
            // reaching into two trucks is noted for both, each time with its whole footprint;
            // deck_supports does the clipping.
            if (!(footprint.max_x > t.x - t.width / 2.0f && footprint.min_x < t.x + t.width / 2.0f &&
                  footprint.max_y > t.y - t.length / 2.0f && footprint.min_y < t.y + t.length / 2.0f))
                continue;
            // Every track is examined whether or not it has bars, so the result depends on cases
            // and trucks alone and can be used with different bar lists.
            for (std::uint64_t track = 0; track < kTrackCount; ++track) {
                const float level = deck_level(t, track);
                // Only a case that passes through the level is an obstacle. At a level of 1.5 a
                // case from 0 to 2 crosses, while one from 1.5 to 2.5 stands on the deck and one
                // from 0 to 1.5 ends under it.
                if (bottom < level - kTolerance && top > level + kTolerance)
                    out.by_truck[ti][track].push_back(footprint);
            }
        }
    }
    return out;
}

std::vector<DeckSupport> deck_supports(const std::vector<TruckRecord>& trucks, const std::vector<LoadBar>& bars,
                                       const DeckCrossings& crossings) {
    std::vector<DeckSupport> out;
    std::vector<std::uint64_t> slots;
    std::vector<Rect> obstacles;
    for (std::uint64_t ti = 0; ti < trucks.size(); ++ti) {
        const TruckRecord& t = trucks[ti];
        for (std::uint64_t track = 0; track < kTrackCount; ++track) {
            slots.clear();
            for (const LoadBar& bar : bars)
                if (bar.truck == ti && bar.track == track) slots.push_back(bar.slot);
            std::sort(slots.begin(), slots.end());
            // Bars sharing a slot count once, so the test below asks for two different slots.
            slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
            if (slots.size() < 2) continue;

            // The deck runs from the outer edge of the first bar to the outer edge of the last,
            // across the truck's whole width.
            const Rect deck{t.x - t.width / 2.0f, slot_y(t, slots.front()) - kBarDepth / 2.0f, t.x + t.width / 2.0f,
                            slot_y(t, slots.back()) + kBarDepth / 2.0f};
            const float level = deck_level(t, track);
            obstacles.clear();
            // Crossings gathered for fewer trucks leave the remaining decks without obstacles.
            if (ti < crossings.by_truck.size()) {
                for (const Rect& r : crossings.by_truck[ti][track]) {
                    // A footprint that misses the deck comes out with a minimum at or past its
                    // maximum, which the next test drops.
                    const Rect clipped{std::max(deck.min_x, r.min_x), std::max(deck.min_y, r.min_y),
                                       std::min(deck.max_x, r.max_x), std::min(deck.max_y, r.max_y)};
                    if (clipped.min_x < clipped.max_x && clipped.min_y < clipped.max_y) obstacles.push_back(clipped);
                }
            }
            const auto area = free_deck_area(deck, level, obstacles);
            DeckSupport support;
            support.truck = ti;
            support.track = track;
            // A deck crossed all over still carries what stands on its bars.
            support.free = area.has_value();
            support.area = area.value_or(BarDeck{deck.min_x, deck.min_y, level, deck.min_x, deck.min_y, level});
            support.span_min_x = deck.min_x;
            support.span_max_x = deck.max_x;
            support.bar_y.reserve(slots.size());
            for (const std::uint64_t slot : slots) support.bar_y.push_back(slot_y(t, slot));
            out.push_back(std::move(support));
        }
    }
    return out;
}

std::vector<BarDeck> deck_surfaces(const CaseScene& scene, const std::vector<std::uint64_t>& excluded) {
    std::vector<BarDeck> out;
    // A deck with no free area is still listed by deck_supports for the bars' sake, but offers no
    // surface and is left out here.
    for (const DeckSupport& deck : deck_supports(scene.truck_set.trucks, scene.bars, deck_crossings(scene, excluded)))
        if (deck.free) out.push_back(deck.area);
    return out;
}

std::optional<std::uint64_t> pick_bar(const CaseScene& scene, const case_::Ray& ray) {
    float case_distance = std::numeric_limits<float>::infinity();
    if (const auto hit_case = case_::pick_case(scene, ray)) {
        const case_::CaseBox box = case_::case_box(scene.placed[*hit_case]);
        if (const auto d = case_::ray_box_hit(ray, box.centre, box.extents)) case_distance = *d;
    }
    const auto& set = scene.truck_set;
    std::optional<std::uint64_t> best;
    // Starting from the case's distance hides the bars behind it, and at equal distance the case
    // wins. With no case hit the start is infinite and any bar on the ray can be picked.
    float best_distance = case_distance;
    for (std::uint64_t i = 0; i < scene.bars.size(); ++i) {
        const LoadBar& bar = scene.bars[i];
        if (bar.truck >= set.trucks.size()) continue;
        if (set.focus_truck && bar.truck != set.current_truck) continue;
        // The beam is what gets picked, even for a lone bar whose bar_box fills the truck's
        // height.
        const BarBox box = beam_box(set.trucks[bar.truck], bar);
        const auto d = case_::ray_box_hit(ray, box.centre, box.size);
        if (d && *d < best_distance) {
            best_distance = *d;
            best = i;
        }
    }
    return best;
}

}  // namespace load_bar
