// Which placed cases the 3D view draws, and how much of each: a case none of
// whose camera-facing sides can be seen (each lies against a side of an
// opaque neighbour) is left out, lines and mesh; a case too small on screen
// for its model to be told apart is drawn as its plain box, as it is with
// complex models off.
//
// The mesh mirror and the case outlines read the plan; `plan_drawing` keeps
// it up to date once per frame, after the camera has moved and before
// either of them runs. Which sides cover which is worked out again only
// when a case, a truck or a view flag changes; which cases are hidden, only
// when the view direction changes as well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/world.hpp"
#include "model/case_records.hpp"

namespace case_ {

// Sides of neighbours no farther apart than this cover each other: cases
// stowed with a hand's breadth less between them still hide what lies
// between, as rows packed by hand do.
inline constexpr float kCoverGap = 0.0505f;  // metres
// Slack on sizes and distances for the float noise of placed positions.
inline constexpr float kCoverTolerance = 0.0005f;
// A side faces the camera when the dot product of its normal and the
// direction towards the viewer is above this.
inline constexpr float kFacingDot = 1e-6f;
// Seen nearly along a gap, the eye looks deep into it, and the lines of a
// covered case show at its edges. A cover across a gap counts only while
// the view crosses both directions along the side by at least this share
// (the direction's components along them, for a unit direction); touching
// covers count from every side.
inline constexpr float kObliqueDot = 0.3f;

// Level of detail: a case whose largest side spans fewer framebuffer pixels
// than kBoxedBelowPixels is drawn as its box; it gets its model back once
// the side spans more than kDetailedAbovePixels, so that zooming across the
// threshold does not flicker.
inline constexpr float kBoxedBelowPixels = 16.0f;
inline constexpr float kDetailedAbovePixels = 20.0f;

// One case as the cover test sees it: its whole box, the box its mesh
// fills solidly (for a flightcase on casters, the body above the wheels),
// both in world axes, and whether it may hide others or be hidden.
struct CoverBox {
    glm::vec3 min{0.0f}, max{0.0f};              // the whole case
    glm::vec3 solid_min{0.0f}, solid_max{0.0f};  // what its mesh fills
    bool covers = false;                         // opaque and solid: hides what lies behind its sides
    bool hideable = false;                       // may be left out when covered
    bool operator==(const CoverBox&) const = default;
};

// Side bits in world axes, as covered_sides and facing_sides give them.
enum Side : std::uint8_t {
    kPlusX = 1,
    kMinusX = 2,
    kPlusY = 4,
    kMinusY = 8,
    kPlusZ = 16,
    kMinusZ = 32,
};

// For each box, the sides of its whole box that lie against a covering
// side of another box: that other box's solid part starts within
// `max_gap` beyond the side and spans all of it. Boxes that may not be
// hidden get 0.
std::vector<std::uint8_t> covered_sides(const std::vector<CoverBox>& boxes, float max_gap = kCoverGap);

// The covers of a whole scene kept from frame to frame, so that an edit
// works out again only the sides it can have changed. Both cover passes
// the plan uses are kept: across a gap of up to kCoverGap, and touching.
// Boxes are found through a grid of one-metre cells: each cell lists the
// covering boxes whose solid part reaches into it and the hideable boxes
// that look for a cover in it, so that a box that changes names every
// case whose sides it may cover or have covered.
struct CoverIndex {
    std::vector<CoverBox> boxes;
    std::vector<std::uint8_t> covered;                                      // across a gap of up to kCoverGap
    std::vector<std::uint8_t> touching;                                     // with no gap
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> covers;   // by cell
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> seekers;  // by cell
    std::size_t recomputed = 0;  // boxes whose sides the last change worked out, for tests
};

// Makes the index for `boxes` from nothing.
void rebuild_covers(CoverIndex& index, std::vector<CoverBox> boxes);

// Replaces the boxes [first, first + removed) by `added` boxes (the later
// ones move up or down with them) and then sets the boxes of `changes`, by
// index after the splice. Works out again the sides of the boxes whose
// neighbourhood changed, so that the index ends as `rebuild_covers` of the
// same boxes would leave it.
void change_covers(CoverIndex& index, std::size_t first, std::size_t removed, std::size_t added,
                   const std::vector<std::pair<std::size_t, CoverBox>>& changes);

// The sides of an axis-aligned box that face a viewer in direction
// `towards_viewer` (unit, from the scene to the viewer).
std::uint8_t facing_sides(glm::vec3 towards_viewer);

// The cases of a move in progress, by index in CaseScene::placed, lead
// first; empty while no move runs. The move writes it once a frame, before
// the view reads it, so that the drawing code need not know the move.
struct MovingCases {
    std::vector<std::uint64_t> indices;
};

// `moving` as a flag per placed case.
std::vector<bool> moving_flags(const MovingCases* moving, std::size_t count);

struct CaseDrawPlan {
    // By index in CaseScene::placed; shorter lists count as 0 for the rest.
    std::vector<std::uint8_t> hidden;
    std::vector<std::uint8_t> boxed;

    // Changes whenever the plan or anything the view draws the cases from
    // changed (the cases, the trucks, the open group, the moving set, the
    // view flags), so that a reader that saw this number has nothing new to
    // take. It never goes back to an earlier value.
    std::uint64_t version = 1;
    // Moves with `version` except when only the hidden set changed: what
    // the mesh mirror and the case outlines build from, which leave hiding
    // to the visibilities and to the line blocks' shown ranges.
    std::uint64_t cases_version = 1;

    // What the plan was last made from.
    std::vector<CaseRecord> seen_placed;
    TruckSet seen_trucks;
    std::optional<std::uint64_t> seen_open_group;
    std::vector<bool> seen_moving;
    std::vector<std::uint8_t> seen_boxed;  // the boxed flags the cover boxes were made with
    bool seen_complex_models = true;
    bool seen_wireframe = false;
    bool seen_any = false;
    CoverIndex covers;
    glm::vec3 towards_viewer{0.0f};
    bool have_view = false;
    std::size_t cover_passes = 0;       // times the covers changed, for tests
    std::size_t full_cover_passes = 0;  // times they were made from nothing, for tests

    bool is_hidden(std::size_t i) const { return i < hidden.size() && hidden[i]; }
    bool is_boxed(std::size_t i) const { return i < boxed.size() && boxed[i]; }
};

// Brings the plan up to the scene and the view: `towards_viewer` is the
// camera's backward axis, `pixels_per_metre` the framebuffer pixels a metre
// spans on screen (the view is orthographic, so one figure serves every
// case). `moving` lists, by index, the cases of a move in progress.
void update_draw_plan(CaseDrawPlan& plan, const CaseScene& scene, bool complex_models, bool wireframe,
                      const std::vector<bool>& moving, glm::vec3 towards_viewer, float pixels_per_metre);

// Post-update system, after the camera's animation and before the mesh
// mirror and the case outlines: the camera, Window, CaseScene, ViewSettings
// and MovingCases read-only; CaseDrawPlan written.
void plan_drawing(engine::World& world);

}  // namespace case_
