/*
 * Finds placed cases that lose their support when a load bar moves or a scene is edited. The bar
 * queries first narrow the scene to the cases at the deck levels of the old and new tracks, then
 * put each candidate to the same rest test before and after the change. Cases are known only by
 * their index into the placed list, so both states must hold that list in the same order.
 */
#include "interaction/case_support.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "interaction/snapped_move/snapped_move_geometry.hpp"
#include "model/case_geometry.hpp"
#include "model/load_bar_rules.hpp"

namespace case_support {

using case_::CaseScene;
using case_::LoadBar;

bool case_rests(const CaseScene& scene, std::uint64_t index) {
    if (index >= scene.placed.size()) return false;
    const case_::CaseRecord& record = scene.placed[index];
    return snapped_move::box_supported(snapped_move::collect_obstacles(scene, {index}), record.position,
                                       case_::case_footprint(record));
}

std::optional<std::uint64_t> first_case_left_unsupported(const CaseScene& before, const CaseScene& after,
                                                         const std::vector<std::uint64_t>& candidates) {
    for (const std::uint64_t i : candidates) {
        // Without this skip, a case present only in `before` could rest there, fail the test in
        // `after` and be reported as unsupported.
        if (i >= before.placed.size() || i >= after.placed.size()) continue;
        if (case_rests(before, i) && !case_rests(after, i)) return i;
    }
    return std::nullopt;
}

std::vector<std::uint64_t> cases_at_bar_level(const CaseScene& scene, const LoadBar& bar) {
    std::vector<std::uint64_t> out;
    const auto& trucks = scene.truck_set.trucks;
    if (bar.truck >= trucks.size()) return out;
    const case_::TruckRecord& truck = trucks[bar.truck];
    const float level = load_bar::deck_level(truck, bar.track);
    for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
        const case_::CaseRecord& c = scene.placed[i];
        // Height alone is not enough: a case in another truck can stand at the same level.
        if (std::fabs(c.position.z - level) <= load_bar::kTolerance && case_::case_in_truck(c, truck)) out.push_back(i);
    }
    return out;
}

namespace {

// The cases a bar leaving `from` for `to` can touch: those at the deck level
// of either track.
std::vector<std::uint64_t> bar_move_candidates(const CaseScene& scene, const std::optional<LoadBar>& from,
                                               const LoadBar& to) {
    std::vector<std::uint64_t> out = cases_at_bar_level(scene, to);
    // A change of slot alone keeps the same deck level, so the first list already covers it.
    if (from && (from->truck != to.truck || from->track != to.track)) {
        const std::vector<std::uint64_t> more = cases_at_bar_level(scene, *from);
        out.insert(out.end(), more.begin(), more.end());
        // Sorting makes the lowest index the first one reported, and a case found at both levels
        // is tested once: {2, 5} and {1, 5} become {1, 2, 5}.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

}  // namespace

std::optional<std::uint64_t> case_stranded_by_bar(CaseScene& scene, std::uint64_t index, const LoadBar& to) {
    if (index >= scene.bars.size()) return std::nullopt;
    const LoadBar from = scene.bars[index];
    if (from == to) return std::nullopt;
    const std::vector<std::uint64_t> candidates = bar_move_candidates(scene, from, to);
    if (candidates.empty()) return std::nullopt;
    // These answers must be taken before the bar is moved, since the trial overwrites the same
    // scene.
    std::vector<bool> rested;
    rested.reserve(candidates.size());
    for (const std::uint64_t i : candidates) rested.push_back(case_rests(scene, i));
    // The trial is this scene with the one bar moved: copying the whole
    // document (every pack) for it would cost more than all the tests.
    struct Restore {
        LoadBar& slot;
        LoadBar value;
        // Runs on every way out, the early return included. `slot` refers into scene.bars, so
        // nothing may resize that vector during the trial.
        ~Restore() { slot = value; }
    } restore{scene.bars[index], from};
    scene.bars[index] = to;
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (rested[k] && !case_rests(scene, candidates[k])) return candidates[k];
    return std::nullopt;
}

std::optional<std::uint64_t> case_stranded_by_bar_move(const CaseScene& before, const CaseScene& after,
                                                       std::uint64_t index) {
    if (index >= after.bars.size() || before.placed.size() != after.placed.size()) return std::nullopt;
    const std::optional<LoadBar> from =
        index < before.bars.size() ? std::optional<LoadBar>(before.bars[index]) : std::nullopt;
    // An added bar has no `from`, and an empty optional equals no bar, so it is always tested.
    if (from == after.bars[index] && before.bars.size() == after.bars.size()) return std::nullopt;
    return first_case_left_unsupported(before, after, bar_move_candidates(after, from, after.bars[index]));
}

}  // namespace case_support
