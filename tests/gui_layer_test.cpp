// The GUI layer's own services: typed memory, the input frame's consumable
// keys and its click, drag and double-click detection.
#include <gtest/gtest.h>

#include <imgui.h>

#include "engine/gui_input.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/ui_memory.hpp"
#include "support/painted_text.hpp"

namespace gui_layer_test {

using engine::InputFrame;
using engine::Key;
using engine::KeyEvent;
using engine::Modifiers;
using engine::MouseButton;

TEST(UiMemory, ValuesOfDifferentTypesUnderOneIdStayApart) {
    engine::UiMemory memory;
    const auto id = engine::ui_id("tutorial_anchor", 13);
    memory.insert<float>(id, 2.5f);
    memory.insert<int>(id, 7);
    EXPECT_EQ(*memory.get<float>(id), 2.5f);
    EXPECT_EQ(*memory.get<int>(id), 7);
    memory.remove<int>(id);
    EXPECT_EQ(memory.get<int>(id), nullptr);
    EXPECT_EQ(*memory.get<float>(id), 2.5f);
    EXPECT_EQ(memory.get_or_insert<float>(id, 9.0f), 2.5f);
    EXPECT_NE(engine::ui_id("tutorial_anchor", 13), engine::ui_id("tutorial_anchor", 16));
    EXPECT_EQ(engine::ui_id("case_pane"), engine::ui_id("case_pane"));
}

KeyEvent press(Key k, Modifiers m = {}, bool repeat = false) {
    KeyEvent e;
    e.key = k;
    e.modifiers = m;
    e.repeat = repeat;
    return e;
}

TEST(InputFrame, AConsumedKeyIsNotSeenByALaterReader) {
    InputFrame f;
    Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    Modifiers shift;
    shift.shift = true;
    f.keys = {press(Key::Escape), press(Key::Z, ctrl), press(Key::F)};

    EXPECT_FALSE(f.consume_key(Key::Z, {}));          // an empty pattern refuses Ctrl
    EXPECT_FALSE(f.consume_key(Key::Escape, shift));  // Shift named but not held
    EXPECT_TRUE(f.consume_key(Key::Escape, {}));
    EXPECT_FALSE(f.consume_key(Key::Escape, {}));  // gone for later readers
    EXPECT_TRUE(f.key_pressed_plain(Key::F));
    EXPECT_TRUE(f.key_pressed_plain(Key::F));  // a plain test does not consume
    EXPECT_TRUE(f.consume_key(Key::Z, ctrl));
    EXPECT_FALSE(f.consume_key(Key::Z, ctrl));
}

TEST(InputFrame, AConsumePatternIgnoresUnnamedShiftAndAltButNotCtrl) {
    Modifiers shift_alt;
    shift_alt.shift = shift_alt.alt = true;
    EXPECT_TRUE(InputFrame::matches(press(Key::Escape, shift_alt), Key::Escape, {}));
    Modifiers command;
    command.command = true;
    EXPECT_FALSE(InputFrame::matches(press(Key::Escape, command), Key::Escape, {}));
    EXPECT_FALSE(InputFrame::matches(press(Key::Escape), Key::Escape, shift_alt));
    InputFrame f;
    f.keys = {press(Key::F, {}, true), press(Key::C, shift_alt)};
    EXPECT_FALSE(f.key_pressed_plain(Key::F));  // repeats are not plain presses
    EXPECT_FALSE(f.key_pressed_plain(Key::C));  // nor presses with a modifier
}

// Steps an input frame through pointer states, like frames of the loop.
struct PointerScript {
    engine::Keyboard keys;
    engine::MouseButtons buttons;
    engine::MouseInput mouse;
    engine::KeyEvents events;
    InputFrame frame;
    double now = 0.0;

    const engine::PointerButton& step(glm::vec2 pos, int press_release) {
        buttons.begin_frame();
        mouse.position = pos;
        if (press_release > 0) buttons.press(MouseButton::Left);
        if (press_release < 0) buttons.release(MouseButton::Left);
        now += 1.0 / 60.0;
        frame = InputFrame::build(frame, keys, buttons, mouse, events, true, now);
        return frame.button(MouseButton::Left);
    }
};

TEST(InputFrame, AClickIsToldFromADrag) {
    PointerScript s;
    EXPECT_TRUE(s.step({100, 100}, +1).pressed);
    EXPECT_FALSE(s.step({103, 102}, 0).dragging);  // within the threshold
    auto& click = s.step({104, 103}, -1);
    EXPECT_TRUE(click.released);
    EXPECT_TRUE(click.clicked);

    s.now += 1.0;
    s.step({200, 200}, +1);
    EXPECT_TRUE(s.step({210, 200}, 0).dragging);
    EXPECT_TRUE(s.step({204, 200}, 0).dragging);  // stays a drag once it was one
    auto& end = s.step({204, 200}, -1);
    EXPECT_TRUE(end.released);
    EXPECT_FALSE(end.clicked);
}

TEST(InputFrame, TwoQuickClicksMakeADoubleClickButThreeDoNotMakeTwo) {
    PointerScript s;
    s.step({50, 50}, +1);
    EXPECT_FALSE(s.step({50, 50}, -1).double_clicked);
    s.step({51, 50}, +1);
    EXPECT_TRUE(s.step({51, 50}, -1).double_clicked);
    s.step({51, 50}, +1);
    EXPECT_FALSE(s.step({51, 50}, -1).double_clicked);

    s.now += 1.0;  // too slow
    s.step({51, 50}, +1);
    EXPECT_FALSE(s.step({51, 50}, -1).double_clicked);
}

// A text laid out in a given width: whole when it fits, else cut at a
// character with "…" after it (blanks before the mark dropped); a line
// break reads as a blank, so the text stays on one line. The toolkit's
// own font is monospaced, so widths are counted in letters.
TEST(FitText, CutsWithAnEllipsisAndKeepsOneLine) {
    ImGuiContext* context = harness::create_bare_gui_context(800.0f, 600.0f);
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    const float size = font.FontSize;
    const float letter = font.GetCharAdvance('A');
    const float mark = font.GetCharAdvance(static_cast<ImWchar>(0x2026));
    struct Case {
        const char* text;
        float width;
        const char* shown;
    };
    const Case cases[] = {
        {"Amp rack", 8 * letter, "Amp rack"},
        {"Amp rack", 100 * letter, "Amp rack"},
        {"Amp rack", 8 * letter - 0.5f, "Amp ra\u2026"},
        {"Amp rack", 4 * letter + mark + 0.5f, "Amp\u2026"},  // not "Amp …"
        {"Amp\nrack", 100 * letter, "Amp rack"},
        {"Amp\r\nrack\rtwo", 100 * letter, "Amp rack two"},
        {"Amp\nrack", 6 * letter + mark, "Amp ra\u2026"},
        {"", 0.0f, ""},
        {"Amp", 0.0f, "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine::fit_text(font, size, c.text, c.width), c.shown);
    }
    // The result fits whenever the mark itself does.
    const std::string shown = engine::fit_text(font, size, std::string(5000, 'x'), 40 * letter);
    EXPECT_LE(font.CalcTextSizeA(size, 1e9f, 0.0f, shown.c_str()).x, 40 * letter + 0.01f);
    ImGui::DestroyContext(context);
}

}  // namespace gui_layer_test
