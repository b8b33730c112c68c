// What the rest of the program tells the walkthrough: counted events and
// whether a walkthrough runs. The counts live in the GUI's memory, so any code
// holding the GUI context can signal without a resource being passed around.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/gui.hpp"
#include "model/case_records.hpp"

namespace tutorial {

enum class TutorialEvent : std::uint32_t {
    NewCasePlaced = 0,
    LibraryCasePlaced = 1,
    CasesMoved = 2,
    InventorySaved = 3,
    WaitingCasePlaced = 4,
    DrawingExported = 9,
    TruckPresetSize = 10,
    TruckCustomSize = 11,
};

inline constexpr std::size_t kEventCount = 12;
using EventCounts = std::array<std::uint64_t, kEventCount>;

// Adds one to the event's count; the counts start at zero on first use and
// are never reset while the GUI context lives.
void signal_event(engine::GuiState& gui, TutorialEvent event);
// The counts so far (all zero before the first signal).
EventCounts event_counts(engine::GuiState& gui);

// Published each frame by the walkthrough's progress code: the current step
// while one runs, and whether its bubble asks for a case from the library.
void publish_step(engine::GuiState& gui, std::optional<std::uint32_t> step, bool library_hint);
bool is_running(engine::GuiState& gui);
std::optional<std::uint32_t> published_step(engine::GuiState& gui);
bool library_hint_active(engine::GuiState& gui);

// The case the user returned to the inventory during the walkthrough, as
// the progress code publishes it each frame for the catalogue's rows.
void publish_returned_case(engine::GuiState& gui, const std::optional<case_::CaseRecord>& returned);
std::optional<case_::CaseRecord> published_returned_case(engine::GuiState& gui);

}  // namespace tutorial
