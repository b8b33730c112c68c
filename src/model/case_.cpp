// The empty document, the default case and the colour vocabulary.
#include "model/case_records.hpp"

#include <cstring>
#include <functional>

namespace case_ {
namespace {

// Holds the colour table that turns a case colour into its key, label and RGB value and back, and
// supplies the starting scene, the truck preset lookup and the comparison and hash of case kinds.
// The table is indexed by the enumerator's value in both directions, so its row order must follow
// CaseColour. same_case_kind and case_kind_hash form a pair: a field hashed but not compared would
// give equal kinds different hashes.
struct ColourEntry {
    std::string_view key;
    std::string_view label;
    glm::vec3 rgb;
};

// Scales byte channels to the range 0 to 1: 190 becomes about 0.745.
constexpr float k255 = 1.0f / 255.0f;

const std::array<ColourEntry, kColourCount> kColours{{
    {"black", "Black", glm::vec3(28, 30, 34) * k255},
    {"brown", "Brown", glm::vec3(120, 78, 48) * k255},
    {"grey", "Grey", glm::vec3(130, 135, 145) * k255},
    {"white", "White", glm::vec3(1.0f, 1.0f, 1.0f)},
    {"blue", "Blue", glm::vec3(0.40f, 0.48f, 0.58f)},
    {"purple", "Purple", glm::vec3(135, 85, 170) * k255},
    {"red", "Red", glm::vec3(190, 55, 55) * k255},
    {"green", "Green", glm::vec3(65, 140, 80) * k255},
    {"orange", "Orange", glm::vec3(225, 125, 40) * k255},
    {"yellow", "Yellow", glm::vec3(230, 200, 65) * k255},
}};

// A value outside the table, for example one cast from a bad number, reads as Blue instead of
// running past the end.
const ColourEntry& entry(CaseColour colour) {
    auto index = static_cast<std::size_t>(colour);
    return kColours[index < kColourCount ? index : static_cast<std::size_t>(CaseColour::Blue)];
}

}  // namespace

// Sizes must match a preset exactly; the first match wins, and any other size gives none.
std::optional<std::size_t> truck_preset_index(const TruckSize& size) {
    for (std::size_t i = 0; i < kTruckPresets.size(); ++i) {
        if (kTruckPresets[i].size == size) return i;
    }
    return std::nullopt;
}

CaseScene default_scene() {
    CaseScene scene;
    TruckRecord truck;
    truck.identity = "legacy-0";
    truck.name = "Truck 1";
    scene.truck_set.trucks.push_back(std::move(truck));
    return scene;
}

CaseRecord default_case_record() { return CaseRecord{}; }

std::string_view colour_key(CaseColour colour) { return entry(colour).key; }
std::string_view colour_label(CaseColour colour) { return entry(colour).label; }
glm::vec3 colour_rgb(CaseColour colour) { return entry(colour).rgb; }

// The match is exact and case-sensitive: "red" is found here, while "Red" is a label and gives
// none.
std::optional<CaseColour> case_colour_from_key(std::string_view text) {
    for (std::size_t i = 0; i < kColourCount; ++i) {
        if (kColours[i].key == text) return static_cast<CaseColour>(i);
    }
    return std::nullopt;
}

std::optional<CaseColour> case_colour_from_label(std::string_view text) {
    for (std::size_t i = 0; i < kColourCount; ++i) {
        if (kColours[i].label == text) return static_cast<CaseColour>(i);
    }
    return std::nullopt;
}

// Position, rotation, the current tipped state, group and selection are left out, so two cases
// standing differently can still be one kind. Sizes compare exactly, without a tolerance.
bool same_case_kind(const CaseRecord& a, const CaseRecord& b) {
    return a.category == b.category && a.model == b.model && a.preset_name == b.preset_name && a.width == b.width &&
           a.depth == b.depth && a.height == b.height && a.colour == b.colour && a.casters == b.casters &&
           a.start_tipped == b.start_tipped;
}

std::size_t case_kind_hash(const CaseRecord& c) {
    auto mix = [](std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); };
    // Sizes hash by value, so 0.0 and -0.0 (equal sizes) land in one bucket.
    auto size_bits = [](float f) -> std::size_t {
        // -0.0 compares equal to 0.0, so this assignment drops its sign bit before the raw bits
        // are copied.
        if (f == 0.0f) f = 0.0f;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    };
    std::size_t h = std::hash<std::string>{}(c.category);
    h = mix(h, static_cast<std::size_t>(c.model));
    // An absent name and an empty one are different kinds; the added 1 keeps a name that hashes to
    // 0 apart from the 0 for no name.
    h = mix(h, c.preset_name ? std::hash<std::string>{}(*c.preset_name) + 1 : 0);
    h = mix(h, size_bits(c.width));
    h = mix(h, size_bits(c.depth));
    h = mix(h, size_bits(c.height));
    h = mix(h, static_cast<std::size_t>(c.colour));
    // Each flag has its own bit: casters alone give 1, start_tipped alone 2, both 3.
    h = mix(h, (c.casters ? 1u : 0u) | (c.start_tipped ? 2u : 0u));
    return h;
}

}  // namespace case_
