// Key presses and releases on their way from the platform to the UI
// toolkit, which samples the keyboard once a frame: a key pressed and
// released before it looks would never be seen down (a tapped Escape would
// not close a menu, a tapped letter would not reach a shortcut). Such a
// release is handed over at the start of the next frame instead. A modifier
// released in the frame another key went down waits likewise, in its order,
// so that a chord tapped faster than a frame (Ctrl+A in a text field) still
// comes with its modifier, even when the modifier is let go first; text
// typed after a kept release waits behind it. The toolkit's modifier flags
// follow the keys handed over, not the device's state at the moment the
// events are read, which already knows of releases still waiting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImGuiIO;

namespace engine {

class KeyHandover {
public:
    enum class Modifier : std::uint8_t { None, Shift, Ctrl, Alt, Super };
    struct Transition {
        int key = 0;  // the toolkit's key index (the platform's scancode)
        bool down = false;
        Modifier modifier = Modifier::None;
    };

    // Starts a frame: hands over the releases kept in the last one.
    void begin_frame(ImGuiIO& io);
    // One press or release of this frame: handed over now, or kept for the
    // next frame.
    void handle(ImGuiIO& io, const Transition& t);
    // Text typed in this frame (UTF-8): handed over now, or after the
    // transitions kept for the next frame when it came after them. Letters
    // typed right after a Ctrl+A tapped within the frame would otherwise
    // reach the toolkit while it still sees Ctrl held, which drops them.
    void text(ImGuiIO& io, const char* utf8);
    // Forgets every key, for when the window loses the keyboard (the
    // toolkit clears its own keys then).
    void clear();

private:
    // A transition, or text when `text` is not empty.
    struct Kept {
        Transition transition;
        std::string text;
    };
    void give(ImGuiIO& io, const Transition& t);

    std::vector<int> pressed_this_frame_;
    std::vector<Kept> kept_;
    std::vector<Transition> modifiers_down_;
};

}  // namespace engine
