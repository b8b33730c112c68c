// The mouse's extra buttons (back and forward) have no meaning in the
// program: their presses and releases reach the main pass as nothing, so a
// thumb press over a menu title opens no menu and one over the view during a
// move places nothing. The buttons go through the window layer's own
// mapping of SDL's numbers, as the window hands them to the input queue.
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/history.hpp"
#include "engine/input.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "model/case_records.hpp"
#include "platform/mouse_buttons.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "tutorial/tutorial.hpp"

namespace extra_buttons_test {

using harness::Harness;

// SDL's numbers of the two extra buttons, and one above them that a mouse
// with more buttons gives.
constexpr int kExtraButtons[] = {4, 5, 6};

// A press and a release of SDL's button `sdl_button` at `at`, as the window
// hands them over, each read in a frame of its own.
void press_and_release(Harness& h, int sdl_button, glm::vec2 at) {
    h.move_pointer(at.x, at.y);
    h.step_until_idle();
    for (const bool down : {true, false}) {
        if (const std::optional<engine::MouseButton> b = platform::program_button(sdl_button))
            h.queue().button(*b, down, at);
        h.step_until_idle();
    }
}

TEST(ExtraButtons, TheFirstThreeButtonsAreTheProgramsOwn) {
    EXPECT_EQ(platform::program_button(platform::kSdlButtonLeft), engine::MouseButton::Left);
    EXPECT_EQ(platform::program_button(platform::kSdlButtonMiddle), engine::MouseButton::Middle);
    EXPECT_EQ(platform::program_button(platform::kSdlButtonRight), engine::MouseButton::Right);
    EXPECT_EQ(platform::program_button(0), std::nullopt);
}

TEST(ExtraButtons, AnExtraButtonOverAMenuTitleOrTheViewDoesNothing) {
    for (const int sdl_button : kExtraButtons) {
        SCOPED_TRACE(fmt::format("SDL button {}", sdl_button));
        Harness h;
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(30);
        for (const char* menu : {"File", "View"}) {
            const std::optional<ImVec2> title = harness::menu_button(h, menu);
            ASSERT_TRUE(title) << "no menu " << menu;
            press_and_release(h, sdl_button, {title->x, title->y});
            EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << "a press over " << menu << " opened a popup";
        }

        // A new case following the pointer over the truck: a click there
        // would place it.
        auto& scene = h.res<case_::CaseScene>();
        const case_::TruckRecord truck = scene.truck_set.trucks[0];
        const std::optional<glm::vec2> floor = h.on_screen({truck.x, truck.y + 2.0f, truck.z});
        ASSERT_TRUE(floor);
        h.move_pointer(floor->x, floor->y);
        h.step_until_idle();
        h.tap(engine::Key::N);
        h.step_until_idle();
        const auto& move = h.res<snapped_move::SnappedMove>();
        ASSERT_TRUE(move.moving.has_value());
        press_and_release(h, sdl_button, *floor + glm::vec2(30.0f, 10.0f));
        EXPECT_TRUE(move.moving.has_value()) << "the press placed the moving case";
        EXPECT_TRUE(h.res<history::History>().undo.empty());
    }
}

}  // namespace extra_buttons_test
