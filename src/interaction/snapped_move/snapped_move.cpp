// Starting a snapped move: a new case, copies of the selection, or the
// selection itself, and the small shared rules of the move (the drag plane,
// the centre of a case, the move's own notion of one kind of case).
#include "interaction/snapped_move/snapped_move.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <imgui.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "model/case_geometry.hpp"
#include "model/case_support.hpp"
#include "model/groups.hpp"

namespace snapped_move {

namespace {

// The starts here edit the live document first and then describe that edit in a MovingSet, which
// goes into move.moving with busy set. New cases are appended to scene.placed, while lifted bars
// and claimed waiting cases are taken out of their lists and kept in the set with their old
// indices. One case is the lead and the others are followers held as offsets from it, so the lead
// must be in scene.placed before new_moving_set reads its pose. The earlier selection has to be
// read before the edit changes it. A prefab starts as a single new case, and its other members are
// then added as followers.
std::vector<std::uint64_t> selected_bars_copy(const case_::CaseScene& scene) { return scene.selected_bars; }

// New group ids for copies: one past the largest id in use, counting up; an
// id that would pass the largest one a document may hold (the top value is
// refused on load) is replaced by the smallest id nobody uses.
class GroupIdSource {
public:
    // With ids 2 and 5 in use the counting starts at 6; with no group at all it starts at 1.
    explicit GroupIdSource(const std::vector<case_::CaseRecord>& placed) {
        std::optional<std::uint64_t> largest;
        for (const auto& record : placed) {
            if (!record.group) continue;
            used_.insert(*record.group);
            largest = largest ? std::max(*largest, *record.group) : *record.group;
        }
        next_ = 1;
        if (largest) {
            // kTop - 1 is the largest id that may be given out, so nothing is left above it.
            // Clearing next_ sends take() to its search for a gap.
            if (*largest >= kTop - 1) {
                next_.reset();
            } else {
                next_ = *largest + 1;
            }
        }
    }

    // Gives an id that neither the document nor an earlier call uses. Once counting has ended the
    // search runs up from 0: with 0, 1 and 3 in use it gives 2, then 4.
    std::uint64_t take() {
        std::uint64_t id = 0;
        if (next_ && !used_.count(*next_)) {
            id = *next_;
            if (id >= kTop - 1) {
                next_.reset();
            } else {
                next_ = id + 1;
            }
        } else {
            next_.reset();
            while (used_.count(id)) ++id;  // fewer ids are used than exist
        }
        // Without this the search from 0 would return the same id on the next call, and two copied
        // groups would merge.
        used_.insert(id);
        return id;
    }

private:
    static constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    std::set<std::uint64_t> used_;
    // Empty once counting has reached the top; it is not set again after that.
    std::optional<std::uint64_t> next_;
};

// Fills in what depends on the lead alone. Followers, earlier selections, lifted bars, taken
// waiting cases and the blocked state are left to the caller.
MovingSet new_moving_set(const case_::CaseScene& scene, std::uint64_t lead, const engine::GlobalTransform* camera,
                         std::uint64_t pass) {
    const case_::CaseRecord& record = scene.placed[lead];
    MovingSet moving;
    moving.snap_kind = SnapKind::FollowingCursor;
    moving.lead = lead;
    moving.origin_position = record.position;
    moving.origin_rotation = record.rotation;
    moving.origin_tipped = record.tipped;
    moving.centre_offset = centre_offset(record);
    moving.anchor = record.position + moving.centre_offset;
    moving.plane_normal = drag_plane_normal(camera);
    moving.start_pass = pass;
    return moving;
}

}  // namespace

// Without a camera the plane is flat. An axis of (0.6, 0, 0.8) also gives the flat plane, while
// (0.99, 0.1, 0.1) gives the X normal; equal x and y parts give Y.
glm::vec3 drag_plane_normal(const engine::GlobalTransform* camera) {
    if (!camera) return {0.0f, 0.0f, 1.0f};
    glm::vec3 axis(camera->matrix[2]);
    const float length = glm::length(axis);
    // Written as a negation so that a NaN length also ends here and not in the division below.
    if (!(length > 0.0f)) return {0.0f, 0.0f, 1.0f};
    axis /= length;
    if (std::fabs(axis.z) > kHorizontalPlaneThreshold) return {0.0f, 0.0f, 1.0f};
    if (std::fabs(axis.x) > std::fabs(axis.y)) return {1.0f, 0.0f, 0.0f};
    return {0.0f, 1.0f, 0.0f};
}

glm::vec3 centre_offset(const case_::CaseRecord& record) {
    const glm::vec3 extents = case_::case_footprint(record);
    const float lift = case_::caster_lift(record);
    // The caster lift along the case's own up axis, in world axes.
    const glm::quat q = case_::case_orientation(record);
    glm::vec3 up = q * glm::vec3(0.0f, 0.0f, 1.0f);
    // Rounding removes the small errors of the quaternion product, so a case turned in quarter
    // steps gets an exact world axis.
    up = glm::vec3(std::round(up.x), std::round(up.y), std::round(up.z));
    // The position is the middle of the box's bottom face. With a height of 1.0 and a lift of 0.2
    // an upright case gives (0, 0, 0.6), and one whose up axis lies along X gives (0.1, 0, 0.5).
    return glm::vec3(0.0f, 0.0f, extents.z * 0.5f) + up * (lift * 0.5f);
}

// Sizes are compared exactly, without a tolerance.
bool same_move_kind(const case_::CaseRecord& a, const case_::CaseRecord& b) {
    return a.model == b.model && a.preset_name == b.preset_name && a.width == b.width && a.depth == b.depth &&
           a.height == b.height && a.colour == b.colour && a.casters == b.casters && a.start_tipped == b.start_tipped;
}

std::uint64_t count_cases_of_same_kind(const std::vector<case_::CaseRecord>& cases, const case_::CaseRecord& record) {
    return static_cast<std::uint64_t>(
        std::count_if(cases.begin(), cases.end(), [&](const auto& other) { return same_move_kind(other, record); }));
}

std::vector<std::pair<std::uint64_t, case_::CaseRecord>> matched_waiting_cases(
    const std::vector<std::optional<std::uint64_t>>& indices, const std::vector<case_::CaseRecord>& waiting) {
    std::vector<std::pair<std::uint64_t, case_::CaseRecord>> matches;
    for (const auto& index : indices) {
        // Empty entries and indices past the end are skipped; an index listed twice gives two
        // entries.
        if (index && *index < waiting.size()) matches.emplace_back(*index, waiting[*index]);
    }
    return matches;
}

void begin_new_case_move(SnappedMove& move, case_::CaseScene& scene, const engine::GlobalTransform* camera,
                         case_::CaseRecord record, std::uint64_t pass) {
    // Replaces whatever group the record came with, which is why begin_prefab_move sets its own
    // group after this call.
    record.group = scene.open_group;
    const auto& trucks = scene.truck_set.trucks;
    const std::uint64_t current = std::min<std::uint64_t>(scene.truck_set.current_truck, trucks.size() - 1);
    const case_::TruckRecord& truck = trucks[current];
    record.position += glm::vec3(truck.x, truck.y, truck.z);

    // Read before the new case is added and select_case runs, so the new case is not among them.
    std::vector<std::uint64_t> prior_selection = case_::selected_case_indices(scene.placed);
    std::vector<std::uint64_t> prior_bars = selected_bars_copy(scene);
    scene.placed.push_back(std::move(record));
    const std::uint64_t lead = scene.placed.size() - 1;
    case_::select_case(scene, lead);

    MovingSet moving = new_moving_set(scene, lead, camera, pass);
    moving.blocked = blocked_at(scene, lead, scene.placed[lead].position);
    moving.prior_selection = std::move(prior_selection);
    moving.prior_bar_selection = std::move(prior_bars);
    moving.creates_cases = true;
    move.moving = std::move(moving);
    move.busy = true;
    // A caller that wants the library event must set this after the call, since it is cleared
    // here.
    move.from_library = false;
}

void begin_copy_selection(SnappedMove& move, case_::CaseScene& scene, const engine::GlobalTransform* camera,
                          std::uint64_t pass) {
    if (move.moving) return;
    move.from_library = false;
    const std::vector<std::uint64_t> selected = case_::selected_case_indices(scene.placed);
    std::vector<std::uint64_t> prior_bars = selected_bars_copy(scene);
    if (selected.empty()) return;

    std::vector<case_::CaseRecord> copies;
    copies.reserve(selected.size());
    for (const auto index : selected) copies.push_back(scene.placed[index]);

    // In Pack mode every copy is one of the waiting cases: all of them find
    // one, or nothing is copied.
    std::vector<TakenWaiting> taken;
    if (scene.pack_mode) {
        std::vector<bool> claimed(scene.waiting.size(), false);
        // Taking the first free match is enough: cases of one kind are interchangeable, so a claim
        // cannot take away the only match of a copy of another kind.
        for (auto& copy : copies) {
            bool found = false;
            for (std::uint64_t w = 0; w < scene.waiting.size(); ++w) {
                if (claimed[w] || !same_move_kind(scene.waiting[w], copy)) continue;
                claimed[w] = true;
                copy.category = scene.waiting[w].category;
                taken.push_back({w, scene.waiting[w]});
                found = true;
                break;
            }
            // Only local data has changed so far, so the document is left as it was.
            if (!found) return;
        }
        std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
        // Erased from the back so that the remaining indices stay right: with 1 and 4 taken,
        // erasing 1 first would move the other to 3.
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            scene.waiting.erase(scene.waiting.begin() + static_cast<std::ptrdiff_t>(it->index));
    }

    // Copies must not join the groups of their originals, but members of one group stay together:
    // groups 2, 2 and 5, with 5 the largest in use, become 6, 6 and 7. While a group is open the
    // copies keep the id they have.
    if (!scene.open_group) {
        GroupIdSource ids(scene.placed);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> mapping;
        for (auto& copy : copies) {
            if (!copy.group) continue;
            auto found =
                std::find_if(mapping.begin(), mapping.end(), [&](const auto& m) { return m.first == *copy.group; });
            if (found == mapping.end()) {
                mapping.emplace_back(*copy.group, ids.take());
                // The insertion may have moved the vector's storage, so the iterator is taken
                // again.
                found = mapping.end() - 1;
            }
            copy.group = found->second;
        }
    }

    scene.selected_bars.clear();
    scene.truck_set.selected_truck.reset();
    // Must come before the copies are appended: they carry the selected flag of their originals
    // and would lose it here.
    for (auto& record : scene.placed) record.selected = false;

    const std::uint64_t lead = scene.placed.size();
    for (auto& copy : copies) scene.placed.push_back(std::move(copy));

    MovingSet moving = new_moving_set(scene, lead, camera, pass);
    for (std::uint64_t i = lead + 1; i < scene.placed.size(); ++i)
        moving.followers.push_back({i, scene.placed[i].position - scene.placed[lead].position});
    moving.prior_selection = selected;
    moving.prior_bar_selection = std::move(prior_bars);
    moving.taken_waiting = std::move(taken);
    moving.blocked = true;  // every copy lies exactly on the case it copies
    moving.creates_cases = true;
    move.moving = std::move(moving);
    move.busy = true;
}

void begin_move_selection(SnappedMove& move, case_::CaseScene& scene, const engine::GlobalTransform* camera,
                          std::uint64_t pass) {
    if (move.moving) return;
    const std::vector<std::uint64_t> selected = case_::selected_case_indices(scene.placed);
    if (selected.empty()) return;
    const std::uint64_t lead = selected.front();

    std::vector<std::uint64_t> prior_bars = scene.selected_bars;
    // Bars are lifted in ascending order and without duplicates, so that none is stored or erased
    // twice; prior_bars keeps the selection as it was.
    std::vector<std::uint64_t> lift = prior_bars;
    std::sort(lift.begin(), lift.end());
    lift.erase(std::unique(lift.begin(), lift.end()), lift.end());

    // Judged before the selected bars are lifted, with the document as it
    // stands when the move begins: the cases that rest on a moving case, and
    // those at the deck level of a lifted bar (on it, or on a bar it made a
    // deck with), which must still stand wherever the bars go. The moving
    // cases on a lifted bar ride on the bars instead.
    std::vector<std::uint64_t> resting = cases_resting_on(scene, selected);
    // The binary search relies on selected being in ascending order.
    auto moving_case = [&](std::uint64_t i) { return std::binary_search(selected.begin(), selected.end(), i); };
    for (const std::uint64_t b : lift) {
        if (b >= scene.bars.size()) continue;
        for (const std::uint64_t i : case_support::cases_at_bar_level(scene, scene.bars[b]))
            if (!moving_case(i) && case_support::case_rests(scene, i)) resting.push_back(i);
    }
    std::vector<std::uint64_t> riders;
    for (const std::uint64_t i : case_support::cases_on_bars(scene, lift))
        if (moving_case(i)) riders.push_back(i);
    // One case can be found both through a moving case and through a lifted bar, or through two
    // bars.
    std::sort(resting.begin(), resting.end());
    resting.erase(std::unique(resting.begin(), resting.end()), resting.end());

    // Erasing bars shifts the indices behind them, so a selection kept here would point at other
    // bars.
    scene.selected_bars.clear();
    std::vector<LiftedBar> lifted;
    // Records are copied out while the indices still match the list; the erasing then runs from
    // the back.
    for (const auto index : lift) {
        if (index < scene.bars.size()) lifted.push_back({index, scene.bars[index]});
    }
    for (auto it = lifted.rbegin(); it != lifted.rend(); ++it)
        scene.bars.erase(scene.bars.begin() + static_cast<std::ptrdiff_t>(it->index));

    MovingSet moving = new_moving_set(scene, lead, camera, pass);
    for (std::size_t k = 1; k < selected.size(); ++k) {
        moving.followers.push_back({selected[k], scene.placed[selected[k]].position - scene.placed[lead].position});
        moving.follower_origins.push_back(scene.placed[selected[k]].position);
    }
    // prior_selection stays empty, because the case selection is not changed by this start.
    moving.prior_bar_selection = std::move(prior_bars);
    moving.lifted_bars = std::move(lifted);
    moving.resting_on_set = std::move(resting);
    moving.bar_riders = std::move(riders);
    moving.blocked = false;
    moving.creates_cases = false;
    move.moving = std::move(moving);
    move.busy = true;
}

bool begin_prefab_move(SnappedMove& move, case_::CaseScene& scene, const engine::GlobalTransform* camera,
                       std::vector<case_::CaseRecord> cases, std::uint64_t group, std::vector<TakenWaiting> taken,
                       std::uint64_t pass) {
    // The truck list is tested before it is indexed, as size() - 1 would wrap around on an empty
    // one.
    if (move.moving || cases.empty() || scene.truck_set.trucks.empty()) return false;
    const auto& trucks = scene.truck_set.trucks;
    const case_::TruckRecord& truck = trucks[std::min<std::size_t>(scene.truck_set.current_truck, trucks.size() - 1)];
    const glm::vec3 floor_centre(truck.x, truck.y, truck.z);

    begin_new_case_move(move, scene, camera, cases.front(), pass);
    if (!move.moving) return false;
    MovingSet& moving = *move.moving;
    const std::uint64_t lead = moving.lead;
    scene.placed[lead].group = group;
    // A copy, not a reference: the push_back calls below may move the storage of scene.placed.
    const glm::vec3 lead_position = scene.placed[lead].position;
    for (std::size_t i = 1; i < cases.size(); ++i) {
        case_::CaseRecord follower = std::move(cases[i]);
        // The lead got the same shift in begin_new_case_move, so the offset does not depend on the
        // truck: lead (0, 1, 0) and follower (1, 1, 0) give (1, 0, 0) wherever the truck stands.
        follower.position += floor_centre;
        follower.group = group;
        follower.selected = true;
        // The size before the push_back is the index the follower is about to get.
        moving.followers.push_back({scene.placed.size(), follower.position - lead_position});
        scene.placed.push_back(std::move(follower));
    }
    moving.taken_waiting = std::move(taken);
    // Where the prefab first appears only its fit is known; the first frame
    // of the move judges the support of every member and says which one
    // would rest on nothing.
    const SnapContext context = collect_snap_context(lead, moving.followers, scene);
    // Replaces the answer begin_new_case_move found for the lead alone.
    moving.blocked = !moving_set_fits(context, lead_position.x, lead_position.y, lead_position.z);
    return true;
}

}  // namespace snapped_move
