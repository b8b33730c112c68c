// Strict UTF-8 for the texts that come from outside (files, paths, CSV
// fields): no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {

// Decodes the sequence at `i` and moves `i` past it; none (and `i` kept)
// when no well-formed sequence starts there.
std::optional<char32_t> decode(std::string_view text, std::size_t& i);
// The length of the well-formed sequence at `i`, or 0.
std::size_t sequence_length(std::string_view text, std::size_t i);
bool valid(std::string_view text);
// `text` with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view text);

}  // namespace utf8
