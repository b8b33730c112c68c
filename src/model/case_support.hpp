// Whether a case rests where it stands, and if not, why: the one support
// rule that every placement and every edit is judged by (the snapped move
// and its fills, size edits, load-bar moves and the bar gizmo, the prefab
// placement, the carry-over between packs).
//
// A box rests on the floor of a truck that holds it, or on contacts at its
// bottom level: the tops of other cases and the bars of a deck. It rests on
// contacts when the centre of its footprint lies inside the convex hull of
// all of them by kMinContact at least (an overhang, a bridge over a gap or a
// lid over several tops is fine; a centre past every contact, or balanced on
// the hull's edge, is not), and where bars alone carry it, when at least two
// of them do.
//
// Plain records in, a verdict out; nothing here keeps state. Callers that
// judge many boxes a frame (the snapped move) gather the contacts through
// their own spatial index and hand them to `Contacts`; the scene-taking
// forms below gather them by walking the document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/load_bar_rules.hpp"

namespace case_support {

inline constexpr float kTolerance = 0.0001f;

// The spacing of single-precision numbers at `value`; a position stored
// there lies up to half of it from where it was meant to be. About a
// micrometre a few metres from the origin, a millimetre at the reach of
// 10 km, where it is ten times the tolerance.
float float_step(float value);

// How far apart two levels (a bottom and a top or a deck, a bottom and a
// floor) may lie and still touch: kTolerance, and the rounding of the
// positions they are worked out from at that height. Each of the two is a
// stored position plus a size, rounded once or twice, so two float steps
// cover them: a lid put on its base as closely as single precision allows
// touches it wherever the truck stands within the reach, as near the
// origin, where the steps are far below the tolerance.
float level_tolerance(float a, float b);
// The same rounding for lengths across the footprint (contact widths, the
// centre's margin) at the coordinates `x` and `y`.
float across_slack(float x, float y);

// A contact narrower than this on either axis carries nothing. An edge that
// overlaps a top or a bar by a sliver (a snap that stopped a hair short, a
// lid on two ledges a fraction of a millimetre wide) would tip or slide off
// on the road; a centimetre is the least a crew could see and lash.
inline constexpr float kMinContact = 0.01f;

// The centre of a footprint must lie this far inside the hull of its
// contacts (kMinContact, or half the footprint's narrower side for a box too
// small to keep it from its own edges): a centre on the hull's edge is the
// tipping point, which a bump on the road passes. The margin is met within
// kCentreSlack, far below the tolerance (a centre 0.1 mm short of it is
// short) and above the rounding of single-precision positions.
inline constexpr float kCentreSlack = 0.00001f;
float centre_margin(const glm::vec3& extents);

// Why a box does not rest.
enum class Failure : std::uint8_t {
    None = 0,           // it rests
    NoContact = 1,      // nothing under its bottom carries it
    OneBar = 2,         // bars alone would carry it, and only one bar touches it
    CentreOutside = 3,  // the centre of its footprint lies past its contacts
};

// The footprint of a box of `extents` standing at `position` (footprint
// centre x, y and bottom z).
case_::Rect footprint_of(const glm::vec3& position, const glm::vec3& extents);
// The top face of a world box.
case_::Rect top_of(const case_::CaseBox& box);
inline float top_level(const case_::CaseBox& box) { return box.centre.z + box.extents.z * 0.5f; }

// Whether a box of `extents` at `position` lies inside the truck's inner
// box, the tolerance on every side. A NaN fails the test.
bool box_in_truck(const case_::TruckRecord& truck, const glm::vec3& position, const glm::vec3& extents);
// Whether the box stands on the floor of a truck that holds it.
bool on_floor(const std::vector<case_::TruckRecord>& trucks, const glm::vec3& position, const glm::vec3& extents);

// The contacts under one footprint, gathered one support at a time, and the
// verdict they give. Most boxes that rest have one top under their centre,
// the margin all round: that is noted at once (`centre_held`), so a caller
// can stop gathering.
class Contacts {
public:
    Contacts(const glm::vec3& position, const glm::vec3& extents);

    // The top of a case; counted when it lies at the bottom level.
    void add_top(const case_::CaseBox& box);
    // A top face at `level`.
    void add_top(const case_::Rect& top, float level);
    // A contact with a top already known to lie at the bottom level.
    void add_top_contact(const case_::Rect& contact);
    // The bars of a deck, when the deck's level is the bottom level and the
    // footprint lies within the bars' span across the truck. The deck's free
    // area is no bound: what crosses the deck level elsewhere takes nothing
    // from the bars under this footprint.
    void add_deck(const load_bar::DeckSupport& deck);

    bool centre_held() const { return centre_held_; }
    Failure verdict() const;

private:
    void keep(const case_::Rect& contact);
    // Notes which corners of the margin's square around the centre the
    // contact holds; true once all four are held.
    bool square_held(const case_::Rect& contact);

    case_::Rect footprint_;
    float bottom_ = 0.0f;
    glm::vec2 centre_{0.0f};
    float margin_ = 0.0f;       // centre_margin of the footprint
    bool centre_held_ = false;  // the tops' contacts hold the centre by the margin
    std::uint8_t corners_ = 0;  // which corners of the margin's square around the centre a top holds
    std::size_t tops_ = 0;
    std::size_t bars_ = 0;
    // Contacts are few; the common cases need no allocation.
    std::array<case_::Rect, 8> inline_{};
    std::size_t count_ = 0;
    std::vector<case_::Rect> more_;
};

// The contact of a footprint with a top at the footprint's bottom level:
// their overlap, when at least kMinContact wide on both axes.
std::optional<case_::Rect> contact(const case_::Rect& footprint, float bottom, const case_::Rect& top, float level);

// Whether `p` lies inside the convex hull of the rectangles by `margin` at
// least (kCentreSlack allowed).
bool in_hull(const glm::vec2& p, std::span<const case_::Rect> rects, float margin);

// The deck alone: whether its bars carry the box (two of them at least,
// around its centre).
bool bars_carry(const load_bar::DeckSupport& deck, const glm::vec3& position, const glm::vec3& extents);

// ---- judged on a whole scene

// Whether a box of `extents` at `position` rests in `scene`, the excluded
// placed cases left out (neither tops nor deck obstacles).
Failure box_rests(const case_::CaseScene& scene, const std::vector<std::uint64_t>& excluded, const glm::vec3& position,
                  const glm::vec3& extents);
// The same over plain lists (a pack's content), the cases marked in `skip`
// left out.
Failure box_rests(const std::vector<case_::TruckRecord>& trucks, const std::vector<case_::LoadBar>& bars,
                  const std::vector<case_::CaseRecord>& placed, const std::vector<bool>& skip,
                  const glm::vec3& position, const glm::vec3& extents);

// Whether placed case `index` rests where it stands. False for an index
// that names no placed case.
bool case_rests(const case_::CaseScene& scene, std::uint64_t index);

// The first of `candidates` that rests in `before` and would not in `after`;
// a candidate that rests in neither (lifted into the air on purpose) is not
// counted. Both scenes must hold the same placed cases, by index.
std::optional<std::uint64_t> first_case_left_unsupported(const case_::CaseScene& before, const case_::CaseScene& after,
                                                         const std::vector<std::uint64_t>& candidates);

// The placed cases whose bottom stands on one of the given load bars (by
// index into the scene's bars) as a bar of a deck, ascending.
std::vector<std::uint64_t> cases_on_bars(const case_::CaseScene& scene, const std::vector<std::uint64_t>& bars);

// The placed cases of the bar's truck whose bottom lies at the deck level of
// its track, ascending: the cases a move of that bar can take a deck from or
// give one to.
std::vector<std::uint64_t> cases_at_bar_level(const case_::CaseScene& scene, const case_::LoadBar& bar);

// The first case that would be left without support if load bar `index` of
// the scene stood at `to` instead; none when every case that rests now still
// would. The scene is handed back as it came.
std::optional<std::uint64_t> case_stranded_by_bar(case_::CaseScene& scene, std::uint64_t index,
                                                  const case_::LoadBar& to);

// The same for a bar move under way: `before` is the document when the move
// began, `after` the document with load bar `index` where it is now.
std::optional<std::uint64_t> case_stranded_by_bar_move(const case_::CaseScene& before, const case_::CaseScene& after,
                                                       std::uint64_t index);

}  // namespace case_support
