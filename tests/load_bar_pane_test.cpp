// The selected load bar's controls in the real properties pane, headless:
// a slot step moves the bar and one undo puts it back.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "model/case_records.hpp"
#include "support/harness.hpp"
#include "tutorial/tutorial.hpp"

namespace load_bar_pane_test {

ImGuiWindow* window_named_like(const char* fragment) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && std::string(w->Name).find(fragment) != std::string::npos) return w;
    }
    return nullptr;
}

TEST(LoadBarPane, SlotStepFromThePropertiesPaneIsOneUndoStep) {
    harness::Harness h;
    h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
    h.step(2);
    auto& scene = h.res<case_::CaseScene>();
    for (auto& c : scene.placed) c.selected = false;
    scene.bars = {{0, 0, 10}};
    scene.selected_bars = {0};
    h.step(3);

    ImGuiWindow* w = window_named_like("properties_scroll");
    ASSERT_NE(w, nullptr);
    const ImGuiID id = w->GetID("\u2190 Previous slot");
    std::optional<ImVec2> at;
    for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y && !at; y += 4.0f) {
        h.move_pointer(w->Pos.x + 24.0f, y);
        h.step();
        if (GImGui->HoveredId == id) at = ImVec2(w->Pos.x + 24.0f, y);
    }
    ASSERT_TRUE(at);
    h.click(at->x, at->y);
    h.step(2);
    EXPECT_EQ(h.res<case_::CaseScene>().bars.at(0).slot, 9u);

    h.move_pointer(at->x - 400.0f, at->y);  // off the pane, so the key reaches the document
    h.step();
    h.key_down(engine::Key::LeftCtrl);
    h.tap(engine::Key::Z);
    h.key_up(engine::Key::LeftCtrl);
    h.step(2);
    EXPECT_EQ(h.res<case_::CaseScene>().bars.at(0).slot, 10u);
}

}  // namespace load_bar_pane_test
