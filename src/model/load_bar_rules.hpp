// The e-track geometry of load bars (load_bar.cpp): slot and track
// positions, bar shapes, validity, clearance against cases, deck surfaces,
// support and picking. Pure functions of the records; nothing here moves,
// draws or edits a bar.
//
// This is the only place that knows the e-track numbers; callers use the
// functions below rather than their own constants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "model/case_geometry.hpp"
#include "model/case_records.hpp"

namespace load_bar {

// ---- e-track geometry (metres, single precision)

inline constexpr float kSlotPitch = 0.0508f;
inline constexpr float kFirstSlotOffset = 0.0508f;  // slot 0 from the door (-Y) end
inline constexpr float kEndAllowance = 0.1016f;     // taken off the length when counting slots
inline constexpr std::size_t kTrackCount = 4;
inline constexpr std::array<float, kTrackCount> kTrackHeights{0.3f, 0.8f, 1.5f, 2.2f};
inline constexpr float kBarDepth = 0.05f;      // along Y
inline constexpr float kBeamThickness = 0.1f;  // along Z
inline constexpr float kDeckLift = 0.05f;      // standing level above the track height
inline constexpr float kTolerance = 0.0001f;

struct BarBox {
    glm::vec3 centre{0.0f};
    glm::vec3 size{0.0f};  // full sizes along X, Y, Z
    bool operator==(const BarBox&) const = default;
};

// The free standing area of one deck, flat at the deck level.
struct BarDeck {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float min_z = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    float max_z = 0.0f;
    bool operator==(const BarDeck&) const = default;
};

// Centre y of a slot.
float slot_y(const case_::TruckRecord& truck, std::uint64_t slot);
// The last slot of a truck of this length (0 for a truck too short for one).
std::uint64_t highest_slot(float length);
// Height of a track above the floor; tracks beyond the last one count as the last.
float track_height(std::uint64_t track);
// Whether a beam on this track fits under the roof.
bool track_usable(const case_::TruckRecord& truck, std::uint64_t track);
// World z that cases on a deck of this track stand at.
float deck_level(const case_::TruckRecord& truck, std::uint64_t track);

// The 0.1 m beam, whatever the other bars are: what picking, validity,
// clearance and the meshes use.
BarBox beam_box(const case_::TruckRecord& truck, const case_::LoadBar& bar);
// Whether another bar on the same truck and track, at another slot, makes
// this bar part of a deck.
bool is_deck_bar(const case_::CaseScene& scene, const case_::LoadBar& bar);
// The obstacle shape: the beam for a deck bar, a full-height barrier otherwise.
BarBox bar_box(const case_::CaseScene& scene, const case_::LoadBar& bar);

// Existing truck, track 0..3, slot within range and beam inside the truck.
// Any bad index yields false.
bool bar_is_valid(const case_::LoadBar& bar, const std::vector<case_::TruckRecord>& trucks);
// The bar position designated by a pointer point on the drag plane; the
// truck index must exist.
case_::LoadBar bar_at_pointer(std::uint64_t truck, float pointer_y, float pointer_z,
                              const std::vector<case_::TruckRecord>& trucks);
// Whether the beam swept from `from` to `to` crosses no placed case.
bool bar_clear_of_cases(const case_::CaseScene& scene, const case_::LoadBar& from, const case_::LoadBar& to);
// Valid, unoccupied and clear positions on one track, ascending by slot.
std::vector<case_::LoadBar> free_slots(const case_::CaseScene& scene, std::uint64_t truck, std::uint64_t track,
                                       std::uint64_t first_slot, std::uint64_t last_slot);
// Whether a bar could stand at `candidate` in place of the bar at `index`
// (none: a new bar): valid, no other bar at that slot, clear of cases.
bool bar_placeable(const case_::CaseScene& scene, const case_::LoadBar& candidate, std::optional<std::uint64_t> index);
// The footprints of the cases that pass through each track's deck level,
// per truck and track: what can block a deck there, whichever bars form it.
struct DeckCrossings {
    std::vector<std::array<std::vector<case_::Rect>, kTrackCount>> by_truck;
};
// Built from the placed cases less the excluded ones.
DeckCrossings deck_crossings(const case_::CaseScene& scene, const std::vector<std::uint64_t>& excluded);
// The same over a list of cases, those marked in `skip` left out.
DeckCrossings deck_crossings(const std::vector<case_::TruckRecord>& trucks,
                             const std::vector<case_::CaseRecord>& placed, const std::vector<bool>& skip);

// One deck as something to stand on: two or more bars at distinct slots of
// one track of one truck, and the largest rectangle of it that no case
// crosses.
struct DeckSupport {
    std::uint64_t truck = 0;
    std::uint64_t track = 0;
    BarDeck area;             // the free rectangle, flat at the deck level (empty without one)
    bool free = true;         // whether the deck has a free rectangle at all
    float span_min_x = 0.0f;  // the bars' span across the truck
    float span_max_x = 0.0f;
    std::vector<float> bar_y;  // each bar's centre along the truck, ascending

    bool operator==(const DeckSupport&) const = default;
};
// The decks that `bars` form in the trucks, by truck then track; a deck
// that cases cross all over is kept without a free area, since its bars
// still carry what stands on them.
std::vector<DeckSupport> deck_supports(const std::vector<case_::TruckRecord>& trucks,
                                       const std::vector<case_::LoadBar>& bars, const DeckCrossings& crossings);

// The largest free rectangle of each deck, by truck then track; the
// excluded placed cases never block a deck.
std::vector<BarDeck> deck_surfaces(const case_::CaseScene& scene, const std::vector<std::uint64_t>& excluded);
// The bar a pointer ray designates, unless a case is hit in front of it.
std::optional<std::uint64_t> pick_bar(const case_::CaseScene& scene, const case_::Ray& ray);

}  // namespace load_bar
