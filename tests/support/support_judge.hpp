// An independent judge of whether every case of a pack stands, for the
// randomised support trials. It reads only the plain records (case sizes,
// turns, positions; trucks; load bars by truck, track and slot) and works
// out boxes, slot positions, contacts and hulls itself, in double
// precision, so that a fault in the program's own support rule cannot hide
// behind the same fault here.
//
// The rule judged: a case stands on a truck floor, or on contacts at its
// bottom level (the tops of other cases there and the standing strips of
// the load-bar decks there) whose convex hull holds the centre of its
// footprint kMinContact inside its edges (less only for a case narrower
// than twice that); a contact narrower than kMinContact on either axis
// carries nothing, and where bars alone carry a case two distinct bars must
// touch it. Besides: every case lies in a truck, no two cases interpenetrate, and
// no case crosses the beam of a bar. (A lone bar carries nothing; the
// program also keeps cases out of the space above and below it, which is
// its own placement rule and no matter of support, so it is not judged.)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/case_records.hpp"

namespace support_judge {

inline constexpr double kTolerance = 0.0001;  // 0.1 mm: levels, containment, overlaps, the hull
inline constexpr double kMinContact = 0.010;  // a contact narrower than this carries nothing
// How short of the margin a centre may fall and still count: the positions
// are stored in single precision, a few micrometres at worst near the
// origin; a centre 0.1 mm short is short.
inline constexpr double kCentreSlack = 0.00002;

// The spacing of single-precision numbers at `value`. A sound plan stored
// in single precision has each position rounded by up to half of it, so two
// positions compared can be off by one such step from what the plan meant:
// a micrometre near the origin, a millimetre at 10 km, where it is ten
// times kTolerance. Every comparison of stored positions allows it.
double float_step(double value);
// The e-track, as a crew would measure it.
inline constexpr double kSlotPitch = 0.0508;
inline constexpr double kFirstSlot = 0.0508;  // slot 0 from the door (-y) end
inline constexpr double kTrackHeights[4] = {0.3, 0.8, 1.5, 2.2};
inline constexpr double kDeckLift = 0.05;  // standing level above the track height
inline constexpr double kBarDepth = 0.05;
inline constexpr double kBeamThickness = 0.1;

struct Box {
    double lo[3] = {0.0, 0.0, 0.0};
    double hi[3] = {0.0, 0.0, 0.0};
    double size(int axis) const { return hi[axis] - lo[axis]; }
};

// Extents along world x, y, z of the case as it stands.
void world_extents(const case_::CaseRecord& record, double out[3]);
Box world_box(const case_::CaseRecord& record);

double slot_y(const case_::TruckRecord& truck, std::uint64_t slot);
double deck_level(const case_::TruckRecord& truck, std::uint64_t track);

// One area a case rests on.
struct Contact {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    bool bar = false;
    std::size_t source = 0;  // the carrying case's index, or the bar's slot
};

// How one case stands.
struct Footing {
    bool stands = false;
    bool on_floor = false;
    std::vector<Contact> contacts;  // those that carry (kMinContact wide or more)
    std::vector<Contact> slivers;   // touching, but too narrow to carry
    double centre_x = 0.0, centre_y = 0.0;
    std::string why;  // when it does not stand
};
Footing footing(const case_::PackContent& pack, std::size_t index);

// What a standing case rests on, for counting: "floor", "stack" (one top),
// "bridge" (tops of two or more cases, the centre over none of them),
// "lid" (tops of three or more cases), "tops" (two tops, centre over one),
// "deck" (bars only), "bar+top".
std::string footing_kind(const Footing& footing);

// The first fault of the pack in words ("Case 3: ..."), or none.
std::optional<std::string> first_fault(const case_::PackContent& pack);

}  // namespace support_judge
