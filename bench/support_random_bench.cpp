// Many more of the randomised support trials than the suite runs
// (tests/support_random_test.cpp): random sound loads and random edits
// through the main pass, each accepted edit judged by support_judge. One
// iteration is one trial; the counters give the trials a second, the
// accepted edits and the faults found, and the faults and the tally of
// accepted loads are printed at the end. 5,000 trials (about twenty
// seconds); the seed is taken from HAULVANE_SUPPORT_SEED (default: one of
// its own, other than the suite's).
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include <benchmark/benchmark.h>

#include "support/harness.hpp"
#include "support/support_trials.hpp"

namespace {

std::uint64_t bench_seed() {
    const char* text = std::getenv("HAULVANE_SUPPORT_SEED");
    return text && *text ? std::strtoull(text, nullptr, 10) : 4242;
}

void BM_SupportTrials(benchmark::State& state) {
    harness::Harness h;
    support_trials::Trials trials(h);
    const std::uint64_t seed = bench_seed();
    std::uint64_t trial = 0;
    for (auto _ : state) trials.run(seed, trial++);
    const support_trials::Tally& tally = trials.tally();
    state.counters["trials"] = benchmark::Counter(static_cast<double>(tally.trials), benchmark::Counter::kIsRate);
    state.counters["accepted"] = static_cast<double>(tally.accepted);
    state.counters["faults"] = static_cast<double>(trials.failures().size());
    std::cerr << "seed " << seed << "\n" << support_trials::describe(tally);
    std::cerr << support_trials::describe(trials.failures(), 20);
}
BENCHMARK(BM_SupportTrials)->Unit(benchmark::kMillisecond)->Iterations(5000);

}  // namespace
