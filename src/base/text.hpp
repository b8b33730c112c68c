// Small text rules shared by every module that reads names typed by the
// user or stored in files: Unicode white space, blank texts, trimming and
// names compared with the ASCII letters folded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text {

// Unicode White_Space: the ASCII tab to carriage return and space, next
// line, no-break space, Ogham space mark, U+2000 to U+200A, the line and
// paragraph separators, narrow no-break space, medium mathematical space and
// ideographic space.
bool is_white_space(char32_t cp);

// Empty, or white space only. A byte that starts no well-formed UTF-8
// sequence is not white space.
bool blank(std::string_view text);

// `text` without white space at either end. Only whole, well-formed
// sequences of white space are taken off.
std::string_view trim_name(std::string_view text);

// Whether two names are one: the same length and the same bytes once the
// letters A-Z and a-z are taken as equal.
// `text` without the ASCII white space (space, tab, line feed, carriage
// return, form feed, vertical tab) at either end; other bytes, no-break space
// included, stay. For file paths, where only what a user types by mistake is
// taken off.
std::string_view trim_ascii_space(std::string_view text);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// `text` ending in a full stop: one is added unless it ends in one already
// (or is empty).
// For a message of another library's (SQLite's) followed by a sentence.
std::string with_full_stop(std::string_view text);

// The items as a message lists them: "a", "a and b", "a, b and c".
std::string in_words(const std::vector<std::string>& items);

}  // namespace text
