// Strict UTF-8 decoding.
#include "base/utf8.hpp"

namespace utf8 {

// Decodes one sequence at a time; the other functions here are built on it, so a single set of
// rules decides what is well formed. The index moves only on success: callers take a length from
// its advance, and must step on themselves after a failure.
std::optional<char32_t> decode(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (i >= text.size()) return std::nullopt;
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Tested before the continuation bytes are read, so a sequence cut off by the end of the text
    // is not read past it.
    if (text.size() - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += length;
    return cp;
}

std::size_t sequence_length(std::string_view text, std::size_t i) {
    const std::size_t start = i;
    return decode(text, i) ? i - start : 0;
}

bool valid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!decode(text, i)) return false;
    }
    return true;
}

std::string lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        if (decode(text, i)) {
            out.append(text.substr(start, i - start));
        } else {
            out += "\xEF\xBF\xBD";
            // One byte only: E2 82 41 gives two replacement characters, then "A".
            ++i;
        }
    }
    return out;
}

}  // namespace utf8
