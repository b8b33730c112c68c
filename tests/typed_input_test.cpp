// Keys and text faster than frames, through the real main UI pass: the case
// library editor's fields and the main window's shortcuts get the same
// result whatever frames the events fall into (all in one, one a frame, or
// split at random) as when each event has a frame of its own; a held key
// stops with its release at any frame rate, and what comes after the release
// is not held back behind the window's repeats.
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/history.hpp"
#include "interaction/measure.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"
#include "support/window_repeats.hpp"
#include "tutorial/tutorial.hpp"

namespace typed_input_test {

using engine::Key;
using harness::Harness;

// A key going down or up, or text, as the window reads them.
struct Ev {
    bool is_text = false;
    Key key = Key::Unknown;
    bool down = false;
    std::string text;
};
using Events = std::vector<Ev>;

Events tap(Key k) { return {{false, k, true, {}}, {false, k, false, {}}}; }
// Modifiers down in order, the key tapped, the modifiers up in reverse.
Events chord(std::vector<Key> modifiers, Key k) {
    Events out;
    for (Key m : modifiers) out.push_back({false, m, true, {}});
    for (const Ev& e : tap(k)) out.push_back(e);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) out.push_back({false, *m, false, {}});
    return out;
}
// What a keyboard sends for typed ASCII text: each key's press, its text
// and its release, capitals with Shift around them.
Events typed(const std::string& text) {
    Events out;
    for (const char c : text) {
        const bool upper = c >= 'A' && c <= 'Z';
        const Key k = c == ' '                          ? Key::Space
                      : upper || (c >= '0' && c <= '9') ? static_cast<Key>(c)
                                                        : static_cast<Key>(c - 'a' + 'A');
        if (upper) out.push_back({false, Key::LeftShift, true, {}});
        out.push_back({false, k, true, {}});
        out.push_back({true, Key::Unknown, false, std::string(1, c)});
        out.push_back({false, k, false, {}});
        if (upper) out.push_back({false, Key::LeftShift, false, {}});
    }
    return out;
}
Events operator+(Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Hands the events to the program as the window would read them, `sizes`
// of them in each frame (one a frame for what is left), then runs frames
// until nothing waits and the program has settled.
void deliver(Harness& h, const Events& events, const std::vector<std::size_t>& sizes) {
    std::size_t at = 0;
    for (std::size_t i = 0; at < events.size(); ++i) {
        const std::size_t n = i < sizes.size() ? sizes[i] : 1;
        for (std::size_t end = std::min(events.size(), at + n); at < end; ++at) {
            const Ev& e = events[at];
            if (e.is_text)
                h.queue_text(e.text);
            else
                h.queue_key(e.key, e.down);
        }
        h.step();
    }
    h.step_until_idle();
}

constexpr const char* kEditor = "case_library_editor##modal";
enum Column { kName = 0, kCategory = 1, kWidth = 3 };

case_::CaseRecord library_row(const char* name) {
    case_::CaseRecord c = libraries::new_library_row();
    c.preset_name = name;
    return c;
}

// The library editor open on a library of two rows.
void open_editor(Harness& h) {
    libraries::open_library_editor(h.res<libraries::Libraries>(),
                                   {"Generic Starter Library", {library_row("Amp"), library_row("Desk")}, {}},
                                   std::nullopt);
    h.step(2);
}

// The centre of a cell of the editor's table.
ImVec2 cell(int row, int column) {
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
        ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
        if (!t || t->ColumnsCount != 10 || t->LastFrameActive != GImGui->FrameCount) continue;
        const ImGuiTableColumn& c = t->Columns[column];
        return ImVec2((c.MinX + c.MaxX) * 0.5f,
                      t->OuterRect.Min.y + libraries::kLibraryTableHeaderHeight +
                          libraries::kLibraryTableRowHeight * (static_cast<float>(row) + 0.5f));
    }
    ADD_FAILURE() << "no library table";
    return {};
}

// The editor open, its "Library name" field clicked; where the field is is
// found once.
void editing_library_name(Harness& h) {
    open_editor(h);
    static std::optional<ImVec2> at;
    if (!at) {
        ImGuiWindow* w = harness::window_named_like(kEditor);
        ASSERT_NE(w, nullptr);
        at = harness::sweep_for(h, w, w->GetIDNoKeepAlive("##library_name"));
        ASSERT_TRUE(at);
    }
    h.click(at->x, at->y);
}

std::string draft_text(Harness& h) {
    const auto& libs = h.res<libraries::Libraries>();
    if (!libs.draft) return "no draft";
    std::string out = "name \"" + libs.draft->name + "\"";
    for (const case_::CaseRecord& c : libs.draft->cases)
        out += ", row \"" + c.preset_name.value_or("") + "\" \"" + c.category + "\" " + std::to_string(c.width);
    return out + (ImGui::GetIO().WantTextInput ? ", editing" : "");
}

// The main window with one selected case, the pointer over the 3D view.
void one_selected_case(Harness& h) {
    h.step(30);  // the camera settles on the default truck
    auto& scene = h.res<case_::CaseScene>();
    const case_::TruckRecord& t = scene.truck_set.trucks[0];
    scene.placed = {test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y - 4.0f, t.z)};
    scene.placed[0].selected = true;
    h.step();
    const std::optional<glm::vec2> p = h.on_screen({t.x + 0.5f, t.y + 1.0f, t.z});
    ASSERT_TRUE(p);
    h.move_pointer(p->x, p->y);
    h.step(2);
}

// The case deleted, and the deletion undone: a redo puts it back.
void deletion_undone(Harness& h) {
    one_selected_case(h);
    h.tap(Key::Delete);
    h.step();
    ASSERT_TRUE(h.res<case_::CaseScene>().placed.empty());
    harness::with_ctrl(h, Key::Z);
    ASSERT_EQ(h.res<case_::CaseScene>().placed.size(), 1u);
}

std::string scene_text(Harness& h) {
    const auto& scene = h.res<case_::CaseScene>();
    std::string out = std::to_string(scene.placed.size()) + " cases";
    for (const case_::CaseRecord& c : scene.placed)
        out += " at " + std::to_string(c.position.x) + " " + std::to_string(c.position.y);
    out += ", " + std::to_string(h.res<history::History>().undo.size()) + " undo, " +
           std::to_string(h.res<history::History>().redo.size()) + " redo";
    return out + (h.res<snapped_move::SnappedMove>().moving ? ", moving" : "");
}

// The tool and the dialogs the keys brought up.
std::string tool_and_dialogs_text(Harness& h) {
    std::string out = h.res<measure::TapeMeasure>().active ? "tape measure" : "no tape measure";
    for (const auto& call : h.dialogs().calls) out += ", " + call.kind + " dialog";
    return out;
}

struct Row {
    const char* what;
    void (*prepare)(Harness&);
    Events events;
    std::string (*effect)(Harness&);
    std::string expected;  // what the events give one a frame
};

std::string outcome(const Row& row, const std::vector<std::size_t>& sizes) {
    Harness h;
    h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
    h.step(2);
    row.prepare(h);
    if (::testing::Test::HasFatalFailure()) return "not prepared";
    deliver(h, row.events, sizes);
    return row.effect(h);
}

TEST(TypedInput, FieldsAndShortcutsEndAsTheyDoOneEventAFrameWhateverFramesTheEventsFallInto) {
    const Events ctrl_a = chord({Key::LeftCtrl}, Key::A);
    const Row rows[] = {
        {"Ctrl+A, then lower-case letters over the name", editing_library_name, ctrl_a + typed("tour kit"), draft_text,
         "name \"tour kit\", row \"Amp\" \"Uncategorised\" 0.600000, row \"Desk\" \"Uncategorised\" 0.600000, editing"},
        {"Ctrl+A, then capitals over the name", editing_library_name, ctrl_a + typed("Tour Kit"), draft_text,
         "name \"Tour Kit\", row \"Amp\" \"Uncategorised\" 0.600000, row \"Desk\" \"Uncategorised\" 0.600000, editing"},
        {"Ctrl+A, Backspace, then letters", editing_library_name, ctrl_a + tap(Key::Backspace) + typed("Kit"),
         draft_text,
         "name \"Kit\", row \"Amp\" \"Uncategorised\" 0.600000, row \"Desk\" \"Uncategorised\" 0.600000, editing"},
        {"Tab from a category into the width, then digits and Enter",
         [](Harness& h) {
             open_editor(h);
             const ImVec2 at = cell(0, kCategory);
             h.click(at.x, at.y);
         },
         tap(Key::Tab) + typed("1000") + tap(Key::Enter), draft_text,
         "name \"Generic Starter Library\", row \"Amp\" \"Uncategorised\" 1.000000, row \"Desk\" \"Uncategorised\" 0.600000"},
        {"Shift+Tab from a category back into the name, then letters",
         [](Harness& h) {
             open_editor(h);
             const ImVec2 at = cell(1, kCategory);
             h.click(at.x, at.y);
         },
         chord({Key::LeftShift}, Key::Tab) + typed("Mixer"), draft_text,
         "name \"Generic Starter Library\", row \"Amp\" \"Uncategorised\" 0.600000, row \"Mixer\" \"Uncategorised\" 0.600000, "
         "editing"},
        {"letters, then Enter",
         [](Harness& h) {
             open_editor(h);
             const ImVec2 at = cell(0, kName);
             h.click(at.x, at.y);
         },
         typed("s") + tap(Key::Enter), draft_text,
         "name \"Generic Starter Library\", row \"Amps\" \"Uncategorised\" 0.600000, row \"Desk\" \"Uncategorised\" 0.600000"},
        {"Ctrl+Shift+Z tapped after an undo", deletion_undone, chord({Key::LeftCtrl, Key::LeftShift}, Key::Z),
         scene_text, "0 cases, 1 undo, 0 redo"},
        {"Ctrl+Z tapped after a deletion",
         [](Harness& h) {
             one_selected_case(h);
             h.tap(Key::Delete);
             h.step();
         },
         chord({Key::LeftCtrl}, Key::Z), scene_text, "1 cases at 0.000000 -4.000000, 0 undo, 1 redo"},
        {"Delete", one_selected_case, tap(Key::Delete), scene_text, "0 cases, 1 undo, 0 redo"},
        {"T", one_selected_case, tap(Key::T), tool_and_dialogs_text, "tape measure"},
        {"Ctrl+S", one_selected_case, chord({Key::LeftCtrl}, Key::S), tool_and_dialogs_text,
         "no tape measure, save dialog"},
        // The pointer has not moved since M: the case stays where it stood.
        {"M", one_selected_case, tap(Key::M), scene_text, "1 cases at 0.000000 -4.000000, 0 undo, 0 redo, moving"},
        {"M, then Escape during the move", one_selected_case, tap(Key::M) + tap(Key::Escape), scene_text,
         "1 cases at 0.000000 -4.000000, 0 undo, 0 redo"},
        {"M, then Enter during the move", one_selected_case, tap(Key::M) + tap(Key::Enter), scene_text,
         "1 cases at 0.000000 -4.000000, 0 undo, 0 redo"},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.what);
        const std::string one_a_frame = outcome(row, {});
        EXPECT_EQ(one_a_frame, row.expected);
        std::mt19937 rng(static_cast<unsigned>(r + 1));
        std::vector<std::vector<std::size_t>> splits = {{row.events.size()}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}};
        for (int i = 0; i < 4; ++i) {
            std::vector<std::size_t> sizes;
            for (std::size_t n = 0; n < row.events.size(); n += sizes.back()) sizes.push_back(rng() % 5);
            splits.push_back(sizes);
        }
        for (const auto& sizes : splits) {
            std::string shown;
            for (std::size_t n : sizes) shown += std::to_string(n) + " ";
            SCOPED_TRACE("frames of " + shown);
            EXPECT_EQ(outcome(row, sizes), one_a_frame);
        }
    }
}

// Input as the window reads it, at the time it arrives: a key going down or
// up, one of the window's repeats of a held key, or a click's press and
// release (with the motion onto its place).
struct Arrival {
    double at = 0.0;
    enum { Down, Up, Repeat, Click } what = Down;
    Key key = Key::Unknown;
    glm::vec2 place{0.0f};
};

// Key held `seconds` from `at` on, with the window's repeats unless
// `repeats` is false.
std::vector<Arrival> hold(Key key, double at, double seconds, bool repeats) {
    std::vector<Arrival> out = {{at, Arrival::Down, key}};
    if (repeats)
        for (const double t : harness::window_repeats(at, at + seconds)) out.push_back({t, Arrival::Repeat, key});
    out.push_back({at + seconds, Arrival::Up, key});
    return out;
}

// Frames `1 / fps` apart, each with that frame time for the program and the
// toolkit and with what arrived since the frame before, until two seconds
// after the last arrival; `seen` looks at the program after each frame.
void run_at(Harness& h, int fps, const std::vector<Arrival>& arrivals, const std::function<void(int)>& seen) {
    auto& time = h.res<engine::Time>();
    const double start = time.elapsed_seconds;
    time.delta_seconds = 1.0 / fps;
    std::size_t next = 0;
    for (int frame = 1; static_cast<double>(frame) / fps <= arrivals.back().at + 2.0; ++frame) {
        const double now = static_cast<double>(frame) / fps;
        for (; next < arrivals.size() && arrivals[next].at <= now; ++next) {
            const Arrival& a = arrivals[next];
            const auto k = static_cast<int>(a.key);
            if (a.what == Arrival::Click) {
                const glm::vec2 from = h.res<engine::MouseInput>().position;
                h.queue().pointer_moved(a.place, a.place - from);
                h.queue().button(engine::MouseButton::Left, true, a.place);
                h.queue().button(engine::MouseButton::Left, false, a.place);
            } else {
                h.queue().key(a.key, k, a.what != Arrival::Up, a.what == Arrival::Repeat);
            }
        }
        time.elapsed_seconds = start + now;
        h.step();
        seen(frame);
    }
}

// The library editor on a library with a long name, its "Library name"
// field clicked and the cursor at the end of the name.
constexpr std::string_view kLongName =
    "Touring kit for the summer festivals, with the second stage, the tents and the backline";

void editing_a_long_library_name(Harness& h) {
    libraries::open_library_editor(h.res<libraries::Libraries>(), {std::string(kLongName), {library_row("Amp")}, {}},
                                   std::nullopt);
    h.step(2);
    ImGuiWindow* w = harness::window_named_like(kEditor);
    ASSERT_NE(w, nullptr);
    const std::optional<ImVec2> at = harness::sweep_for(h, w, w->GetIDNoKeepAlive("##library_name"));
    ASSERT_TRUE(at);
    h.click(at->x, at->y);
    h.tap(Key::End);
    h.step(2);
}

// Backspace held 3 s in the library name at the window's frame rates, with
// the window's repeats: the name stops shortening in the frame after the
// release arrived, and it ends as when the window sends no repeats.
// The arrow held 3 s over the 3D view, then a click on a case: the case is
// selected in the frame after the click arrived, not after a backlog of
// repeats.
TEST(TypedInput, AKeyHeldAtAnyFrameRateStopsWithItsReleaseAndWhatComesAfterItIsNotHeldBack) {
    struct Rate {
        int fps;
        std::size_t deleted;  // the press, then one a frame from the toolkit's delay on, at most 20 a second
    };
    for (const Rate& row : {Rate{60, 56}, Rate{10, 28}, Rate{5, 14}}) {
        const int fps = row.fps;
        SCOPED_TRACE(std::to_string(fps) + " frames a second");
        const double press = 0.001, seconds = 3.0;
        const int release_frame = static_cast<int>(std::ceil((press + seconds) * fps));
        std::string names[2];
        for (const bool repeats : {true, false}) {
            Harness h;
            h.step(2);
            editing_a_long_library_name(h);
            if (::testing::Test::HasFatalFailure()) return;
            std::string at_release;
            run_at(h, fps, hold(Key::Backspace, press, seconds, repeats), [&](int frame) {
                if (frame == release_frame) {
                    EXPECT_FALSE(h.res<engine::Keyboard>().pressed(Key::Backspace)) << "released in frame " << frame;
                    at_release = h.res<libraries::Libraries>().draft->name;
                }
                if (frame == release_frame - 1) {
                    EXPECT_TRUE(h.res<engine::Keyboard>().pressed(Key::Backspace));
                }
            });
            names[repeats ? 0 : 1] = h.res<libraries::Libraries>().draft->name;
            EXPECT_EQ(names[repeats ? 0 : 1], at_release) << "shortened after the release";
        }
        EXPECT_EQ(names[0], names[1]);
        EXPECT_EQ(names[0].size(), kLongName.size() - row.deleted);

        Harness h;
        h.step(30);  // the camera settles on the default truck
        auto& scene = h.res<case_::CaseScene>();
        const case_::TruckRecord& t = scene.truck_set.trucks[0];
        scene.placed = {test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y, t.z)};
        h.step();
        const std::optional<glm::vec2> top = h.on_screen({t.x, t.y, t.z + 0.6f});
        ASSERT_TRUE(top);
        h.move_pointer(top->x + 40.0f, top->y + 40.0f);
        h.step(2);
        std::vector<Arrival> arrivals = hold(Key::Right, press, seconds, true);
        arrivals.push_back({press + seconds + 0.01, Arrival::Click, Key::Unknown, *top});
        const int click_frame = static_cast<int>(std::ceil((press + seconds + 0.01) * fps));
        int selected_in = 0;
        run_at(h, fps, arrivals, [&](int frame) {
            if (selected_in == 0 && h.res<case_::CaseScene>().placed[0].selected) selected_in = frame;
        });
        // The press in the frame the click arrived in, the release in the next.
        EXPECT_EQ(selected_in, click_frame + 1);
    }
}

}  // namespace typed_input_test
