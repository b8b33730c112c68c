// The input queue between the platform and the toolkit against real text
// fields: chords tapped within a frame keep their modifiers, text typed
// after them meets the keys it came after, and whatever the frames a burst
// of keys and text falls into, the fields and a shortcut end as they do when
// every event has a frame of its own; and a key held with the window's
// repeats stops in the frame after its release, whatever the frame rate.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "engine/gui_input.hpp"
#include "engine/input.hpp"
#include "engine/input_queue.hpp"
#include "engine/number_fields.hpp"
#include "support/painted_text.hpp"
#include "support/window_repeats.hpp"

namespace input_queue_test {

using engine::Key;

// An input event as the window reads it: a key going down or up, one of the
// window's repeats of a held key, or text.
struct Ev {
    bool is_text = false;
    Key key = Key::Unknown;
    bool down = false;
    std::string text;
    bool repeat = false;
};
Ev down(Key k) { return {false, k, true, {}}; }
Ev up(Key k) { return {false, k, false, {}}; }
Ev again(Key k) { return {false, k, true, {}, true}; }
Ev text(std::string t) { return {true, Key::Unknown, false, std::move(t)}; }

std::string describe(const std::vector<Ev>& events) {
    std::ostringstream out;
    for (const Ev& e : events) {
        if (e.is_text)
            out << '"' << e.text << "\" ";
        else
            out << static_cast<int>(e.key) << (e.repeat ? "r " : e.down ? "v " : "^ ");
    }
    return out.str();
}

// What the fields and the shortcut came to.
struct Outcome {
    std::string first, second;
    int undo = 0, redo = 0;
    int active = 0;  // the field that edits: 1, 2, or 0 for none
    bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "first \"" << o.first << "\", second \"" << o.second << "\", undo " << o.undo << ", redo " << o.redo
               << ", active " << o.active;
}

// A bare toolkit with two text fields and a Ctrl+Z / Ctrl+Shift+Z
// shortcut read from the engine's key events, as the program's undo keys
// are: only while no widget holds the keyboard. The toolkit's key indices
// are the engine's keys, as in the headless harness.
class Desk {
public:
    explicit Desk(const char* first = "Camera case", const char* second = "") {
        context_ = harness::create_bare_gui_context(400, 300);
        ImGuiIO& io = ImGui::GetIO();
        // A key held over many frames would repeat after the toolkit's
        // delay, which frames of their own for each event reach sooner.
        io.DeltaTime = 1e-4f;
        const std::pair<ImGuiKey_, Key> map[] = {
            {ImGuiKey_Tab, Key::Tab},
            {ImGuiKey_LeftArrow, Key::Left},
            {ImGuiKey_RightArrow, Key::Right},
            {ImGuiKey_UpArrow, Key::Up},
            {ImGuiKey_DownArrow, Key::Down},
            {ImGuiKey_Home, Key::Home},
            {ImGuiKey_End, Key::End},
            {ImGuiKey_Delete, Key::Delete},
            {ImGuiKey_Backspace, Key::Backspace},
            {ImGuiKey_Space, Key::Space},
            {ImGuiKey_Enter, Key::Enter},
            {ImGuiKey_Escape, Key::Escape},
            {ImGuiKey_A, Key::A},
            {ImGuiKey_C, Key::C},
            {ImGuiKey_V, Key::V},
            {ImGuiKey_X, Key::X},
            {ImGuiKey_Y, Key::Y},
            {ImGuiKey_Z, Key::Z},
        };
        for (const auto& [toolkit, key] : map) io.KeyMap[toolkit] = static_cast<int>(key);
        first_ = first;
        second_ = second;
        focus_ = true;
        run_ui();
        run_ui();
        // Focus given by the program selects the whole text; the tests
        // start with the cursor at its end instead.
        clear_selection();
    }
    ~Desk() { ImGui::DestroyContext(context_); }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    // One frame of the window: `arrivals` are read in it, then the frame
    // takes its share of what waits and runs the UI.
    void frame(const std::vector<Ev>& arrivals) {
        keys_.begin_frame();
        buttons_.begin_frame();
        mouse_.begin_frame();
        events_.events.clear();
        for (const Ev& e : arrivals) {
            if (e.is_text)
                queue_.text(e.text);
            else
                queue_.key(e.key, static_cast<int>(e.key), e.down, e.repeat);
        }
        handed_.push_back(
            queue_.hand_over(ImGui::GetIO(), {keys_, buttons_, mouse_, events_}, engine::typing_in_progress()));
        run_ui();
    }
    bool settled() const { return queue_.empty(); }
    // How many events each frame took, from the first `frame` on.
    const std::vector<std::size_t>& handed() const { return handed_; }
    // The toolkit's time between frames, as the window's frame rate gives it.
    static void frame_time(float seconds) { ImGui::GetIO().DeltaTime = seconds; }

    // Runs `events` split into frames of `sizes` events each (then one
    // frame each for what is left), then frames until nothing waits.
    Outcome run(const std::vector<Ev>& events, const std::vector<std::size_t>& sizes) {
        std::size_t at = 0;
        for (std::size_t i = 0; at < events.size(); ++i) {
            const std::size_t n = i < sizes.size() ? sizes[i] : 1;
            const std::size_t end = std::min(events.size(), at + n);
            frame(
                {events.begin() + static_cast<std::ptrdiff_t>(at), events.begin() + static_cast<std::ptrdiff_t>(end)});
            at = end;
        }
        for (int i = 0; i < 100000 && !settled(); ++i) frame({});
        frame({});
        frame({});
        return outcome();
    }

    Outcome outcome() const {
        int active = 0;
        if (GImGui->ActiveId != 0) active = GImGui->ActiveId == first_id_ ? 1 : GImGui->ActiveId == second_id_ ? 2 : 3;
        return {first_, second_, undo_, redo_, active};
    }
    bool first_all_selected() const {
        const ImGuiInputTextState* state = ImGui::GetInputTextState(first_id_);
        return state && state->HasSelection() && state->GetSelectionStart() == 0 &&
               state->GetSelectionEnd() == static_cast<int>(first_.size());
    }
    void clear_selection() {
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(first_id_)) state->ClearSelection();
    }
    // Where the first field's cursor stands, in characters from its start.
    int first_cursor() const {
        const ImGuiInputTextState* state = ImGui::GetInputTextState(first_id_);
        return state ? state->GetCursorPos() : -1;
    }
    const engine::Keyboard& keys() const { return keys_; }

private:
    void run_ui() {
        // The program's undo keys: the first press of Z with Ctrl and
        // without Alt; Shift makes it a redo.
        if (!wants_keyboard_) {
            for (const engine::KeyEvent& e : events_.events) {
                if (e.key != Key::Z || e.repeat || !e.modifiers.ctrl || e.modifiers.alt) continue;
                (e.modifiers.shift ? redo_ : undo_) += 1;
                break;
            }
        }
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("pane");
        if (focus_) ImGui::SetKeyboardFocusHere();
        focus_ = false;
        ImGui::InputText("##first", &first_);
        first_id_ = ImGui::GetItemID();
        ImGui::InputText("##second", &second_);
        second_id_ = ImGui::GetItemID();
        ImGui::End();
        ImGui::Render();
        wants_keyboard_ = GImGui->ActiveId != 0;
    }

    ImGuiContext* context_ = nullptr;
    engine::Keyboard keys_;
    engine::MouseButtons buttons_;
    engine::MouseInput mouse_;
    engine::KeyEvents events_;
    engine::InputQueue queue_;
    std::string first_, second_;
    ImGuiID first_id_ = 0, second_id_ = 0;
    bool focus_ = false;
    bool wants_keyboard_ = false;
    int undo_ = 0, redo_ = 0;
    std::vector<std::size_t> handed_;
};

TEST(InputQueue, ACtrlATappedWithinAFrameSelectsTheWholeText) {
    struct Row {
        const char* what;
        std::vector<std::vector<Ev>> frames;  // the last one holds the tap of A
        bool selects;
    };
    const Row rows[] = {
        {"all four in one frame", {{down(Key::LeftCtrl), down(Key::A), up(Key::A), up(Key::LeftCtrl)}}, true},
        {"Ctrl down a frame earlier, released with the tap",
         {{down(Key::LeftCtrl)}, {down(Key::A), up(Key::A), up(Key::LeftCtrl)}},
         true},
        {"Ctrl down a frame earlier, released before A",
         {{down(Key::LeftCtrl)}, {down(Key::A), up(Key::LeftCtrl), up(Key::A)}},
         true},
        {"Ctrl released before A, all in one frame",
         {{down(Key::LeftCtrl), down(Key::A), up(Key::LeftCtrl), up(Key::A)}},
         true},
        {"Ctrl+A and a Shift press in one frame",
         {{down(Key::LeftCtrl), down(Key::A), up(Key::A), up(Key::LeftCtrl), down(Key::LeftShift)}},
         true},
        {"A tapped alone", {{down(Key::A), up(Key::A)}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Desk desk;
        for (const auto& events : row.frames) desk.frame(events);
        EXPECT_EQ(desk.first_all_selected(), row.selects);
        EXPECT_EQ(desk.outcome().first, "Camera case") << "no letter typed";
        // What waited arrives in the next frames: nothing stays down but
        // the Shift still held.
        for (int i = 0; i < 4; ++i) desk.frame({});
        EXPECT_TRUE(desk.settled());
        const ImGuiIO& io = ImGui::GetIO();
        EXPECT_FALSE(io.KeysDown[static_cast<int>(Key::A)]);
        EXPECT_FALSE(io.KeysDown[static_cast<int>(Key::LeftCtrl)]);
        EXPECT_FALSE(io.KeyCtrl);
        EXPECT_FALSE(desk.keys().pressed(Key::LeftCtrl));
    }
}

// Ctrl+A and the new name typed over the selection, all before the toolkit
// looks: the letters come after Ctrl's release, and the toolkit, which drops
// letters while it sees Ctrl held, gets them only once it has that release.
TEST(InputQueue, LettersTypedRightAfterATappedCtrlAReplaceTheSelection) {
    const std::vector<Ev> tour_kit = {down(Key::LeftShift), down(Key::T), text("T"),  up(Key::T),   up(Key::LeftShift),
                                      down(Key::O),         text("o"),    up(Key::O), down(Key::U), text("u"),
                                      up(Key::U),           down(Key::R), text("r"),  up(Key::R)};
    struct Row {
        const char* what;
        std::vector<std::vector<Ev>> frames;  // the letters come with the last one
    };
    const Row rows[] = {
        {"all in one frame", {{down(Key::LeftCtrl), down(Key::A), up(Key::A), up(Key::LeftCtrl)}}},
        {"Ctrl down a frame earlier", {{down(Key::LeftCtrl)}, {down(Key::A), up(Key::A), up(Key::LeftCtrl)}}},
        {"Ctrl released before A", {{down(Key::LeftCtrl), down(Key::A), up(Key::LeftCtrl), up(Key::A)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Desk desk;
        for (std::size_t i = 0; i + 1 < row.frames.size(); ++i) desk.frame(row.frames[i]);
        std::vector<Ev> last = row.frames.back();
        last.insert(last.end(), tour_kit.begin(), tour_kit.end());
        EXPECT_EQ(desk.run(last, {last.size()}).first, "Tour");
    }
    // Nothing waits: the letters go in at once, in the frame they arrive in.
    Desk desk;
    desk.frame({down(Key::S), text("s")});
    EXPECT_EQ(desk.outcome().first, "Camera cases");
    desk.frame({up(Key::S), down(Key::D), text("d")});
    EXPECT_EQ(desk.outcome().first, "Camera casesd");
    EXPECT_TRUE(desk.settled());
}

// The events handed over in each frame of a Ctrl+A and typing burst: no
// frame takes two changes of one key, the text waits behind Ctrl's release
// and Backspace behind the text. Outside a text field each letter's release
// waits for a frame after its press, as its shortcut would see it; while a
// field edits, the plain letters, Shift and their text go together.
TEST(InputQueue, AFrameStopsAtTheFirstEventThatWouldMeetItsOwnKeyOrTheWrongModifiers) {
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "a text field edits" : "no text field edits");
        engine::InputQueue queue;
        engine::Keyboard keys;
        engine::MouseButtons buttons;
        engine::MouseInput mouse;
        engine::KeyEvents events;
        ImGuiIO io;
        const auto key = [&](Key k, bool d) { queue.key(k, static_cast<int>(k), d); };
        key(Key::LeftCtrl, true);
        key(Key::A, true);
        key(Key::A, false);
        key(Key::LeftCtrl, false);
        queue.text("a");
        key(Key::B, true);
        queue.text("b");
        key(Key::A, false);  // already up: changes nothing
        key(Key::B, false);
        key(Key::LeftShift, true);
        key(Key::C, true);
        queue.text("C");
        key(Key::Backspace, true);
        std::vector<std::size_t> handed;
        std::vector<bool> ctrl;
        while (!queue.empty()) {
            events.events.clear();
            handed.push_back(queue.hand_over(io, {keys, buttons, mouse, events}, typing));
            ctrl.push_back(io.KeyCtrl);
        }
        if (typing) {
            EXPECT_EQ(handed, (std::vector<std::size_t>{2, 2, 8, 1}));
            EXPECT_EQ(ctrl, (std::vector<bool>{true, false, false, false}));
        } else {
            EXPECT_EQ(handed, (std::vector<std::size_t>{2, 2, 4, 4, 1}));
            EXPECT_EQ(ctrl, (std::vector<bool>{true, false, false, false, false}));
        }
        EXPECT_EQ(io.InputQueueCharacters.Size, 3);
        EXPECT_TRUE(keys.pressed(Key::Backspace));
        EXPECT_FALSE(keys.pressed(Key::B));
        EXPECT_TRUE(io.KeyShift);
    }
}

// A key held as the window sends it: the press arriving at `at`, the
// window's repeats (unless `repeats` is false), and the release `seconds`
// after the press.
struct Arrival {
    double at = 0.0;
    Ev ev;
};
std::vector<Arrival> hold(Key k, double at, double seconds, bool repeats) {
    std::vector<Arrival> out = {{at, down(k)}};
    if (repeats)
        for (const double t : harness::window_repeats(at, at + seconds)) out.push_back({t, again(k)});
    out.push_back({at + seconds, up(k)});
    return out;
}

// What a hold did to the first field: the characters it deleted or the
// places the cursor went back, by the frame the release went in and by
// the end; and that frame.
struct HoldEnd {
    int by_release = 0;
    int by_end = 0;
    int release_frame = 0;
    bool operator==(const HoldEnd&) const = default;
};
std::ostream& operator<<(std::ostream& out, const HoldEnd& e) {
    return out << e.by_release << " by the release, " << e.by_end << " by the end, released in frame "
               << e.release_frame;
}

// Frames `1 / fps` apart from time 0 on, each with the toolkit's frame time
// and what arrived since the frame before; then two seconds more.
HoldEnd held_in_the_field(Key key, int fps, const std::vector<Arrival>& arrivals) {
    std::string digits;
    for (int i = 0; i < 12; ++i) digits += "0123456789";
    Desk desk(digits.c_str());
    Desk::frame_time(1.0f / static_cast<float>(fps));
    if (key == Key::Delete) {
        desk.frame({down(Key::Home)});
        desk.frame({up(Key::Home)});
    }
    const auto size = static_cast<int>(desk.outcome().first.size());
    const int cursor = desk.first_cursor();
    const auto steps = [&] {
        return std::max(size - static_cast<int>(desk.outcome().first.size()), cursor - desk.first_cursor());
    };
    HoldEnd end;
    std::size_t next = 0;
    const double last = arrivals.back().at + 2.0;
    for (int frame = 1; static_cast<double>(frame) / fps <= last; ++frame) {
        std::vector<Ev> now;
        for (; next < arrivals.size() && arrivals[next].at <= static_cast<double>(frame) / fps; ++next)
            now.push_back(arrivals[next].ev);
        desk.frame(now);
        if (end.release_frame == 0 && next > 0 && !ImGui::GetIO().KeysDown[static_cast<int>(key)]) {
            end.release_frame = frame;
            end.by_release = steps();
        }
    }
    end.by_end = steps();
    return end;
}

// Backspace, Delete and the left arrow held 3 s in a text field at the
// window's frame rates, with the window's repeats: the release goes in the
// first frame after it arrived, nothing more goes after it, and the hold
// does what the toolkit's own repeat does for a key down that long (the
// press, then one step a frame from its 0.275 s delay on, at most one
// every 0.05 s), as when the window sends no repeats at all.
TEST(InputQueue, AHeldKeyStopsInTheFrameAfterItsReleaseAtAnyFrameRate) {
    struct Row {
        int fps;
        int steps;
    };
    const Row rows[] = {{60, 56}, {10, 28}, {5, 14}};
    for (const Row& row : rows) {
        for (const Key key : {Key::Backspace, Key::Delete, Key::Left}) {
            SCOPED_TRACE(std::to_string(row.fps) + " frames a second, key " + std::to_string(static_cast<int>(key)));
            const double press = 0.001, seconds = 3.0;
            const int release_frame = static_cast<int>(std::ceil((press + seconds) * row.fps));
            const HoldEnd repeated = held_in_the_field(key, row.fps, hold(key, press, seconds, true));
            EXPECT_EQ(repeated, (HoldEnd{row.steps, row.steps, release_frame}));
            EXPECT_EQ(repeated, held_in_the_field(key, row.fps, hold(key, press, seconds, false)));
        }
    }
}

// Events as a keyboard sends them, chosen at random: letters, capitals with
// Shift, digits and spaces, some rolled over the next key, the editing keys,
// Tab and Shift+Tab between the two fields, Ctrl+A with either release
// first, and the undo and redo chords. Some letters and editing keys are
// held: the window repeats them (a letter with its text each time) until
// their release.
std::vector<Ev> random_typing(std::mt19937& rng, std::size_t count) {
    std::vector<Ev> out;
    std::vector<Key> rolled;  // letters whose release comes after the next key
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto release_rolled = [&] {
        for (Key k : rolled) out.push_back(up(k));
        rolled.clear();
    };
    const auto tap = [&](Key k) {
        out.push_back(down(k));
        release_rolled();
        for (int r = pick(4) == 0 ? 1 + pick(4) : 0; r > 0; --r) out.push_back(again(k));
        out.push_back(up(k));
    };
    const auto chord = [&](std::vector<Key> modifiers, Key k) {
        release_rolled();
        for (Key m : modifiers) out.push_back(down(m));
        out.push_back(down(k));
        const bool modifiers_first = pick(3) == 0;
        if (!modifiers_first) out.push_back(up(k));
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) out.push_back(up(*m));
        if (modifiers_first) out.push_back(up(k));
    };
    while (out.size() < count) {
        const int what = pick(40);
        if (what < 22) {
            const bool digit = what >= 18;
            const bool capital = !digit && what >= 15;
            const int n = pick(digit ? 10 : 26);
            const Key k = static_cast<Key>((digit ? '0' : 'A') + n);
            std::string typed(1, static_cast<char>((digit ? '0' : capital ? 'A' : 'a') + n));
            if (what == 21) {
                typed = " ";
            }
            const Key pressed = what == 21 ? Key::Space : k;
            if (std::find(rolled.begin(), rolled.end(), pressed) != rolled.end()) release_rolled();
            if (capital) {
                release_rolled();
                out.push_back(down(Key::LeftShift));
            }
            out.push_back(down(pressed));
            out.push_back(text(typed));
            for (int r = pick(8) == 0 ? 1 + pick(3) : 0; r > 0; --r) {
                out.push_back(again(pressed));
                out.push_back(text(typed));
            }
            if (capital) {
                const bool shift_first = pick(2) == 0;
                if (shift_first) out.push_back(up(Key::LeftShift));
                out.push_back(up(pressed));
                if (!shift_first) out.push_back(up(Key::LeftShift));
            } else if (pick(3) == 0) {
                release_rolled();
                rolled.push_back(pressed);
            } else {
                release_rolled();
                out.push_back(up(pressed));
            }
            continue;
        }
        release_rolled();
        switch (what) {
            case 22:
            case 23: tap(Key::Backspace); break;
            case 24: tap(Key::Delete); break;
            case 25: tap(Key::Left); break;
            case 26: tap(Key::Right); break;
            case 27: tap(Key::Home); break;
            case 28: tap(Key::End); break;
            case 29:
            case 30: tap(Key::Tab); break;
            case 31: chord({Key::LeftShift}, Key::Tab); break;
            case 32:
            case 33: chord({Key::LeftCtrl}, Key::A); break;
            case 34: chord({Key::LeftCtrl}, Key::Z); break;
            case 35: chord({Key::LeftCtrl, Key::LeftShift}, Key::Z); break;
            case 36: tap(Key::Escape); break;
            case 37: tap(Key::Enter); break;
            default: chord({Key::LeftShift}, Key::Left); break;
        }
    }
    release_rolled();
    return out;
}

// Frame sizes at random, empty frames included, enough for `events`.
std::vector<std::size_t> random_split(std::mt19937& rng, std::size_t events, int largest) {
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    while (total < events) {
        const auto n = static_cast<std::size_t>(rng() % static_cast<unsigned>(largest + 1));
        sizes.push_back(n);
        total += n;
    }
    return sizes;
}

// The fields' end, and the frame each event went in.
struct RunEnd {
    Outcome outcome;
    std::vector<std::size_t> frame_of;
};

RunEnd run_on_a_fresh_desk(const std::vector<Ev>& events, const std::vector<std::size_t>& sizes) {
    Desk desk;
    RunEnd run{desk.run(events, sizes), {}};
    for (std::size_t f = 0; f < desk.handed().size(); ++f) run.frame_of.insert(run.frame_of.end(), desk.handed()[f], f);
    return run;
}

// `sizes` (events arriving in each frame) spelled out for all of `events`,
// one a frame for what the sizes leave.
std::vector<std::size_t> whole_split(const std::vector<std::size_t>& sizes, std::size_t events) {
    std::vector<std::size_t> out;
    std::size_t at = 0;
    for (std::size_t i = 0; at < events; ++i) {
        out.push_back(std::min(i < sizes.size() ? sizes[i] : 1, events - at));
        at += out.back();
    }
    return out;
}

// Thousands of keys, chords, held keys and text against the two fields and
// the shortcut, split into frames at random and all in one frame: each ends
// as the same events do one a frame, repeats included. And the window's
// repeats hold nothing back: every other event goes in the frame it goes in
// when the same events arrive in the same frames without the repeats.
// HAULVANE_STORM_SEED tries another seed.
TEST(InputQueue, AStormOfKeysAndTextEndsAsItDoesOneEventAFrame) {
    std::vector<unsigned> seeds = {1, 2, 3, 47};
    if (const char* s = std::getenv("HAULVANE_STORM_SEED"); s && *s) seeds = {static_cast<unsigned>(std::atoi(s))};
    for (const unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (HAULVANE_STORM_SEED repeats it)");
        std::mt19937 rng(seed);
        const std::vector<Ev> events = random_typing(rng, 3000);
        ASSERT_GT(std::count_if(events.begin(), events.end(), [](const Ev& e) { return e.repeat; }), 50);
        const Outcome one_a_frame = run_on_a_fresh_desk(events, {}).outcome;
        EXPECT_NE(one_a_frame.first + one_a_frame.second, "Camera case") << "the storm typed nothing";
        const std::vector<std::vector<std::size_t>> splits = {{},
                                                              {events.size()},
                                                              random_split(rng, events.size(), 3),
                                                              random_split(rng, events.size(), 8),
                                                              random_split(rng, events.size(), 40)};
        bool told = false;
        for (std::size_t i = 0; i < splits.size(); ++i) {
            SCOPED_TRACE("split " + std::to_string(i));
            const std::vector<std::size_t> sizes = whole_split(splits[i], events.size());
            const RunEnd split = run_on_a_fresh_desk(events, sizes);
            EXPECT_EQ(split.outcome, one_a_frame);

            std::vector<Ev> kept;
            std::vector<std::size_t> kept_sizes;
            std::vector<std::size_t> kept_frame;  // the frame each kept event went in, with the repeats
            for (std::size_t f = 0, at = 0; f < sizes.size(); ++f) {
                kept_sizes.push_back(0);
                for (const std::size_t end = at + sizes[f]; at < end; ++at) {
                    if (events[at].repeat) continue;
                    kept.push_back(events[at]);
                    kept_frame.push_back(split.frame_of[at]);
                    ++kept_sizes.back();
                }
            }
            const RunEnd without = run_on_a_fresh_desk(kept, kept_sizes);
            EXPECT_EQ(without.outcome, one_a_frame);
            const auto apart =
                std::mismatch(kept_frame.begin(), kept_frame.end(), without.frame_of.begin(), without.frame_of.end());
            if (apart.first != kept_frame.end()) {
                const auto k = static_cast<std::size_t>(apart.first - kept_frame.begin());
                ADD_FAILURE() << "event " << k << " of those not repeats went in frame " << *apart.first
                              << " with the repeats, in frame "
                              << (apart.second != without.frame_of.end() ? std::to_string(*apart.second) : "none")
                              << " without them";
            }

            if (split.outcome == one_a_frame || told) continue;
            told = true;
            // The first events, a hundred at a time, that already end apart.
            std::size_t end = 0;
            for (end = 100; end < events.size(); end += 100) {
                const std::vector<Ev> start(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(end));
                if (run_on_a_fresh_desk(start, {}).outcome != run_on_a_fresh_desk(start, sizes).outcome) break;
            }
            end = std::min(end, events.size());
            ADD_FAILURE() << "apart within the first " << end << " events; the hundred before: "
                          << describe({events.begin() + static_cast<std::ptrdiff_t>(end >= 100 ? end - 100 : 0),
                                       events.begin() + static_cast<std::ptrdiff_t>(end)});
        }
    }
}

}  // namespace input_queue_test
