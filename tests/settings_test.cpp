// The settings file: reading rules, the exact serialized text, saving through
// a replaced file with retries, and the start-up helpers.
#include <gtest/gtest.h>

#include <functional>

#include "bare_gui.hpp"
#include "engine/gui.hpp"
#include "kit/units_ui.hpp"
#include "library/libraries.hpp"
#include "scene/view.hpp"
#include "ui/settings.hpp"

namespace settings_test {

using drawing::DrawingScale;
using drawing::PageSize;
using prefs_test::Scratch;
using prefs_test::slurp;
using prefs_test::write_file;
using settings::Settings;

// The expected text is compared byte for byte, so key order, spacing and digits all count. The
// floats are printed as the double they widen to: 0.15f becomes 0.15000000596046448. Changing a
// default in the settings means changing this text too, and the similar one spelled out in the
// test of the odd file.
constexpr const char* kDefaultText =
    R"j({"imperial":false,"labels":true,"library":"","page":"A3","scale":"Easy read (expanded)",)j"
    R"j("split":0.15000000596046448,"truck":[2.4719998836517334,13.579999923706055,2.936000108718872],)j"
    R"j("views":[false,true,true,false,false]})j";

// The stored fields only, so a row can state what it expects.
struct Stored {
    // The order of these fields must match the braces in stored(), which fills them by position.
    // The initial values are the defaults that a read falls back to.
    bool imperial = false;
    case_::TruckSize truck = case_::kDefaultTruckSize;
    std::string library;
    PageSize page = PageSize::A3;
    DrawingScale scale = DrawingScale::EasyRead;
    bool labels = true;
    float split = 0.15f;
    std::array<bool, 5> views = settings::kDefaultViews;
    // Floats are compared exactly, with no tolerance, so a row has to state the very float that a
    // read produces.
    bool operator==(const Stored&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show both sides of a failed
// comparison in readable form. The page and scale appear as enumerator numbers.
void PrintTo(const Stored& s, std::ostream* os) {
    *os << "{imperial " << s.imperial << ", truck " << s.truck.width << " " << s.truck.length << " " << s.truck.height
        << ", library '" << s.library << "', page " << int(s.page) << ", scale " << int(s.scale) << ", labels "
        << s.labels << ", split " << s.split << ", views";
    for (bool v : s.views) *os << " " << v;
    *os << "}";
}

// Leaves out the error, the path, the open flag and the saved text, so that two settings compare
// equal when their stored values do.
Stored stored(const Settings& s) {
    return {s.imperial, s.truck, s.library, s.page, s.scale, s.labels, s.split, s.views};
}

struct ReadCase {
    const char* name;
    std::string text;
    // Gets a Stored holding the defaults and changes only what the text should change. An empty
    // body therefore says that everything in the text was ignored or rejected.
    std::function<void(Stored&)> expect;  // changes from the defaults
    // True only where the text as a whole fails to parse. Valid JSON with a wrong kind or an
    // out-of-range value falls back to defaults silently.
    bool error = false;
};

// The rows pin how each field falls back by itself. The truck is taken whole or not at all:
// [2,31,2] has one bad number, and all three stay at their defaults. The views are instead taken
// slot by slot.
const std::vector<ReadCase> kReadCases = {
    {"empty object", "{}", [](Stored&) {}},
    {"every field",
     R"j({"imperial":true,"labels":false,"library":"Tour","page":"Legal","scale":"1:100",)j"
     R"j("split":1.25,"truck":[2.4,12,2.6],"views":[true,false,false,true,true]})j",
     [](Stored& s) {
         s.imperial = true;
         s.labels = false;
         s.library = "Tour";
         s.page = PageSize::Legal;
         s.scale = DrawingScale::OneTo100;
         s.split = 1.25f;
         s.truck = {2.4f, 12.0f, 2.6f};
         s.views = {true, false, false, true, true};
     }},
    {"wrong kinds",
     R"j({"imperial":"yes","labels":0,"library":5,"page":1,"scale":null,"split":"1","truck":{},"views":true})j",
     [](Stored&) {}},
    {"truck at its bounds", R"j({"truck":[0.5,1,0.5]})j",
     [](Stored& s) {
         // The limits are inclusive. Width and height may go down to 0.5 and length down to 1; the
         // next row does the same for the upper ends 5, 30 and 5.
         s.truck = {0.5f, 1.0f, 0.5f};
     }},
    {"truck at its upper bounds", R"j({"truck":[5,30,5]})j",
     [](Stored& s) {
         s.truck = {5.0f, 30.0f, 5.0f};
     }},
    {"truck length above 30: no partial repair", R"j({"truck":[2,31,2]})j", [](Stored&) {}},
    {"truck width below 0.5", R"j({"truck":[0.49,10,2]})j", [](Stored&) {}},
    {"truck of two numbers", R"j({"truck":[2,10]})j", [](Stored&) {}},
    {"truck of four numbers", R"j({"truck":[2,10,2,2]})j", [](Stored&) {}},
    {"truck element not a number", R"j({"truck":[2,"10",2]})j", [](Stored&) {}},
    {"truck beyond single precision", R"j({"truck":[1e300,10,2]})j", [](Stored&) {}},
    {"split 30 accepted", R"j({"split":30})j", [](Stored& s) { s.split = 30.0f; }},
    {"split 0 accepted", R"j({"split":0})j", [](Stored& s) { s.split = 0.0f; }},
    {"split above 30", R"j({"split":30.5})j", [](Stored&) {}},
    {"split negative", R"j({"split":-0.1})j", [](Stored&) {}},
    {"page in lower case", R"j({"page":"a4"})j", [](Stored&) {}},
    {"page Tabloid", R"j({"page":"Tabloid"})j", [](Stored& s) { s.page = PageSize::Tabloid; }},
    {"unknown scale", R"j({"scale":"1:75"})j", [](Stored&) {}},
    {"scale 1:50", R"j({"scale":"1:50"})j", [](Stored& s) { s.scale = DrawingScale::OneTo50; }},
    {"library kept untrimmed", R"j({"library":" Mine "})j", [](Stored& s) { s.library = " Mine "; }},
    {"views holding only true", R"j({"views":[true]})j",
     [](Stored& s) {
         // A short array replaces only the slots it has. Slot 0 becomes true and the other four
         // keep the defaults true, true, false, false.
         s.views = {true, true, true, false, false};
     }},
    {"views with a number", R"j({"views":[1,false]})j",
     [](Stored& s) {
         // The number 1 is not a boolean, so slot 0 keeps its default false. The false after it
         // still lands in slot 1, so a bad element does not shift or stop the ones behind it.
         s.views = {false, false, true, false, false};
     }},
    {"views longer than five", R"j({"views":[true,false,false,true,true,false,7]})j",
     [](Stored& s) {
         // Elements past the fifth are ignored whatever their kind, so neither the sixth value nor
         // the 7 spoils the first five.
         s.views = {true, false, false, true, true};
     }},
    {"extra keys ignored", R"j({"imperial":true,"zoom":3,"open":true,"section":"Export"})j",
     [](Stored& s) { s.imperial = true; }},
    {"top level array", "[1,2,3]", [](Stored&) {}},
    {"top level string", R"j("imperial")j", [](Stored&) {}},
    {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), [](Stored&) {}},
    {"deeply nested field", R"j({"views":)j" + std::string(100000, '[') + std::string(100000, ']') + "}",
     [](Stored&) {}},
    {"empty text", "", [](Stored&) {}, true},
    {"syntax error", R"j({"imperial":tru})j", [](Stored&) {}, true},
    {"trailing comma", R"j({"imperial":true,})j", [](Stored&) {}, true},
    {"number out of range", R"j({"split":1e400})j", [](Stored&) {}, true},
};

// Each row's text is parsed and compared with the defaults as edited by that row. The trace names
// the row when an expectation fails.
TEST(SettingsRead, EachFieldIsTakenOnItsOwn) {
    for (const auto& c : kReadCases) {
        SCOPED_TRACE(c.name);
        const Settings s = settings::parse_settings(c.text);
        Stored want;
        c.expect(want);
        EXPECT_EQ(stored(s), want);
        if (c.error) {
            ASSERT_TRUE(s.error.has_value());
            // A result of 0 from rfind with start 0 means the message begins with this prefix. The
            // next check only asks that some reason follows, so the parser's wording is not
            // pinned.
            EXPECT_EQ(s.error->rfind("Could not read settings: ", 0), 0u) << *s.error;
            EXPECT_GT(s.error->size(), std::string("Could not read settings: ").size());
        } else {
            // The streamed operand is evaluated only when the expectation fails, and then the
            // error has a value, so the dereference is valid.
            EXPECT_FALSE(s.error.has_value()) << *s.error;
        }
        // What was read is what a save would compare against.
        EXPECT_EQ(s.saved_text, settings::serialize_settings(s));
        // The rows include a text with "open":true, which must not bring the window state back.
        EXPECT_FALSE(s.open);
    }
}

TEST(SettingsSerialize, DefaultsAreOneCompactLineWithWidenedFloats) {
    EXPECT_EQ(settings::serialize_settings(Settings{}), kDefaultText);
}

TEST(SettingsSerialize, ReadsBackExactlyAndWritesNullForNonFinite) {
    Settings s;
    // The last two values are the floats just below the limits 30 and 5. Writing too few digits
    // would round them up to the limit and the comparison would fail.
    s.truck = {2.4f * 1.1f, 29.999998f, 4.9999995f};
    s.split = 1.0f / 3.0f;
    s.library = "Ünïcode \"quoted\"";
    s.page = PageSize::Letter;
    const Settings back = settings::parse_settings(settings::serialize_settings(s));
    EXPECT_EQ(stored(back), stored(s));

    // JSON has no notation for infinity or NaN, so both must be written as null for the text to
    // stay parseable.
    s.truck.length = std::numeric_limits<float>::infinity();
    s.split = std::numeric_limits<float>::quiet_NaN();
    const std::string text = settings::serialize_settings(s);
    EXPECT_NE(text.find(R"j("split":null)j"), std::string::npos) << text;
    // With commas on both sides this can only match the middle element of the truck, its length.
    // The null for the split follows a colon.
    EXPECT_NE(text.find(R"j(,null,)j"), std::string::npos) << text;
}

// ---- the file

struct Files {
    // Must stay the first member: the two paths below are initialized from it, in declaration
    // order. Neither path is created here, which lets a test check that nothing was written.
    Scratch scratch;
    std::filesystem::path roaming = scratch.path() / "roaming";
    std::filesystem::path file = roaming / "Haulvane" / "settings.json";
};

TEST(SettingsFile, MissingFolderOrFileGivesDefaultsWithoutError) {
    Files f;
    Settings s = settings::load_settings(f.roaming);
    EXPECT_EQ(stored(s), Stored{});
    EXPECT_FALSE(s.error);
    // The path is set even when there is no file yet, so a later save knows where to write.
    EXPECT_EQ(s.path, f.file);

    Settings none = settings::load_settings(std::nullopt);
    EXPECT_FALSE(none.error);
    EXPECT_FALSE(none.path);
    EXPECT_EQ(none.saved_text, kDefaultText);
}

TEST(SettingsFile, UnreadableFileGivesDefaultsAndTheReason) {
    {
        Files f;
        // Opening or reading a folder as a file fails with the system's own reason, which the
        // message below quotes in its POSIX wording.
        std::filesystem::create_directories(f.file);  // a folder where the file should be
        Settings s = settings::load_settings(f.roaming);
        EXPECT_EQ(s.error, "Could not read settings: Is a directory");
        EXPECT_EQ(stored(s), Stored{});
    }
    {
        Files f;
        // The byte 0xff never occurs in valid UTF-8, so the text is rejected as a whole and the
        // library name stays at its default.
        write_file(f.file, "{\"library\":\"\xff\"}");
        Settings s = settings::load_settings(f.roaming);
        ASSERT_TRUE(s.error);
        EXPECT_EQ(s.error->rfind("Could not read settings: ", 0), 0u);
        EXPECT_EQ(s.library, "");
    }
}

TEST(SettingsFile, OddFileIsNotRewrittenUntilASettingChanges) {
    Files f;
    const std::string odd = R"j({ "imperial": true, "truck": [2, 31, 2], "zoom": 3 })j";
    write_file(f.file, odd);
    Settings s = settings::load_settings(f.roaming);
    ASSERT_TRUE(s.imperial);
    view::ViewSettings v;
    engine::GuiState gui;

    // Saving compares the serialized settings with saved_text, not with the file. As saved_text
    // was built from what was read, the odd spacing, the bad truck and the unknown key do not
    // count as a change.
    for (int frame = 0; frame < 3; ++frame) settings::save_settings(gui, s, v);
    EXPECT_EQ(slurp(f.file), odd);
    EXPECT_FALSE(s.error);

    // One changed view setting rewrites the whole file: the default truck takes the place of the
    // rejected one and the unknown key is gone.
    v.wireframe = true;
    settings::save_settings(gui, s, v);
    const std::string want =
        R"j({"imperial":true,"labels":true,"library":"","page":"A3","scale":"Easy read (expanded)",)j"
        R"j("split":0.15000000596046448,"truck":[2.4719998836517334,13.579999923706055,2.936000108718872],)j"
        R"j("views":[false,true,true,true,false]})j";
    EXPECT_EQ(slurp(f.file), want);
    EXPECT_EQ(s.saved_text, want);
    // Saving also copies the view settings back into the stored flags; wireframe is slot 3.
    EXPECT_EQ(s.views[3], true);
}

TEST(SettingsFile, FirstChangeCreatesFolderAndFileAndLeavesNoTemporary) {
    Files f;
    Settings s = settings::load_settings(f.roaming);
    view::ViewSettings v;
    engine::GuiState gui;
    settings::save_settings(gui, s, v);
    EXPECT_FALSE(std::filesystem::exists(f.roaming)) << "nothing is written without a change";

    s.imperial = true;
    settings::save_settings(gui, s, v);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(slurp(f.file), s.saved_text);
    // Listing the folder shows that the temporary file used for the replacement does not stay
    // behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(f.file.parent_path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});

    Settings again = settings::load_settings(f.roaming);
    EXPECT_EQ(stored(again), stored(s));
}

TEST(SettingsFile, FailedWriteKeepsTheErrorAndRetriesUntilItSucceeds) {
    Files f;
    // The product folder cannot be made while a plain file holds its name
    // (running as root, permissions would not stop the write).
    write_file(f.roaming / "Haulvane", "in the way");
    Settings s = settings::load_settings(f.roaming);
    const std::string before = s.saved_text;
    view::ViewSettings v;
    engine::GuiState gui;
    v.grid_lines = false;

    settings::save_settings(gui, s, v);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->rfind("Could not save settings: ", 0), 0u) << *s.error;
    // The saved text must not advance on a failure. Because it still differs from the current
    // settings, the next call tries the write again.
    EXPECT_EQ(s.saved_text, before);
    settings::save_settings(gui, s, v);
    EXPECT_TRUE(s.error);

    // With the obstacle gone, the same call succeeds without any new change to the settings, and
    // it clears the error.
    std::filesystem::remove(f.roaming / "Haulvane");
    settings::save_settings(gui, s, v);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(slurp(f.file), s.saved_text);
    EXPECT_NE(s.saved_text, before);
}

TEST(SettingsFile, FailedReplaceLeavesTheTargetAsItWas) {
    Files f;
    write_file(f.file, "{}");
    Settings s = settings::load_settings(f.roaming);
    // The folder is put in place only after loading, so the load itself succeeds and just the
    // final replacement fails.
    std::filesystem::remove(f.file);
    std::filesystem::create_directories(f.file / "child");  // a non-empty folder cannot be replaced by a file
    view::ViewSettings v;
    engine::GuiState gui;
    v.case_names = true;
    settings::save_settings(gui, s, v);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->rfind("Could not save settings: ", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(f.file / "child"));
}

TEST(SettingsFile, NoRoamingFolderWhenSaving) {
    Settings s = settings::load_settings(std::nullopt);
    // A change is needed here, since a save without one does not attempt to write.
    s.labels = false;
    view::ViewSettings v;
    engine::GuiState gui;
    settings::save_settings(gui, s, v);
    EXPECT_EQ(s.error, "Could not save settings: Preferences directory unavailable");
}

TEST(SettingsFile, SavingPublishesTheImperialFlag) {
    Settings s = settings::load_settings(std::nullopt);
    view::ViewSettings v;
    engine::GuiState gui;
    EXPECT_FALSE(units::imperial_flag(gui));
    s.imperial = true;
    // There is no folder to write to in this test, yet the flag must still reach the interface
    // state, in both directions.
    settings::save_settings(gui, s, v);
    EXPECT_TRUE(units::imperial_flag(gui));
    s.imperial = false;
    settings::save_settings(gui, s, v);
    EXPECT_FALSE(units::imperial_flag(gui));
}

// ---- start-up helpers

TEST(SettingsDefaults, DefaultTruckChangesOnlyTheFirstTrucksSize) {
    Settings s;
    s.truck = {2.4f, 12.0f, 2.6f};
    case_::CaseScene scene = case_::default_scene();
    // Appending a vector's own element is allowed by the standard, even when the vector has to
    // reallocate.
    scene.truck_set.trucks.push_back(scene.truck_set.trucks.front());
    const auto before = scene.truck_set.trucks;
    settings::apply_default_truck(s, scene);
    // Starts from a full copy of the first truck, so the comparison also catches a change to any
    // field other than the three sizes.
    auto want = before.front();
    want.width = 2.4f;
    want.length = 12.0f;
    want.height = 2.6f;
    EXPECT_EQ(scene.truck_set.trucks.front(), want);
    EXPECT_EQ(scene.truck_set.trucks.back(), before.back());
}

TEST(SettingsDefaults, DefaultLibraryByExactName) {
    struct Case {
        std::string name;
        std::vector<std::string> libraries;
        std::size_t current_before;
        std::size_t current_after;
    };
    // Names must match exactly, including case and trailing spaces, so "B " does not find "B".
    // With no libraries at all, an index of 3 is still reset to 0.
    const std::vector<Case> cases = {
        {"", {"A", "B"}, 1, 1},        // "Last used": unchanged
        {"B", {"A", "B", "B"}, 0, 1},  // the first match
        {"b", {"A", "B"}, 1, 0},       // no match: the first library
        {"B ", {"A", "B"}, 1, 0},     {"Z", {}, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.library = c.name;
        libraries::Libraries libs;
        for (const auto& n : c.libraries) libs.libraries.push_back({n, {}, {}});
        libs.current = c.current_before;
        settings::select_default_library(s, libs);
        EXPECT_EQ(libs.current, c.current_after);
    }
}

}  // namespace settings_test
