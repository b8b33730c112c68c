// Outlines of trucks and cases drawn as lines in the 3D view: each truck's
// floor rectangle and closed end wall (with a square grid on both while grid
// lines are shown), and the edges of every placed case by its model kind,
// flightcases with their lid seam and caster wheels. Selected cases go to
// the thick selection line group; everything else to the default group.
//
// `scene::draw_trucks` and `scene::draw_cases` submit every line anew each frame from the
// scene; the application draws cases with `scene::draw_cached`, which keeps
// each case's lines between frames and remakes only those of changed cases.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render.hpp"
#include "engine/world.hpp"
#include "model/case_records.hpp"

namespace view {
struct ViewSettings;
}  // namespace view
namespace case_ {
struct CaseDrawPlan;
}  // namespace case_

namespace scene {

// The highlight colour of selected trucks and cases (sRGB, opaque).
glm::vec4 selection_colour(bool dark);

// Whatever lies outside the focus: red, green and blue × 0.35, alpha × 0.12.
inline constexpr float kDimColour = 0.35f;
inline constexpr float kDimAlpha = 0.12f;
glm::vec4 dimmed(glm::vec4 srgba);

// Truck outlines and grids take this share of their alpha while a group is open.
inline constexpr float kGroupOpenAlpha = 0.12f;
inline constexpr float kGridAlphaDark = 0.14f;
inline constexpr float kGridAlphaLight = 0.4f;
// The grid pitch is the truck's width over this: 7 lines across the floor.
inline constexpr float kGridDivisions = 8.0f;

// Focus mode is off, or the truck is the current one.
bool truck_active(const case_::TruckSet& set, std::size_t index);

// The outline colour of a truck after the open-group fading and the focus
// dimming.
glm::vec4 truck_outline_colour(bool selected, bool dark, bool group_open, bool active);

// Appends the floor rectangle and the end wall of one truck in `colour` (as
// truck_outline_colour gives it) and, with `grid`, its floor and wall grid.
void truck_outline(const case_::TruckRecord& truck, glm::vec4 colour, bool grid, bool dark, bool group_open,
                   bool active, std::vector<engine::Line>& out);

// Every truck of the scene in list order.
void truck_outlines(const case_::CaseScene& scene, bool grid_lines, bool dark, std::vector<engine::Line>& out);

// Post-update system: the default line group; case_::CaseScene, ViewSettings and
// Theme read-only.
void draw_trucks(engine::World& world);

// Flightcase details, metres.
inline constexpr float kLidSeamShare = 0.15f;  // of the body height, below the top
inline constexpr float kCasterInsetX = 0.05f;  // from the side faces
inline constexpr float kCasterInsetY = 0.075f;
inline constexpr float kWheelRadius = 0.055f;
inline constexpr float kWheelCentreHeight = 0.055f;
inline constexpr float kWheelWidth = 0.045f;  // between the two circles of a wheel
inline constexpr int kWheelSegments = 20;
inline constexpr int kTreadEvery = 5;  // a tread line at every fifth segment
inline constexpr float kForkLegOffset = 0.0305f;
inline constexpr float kForkTop = 0.14f;
inline constexpr float kAxleHalfLength = 0.031f;

// The kind a case is drawn as: its own model with complex models on, else
// one box of its full size.
case_::CaseModel shown_kind(const case_::CaseRecord& record, bool complex_models);

// Inside the open group (or none is open) and in the focused truck (or
// focus mode is off).
bool case_active(const case_::CaseScene& scene, const case_::CaseRecord& record);

struct CaseLineColours {
    glm::vec4 edge{1.0f};    // box and part edges
    glm::vec4 detail{1.0f};  // lid seam and casters
    bool operator==(const CaseLineColours&) const = default;
};

CaseLineColours case_line_colours(const case_::CaseRecord& record, bool active, bool wireframe, bool dark);

// A local point of the case's frame (origin at the centre of the unturned
// case's bottom) placed in the world.
glm::vec3 case_point(const case_::CaseRecord& record, glm::vec3 local);

// Appends the lines of one placed case drawn as `kind`: its edges to
// `selection` when it is selected, else to `plain`; lid seam and casters
// always to `plain`.
void case_outline(const case_::CaseRecord& record, case_::CaseModel kind, const CaseLineColours& colours,
                  std::vector<engine::Line>& plain, std::vector<engine::Line>& selection);

// Every placed case of the scene in list order.
void case_outlines(const case_::CaseScene& scene, const view::ViewSettings& view_settings, bool dark,
                   std::vector<engine::Line>& plain, std::vector<engine::Line>& selection);

// Post-update system: the default and selection line groups; case_::CaseScene,
// ViewSettings and Theme read-only.
void draw_cases(engine::World& world);

// What a case's lines are made from: its drawn kind, size, placement,
// selection and line colours. Equal keys give equal lines.
struct OutlineKey {
    case_::CaseModel kind = case_::kFlightcase;
    float width = 0.0f, depth = 0.0f, height = 0.0f;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool tipped = false;
    bool casters = false;
    bool selected = false;
    CaseLineColours colours;

    // Exact; a NaN never equals, so such a case is made anew every frame.
    bool operator==(const OutlineKey&) const = default;
};

OutlineKey outline_key(const case_::CaseRecord& record, case_::CaseModel kind, const CaseLineColours& colours);

// The case outlines kept between frames, in runs of kOutlineRunCases
// consecutive cases: each run has one retained line block for the default
// group and one for the selection group, holding the lines of its cases in
// list order, each case's lines a range of them, and a box around them so
// that a renderer can skip a run out of view. The lines of the cases the
// plan hides stay in place and are left out of the blocks' shown ranges:
// as the view turns and hides or shows cases, only those ranges change, and
// no line is made, moved or handed to the renderer again.
inline constexpr std::size_t kOutlineRunCases = 64;

struct OutlineCache {
    struct Entry {
        OutlineKey key;
        bool drawn = true;  // not hidden by the plan: in its blocks' shown ranges
        std::size_t plain_first = 0, plain_count = 0;
        std::size_t selection_first = 0, selection_count = 0;
    };
    struct Run {
        std::shared_ptr<engine::LineBlock> plain;
        std::shared_ptr<engine::LineBlock> selection;
    };
    std::vector<Entry> entries;    // by index in `placed`
    std::vector<Run> runs;         // run r holds the cases from r * kOutlineRunCases on
    std::size_t cases_made = 0;    // cases whose lines were made by the last update, for tests
    std::size_t runs_reshown = 0;  // runs whose shown ranges the last update changed, for tests
    // What `draw_cached` last brought the cache up to: the draw plan's
    // version and cases version (0: none) and the theme. The plan's version
    // follows the cases and the view flags, so while it and the theme stand
    // there is nothing to update; while its cases version stands, only the
    // shown ranges may have to follow the hidden set.
    std::uint64_t synced_plan_version = 0;
    std::uint64_t synced_cases_version = 0;
    bool synced_dark = false;
};

// Brings the cache up to the scene: makes the lines of the cases whose key
// changed (rewriting them in place when their number of lines stayed),
// copies the rest. The blocks then hold exactly what case_outlines gives,
// the cases a plan boxes drawn as plain boxes; the ones it hides are left
// out of the shown ranges (without a plan, every line is shown).
void update_outline_cache(OutlineCache& cache, const case_::CaseScene& scene, const view::ViewSettings& view_settings,
                          bool dark, const case_::CaseDrawPlan* plan = nullptr);

// Brings only the shown ranges up to the plan's hidden set, where nothing
// else changed since the cache was last brought up to the scene (the plan's
// cases version stands): no line is made or moved.
void reshow_outline_cache(OutlineCache& cache, const case_::CaseDrawPlan& plan);

// Post-update system with the output of `draw` (less what the world's
// case_::CaseDrawPlan leaves out), its lines submitted as the cache's retained
// blocks, run by run.
void draw_cached(engine::World& world, OutlineCache& cache);

}  // namespace scene
