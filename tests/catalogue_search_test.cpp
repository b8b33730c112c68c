// The case search: the descriptor a case is searched by, the word matcher,
// and the order the filtered rows come in.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/catalogue_search.hpp"
#include "model/case_records.hpp"

namespace catalogue_search_test {

using case_::CaseRecord;
using catalogue::CatalogueRow;

CaseRecord audio_case() {
    CaseRecord c = case_::default_case_record();
    c.category = "Audio";
    return c;
}

TEST(CatalogueSearch, TheDescriptorNamesTheKindAndTheSizesInWholeMillimetres) {
    EXPECT_EQ(catalogue::search_descriptor(audio_case()), "Custom case Audio Flightcase Blue 600 1220 900");
    CaseRecord c = audio_case();
    c.preset_name = "Amp rack";
    c.model = case_::kTruss;
    c.colour = case_::CaseColour::Red;
    c.width = 0.6005f;   // 600.5 exactly in single precision: the tie goes to 600
    c.depth = 0.6015f;   // 601.5: the tie goes to 602
    c.height = 0.0254f;  // sizes are millimetres even for imperial users
    EXPECT_EQ(catalogue::search_descriptor(c), "Amp rack Audio Truss Red 600 602 25");
}

TEST(CatalogueSearch, EveryWordIsASubsequenceOfTheLoweredDescriptor) {
    CaseRecord etui = audio_case();
    etui.preset_name = "\u00c9TUI Gro\u00df";
    struct Case {
        const char* query;
        const CaseRecord* record;
        bool matches;
    };
    const CaseRecord plain = audio_case();
    const Case cases[] = {
        {"", &plain, true},
        {" \t\n ", &plain, true},
        {"fc 600", &plain, true},
        {"cfl", &plain, true},     // letters in order across the words of the descriptor
        {"600 fc", &plain, true},  // words in any order
        {"  Flight   blue  ", &plain, true},
        {"BLUE", &plain, true},
        {"900", &plain, true},
        {"1221", &plain, false},
        {"lfc", &plain, false},  // the letters must come in order
        {"zz", &plain, false},
        {"blue red", &plain, false},
        {"\u00e9tui", &etui, true},  // lowered beyond ASCII
        {"\u00c9TUI", &etui, true},
        {"etui", &etui, false},  // no accent folding
        {"gro\u00df", &etui, true},
        {"audio\u3000blue", &plain, true},  // ideographic space separates words
    };
    for (const auto& c : cases) EXPECT_EQ(catalogue::case_matches_search(c.query, *c.record), c.matches) << c.query;
}

TEST(CatalogueSearch, FilteredRowsPutWaitingFirstThenCategoryThenName) {
    auto row = [](const char* name, const char* category, std::optional<std::size_t> waiting = std::nullopt) {
        CaseRecord c = audio_case();
        if (name) c.preset_name = name;
        c.category = category;
        return CatalogueRow{c, 0, waiting};
    };
    std::vector<CatalogueRow> rows = {row("b", "audio"),      row("a", "Audio"),     row("Dimmer", "Lighting"),
                                      row("z", "Zed", 4),     row(nullptr, "Audio"), row("Amp", "Audio"),
                                      row("Red one", "Audio")};
    rows[6].case_.colour = case_::CaseColour::Red;
    catalogue::filter_case_rows(rows, "blue");
    std::vector<std::string> order;
    order.reserve(rows.size());
    for (const auto& r : rows) order.push_back(r.case_.preset_name.value_or("Custom case") + "/" + r.case_.category);
    // Audio precedes audio on equal lowered text; "Custom case" sorts by its lowered form.
    EXPECT_EQ(order, (std::vector<std::string>{"z/Zed", "a/Audio", "Amp/Audio", "Custom case/Audio", "b/audio",
                                               "Dimmer/Lighting"}));
    // Equal keys keep the order they came in.
    std::vector<CatalogueRow> twins = {row("Same", "Audio"), row("Same", "Audio")};
    twins[0].count = 1;
    twins[1].count = 2;
    catalogue::filter_case_rows(twins, "");
    EXPECT_EQ(twins[0].count, 1u);
    EXPECT_EQ(twins[1].count, 2u);
}

}  // namespace catalogue_search_test
