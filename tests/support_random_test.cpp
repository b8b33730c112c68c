// Random sound loads and random edits through the real main UI pass: after
// every edit the document accepted, every case of every pack must stand by
// a judge written apart from the program's support rule, and nothing may
// overlap, leave its truck or cross a beam; a move held where it began may
// not be refused, and one held still then placed or cancelled leaves the
// load as it was. The loads accepted are counted by kind, so that a rule
// refusing everything fails too.
//
// A failure prints the seed and trial; HAULVANE_SUPPORT_SEED and
// HAULVANE_SUPPORT_TRIAL run that trial alone, HAULVANE_SUPPORT_TRIALS sets
// how many trials run (bench/support_random_bench.cpp runs many more) and
// HAULVANE_SUPPORT_SHOW how many faults are shown in full (10).
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/environment.hpp"
#include "support/harness.hpp"
#include "support/support_trials.hpp"

namespace support_random_test {

using harness::from_environment;
using harness::kSanitized;

constexpr std::uint64_t kDefaultSeed = 20261217;

TEST(SupportRandom, EveryAcceptedEditLeavesEveryCaseStanding) {
    const std::uint64_t seed = from_environment("HAULVANE_SUPPORT_SEED").value_or(kDefaultSeed);
    const std::optional<std::uint64_t> only = from_environment("HAULVANE_SUPPORT_TRIAL");
    const std::uint64_t count = from_environment("HAULVANE_SUPPORT_TRIALS").value_or(kSanitized ? 200 : 1000);

    harness::Harness h;
    support_trials::Trials trials(h);
    const auto start = std::chrono::steady_clock::now();
    if (only) {
        trials.run(seed, *only);
    } else {
        for (std::uint64_t t = 0; t < count; ++t) trials.run(seed, t);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const support_trials::Tally& tally = trials.tally();
    std::cout << "seed " << seed << ", " << seconds << " s\n" << support_trials::describe(tally);

    const std::uint64_t shown = from_environment("HAULVANE_SUPPORT_SHOW").value_or(10);
    EXPECT_TRUE(trials.failures().empty()) << support_trials::describe(trials.failures(), shown);
    if (only) return;

    // A rule that refuses every load of a kind fails here: each kind must
    // have been accepted a few times.
    const auto accepted = [&](const char* kind) {
        const auto it = tally.accepted_kinds.find(kind);
        return it == tally.accepted_kinds.end() ? 0u : it->second;
    };
    const std::uint64_t scale = count / 100;
    struct Minimum {
        const char* kind;
        std::uint64_t per_hundred;
    };
    const Minimum minimums[] = {
        {"load: bridge", 5},
        {"load: lid", 5},
        {"load: deck", 10},
        {"load: bar+top", 3},
        {"deck with its bars", 1},
        {"group move", 5},
        {"fill row", 1},
        {"fill flood", 1},
        {"carried over to other packs", 3},
        {"size", 5},
        {"bar move", 5},
        {"slot step", 2},
        {"prefab", 5},
        {"held", 5},
    };
    for (const Minimum& m : minimums)
        EXPECT_GE(accepted(m.kind), m.per_hundred * scale) << m.kind << " accepted too seldom";
}

}  // namespace support_random_test
