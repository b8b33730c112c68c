// Clicks that went nowhere, through the real main UI pass and the input
// queue. A click right after an item of a list or a menu was chosen counts
// where it lands: the list or menu closes in the frame that takes the
// item's release, and a click that comes with it, or one or two frames
// after it, is the next click the toolkit sees, whatever stood under the
// pointer a frame before. So does a click right after a save, whose frame
// ends the pass before the side panel. And a click after a drag that
// another window cut by taking the keyboard counts, with the press the
// window system's layer puts back for it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/documents.hpp"
#include "engine/gui.hpp"
#include "engine/ui_memory.hpp"
#include "model/case_records.hpp"
#include "platform/button_presses.hpp"
#include "scene/camera.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/pane_probe.hpp"
#include "support/queued_events.hpp"
#include "support/scene_builders.hpp"

namespace lost_clicks_test {

using engine::Key;
using harness::clicked;
using harness::Harness;
using harness::QueuedEvents;
using harness::tapped;
using harness::typed;

case_::CaseScene& scene(Harness& h) { return h.res<case_::CaseScene>(); }

using harness::found;
using harness::in_pane;
using harness::menu_bar_button;
using harness::menu_id;

// The side panel's properties region as tall as the window allows.
void tall_properties(Harness& h) {
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
}

// The truck selected, its pane shown: where its Length field is.
glm::vec2 length_of_selected_truck(Harness& h) {
    tall_properties(h);
    h.step(2);
    scene(h).truck_set.selected_truck = 0;
    h.step(2);
    return in_pane(h, {"truck_size", 0, "Length", "##value"});
}

// What a row sets up and reads: `prepare` builds the place and returns
// where the second click goes, found while nothing covers it; `open` opens
// the list or menu and returns where its item is; `after` is what the user
// does after the second click, `result` what came of it all.
struct Row {
    const char* what;
    std::function<glm::vec2(Harness&)> prepare;
    std::function<glm::vec2(Harness&)> open;
    QueuedEvents after;
    std::function<std::string(Harness&)> result;
    std::string expected;
};

const case_::TruckPreset& us_van() { return case_::kTruckPresets[1]; }
constexpr auto kChosenColour = static_cast<case_::CaseColour>(3);
constexpr std::size_t kTop = 4;  // in view::kPresetNames

std::vector<Row> rows() {
    return {
        {"the truck's preset list, then a click on Length and 12 typed", length_of_selected_truck,
         [](Harness& h) {
             harness::deliver(h, clicked(in_pane(h, {"truck_size", 0, "##preset"})), {});
             return found(h, "##Combo_00", harness::id_in("##Combo_00", us_van().name.data()));
         },
         typed("12") + tapped(Key::Enter),
         [](Harness& h) {
             const case_::TruckRecord& t = scene(h).truck_set.trucks[0];
             return fmt::format("length {}, width {}", t.length, t.width);
         },
         fmt::format("length 12, width {}", us_van().size.width)},
        {"a case's colour list, then a click on Casters",
         [](Harness& h) {
             tall_properties(h);
             h.step(2);
             const case_::TruckRecord& t = scene(h).truck_set.trucks[0];
             scene(h).placed = {test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y - 4.0f, t.z)};
             scene(h).placed[0].casters = false;
             scene(h).placed[0].selected = true;
             h.step(2);
             return in_pane(h, {"selection/0", "Casters"});
         },
         [](Harness& h) {
             harness::deliver(h, clicked(in_pane(h, {"selection/0", "Colour"})), {});
             return found(h, "##Combo_00", harness::id_in("##Combo_00", case_::colour_label(kChosenColour).data()));
         },
         {},
         [](Harness& h) {
             const case_::CaseRecord& c = scene(h).placed[0];
             return fmt::format("{}{}", case_::colour_label(c.colour), c.casters ? ", casters" : "");
         },
         fmt::format("{}, casters", case_::colour_label(kChosenColour))},
        {"View > Camera orientation > Top, then a click on View",
         [](Harness& h) {
             h.step(4);
             return menu_bar_button(h, "View");
         },
         [](Harness& h) {
             harness::deliver(h, clicked(menu_bar_button(h, "View")), {});
             found(h, "##Menu_00", harness::id_in("##Menu_00", "Camera orientation"));
             h.step(2);
             return found(h, "##Menu_01", harness::id_in("##Menu_01", "Top"));
         },
         {},
         [](Harness& h) {
             bool from_top = false;
             h.world().each<camera::CadCamera>([&](engine::Entity, camera::CadCamera& c) {
                 from_top = c.target_rotation == camera::preset_rotation(kTop);
             });
             const ImGuiContext& g = *GImGui;
             const bool view_open = g.OpenPopupStack.Size == 1 && g.OpenPopupStack[0].PopupId == menu_id("View");
             return fmt::format("{}, View {}", from_top ? "seen from the top" : "not turned",
                                view_open ? "open" : "closed");
         },
         "seen from the top, View open"},
    };
}

TEST(LostClicks, AClickRightAfterAListOrMenuItemCountsWhereItLands) {
    for (const Row& row : rows()) {
        // The second click is read with the item's, or one or two frames
        // after it; the queue hands the item's press over in the frame it
        // comes in and its release in the next, where the list closes.
        for (std::size_t later = 0; later <= 2; ++later) {
            SCOPED_TRACE(fmt::format("{}, {} frame(s) after the item's click", row.what, later));
            Harness h;
            const glm::vec2 second = row.prepare(h);
            const glm::vec2 item = row.open(h);
            std::vector<std::size_t> sizes;
            if (later == 0) {
                sizes = {6};
            } else {
                sizes.assign(later, 0);
                sizes.front() = 3;
                sizes.push_back(3);
            }
            sizes.push_back(row.after.size());
            harness::deliver(h, clicked(item) + clicked(second) + row.after, sizes);
            EXPECT_EQ(row.result(h), row.expected);
        }
    }
}

TEST(LostClicks, AClickRightAfterASaveCountsWhereItLands) {
    // The first Ctrl+S saves through the save dialog, the second in place.
    for (const int saves : {1, 2}) {
        SCOPED_TRACE(fmt::format("Ctrl+S number {}", saves));
        Harness h;
        const glm::vec2 length = length_of_selected_truck(h);
        h.dialogs().file_answers.push_back(h.documents_dir() / "show.pack");
        const QueuedEvents save = harness::chord({Key::LeftCtrl}, Key::S);
        if (saves == 2) harness::deliver(h, save, {});
        // Read at once: the click's press comes in the frame after the one
        // that saved, behind the save's releases.
        harness::deliver(h, save + clicked(length) + typed("12") + tapped(Key::Enter), {100});
        EXPECT_EQ(h.res<documents::Documents>().save_counter, static_cast<std::uint64_t>(saves));
        EXPECT_EQ(scene(h).truck_set.trucks[0].length, 12.0f);
    }
}

// The left button's events as SDL's X11 backend makes them of X's, with
// the window system layer's bookkeeping of the presses SDL drops between
// them and the program's input queue: SDL passes a press or release on only
// when it changes the button as SDL keeps it.
class LeftButton {
public:
    explicit LeftButton(Harness& h) : h_(h) {}
    // X reports the button pressed or released over the window at `at`.
    void x_button(bool press, glm::vec2 at) {
        if (presses_.x_button(1, press)) h_.queue().button(engine::MouseButton::Left, true, at);
        if (press == sdl_holds_) return;
        sdl_holds_ = press;
        if (presses_.sdl_button(1, press)) h_.queue().button(engine::MouseButton::Left, press, at);
    }
    void x_moved(glm::vec2 to) {
        presses_.x_event();
        h_.queue().pointer_moved(to, to - h_.res<engine::MouseInput>().position);
    }
    // The window lost or got back the keyboard.
    void x_focus(bool gained) {
        presses_.x_event();
        h_.queue().focus(gained);
        h_.set_focused(gained);
    }

private:
    Harness& h_;
    platform::DroppedPresses presses_;
    bool sdl_holds_ = false;
};

TEST(LostClicks, AClickAfterADragCutByAnotherWindowTakingTheKeyboardCounts) {
    // Events all in one frame's reach, or each waiting for the frames
    // before it to run.
    for (const bool at_once : {true, false}) {
        SCOPED_TRACE(at_once ? "read at once" : "read as they come");
        Harness h;
        const glm::vec2 length = length_of_selected_truck(h);
        const auto settle = [&] {
            if (!at_once) h.step_until_idle();
        };
        LeftButton left(h);
        // A drag in the view, far from the truck.
        const glm::vec2 view{120.0f, 160.0f};
        left.x_moved(view);
        left.x_button(true, view);
        settle();
        for (int i = 1; i <= 4; ++i) {
            left.x_moved(view + glm::vec2(10.0f * static_cast<float>(i)));
            settle();
        }
        // Another window takes the keyboard, the button is let go over it,
        // and the window gets the keyboard back.
        left.x_focus(false);
        settle();
        left.x_focus(true);
        settle();
        left.x_moved(length);
        left.x_button(true, length);
        left.x_button(false, length);
        settle();
        for (const harness::QueuedEvent& e : typed("12") + tapped(Key::Enter))
            if (e.kind == harness::QueuedEvent::Kind::Key)
                h.queue_key(e.key, e.down);
            else
                h.queue_text(e.text);
        h.step_until_idle();
        EXPECT_EQ(scene(h).truck_set.trucks[0].length, 12.0f);
    }
}

}  // namespace lost_clicks_test
