// The catalogue's rows: merging waiting cases, counting templates by kind,
// the prefab filter and the greedy prefab match.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/catalogue_rows.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"

namespace catalogue_rows_test {

using case_::CaseRecord;
using catalogue::CatalogueRow;

// Builds small scenes and libraries in memory and checks the rows, prefab lists and matches that
// catalogue and prefabs functions return for them. kind() starts from the default case and
// overrides a few fields, so two calls with the same arguments give equal cases. The tests change
// the scene between calls, so later expectations in a test depend on the waiting list and
// pack_mode set just above them.
CaseRecord kind(const char* name, const char* category, float w = 0.6f, float d = 1.22f, float h = 0.9f) {
    CaseRecord c = case_::default_case_record();
    if (name) c.preset_name = name;
    c.category = category;
    c.width = w;
    c.depth = d;
    c.height = h;
    return c;
}

// Leaves current at its default, which has to select this single library for its templates to show
// up as rows.
libraries::Libraries one_library(std::vector<CaseRecord> templates, std::vector<libraries::Prefab> prefabs = {}) {
    libraries::Libraries libs;
    libraries::CaseLibrary lib;
    lib.name = "Tour";
    lib.cases = std::move(templates);
    lib.prefabs = std::move(prefabs);
    libs.libraries.push_back(std::move(lib));
    return libs;
}

TEST(CatalogueRows, WaitingRowsMergeByKindAndOrientationLibraryRowsCountThePack) {
    case_::CaseScene scene = case_::default_scene();
    const CaseRecord amp = kind("Amp", "Audio");
    CaseRecord turned = amp;
    // The constructor takes w first: cos 45° for w and sin 45° for z.
    turned.rotation = glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f);  // 90 degrees about Z
    CaseRecord lighting = amp;
    lighting.category = "Lighting";
    scene.waiting = {amp, turned, amp, lighting};
    scene.placed = {amp};
    const auto libs = one_library({amp, kind("Desk", "Audio")});

    const auto rows = catalogue::build_case_rows(scene, libs);
    ASSERT_EQ(rows.size(), 5u);
    // The last value is the index of the first waiting case merged into the row: amp waits at 0
    // and 2, giving count 2 and index 0.
    EXPECT_EQ(rows[0], (CatalogueRow{amp, 2, 0}));
    EXPECT_EQ(rows[1], (CatalogueRow{turned, 1, 1}));
    EXPECT_EQ(rows[2], (CatalogueRow{lighting, 1, 3}));
    // The template counts placed and waiting cases of its kind, turned ones
    // included, but not the one of another category.
    EXPECT_EQ(rows[3].count, 4u);
    // No waiting case stands behind a library row, so the index is empty rather than 0, which
    // would mean the first waiting case.
    EXPECT_FALSE(rows[3].waiting_index);
    EXPECT_EQ(rows[4].count, 0u);

    scene.pack_mode = true;
    EXPECT_EQ(catalogue::build_case_rows(scene, libs).size(), 3u);  // no library rows in Pack mode
    scene.pack_mode = false;
    libraries::Libraries none = libs;
    // Past the end of the one-entry list, so just the three waiting rows remain.
    none.current = 7;
    EXPECT_EQ(catalogue::build_case_rows(scene, none).size(), 3u);
}

TEST(PrefabMatch, GreedyInPrefabOrderNeverTwice) {
    const CaseRecord a = kind("A", "Audio"), b = kind("B", "Audio");
    CaseRecord a_other = a;
    a_other.category = "Elsewhere";  // category is not compared
    a_other.tipped = false;
    using prefabs::PrefabMatch;
    // The first a takes index 1, the earliest equal case; the second finds 1 used and takes 2; b
    // takes 0.
    EXPECT_EQ(prefabs::match_prefab_cases({a, a, b}, {b, a_other, a}),
              (std::vector<PrefabMatch>{{true, 1}, {true, 2}, {true, 0}}));
    // The second a goes unmatched because index 0 is already taken.
    EXPECT_EQ(prefabs::match_prefab_cases({a, a}, {a}), (std::vector<PrefabMatch>{{true, 0}, {false, 1}}));
    EXPECT_EQ(prefabs::match_prefab_cases({a}, {}), (std::vector<PrefabMatch>{{false, 0}}));
}

TEST(PrefabFilter, ContiguousNameSearchAndPackModeNeedsEveryCase) {
    const CaseRecord a = kind("A", "Audio");
    libraries::Prefab stage{"Stage Left", "", {a, a}};
    libraries::Prefab empty{"Empty", "", {}};
    const auto libs = one_library({}, {stage, empty});
    case_::CaseScene scene = case_::default_scene();
    // Captures scene by reference, so the pack_mode and waiting changes below reach the filter.
    auto names = [&](std::string_view search) {
        std::vector<std::string> out;
        for (const auto* p : catalogue::filter_prefabs(libs, scene, search)) out.push_back(p->name);
        return out;
    };
    EXPECT_EQ(names(""), (std::vector<std::string>{"Stage Left"}));  // no cases, never offered
    // Trimming leaves "ge le", found across the space in "stage left".
    EXPECT_EQ(names(catalogue::trimmed_lowered("  ge le ")), (std::vector<std::string>{"Stage Left"}));
    EXPECT_TRUE(names("stage  left").empty());
    EXPECT_TRUE(names("stlf").empty());
    scene.pack_mode = true;
    CaseRecord a_elsewhere = a;
    a_elsewhere.category = "Other";
    scene.waiting = {a};
    EXPECT_TRUE(names("").empty());  // two equal cases need two waiting ones
    // The second case differs in category alone and still fills the prefab's second place.
    scene.waiting = {a, a_elsewhere};
    EXPECT_EQ(names(""), (std::vector<std::string>{"Stage Left"}));
}

}  // namespace catalogue_rows_test
