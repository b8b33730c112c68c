// The live document and its records: cases, trucks, load bars and packs,
// their geometry, and the editors of single case fields.
//
// Everything here is a plain value. CaseScene is cloned whole for every undo
// snapshot, so it must own only values: no pointers, no handles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace case_ {

// Colour of a case. Documents store the key, the application database and
// CSV files the label, meshes and drawings the sRGB value.
enum class CaseColour : std::uint8_t {
    Black = 0,
    Brown,
    Grey,
    White,
    Blue,
    Purple,
    Red,
    Green,
    Orange,
    Yellow,
};
inline constexpr std::size_t kColourCount = 10;

// Model kind of a case, stored as its integer value.
using CaseModel = std::uint64_t;
inline constexpr CaseModel kFlightcase = 0;
inline constexpr CaseModel kTruss = 1;
inline constexpr CaseModel kPreRig = 2;
inline constexpr CaseModel kSetCart = 3;
inline constexpr CaseModel kVideoDolly = 4;
inline constexpr std::size_t kModelCount = 5;

struct CaseRecord {
    std::optional<std::uint64_t> group;       // placed cases with equal ids form a group
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // turn after the tip turn (w, x, y, z ctor)
    CaseModel model = kFlightcase;
    std::string category = "Uncategorised";
    std::optional<std::string> preset_name;   // none shows as "Custom case"
    float width = 0.6f;                       // along the case's own x
    float depth = 1.22f;                      // along its own y
    float height = 0.9f;                      // along its own z
    glm::vec3 position{0.0f};                 // footprint centre x, y; bottom z
    bool tipped = true;
    bool start_tipped = true;
    bool casters = true;
    bool selected = false;                    // never stored in documents
    CaseColour colour = CaseColour::Blue;

    bool operator==(const CaseRecord&) const = default;
};

struct TruckSize {
    float width = 0.0f;
    float length = 0.0f;
    float height = 0.0f;

    bool operator==(const TruckSize&) const = default;
};

// The inner size of a new document's truck when the settings name none, and
// of the truck the camera frames before any document is shown: the first
// preset.
inline constexpr TruckSize kDefaultTruckSize{2.472f, 13.58f, 2.936f};

struct TruckRecord {
    std::string identity;  // same truck, same identity, in every pack
    std::string name;
    float x = 0.0f;        // floor centre
    float y = 0.0f;
    float z = 0.0f;        // floor height
    float width = kDefaultTruckSize.width;  // inner size along X, Y, Z
    float length = kDefaultTruckSize.length;
    float height = kDefaultTruckSize.height;

    bool operator==(const TruckRecord&) const = default;
};

struct LoadBar {
    std::uint64_t truck = 0;  // index into the live pack's trucks
    std::uint64_t track = 0;  // e-track rail 0..3
    std::uint64_t slot = 0;   // e-track slot index

    bool operator==(const LoadBar&) const = default;
};

struct PackContent {
    std::vector<TruckRecord> trucks;
    std::vector<CaseRecord> placed;
    std::vector<CaseRecord> waiting;
    std::vector<LoadBar> bars;

    bool operator==(const PackContent&) const = default;
};

struct PackRecord {
    std::string name;
    PackContent content;

    bool operator==(const PackRecord&) const = default;
};

// The part of the scene that the truck operations take on their own.
struct TruckSet {
    std::optional<std::uint64_t> selected_truck;
    std::optional<std::uint64_t> frame_request;  // one-shot, taken by the camera
    std::vector<TruckRecord> trucks;             // never empty
    std::uint64_t current_truck = 0;
    bool focus_truck = false;                    // copy of the view flag

    bool operator==(const TruckSet&) const = default;
};

// The live document of the active pack plus the project's pack list.
// While the user works, packs[active_pack] is stale: the live content is in
// the scene's own fields and packs::all_packs writes it back when needed.
struct CaseScene {
    std::optional<std::uint64_t> open_group;
    TruckSet truck_set;
    std::vector<PackRecord> packs;  // empty: the project is the single "Pack 1"
    std::uint64_t active_pack = 0;
    std::vector<CaseRecord> waiting;
    std::vector<LoadBar> bars;
    std::vector<std::uint64_t> selected_bars;
    std::vector<CaseRecord> placed;
    bool pack_mode = false;  // false: Plan, true: Pack

    bool operator==(const CaseScene&) const = default;
};

struct TruckPreset {
    std::string_view name;
    TruckSize size;
};

inline constexpr std::array<TruckPreset, 7> kTruckPresets{{
    {"Megacube (UK / EU default)", kDefaultTruckSize},
    {"American 53 ft dry van", {2.5781f, 16.002f, 2.794f}},
    {"UK short / urban trailer (30 ft)", {2.48f, 8.75f, 2.715f}},
    {"UK 26T rigid", {2.47f, 8.62f, 2.86f}},
    {"UK 18T rigid", {2.5f, 8.0f, 2.45f}},
    {"UK 12T rigid", {2.2f, 6.3f, 2.25f}},
    {"Luton box van", {2.03f, 4.06f, 2.2f}},
}};

// The preset whose three sizes equal `size` exactly, if any.
std::optional<std::size_t> truck_preset_index(const TruckSize& size);

CaseScene default_scene();
CaseRecord default_case_record();

std::string_view colour_key(CaseColour colour);
std::string_view colour_label(CaseColour colour);
glm::vec3 colour_rgb(CaseColour colour);
std::optional<CaseColour> case_colour_from_key(std::string_view text);
std::optional<CaseColour> case_colour_from_label(std::string_view text);

// Cases of one type, wherever and however they stand.
bool same_case_kind(const CaseRecord& a, const CaseRecord& b);
// A hash of exactly the fields same_case_kind compares, for counting cases
// by kind without comparing every pair; equal kinds hash equally.
std::size_t case_kind_hash(const CaseRecord& c);

// ---------------------------------------------------------------------------
// Geometry (case_geometry.cpp). Metres, Z up; every turn is a multiple of
// 90 degrees, so a case's world box is exact.

// Slack of the containment, overlap, touching and support tests.
inline constexpr float kContainmentTolerance = 0.0001f;

// The fixed -90 degree turn about X that stands a tipped case on its end.
inline const glm::quat kTipTurn{0.70710677f, -0.70710677f, 0.0f, 0.0f};

// A pointer ray; `direction` has unit length, distances along it are metres.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
};

// An axis-aligned box in the world.
struct CaseBox {
    glm::vec3 centre{0.0f};
    glm::vec3 extents{0.0f};  // full sizes along X, Y, Z
};

// What the mesh mirror applies to a case's mesh.
struct CaseTransform {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};
};

// rotation x tip when tipped (the tip acts first), else rotation.
glm::quat case_orientation(const CaseRecord& record);

// Whether two cases belong in one inventory or library row: the same kind of
// case standing the same way (case_orientation compared per component).
bool row_equal(const CaseRecord& a, const CaseRecord& b);

// World extents along X, Y, Z: always a permutation of the three sizes.
glm::vec3 case_footprint(const CaseRecord& record);

// Centre and extents of the case's world box (bottom at position.z).
CaseBox case_box(const CaseRecord& record);

// The room a flightcase on casters keeps under its body: min(h / 2, 0.14) m,
// none without casters. The casters do not change the world box.
inline constexpr float kMaxCasterLift = 0.14f;
float caster_lift(const CaseRecord& record);

// Whether the case box lies inside the truck's inner box, with
// kContainmentTolerance on every side. Any NaN fails the test.
bool case_in_truck(const CaseRecord& record, const TruckRecord& truck);

CaseTransform case_transform(const CaseRecord& record);

// Slab test of a ray against the box centre +- size / 2. Returns the hit
// distance (0 when the ray starts inside), or none on a miss.
std::optional<float> ray_box_hit(const Ray& ray, const glm::vec3& centre, const glm::vec3& size);

// Whether pointer tools may touch the case: a member of the open group when
// one is open, and inside the current truck in focus mode.
bool pickable(const CaseScene& scene, const CaseRecord& record);

// The nearest placed case hit by the ray, honouring the open group and the
// focus truck; on equal distances the lower index wins.
std::optional<std::uint64_t> pick_case(const CaseScene& scene, const Ray& ray);

std::vector<std::uint64_t> selected_case_indices(const std::vector<CaseRecord>& placed);
std::optional<std::uint64_t> single_selected_case(const std::vector<CaseRecord>& placed);

// Exclusive selection of one placed case (a whole group when none is open);
// none, or a refused case, leaves nothing selected.
void select_case(CaseScene& scene, std::optional<std::uint64_t> index);

// Click on a load bar: exclusive, or a toggle with `additive`.
void toggle_bar_selection(CaseScene& scene, std::uint64_t bar, bool additive);

// Removes the selected load bars and placed cases; in Pack mode the removed
// cases return to the waiting list.
void delete_selection(CaseScene& scene);

// ---------------------------------------------------------------------------
// Field editors (case_field_editors.cpp): the dimension row of the selected
// placed cases and the colour choice list of the case rows. The checks are
// plain functions so that they run without a GUI.

// The smallest width, depth or height a case may be given.
inline constexpr float kMinCaseDimension = 0.3f;
// Selected cases whose dimension differs from the first one's by more than
// this show a mixed value.
inline constexpr float kMixedDimensionTolerance = 0.00001f;

// A rejected dimension edit, kept by the main window until the selection
// changes or a later edit succeeds.
struct DimensionError {
    std::vector<std::uint64_t> case_indices;  // the selection the edit was made for
    std::string message;                      // e.g. "Width unchanged: Cases 1 and 2 would overlap."

    bool operator==(const DimensionError&) const = default;
};

// Width (axis 0), depth (1) or height (2) of a case; none for another axis.
std::optional<float> case_dimension(const CaseRecord& record, int axis);

// Whether any selected case differs from the first selected one in the
// axis's dimension by more than kMixedDimensionTolerance.
bool dimension_mixed(const std::vector<CaseRecord>& placed, const std::vector<std::uint64_t>& selected, int axis);

// Why the resized cases cannot stand as they are: a selected case in no
// truck, or one overlapping any other case. None when they can. Case numbers
// in the reason are 1-based positions in `placed`.
std::optional<std::string> resized_cases_reason(const std::vector<CaseRecord>& placed,
                                                const std::vector<TruckRecord>& trucks,
                                                const std::vector<std::uint64_t>& selected);

// Tries one dimension for every selected case on a copy of the placed cases.
// When every check passes the copy replaces `scene.placed` and `error` is
// emptied; otherwise the scene stays as it was and `error` holds
// label + " unchanged: " + the reason. Returns whether the change was made.
// Indices outside `placed` are ignored; an axis other than 0, 1, 2 changes
// nothing.
bool apply_case_dimension(CaseScene& scene, std::string_view label, int axis, float value,
                          const std::vector<std::uint64_t>& selected, std::optional<DimensionError>& error);

// One dimension row in the current window: the label and a drag value over
// `value` (metres, shown in feet with `imperial`, "Mixed" with `mixed`),
// laid out over the available width. A dragged number applies at once; a
// typed one when the entry is confirmed or left, and not when it is
// cancelled with Escape. A change goes through apply_case_dimension.
void case_dimension_editor(const char* label, float& value, bool imperial, bool mixed,
                           std::optional<DimensionError>& error, CaseScene& scene, int axis,
                           const std::vector<std::uint64_t>& selected);

// The popup content of a colour combo box: one entry per colour, by label.
void case_colour_choices(CaseColour& colour);

}  // namespace case_

namespace models {
// Defined with the rest of the model geometry in models.cpp; declared here
// too so that code which only names a model needs no more than the records.
std::string_view model_name(case_::CaseModel model);
}  // namespace models
