// The empty document, the default case, the colour vocabulary, case-kind
// equality and the truck presets.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "model/case_records.hpp"
#include "model/models.hpp"
#include "support/scene_builders.hpp"

namespace records_test {

using case_::CaseColour;
using case_::CaseRecord;

// Pins the state every fresh scene starts from. Sizes are compared with exact float equality, so
// the defaults have to be these very literals and not values worked out with rounding.
TEST(EmptyDocument, HoldsOneDefaultTruckAndNothingElse) {
    const case_::CaseScene scene = case_::default_scene();
    // An ASSERT, not an EXPECT: the test has to stop here on an empty list, because the next line
    // takes element 0.
    ASSERT_EQ(scene.truck_set.trucks.size(), 1u);
    const case_::TruckRecord& t = scene.truck_set.trucks[0];
    EXPECT_EQ(t.identity, "legacy-0");
    EXPECT_EQ(t.name, "Truck 1");
    EXPECT_EQ(glm::vec3(t.x, t.y, t.z), glm::vec3(0.0f));
    EXPECT_EQ(t.width, 2.472f);
    EXPECT_EQ(t.length, 13.58f);
    EXPECT_EQ(t.height, 2.936f);

    EXPECT_EQ(scene.truck_set.current_truck, 0u);
    // Index 0 is a real truck, so "none selected" has to be an unset optional and not a zero.
    EXPECT_FALSE(scene.truck_set.selected_truck);
    EXPECT_FALSE(scene.truck_set.frame_request);
    EXPECT_FALSE(scene.truck_set.focus_truck);
    EXPECT_FALSE(scene.open_group);
    EXPECT_TRUE(scene.packs.empty());  // counts as the single "Pack 1"
    EXPECT_EQ(scene.active_pack, 0u);
    EXPECT_TRUE(scene.placed.empty());
    EXPECT_TRUE(scene.waiting.empty());
    EXPECT_TRUE(scene.bars.empty());
    EXPECT_TRUE(scene.selected_bars.empty());
    EXPECT_FALSE(scene.pack_mode);
}

TEST(DefaultCase, IsATippedBlueFlightcaseOnCasters) {
    const CaseRecord c = case_::default_case_record();
    EXPECT_FALSE(c.group);
    // glm's four-value constructor takes w first, so this is the identity rotation: the tipped
    // state is held in the flags below and not in the quaternion.
    EXPECT_EQ(c.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(c.model, case_::kFlightcase);
    EXPECT_EQ(c.category, "Uncategorised");
    EXPECT_FALSE(c.preset_name);
    EXPECT_EQ(glm::vec3(c.width, c.depth, c.height), glm::vec3(0.6f, 1.22f, 0.9f));
    EXPECT_EQ(c.position, glm::vec3(0.0f));
    EXPECT_TRUE(c.tipped);
    EXPECT_TRUE(c.start_tipped);
    EXPECT_TRUE(c.casters);
    EXPECT_FALSE(c.selected);
    EXPECT_EQ(c.colour, CaseColour::Blue);
    // The numeric value is pinned as well as the name, so reordering the enumerators fails here
    // even where the code still compiles.
    EXPECT_EQ(static_cast<int>(c.colour), 4);
}

// Casting each index below kColourCount only works while the enumerators run from 0 without gaps.
// The round trip also shows that no two colours share a key or a label, since a shared text could
// lead back to only one of them.
TEST(Colours, EveryColourRoundTripsThroughKeyAndLabel) {
    for (std::size_t i = 0; i < case_::kColourCount; ++i) {
        const auto colour = static_cast<CaseColour>(i);
        EXPECT_EQ(case_::case_colour_from_key(case_::colour_key(colour)), colour) << i;
        EXPECT_EQ(case_::case_colour_from_label(case_::colour_label(colour)), colour) << i;
    }
    EXPECT_EQ(case_::colour_label(CaseColour::Yellow), "Yellow");
    EXPECT_EQ(case_::colour_key(CaseColour::Black), "black");
    // The vector turns the integers into floats before the division, so 130 gives about 0.51 and
    // not 0.
    EXPECT_EQ(case_::colour_rgb(CaseColour::Grey), glm::vec3(130, 135, 145) / 255.0f);
    EXPECT_EQ(case_::colour_rgb(CaseColour::Blue), glm::vec3(0.40f, 0.48f, 0.58f));
}

// Each text goes through both lookups, so a key must not pass as a label or the other way round:
// "grey" is only a key, "Grey" only a label. Case, surrounding blanks and spelling all count.
TEST(Colours, LookupsAreExact) {
    struct Row {
        std::string text;
        std::optional<CaseColour> as_key;
        std::optional<CaseColour> as_label;
    };
    // The last row passes its length of 5 so that the string keeps the trailing NUL; built from
    // the literal alone it would end at the NUL and equal the valid key "grey".
    const Row rows[] = {
        {"grey", CaseColour::Grey, std::nullopt}, {"Grey", std::nullopt, CaseColour::Grey},
        {"GREY", std::nullopt, std::nullopt},     {"grey ", std::nullopt, std::nullopt},
        {" grey", std::nullopt, std::nullopt},    {"gray", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},         {std::string("grey\0", 5), std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(case_::case_colour_from_key(row.text), row.as_key) << '"' << row.text << '"';
        EXPECT_EQ(case_::case_colour_from_label(row.text), row.as_label) << '"' << row.text << '"';
    }
}

TEST(Models, NamesFollowTheKindValues) {
    EXPECT_EQ(models::model_name(case_::kFlightcase), "Flightcase");
    EXPECT_EQ(models::model_name(case_::kTruss), "Truss");
    EXPECT_EQ(models::model_name(case_::kPreRig), "Pre-rig / HUD");
    EXPECT_EQ(models::model_name(case_::kSetCart), "Set cart");
    EXPECT_EQ(models::model_name(case_::kVideoDolly), "Video panel dolly");
}

// Placement, grouping and selection may differ within one kind. The current tipped flag is ignored
// too, while start_tipped counts as part of the type.
TEST(CaseKind, ComparesTheTypeNotWhereOrHowTheCaseStands) {
    const CaseRecord base = case_::default_case_record();
    struct Row {
        const char* change;
        void (*apply)(CaseRecord&);
        bool same;
    };
    // Each row changes one field to a value other than the default, so a failure names the field
    // at fault. An empty preset name differs from the base because the base has none at all.
    const Row rows[] = {
        {"position",
         [](CaseRecord& c) {
             c.position = {3.0f, 4.0f, 1.0f};
         },
         true},
        {"rotation", [](CaseRecord& c) { c.rotation = test_scene::turn_z(1); }, true},
        {"tipped", [](CaseRecord& c) { c.tipped = false; }, true},
        {"group", [](CaseRecord& c) { c.group = 7; }, true},
        {"selected", [](CaseRecord& c) { c.selected = true; }, true},
        {"category", [](CaseRecord& c) { c.category = "Audio"; }, false},
        {"model", [](CaseRecord& c) { c.model = case_::kTruss; }, false},
        {"empty preset name", [](CaseRecord& c) { c.preset_name = ""; }, false},
        {"width", [](CaseRecord& c) { c.width = 0.61f; }, false},
        {"depth", [](CaseRecord& c) { c.depth = 1.2f; }, false},
        {"height", [](CaseRecord& c) { c.height = 1.0f; }, false},
        {"colour", [](CaseRecord& c) { c.colour = CaseColour::Red; }, false},
        {"casters", [](CaseRecord& c) { c.casters = false; }, false},
        {"start_tipped", [](CaseRecord& c) { c.start_tipped = false; }, false},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row keeps earlier changes from piling up and hiding the effect of
        // this one.
        CaseRecord other = base;
        row.apply(other);
        EXPECT_EQ(case_::same_case_kind(base, other), row.same) << row.change;
        // Swapping the arguments checks that the comparison is symmetric.
        EXPECT_EQ(case_::same_case_kind(other, base), row.same) << row.change;
    }

    CaseRecord named = base;
    named.preset_name = "Amp rack";
    CaseRecord same_name = named;
    EXPECT_TRUE(case_::same_case_kind(named, same_name));

    // NaN is unequal to itself, so a case with such a width is not even its own kind. A shortcut
    // that compared addresses or raw bytes would break this.
    CaseRecord nan_width = base;
    nan_width.width = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(case_::same_case_kind(nan_width, nan_width));
}

TEST(TruckPresets, OnlyAnExactSizeIsAPreset) {
    // Getting i back for each entry also requires the preset sizes to be distinct. An unset result
    // never equals i, so a failed lookup is caught as well.
    for (std::size_t i = 0; i < case_::kTruckPresets.size(); ++i) {
        EXPECT_EQ(case_::truck_preset_index(case_::kTruckPresets[i].size), i);
    }
    EXPECT_EQ(case_::kTruckPresets[*case_::truck_preset_index({2.472f, 13.58f, 2.936f})].name,
              "Megacube (UK / EU default)");
    // Being 0.0001 off in one dimension is enough to miss: the match has no tolerance.
    EXPECT_FALSE(case_::truck_preset_index({2.4721f, 13.58f, 2.936f}));
    EXPECT_FALSE(case_::truck_preset_index({2.472f, 13.58f, 2.9361f}));
    // Sizes are width, length, height: the Megacube's numbers in another order are no preset.
    EXPECT_FALSE(case_::truck_preset_index({13.58f, 2.472f, 2.936f}));
}

}  // namespace records_test
