// The case-list CSV reader: header mapping, the field rules with their exact
// messages and row numbers, the reader's quoting and line ends, and the two
// compiled-in lists.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "library/catalogue.hpp"

namespace catalogue_test {

using case_::CaseRecord;

// Feeds CSV texts to catalogue::parse_case_csv and compares either the parsed cases or the error
// text. The main test walks a table of inputs, many of them built by csv(), which puts this
// nine-column header in front of the given rows. Reader failures are checked by the start of their
// message only, and the last tests compare a whole record and pin down the two compiled-in lists.
const std::string kHeader = "name,width,depth,height,colour,start_tipped,casters,category,model\n";

// A text with the full header and one data row per entry.
std::string csv(std::initializer_list<const char*> rows) {
    // The header counts as row 1, so the first entry passed in is reported as "CSV row 2".
    std::string text = kHeader;
    for (const char* r : rows) text += std::string(r) + "\n";
    return text;
}

// One table entry: text and unique go to the parser, and error decides which branch of the loop
// runs. check is called only after a successful parse, and its empty default lets failing entries
// leave it out.
struct Case {
    const char* what;
    std::string text;
    bool unique;
    std::string error;  // empty: the parse succeeds
    std::function<void(const std::vector<CaseRecord>&)> check = {};
};

TEST(CaseCsv, RulesAndMessages) {
    const std::vector<Case> cases = {
        // Header mapping.
        {"empty text", "", true, "Expected one 'name' column."},
        {"header only", kHeader, true, "", [](auto& v) { EXPECT_TRUE(v.empty()); }},
        {"capital Name", "Name,width,depth,height,colour,start_tipped,casters\n", false, "Expected one 'name' column."},
        {"trimmed header", " name ,width,depth,height,colour,start_tipped,casters\nA,1,2,3,red,0,1\n", true, "",
         [](auto& v) { ASSERT_EQ(v.size(), 1u); }},
        {"two width columns", "name,width,width,depth,height,colour,start_tipped,casters\n", false,
         "Expected one 'width' column."},
        {"name and width missing", "depth,height,colour,start_tipped,casters\n", false, "Expected one 'name' column."},
        {"casters missing", "name,width,depth,height,colour,start_tipped\n", false, "Expected one 'casters' column."},
        {"semicolons between fields", "name;width;depth;height;colour;start_tipped;casters\nA;600,5;800;900;Red;0;1\n",
         false, "The file must use commas between fields; this one uses semicolons."},
        {"two model columns", "name,width,depth,height,colour,start_tipped,casters,model,model\n", false,
         "Expected at most one 'model' column."},
        {"columns in any order, others ignored",
         "casters,colour,extra,height,depth,width,name,start_tipped\n0,Red,x,900,800,600,Box,1\n", true, "",
         [](auto& v) {
             // Fields are found by header name, not position: width is the sixth column here and
             // still yields 600 mm, stored as 0.6 m. With no model or category column, the case
             // gets model 0 and "Uncategorised".
             ASSERT_EQ(v.size(), 1u);
             EXPECT_FLOAT_EQ(v[0].width, 0.6f);
             EXPECT_FLOAT_EQ(v[0].depth, 0.8f);
             EXPECT_FLOAT_EQ(v[0].height, 0.9f);
             EXPECT_EQ(v[0].model, 0u);
             EXPECT_EQ(v[0].category, "Uncategorised");
             // The one start_tipped column sets both flags, so a case that starts tipped is tipped
             // from the outset.
             EXPECT_TRUE(v[0].tipped && v[0].start_tipped);
             EXPECT_FALSE(v[0].casters);
         }},
        {"category wins over group",
         "name,width,depth,height,colour,start_tipped,casters,group,category\nA,1,1,1,red,0,0,G,C\n", true, "",
         [](auto& v) { EXPECT_EQ(v.at(0).category, "C"); }},
        {"group without category", "name,width,depth,height,colour,start_tipped,casters,group\nA,1,1,1,red,0,0,G\n",
         true, "", [](auto& v) { EXPECT_EQ(v.at(0).category, "G"); }},
        {"blank category", csv({"A,1,1,1,red,0,0,,0"}), true, "",
         [](auto& v) { EXPECT_EQ(v.at(0).category, "Uncategorised"); }},

        // Sizes.
        {"exponent width", csv({"A,1.5e3,600,700,red,0,1,C,0"}), true, "",
         [](auto& v) { EXPECT_FLOAT_EQ(v.at(0).width, 1.5f); }},
        {"fractional millimetres", csv({"A,2438.4,.5,7.,red,0,1,C,0"}), true, "",
         [](auto& v) {
             // Compared exactly, so the parser has to arrive at the same single-precision result
             // as this division; rounding differently on the way could change the last bit. The
             // row also shows that ".5" and "7." are valid numbers.
             EXPECT_EQ(v.at(0).width, 2438.4f / 1000.0f);
             EXPECT_EQ(v.at(0).depth, 0.5f / 1000.0f);
         }},
        {"zero width", csv({"A,0,600,700,red,0,1,C,0"}), true, "CSV row 2: invalid width."},
        {"negative width", csv({"A,-600,600,700,red,0,1,C,0"}), true, "CSV row 2: invalid width."},
        {"letters", csv({"A,wide,600,700,red,0,1,C,0"}), true, "CSV row 2: invalid width."},
        {"inf", csv({"A,inf,600,700,red,0,1,C,0"}), true, "CSV row 2: invalid width."},
        {"NaN", csv({"A,NaN,600,700,red,0,1,C,0"}), true, "CSV row 2: invalid width."},
        {"hex", csv({"A,0x10,600,700,red,0,1,C,0"}), true, "CSV row 2: invalid width."},
        {"overflow", csv({"A,1e39,600,700,red,0,1,C,0"}), true, "CSV row 2: invalid width."},
        {"vanishes after the division", csv({"A,1e-45,600,700,red,0,1,C,0"}), true, "CSV row 2: invalid width."},
        {"a kilometre each way, the most a case measures", csv({"A,1000000,1e6,1000000.0,red,0,1,C,0"}), true, "",
         [](auto& v) {
             // The upper limit is inclusive: 1000000 mm / 1000 = 1000 m passes in three notations,
             // while 1000001 in a later entry is refused.
             EXPECT_EQ(v.at(0).width, 1000.0f);
             EXPECT_EQ(v.at(0).depth, 1000.0f);
             EXPECT_EQ(v.at(0).height, 1000.0f);
         }},
        {"width past a kilometre", csv({"A,1000001,600,700,red,0,1,C,0"}), true, "CSV row 2: invalid width."},
        {"depth of a spreadsheet slip", csv({"A,600,2000000,700,red,0,1,C,0"}), true, "CSV row 2: invalid depth."},
        {"height past a kilometre", csv({"A,600,600,1.0001e6,red,0,1,C,0"}), true, "CSV row 2: invalid height."},
        {"bad depth", csv({"A,600,,700,red,0,1,C,0"}), true, "CSV row 2: invalid depth."},
        {"bad height", csv({"A,600,600,-1,red,0,1,C,0"}), true, "CSV row 2: invalid height."},
        {"width before colour", csv({"A,0,600,700,gray,0,1,C,0"}), true, "CSV row 2: invalid width."},

        // Colour and flags.
        {"colour in any case", csv({"A,1,1,1,BLUE,0,1,C,0", "B,1,1,1,blue,0,1,C,0", "C,1,1,1,Yellow,0,1,C,0"}), true,
         "",
         [](auto& v) {
             // Letter case is ignored when matching colour names, but the spelling must be a known
             // one: "gray" in the next entry fails.
             ASSERT_EQ(v.size(), 3u);
             EXPECT_EQ(v[0].colour, case_::CaseColour::Blue);
             EXPECT_EQ(v[1].colour, case_::CaseColour::Blue);
             EXPECT_EQ(v[2].colour, case_::CaseColour::Yellow);
         }},
        {"gray", csv({"A,1,1,1,gray,0,1,C,0"}), true, "CSV row 2: invalid colour."},
        {"start_tipped trimmed", csv({"A,1,1,1,red, 1 ,1,C,0"}), true, "",
         [](auto& v) { EXPECT_TRUE(v.at(0).start_tipped && v.at(0).tipped); }},
        {"start_tipped true", csv({"A,1,1,1,red,true,1,C,0"}), true, "CSV row 2: invalid start_tipped."},
        {"start_tipped 01", csv({"A,1,1,1,red,01,1,C,0"}), true, "CSV row 2: invalid start_tipped."},
        {"casters yes", csv({"A,1,1,1,red,0,yes,C,0"}), true, "CSV row 2: invalid casters."},

        // Model.
        {"models +4, 04 and -0", csv({"A,1,1,1,red,0,1,C,+4", "B,1,1,1,red,0,1,C,04", "C,1,1,1,red,0,1,C,-0"}), true,
         "",
         [](auto& v) {
             // The model is read as a whole number with an optional sign and leading zeros, then
             // held to 0 to 4. So "-0" is model 0, while "-1", "5" and "1.0" are errors.
             ASSERT_EQ(v.size(), 3u);
             EXPECT_EQ(v[0].model, 4u);
             EXPECT_EQ(v[1].model, 4u);
             EXPECT_EQ(v[2].model, 0u);
         }},
        {"model 5", csv({"A,1,1,1,red,0,1,C,5"}), true, "CSV row 2: invalid model."},
        {"model -1", csv({"A,1,1,1,red,0,1,C,-1"}), true, "CSV row 2: invalid model."},
        {"model empty", csv({"A,1,1,1,red,0,1,C,"}), true, "CSV row 2: invalid model."},
        {"model sign alone", csv({"A,1,1,1,red,0,1,C,+"}), true, "CSV row 2: invalid model."},
        {"model 1.0", csv({"A,1,1,1,red,0,1,C,1.0"}), true, "CSV row 2: invalid model."},
        {"model overflow", csv({"A,1,1,1,red,0,1,C,99999999999999999999"}), true, "CSV row 2: invalid model."},
        {"model before casters", csv({"A,1,1,1,red,0,x,C,9"}), true, "CSV row 2: invalid model."},

        // Names.
        {"unique: letter case differs", csv({"Rack,1,1,1,red,0,1,C,0", "rack,1,1,1,red,0,1,C,0"}), true, "",
         [](auto& v) { EXPECT_EQ(v.size(), 2u); }},
        {"unique: repeated", csv({"Rack,1,1,1,red,0,1,C,0", "rack,1,1,1,red,0,1,C,0", "Rack,1,1,1,red,0,1,C,0"}), true,
         "CSV row 4: invalid or duplicate name."},
        {"unique: blank", csv({"  ,1,1,1,red,0,1,C,0"}), true, "CSV row 2: invalid or duplicate name."},
        {"unique: name checked before the sizes", csv({",0,1,1,red,0,1,C,0"}), true,
         "CSV row 2: invalid or duplicate name."},
        {"not unique: all pass", csv({"Rack,1,1,1,red,0,1,C,0", "Rack,1,1,1,red,0,1,C,0", ",1,1,1,red,0,1,C,0"}), false,
         "",
         [](auto& v) {
             // Without the unique rule, repeated and blank names both pass. A blank name leaves
             // preset_name unset rather than holding an empty string.
             ASSERT_EQ(v.size(), 3u);
             EXPECT_EQ(v[0].preset_name, "Rack");
             EXPECT_FALSE(v[2].preset_name);
         }},

        // The reader.
        {"quoted fields", csv({"\"Rack, \"\"big\"\"\",1,1,1,red,0,1,\" Audio \",0"}), true, "",
         [](auto& v) {
             // Inside quotes a comma is plain text and a doubled quote stands for one quote.
             // Quoting does not protect outer spaces: " Audio " is still trimmed.
             EXPECT_EQ(v.at(0).preset_name, "Rack, \"big\"");
             EXPECT_EQ(v.at(0).category, "Audio");
         }},
        {"a quoted line break is one record", csv({"\"Two\nlines\",1,1,1,red,0,1,C,0", "B,0,1,1,red,0,1,C,0"}), true,
         "CSV row 3: invalid width."},
        {"CR and CRLF line ends",
         "name,width,depth,height,colour,start_tipped,casters\rA,1,1,1,red,0,1\r\nB,1,1,1,red,0,1\r\nC,1,1,1,red,0,1",
         true, "", [](auto& v) { EXPECT_EQ(v.size(), 3u); }},
        {"empty lines are no records", csv({"A,1,1,1,red,0,1,C,0", "", "B,0,1,1,red,0,1,C,0"}), true,
         "CSV row 3: invalid width."},
    };
    // Several entries break two rules at once to fix the order of the checks: name before sizes,
    // width before colour, model before casters. With casters "x" and model 9, the message names
    // the model.
    for (const auto& c : cases) {
        // Adds the entry's description to a failure message, since the assertions below are shared
        // by the whole table.
        SCOPED_TRACE(c.what);
        const auto r = catalogue::parse_case_csv(c.text, c.unique);
        if (c.error.empty()) {
            // The message is evaluated only when the assertion fails, that is when error holds a
            // value, so the dereference is valid. A failure here ends the whole test, whereas an
            // ASSERT inside a check lambda leaves only that lambda.
            ASSERT_FALSE(r.error) << *r.error;
            if (c.check) c.check(r.cases);
        } else {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(*r.error, c.error);
            // An error discards the good rows before it too: the repeated name on row 4 follows
            // two valid cases, and neither is returned.
            EXPECT_TRUE(r.cases.empty());
        }
    }
}

TEST(CaseCsv, ReaderFailuresNameTheRow) {
    // Holds only the start of the expected message, as the wording after the row number is left
    // open.
    struct Failure {
        const char* what;
        std::string text;
        std::string prefix;
    };
    // The full header has nine columns, so eight or ten fields both fail. The unclosed quote is
    // reported at the record where it opens, row 3.
    const std::vector<Failure> failures = {
        {"too few fields", csv({"A,1,1,1,red,0,1,C,0", "B,1,1,1,red,0,1,C"}), "CSV row 3: "},
        {"too many fields", csv({"A,1,1,1,red,0,1,C,0,extra"}), "CSV row 2: "},
        {"not UTF-8", csv({"A\xff,1,1,1,red,0,1,C,0"}), "CSV row 2: "},
        {"unclosed quote", csv({"A,1,1,1,red,0,1,C,0", "\"B,1,1,1,red,0,1,C,0"}), "CSV row 3: "},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        // Names may repeat here, so the failure has to come from reading the record and not from
        // the name rule.
        const auto r = catalogue::parse_case_csv(f.text, false);
        ASSERT_TRUE(r.error);
        // rfind with position 0 can match only at the very start, so a result of 0 means the
        // message begins with the prefix.
        EXPECT_EQ(r.error->rfind(f.prefix, 0), 0u) << *r.error;
        // Some description has to follow the prefix; the row number alone is not enough.
        EXPECT_GT(r.error->size(), f.prefix.size());
    }
    // A header that cannot be read gives the reader's description alone.
    const auto header = catalogue::parse_case_csv("name,\xfe\n", false);
    // Stops the test before the next line dereferences an empty error.
    ASSERT_TRUE(header.error);
    // Passes when the prefix is absent, because rfind then returns npos, which is not 0.
    EXPECT_NE(header.error->rfind("CSV row", 0), 0u);
}

TEST(CaseCsv, RowsAreUnplacedTemplates) {
    const auto r = catalogue::parse_case_csv(csv({"A,600,800,900,green,1,0,Audio,3"}), true);
    ASSERT_FALSE(r.error);
    // Starting from the default record makes the final comparison cover fields the CSV has no
    // column for: they must keep their defaults.
    CaseRecord expected = case_::default_case_record();
    expected.preset_name = "A";
    // 600 and 1000 are exact in single precision, so their quotient rounds to the same float as
    // the literal 0.6f and can be compared exactly.
    expected.width = 0.6f;
    expected.depth = 0.8f;
    expected.height = 0.9f;
    expected.colour = case_::CaseColour::Green;
    expected.start_tipped = true;
    // Set along with start_tipped, from the same "1" in the row.
    expected.tipped = true;
    expected.casters = false;
    expected.category = "Audio";
    expected.model = case_::kSetCart;
    ASSERT_EQ(r.cases.size(), 1u);
    EXPECT_EQ(r.cases[0], expected);
}

TEST(CaseCsv, CompiledInLists) {
    // Parsing with unique set also proves that no two names in the list are exactly equal and none
    // is blank.
    const auto starter = catalogue::parse_case_csv(catalogue::starter_case_csv(), true);
    ASSERT_FALSE(starter.error) << *starter.error;
    // An assertion rather than an expectation, because the lines below index up to case 60.
    ASSERT_EQ(starter.cases.size(), 61u);
    // Counts the bytes of the raw text, so an edit that changes its length fails even if the same
    // cases come out.
    EXPECT_EQ(catalogue::starter_case_csv().size(), 3528u);
    EXPECT_EQ(starter.cases[0].preset_name, "LED Panel Case - Small");
    EXPECT_EQ(starter.cases[2].model, case_::kVideoDolly);
    EXPECT_EQ(starter.cases[3].model, case_::kVideoDolly);
    EXPECT_EQ(starter.cases[5].depth, 2438.4f / 1000.0f);
    EXPECT_EQ(starter.cases[60].preset_name, "Video Switcher Case");
    int dollies = 0;
    // The comparison adds 1 or 0. Cases 2 and 3 are already known to be dollies, so a total of 2
    // rules out a third.
    for (const auto& c : starter.cases) dollies += c.model == case_::kVideoDolly;
    EXPECT_EQ(dollies, 2);

    const auto legacy = catalogue::parse_case_csv(catalogue::legacy_case_csv(), true);
    ASSERT_FALSE(legacy.error) << *legacy.error;
    EXPECT_EQ(legacy.cases.size(), 122u);
    // The first 59 characters are the whole header with its CRLF. Depth comes before width here
    // and the category comes from group, so this list relies on columns being mapped by name.
    EXPECT_EQ(catalogue::legacy_case_csv().substr(0, 59),
              "name,depth,width,height,colour,start_tipped,casters,group\r\n");
}

}  // namespace catalogue_test
