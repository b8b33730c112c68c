// The text seeds of the fuzz targets are written by fuzz/make_corpus.sh;
// each must still read the way its name says, or the fuzzer starts from
// inputs that stop at the first byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/file_io.hpp"
#include "inventory/inventory_csv.hpp"
#include "kit/theme.hpp"
#include "library/catalogue.hpp"
#include "library/libraries.hpp"
#include "ui/settings.hpp"

namespace fuzz_seeds_test {

// Feeds the text seeds and the database seeds to the readers they are meant for and checks what
// comes out. Each text goes straight from seed() into its parser, while a database is first
// written to a temporary copy that the loader can open. A seed that cannot be read is reported
// with its path but does not stop the test: seed() then hands on an empty string, so a parser
// check may fail as well.
std::string seed(const std::string& target, const std::string& name) {
    const auto path = std::filesystem::path(HAULVANE_SOURCE_DIR) / "fuzz" / "corpus" / target / name;
    const auto bytes = file_io::read_file(path);
    EXPECT_TRUE(bytes) << path;
    return bytes.value_or(std::string());
}

TEST(FuzzSeeds, TextSeedsReadAsTheirNamesSay) {
    for (const char* name : {"starter.csv", "legacy.csv", "quoted.csv"}) {
        const auto parsed = catalogue::parse_case_csv(seed("case_csv", name), false);
        // The message dereferences the error, which is fine because gtest evaluates the streamed
        // part only when the check fails, that is, when an error is present.
        EXPECT_FALSE(parsed.error) << name << ": " << *parsed.error;
        EXPECT_FALSE(parsed.cases.empty()) << name;
    }
    EXPECT_TRUE(catalogue::parse_case_csv(seed("case_csv", "broken.csv"), false).error);
    for (const char* name : {"starter.csv", "quoted.csv"}) {
        const auto parsed = catalogue::parse_case_csv(seed("library_import", name), true);
        EXPECT_FALSE(parsed.error) << name << ": " << *parsed.error;
        EXPECT_FALSE(parsed.cases.empty()) << name;
    }

    for (const char* name : {"export.csv", "no_quantity.csv"}) {
        const auto rows = inventory_csv::import_rows(seed("inventory_csv", name));
        EXPECT_TRUE(rows.value) << name << ": " << rows.error;
    }
    EXPECT_FALSE(inventory_csv::import_rows(seed("inventory_csv", "bad_quantity.csv")).value);

    EXPECT_FALSE(settings::parse_settings(seed("settings", "defaults.json")).error);
    const auto odd = settings::parse_settings(seed("settings", "odd.json"));
    EXPECT_FALSE(odd.error);
    // Not failing is not enough here: the value must also arrive.
    EXPECT_TRUE(odd.imperial);
    EXPECT_TRUE(settings::parse_settings(seed("settings", "broken.json")).error);

    EXPECT_EQ(theme::parse_theme_text(seed("theme", "light")), theme::ThemeMode::Light);
    EXPECT_EQ(theme::parse_theme_text(seed("theme", "dark")), theme::ThemeMode::Dark);
    EXPECT_EQ(theme::parse_theme_text(seed("theme", "system")), theme::ThemeMode::System);
    // The seed named "other" gives System without an error, the same mode as "system".
    EXPECT_EQ(theme::parse_theme_text(seed("theme", "other")), theme::ThemeMode::System);
}

// The database seeds load as they are (from a copy: loading may write).
TEST(FuzzSeeds, DatabaseSeedsLoad) {
    for (const char* name : {"plain.sqlite3", "prefab.sqlite3"}) {
        const auto copy = std::filesystem::path(::testing::TempDir()) / (std::string("seed-") + name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the loader opens the copy.
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << seed("app_database", name);
        const auto libs = libraries::load_libraries_at_start(copy);
        EXPECT_TRUE(libs.database_available) << name << ": " << libs.error.value_or("");
        // An ASSERT, because the next line indexes the second library.
        ASSERT_EQ(libs.libraries.size(), 2u) << name;
        EXPECT_EQ(libs.libraries[1].name, "Tour");
        EXPECT_EQ(libs.current, 1u);
        std::filesystem::remove(copy);
    }
}

}  // namespace fuzz_seeds_test
