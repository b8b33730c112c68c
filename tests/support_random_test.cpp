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
#include <map>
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
    // have been accepted a few times. Each floor lies far below what sound
    // runs reach, since one that a sound run can miss fails for no fault.
    // The loads any edit may leave are held to a number per hundred trials.
    // An edit of a kind counted as tried is held to a share of those tried
    // (some kinds are tried only when the random load allows: a deck moved
    // with its bars 34 to 80 times in 1000 trials, about three in ten of
    // them accepted), and it must have been tried a number per hundred
    // trials, so that the edits keep being made.
    const auto in = [](const std::map<std::string, std::uint64_t>& counts, const char* kind) -> std::uint64_t {
        const auto it = counts.find(kind);
        return it == counts.end() ? 0 : it->second;
    };
    const std::uint64_t scale = count / 100;
    struct Loads {
        const char* kind;
        std::uint64_t per_hundred_trials;
    };
    const Loads loads[] = {
        {"load: bridge", 5}, {"load: lid", 5}, {"load: deck", 10}, {"load: bar+top", 3},
        {"group move", 5},   {"fill row", 1},  {"fill flood", 1},  {"carried over to other packs", 3},
    };
    for (const Loads& m : loads)
        EXPECT_GE(in(tally.accepted_kinds, m.kind), m.per_hundred_trials * scale) << m.kind << " accepted too seldom";
    struct Edits {
        const char* kind;
        std::uint64_t tried_per_hundred_trials;
        std::uint64_t accepted_per_hundred_tried;
    };
    const Edits edits[] = {
        {"deck with its bars", 1, 5}, {"size", 5, 25},   {"bar move", 5, 20},
        {"slot step", 2, 15},         {"prefab", 5, 40}, {"held", 5, 50},
    };
    for (const Edits& m : edits) {
        const std::uint64_t tried = in(tally.tried, m.kind);
        const std::uint64_t accepted = in(tally.accepted_kinds, m.kind);
        EXPECT_GE(tried, m.tried_per_hundred_trials * scale) << m.kind << " tried too seldom";
        EXPECT_GE(accepted, tried * m.accepted_per_hundred_tried / 100)
            << m.kind << " accepted too seldom: " << accepted << " of " << tried;
    }
}

}  // namespace support_random_test
