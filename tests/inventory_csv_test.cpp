// The inventory CSV: the reader's rules, the quantity pass and every import
// message, the writer's exact text, the round trip, and import and export
// through the last-stage system with scripted file dialogs.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "inventory/inventory.hpp"
#include "inventory/inventory_csv.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"

namespace inventory_csv_test {

using case_::CaseColour;
using case_::CaseRecord;
using inventory::InventoryRow;
using Fields = std::vector<std::string>;

// Every record of the text, or the first error after the records before it.
struct ReadBack {
    std::vector<Fields> records;
    std::string error;
};
// Drains the reader until next() yields nothing or a record carrying an error. The failing record
// is not added, so the size of records counts only what came before the failure, the header row
// included.
ReadBack read_all(std::string_view text) {
    ReadBack out;
    inventory_csv::CsvReader reader(text);
    while (auto r = reader.next()) {
        if (r->error) {
            out.error = *r->error;
            break;
        }
        out.records.push_back(r->fields);
    }
    return out;
}

// The less obvious rows: blank lines, whether ended by \n or \r\n, yield no record at all; spaces
// and tabs around a field go, even inside quotes, so " padded " reads as padded; a trailing comma
// makes one more, empty field, so "a,b," has three. A line break inside quotes is part of the
// field and does not end the record.
TEST(InventoryCsvReader, QuotingTrimmingAndLineEnds) {
    struct Case {
        const char* text;
        std::vector<Fields> records;
    } cases[] = {
        {"", {}},
        {"a,b\n", {{"a", "b"}}},
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
        {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"a,b\n\n\r\n1,2\n\n", {{"a", "b"}, {"1", "2"}}},
        {"  a ,\tb\t\n 1 , 2 \n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\n\"x, y\",\"say \"\"hi\"\"\"\n", {{"a", "b"}, {"x, y", "say \"hi\""}}},
        {"a,b\n\"two\nlines\",2\n", {{"a", "b"}, {"two\nlines", "2"}}},
        {"a,b\n \" padded \" , \"\"\n", {{"a", "b"}, {"padded", ""}}},
        {"a,b,\n1,,\n", {{"a", "b", ""}, {"1", "", ""}}},
        {"a\n\xc3\xa9t\xc3\xa9\n", {{"a"}, {"\xc3\xa9t\xc3\xa9"}}},
    };
    for (const auto& c : cases) {
        const auto got = read_all(c.text);
        EXPECT_EQ(got.error, "") << c.text;
        EXPECT_EQ(got.records, c.records) << c.text;
    }
}

// good_records counts the header too, so 1 means that only the header came through. In the first
// row "3,4" is well formed but follows the short record, and it is not returned. The last row
// opens its quote in the header itself, which leaves no good record.
TEST(InventoryCsvReader, BrokenRecordsStopTheReader) {
    struct Case {
        const char* text;
        std::size_t good_records;
        const char* error;
    } cases[] = {
        {"a,b\n1\n3,4\n", 1, "the record has 1 field but the header row has 2."},
        {"a,b\n1,2,3\n", 1, "the record has 3 fields but the header row has 2."},
        {"a,b\n\"open,2\n", 1, "a quoted field is not closed."},
        {"a,b\n\"x\"y,2\n", 1, "unexpected text after a closing quote."},
        {"a,b\nx\"y,2\n", 1, "a quote inside an unquoted field."},
        {"a,b\n\xff,2\n", 1, "a field is not valid UTF-8."},
        {"a,b\n\xc0\xaf,2\n", 1, "a field is not valid UTF-8."},      // overlong
        {"a,b\n\xed\xa0\x80,2\n", 1, "a field is not valid UTF-8."},  // surrogate
        {"a,b\n\xe2\x82,2\n", 1, "a field is not valid UTF-8."},      // cut short
        {"\"a,b\n", 0, "a quoted field is not closed."},
    };
    for (const auto& c : cases) {
        const auto got = read_all(c.text);
        EXPECT_EQ(got.records.size(), c.good_records) << c.text;
        EXPECT_EQ(got.error, c.error) << c.text;
    }
}

// The header is row 1, so in "name,quantity\nA,2\nB,0\n" the bad quantity of B is reported at row
// 3. Errors in the header itself carry no row number. The column is matched by its exact,
// case-sensitive name; without it a record counts as one case, which is why "Quantity" with 5
// below it still gives 1.
TEST(InventoryCsvQuantities, FieldsAndColumns) {
    struct Case {
        const char* text;
        std::vector<std::uint64_t> quantities;
        const char* error;
    } cases[] = {
        {"name,quantity\nA,+7\nB, 7 \nC,1\nD,10000\nE,007\n", {7, 7, 1, 10000, 7}, ""},
        {"name\nA\nB\n", {1, 1}, ""},
        {"name,Quantity\nA,5\n", {1}, ""},  // not the quantity column
        {"name,quantity\n", {}, ""},
        {"", {}, ""},
        {"name,quantity\nA,2\nB,0\n", {}, "CSV row 3: quantity must be a whole number from 1 to 10000."},
        {"name,quantity\nA,10001\n", {}, "CSV row 2: quantity must be a whole number from 1 to 10000."},
        {"name,quantity\nA,7.0\n", {}, "CSV row 2: quantity must be a whole number from 1 to 10000."},
        {"name,quantity\nA,-1\n", {}, "CSV row 2: quantity must be a whole number from 1 to 10000."},
        {"name,quantity\nA,\n", {}, "CSV row 2: quantity must be a whole number from 1 to 10000."},
        {"name,quantity\nA,+\n", {}, "CSV row 2: quantity must be a whole number from 1 to 10000."},
        {"name,quantity\nA,1 2\n", {}, "CSV row 2: quantity must be a whole number from 1 to 10000."},
        {"name,quantity\nA,four\n", {}, "CSV row 2: quantity must be a whole number from 1 to 10000."},
        {"name,quantity\nA,99999999999999999999999\n",
         {},
         "CSV row 2: quantity must be a whole number from 1 to 10000."},
        {"name\nA\nB,C\n", {}, "CSV row 3: the record has 2 fields but the header row has 1."},
        {"name,quantity\n\"A,1\n", {}, "CSV row 2: a quoted field is not closed."},
        {"\"name,quantity\n", {}, "a quoted field is not closed."},
        {"quantity,name,quantity\nA,1,2\n", {}, "Duplicate 'quantity' column."},
        {"name,width,name\nA,1,2\n", {}, "Duplicate 'name' column."},
        {"name,notes, notes\nA,1,2\n", {}, "Duplicate 'notes' column."},
        {"name,quantity,,\nA,1,,\n", {}, "Duplicate '' column."},
        // The duplicate check comes before any record is looked at.
        {"name,name\nA,B,C\n", {}, "Duplicate 'name' column."},
        // A spreadsheet's semicolon-separated file, its sizes with a decimal
        // comma: named as such, not as a record of the wrong length.
        {"name;quantity;width\nRack;4;600,5\n",
         {},
         "The file must use commas between fields; this one uses semicolons."},
        {"\xEF\xBB\xBF\"name\";\"quantity\"\r\nA;1\r\n",
         {},
         "The file must use commas between fields; this one uses semicolons."},
        // Semicolons inside a comma-separated file are only text.
        {"name,notes;more\nA,x;y\n", {1}, ""},
    };
    for (const auto& c : cases) {
        const auto got = inventory_csv::read_quantities(c.text);
        EXPECT_EQ(got.error, c.error) << c.text;
        // The list is compared only when there is one; the check after this one catches a value
        // that is missing or should not be there, and so ties an empty error to a present value.
        if (got.value) {
            EXPECT_EQ(*got.value, c.quantities) << c.text;
        }
        EXPECT_EQ(got.value.has_value(), std::string(c.error).empty()) << c.text;
    }
}

// The quantity pass stops where the cases add up to more than it may take,
// before any later record (even a broken one) is read.
TEST(InventoryCsvQuantities, StopAtTheMostCasesAllowed) {
    struct Case {
        const char* text;
        std::uint64_t most;
        bool read;
    };
    // The limit is inclusive: 2 + 3 = 5 passes with a most of 5 and is refused with 4. Records
    // without a quantity column add 1 to the sum, so two of them pass at 2 and fail at 1. A header
    // alone sums to 0 and passes even at 0.
    const Case cases[] = {
        {"name,quantity\nA,2\nB,3\n", 5, true},
        {"name,quantity\nA,2\nB,3\n", 4, false},
        {"name,quantity\nA,2\nB,3\nC,x\n", 4, false},  // refused as too many, not for C
        {"name\nA\nB\n", 2, true},
        {"name\nA\nB\n", 1, false},
        {"name\nA\n", 0, false},
        {"name\n", 0, true},
    };
    for (const auto& c : cases) {
        const auto got = inventory_csv::read_quantities(c.text, c.most);
        EXPECT_EQ(got.value.has_value(), c.read) << c.text << c.most;
        if (!c.read) {
            EXPECT_EQ(got.error, inventory::kImportTooLarge) << c.text << c.most;
        }
    }
}

// Stands in for the case-list reader where a test is about what the import
// does around it: one case per record, named from the "name" column.
catalogue::ParseResult cases_by_name(std::string_view text, bool unique_names) {
    // The import has to let names repeat: an inventory may list the same case in several rows, as
    // A is in the pairing test below.
    EXPECT_FALSE(unique_names);
    catalogue::ParseResult out;
    inventory_csv::CsvReader reader(text);
    auto header = reader.next();
    // Without a "name" column this stays 0 and the first field is used as the name.
    std::size_t name_column = 0;
    if (header)
        for (std::size_t i = 0; i < header->fields.size(); ++i)
            if (header->fields[i] == "name") name_column = i;
    // r->error is not looked at, since the import runs the quantity pass over the same text first
    // and a broken record ends it there. Calling this on unchecked text could index past the end
    // of a short record.
    while (auto r = reader.next()) {
        CaseRecord c = case_::default_case_record();
        c.preset_name = r->fields[name_column];
        out.cases.push_back(c);
    }
    return out;
}

// Cases and quantities come from two separate passes over the text and are joined by position: the
// third case gets the third quantity. The two A rows therefore stay apart, with 3 and 2, rather
// than becoming one row of 5.
TEST(InventoryCsvImport, PairsCasesWithQuantitiesInFileOrder) {
    const auto got = inventory_csv::import_rows("name,quantity\nA,3\nB,1\nA,2\n", cases_by_name);
    ASSERT_TRUE(got.value) << got.error;
    ASSERT_EQ(got.value->size(), 3u) << "equal rows are not merged";
    EXPECT_EQ(*(*got.value)[0].case_.preset_name, "A");
    EXPECT_EQ((*got.value)[0].quantity, 3u);
    EXPECT_EQ(*(*got.value)[1].case_.preset_name, "B");
    EXPECT_EQ((*got.value)[2].quantity, 2u);
}

TEST(InventoryCsvImport, TheQuantityPassRunsBeforeTheCaseColumns) {
    bool asked = false;
    auto refusing = [&](std::string_view, bool) {
        asked = true;
        return catalogue::ParseResult{{}, "CSV row 3: invalid width."};
    };
    auto got = inventory_csv::import_rows("name,quantity\nA,1\nB,1\nC,1\nD,0\n", refusing);
    EXPECT_EQ(got.error, "CSV row 5: quantity must be a whole number from 1 to 10000.");
    EXPECT_FALSE(asked);

    got = inventory_csv::import_rows("name,quantity\nA,1\n", refusing);
    EXPECT_EQ(got.error, "CSV row 3: invalid width.");
    EXPECT_FALSE(got.value);
}

TEST(InventoryCsvImport, CaseCountsThatDisagreeAreRefused) {
    auto one_short = [](std::string_view text, bool unique) {
        auto r = cases_by_name(text, unique);
        r.cases.pop_back();
        return r;
    };
    const auto got = inventory_csv::import_rows("name\nA\nB\n", one_short);
    EXPECT_FALSE(got.value);
    EXPECT_EQ(got.error, "Cannot import CSV: 1 cases were read from 2 records.");
}

TEST(InventoryCsvWriter, ExactText) {
    CaseRecord rack = case_::default_case_record();
    rack.preset_name = "Rack";
    rack.category = "Audio";
    // Records hold sizes in metres and the file holds millimetres, so 0.6f must come out as 600.
    rack.width = 0.6f;
    rack.depth = 0.4f;
    rack.height = 0.9f;
    rack.colour = CaseColour::Black;
    rack.start_tipped = false;
    rack.casters = true;
    rack.model = 0;

    CaseRecord odd = case_::default_case_record();
    odd.preset_name.reset();
    odd.category = "";
    odd.width = 2438.4f / 1000.0f;  // as read from the text 2438.4
    // Dividing by 1000 and multiplying back does not always land on the same float. 1000.5 returns
    // as 1000.49994, one float step lower, while 2438.4 survives. The expected text pins both
    // outcomes.
    odd.depth = 1000.5f / 1000.0f;  // as read from the text 1000.5
    odd.height = 0.0015f;
    odd.colour = CaseColour::Yellow;
    odd.casters = false;
    odd.model = case_::kVideoDolly;

    // A comma, a quote and a line break each force quoting, and quotes inside are doubled. The
    // break in the category is written as it is, so this one record spans two lines of the file.
    CaseRecord quoted = rack;
    quoted.preset_name = "Amp, \"big\"";
    quoted.category = "Two\nlines";

    // The writer does not apply the import's range of 1 to 10000: both 20000 and 0 are written as
    // they stand. A missing name and an empty category both become empty fields.
    const std::string text = inventory_csv::write_inventory_csv({{rack, 4}, {odd, 20000}, {quoted, 0}});
    EXPECT_EQ(text,
              "name,category,quantity,width,depth,height,colour,start_tipped,casters,model\n"
              "Rack,Audio,4,600,400,900,Black,0,1,0\n"
              ",,20000,2438.4,1000.49994,1.5,Yellow,1,0,4\n"
              "\"Amp, \"\"big\"\"\",\"Two\nlines\",0,600,400,900,Black,0,1,0\n");
    EXPECT_EQ(inventory_csv::write_inventory_csv({}),
              "name,category,quantity,width,depth,height,colour,start_tipped,casters,model\n");
}

// Only the last part of the path counts, so the dot in "/d.x/stock" does not stop the extension
// being added. A leading dot, as in ".stock", is part of the name and not an extension, while a
// trailing dot counts as one and leaves the name alone.
TEST(InventoryCsvWriter, ExtensionIsAddedOnlyToNamesWithoutOne) {
    EXPECT_EQ(inventory_csv::with_csv_extension("/d/stock"), "/d/stock.csv");
    EXPECT_EQ(inventory_csv::with_csv_extension("/d/.stock"), "/d/.stock.csv");
    EXPECT_EQ(inventory_csv::with_csv_extension("/d/stock.txt"), "/d/stock.txt");
    EXPECT_EQ(inventory_csv::with_csv_extension("/d/stock."), "/d/stock.");
    EXPECT_EQ(inventory_csv::with_csv_extension("/d.x/stock"), "/d.x/stock.csv");
}

// The writer's text read back through the quantity pass and the reader: the
// records keep their fields, so the case columns see what was written.
TEST(InventoryCsvRoundTrip, WrittenRecordsReadBackFieldForField) {
    CaseRecord c = case_::default_case_record();
    c.preset_name = "Quote \" and , comma";
    // The outer spaces are lost on the way back because the reader trims fields, while the tab in
    // the middle stays. The expected record below has the trimmed form.
    c.category = "  spaced\tcategory  ";
    c.width = 2438.4f / 1000.0f;
    const std::string text = inventory_csv::write_inventory_csv({{c, 9}, {case_::default_case_record(), 1}});
    const auto quantities = inventory_csv::read_quantities(text);
    ASSERT_TRUE(quantities.value) << quantities.error;
    EXPECT_EQ(*quantities.value, (std::vector<std::uint64_t>{9, 1}));
    const auto records = read_all(text);
    ASSERT_EQ(records.records.size(), 3u);
    // From the depth of 1220 on, these values come from default_case_record(), so a change to the
    // defaults has to be followed here.
    EXPECT_EQ(records.records[1], (Fields{"Quote \" and , comma", "spaced\tcategory", "9", "2438.4", "1220", "900",
                                          "Blue", "1", "1", "0"}));

    // What the writer puts out is not always importable: 10001 is written without complaint and
    // refused on reading.
    const auto too_many = inventory_csv::read_quantities(inventory_csv::write_inventory_csv({{c, 10001}}));
    EXPECT_EQ(too_many.error, "CSV row 2: quantity must be a whole number from 1 to 10000.");
}

// No reader is passed here, so import_rows uses its own default one. Only what has a column can
// survive: pose is not written, and the imported case starts in its start state, unturned and at
// the origin.
TEST(InventoryCsvRoundTrip, ThroughTheCaseReader) {
    CaseRecord turned = case_::default_case_record();
    turned.preset_name = "Rack, big";
    turned.category = "";
    turned.width = 2438.4f / 1000.0f;
    turned.tipped = false;
    // A quarter turn about z, w first: the cosine and sine of 45 degrees are both about 0.7071. It
    // differs from the identity so that a kept rotation would show.
    turned.rotation = glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f);
    turned.position = {1.0f, 2.0f, 0.0f};
    const auto got = inventory_csv::import_rows(inventory_csv::write_inventory_csv({{turned, 3}}));
    ASSERT_TRUE(got.value) << got.error;
    ASSERT_EQ(got.value->size(), 1u);
    CaseRecord expected = turned;
    // An empty category does not come back empty; the case reader gives it this name.
    expected.category = "Uncategorised";
    // tipped was set to false above while start_tipped kept its default; the import takes the
    // latter for both.
    expected.tipped = expected.start_tipped;
    expected.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    expected.position = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ((*got.value)[0], (InventoryRow{expected, 3}));
}

// ---------------------------------------------------------------------------
// Through the last-stage system.

class InventoryCsvDialog : public testing::Test {
protected:
    // Each test gets a fresh harness, with its own resources, scratch folder and scripted dialogs.
    // Requests are flags on the InventoryUi resource and take effect in the next step().
    harness::Harness h;

    inventory::InventoryUi& ui() { return h.res<inventory::InventoryUi>(); }
    std::filesystem::path file(const std::string& name, const std::string& text) {
        auto path = h.scratch() / name;
        // Binary mode keeps "\r\n" as written on every platform. The stream is a temporary, so the
        // file is flushed and closed before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string contents(const std::filesystem::path& path) {
        // A file that cannot be read gives an empty string, so comparing it with expected text
        // fails the test instead of stopping it.
        return file_io::read_file(path).value_or(std::string());
    }
    // The draft has to be there before a request is made; without one the request is dropped, as
    // the last test shows.
    void open_with(std::vector<InventoryRow> rows) {
        ui().draft = std::move(rows);
        ui().csv_page = true;
    }
    void import(const std::optional<std::filesystem::path>& answer) {
        // The answer must be queued before step(), which opens the dialog and takes it. nullopt
        // stands for a cancelled dialog.
        h.dialogs().file_answers.push_back(answer);
        ui().import_requested = true;
        h.step();
    }
    void export_to(const std::optional<std::filesystem::path>& answer) {
        // This queues only the file dialog's answer. When the target already exists, the caller
        // must also queue a yes/no answer beforehand.
        h.dialogs().file_answers.push_back(answer);
        ui().export_requested = true;
        h.step();
    }
};

TEST_F(InventoryCsvDialog, ImportAsksForACsvFileAndReportsFailuresOnThePage) {
    open_with({{case_::default_case_record(), 2}});
    // A copy, compared once after all the failures below, so a partial append by one of them would
    // show.
    const auto before = *ui().draft;

    import(std::nullopt);
    ASSERT_EQ(h.dialogs().calls.size(), 1u);
    EXPECT_EQ(h.dialogs().calls[0].kind, "open");
    EXPECT_EQ(h.dialogs().calls[0].filter.name, "Inventory CSV");
    EXPECT_EQ(h.dialogs().calls[0].filter.extensions, (std::vector<std::string>{"csv"}));
    EXPECT_FALSE(ui().status) << "a cancelled dialog changes nothing";
    EXPECT_FALSE(ui().import_requested);

    const auto missing = h.scratch() / "missing.csv";
    import(missing);
    EXPECT_EQ(ui().status, "Cannot read " + missing.string() + ": No such file or directory");

    import(file("twice.csv", "name,quantity,quantity\nA,1,1\n"));
    EXPECT_EQ(ui().status, "Duplicate 'quantity' column.");

    import(file("zero.csv", "name,quantity\nA,0\n"));
    EXPECT_EQ(ui().status, "CSV row 2: quantity must be a whole number from 1 to 10000.");

    EXPECT_EQ(*ui().draft, before);
    EXPECT_TRUE(ui().csv_page);
}

TEST_F(InventoryCsvDialog, ImportAppendsRowsAndReturnsToTheTable) {
    open_with({{case_::default_case_record(), 1}});
    const auto path = file("example.csv",
                           "name,category,quantity,width,depth,height,colour,start_tipped,casters,model\n"
                           "Rack,Audio,4,600,400,900,Black,0,1,0\n");
    import(path);
    ASSERT_EQ(ui().draft->size(), 2u);
    // A reference into the draft's vector: the imports further down append and may move its
    // storage, so it must not be used after them.
    const InventoryRow& row = (*ui().draft)[1];
    EXPECT_EQ(row.quantity, 4u);
    EXPECT_EQ(row.case_.preset_name, "Rack");
    EXPECT_EQ(row.case_.category, "Audio");
    EXPECT_EQ(row.case_.width, 0.6f);
    EXPECT_EQ(row.case_.colour, CaseColour::Black);
    EXPECT_FALSE(row.case_.start_tipped);
    EXPECT_TRUE(row.case_.casters);
    EXPECT_FALSE(ui().csv_page);
    // The message counts cases, not rows: one row with quantity 4 gives 4.
    EXPECT_EQ(ui().status, "Imported 4 waiting cases. Review and Save inventory to apply.");

    // The successful import closed the CSV page, so it is opened again for the next one.
    ui().csv_page = true;
    import(path);
    EXPECT_EQ(ui().draft->size(), 3u) << "a second import appends again";

    import(file("empty.csv", "name,width,depth,height,colour,start_tipped,casters\n"));
    // A header without records is a successful import of nothing. It also shows that category,
    // quantity and model may be left out.
    EXPECT_EQ(ui().status, "Imported 0 waiting cases. Review and Save inventory to apply.");
    EXPECT_EQ(ui().draft->size(), 3u);
}

TEST_F(InventoryCsvDialog, ExportWritesTheDraftAndNamesTheFinalPath) {
    CaseRecord c = case_::default_case_record();
    c.preset_name = "Rack";
    open_with({{c, 3}});

    export_to(h.scratch() / "stock");
    ASSERT_EQ(h.dialogs().calls.size(), 1u);
    EXPECT_EQ(h.dialogs().calls[0].kind, "save");
    EXPECT_EQ(h.dialogs().calls[0].text, "inventory.csv");
    EXPECT_EQ(h.dialogs().calls[0].filter.name, "Inventory CSV");
    // The name was chosen without an extension; the file and the status line both use the
    // completed one.
    const auto written = h.scratch() / "stock.csv";
    EXPECT_EQ(contents(written), inventory_csv::write_inventory_csv(*ui().draft));
    EXPECT_EQ(ui().status, "Exported waiting inventory to " + written.string());
    EXPECT_EQ(ui().csv_exports, 1u);

    // This leaves a draft that is empty rather than absent, so the export still runs and writes
    // the header alone.
    ui().draft->clear();
    h.dialogs().yes_no_answers.push_back(true);
    export_to(written);  // replaces the earlier file, once that is confirmed
    EXPECT_EQ(contents(written), std::string(inventory_csv::kHeader) + "\n");
    EXPECT_EQ(ui().csv_exports, 2u);

    // A cancelled dialog leaves both the counter and the status of the previous export in place.
    export_to(std::nullopt);
    EXPECT_EQ(ui().csv_exports, 2u);
    EXPECT_EQ(ui().status, "Exported waiting inventory to " + written.string());

    // Nothing exists at this path, so no yes/no answer is queued; the failure comes from writing
    // into a folder that is not there.
    export_to(h.scratch() / "no such folder" / "stock.csv");
    ASSERT_TRUE(ui().status);
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(ui().status->rfind("Cannot export CSV: ", 0), 0u) << *ui().status;
    EXPECT_EQ(ui().csv_exports, 2u);
}

// The file dialog asks nothing about an existing file (as GTK's is set up,
// it hands back the name of an existing file at once): the export asks
// before it replaces one, under the name as chosen or with ".csv" added, and
// No keeps the file byte for byte.
TEST_F(InventoryCsvDialog, ExportAsksBeforeReplacingAnExistingFile) {
    open_with({{case_::default_case_record(), 2}});
    const auto existing = file("stock.csv", "MY MASTER LIST\r\n");
    // Both choices end at the same file, the second only once ".csv" is added. The question must
    // therefore be asked about the final name, not the one chosen.
    for (const auto& chosen : {existing, h.scratch() / "stock"}) {
        SCOPED_TRACE(chosen.string());
        // Calls are cleared on each round so that the count of 2 means the save dialog followed by
        // the question.
        h.dialogs().calls.clear();
        h.dialogs().yes_no_answers.push_back(false);
        export_to(chosen);
        ASSERT_EQ(h.dialogs().calls.size(), 2u);
        EXPECT_EQ(h.dialogs().calls[1].kind, "yes_no");
        EXPECT_EQ(h.dialogs().calls[1].title, "Replace file?");
        EXPECT_EQ(h.dialogs().calls[1].text, "Replace " + existing.string() + "?");
        EXPECT_EQ(contents(existing), "MY MASTER LIST\r\n");
        EXPECT_EQ(ui().csv_exports, 0u);
        EXPECT_EQ(ui().status, "Nothing was exported; " + existing.string() + " was left as it was.");
    }

    h.dialogs().yes_no_answers.push_back(true);
    export_to(existing);
    EXPECT_EQ(contents(existing), inventory_csv::write_inventory_csv(*ui().draft));
    EXPECT_EQ(ui().csv_exports, 1u);

    // A new name is written without a question.
    h.dialogs().calls.clear();
    export_to(h.scratch() / "fresh.csv");
    EXPECT_EQ(h.dialogs().calls.size(), 1u);
    EXPECT_EQ(ui().csv_exports, 2u);

    // No after an export that went through: the earlier outcome no longer
    // stands as this one's.
    h.dialogs().yes_no_answers.push_back(false);
    // The status must change even though the counter does not: after the successful export above,
    // an old "Exported" line would read as the result of this refused one.
    export_to(existing);
    EXPECT_EQ(ui().status, "Nothing was exported; " + existing.string() + " was left as it was.");
    EXPECT_EQ(ui().csv_exports, 2u);
}

// A spreadsheet slip (2,000,000 mm for 2,000) used to come in without a word
// and make every later save of the project fail: a size beyond the case
// limits is refused where its row and column can be named, and a size at
// them comes in, goes into the pack and is saved with the project.
TEST_F(InventoryCsvDialog, SizesBeyondTheCaseLimitsAreRefusedAndOnesAtThemAreSaved) {
    const std::string header = "name,quantity,width,depth,height,colour,start_tipped,casters\n";
    open_with({});
    import(file("slip.csv", header + "Rack,2,600,400,900,Black,0,1\nRiser,1,2000000,1000,400,Grey,0,0\n"));
    // The Rack row before it is valid, but nothing is appended: one bad row refuses the whole
    // file.
    EXPECT_EQ(ui().status, "CSV row 3: invalid width.");
    EXPECT_TRUE(ui().draft->empty());
    EXPECT_TRUE(ui().csv_page);

    struct Row {
        const char* sizes;  // width, depth, height in millimetres
        const char* message;
    };
    // The limit is 1000000 mm, that is 1000 m. 1000001 mm is 1000.001 m, which a float can still
    // tell from 1000. 1e7 shows that exponent notation is read as a number and then refused for
    // its size.
    const Row rows[] = {
        {"1000001,1000,1000", "CSV row 2: invalid width."},
        {"1000,1000001,1000", "CSV row 2: invalid depth."},
        {"1000,1000,1e7", "CSV row 2: invalid height."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sizes);
        const auto got = inventory_csv::import_rows(header + "Riser,1," + row.sizes + ",Grey,0,0\n");
        EXPECT_FALSE(got.value);
        EXPECT_EQ(got.error, row.message);
    }

    import(file("stage.csv", header + "Stage,2,1000000,1e6,1000000.0,Grey,0,0\n"));
    // The three sizes are one value in three spellings: 1000000, 1e6 and 1000000.0.
    EXPECT_EQ(ui().status, "Imported 2 waiting cases. Review and Save inventory to apply.");
    auto& scene = h.res<case_::CaseScene>();
    ASSERT_TRUE(inventory::save_inventory(ui(), scene, h.res<history::History>()));
    // Saving expands the quantity: one row of 2 becomes two separate waiting cases.
    ASSERT_EQ(scene.waiting.size(), 2u);
    EXPECT_EQ(scene.waiting[0].width, 1000.0f);
    EXPECT_EQ(scene.waiting[0].height, 1000.0f);

    const auto project = h.scratch() / "stage.pack";
    // The path answer has to be queued before the step that carries out the pending SaveAs.
    h.dialogs().file_answers.push_back(project);
    h.res<documents::Documents>().pending = documents::SaveAs{};
    h.step();
    // The streamed part is evaluated only when the expectation fails, so the error is dereferenced
    // only when there is one.
    EXPECT_FALSE(h.res<documents::Documents>().error) << *h.res<documents::Documents>().error;
    // Reading the file back compares what reached the disk, not what is still in memory.
    const auto read = document_store::read_project(project);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value().at(0).content.waiting, scene.waiting);
}

TEST_F(InventoryCsvDialog, RequestsWithoutADraftAreDroppedAndImportWins) {
    ui().import_requested = true;
    ui().export_requested = true;
    h.step();
    EXPECT_TRUE(h.dialogs().calls.empty());
    EXPECT_FALSE(ui().import_requested);
    EXPECT_FALSE(ui().export_requested);

    open_with({});
    // One answer is enough: the import takes the step, and the export request is cleared along
    // with it rather than kept for the next step.
    h.dialogs().file_answers.push_back(std::nullopt);
    ui().import_requested = true;
    ui().export_requested = true;
    h.step();
    ASSERT_EQ(h.dialogs().calls.size(), 1u);
    EXPECT_EQ(h.dialogs().calls[0].kind, "open");
    EXPECT_FALSE(ui().export_requested);
}

}  // namespace inventory_csv_test
