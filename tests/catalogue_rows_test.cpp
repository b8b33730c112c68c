// The catalogue's rows: merging waiting cases, counting templates by kind,
// the search descriptor and matcher, the sort, the prefab filter and the
// greedy prefab match.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_.hpp"
#include "catalogue_rows.hpp"
#include "libraries.hpp"

namespace {

using case_::CaseRecord;
using catalogue::CatalogueRow;

CaseRecord kind(const char* name, const char* category, float w = 0.6f, float d = 1.22f, float h = 0.9f) {
    CaseRecord c = case_::default_case_record();
    if (name) c.preset_name = name;
    c.category = category;
    c.width = w;
    c.depth = d;
    c.height = h;
    return c;
}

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
    turned.rotation = glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f);  // 90 degrees about Z
    CaseRecord lighting = amp;
    lighting.category = "Lighting";
    scene.waiting = {amp, turned, amp, lighting};
    scene.placed = {amp};
    const auto libs = one_library({amp, kind("Desk", "Audio")});

    const auto rows = catalogue::build_case_rows(scene, libs);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (CatalogueRow{amp, 2, 0}));
    EXPECT_EQ(rows[1], (CatalogueRow{turned, 1, 1}));
    EXPECT_EQ(rows[2], (CatalogueRow{lighting, 1, 3}));
    // The template counts placed and waiting cases of its kind, turned ones
    // included, but not the one of another category.
    EXPECT_EQ(rows[3].count, 4u);
    EXPECT_FALSE(rows[3].waiting_index);
    EXPECT_EQ(rows[4].count, 0u);

    scene.pack_mode = true;
    EXPECT_EQ(catalogue::build_case_rows(scene, libs).size(), 3u);  // no library rows in Pack mode
    scene.pack_mode = false;
    libraries::Libraries none = libs;
    none.current = 7;
    EXPECT_EQ(catalogue::build_case_rows(scene, none).size(), 3u);
}

TEST(CatalogueSearch, DescriptorInWholeMillimetresTiesToEven) {
    EXPECT_EQ(catalogue::search_descriptor(kind(nullptr, "Audio")), "Custom case Audio Flightcase Blue 600 1220 900");
    EXPECT_EQ(catalogue::search_descriptor(kind("A", "B", 0.6005f, 0.6015f, 2.4384f)),
              "A B Flightcase Blue 600 602 2438");
}

TEST(CatalogueSearch, WordsAreSubsequencesTestedIndependently) {
    CaseRecord c = kind(nullptr, "Audio");
    CaseRecord accented = kind("\u00c9clairage Sc\u00e8ne", "Lumi\u00e8re");
    struct Row {
        const char* query;
        const CaseRecord* c;
        bool match;
    };
    const Row rows[] = {
        {"", &c, true},
        {" \t ", &c, true},
        {"fc 600", &c, true},
        {"cfl", &c, true},
        {"1221", &c, false},
        {"  Flight   blue  ", &c, true},
        {"BLUE", &c, true},
        {"900", &c, true},
        {"audio\u00a0900", &c, true},  // a no-break space separates words
        {"purple", &c, false},
        {"\u00e9clairage", &accented, true},  // full Unicode lowering
        {"LUMI\u00c8RE", &accented, true},
        {"eclairage", &accented, false},  // no accent folding
    };
    for (const Row& r : rows) EXPECT_EQ(catalogue::case_matches_search(r.query, *r.c), r.match) << r.query;
}

TEST(CatalogueSearch, FilterKeepsMatchesAndSortsByKindCategoryAndName) {
    std::vector<CatalogueRow> rows = {
        {kind("Zed", "audio"), 0, std::nullopt},  {kind("Beta", "Audio"), 0, std::nullopt},
        {kind("Alpha", "Audio"), 1, 4},          {kind("Rack", "Video"), 0, std::nullopt},
        {kind(nullptr, "Audio"), 0, std::nullopt}, {kind("alpha", "Audio"), 0, std::nullopt},
    };
    catalogue::filter_case_rows(rows, "");
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(r.case_.preset_name.value_or("-") + "/" + r.case_.category);
    // Waiting first; "Audio" before "audio" on the lowered tie; names lowered
    // with the build order breaking ties (Alpha before alpha as built).
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha/Audio", "alpha/Audio", "Beta/Audio", "-/Audio", "Zed/audio",
                                               "Rack/Video"}));
    catalogue::filter_case_rows(rows, "rack");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].case_.preset_name, "Rack");
}

TEST(PrefabMatch, GreedyInPrefabOrderNeverTwice) {
    const CaseRecord a = kind("A", "Audio"), b = kind("B", "Audio");
    CaseRecord a_other = a;
    a_other.category = "Elsewhere";  // category is not compared
    a_other.tipped = false;
    using prefabs::PrefabMatch;
    EXPECT_EQ(prefabs::match_prefab_cases({a, a, b}, {b, a_other, a}),
              (std::vector<PrefabMatch>{{true, 1}, {true, 2}, {true, 0}}));
    EXPECT_EQ(prefabs::match_prefab_cases({a, a}, {a}), (std::vector<PrefabMatch>{{true, 0}, {false, 1}}));
    EXPECT_EQ(prefabs::match_prefab_cases({a}, {}), (std::vector<PrefabMatch>{{false, 0}}));
}

TEST(PrefabFilter, ContiguousNameSearchAndPackModeNeedsEveryCase) {
    const CaseRecord a = kind("A", "Audio");
    libraries::Prefab stage{"Stage Left", "", {a, a}};
    libraries::Prefab empty{"Empty", "", {}};
    const auto libs = one_library({}, {stage, empty});
    case_::CaseScene scene = case_::default_scene();
    auto names = [&](std::string_view search) {
        std::vector<std::string> out;
        for (const auto* p : catalogue::filter_prefabs(libs, scene, search)) out.push_back(p->name);
        return out;
    };
    EXPECT_EQ(names(""), (std::vector<std::string>{"Stage Left"}));  // no cases, never offered
    EXPECT_EQ(names(catalogue::trimmed_lowered("  ge le ")), (std::vector<std::string>{"Stage Left"}));
    EXPECT_TRUE(names("stage  left").empty());
    EXPECT_TRUE(names("stlf").empty());
    scene.pack_mode = true;
    CaseRecord a_elsewhere = a;
    a_elsewhere.category = "Other";
    scene.waiting = {a};
    EXPECT_TRUE(names("").empty());  // two equal cases need two waiting ones
    scene.waiting = {a, a_elsewhere};
    EXPECT_EQ(names(""), (std::vector<std::string>{"Stage Left"}));
}

}  // namespace
