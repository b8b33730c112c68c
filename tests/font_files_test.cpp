// Font files found by family through fontconfig.
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/fonts.hpp"

TEST(FontFiles, FamiliesAreFoundByNameAndAMissingOneIsNotReplaced) {
    const auto sans = engine::find_font_file(engine::kProportionalFamily);
    const auto mono = engine::find_font_file(engine::kMonospaceFamily);
    ASSERT_TRUE(sans && mono);
    EXPECT_EQ(std::filesystem::path(*sans).filename(), "DejaVuSans.ttf");
    EXPECT_EQ(std::filesystem::path(*mono).filename(), "DejaVuSansMono.ttf");
    EXPECT_EQ(engine::find_font_file("dejavu sans"), sans) << "family names ignore letter case";
    // fontconfig would offer its nearest font for any name; that is not the family asked for.
    EXPECT_EQ(engine::find_font_file("No Such Family 7f3a"), std::nullopt);
    EXPECT_EQ(engine::missing_font_family(), std::nullopt);
}
