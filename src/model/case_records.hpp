// The live document and its records: cases, trucks, load bars and packs,
// the colour and model vocabularies and the truck presets.
//
// Everything here is a plain value. CaseScene is cloned whole for every undo
// snapshot, so it must own only values: no pointers, no handles. Most of the
// program includes this header, so it stays free of UI and heavy includes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/ext/quaternion_float.hpp>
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
    std::optional<std::uint64_t> group;          // placed cases with equal ids form a group
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // turn after the tip turn (w, x, y, z ctor)
    CaseModel model = kFlightcase;
    std::string category = "Uncategorised";
    std::optional<std::string> preset_name;  // none shows as "Custom case"
    float width = 0.6f;                      // along the case's own x
    float depth = 1.22f;                     // along its own y
    float height = 0.9f;                     // along its own z
    glm::vec3 position{0.0f};                // footprint centre x, y; bottom z
    bool tipped = true;
    bool start_tipped = true;
    bool casters = true;
    bool selected = false;  // never stored in documents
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
    float x = 0.0f;  // floor centre
    float y = 0.0f;
    float z = 0.0f;                         // floor height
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
    bool focus_truck = false;  // copy of the view flag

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

}  // namespace case_

namespace models {
// Defined with the rest of the model geometry in models.cpp; declared here
// too so that code which only names a model needs no more than the records.
std::string_view model_name(case_::CaseModel model);
}  // namespace models
