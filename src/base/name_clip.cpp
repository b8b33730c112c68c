// Clipping names for display.
#include "base/name_clip.hpp"

#include <optional>

namespace name_clip {

namespace {

// The byte length of the first `limit` characters of `text`, or none when it
// has no more than `limit` characters.
std::optional<std::size_t> cut(std::string_view text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == limit) return i;
        ++characters;
    }
    return std::nullopt;
}

}  // namespace

std::string shown(std::string_view name, std::size_t limit, std::string_view ellipsis) {
    const auto end = cut(name, limit);
    return end ? std::string(name.substr(0, *end)).append(ellipsis) : std::string(name);
}

std::string_view editable(std::string_view name, std::size_t limit) {
    const auto end = cut(name, limit);
    return end ? name.substr(0, *end) : name;
}

}  // namespace name_clip
