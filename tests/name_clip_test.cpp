// Names clipped for display and for their text field: what is kept, where
// the cut falls in multi-byte text, and that a huge name costs its limit.
#include <gtest/gtest.h>

#include <string>

#include "base/name_clip.hpp"

namespace name_clip_test {

TEST(NameClip, ShownKeepsWhatFitsAndMarksTheCut) {
    struct Row {
        const char* what;
        std::string name;
        std::size_t limit;
        std::string shown, editable;
    };
    const std::string e = "\u00e9";  // two bytes, one character
    const Row rows[] = {
        {"empty", "", 3, "", ""},
        {"shorter", "ab", 3, "ab", "ab"},
        {"exactly the limit", "abc", 3, "abc", "abc"},
        {"one more", "abcd", 3, "abc\u2026", "abc"},
        {"multi-byte characters count once", e + e + e + e, 3, e + e + e + "\u2026", e + e + e},
        {"the cut never splits a character", "ab" + e + "d", 3, "ab" + e + "\u2026", "ab" + e},
        {"a stray byte is a character",
         "a\xff\xfe"
         "bc",
         3, "a\xff\xfe\u2026", "a\xff\xfe"},
        {"limit zero", "a", 0, "\u2026", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(name_clip::shown(row.name, row.limit), row.shown) << row.what;
        EXPECT_EQ(name_clip::editable(row.name, row.limit), row.editable) << row.what;
    }
    EXPECT_EQ(name_clip::shown("abcd", 3, "..."), "abc...");
}

TEST(NameClip, AHugeNameIsCutToTheLimit) {
    const std::string huge(1 << 20, 'W');
    EXPECT_EQ(name_clip::shown(huge), std::string(name_clip::kShownCharacters, 'W') + "\u2026");
    EXPECT_EQ(name_clip::editable(huge).size(), name_clip::kEditableCharacters);
}

}  // namespace name_clip_test
