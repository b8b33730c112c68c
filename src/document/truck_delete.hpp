// Deleting a truck. Trucks are matched across packs by their identity, so a
// deletion means two things: in Pack mode the truck leaves every pack that
// has it and its cases go back to each pack's waiting inventory; in Plan mode
// it leaves the live pack only and its cases are deleted, which the history's
// commit carries over to the other packs as deletions from the shared
// inventory. A deletion that would leave a pack without trucks is refused
// with a message; a truck that holds cases or load bars is deleted only after
// the user confirms. The two windows that ask and refuse are the UI's
// (ui/truck_delete_prompt.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/history.hpp"
#include "model/case_records.hpp"

namespace truck_delete {

inline constexpr const char* kTruckGoneMessage = "This truck no longer exists.";
inline constexpr const char* kLastTruckMessage = "Keep at least one truck in every pack.";

// Per-system state of the main UI for truck deletion; reset to its default
// with every new, opened or closed document.
struct DeleteTruckUi {
    std::optional<std::uint64_t> pending_delete;  // a live truck awaiting "Delete truck?"
    std::optional<std::string> error;             // the message of "Cannot delete truck"
};

// Whether a case of `placed` lies inside the truck or a load bar stands in
// it; false for an index outside the trucks.
bool truck_has_cases(const case_::CaseScene& scene, std::uint64_t truck);

// Why the truck cannot be deleted, or none when it can.
std::optional<std::string> truck_delete_blocker(const case_::CaseScene& scene, std::uint64_t truck);

// Starts a deletion: refuses with the blocker's message, asks when the truck
// holds something (in Pack mode: in any pack), else deletes at once.
void request_delete_truck(DeleteTruckUi& ui, case_::CaseScene& scene, std::uint64_t truck, history::History& history);

// Deletes at once as one history entry, testing the blocker again first.
void delete_truck_now(DeleteTruckUi& ui, case_::CaseScene& scene, std::uint64_t truck, history::History& history);

// Removes one truck (an index into the scene's trucks) with its load bars;
// its cases go to `waiting` with `keep_cases`, else they are dropped. Every
// index of the scene stays valid, the row is laid out again (unless it would
// leave the limits a project file holds: then the others stay where they
// stood) and the camera is asked to frame the current truck.
void remove_truck_from_scene(case_::CaseScene& scene, std::uint64_t truck, bool keep_cases);

}  // namespace truck_delete
