// Unicode white space, blank texts, trimming and ASCII case folding.
#include "base/text.hpp"

#include <algorithm>
#include <cstddef>

#include "base/utf8.hpp"

namespace text {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the white-space sequence `text` starts with, or 0.
std::size_t space_at_front(std::string_view text) {
    std::size_t i = 0;
    const auto cp = utf8::decode(text, i);
    return cp && is_white_space(*cp) ? i : 0;
}

// The length of the white-space sequence `text` ends with, or 0. A sequence
// is at most four bytes long, so the lead byte is among the last four.
std::size_t space_at_back(std::string_view text) {
    for (std::size_t length = 1; length <= std::min<std::size_t>(4, text.size()); ++length) {
        const std::size_t start = text.size() - length;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
        std::size_t i = start;
        const auto cp = utf8::decode(text, i);
        return cp && i == text.size() && is_white_space(*cp) ? length : 0;
    }
    return 0;
}

}  // namespace

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

bool blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto cp = utf8::decode(text, i);
        if (!cp || !is_white_space(*cp)) return false;
    }
    return true;
}

std::string_view trim_name(std::string_view text) {
    while (const std::size_t n = space_at_front(text)) text.remove_prefix(n);
    while (const std::size_t n = space_at_back(text)) text.remove_suffix(n);
    return text;
}

std::string_view trim_ascii_space(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string with_full_stop(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out.back() != '.') out += '.';
    return out;
}

std::string in_words(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) out += k + 1 == items.size() ? " and " : ", ";
        out += items[k];
    }
    return out;
}

}  // namespace text
