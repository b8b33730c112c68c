// The GUI pass's view of this frame's input: key presses that a tool can
// consume so that later readers in the same pass no longer see them, and the
// pointer with press, release, click, double-click and drag told apart.
#pragma once

#include <array>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/input.hpp"

namespace engine {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;  // the platform's command key: Ctrl on Linux and Windows
    bool super = false;    // the logo key; on Linux the desktop's own, so no plain key with it
    bool operator==(const Modifiers&) const = default;
};

// The modifiers the keys held make.
Modifiers modifiers_of(const Keyboard& keys);

struct KeyEvent {
    Key key = Key::Unknown;
    bool pressed = true;
    bool repeat = false;
    Modifiers modifiers;
    bool consumed = false;
};

// Raw key events of the frame, pushed by the platform or the harness.
struct KeyEvents {
    std::vector<KeyEvent> events;
};

struct PointerButton {
    bool down = false;
    bool pressed = false;         // went down this frame
    bool released = false;        // went up this frame
    bool clicked = false;         // released within the drag threshold of its press
    bool double_clicked = false;  // a second click close in time and place
    bool dragging = false;        // held and moved past the drag threshold
    glm::vec2 press_position{0.0f};
    double press_time = -1.0;
    double last_click_time = -1.0;
    glm::vec2 last_click_position{0.0f};
};

struct InputFrame {
    static constexpr float kDragThreshold = 6.0f;    // points
    static constexpr double kDoubleClickTime = 0.3;  // seconds

    std::vector<KeyEvent> keys;
    Modifiers modifiers;
    glm::vec2 pointer{0.0f};
    bool pointer_inside = false;
    glm::vec2 pointer_delta{0.0f};
    std::array<PointerButton, 3> buttons{};
    glm::vec2 scroll_lines{0.0f};
    glm::vec2 scroll_pixels{0.0f};
    bool focused = true;

    // Whether an unconsumed press (repeats included) of `key` matches the
    // modifier pattern: every modifier named in it is held; Alt and Shift not
    // named are not tested; when it names neither Ctrl nor Command, neither
    // may be held.
    static bool matches(const KeyEvent& e, Key key, Modifiers pattern);
    // Removes every matching press from the pass's input so later readers no
    // longer see it; reports whether there was one.
    bool consume_key(Key key, Modifiers pattern);
    // A press of `key`, not a repeat, with no modifier at all. Not consumed.
    bool key_pressed_plain(Key key) const;
    const PointerButton& button(MouseButton b) const { return buttons[static_cast<std::size_t>(b)]; }

    // Builds this frame's input from the engine's state; `previous` carries
    // the press positions and click times across frames.
    static InputFrame build(const InputFrame& previous, const Keyboard& keyboard, const MouseButtons& mouse_buttons,
                            const MouseInput& mouse, const KeyEvents& events, bool focused, double now);
};

}  // namespace engine
