// Randomised support trials through the real main UI pass: a sound random
// load (floor rows, off-centre stacks, bridges, lids on corners, decks of
// load bars with cases on them, a case on one bar and one top, lone bars,
// closed and open groups, two or four packs), then random edits made as a
// user makes them (N, C and M with and without load bars in the selection,
// row and flood fills, turns and tips, the flat and the vertical drag plane,
// size edits in the properties pane, load-bar moves, the bar gizmo, slot and
// track steps, prefab placements, deletions carried over to the other
// packs). After every edit the document accepted, support_judge must find
// every case of every pack standing; a move held where it began (the load
// it started from, which stood) must not be refused; and M with the pointer
// held still, then Enter or Escape, must leave every case and bar as it was,
// to the bit, with no undo entry. Selections are
// set on the records, as a click or a crossing box leaves them; everything
// else goes through the input of the main pass. Shared by the test and the
// benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace harness {
class Harness;
}

namespace support_trials {

struct Failure {
    std::uint64_t seed = 0;
    std::uint64_t trial = 0;
    int edit = 0;       // the edit's number within the trial, from 1
    std::string scene;  // what the trial built
    std::string edits;  // the edits made before, and the one that failed
    std::string fault;  // what the judge found
    std::string pack;   // the pack it found it in
};

struct Tally {
    std::uint64_t trials = 0;
    std::uint64_t edits = 0;
    std::uint64_t accepted = 0;
    std::uint64_t rejected_scenes = 0;  // random loads the generator built unsound and threw away
    // Moves refused (still running after Enter or a click) and cancelled
    // with Escape whose document was not the one they started from.
    std::uint64_t cancelled_yet_changed = 0;
    std::map<std::string, std::uint64_t> tried;           // edits by kind
    std::map<std::string, std::uint64_t> accepted_kinds;  // accepted edits and loads by kind
};

// The random source of one trial: the base seed and the trial number.
std::uint64_t trial_seed(std::uint64_t seed, std::uint64_t trial);

class Trials {
public:
    // Prepares the harness: the walkthrough off, a library of prefabs.
    explicit Trials(harness::Harness& h);
    ~Trials();
    Trials(const Trials&) = delete;
    Trials& operator=(const Trials&) = delete;

    // One trial: a fresh random load and a few edits, each judged. Returns
    // false when the judge found a fault (recorded in failures()).
    bool run(std::uint64_t seed, std::uint64_t trial);

    const Tally& tally() const;
    const std::vector<Failure>& failures() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The tally in lines of text.
std::string describe(const Tally& tally);
std::string describe(const Failure& failure);
// The faults counted by kind (the judge's words without their numbers),
// then the first `shown` in full.
std::string describe(const std::vector<Failure>& failures, std::size_t shown);

}  // namespace support_trials
