// Per-frame input state: keys and mouse buttons with pressed-this-frame and
// held queries, pointer motion and scroll accumulated over the frame, plus
// the window messages. The platform (or the test harness) fills it before
// each frame; systems only read it.
#pragma once

#include <array>
#include <cstdint>

#include <glm/vec2.hpp>

namespace engine {

enum class Key : std::uint16_t {
    Unknown = 0,
    // Letters are their upper-case ASCII codes, digits theirs.
    Num0 = '0',
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    A = 'A',
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Escape = 256,
    Enter,
    Tab,
    Backspace,
    Delete,
    Insert,
    Space,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    LeftSuper,
    RightSuper,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Numpad0,
    Numpad1,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
    Count
};

enum class MouseButton : std::uint8_t { Left = 0, Right, Middle, Count };

template <class K, std::size_t N>
struct ButtonInput {
    std::array<bool, N> held{};
    std::array<bool, N> just_pressed{};
    std::array<bool, N> just_released{};

    bool pressed(K k) const { return held[static_cast<std::size_t>(k)]; }
    bool was_pressed(K k) const { return just_pressed[static_cast<std::size_t>(k)]; }
    bool was_released(K k) const { return just_released[static_cast<std::size_t>(k)]; }

    void press(K k) {
        auto i = static_cast<std::size_t>(k);
        if (!held[i]) just_pressed[i] = true;
        held[i] = true;
    }
    void release(K k) {
        auto i = static_cast<std::size_t>(k);
        if (held[i]) just_released[i] = true;
        held[i] = false;
    }
    void release_all() {
        for (std::size_t i = 0; i < N; ++i)
            if (held[i]) release(static_cast<K>(i));
    }
    // Called at the start of each frame's input collection.
    void begin_frame() {
        just_pressed.fill(false);
        just_released.fill(false);
    }
};

using Keyboard = ButtonInput<Key, static_cast<std::size_t>(Key::Count)>;
using MouseButtons = ButtonInput<MouseButton, static_cast<std::size_t>(MouseButton::Count)>;

struct MouseInput {
    glm::vec2 position{0.0f};  // logical points, origin top left
    bool inside = false;       // the pointer is over the window
    glm::vec2 motion{0.0f};    // accumulated this frame
    glm::vec2 scroll_lines{0.0f};
    glm::vec2 scroll_pixels{0.0f};

    void begin_frame() {
        motion = glm::vec2(0.0f);
        scroll_lines = glm::vec2(0.0f);
        scroll_pixels = glm::vec2(0.0f);
    }
};

// Window messages.
struct WindowCloseRequested {};
struct WindowThemeChanged {
    bool dark = false;
};
// Touchpad pinch: positive delta zooms in.
struct PinchGesture {
    float delta = 0.0f;
};

// Frame timing, written before each frame.
struct Time {
    double delta_seconds = 1.0 / 60.0;
    double elapsed_seconds = 0.0;
};

// Ask the windowed loop to keep producing frames (animation in progress).
struct RedrawRequest {
    bool continuous = false;  // set by a system each frame it still animates
};

}  // namespace engine
