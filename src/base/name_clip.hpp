// Names as they are laid out for the user: truck, pack, case and library
// names can be of any length (a file or a CSV from outside sets them), but
// no place shows more than a line of one. Every place that lays a name out
// takes it through `shown` first, so the cost of laying it out, and of
// painting it in a frame, does not grow with the name's length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace name_clip {

// Far more than any menu, pane, label or drawing has room for.
inline constexpr std::size_t kShownCharacters = 80;

// `name` when it has at most `limit` characters; else its first `limit`
// characters followed by `ellipsis`. A byte that is not part of a UTF-8
// sequence counts as one character. The work is bounded by `limit`.
std::string shown(std::string_view name, std::size_t limit = kShownCharacters, std::string_view ellipsis = "\u2026");

// A text field holds at most this many characters of a name: a longer name
// is edited from its beginning, and an edit keeps what the field shows.
inline constexpr std::size_t kEditableCharacters = 1024;

// The first `limit` characters of `name` (all of it when shorter), cut at a
// character boundary. The work is bounded by `limit`.
std::string_view editable(std::string_view name, std::size_t limit = kEditableCharacters);

}  // namespace name_clip
