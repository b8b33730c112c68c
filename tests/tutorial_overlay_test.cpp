// The walkthrough bubble: where it is placed beside anchors near each edge,
// around obstacles and when nowhere is free; what it says; the anchors and
// obstacles of a pass.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "bare_gui.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"
#include "tutorial/tutorial.hpp"

namespace tutorial_overlay_test {

using tutorial::Rect;

const Rect kSafe{12.0f, 12.0f, 1268.0f, 788.0f};
const ImVec2 kSize(294.0f, 155.0f);

Rect box(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y1}; }

TEST(BubblePlacement, BesideTheAnchorByItsPlaceOnTheScreen) {
    struct Case {
        const char* what;
        Rect anchor;
        ImVec2 expected;
    };
    const float h = kSize.y;
    const Case cases[] = {
        // A menu button in the band under the top edge: below it.
        {"menu button at the top", box(40, 12, 80, 34), ImVec2(40, 34 + 16)},
        // A tool bar button at the left edge: to its right, centred on it.
        {"tool bar button at the left", box(12, 378, 56, 422), ImVec2(56 + 16, 400 - h / 2)},
        // At the right edge the right side has no room: to its left.
        {"button at the right edge", box(1200, 380, 1260, 420), ImVec2(1200 - 294 - 16, 400 - h / 2)},
        // In the bottom right corner: left, pushed up into the safe area.
        {"bottom right corner", box(1200, 740, 1260, 780), ImVec2(1200 - 294 - 16, 788 - h)},
        // A wide field at the bottom spanning the width: above it.
        {"wide bar at the bottom", box(12, 700, 1268, 788), ImVec2(12, 700 - h - 16)},
        // A top band anchor spanning the width: below it.
        {"wide bar at the top", box(12, 12, 1268, 40), ImVec2(12, 40 + 16)},
    };
    for (const Case& c : cases) {
        const ImVec2 p = tutorial::place_bubble(kSafe, c.anchor, kSize, {});
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_TRUE(
            tutorial::position_is_free(tutorial::rect_of(p, ImVec2(p.x + kSize.x, p.y + kSize.y)), kSafe, c.anchor, {}))
            << c.what;
    }
}

TEST(BubblePlacement, ObstaclesAndTheTouchMarginPushItToTheNextCandidate) {
    const Rect anchor = box(12, 378, 56, 422);
    // An obstacle right of the anchor; a gap of exactly 4 still touches.
    const Rect panel = box(56 + 16 + 294 + 4, 300, 600, 500);
    const ImVec2 p = tutorial::place_bubble(kSafe, anchor, kSize, {panel});
    // Right touches the panel's grown edge, left is clamped onto the anchor;
    // above it is free.
    EXPECT_TRUE(
        tutorial::position_is_free(tutorial::rect_of(p, ImVec2(p.x + kSize.x, p.y + kSize.y)), kSafe, anchor, {panel}));
    EXPECT_FALSE(p.x == 72.0f && p.y == 400.0f - kSize.y / 2);
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 378.0f - kSize.y - 16.0f);

    // One point more of gap and the first candidate is free again.
    const Rect farther = box(56 + 16 + 294 + 4.5f, 300, 600, 500);
    const ImVec2 q = tutorial::place_bubble(kSafe, anchor, kSize, {farther});
    EXPECT_FLOAT_EQ(q.x, 72.0f);
}

TEST(BubblePlacement, TheSquareAroundThePointerIsKeptClear) {
    const Rect anchor = box(12, 378, 56, 422);
    const ImVec2 pointer(200.0f, 400.0f);
    const Rect square = box(pointer.x - 70, pointer.y - 70, pointer.x + 70, pointer.y + 70);
    const ImVec2 p = tutorial::place_bubble(kSafe, anchor, kSize, {square});
    const Rect r = tutorial::rect_of(p, ImVec2(p.x + kSize.x, p.y + kSize.y));
    const bool clear = r.max_x < square.min_x - 4 || r.min_x > square.max_x + 4 || r.max_y < square.min_y - 4 ||
                       r.min_y > square.max_y + 4;
    EXPECT_TRUE(clear);
}

TEST(BubblePlacement, WithNowhereFreeTheLeastOverlapWinsAndTheFirstOfEquals) {
    // An obstacle over the whole safe area: every place overlaps it by the
    // bubble's area; the first candidate, right of the anchor, is also
    // clear of the anchor, so it is the first of the smallest.
    const Rect anchor = box(500, 500, 500, 500);
    const ImVec2 p = tutorial::place_bubble(kSafe, anchor, kSize, {kSafe});
    EXPECT_FLOAT_EQ(p.x, 516.0f);
    EXPECT_FLOAT_EQ(p.y, 500.0f - kSize.y / 2);

    // A bubble larger than the safe area starts at its top-left corner in
    // both axes.
    const Rect small = box(0, 0, 200, 100);
    const ImVec2 q = tutorial::place_bubble(small, box(50, 50, 60, 60), kSize, {});
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    // Too wide only: x at the left edge, y still chosen.
    const Rect narrow = box(0, 0, 200, 800);
    const ImVec2 r = tutorial::place_bubble(narrow, box(50, 400, 60, 410), kSize, {});
    EXPECT_FLOAT_EQ(r.x, 0.0f);
    EXPECT_GT(r.y, 0.0f);
}

TEST(BubblePlacement, ADroppedPositionHoldsOnlyWhileItIsFree) {
    const Rect anchor = box(12, 378, 56, 422);
    const Rect dropped{600, 100, 600 + kSize.x, 100 + kSize.y};
    EXPECT_TRUE(tutorial::position_is_free(dropped, kSafe, anchor, {}));
    EXPECT_FALSE(tutorial::position_is_free(dropped, kSafe, anchor, {box(890, 240, 900, 250)}));  // within 4
    // An anchor 4 points away: its grown edge meets the bubble's, which touches.
    EXPECT_FALSE(tutorial::position_is_free(dropped, kSafe, box(600 + kSize.x + 4, 120, 1000, 150), {}));
    EXPECT_TRUE(tutorial::position_is_free(dropped, kSafe, box(600 + kSize.x + 4.5f, 120, 1000, 150), {}));
    const Rect outside{1100, 100, 1100 + kSize.x, 100 + kSize.y};
    EXPECT_FALSE(tutorial::position_is_free(outside, kSafe, anchor, {}));
}

TEST(BubbleContents, HeaderTitleAndTextFollowTheStepAndTheSnapshot) {
    EXPECT_EQ(tutorial::step_header_label(0, 0), "Basics \u00b7 1 / 18");
    EXPECT_EQ(tutorial::step_header_label(11, 0), "Basics \u00b7 12 / 18");
    EXPECT_EQ(tutorial::step_header_label(12, 0), "Vantor \u00b7 13 / 18");
    EXPECT_EQ(tutorial::step_header_label(12, 12), "Vantor \u00b7 1 / 6");
    EXPECT_EQ(tutorial::step_header_label(17, 12), "Vantor \u00b7 6 / 6");

    struct Case {
        std::size_t step;
        bool pack_mode;
        std::uint64_t waiting;
        bool tool_active;
        std::uint64_t csv_exports;
        bool hint;
        const char* text;
    };
    const Case cases[] = {
        {0, true, 0, false, 0, false, "Switch to Plan, then place a case inside the truck."},
        {1, true, 0, false, 0, false, "Switch to Plan, then place a case inside the truck."},
        {0, false, 0, false, 0, false, "Choose New case (N), then click inside the truck to place it."},
        {8, true, 0, false, 0, false,
         "Add a waiting case through Inventory \u2192 Edit case inventory\u2026, then place it here."},
        {8, true, 0, true, 0, false,
         "Your saved cases are now available in the inventory sidebar. Choose a waiting case, then click inside "
         "the truck to place it."},
        {14, false, 0, false, 1, false, "CSV exported. Close this dialog to continue."},
        {4, false, 0, false, 0, true,
         "Choose a case from the library on the right to add it to your waiting inventory. Search or expand a "
         "category to find a case."},
    };
    for (const Case& c : cases) {
        tutorial::Tutorial t;
        t.state = tutorial::TutorialState::Running;
        t.step = c.step;
        t.latest.pack_mode = c.pack_mode;
        t.latest.waiting_count = c.waiting;
        t.latest.tool_active = c.tool_active;
        t.latest.counters[8] = c.csv_exports;
        EXPECT_EQ(tutorial::bubble_text(t, c.hint), c.text) << c.step;
        EXPECT_EQ(tutorial::bubble_title(t, c.hint),
                  c.hint ? "Add a case from the library" : tutorial::steps()[c.step].title);
    }
    EXPECT_FLOAT_EQ(tutorial::content_width(1256.0f), 270.0f);
    EXPECT_FLOAT_EQ(tutorial::content_width(100.0f), 160.0f);
    EXPECT_FLOAT_EQ(tutorial::content_width(224.0f), 200.0f);
}

TEST(TutorialAnchors, TheLastRegistrationOfThePassWinsAndOldPassesDoNotCount) {
    prefs_test::BareGui gui;
    gui.frame([] {
        tutorial::register_anchor(ImVec2(0, 0), ImVec2(10, 10), {13});
        tutorial::register_anchor(ImVec2(20, 20), ImVec2(30, 30), {13, 16});
        tutorial::register_anchor(ImVec2(40, 40), ImVec2(50, 50), {});
        ASSERT_TRUE(tutorial::current_anchor(13));
        EXPECT_EQ(*tutorial::current_anchor(13), (Rect{20, 20, 30, 30}));
        EXPECT_TRUE(tutorial::current_anchor(16));
        EXPECT_FALSE(tutorial::current_anchor(3));
        EXPECT_EQ(tutorial::current_obstacles().size(), 3u);  // the empty list is an obstacle only
    });
    gui.frame([] {
        EXPECT_FALSE(tutorial::current_anchor(13));
        EXPECT_TRUE(tutorial::current_obstacles().empty());
        tutorial::register_obstacle(ImVec2(1, 1), ImVec2(2, 2));
        EXPECT_EQ(tutorial::current_obstacles().size(), 1u);
    });
}

TEST(TutorialAnchors, OnlyTheRunningStepsWidgetIsOutlined) {
    prefs_test::BareGui gui;
    auto vertices = [&](std::optional<std::uint32_t> step, std::uint32_t key) {
        int count = 0;
        gui.frame([&] {
            tutorial::set_highlighted_step(step);
            prefs_test::BareGui::host("host", [&] {
                ImDrawList* list = ImGui::GetWindowDrawList();
                const int before = list->VtxBuffer.Size;
                tutorial::register_anchor(ImVec2(20, 20), ImVec2(60, 40), {key});
                count = list->VtxBuffer.Size - before;
            });
        });
        return count;
    };
    EXPECT_GT(vertices(0u, 0), 0);
    EXPECT_EQ(vertices(0u, 2), 0);
    EXPECT_EQ(vertices(std::nullopt, 0), 0);
}

// In the real pass at the default window: from the first frame of a step
// on, each frame that shows the bubble shows it inside the window, also
// where it stands at the bottom edge (a selected truck's step 3, step 8
// beside a long inventory) and its height differs from the step before's.
TEST(BubbleInTheWindow, EveryFrameOfAStepShowsItInsideTheWindow) {
    struct Case {
        const char* what;
        std::size_t step;
        std::function<void(case_::CaseScene&)> setup;
    };
    const Case cases[] = {
        {"a truck selected", 3, [](case_::CaseScene& s) { s.truck_set.selected_truck = 0; }},
        {"a long inventory", 8,
         [](case_::CaseScene& s) {
             s.pack_mode = true;
             for (int i = 0; i < 30; ++i) {
                 case_::CaseRecord c = case_::default_case_record();
                 c.preset_name = "Waiting " + std::to_string(i);
                 c.category = "Section " + std::to_string(i);
                 s.waiting.push_back(c);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Harness h;
        h.step(2);
        c.setup(h.res<case_::CaseScene>());
        auto& t = h.res<tutorial::Tutorial>();
        t.state = tutorial::TutorialState::Running;
        t.first_step = 0;
        t.step = 7;  // a taller bubble than either step's
        h.step(4);
        t.step = c.step;
        int seen = 0;
        for (int frame = 0; frame < 4; ++frame) {
            h.step();
            const ImGuiWindow* w = ImGui::FindWindowByName("##tutorial_bubble");
            ASSERT_NE(w, nullptr);
            if (!w->Active || w->Hidden) continue;  // laid out, not drawn
            ++seen;
            EXPECT_GE(w->Pos.y, 12.0f) << "frame " << frame;
            EXPECT_LE(w->Pos.y + w->Size.y, 788.0f) << "frame " << frame;
            EXPECT_LE(w->Pos.x + w->Size.x, 1268.0f) << "frame " << frame;
        }
        EXPECT_GE(seen, 3);
    }
}

}  // namespace tutorial_overlay_test
