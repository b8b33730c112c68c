// Click and box selection and the group interaction through the real main UI
// pass, headless: click, Shift toggle, floor and empty clicks, window and
// crossing boxes, focus mode, entering and leaving groups, Ctrl+G, the
// context menu, the pointer over the side panel, and a press right after a
// quick move between a panel and the view.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "engine/input.hpp"
#include "engine/input_queue.hpp"
#include "engine/render.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"
#include "scene/camera.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/groups_ui.hpp"

namespace selection_ui_test {

using engine::Key;
using harness::Harness;
using test_scene::box;
using test_scene::grouped;

class SelectionUi : public ::testing::Test {
public:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
        // Three cubes along the default truck, near its middle, on the floor;
        // cases 0 and 1 form group 4.
        const case_::TruckRecord t = truck0();
        scene().placed = {grouped(box(0.6f, 0.6f, 0.6f, t.x, t.y - 1.5f, t.z), 4),
                          grouped(box(0.6f, 0.6f, 0.6f, t.x, t.y, t.z), 4),
                          box(0.6f, 0.6f, 0.6f, t.x, t.y + 1.5f, t.z)};
        h.step(30);  // let the camera settle
    }

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    case_::TruckRecord truck0() { return scene().truck_set.trucks[0]; }
    std::vector<std::uint64_t> selected() { return case_::selected_case_indices(scene().placed); }

    glm::vec2 on_screen(glm::vec3 point) {
        const std::optional<glm::vec2> p = h.on_screen(point);
        EXPECT_TRUE(p.has_value());
        return p.value_or(glm::vec2(-1.0f));
    }
    // The top centre of a case: in front of everything below it.
    glm::vec2 case_top(std::size_t i) {
        const auto& c = scene().placed[i];
        return on_screen(c.position + glm::vec3(0.0f, 0.0f, c.height));
    }
    void click(glm::vec2 p) {
        h.click(p.x, p.y);
        h.step();
    }
    void with_key(Key key, void (SelectionUi::*action)(glm::vec2), glm::vec2 p) {
        h.key_down(key);
        h.step();
        (this->*action)(p);
        h.key_up(key);
        h.step();
    }
    void drag(glm::vec2 from, glm::vec2 to) {
        h.move_pointer(from.x, from.y);
        h.step();
        h.press();
        h.step();
        h.move_pointer((from.x + to.x) / 2, (from.y + to.y) / 2);
        h.step();
        h.move_pointer(to.x, to.y);
        h.step();
        h.release();
        h.step(2);
    }
    void ctrl_g() {
        h.key_down(Key::LeftCtrl);
        h.step();
        h.tap(Key::G);
        h.step();
        h.key_up(Key::LeftCtrl);
        h.step();
    }

    Harness h;
};

TEST_F(SelectionUi, ClickSelectsTheCaseWithItsGroupAndShiftToggles) {
    click(case_top(2));
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{2}));
    click(case_top(1));
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1}));  // the whole group
    with_key(Key::LeftShift, &SelectionUi::click, case_top(2));
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1, 2}));
    with_key(Key::LeftShift, &SelectionUi::click, case_top(0));
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{2}));  // the group leaves as one
}

TEST_F(SelectionUi, FloorClickSelectsTheTruckAndMakesItCurrentNothingClears) {
    // A second truck off screen is current: a click on the first one's floor
    // selects that truck and makes it current.
    case_::TruckRecord second = truck0();
    second.identity = "second";
    second.name = "Trailer 2";
    second.x += 100.0f;
    scene().truck_set.trucks.push_back(second);
    h.step();
    click(case_top(2));
    scene().truck_set.current_truck = 1;
    h.step();
    const glm::vec2 floor = on_screen({truck0().x, truck0().y + 4.0f, truck0().z});
    click(floor);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(scene().truck_set.selected_truck, 0u);
    EXPECT_EQ(scene().truck_set.current_truck, 0u);

    // Shift+click on the floor changes nothing.
    with_key(Key::LeftShift, &SelectionUi::click, floor);
    EXPECT_EQ(scene().truck_set.selected_truck, 0u);
    // A click on nothing clears.
    click(on_screen({truck0().x + 40.0f, truck0().y, truck0().z - 20.0f}));
    EXPECT_FALSE(scene().truck_set.selected_truck.has_value());
    EXPECT_TRUE(selected().empty());
}

TEST_F(SelectionUi, WindowBoxEnclosesCrossingBoxTouches) {
    // A box around cases 1 and 2 only, drawn both ways. Left to right it
    // selects only what it encloses; right to left also what it touches.
    auto corners = [&](std::size_t i, float pad) {
        const auto& c = scene().placed[i];
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (int k = 0; k < 8; ++k) {
            const glm::vec3 p = c.position + glm::vec3(((k & 1) ? 0.3f : -0.3f) * pad, ((k & 2) ? 0.3f : -0.3f) * pad,
                                                       (k & 4) ? 0.6f : 0.0f);
            lo = glm::min(lo, on_screen(p));
            hi = glm::max(hi, on_screen(p));
        }
        return std::pair(lo, hi);
    };
    const auto [lo2, hi2] = corners(2, 1.0f);
    const auto [lo1, hi1] = corners(1, 1.0f);
    const glm::vec2 around2_lo = lo2 - glm::vec2(6.0f), around2_hi = hi2 + glm::vec2(6.0f);
    // Just case 2 enclosed, case 1 touched by a sliver of the box.
    const glm::vec2 lo = glm::min(around2_lo, (lo1 + hi1) * 0.5f);
    const glm::vec2 hi = glm::max(around2_hi, (lo1 + hi1) * 0.5f);
    drag(lo, hi);
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{2}));
    drag({hi.x, lo.y}, {lo.x, hi.y});
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1, 2}));  // case 1 brings its group
    // A window box over empty space replaces the selection.
    drag({5.0f, 60.0f}, {40.0f, 90.0f});
    EXPECT_TRUE(selected().empty());
}

TEST_F(SelectionUi, EscapeDuringADragDropsIt) {
    const glm::vec2 from{5.0f, 60.0f};
    h.move_pointer(from.x, from.y);
    h.step();
    h.press();
    h.step();
    h.move_pointer(1000.0f, 700.0f);
    h.step();
    h.tap(Key::Escape);
    h.step();
    h.release();
    h.step(2);
    EXPECT_TRUE(selected().empty());
}

TEST_F(SelectionUi, FocusModeRestrictsTheSelectionToTheCurrentTruck) {
    case_::TruckRecord second = truck0();
    second.identity = "second";
    second.name = "Trailer 2";
    scene().truck_set.trucks.push_back(second);
    truck::rearrange_all_trucks(scene());
    h.step();
    const auto& t1 = scene().truck_set.trucks[1];
    scene().placed.push_back(box(0.6f, 0.6f, 0.6f, t1.x, t1.y, t1.z));
    for (auto& c : scene().placed) c.selected = true;
    scene().truck_set.current_truck = 0;
    h.res<view::ViewSettings>().focus_truck = true;
    h.step(2);
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST_F(SelectionUi, DoubleClickEntersTheGroupEscapeAndRightClickLeave) {
    const glm::vec2 p = case_top(1);
    h.click(p.x, p.y);
    h.step();
    h.click(p.x, p.y);
    h.step(2);
    EXPECT_EQ(scene().open_group, 4u);
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{1}));
    // Inside the group only its members are picked.
    click(case_top(2));
    EXPECT_TRUE(selected().empty());
    h.tap(Key::Escape);
    h.step(2);
    EXPECT_FALSE(scene().open_group.has_value());
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1}));  // from its first case, the whole closed group

    h.click(p.x, p.y);
    h.step();
    h.click(p.x, p.y);
    h.step(2);
    ASSERT_EQ(scene().open_group, 4u);
    h.click(p.x, p.y, engine::MouseButton::Right);
    h.step(2);
    EXPECT_FALSE(scene().open_group.has_value());
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1}));
    // The next right-click opens the menu instead of leaving anything.
    h.click(p.x, p.y, engine::MouseButton::Right);
    h.step(2);
    EXPECT_FALSE(scene().open_group.has_value());
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1}));
}

TEST_F(SelectionUi, CtrlGUngroupsAGroupAndGroupsWithTheNextId) {
    click(case_top(0));
    ASSERT_EQ(selected(), (std::vector<std::uint64_t>{0, 1}));
    ctrl_g();
    EXPECT_FALSE(scene().placed[0].group.has_value());
    EXPECT_FALSE(scene().placed[1].group.has_value());
    with_key(Key::LeftShift, &SelectionUi::click, case_top(2));
    ASSERT_EQ(selected(), (std::vector<std::uint64_t>{0, 1, 2}));
    scene().placed[2].group = 9;  // the id to beat
    h.step();
    ctrl_g();
    for (const auto& c : scene().placed) EXPECT_EQ(c.group, 10u);
    // The two steps are two undo entries.
    auto& hist = h.res<history::History>();
    history::undo(hist, scene());
    EXPECT_FALSE(scene().placed[0].group.has_value());
}

TEST_F(SelectionUi, RightClickSelectsTheCaseUnderItAndOpensTheMenu) {
    click(case_top(2));
    const glm::vec2 p = case_top(1);
    h.click(p.x, p.y, engine::MouseButton::Right);
    h.step(2);
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1}));
    // Right-clicking a selected case keeps the whole selection.
    with_key(Key::LeftShift, &SelectionUi::click, case_top(2));
    h.click(p.x, p.y, engine::MouseButton::Right);
    h.step(2);
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1, 2}));
    // A press outside closes the menu, and the click then selects as usual.
    click(on_screen({truck0().x + 40.0f, truck0().y, truck0().z - 20.0f}));
    EXPECT_TRUE(selected().empty());
}

TEST_F(SelectionUi, FocusModeClickOnAnotherTruckMakesItCurrent) {
    case_::TruckRecord second = truck0();
    second.identity = "second";
    second.name = "Trailer 2";
    second.x -= 4.0f;
    scene().truck_set.trucks.push_back(second);
    scene().placed[2].selected = true;
    h.res<view::ViewSettings>().focus_truck = true;
    h.step();
    const glm::vec2 p = on_screen({second.x, second.y, second.z + second.height * 0.5f});
    ASSERT_TRUE(p.x > 0 && p.x < 900 && p.y > 60 && p.y < 740) << p.x << ", " << p.y;
    // Shift+click does not switch trucks.
    with_key(Key::LeftShift, &SelectionUi::click, p);
    EXPECT_EQ(scene().truck_set.current_truck, 0u);
    click(p);
    EXPECT_EQ(scene().truck_set.current_truck, 1u);
    EXPECT_TRUE(selected().empty());  // the selection outside the new truck is dropped
}

ImGuiWindow* context_menu() {
    ImGuiWindow* w = ImGui::FindWindowByName("##selection_context_menu");
    return w && w->Active ? w : nullptr;
}

TEST_F(SelectionUi, TheMenuUngroupsAndEscapeClosesIt) {
    click(case_top(2));
    with_key(Key::LeftShift, &SelectionUi::click, case_top(0));
    scene().placed[2].group = 5;
    h.step();
    const glm::vec2 p = case_top(1);
    h.click(p.x, p.y, engine::MouseButton::Right);
    h.step(2);
    ImGuiWindow* menu = context_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NEAR(menu->Pos.x, p.x, 1.0f);
    h.tap(Key::Escape);
    h.step(2);
    EXPECT_EQ(context_menu(), nullptr);
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1, 2}));

    // Open it again and click "Ungroup": both groups go, the menu closes.
    h.click(p.x, p.y, engine::MouseButton::Right);
    h.step(2);
    menu = context_menu();
    ASSERT_NE(menu, nullptr);
    const ImGuiID id = menu->GetIDNoKeepAlive(groups::kUngroupItem);
    std::optional<ImVec2> at;
    for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y && !at; y += 3.0f) {
        h.move_pointer(menu->Pos.x + 20.0f, y);
        h.step();
        if (GImGui->HoveredId == id) at = ImVec2(menu->Pos.x + 20.0f, y);
    }
    ASSERT_TRUE(at.has_value());
    h.click(at->x, at->y);
    h.step(2);
    EXPECT_EQ(context_menu(), nullptr);
    for (const auto& c : scene().placed) EXPECT_FALSE(c.group.has_value());
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST_F(SelectionUi, ThePointerOverThePanelSelectsNothing) {
    click(case_top(2));
    ASSERT_EQ(selected(), (std::vector<std::uint64_t>{2}));
    const auto& screen = h.res<engine::GuiState>().screen;
    click({screen.max_x - 100.0f, screen.max_y * 0.5f});
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{2}));
}

// The pointer as the window reports it: a motion to a place, or the
// primary button going down or up there.
struct PointerEv {
    enum { Move, Press, Release } what = Move;
    glm::vec2 at{0.0f};
};
using Pointer = std::vector<PointerEv>;

// A quick move from `from` to `to` in a few hops, as a hand that does not
// stop on the way, and a click there (`clicks` of them).
Pointer jump_and_click(glm::vec2 from, glm::vec2 to, int clicks = 1) {
    Pointer out;
    for (int i = 1; i <= 4; ++i) out.push_back({PointerEv::Move, from + (to - from) * (static_cast<float>(i) / 4.0f)});
    for (int i = 0; i < clicks; ++i) {
        out.push_back({PointerEv::Press, to});
        out.push_back({PointerEv::Release, to});
    }
    return out;
}

// A quick move to `from`, a press there and a drag to `to` in a few hops,
// released there.
Pointer jump_and_drag(glm::vec2 rest, glm::vec2 from, glm::vec2 to) {
    Pointer out = jump_and_click(rest, from);
    out.pop_back();
    for (int i = 1; i <= 4; ++i) out.push_back({PointerEv::Move, from + (to - from) * (static_cast<float>(i) / 4.0f)});
    out.push_back({PointerEv::Release, to});
    return out;
}

// A press is judged where it happened, whatever frame the motion before it
// fell in: a quick move from the side panel or the menu bar into the 3D
// view and a click there selects what is under it, a box dragged from there
// selects what it encloses, a double-click enters a group, and a quick move
// from the view onto the panel and a click there leaves the selection alone.
// The pointer's events go through the input queue, one a frame, all in one
// frame, or split at random.
TEST_F(SelectionUi, APressRightAfterAQuickMoveActsWhereItHappened) {
    const engine::UiRect screen = h.res<engine::GuiState>().screen;
    const glm::vec2 panel{screen.max_x - 100.0f, screen.max_y * 0.5f};
    const glm::vec2 menu_bar{case_top(2).x, 10.0f};
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const auto& c : scene().placed)
        for (int k = 0; k < 8; ++k) {
            const glm::vec3 p =
                c.position + glm::vec3((k & 1) ? 0.3f : -0.3f, (k & 2) ? 0.3f : -0.3f, (k & 4) ? 0.6f : 0.0f);
            lo = glm::min(lo, on_screen(p));
            hi = glm::max(hi, on_screen(p));
        }
    lo -= glm::vec2(20.0f);
    hi += glm::vec2(20.0f);
    struct Row {
        const char* what;
        glm::vec2 rest;                     // where the pointer rests first
        std::vector<std::uint64_t> before;  // selected then
        Pointer pointer;
        std::vector<std::uint64_t> selected;
        bool group_open = false;
    };
    const Row rows[] = {
        {"from the side panel onto a case", panel, {}, jump_and_click(panel, case_top(2)), {2}},
        {"from the menu bar onto a case", menu_bar, {}, jump_and_click(menu_bar, case_top(2)), {2}},
        {"from the side panel, a box around the cases", panel, {}, jump_and_drag(panel, lo, hi), {0, 1, 2}},
        {"from the side panel, a double-click on a grouped case",
         panel,
         {},
         jump_and_click(panel, case_top(1), 2),
         {1},
         true},
        {"from a case onto the side panel", case_top(0), {2}, jump_and_click(case_top(0), panel), {2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::mt19937 rng(7);
        std::vector<std::vector<std::size_t>> splits = {{}, {row.pointer.size()}};
        for (int i = 0; i < 3; ++i) {
            std::vector<std::size_t> sizes;
            for (std::size_t n = 0; n < row.pointer.size(); n += sizes.back()) sizes.push_back(rng() % 4);
            splits.push_back(sizes);
        }
        for (const auto& sizes : splits) {
            std::string shown;
            for (std::size_t n : sizes) shown += std::to_string(n) + " ";
            SCOPED_TRACE("frames of " + shown);
            scene().open_group.reset();
            for (std::size_t i = 0; i < scene().placed.size(); ++i)
                scene().placed[i].selected = std::find(row.before.begin(), row.before.end(), i) != row.before.end();
            h.move_pointer(row.rest.x, row.rest.y);
            h.step(3);
            engine::InputQueue& queue = h.queue();
            glm::vec2 at = row.rest;
            std::size_t next = 0;
            for (std::size_t frame = 0; next < row.pointer.size(); ++frame) {
                const std::size_t n = frame < sizes.size() ? sizes[frame] : 1;
                for (const std::size_t end = std::min(row.pointer.size(), next + n); next < end; ++next) {
                    const PointerEv& e = row.pointer[next];
                    if (e.what == PointerEv::Move)
                        queue.pointer_moved(e.at, e.at - at);
                    else
                        queue.button(engine::MouseButton::Left, e.what == PointerEv::Press, e.at);
                    at = e.at;
                }
                h.step();
            }
            h.step_until_idle();
            EXPECT_EQ(selected(), row.selected);
            EXPECT_EQ(scene().open_group.has_value(), row.group_open);
        }
    }
}

}  // namespace selection_ui_test
