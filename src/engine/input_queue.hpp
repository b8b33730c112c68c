// Input on its way from the platform to the frame: key presses and releases,
// pointer buttons, pointer motion, the wheel, typed text and the window's
// keyboard focus, in the order they arrived.
//
// The UI toolkit samples its input once a frame: it sees whether a key is
// down, not in which order keys went down and up, and a text field takes the
// frame's characters before its editing keys. Events that reach the program
// faster than frames would be seen in the wrong order, or not at all: a
// Ctrl+A and the name typed after it arrive as "Ctrl held while letters are
// typed", which the toolkit drops; a key tapped within a frame would never be
// seen down. So each frame takes the events in their order and stops before
// the first one whose effect the toolkit could not tell apart from what the
// frame already holds; the rest waits for the next frames, still in order.
// An event conflicts with the frame when
// - its key or button already changed in this frame (a tap takes two
//   frames);
// - it is the press of a key other than a modifier, and another such key
//   went down earlier in the frame, or a button changed (the program's
//   shortcuts and a text field's editing keys take effect in their own order
//   within a frame, not in the order they came);
// - it is text and a button, an editing key (Tab, Enter, Backspace, the
//   arrows, ...) or a modifier other than Shift changed in this frame, or it
//   is such a change and text came first (text after Tab would go to the
//   field Tab leaves, letters after Ctrl's release would meet Ctrl held);
// - it is a modifier change and a key went down, a button changed or the
//   wheel turned earlier in the frame (a chord tapped faster than a frame
//   keeps its modifier; Shift pressed after Tab is no Shift+Tab, nor is
//   Shift pressed after M a reason to refuse the M);
// - it is a button change and a key went down earlier in the frame;
// - it is the press of a button while a popup that closed in the last frame
//   (a list's item chosen, a menu entry clicked) still counts as shown: the
//   toolkit judges which window the pointer is over from the windows drawn
//   in the frame before, so until the popup has missed a frame it takes the
//   press wherever it lies, or keeps it from the window under it as the
//   window that held the focus, and the press goes nowhere;
// - it is pointer motion and a button changed in this frame (the press is
//   seen where it happened);
// - it is a loss of focus and anything changed in this frame (the toolkit
//   forgets its keys when it hears of it); the keys and buttons the loss
//   lets go count as changed in its frame, so that one pressed again, as a
//   button is when the window gets the keyboard back and is clicked, goes
//   down in the next frame and is seen pressed.
// And the frame after one that took a press of Tab takes one event only: the
// toolkit moves the keyboard focus in that frame, and the field that gains
// it ignores what else the frame brings (the first digit typed after Tab
// would be lost).
// The window's repeats of a held key change nothing the toolkit reads (it
// repeats a held key by itself from how long the key stays down) and
// conflict with nothing: a frame takes them with whatever else it takes, so
// that the release of a held key goes in the frame after it arrived however
// slow the frames, never behind a backlog of repeats. They still reach the
// frame's KeyEvents, marked as repeats.
// Character keys (letters, digits, the space bar and keys the program gives
// no name) and Shift do nothing in a text field but type, and the program's
// shortcuts are off while one edits: there, with no other modifier held,
// their presses and releases conflict with nothing until something in the
// frame may have ended the edit (a button, an editing key, another
// modifier), and plain typing, capitals included, goes in whole in the
// frame it arrives in, however slow the frames. Nothing is dropped, doubled
// or reordered; the windowed loop does not wait for input while events wait
// here.
//
// Whatever a frame takes goes to the toolkit (its keys, modifier flags,
// buttons, wheel and characters) and to the engine's input state (Keyboard,
// MouseButtons, MouseInput and the frame's KeyEvents) alike, so the
// program's own shortcuts see the same events in the same frames as the
// toolkit's widgets.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/gui_input.hpp"
#include "engine/input.hpp"

struct ImGuiIO;

namespace engine {

class World;

// Where a frame's events go on the program's side.
struct InputTargets {
    Keyboard& keys;
    MouseButtons& buttons;
    MouseInput& mouse;
    KeyEvents& events;
};

class InputQueue {
public:
    // A press (or an automatic repeat) or release. `toolkit_key` is the
    // toolkit's index for the key (the platform's scancode in the window,
    // the engine key's own number headless); `key` may be Unknown for a key
    // the program gives no name, which then reaches the toolkit alone.
    void key(Key key, int toolkit_key, bool down, bool repeat = false);
    // A pointer button going down or up at `position` (logical points).
    void button(MouseButton button, bool down, glm::vec2 position);
    // The pointer moved to `position` by `motion` within the window.
    void pointer_moved(glm::vec2 position, glm::vec2 motion);
    // The pointer left or entered the window.
    void pointer_inside(bool inside);
    // A turn of the wheel: the engine's share in whole lines or in pixels,
    // the toolkit's in its own steps.
    void wheel(glm::vec2 lines, glm::vec2 pixels, glm::vec2 toolkit_steps);
    // Typed text, UTF-8.
    void text(const std::string& utf8);
    // The window lost or gained the keyboard.
    void focus(bool gained);

    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }

    // Starts a frame: hands over the events up to the first that conflicts
    // with those before it in this frame. `typing` tells whether a text
    // field of the toolkit edits as the frame starts (typing_in_progress), `popup_closed`
    // whether a popup that closed in the last frame still counts as shown.
    // Returns how many were handed over.
    std::size_t hand_over(ImGuiIO& io, const InputTargets& targets, bool typing, bool popup_closed = false);

private:
    enum class Kind : unsigned char { Key, Button, Pointer, Inside, Wheel, Text, Focus };
    struct Event {
        Kind kind = Kind::Key;
        Key key = Key::Unknown;
        int toolkit_key = -1;
        bool down = false;  // a key or button went down; focus gained; inside
        bool repeat = false;
        MouseButton button = MouseButton::Left;
        glm::vec2 position{0.0f};
        glm::vec2 amount{0.0f};   // the motion, or the wheel in lines
        glm::vec2 pixels{0.0f};   // the wheel in pixels
        glm::vec2 toolkit{0.0f};  // the wheel in the toolkit's steps
        std::string text;
    };
    struct Frame;

    bool unchanged(const Event& e) const;
    static bool typed(const Event& e, const Frame& frame, const Keyboard& keys);
    bool fits(const Event& e, const Frame& frame, const Keyboard& keys) const;
    void give(const Event& e, Frame& frame, ImGuiIO& io, const InputTargets& targets);
    bool key_down(int toolkit_key) const;

    std::deque<Event> events_;
    // The toolkit keys handed over as down.
    std::vector<int> down_;
    // The last frame took a press of Tab.
    bool after_tab_ = false;
};

// Hands over the world's queued input (the InputQueue resource) to the
// toolkit's current context and to the engine's input state; returns how
// many events went.
std::size_t hand_over_input(World& world);
// Whether a popup of the toolkit's current context closed in its last frame
// and still counts as shown for the pointer in the next one.
bool popup_closed();

}  // namespace engine
