// The empty document, the default case and the colour vocabulary.
#include "case_.hpp"

namespace case_ {
namespace {

// Supplies a new document's starting values, finds truck presets, compares cases by kind and
// translates colours. One colour table serves both directions: a colour's number picks its row,
// and a key or label found in a row gives back the row's number as the colour. The rows must
// therefore stay in the order of CaseColour.
struct ColourEntry {
    std::string_view key;
    std::string_view label;
    glm::vec3 rgb;
};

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

// A number outside the enum, such as 12, gets the Blue row instead of reading past the table.
const ColourEntry& entry(CaseColour colour) {
    auto index = static_cast<std::size_t>(colour);
    return kColours[index < kColourCount ? index : static_cast<std::size_t>(CaseColour::Blue)];
}

}  // namespace

// Floats are compared exactly: 2.47 x 8.62 x 2.86 gives index 3, a size one rounding step away
// gives none.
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
    // The truck list may never be empty, and current_truck starts at 0, which needs this entry.
    scene.truck_set.trucks.push_back(std::move(truck));
    return scene;
}

CaseRecord default_case_record() { return CaseRecord{}; }

std::string_view colour_key(CaseColour colour) { return entry(colour).key; }
std::string_view colour_label(CaseColour colour) { return entry(colour).label; }
glm::vec3 colour_rgb(CaseColour colour) { return entry(colour).rgb; }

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

// Position, rotation, tipped, group and selection are left out. A field added here must also be
// considered in case_kind_hash, which has to cover the same ones.
bool same_case_kind(const CaseRecord& a, const CaseRecord& b) {
    return a.category == b.category && a.model == b.model && a.preset_name == b.preset_name &&
           a.width == b.width && a.depth == b.depth && a.height == b.height &&
           a.colour == b.colour && a.casters == b.casters && a.start_tipped == b.start_tipped;
}

}  // namespace case_
