// Building the GUI pass's input frame.
#include "engine/gui_input.hpp"

#include <glm/geometric.hpp>

namespace engine {

bool InputFrame::matches(const KeyEvent& e, Key key, Modifiers pattern) {
    if (e.consumed || !e.pressed || e.key != key) return false;
    if (pattern.shift && !e.modifiers.shift) return false;
    if (pattern.alt && !e.modifiers.alt) return false;
    if (pattern.ctrl && !e.modifiers.ctrl) return false;
    if (pattern.command && !e.modifiers.command) return false;
    // A pattern naming neither key is refused while Ctrl or Command is held, so plain Escape does
    // not fire on Ctrl+Escape. Shift+Escape still matches it, and Super is not tested at all.
    if (!pattern.ctrl && !pattern.command && (e.modifiers.ctrl || e.modifiers.command)) return false;
    return true;
}

// Presses are marked, not erased, and `matches` and `key_pressed_plain` both skip marked ones. The
// first caller in a pass therefore wins, and the order of calls decides who gets a key.
bool InputFrame::consume_key(Key key, Modifiers pattern) {
    bool found = false;
    for (auto& e : keys) {
        if (matches(e, key, pattern)) {
            e.consumed = true;
            found = true;
        }
    }
    return found;
}

// Stricter than `matches`: the whole modifier set must be empty, so Shift, Alt or Super held also
// rules the press out.
bool InputFrame::key_pressed_plain(Key key) const {
    for (const auto& e : keys) {
        if (!e.consumed && e.pressed && !e.repeat && e.key == key && e.modifiers == Modifiers{}) return true;
    }
    return false;
}

Modifiers modifiers_of(const Keyboard& keys) {
    Modifiers m;
    m.shift = keys.pressed(Key::LeftShift) || keys.pressed(Key::RightShift);
    m.ctrl = keys.pressed(Key::LeftCtrl) || keys.pressed(Key::RightCtrl);
    m.alt = keys.pressed(Key::LeftAlt) || keys.pressed(Key::RightAlt);
    // Command mirrors Ctrl, so a pattern naming either one matches the same key held.
    m.command = m.ctrl;
    m.super = keys.pressed(Key::LeftSuper) || keys.pressed(Key::RightSuper);
    return m;
}

InputFrame InputFrame::build(const InputFrame& previous, const Keyboard& keyboard, const MouseButtons& mouse_buttons,
                             const MouseInput& mouse, const KeyEvents& events, bool focused, double now) {
    InputFrame f;
    // A copy, so consuming a key changes this pass's frame and leaves the engine's events alone.
    f.keys = events.events;
    f.modifiers = modifiers_of(keyboard);
    f.pointer = mouse.position;
    f.pointer_inside = mouse.inside;
    f.pointer_delta = mouse.motion;
    f.scroll_lines = mouse.scroll_lines;
    f.scroll_pixels = mouse.scroll_pixels;
    f.focused = focused;

    for (std::size_t i = 0; i < f.buttons.size(); ++i) {
        const auto b = static_cast<MouseButton>(i);
        const PointerButton& was = previous.buttons[i];
        PointerButton& now_b = f.buttons[i];
        // Only positions and times carry over; the flags start false in each new frame.
        now_b.press_position = was.press_position;
        now_b.press_time = was.press_time;
        now_b.last_click_time = was.last_click_time;
        now_b.last_click_position = was.last_click_position;
        now_b.down = mouse_buttons.pressed(b);
        now_b.pressed = mouse_buttons.was_pressed(b);
        now_b.released = mouse_buttons.was_released(b);
        if (now_b.pressed) {
            now_b.press_position = f.pointer;
            now_b.press_time = now;
        }
        const float moved = glm::length(f.pointer - now_b.press_position);
        // Dragging latches: once past 6 points it lasts until the button is up, even if the
        // pointer comes back to where it started.
        now_b.dragging = now_b.down && !now_b.pressed && (was.dragging || moved > kDragThreshold);
        // The previous frame's flag is tested because this frame's is already false on release. A
        // drag that returns to its start is thus no click.
        if (now_b.released && !was.dragging && moved <= kDragThreshold) {
            now_b.clicked = true;
            // Clicks at 10.0 s and 10.25 s in one place make a double-click and reset the time to
            // -1, so a third at 10.4 s counts as a single click again.
            now_b.double_clicked = now_b.last_click_time >= 0.0 && now - now_b.last_click_time <= kDoubleClickTime &&
                                   glm::length(f.pointer - now_b.last_click_position) <= kDragThreshold;
            // A double-click does not start another one.
            now_b.last_click_time = now_b.double_clicked ? -1.0 : now;
            now_b.last_click_position = f.pointer;
        }
    }
    return f;
}

}  // namespace engine
