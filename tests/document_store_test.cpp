// Project documents of version 8: round trips, the file header, every read
// and validation message, all-or-nothing writes, and the defences against
// crafted files.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>

#include "base/file_io.hpp"
#include "document/document_store.hpp"
#include "document_store_support.hpp"

namespace document_store_test {

using namespace docstore_test;
using case_::PackRecord;

// The smallest useful project: one pack with one truck, two placed cases, one waiting case and one
// load bar. The SQL fixtures below lean on the row ids this gives in the file: truck 0, placed
// cases 0 and 1, waiting case 2. The truck's size comes from the defaults of truck(), 2.472 x
// 13.58 x 2.936 m, and the slot and track limits in later tests follow from it. Adding or
// reordering anything here changes expected messages in several tables.
std::vector<PackRecord> base_packs() {
    std::vector<PackRecord> packs(1);
    packs[0].name = "Pack 1";
    auto& content = packs[0].content;
    content.trucks = {truck("legacy-0", "Truck 1", 0.0f)};
    content.placed = {case_::default_case_record(), case_::default_case_record()};
    content.placed[1].position = {0.0f, 2.0f, 0.0f};
    content.waiting = {case_::default_case_record()};
    content.bars = {{0, 0, 10}};
    return packs;
}

// Returns the error of opening a file, or an empty string when it opens. A refusal test that
// compares this with its message therefore fails with an empty actual value if the file was
// accepted.
std::string load_message(const std::filesystem::path& path) {
    auto packs = open_project(path);
    return packs ? std::string() : packs.error();
}

// Follows one project through both ways of writing: first into a new file that is renamed into
// place, then over an existing file. Between the two it looks at the raw rows with plain SQL,
// because a round trip alone would not notice a writer and a reader that share the same mistake.
TEST(DocumentStore, WriteThenReadGivesTheSamePacksUnselected) {
    TempDir dir;
    const auto target = dir / "show.pack";
    const auto packs = sample_packs();

    // The Save As way: a temporary file beside the target, then a rename.
    const auto temporary = file_io::temporary_beside(target);
    ASSERT_EQ(write_new_file(temporary, packs), std::nullopt);
    std::filesystem::rename(temporary, target);

    auto read = open_project(target);
    ASSERT_TRUE(read) << read.error();
    // The sample marks some cases as selected, and selection is not stored, so the expected packs
    // have it cleared before the comparison.
    EXPECT_EQ(read.value(), unselected(packs));

    // In decimal this id is 1346454347, the number that the hand-written schemas and header
    // fixtures below use.
    EXPECT_EQ(pragma_integer(target, "application_id"), 0x5041434B);
    EXPECT_EQ(pragma_integer(target, "user_version"), 8);
    {
        SQLite::Database db(target, SQLite::OPEN_READONLY);
        // WAL mode is recorded in the database file itself, so a new connection that reports
        // "delete" shows that no such mode was left behind and that the project stays a single
        // file.
        EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "delete");
        EXPECT_EQ(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE type='index' AND "
                                "name='truck_identity_per_pack' AND tbl_name='trucks'")
                      .getInt(),
                  1);
        // Placed cases first, every pack numbered from 0.
        SQLite::Statement ids(db, "SELECT id, placed FROM cases WHERE pack_id=0 ORDER BY id");
        // The first sample pack has 12 placed and 4 waiting cases, so the ids must run from 0 to
        // 15 without a gap, with the placed flag falling from 1 to 0 at id 12. The final count of
        // 16 matters too: without it, a query that returned no rows would pass.
        int expected = 0;
        while (ids.executeStep()) {
            EXPECT_EQ(ids.getColumn(0).getInt(), expected);
            EXPECT_EQ(ids.getColumn(1).getInt(), expected < 12 ? 1 : 0);
            ++expected;
        }
        EXPECT_EQ(expected, 16);
        // Id 13 is the second waiting case (12 placed, then index 1), whose group is the largest
        // 64-bit value less one. SQLite integers are signed and end at 9223372036854775807, so a
        // group this large survives exactly only as text.
        EXPECT_EQ(db.execAndGet("SELECT group_id FROM cases WHERE pack_id=0 AND id=13").getString(),
                  "18446744073709551614");
    }

    // Saving in place replaces everything: fewer packs, rows renumbered.
    auto changed = packs;
    // Dropping the first pack moves the other two down to ids 0 and 1. Their trucks, cases and
    // bars must move with them, and the rows of the former third pack must be gone, or the read
    // below would differ from the saved list.
    changed.erase(changed.begin());
    changed[0].content.trucks[0].name = "Renamed";
    ASSERT_EQ(document_store::save_document(target, changed), std::nullopt);
    read = open_project(target);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), unselected(changed));
    EXPECT_EQ(dump(target).find("pack_id=2"), std::string::npos);
    EXPECT_EQ(pragma_integer(target, "user_version"), 8);
}

// The column order every later statement of the old program relied on.
TEST(DocumentStore, FreshFileHasTheVersion8Columns) {
    TempDir dir;
    const auto path = dir / "fresh.pack";
    ASSERT_EQ(write_new_file(path, base_packs()), std::nullopt);
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    auto columns = [&db](const std::string& table) {
        SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
        info.bind(1, table);
        std::string names;
        while (info.executeStep()) names += (names.empty() ? "" : ",") + info.getColumn(0).getString();
        return names;
    };
    EXPECT_EQ(columns("packs"), "id,name");
    // The columns after z are the ones that the five-value version 1 insert further down does not
    // have. They stand after the original five, and identity comes last.
    EXPECT_EQ(columns("trucks"), "id,name,x,y,z,pack_id,width,length,height,identity");
    EXPECT_EQ(columns("cases"),
              "id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,casters,"
              "colour,x,y,z,rotation_x,rotation_y,rotation_z,rotation_w,pack_id,model");
    EXPECT_EQ(columns("bars"), "id,truck_id,track,slot,pack_id");
}

// A valid file whose tables hold their columns in another physical order
// (here: reversed) must be written and read by name, not by position.
const char* kReorderedSchema =
    "CREATE TABLE packs (name TEXT NOT NULL CHECK(length(trim(name)) > 0), id INTEGER PRIMARY KEY);"
    "CREATE TABLE trucks (identity TEXT NOT NULL DEFAULT '', height REAL NOT NULL, length REAL NOT NULL,"
    " width REAL NOT NULL, pack_id INTEGER NOT NULL REFERENCES packs(id), z REAL NOT NULL, y REAL NOT NULL,"
    " x REAL NOT NULL, name TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(pack_id,id));"
    "CREATE UNIQUE INDEX truck_identity_per_pack ON trucks(pack_id, identity);"
    "CREATE TABLE cases (model INTEGER NOT NULL DEFAULT 0, pack_id INTEGER NOT NULL REFERENCES packs(id),"
    " rotation_w REAL NOT NULL, rotation_z REAL NOT NULL, rotation_y REAL NOT NULL, rotation_x REAL NOT NULL,"
    " z REAL NOT NULL, y REAL NOT NULL, x REAL NOT NULL, colour TEXT NOT NULL, casters INTEGER NOT NULL,"
    " start_tipped INTEGER NOT NULL, tipped INTEGER NOT NULL, height REAL NOT NULL, depth REAL NOT NULL,"
    " width REAL NOT NULL %s, category TEXT NOT NULL, preset_name TEXT, group_id TEXT,"
    " placed INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(pack_id,id));"
    "CREATE TABLE bars (pack_id INTEGER NOT NULL REFERENCES packs(id), slot INTEGER NOT NULL,"
    " track INTEGER NOT NULL, truck_id INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(pack_id,id),"
    " FOREIGN KEY(pack_id,truck_id) REFERENCES trucks(pack_id,id));"
    "PRAGMA application_id=1346454347; PRAGMA user_version=8;";

// Puts an optional extra constraint behind the width column of the cases table, where the schema
// text has its single %s. Since that text is a printf format, any literal percent sign added to it
// must be doubled. The result, constraint included, has to fit in 4096 bytes, as snprintf cuts off
// what goes beyond.
std::string reordered_schema(const std::string& extra_width_constraint = "") {
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, kReorderedSchema, extra_width_constraint.c_str());
    return buffer;
}

// Saves into a file that has the right header and tables but no rows yet, so a save needs no
// earlier content to replace. The sample is used because its values differ from column to column,
// which makes a swapped pair visible.
TEST(DocumentStore, ColumnsAreWrittenByNameWhateverTheirOrder) {
    TempDir dir;
    const auto path = dir / "reordered.pack";
    exec_sql(path, reordered_schema());
    const auto packs = sample_packs();
    ASSERT_EQ(document_store::save_document(path, packs), std::nullopt);

    auto read = open_project(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), unselected(packs));
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    // Reads the second truck by column name, outside the program's own reader. Its width of 2.5
    // and length of 8.0 differ, so values written by position into the reversed table would show
    // up here even if the reader made the matching mistake.
    SQLite::Statement row(db, "SELECT identity, width, length, name FROM trucks WHERE pack_id=0 AND id=1");
    ASSERT_TRUE(row.executeStep());
    EXPECT_EQ(row.getColumn(0).getString(), "3f2b0c9e-1d2a-4c1b-9a55-0f0e7d3c2b1a");
    EXPECT_FLOAT_EQ(static_cast<float>(row.getColumn(1).getDouble()), 2.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(row.getColumn(2).getDouble()), 8.0f);
    EXPECT_EQ(row.getColumn(3).getString(), "Truck 2");
}

// One way to spoil a valid file and the message it must cause. The SQL runs on a plain connection
// without foreign keys, so a row can leave references dangling.
struct ReadCase {
    const char* name;
    const char* sql;      // applied to a valid one-pack file
    const char* message;  // what opening it reports
};

// Each row starts from a new valid file, breaks it with SQL and expects one exact message. Where a
// change would break two rules, the row repairs the other one: the row that shifts truck ids also
// moves the bar's truck_id, so that only the truck numbering is wrong.
TEST(DocumentStore, EveryReadRuleHasItsMessage) {
    // SQLite column types are preferences, so a REAL column keeps the text 'wide' and an INTEGER
    // column keeps 1.5; the reader itself has to check the kind of value. Rows that violate a
    // CHECK switch checking off first, a setting that ends with the connection, and the repeated
    // identity must drop the unique index before its insert. Slot 266 is one past the highest slot
    // of a 13.58 m truck.
    const std::vector<ReadCase> cases = {
        {"no packs", "DELETE FROM bars; DELETE FROM cases; DELETE FROM trucks; DELETE FROM packs;",
         "Project must contain a pack."},
        {"pack ids 0 and 2",
         "INSERT INTO packs (id,name) VALUES (2,'Pack 3');"
         "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height,identity)"
         " SELECT id,name,x,y,z,2,width,length,height,identity FROM trucks;",
         "Invalid pack ordering."},
        {"truck ids from 1", "UPDATE trucks SET id = id + 1; UPDATE bars SET truck_id = 1;",
         "Cannot read project: Invalid truck ordering"},
        {"colour label", "UPDATE cases SET colour='Blue' WHERE id=1;", "Cannot read project: Invalid case colour"},
        {"colour of another kind", "UPDATE cases SET colour=4 WHERE id=1;", "Cannot read project: Invalid case colour"},
        {"negative group", "UPDATE cases SET group_id='-1';", "Cannot read project: invalid digit found in string"},
        {"group with a blank", "UPDATE cases SET group_id=' 12';",
         "Cannot read project: invalid digit found in string"},
        {"lone plus", "UPDATE cases SET group_id='+';", "Cannot read project: invalid digit found in string"},
        {"empty group", "UPDATE cases SET group_id='';", "Cannot read project: cannot parse integer from empty string"},
        {"group above 64 bits", "UPDATE cases SET group_id='18446744073709551616';",
         "Cannot read project: number too large to fit in target type"},
        {"track above 3", "UPDATE bars SET track=4;", "Cannot read project: Invalid load bar"},
        {"bar on a missing truck", "UPDATE bars SET truck_id=1;", "Cannot read project: Invalid load bar"},
        {"slot beyond the highest", "UPDATE bars SET slot=266;",
         "Cannot read project: Invalid load bar reference or position."},
        {"top track above a low roof", "UPDATE trucks SET height=2.2; UPDATE bars SET track=3;",
         "Cannot read project: Invalid load bar reference or position."},
        // Values beyond a range are read in ReadingBeyondARangeNamesTheRowTheColumnAndTheValue.
        {"pack without trucks", "DELETE FROM bars; DELETE FROM trucks;",
         "Cannot read project: Project must contain trucks with finite coordinates and valid internal "
         "dimensions."},
        {"empty identity", "UPDATE trucks SET identity='';",
         "Cannot read project: Truck identities must be nonempty and unique within each pack."},
        {"repeated identity",
         "DROP INDEX truck_identity_per_pack;"
         "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height,identity)"
         " SELECT 1,name,x,y,z,pack_id,width,length,height,identity FROM trucks;",
         "Cannot read project: Truck identities must be nonempty and unique within each pack."},
        {"names differing in letter case",
         "INSERT INTO packs (id,name) VALUES (1,'pack 1');"
         "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height,identity)"
         " SELECT id,name,x,y,z,1,width,length,height,identity FROM trucks;",
         "Pack names must be non-empty and unique."},
        {"name of white space", "UPDATE packs SET name=char(9, 160);", "Pack names must be non-empty and unique."},
        // Values of the wrong kind.
        {"text width", "UPDATE cases SET width='wide' WHERE id=0;",
         "Cannot read project: Invalid value in cases.width"},
        {"text position", "UPDATE cases SET x='left' WHERE id=0;", "Cannot read project: Invalid value in cases.x"},
        {"blob category", "UPDATE cases SET category=x'41';", "Cannot read project: Invalid value in cases.category"},
        {"broken UTF-8", "UPDATE cases SET preset_name=CAST(x'C328' AS TEXT);",
         "Cannot read project: Invalid value in cases.preset_name"},
        {"placed of 2", "PRAGMA ignore_check_constraints=ON; UPDATE cases SET placed=2;",
         "Cannot read project: Invalid value in cases.placed"},
        {"tipped as text", "PRAGMA ignore_check_constraints=ON; UPDATE cases SET tipped='yes';",
         "Cannot read project: Invalid value in cases.tipped"},
        {"model 5", "PRAGMA ignore_check_constraints=ON; UPDATE cases SET model=5;",
         "Cannot read project: Invalid value in cases.model"},
        {"group as a blob", "UPDATE cases SET group_id=x'3132';",
         "Cannot read project: Invalid value in cases.group_id"},
        {"negative slot", "PRAGMA ignore_check_constraints=ON; UPDATE bars SET slot=-1;",
         "Cannot read project: Invalid value in bars.slot"},
        {"fractional track", "UPDATE bars SET track=1.5;", "Cannot read project: Invalid value in bars.track"},
        {"blob truck name", "UPDATE trucks SET name=x'00ff';", "Cannot read project: Invalid value in trucks.name"},
        // Rows of a pack that does not exist would vanish on the next save.
        {"rows of no pack",
         "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height,identity)"
         " SELECT id,'Spare',x,y,z,7,width,length,height,identity FROM trucks;"
         "INSERT INTO cases SELECT id,placed,group_id,preset_name,category,width,depth,height,tipped,"
         "start_tipped,casters,colour,x,y,z,rotation_x,rotation_y,rotation_z,rotation_w,pack_id+7,model FROM cases;"
         "UPDATE bars SET pack_id=-1;",
         "The project holds rows of packs that do not exist, which saving would delete:\n"
         "1 truck of pack 7: Spare\n3 cases of pack 7\n1 load bar of pack -1"},
        {"cases of a pack named by text", "UPDATE cases SET pack_id='0x' WHERE id=1;",
         "The project holds rows of packs that do not exist, which saving would delete:\n1 case of pack '0x'"},
        {"blob pack name", "PRAGMA ignore_check_constraints=ON; UPDATE packs SET name=x'00';",
         "Invalid value in packs.name"},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / ("case" + std::to_string(n++) + ".pack");
        ASSERT_EQ(write_new_file(path, base_packs()), std::nullopt);
        exec_sql(path, c.sql);
        // Taken after the SQL has spoiled the file, so the comparison below covers the opening
        // alone: a refused file must keep its bytes, with no repair and no change to its header.
        const auto before = file_bytes(path);
        EXPECT_EQ(load_message(path), c.message);
        EXPECT_EQ(file_bytes(path), before);
    }
}

// A value beyond one of the ranges is named with the rule: the pack, the
// truck or case, the row and column it is in, the value the file holds and
// the limit, so that it can be found and mended. The fixture has two packs,
// and most rows break the second ("Day 2"), whose second placed case has a
// preset name; case row ids are 0 and 1 (placed) and 2 (waiting).
TEST(DocumentStore, ReadingBeyondARangeNamesTheRowTheColumnAndTheValue) {
    // The expected texts are put together from parts: the rule, the item with its pack, the column
    // with its row id and value, then the limit. For example cases_rule + first + "cases.width of
    // row id 0 is 0 m" + sizes is one whole message. Change a wording here once instead of in
    // every row.
    const std::string cases_rule = "Cannot read project: Invalid case dimensions, coordinates or group identifier. ";
    const std::string trucks_rule =
        "Cannot read project: Project must contain trucks with finite coordinates and valid internal dimensions. ";
    const std::string sizes = "; a case measures more than 0 m and at most 1000 m.";
    const std::string far = "; a placed case stands within 10000 m of the origin.";
    const std::string truck_far = " m; a truck stands within 10000 m of the origin.";
    // This part has no full stop, because the rows end it differently. A finite rotation adds the
    // sum it came to: parts 0, 0, 0 and 1.001 give 1.001 squared, which is 1.002001 and ten times
    // the tolerance away from 1. A part too large for single precision gets a full stop and no
    // sum.
    const std::string rotation = "; a rotation's parts are finite and the sum of their squares is within 0.0002 of 1";
    const std::string day2 = " of pack 2 (\"Day 2\"): ";
    // A case without a preset name is called a custom case, while one with a name is shown by that
    // name in quotes, as in the next line. Items and packs are counted from 1 in the text although
    // row ids start at 0, and waiting cases are counted separately, so row id 2 is waiting case 1.
    const std::string first = "Placed case 1 (Custom case)" + day2;
    const std::string amp = "Placed case 2 (\"Amp rack\")" + day2;
    const std::string waiting = "Waiting case 1 (Custom case)" + day2;
    // Inside this test the name hides the truck() helper, so a truck record cannot be built here
    // by calling it unqualified.
    const std::string truck = "Truck 1 (\"Truck 1\")" + day2;
    // Checks off, so that the file can hold what its CHECKs forbid.
    const std::string update_case = "PRAGMA ignore_check_constraints=ON; UPDATE cases SET ";
    // Owns its strings, unlike ReadCase, because the SQL and the messages are joined at run time
    // and no literal could be pointed to.
    struct Row {
        const char* name;
        std::string sql;
        std::string message;
    };
    // The value is reported as the file holds it, before any narrowing to single precision: 1e300
    // appears as 1e+300 and not as infinity, and a group keeps its leading plus sign. In the truck
    // row with x=-3 and y=10000.5 the message must name y, the coordinate that is out of range. A
    // row id that is text is quoted.
    const std::vector<Row> rows = {
        // A case 2 km deep, as an import once let one in, in the first pack.
        {"depth in the first pack", update_case + "depth=2000 WHERE pack_id=0 AND id=1;",
         cases_rule + "Placed case 2 (Custom case) of pack 1 (\"Day 1\"): cases.depth of row id 1 is 2000 m" + sizes},
        {"width 0", update_case + "width=0 WHERE pack_id=1 AND id=0;",
         cases_rule + first + "cases.width of row id 0 is 0 m" + sizes},
        {"depth over a kilometre", update_case + "depth=1000.5 WHERE pack_id=1 AND id=1;",
         cases_rule + amp + "cases.depth of row id 1 is 1000.5 m" + sizes},
        {"negative height", update_case + "height=-0.25 WHERE pack_id=1 AND id=2;",
         cases_rule + waiting + "cases.height of row id 2 is -0.25 m" + sizes},
        {"height beyond single precision", update_case + "height=1e300 WHERE pack_id=1 AND id=0;",
         cases_rule + first + "cases.height of row id 0 is 1e+300 m" + sizes},
        // Finite, but far beyond any truck: the view could never show them.
        {"x near 1e30", update_case + "x=1e30 WHERE pack_id=1 AND id=0;",
         cases_rule + first + "cases.x of row id 0 is 1e+30 m" + far},
        {"y past 10 km", update_case + "y=-10000.5 WHERE pack_id=1 AND id=1;",
         cases_rule + amp + "cases.y of row id 1 is -10000.5 m" + far},
        {"z past 10 km", update_case + "z=10001 WHERE pack_id=1 AND id=1;",
         cases_rule + amp + "cases.z of row id 1 is 10001 m" + far},
        {"waiting case beyond single precision", update_case + "x=5, z=1e300 WHERE pack_id=1 AND id=2;",
         cases_rule + waiting +
             "cases.z of row id 2 is 1e+300 m; a waiting case's coordinates are at most 3.4028235e+38 m from the "
             "origin."},
        {"rotation not unit", update_case + "rotation_w=1.001 WHERE pack_id=1 AND id=1;",
         cases_rule + amp + "cases.rotation_x, rotation_y, rotation_z, rotation_w of row id 1 are 0, 0, 0, 1.001" +
             rotation + " (here 1.002001)."},
        {"rotation part beyond single precision", update_case + "rotation_y=-1e39 WHERE pack_id=1 AND id=2;",
         cases_rule + waiting + "cases.rotation_x, rotation_y, rotation_z, rotation_w of row id 2 are 0, -1e+39, 0, 1" +
             rotation + "."},
        {"largest group", update_case + "group_id='+18446744073709551615' WHERE pack_id=1 AND id=2;",
         cases_rule + waiting +
             "cases.group_id of row id 2 is +18446744073709551615; a group identifier is at most "
             "18446744073709551614 (the largest is kept back for new groups)."},
        {"a text row id", update_case + "id='spare', width=-1 WHERE pack_id=1 AND id=2;",
         cases_rule + waiting + "cases.width of row id 'spare' is -1 m" + sizes},
        {"truck x near 1e30", "UPDATE trucks SET x=1e30 WHERE pack_id=1;",
         trucks_rule + truck + "trucks.x of row id 0 is 1e+30" + truck_far},
        // As an earlier build wrote a truck the row put past the reach: a
        // single-precision value widened, named as it was typed.
        {"truck x as the program wrote it", "UPDATE trucks SET x=10000.9443359375 WHERE pack_id=1;",
         trucks_rule + truck + "trucks.x of row id 0 is 10000.944" + truck_far},
        {"truck y past 10 km", "UPDATE trucks SET x=-3, y=10000.5 WHERE pack_id=1;",
         trucks_rule + truck + "trucks.y of row id 0 is 10000.5" + truck_far},
        {"truck floor past 10 km", "UPDATE trucks SET z=-20000 WHERE pack_id=1;",
         trucks_rule + truck + "trucks.z of row id 0 is -20000" + truck_far},
        {"truck too narrow", "PRAGMA ignore_check_constraints=ON; UPDATE trucks SET width=0.49 WHERE pack_id=1;",
         trucks_rule + truck + "trucks.width of row id 0 is 0.49 m; a truck's inner width is 0.5 to 5 m."},
        {"truck too long", "PRAGMA ignore_check_constraints=ON; UPDATE trucks SET length=30.01 WHERE pack_id=1;",
         trucks_rule + truck + "trucks.length of row id 0 is 30.01 m; a truck's inner length is 1 to 30 m."},
        {"truck too high", "PRAGMA ignore_check_constraints=ON; UPDATE trucks SET height=5.5 WHERE pack_id=1;",
         trucks_rule + truck + "trucks.height of row id 0 is 5.5 m; a truck's inner height is 0.5 to 5 m."},
    };
    auto packs = base_packs();
    packs[0].name = "Day 1";
    // push_back copes with an argument taken from the same vector. The second pack is copied
    // before it gets its own name and preset, so the same row id 1 is a custom case in "Day 1" and
    // "Amp rack" in "Day 2", which shows whether a message names the right pack.
    packs.push_back(packs[0]);
    packs[1].name = "Day 2";
    packs[1].content.placed[1].preset_name = "Amp rack";
    TempDir dir;
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = dir / ("range" + std::to_string(n++) + ".pack");
        ASSERT_EQ(write_new_file(path, packs), std::nullopt);
        exec_sql(path, row.sql);
        const auto before = file_bytes(path);
        EXPECT_EQ(load_message(path), row.message);
        EXPECT_EQ(file_bytes(path), before);  // nothing clamped, nothing written
    }
}

// The counterpart of the refusal tables: unusual values that must still open. The case ids 0, 1
// and 2 become 3, 7 and 9; no new id equals an old one, so the primary key is not violated halfway
// through the UPDATE. Slot 265 is the highest for this truck length, and a width of 0.5 m is the
// smallest allowed.
TEST(DocumentStore, ReadsWhatTheRulesAllow) {
    TempDir dir;
    const auto path = dir / "allowed.pack";
    auto packs = base_packs();
    ASSERT_EQ(write_new_file(path, packs), std::nullopt);
    // Case ids only order the rows; "+12" is a group; bounds are inclusive.
    exec_sql(path,
             "UPDATE cases SET id = CASE id WHEN 0 THEN 3 WHEN 1 THEN 7 ELSE 9 END;"
             "UPDATE cases SET group_id='+12' WHERE id=7;"
             "UPDATE bars SET slot=265, track=3;"
             "UPDATE trucks SET width=0.5;");
    auto read = open_project(path);
    ASSERT_TRUE(read) << read.error();
    // Id 7 was id 1, the second placed case, so sparse ids must not disturb the order. The text
    // '+12' reads as the number 12, with the sign accepted and dropped.
    packs[0].content.placed[1].group = 12;
    packs[0].content.bars[0] = {0, 3, 265};
    packs[0].content.trucks[0].width = 0.5f;
    EXPECT_EQ(read.value(), packs);
}

// Makes a file that is no usable project. The maker is a function and not SQL text, because some
// of these files are plain bytes or damaged copies of a real project.
struct HeaderCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* message;
};

// Runs both opening and saving against files that must be refused. The header decides most rows,
// and the last one has a correct header but no tables, so its error comes from the first query.
TEST(DocumentStore, FilesThatAreNoProjectAreRefusedUntouched) {
    // Turns SQL text into a file maker. The text is captured by value because the maker runs
    // later, when the argument it was built from no longer exists.
    auto sql = [](const std::string& text) { return [text](const std::filesystem::path& p) { exec_sql(p, text); }; };
    auto bytes = [](const std::string& text) {
        return [text](const std::filesystem::path& p) { write_bytes(p, text); };
    };
    // Makes a real project and then spoils it: keep is the number of bytes to leave, and
    // std::string::npos leaves them all, since substr stops at the end. A failed ASSERT in here
    // leaves the inner function but not the test, so the loop would go on with whatever file
    // exists.
    auto damaged = [](std::size_t keep, bool scramble) {
        return [keep, scramble](const std::filesystem::path& p) {
            ASSERT_EQ(write_new_file(p, sample_packs()), std::nullopt);
            auto content = file_bytes(p);
            if (scramble) {
                // Starts after the first 4096 bytes, SQLite's default page size, so the file
                // header with the application id and version stays intact. The damage is then met
                // while reading content, and is reported as damage and not as a foreign file.
                // Cutting the file at 5000 bytes likewise spares the first page.
                for (std::size_t i = 4096; i < content.size(); ++i) content[i] = static_cast<char>(0xA5);
            }
            write_bytes(p, content.substr(0, keep));
        };
    };
    // SQLite takes an empty file for an empty database whose application id is 0, so that row
    // gives the unsupported message, while the text file fails inside SQLite because its first
    // bytes are not a database header. Version 9 is one above the current 8 and has a message of
    // its own.
    const std::vector<HeaderCase> cases = {
        {"another program's database", sql("CREATE TABLE notes(text); PRAGMA user_version=8;"),
         "This is not a supported Haulvane document."},
        {"another application id", sql("PRAGMA application_id=1234; PRAGMA user_version=3;"),
         "This is not a supported Haulvane document."},
        {"version 0", sql("PRAGMA application_id=1346454347; PRAGMA user_version=0;"),
         "This is not a supported Haulvane document."},
        {"negative version", sql("PRAGMA application_id=1346454347; PRAGMA user_version=-1;"),
         "This is not a supported Haulvane document."},
        {"newer version", sql("PRAGMA application_id=1346454347; PRAGMA user_version=9;"),
         "This project was saved by a newer version of Haulvane."},
        {"empty file", bytes(""), "This is not a supported Haulvane document."},
        {"text file", bytes("name,width,depth\nAmp rack,600,800\n"),
         "The file is not a database file (file is not a database)."},
        {"truncated database", damaged(5000, false), "The file is damaged (database disk image is malformed)."},
        {"scrambled pages", damaged(std::string::npos, true),
         "The file is damaged (database disk image is malformed)."},
        {"version 8 without tables", sql("PRAGMA application_id=1346454347; PRAGMA user_version=8;"),
         "no such table: packs"},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / ("file" + std::to_string(n++) + ".pack");
        c.make(path);
        const auto before = file_bytes(path);
        EXPECT_EQ(load_message(path), c.message);
        EXPECT_EQ(file_bytes(path), before);
        // Saving must refuse the same file too, or a project could overwrite another program's
        // database. Only the refusal is checked, not its wording, and the comparison after it
        // covers both the opening and the save.
        EXPECT_NE(document_store::save_document(path, base_packs()), std::nullopt);
        EXPECT_EQ(file_bytes(path), before);
    }

    const auto missing = dir / "missing.pack";
    const std::string cannot_open =
        "The file cannot be opened: it does not exist, or it or its folder cannot be read or written (unable to open "
        "database file).";
    EXPECT_EQ(load_message(missing), cannot_open);
    EXPECT_EQ(document_store::save_document(missing, base_packs()), cannot_open);
    // SQLite can create a missing file when it opens one; this checks that neither opening nor
    // saving does so. A new file has to be created first, as write_new_file() does.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// One change to a valid pack list and the result that validation must give. The change works on
// the list in place, so a row can break two rules at once and show which of them is reported.
struct RuleCase {
    const char* name;
    std::function<void(std::vector<PackRecord>&)> change;
    const char* message;  // nullptr: still valid
};

// Checks validation in memory, with no file involved. The rows fix the order of the rules as well
// as their limits: pack names come before content, truck identities before geometry, and a truck's
// position before its size.
TEST(DocumentStore, ValidationTakesTheRulesInOrder) {
    using P = std::vector<PackRecord>;
    // The return type has to be written out: a deduced one would drop the reference, and the rows
    // would change a copy instead of the pack list.
    auto first = [](P& p) -> case_::PackContent& { return p[0].content; };
    // Builds a change that copies the first pack under another name. The name is captured by value
    // because the change runs long after this call has returned.
    auto second_pack = [](const std::string& name) {
        return [name](P& p) {
            p.push_back(p[0]);
            p[1].name = name;
        };
    };
    const char* kTrucks = "Project must contain trucks with finite coordinates and valid internal dimensions.";
    const char* kIdentities = "Truck identities must be nonempty and unique within each pack.";
    const char* kCases = "Invalid case dimensions, coordinates or group identifier.";
    // The case rule names the case and what is wrong with it.
    std::deque<std::string> named_texts;
    auto named = [&](const std::string& which) {
        // RuleCase holds bare pointers, so these texts have to stay where they are until the loop
        // has run. Growing a deque at its end does not move the elements it already has, which a
        // vector would do.
        return named_texts.emplace_back(std::string(kCases) + " " + which + ".").c_str();
    };
    // So does the truck rule, for a truck it can name.
    auto named_truck = [&](const std::string& which) {
        return named_texts.emplace_back(std::string(kTrucks) + " " + which + ".").c_str();
    };
    const std::string inner = " m; a truck's is ";
    const std::string truck_far = "; a truck stands within 10000 m of the origin";
    const std::string sizes = "; a case measures more than 0 m and at most 1000 m";
    const std::string far = "; a placed case stands within 10000 m of the origin";
    const char* kBars = "Invalid load bar reference or position.";
    const char* kNames = "Pack names must be non-empty and unique.";
    // NaN compares false with everything, so a check that asks whether a value lies below the
    // minimum or above the maximum would let it pass. The NaN rows make sure that such values are
    // refused.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Limits come in pairs, the last accepted value beside the first refused one: slot 265 passes
    // and 266 fails in a 13.58 m truck, 17 passes and 18 fails in a 1 m truck. A rotation of
    // length 1.00009 has a square sum of about 1.00018 and passes within 0.0002, while 1.001 gives
    // 1.002001 and fails.
    const std::vector<RuleCase> cases = {
        {"no packs", [](P& p) { p.clear(); }, "Project must contain a pack."},
        {"name of spaces", [](P& p) { p[0].name = "   "; }, kNames},
        {"name of no-break spaces", [](P& p) { p[0].name = "\u00a0\u3000"; }, kNames},
        {"same name in another case", second_pack("pACK 1"), kNames},
        {"same name with a trailing space", second_pack("Pack 1 "), nullptr},
        {"ASCII letters fold around non-ASCII ones",
         [](P& p) {
             // Name comparison ignores letter case for ASCII letters alone. Here h, n and e fold
             // while the ü is the same in both names, so they clash; in the next row Ü and ü count
             // as different letters and both names may stand.
             p[0].name = "Bühne";
             p.push_back(p[0]);
             p[1].name = "BüHNE";
         },
         kNames},
        {"non-ASCII letters in another case",
         [](P& p) {
             p[0].name = "Ü";
             p.push_back(p[0]);
             p[1].name = "ü";
         },
         nullptr},
        {"name rule before content",
         [&](P& p) {
             p[0].name = "";
             first(p).trucks.clear();
         },
         kNames},
        {"no trucks",
         [&](P& p) {
             first(p).trucks.clear();
             first(p).bars.clear();
         },
         kTrucks},
        {"empty identity", [&](P& p) { first(p).trucks[0].identity = ""; }, kIdentities},
        {"repeated identity", [&](P& p) { first(p).trucks.push_back(first(p).trucks[0]); }, kIdentities},
        {"identities before geometry",
         [&](P& p) {
             // The copy is made after the width is spoiled, so both trucks are too narrow and
             // share an identity. Expecting the identity message shows that this rule is checked
             // over the pack before the geometry.
             first(p).trucks[0].width = 0.1f;
             first(p).trucks.push_back(first(p).trucks[0]);
         },
         kIdentities},
        {"smallest truck",
         [&](P& p) {
             first(p).trucks[0] = truck("t", "T", 0, 0.5f, 1.0f, 0.5f);
             first(p).bars.clear();
         },
         nullptr},
        {"largest truck", [&](P& p) { first(p).trucks[0] = truck("t", "T", 0, 5.0f, 30.0f, 5.0f); }, nullptr},
        {"width 0.49", [&](P& p) { first(p).trucks[0].width = 0.49f; },
         named_truck("Truck 1 (\"Truck 1\"): its inner width is 0.49" + inner + "0.5 to 5 m")},
        {"length 30.01", [&](P& p) { first(p).trucks[0].length = 30.01f; },
         named_truck("Truck 1 (\"Truck 1\"): its inner length is 30.01" + inner + "1 to 30 m")},
        {"height above 5", [&](P& p) { first(p).trucks[0].height = 5.01f; },
         named_truck("Truck 1 (\"Truck 1\"): its inner height is 5.01" + inner + "0.5 to 5 m")},
        {"NaN width", [&](P& p) { first(p).trucks[0].width = nan; },
         named_truck("Truck 1 (\"Truck 1\"): its inner width is nan" + inner + "0.5 to 5 m")},
        {"truck at NaN", [&](P& p) { first(p).trucks[0].y = nan; },
         named_truck("Truck 1 (\"Truck 1\"): it stands at 0, nan, 0 m" + truck_far)},
        {"truck floor at infinity", [&](P& p) { first(p).trucks[0].z = inf; },
         named_truck("Truck 1 (\"Truck 1\"): it stands at 0, 0, inf m" + truck_far)},
        {"truck at 10 km",
         [&](P& p) {
             // Both signs are tried at exactly 10 km, since the limit is inclusive and applies to
             // the distance along each axis and not to the sign.
             first(p).trucks[0].x = 10000.0f;
             first(p).trucks[0].y = -10000.0f;
         },
         nullptr},
        // Finite, yet beyond the reach of a placed case: the New truck tool
        // once put one there.
        {"truck beyond 10 km",
         [&](P& p) {
             first(p).trucks.push_back(truck("t2", "Truck 2", 10000.944f));
             first(p).trucks[1].y = 3.5f;
         },
         named_truck("Truck 2 (\"Truck 2\"): it stands at 10000.944, 3.5, 0 m" + truck_far)},
        {"position before size",
         [&](P& p) {
             first(p).trucks[0].width = 9.0f;
             first(p).trucks[0].x = -20000.0f;
         },
         named_truck("Truck 1 (\"Truck 1\"): it stands at -20000, 0, 0 m" + truck_far)},
        {"a truck of a later pack is named with its pack",
         [&](P& p) {
             // Messages about a single pack leave the pack out, but an item in a later pack is
             // named with its pack. The first pack stays valid here, so validation must go on past
             // it to find the fault.
             p.push_back(p[0]);
             p[1].name = "B";
             p[1].content.trucks[0].name = "Tour bus";
             p[1].content.trucks[0].length = 0.5f;
         },
         named_truck("Truck 1 (\"Tour bus\") of pack \"B\": its inner length is 0.5" + inner + "1 to 30 m")},
        {"negative depth", [&](P& p) { first(p).placed[0].depth = -0.5f; },
         named("Placed case 1 (Custom case): its depth is -0.5 m" + sizes)},
        {"NaN height", [&](P& p) { first(p).waiting[0].height = nan; },
         named("Waiting case 1 (Custom case): its height is nan m" + sizes)},
        {"waiting case far away is fine",
         [&](P& p) {
             // A waiting case has no place in a truck yet, so its coordinates may be far outside
             // the 10 km that bind a placed case. The next row puts a placed case at the same
             // position and is refused.
             first(p).waiting[0].position = {1e30f, -1e30f, 0};
         },
         nullptr},
        {"placed case near 1e30",
         [&](P& p) {
             first(p).placed[0].position = {1e30f, -1e30f, 0};
         },
         named("Placed case 1 (Custom case): it stands at 1e+30, -1e+30, 0 m" + far)},
        {"placed case at 10 km",
         [&](P& p) {
             first(p).placed[0].position = {10000.0f, -10000.0f, 0};
         },
         nullptr},
        {"waiting case over a kilometre",
         [&](P& p) {
             // The size limit, unlike the one on position, also applies to waiting cases. The
             // preset name is set to show that it replaces "Custom case" in the message.
             first(p).waiting[0].width = 1000.01f;
             first(p).waiting[0].preset_name = "Slip";
         },
         named("Waiting case 1 (\"Slip\"): its width is 1000.01 m" + sizes)},
        {"case of a kilometre", [&](P& p) { first(p).placed[0].height = 1000.0f; }, nullptr},
        {"position at infinity", [&](P& p) { first(p).placed[1].position.z = -inf; },
         named("Placed case 2 (Custom case): it stands at 0, 2, -inf m" + far)},
        {"rotation 1.001", [&](P& p) { first(p).placed[0].rotation = glm::quat(1.001f, 0, 0, 0); },
         named("Placed case 1 (Custom case): its rotation 0, 0, 0, 1.001 is not a unit quaternion")},
        {"rotation within tolerance", [&](P& p) { first(p).placed[0].rotation = glm::quat(1.00009f, 0, 0, 0); },
         nullptr},
        {"rotation NaN", [&](P& p) { first(p).placed[0].rotation.x = nan; },
         named("Placed case 1 (Custom case): its rotation nan, 0, 0, 1 is not a unit quaternion")},
        {"largest group", [&](P& p) { first(p).placed[0].group = std::numeric_limits<std::uint64_t>::max(); },
         named("Placed case 1 (Custom case): its group identifier 18446744073709551615 is kept back for new groups")},
        {"a case of a later pack is named with its pack",
         [&](P& p) {
             p.push_back(p[0]);
             p[1].name = "B";
             p[1].content.placed[1].position.y = 10000.5f;
         },
         named("Placed case 2 (Custom case) of pack \"B\": it stands at 0, 10000.5, 0 m" + far)},
        {"bar on a missing truck", [&](P& p) { first(p).bars[0].truck = 1; }, kBars},
        {"track 4", [&](P& p) { first(p).bars[0].track = 4; }, kBars},
        {"slot 265 of 13.58 m", [&](P& p) { first(p).bars[0].slot = 265; }, nullptr},
        {"slot 266 of 13.58 m", [&](P& p) { first(p).bars[0].slot = 266; }, kBars},
        {"slot 17 of a 1 m truck",
         [&](P& p) {
             first(p).trucks[0].length = 1.0f;
             first(p).bars[0].slot = 17;
         },
         nullptr},
        {"slot 18 of a 1 m truck",
         [&](P& p) {
             first(p).trucks[0].length = 1.0f;
             first(p).bars[0].slot = 18;
         },
         kBars},
        {"track 3 under a 2.2 m roof",
         [&](P& p) {
             // The upper tracks depend on the truck's height: track 3 is refused under 2.2 m and
             // accepted under 2.936 m. At the smallest height of 0.5 m, track 0 still fits and
             // track 1 does not.
             first(p).trucks[0].height = 2.2f;
             first(p).bars[0].track = 3;
         },
         kBars},
        {"track 3 under a 2.936 m roof", [&](P& p) { first(p).bars[0].track = 3; }, nullptr},
        {"track 0 in a 0.5 m truck", [&](P& p) { first(p).trucks[0].height = 0.5f; }, nullptr},
        {"track 1 in a 0.5 m truck",
         [&](P& p) {
             first(p).trucks[0].height = 0.5f;
             first(p).bars[0].track = 1;
         },
         kBars},
        {"rules of a later pack",
         [&](P& p) {
             p.push_back(p[0]);
             p[1].name = "B";
             p[1].content.bars[0].slot = 9999;
         },
         kBars},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto packs = base_packs();
        c.change(packs);
        const auto problem = document_store::validate_project(packs);
        // A null message stands for a valid list and must become an empty optional; building a
        // string from a null pointer would be undefined behaviour.
        EXPECT_EQ(problem, c.message ? document_store::MaybeError(c.message) : std::nullopt);
    }
}

TEST(DocumentStore, RefusedWritesLeaveTheFileAsItWas) {
    TempDir dir;
    const auto path = dir / "show.pack";
    ASSERT_EQ(write_new_file(path, base_packs()), std::nullopt);
    const auto before = file_bytes(path);

    // The fault sits in the third pack, so the list has to be checked as a whole before the first
    // row is touched. If packs were checked one at a time while writing, the earlier ones would
    // already have replaced their rows.
    auto invalid = sample_packs();
    invalid[2].content.trucks[0].length = 31.0f;
    EXPECT_EQ(document_store::save_document(path, invalid),
              "Project must contain trucks with finite coordinates and valid internal dimensions. Truck 1 "
              "(\"Lorry\") of pack \"Ünïcödé – B\": its inner length is 31 m; a truck's is 1 to 30 m.");
    EXPECT_EQ(file_bytes(path), before);

    // A version-7 file is left alone until it was reopened and migrated.
    const auto old = dir / "old.pack";
    // Builds the file from the schema steps of version 7, with a single truck that gives no size
    // or identity. Its content is of no matter here, because the version in the header alone must
    // stop the save.
    make_version_file(old, 7, "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0);");
    const auto old_before = file_bytes(old);
    EXPECT_EQ(document_store::save_document(old, sample_packs()), "Reopen this project to upgrade it before saving.");
    EXPECT_EQ(file_bytes(old), old_before);
}

TEST(DocumentStore, AFailedWriteIsRolledBack) {
    TempDir dir;
    const auto path = dir / "strict.pack";
    // Valid by every rule of the program, but this file refuses wide cases,
    // so the write fails half-way, after the old rows were deleted.
    exec_sql(path, reordered_schema("CHECK(width < 1.0)"));
    const auto packs = base_packs();
    // The first save shows that the extra CHECK does not disturb ordinary cases, and leaves known
    // content to return to after the failure.
    ASSERT_EQ(document_store::save_document(path, packs), std::nullopt);
    const auto before = file_bytes(path);

    auto wide = sample_packs();
    // A width of 1.5 m is well within the program's own limit of 1000 m but breaks this file's
    // limit of 1 m. The case is in the last pack, so rows of the earlier packs can already have
    // been inserted when SQLite refuses it.
    wide[2].content.placed[0].width = 1.5f;
    const auto problem = document_store::save_document(path, wide);
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem, "CHECK constraint failed: width < 1.0");
    // Comparing bytes is stricter than comparing packs: the rollback must restore the file itself,
    // not merely equal content. SQLite's own message is passed on unchanged.
    EXPECT_EQ(file_bytes(path), before);
    auto read = open_project(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), packs);
}

TEST(DocumentStore, ASaveThatWouldNotReadBackIsRefused) {
    TempDir dir;
    const auto path = dir / "numeric.pack";
    ASSERT_EQ(write_new_file(path, base_packs()), std::nullopt);
    // This file's truck names prefer numbers: "12" would be stored as 12.
    exec_sql(path,
             "PRAGMA writable_schema=ON;"
             "UPDATE sqlite_master SET sql=replace(sql, 'name TEXT NOT NULL', 'name NUMERIC NOT NULL')"
             " WHERE name='trucks';");
    // Taken after the schema edit, which needs a plain connection, as the program's own refuses to
    // write the schema table. The edit changes the declaration only; rows already stored keep
    // their values.
    const auto before = file_bytes(path);
    auto packs = base_packs();
    // A NUMERIC column turns the text "12" into the integer 12, which the reader refuses as a
    // name, so the save has to notice this before it commits. "Truck 12" does not look like a
    // number and stays text, so the same file accepts it: the stored values decide, not the
    // declaration alone.
    packs[0].content.trucks[0].name = "12";
    EXPECT_EQ(document_store::save_document(path, packs),
              "The project file does not keep the saved values: Cannot read project: Invalid value in trucks.name");
    EXPECT_EQ(file_bytes(path), before);
    packs[0].content.trucks[0].name = "Truck 12";
    EXPECT_EQ(document_store::save_document(path, packs), std::nullopt);
}

// Changes a column's declared type in a file, as another program's schema
// could declare it.
void redeclare(const std::filesystem::path& path, const std::string& table, const std::string& from,
               const std::string& to) {
    // The search text is matched anywhere in the table's SQL, and every match is replaced, so a
    // short column name can also hit the end of a longer one, as "x REAL" does in "rotation_x
    // REAL". If it matches nothing, the file stays as it was and the row tests an ordinary schema.
    // Neither text may hold a single quote.
    exec_sql(path, "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=replace(sql, '" + from + "', '" + to +
                       "') WHERE name='" + table + "';");
}

// A column declaration, the packs to save and the outcome. When table is null the schema stays as
// it is, and from and to are not used.
struct DeclaredTypeCase {
    const char* name;
    const char* table;  // whose column is declared otherwise; none to keep the schema
    const char* from;
    const char* to;
    std::function<void(std::vector<PackRecord>&)> change;  // what the saved packs hold
    std::string message;                                   // the save's error; empty when it succeeds
};

// Whatever a file's columns declare, a save either succeeds with a file
// that opens with exactly the saved packs, or fails and leaves it as it was.
TEST(DocumentStore, ASaveSucceedsOnlyWhenTheFileOpensWithTheSavedPacks) {
    const auto no_change = [](std::vector<PackRecord>&) {};
    // Gives the group column a text to convert: with an INTEGER declaration, "12" would be stored
    // as the number 12, and the reader accepts a group only as text.
    const auto grouped = [](std::vector<PackRecord>& packs) { packs[0].content.placed[0].group = 12; };
    const std::string refused = "The project file does not keep the saved values: Cannot read project: ";
    // SQLite derives a column's preference from parts of the type name. VARCHAR acts as text,
    // DOUBLE PRECISION as real and BIGINT as integer, so those names keep the values where the
    // usual type would, but VARCHAR for slots turns 10 into '10' and is refused. A column without
    // a type converts nothing. The last row keeps the schema and fails because the byte 0xFF
    // cannot occur in UTF-8.
    const std::vector<DeclaredTypeCase> cases = {
        {"group ids as integers", "cases", "group_id TEXT", "group_id INTEGER", grouped,
         refused + "Invalid value in cases.group_id"},
        {"positions as text", "cases", "x REAL NOT NULL", "x TEXT NOT NULL", no_change,
         refused + "Invalid value in cases.x"},
        {"flags as reals", "cases", "placed INTEGER NOT NULL", "placed REAL NOT NULL", no_change,
         refused + "Invalid value in cases.placed"},
        {"slots as text", "bars", "slot INTEGER NOT NULL", "slot VARCHAR(8) NOT NULL", no_change,
         refused + "Invalid value in bars.slot"},
        {"texts of another name", "trucks", "name TEXT NOT NULL", "name VARCHAR(40) NOT NULL", no_change, ""},
        {"reals of another name", "cases", "x REAL NOT NULL", "x DOUBLE PRECISION NOT NULL", no_change, ""},
        {"integers of another name", "cases", "placed INTEGER NOT NULL", "placed BIGINT NOT NULL", no_change, ""},
        {"reals as numbers", "cases", "width REAL NOT NULL", "width NUMERIC NOT NULL", no_change, ""},
        {"untyped texts", "cases", "category TEXT NOT NULL", "category NOT NULL", no_change, ""},
        {"a name that is no UTF-8", nullptr, "", "",
         [](std::vector<PackRecord>& packs) { packs[0].content.trucks[0].name = "Truck \xff"; },
         refused + "Invalid value in trucks.name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "show.pack";
        ASSERT_EQ(write_new_file(path, base_packs()), std::nullopt);
        if (c.table) redeclare(path, c.table, c.from, c.to);
        const auto before = file_bytes(path);
        auto packs = base_packs();
        c.change(packs);

        const auto problem = document_store::save_document(path, packs);
        // An empty expected message means success, since value_or() turns a missing error into an
        // empty string.
        EXPECT_EQ(problem.value_or(""), c.message);
        if (problem) {
            EXPECT_EQ(file_bytes(path), before);
        } else {
            auto read = open_project(path);
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read.value(), unselected(packs));
        }
    }
}

// Saving in place writes exactly the rows, value kinds included, that a
// new file of the same packs holds.
TEST(DocumentStore, ASaveInPlaceHoldsWhatANewFileOfTheSamePacksHolds) {
    TempDir dir;
    const auto in_place = dir / "in_place.pack";
    const auto fresh = dir / "fresh.pack";
    // The file starts with other, fewer rows than the sample, so anything the save left over or
    // numbered onward from them would show in the comparison.
    ASSERT_EQ(write_new_file(in_place, base_packs()), std::nullopt);
    const auto packs = sample_packs();
    ASSERT_EQ(document_store::save_document(in_place, packs), std::nullopt);
    ASSERT_EQ(write_new_file(fresh, packs), std::nullopt);
    // The dump gives the schema, the storage kind of each value and the rows in rowid order, so a
    // different insertion order or an integer in place of a real would show. The raw bytes would
    // not do for this, as page layout and change counters depend on a file's history.
    EXPECT_EQ(dump(in_place), dump(fresh));
}

// Counts the result rows that statements produce on every connection
// opened while it lives: how much of a file an operation reads.
class RowsRead {
public:
    // Registers install() with SQLite for the whole process, so it runs for every connection
    // opened from now on; connections already open are not counted. The cast is needed because
    // SQLite takes the entry point as a plain function without parameters.
    RowsRead() {
        rows_ = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install));
    }
    // Without this, connections opened by later tests would be traced as well. A connection opened
    // in the meantime keeps its trace until it is closed.
    ~RowsRead() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install)); }
    RowsRead(const RowsRead&) = delete;
    RowsRead& operator=(const RowsRead&) = delete;

    long count() const { return rows_; }
    void clear() { rows_ = 0; }

private:
    // Runs while a connection is being opened, with the signature that SQLite expects of an
    // extension. Any result other than SQLITE_OK would make the opening itself fail.
    static int install(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_ROW, &on_row, nullptr);
        return SQLITE_OK;
    }
    static int on_row(unsigned, void*, void*, void*) {
        ++rows_;
        return 0;
    }
    // Static because the trace is set up without a context pointer, so on_row() has no object to
    // reach. Two live counters would share this number, and it is not atomic, so use one at a time
    // and on one thread.
    static inline long rows_ = 0;
};

// Reading every row back costs as much again as writing them, so a save
// into a file whose columns keep what is written reads almost nothing,
// whether the program made the file new, migrated it or another program
// declared its columns in another order.
TEST(DocumentStore, ASaveIntoAFileThatKeepsTheValuesDoesNotReadTheRowsBack) {
    auto packs = base_packs();
    for (int i = 0; i < 1000; ++i) {
        auto c = case_::default_case_record();
        // Adds 500 placed cases (odd i) and 500 waiting ones (even i), with y running from -6 to
        // 3.99 m, well within the limits. Together with the three of the base pack there are 1003
        // cases, enough to tell a full read from a handful of queries.
        c.position = {0.0f, -6.0f + 0.01f * static_cast<float>(i), 0.0f};
        (i % 2 ? packs[0].content.placed : packs[0].content.waiting).push_back(c);
    }
    struct FileCase {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    const std::vector<FileCase> files = {
        {"new", [](const auto& path) { ASSERT_EQ(write_new_file(path, base_packs()), std::nullopt); }},
        {"migrated from version 1",
         [](const auto& path) {
             // The insert names no columns, so it must give a value for each of the five that the
             // trucks table has in version 1.
             make_version_file(path, 1, "INSERT INTO trucks VALUES (0,'Truck 1',0,0,0);");
             // Opening is what migrates the file to the current version; without it the save below
             // would be refused with the request to reopen the project.
             ASSERT_TRUE(open_project(path));
         }},
        {"columns reordered", [](const auto& path) { exec_sql(path, reordered_schema()); }},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const auto path = dir / "show.pack";
        f.make(path);
        // Created after the fixture is made, so that the rows read while making or migrating it
        // are not counted.
        RowsRead rows;
        ASSERT_EQ(document_store::save_document(path, packs), std::nullopt);
        // The bound leaves room for the save's own small queries, such as header and schema
        // checks, yet is far below the 1003 cases that reading back would return.
        EXPECT_LT(rows.count(), 100);
        rows.clear();
        auto read = open_project(path);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), unselected(packs));
        // Shows that the counter works: the same content read in full gives more than 1000 rows.
        // Without this check, a trace that was never installed would let the bound above pass with
        // a count of 0.
        EXPECT_GT(rows.count(), 1000);
    }
}

// Saves into a file that carries its own triggers on the very tables a save deletes from and
// inserts into. It then looks at the settings of the connection the program opens, which keep such
// schema code from running.
TEST(DocumentStore, CraftedSchemaRunsNothingOfItsOwn) {
    TempDir dir;
    const auto path = dir / "crafted.pack";
    ASSERT_EQ(write_new_file(path, base_packs()), std::nullopt);
    exec_sql(path,
             "CREATE TABLE loot (what TEXT);"
             "CREATE TRIGGER on_delete AFTER DELETE ON packs BEGIN INSERT INTO loot VALUES ('deleted'); END;"
             "CREATE TRIGGER on_insert AFTER INSERT ON cases BEGIN"
             " UPDATE cases SET category='tampered'; INSERT INTO loot VALUES ('inserted'); END;"
             "CREATE TEMP TABLE probe (x);");
    const auto packs = sample_packs();
    ASSERT_EQ(document_store::save_document(path, packs), std::nullopt);
    auto read = open_project(path);
    ASSERT_TRUE(read) << read.error();
    // Had the insert trigger run, every category would read "tampered". The empty loot table then
    // shows that the delete trigger did not run either, as that one leaves no trace in the packs.
    EXPECT_EQ(read.value(), unselected(packs));
    EXPECT_EQ(SQLite::Database(path).execAndGet("SELECT count(*) FROM loot").getInt(), 0);

    // The connection the program uses refuses schema surgery outright.
    auto db = document_store::open_document(path);
    ASSERT_TRUE(db);
    int defensive = -1;
    // Passing -1 asks for the current setting without changing it and writes it to the variable,
    // which starts at -1 so that an unanswered call cannot look like 1.
    sqlite3_db_config(db.value().getHandle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    EXPECT_EQ(defensive, 1);
    EXPECT_EQ(db.value().execAndGet("PRAGMA trusted_schema").getInt(), 0);
    // SQLite keeps foreign key enforcement per connection and not in the file, so it has to be
    // turned on at each opening.
    EXPECT_EQ(db.value().execAndGet("PRAGMA foreign_keys").getInt(), 1);
    // Used by one thread only, so it carries no lock of its own.
    EXPECT_EQ(sqlite3_db_mutex(db.value().getHandle()), nullptr);
    // In defensive mode SQLite does not honour writable_schema, so the UPDATE of the schema table
    // fails. The fixtures can make the same kind of edit because exec_sql() opens a plain
    // connection.
    EXPECT_THROW(db.value().exec("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='' WHERE name='packs';"),
                 SQLite::Exception);
}

TEST(DocumentStore, AViewInPlaceOfATableIsNotRead) {
    TempDir dir;
    const auto path = dir / "view.pack";
    ASSERT_EQ(write_new_file(path, base_packs()), std::nullopt);
    // The view returns the same rows under the old name, so a plain SELECT from packs would still
    // work. The file must be refused for what packs is, not for what it holds.
    exec_sql(path, "ALTER TABLE packs RENAME TO real_packs; CREATE VIEW packs AS SELECT * FROM real_packs;");
    const auto before = file_bytes(path);
    const auto message = load_message(path);
    // Only the mention of the table is required, so the wording may differ; the message is printed
    // if the check fails.
    EXPECT_NE(message.find("packs"), std::string::npos) << message;
    EXPECT_EQ(file_bytes(path), before);
}

// Checks both directions between a stored pack and the live scene: loading keeps the selection as
// given, while taking a snapshot clears it.
TEST(DocumentStore, ConversionsBetweenPackAndLiveDocument) {
    auto content = sample_packs()[0].content;
    const auto scene = document_store::snapshot_to_scene(content);
    // Starts from the default scene and replaces only what a pack holds, so any other field that
    // the conversion set differently would make the comparison fail.
    auto expected = case_::default_scene();
    expected.truck_set.trucks = content.trucks;
    expected.placed = content.placed;  // selection kept as given
    expected.waiting = content.waiting;
    expected.bars = content.bars;
    expected.truck_set.frame_request = 0;
    EXPECT_EQ(scene, expected);

    auto live = scene;
    // These fields belong to the session and must not reach the snapshot. The active pack is set
    // to the second entry, whose stored content differs, to show that the snapshot comes from the
    // scene's own trucks, cases and bars and not from the pack list.
    live.packs = sample_packs();
    live.active_pack = 1;
    live.selected_bars = {0, 2};
    live.truck_set.selected_truck = 1;
    live.truck_set.current_truck = 1;
    live.open_group = 1;
    live.pack_mode = true;
    // unselected() takes a list, so the content is wrapped in a nameless pack and taken out again.
    EXPECT_EQ(document_store::scene_to_snapshot(live), unselected({PackRecord{"", content}})[0].content);
}

}  // namespace document_store_test
