// What a randomised test reads from its environment (a seed, a count), and
// whether it runs under the address sanitizer, which makes it several times
// slower, so that it runs fewer trials there.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace harness {

// A whole number from the environment variable `name`; none when unset or empty.
inline std::optional<std::uint64_t> from_environment(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    return std::strtoull(text, nullptr, 10);
}

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace harness
