// Truck deletion: the refusal test, the request that asks or deletes, and
// the deletion from one pack or from every pack as one undo entry.
#include "document/truck_delete.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "document/document_store.hpp"
#include "document/packs.hpp"
#include "engine/world.hpp"
#include "model/case_geometry.hpp"
#include "model/truck.hpp"

namespace truck_delete {

namespace {

// The first truck of `trucks` with that identity.
std::optional<std::uint64_t> truck_with_identity(const std::vector<case_::TruckRecord>& trucks,
                                                 const std::string& identity) {
    const auto it =
        std::find_if(trucks.begin(), trucks.end(), [&](const case_::TruckRecord& t) { return t.identity == identity; });
    if (it == trucks.end()) return std::nullopt;
    return static_cast<std::uint64_t>(std::distance(trucks.begin(), it));
}

// In Pack mode the truck leaves every pack with its identity: the user must
// confirm when it holds something in any of them.
bool holds_something_in_any_pack(const case_::CaseScene& scene, std::uint64_t truck) {
    const std::string& identity = scene.truck_set.trucks[truck].identity;
    for (const case_::PackRecord& pack : packs::all_packs(scene)) {
        const auto j = truck_with_identity(pack.content.trucks, identity);
        if (j && truck_has_cases(document_store::snapshot_to_scene(pack.content), *j)) return true;
    }
    return false;
}

// Removes the truck with the live truck's identity from every stored pack,
// then the live truck itself; their cases wait in their own pack.
void delete_from_every_pack(case_::CaseScene& scene, std::uint64_t truck) {
    std::vector<case_::PackRecord> list = packs::all_packs(scene);
    const std::string identity = scene.truck_set.trucks[truck].identity;
    for (std::size_t p = 0; p < list.size(); ++p) {
        if (p == scene.active_pack) continue;
        case_::PackContent& content = list[p].content;
        const auto j = truck_with_identity(content.trucks, identity);
        if (!j) continue;
        case_::CaseScene stored = document_store::snapshot_to_scene(content);
        remove_truck_from_scene(stored, *j, true);
        content = document_store::scene_to_snapshot(stored);
    }
    remove_truck_from_scene(scene, truck, true);
    // An implicit single pack becomes a list of one here, which changes no
    // project content: its name stays "Pack 1".
    list[scene.active_pack].content = document_store::scene_to_snapshot(scene);
    scene.packs = std::move(list);
}

}  // namespace

bool truck_has_cases(const case_::CaseScene& scene, std::uint64_t truck) {
    const auto& trucks = scene.truck_set.trucks;
    if (truck >= trucks.size()) return false;
    const case_::TruckRecord& t = trucks[truck];
    const bool has_case = std::any_of(scene.placed.begin(), scene.placed.end(),
                                      [&](const case_::CaseRecord& c) { return case_::case_in_truck(c, t); });
    const bool has_bar =
        std::any_of(scene.bars.begin(), scene.bars.end(), [&](const case_::LoadBar& b) { return b.truck == truck; });
    return has_case || has_bar;
}

std::optional<std::string> truck_delete_blocker(const case_::CaseScene& scene, std::uint64_t truck) {
    const auto& trucks = scene.truck_set.trucks;
    if (truck >= trucks.size()) return kTruckGoneMessage;
    if (trucks.size() == 1) return kLastTruckMessage;
    if (scene.pack_mode) {
        // Past the test above the live pack keeps a truck, so only a stored
        // pack can refuse. Their slots are read in place (the live pack's own
        // slot is stale and skipped) instead of through a copy of the whole
        // project: the properties pane asks this in every frame.
        const std::string& identity = trucks[truck].identity;
        for (std::size_t p = 0; p < scene.packs.size(); ++p) {
            if (p == scene.active_pack) continue;
            const auto& stored = scene.packs[p].content.trucks;
            if (stored.size() == 1 && stored[0].identity == identity) return kLastTruckMessage;
        }
    }
    return std::nullopt;
}

void request_delete_truck(DeleteTruckUi& ui, case_::CaseScene& scene, std::uint64_t truck, history::History& history) {
    if (auto message = truck_delete_blocker(scene, truck)) {
        ui.error = std::move(message);
        return;
    }
    const bool ask = scene.pack_mode ? holds_something_in_any_pack(scene, truck) : truck_has_cases(scene, truck);
    if (ask) {
        ui.pending_delete = truck;
    } else {
        delete_truck_now(ui, scene, truck, history);
    }
}

void delete_truck_now(DeleteTruckUi& ui, case_::CaseScene& scene, std::uint64_t truck, history::History& history) {
    history::begin(history, scene);
    // Tested again: a confirmed deletion may meet another situation than the
    // request did.
    if (auto message = truck_delete_blocker(scene, truck)) {
        ui.error = std::move(message);
    } else if (scene.pack_mode) {
        delete_from_every_pack(scene, truck);
    } else {
        // The commit below carries the dropped cases over to the other packs
        // as deletions from the shared inventory.
        remove_truck_from_scene(scene, truck, false);
    }
    history::commit(history, scene, false);
}

void remove_truck_from_scene(case_::CaseScene& scene, std::uint64_t truck, bool keep_cases) {
    case_::TruckSet& set = scene.truck_set;
    if (truck >= set.trucks.size()) engine::broken_invariant("removing a truck that is not in the pack");
    if (set.trucks.size() < 2) engine::broken_invariant("removing the last truck of a pack");
    const case_::TruckRecord removed = set.trucks[truck];

    std::vector<case_::CaseRecord> placed;
    placed.reserve(scene.placed.size());
    for (case_::CaseRecord& c : scene.placed) {
        if (!case_::case_in_truck(c, removed)) {
            placed.push_back(std::move(c));
        } else if (keep_cases) {
            c.group.reset();
            c.selected = false;
            scene.waiting.push_back(std::move(c));
        }
    }
    scene.placed = std::move(placed);

    std::erase_if(scene.bars, [&](const case_::LoadBar& b) { return b.truck == truck; });
    for (case_::LoadBar& b : scene.bars)
        if (b.truck > truck) --b.truck;

    set.trucks.erase(set.trucks.begin() + static_cast<std::ptrdiff_t>(truck));
    // A truck before the current one: the same truck stays current.
    if (truck < set.current_truck) {
        --set.current_truck;
    } else {
        set.current_truck = std::min<std::uint64_t>(set.current_truck, set.trucks.size() - 1);
    }

    // Bar indices shifted and the selected truck may be gone: start the
    // selection afresh.
    scene.selected_bars.clear();
    set.selected_truck.reset();
    for (case_::CaseRecord& c : scene.placed) c.selected = false;
    if (scene.open_group) {
        const auto group = scene.open_group;
        const bool left = std::any_of(scene.placed.begin(), scene.placed.end(),
                                      [&](const case_::CaseRecord& c) { return c.group == group; });
        if (!left) scene.open_group.reset();
    }

    // A row the limits refuse (trucks another program placed out of row), or
    // one that could not carry a truck's cases so that each still rests, is
    // not made: the others keep the places they had, which a save can write
    // and where everything stands as it stood.
    truck::rearrange_all_trucks(scene);
    set.frame_request = set.current_truck;
}

}  // namespace truck_delete
