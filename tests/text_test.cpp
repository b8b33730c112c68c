// The shared text rules: which texts are blank, what trimming takes off, and
// names compared with the ASCII letters folded. Every module that checks or
// cleans a name relies on these, so the malformed and overlong cases matter
// as much as the plain ones.
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "base/text.hpp"

namespace text_test {

struct TextCase {
    std::string_view text;
    bool blank;
    std::string_view trimmed;
};

TEST(Text, BlankAndTrimTakeOnlyWellFormedWhiteSpace) {
    const TextCase cases[] = {
        {"", true, ""},
        {" \t\r\n\v\f", true, ""},
        {"\xC2\x85\xC2\xA0\xE1\x9A\x80", true, ""},                      // next line, no-break, Ogham
        {"\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9", true, ""},  // en quad, hair space, separators
        {"\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80", true, ""},              // narrow, mathematical, ideographic
        {"\xE2\x80\x83 A B\xE2\x81\x9F", false, "A B"},
        {" \t\r\n ", true, ""},
        {"\xE2\x80\x8B", false, "\xE2\x80\x8B"},  // zero width space is not white space
        {"\xE2\x80\x8Bx ", false, "\xE2\x80\x8Bx"},
        {"\xC0\xA0", false, "\xC0\xA0"},     // an overlong space is not a space
        {" \xFF ", false, "\xFF"},           // nor is a byte that starts no sequence
        {"\xA0", false, "\xA0"},             // a lone continuation byte
        {" a\xE2\x80", false, "a\xE2\x80"},  // a cut sequence at the end stays
        {"\x80\x80\x80\x80 ", false, "\x80\x80\x80\x80"},
        {"Stage left", false, "Stage left"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(text::blank(c.text), c.blank) << c.text;
        EXPECT_EQ(text::trim_name(c.text), c.trimmed) << c.text;
    }
    EXPECT_TRUE(text::is_white_space(U'\u3000'));
    EXPECT_FALSE(text::is_white_space(U'\u200B'));
    EXPECT_FALSE(text::is_white_space(U'\u180E'));  // no longer white space since Unicode 6.3
}

// Paths keep every byte but the ASCII white space typed around them.
TEST(Text, AsciiTrimLeavesOtherWhiteSpaceInPlace) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  /tmp/a b.pdf\n", "/tmp/a b.pdf"},
        {"\xC2\xA0x.pdf\xC2\xA0", "\xC2\xA0x.pdf\xC2\xA0"},  // no-break space belongs to the name
        {" \xFF ", "\xFF"},
    };
    for (const auto& [input, trimmed] : cases) EXPECT_EQ(text::trim_ascii_space(input), trimmed) << input;
}

TEST(Text, NamesAreEqualWithOnlyTheAsciiLettersFolded) {
    EXPECT_TRUE(text::equal_ignoring_ascii_case("Stage LEFT", "stage left"));
    EXPECT_TRUE(text::equal_ignoring_ascii_case("", ""));
    EXPECT_FALSE(text::equal_ignoring_ascii_case("Stage", "Stage "));
    EXPECT_FALSE(text::equal_ignoring_ascii_case("\xC3\x84", "\xC3\xA4"));  // Ä is not ä
    EXPECT_FALSE(text::equal_ignoring_ascii_case("[", "{"));                // nor [ the folded {
    EXPECT_FALSE(text::equal_ignoring_ascii_case("@", "`"));
}

}  // namespace text_test
