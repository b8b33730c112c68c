// The CSV files spreadsheets write, read by both readers that share the one
// tokeniser: the case-list reader (library import) and the inventory import
// with its quantity pass. Every row of the table goes through both.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "inventory/inventory_csv.hpp"
#include "library/catalogue.hpp"

namespace csv_test {

constexpr const char* kHeader = "name,category,quantity,width,depth,height,colour,start_tipped,casters,model";

struct Expected {
    std::vector<std::string> names;  // preset names, "" for none
    std::vector<std::string> categories;
    std::vector<std::uint64_t> quantities;
};

struct Case {
    const char* what;
    std::string text;
    Expected expected;  // when error is empty
    std::string error;  // the same message from both readers
};

std::string rows(std::initializer_list<const char*> lines, const char* end = "\n") {
    std::string out = kHeader;
    out += end;
    for (const char* line : lines) {
        out += line;
        out += end;
    }
    return out;
}

TEST(SpreadsheetCsv, BothReadersReadTheSameRecords) {
    const std::vector<Case> cases = {
        {"byte-order mark",
         "\xEF\xBB\xBF" + rows({"Rack,Audio,2,600,800,900,Black,0,1,0"}),
         {{"Rack"}, {"Audio"}, {2}},
         ""},
        {"only one byte-order mark is skipped",
         "\xEF\xBB\xBF\xEF\xBB\xBF" + rows({"Rack,Audio,2,600,800,900,Black,0,1,0"}),
         {},
         "Expected one 'name' column."},
        {"CRLF with a quoted line break and a quoted comma",
         rows({"\"Two\r\nlines\",\"Audio, FOH\",3,600,800,900,Blue,0,1,0", "B,Video,1,600,800,900,Red,0,1,0"}, "\r\n"),
         {{"Two\r\nlines", "B"}, {"Audio, FOH", "Video"}, {3, 1}},
         ""},
        {"blank rows at the end of a sheet",
         rows({"Rack,Audio,2,600,800,900,Black,0,1,0", ",,,,,,,,,", ",,,,,,,,,"}, "\r\n"),
         {{"Rack"}, {"Audio"}, {2}},
         ""},
        {"blank and quoted-empty rows hold no record",
         rows({" , \"\" ,,,,,,,,", "Rack,Audio,1,600,800,900,Black,0,1,0"}),
         {{"Rack"}, {"Audio"}, {1}},
         ""},
        {"a blank row is not counted in row numbers",
         rows({"A,Audio,1,600,800,900,Black,0,1,0", ",,,,,,,,,", "B,Audio,1,600,800,x,Black,0,1,0"}),
         {},
         "CSV row 3: invalid height."},
        {"a blank before the opening quote",
         rows({" \"Rack\", \"Audio, FOH\" ,1,600,800,900,Black,0,1,0"}),
         {{"Rack"}, {"Audio, FOH"}, {1}},
         ""},
        {"text after a closing quote",
         rows({"\"Rack\"A,Audio,1,600,800,900,Black,0,1,0"}),
         {},
         "CSV row 2: unexpected text after a closing quote."},
        {"a quote inside an unquoted field",
         rows({"19\" rack,Audio,1,600,800,900,Black,0,1,0"}),
         {},
         "CSV row 2: a quote inside an unquoted field."},
        {"a doubled quote inside quotes",
         rows({"\"19\"\" rack\",Audio,1,600,800,900,Black,0,1,0"}),
         {{"19\" rack"}, {"Audio"}, {1}},
         ""},
        {"a short record",
         rows({"Rack,Audio,1,600,800,900,Black,0,1"}),
         {},
         "CSV row 2: the record has 9 fields but the header row has 10."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto list = catalogue::parse_case_csv(c.text, false);
        const auto inventory = inventory_csv::import_rows(c.text);
        if (!c.error.empty()) {
            ASSERT_TRUE(list.error);
            EXPECT_EQ(*list.error, c.error);
            EXPECT_FALSE(inventory.value);
            EXPECT_EQ(inventory.error, c.error);
            continue;
        }
        ASSERT_FALSE(list.error) << *list.error;
        ASSERT_TRUE(inventory.value) << inventory.error;
        ASSERT_EQ(list.cases.size(), c.expected.names.size());
        ASSERT_EQ(inventory.value->size(), c.expected.names.size());
        for (std::size_t i = 0; i < c.expected.names.size(); ++i) {
            EXPECT_EQ(list.cases[i].preset_name.value_or(""), c.expected.names[i]);
            EXPECT_EQ(list.cases[i].category, c.expected.categories[i]);
            EXPECT_EQ((*inventory.value)[i].case_, list.cases[i]);
            EXPECT_EQ((*inventory.value)[i].quantity, c.expected.quantities[i]);
        }
    }
}

std::string file_text(const std::filesystem::path& path) { return file_io::read_file(path).value_or(std::string()); }

const std::filesystem::path kFixtures = std::filesystem::path(HAULVANE_SOURCE_DIR) / "tests" / "fixtures";

// A sheet saved as CSV by LibreOffice Calc: every text quoted, a quoted comma,
// a doubled quote, a quoted line break, a blank row in the middle, non-ASCII.
TEST(SpreadsheetCsv, ASheetSavedByACalcProgramImports) {
    const std::string text = file_text(kFixtures / "spreadsheet_inventory.csv");
    const auto rows_read = inventory_csv::import_rows(text);
    ASSERT_TRUE(rows_read.value) << rows_read.error;
    ASSERT_EQ(rows_read.value->size(), 4u);
    const auto& r = *rows_read.value;
    EXPECT_EQ(r[0].case_.preset_name, "Amp rack, FOH");
    EXPECT_EQ(r[0].quantity, 2u);
    EXPECT_EQ(r[1].case_.preset_name, "19\" rack");
    EXPECT_EQ(r[2].case_.preset_name, "Two\nlines");
    EXPECT_EQ(r[2].case_.model, case_::CaseModel{1});
    EXPECT_EQ(r[3].case_.preset_name, "B\u00fchne \u2014 Ampel");
    EXPECT_EQ(r[3].case_.category, "Vid\u00e9o");
    EXPECT_FLOAT_EQ(r[3].case_.width, 2.4384f);
    // The same file as a library: names unique, the same four cases.
    const auto library = catalogue::parse_case_csv(text, true);
    ASSERT_FALSE(library.error) << *library.error;
    ASSERT_EQ(library.cases.size(), 4u);
}

// The kept CSV is what LibreOffice writes for the kept sheet. Where it is
// installed the conversion is made again and compared, so the fixture can
// be trusted to be a spreadsheet's output and not a hand-made imitation.
TEST(SpreadsheetCsv, TheKeptCsvIsWhatTheCalcProgramWrites) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice is not installed";
    const char* tmp = std::getenv("HAULVANE_TEST_TMP");
    const std::filesystem::path out =
        std::filesystem::path(tmp ? tmp : "/tmp") / ("soffice-" + std::to_string(::getpid()));
    std::filesystem::create_directories(out);
    const std::string command = "HOME='" + out.string() + "' soffice --headless --convert-to " +
                                "'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir '" + out.string() + "' '" +
                                (kFixtures / "spreadsheet_inventory.ods").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(file_text(out / "spreadsheet_inventory.csv"), file_text(kFixtures / "spreadsheet_inventory.csv"));
    std::filesystem::remove_all(out);
}

}  // namespace csv_test
