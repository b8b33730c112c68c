// Walkthrough event counts and the published step, kept in the GUI's memory.
#include "kit/tutorial_events.hpp"

#include "kit/tutorial_anchor.hpp"

namespace tutorial {

namespace {

// Keeps the walkthrough's event counts, current step, library hint and returned case as entries in
// the GUI memory, each under its own id. Signals add to the counts, while publishing overwrites an
// entry, so a reader gets a copy of whatever was stored last. A reader that finds no entry answers
// with zero counts, not running or no case, so reading before the first publish is allowed.
constexpr engine::UiId kCountsKey = engine::ui_id("tutorial_event_counts");
constexpr engine::UiId kStepKey = engine::ui_id("tutorial_published_step");
constexpr engine::UiId kHintKey = engine::ui_id("tutorial_library_hint");
constexpr engine::UiId kReturnedKey = engine::ui_id("tutorial_returned_case");

struct PublishedStep {
    std::optional<std::uint32_t> step;
};

}  // namespace

void signal_event(engine::GuiState& gui, TutorialEvent event) {
    auto index = static_cast<std::size_t>(event);
    // The enum skips 5 to 8, whose slots stay at zero; a value of 12 or more would index past the
    // array.
    if (index >= kEventCount) return;
    ++gui.memory.get_or_insert<EventCounts>(kCountsKey, EventCounts{})[index];
}

EventCounts event_counts(engine::GuiState& gui) {
    if (const EventCounts* counts = gui.memory.get<EventCounts>(kCountsKey)) return *counts;
    return EventCounts{};
}

void publish_step(engine::GuiState& gui, std::optional<std::uint32_t> step, bool library_hint) {
    gui.memory.insert(kStepKey, PublishedStep{step});
    gui.memory.insert(kHintKey, library_hint);
    set_highlighted_step(step);
}

bool is_running(engine::GuiState& gui) {
    const PublishedStep* published = gui.memory.get<PublishedStep>(kStepKey);
    return published != nullptr && published->step.has_value();
}

std::optional<std::uint32_t> published_step(engine::GuiState& gui) {
    const PublishedStep* published = gui.memory.get<PublishedStep>(kStepKey);
    return published ? published->step : std::nullopt;
}

bool library_hint_active(engine::GuiState& gui) {
    // The stored hint counts only alongside a step: after publish_step(gui, std::nullopt, true)
    // this still answers false.
    if (!is_running(gui)) return false;
    const bool* hint = gui.memory.get<bool>(kHintKey);
    return hint != nullptr && *hint;
}

void publish_returned_case(engine::GuiState& gui, const std::optional<case_::CaseRecord>& returned) {
    gui.memory.insert(kReturnedKey, returned);
}

std::optional<case_::CaseRecord> published_returned_case(engine::GuiState& gui) {
    // The entry is read as the same optional type that publish_returned_case stores; a missing
    // entry and a stored empty one both give none.
    const auto* returned = gui.memory.get<std::optional<case_::CaseRecord>>(kReturnedKey);
    return returned ? *returned : std::nullopt;
}

}  // namespace tutorial
