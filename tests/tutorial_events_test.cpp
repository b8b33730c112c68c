// Walkthrough events and the published step as other modules see them.
#include <gtest/gtest.h>

#include "kit/tutorial_events.hpp"

namespace tutorial_events_test {

// Whole arrays are compared, so a signal that also changed a neighbouring entry fails the test.
// The event's numeric value is its index: InventorySaved lands in entry 3, TruckCustomSize in
// entry 11.
TEST(TutorialEvents, CountsStartAtZeroAndOnlyTheSignalledEntryGrows) {
    engine::GuiState gui;
    EXPECT_EQ(tutorial::event_counts(gui), tutorial::EventCounts{});
    tutorial::signal_event(gui, tutorial::TutorialEvent::InventorySaved);
    tutorial::signal_event(gui, tutorial::TutorialEvent::InventorySaved);
    tutorial::signal_event(gui, tutorial::TutorialEvent::TruckCustomSize);
    tutorial::EventCounts expected{};
    expected[3] = 2;
    expected[11] = 1;
    EXPECT_EQ(tutorial::event_counts(gui), expected);
}

TEST(TutorialEvents, RunningAndTheLibraryHintFollowThePublishedStep) {
    engine::GuiState gui;
    EXPECT_FALSE(tutorial::is_running(gui));
    EXPECT_FALSE(tutorial::library_hint_active(gui));
    tutorial::publish_step(gui, std::nullopt, true);
    EXPECT_FALSE(tutorial::library_hint_active(gui));  // no walkthrough, no hint
    // The hint needs both a published step and the flag.
    tutorial::publish_step(gui, 4u, true);
    EXPECT_TRUE(tutorial::is_running(gui));
    EXPECT_TRUE(tutorial::library_hint_active(gui));
    // Same step with the flag off: the hint goes although the walkthrough still counts as running.
    tutorial::publish_step(gui, 4u, false);
    EXPECT_FALSE(tutorial::library_hint_active(gui));
}

}  // namespace tutorial_events_test
