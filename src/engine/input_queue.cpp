// Handing queued input over to the frame, event by event, up to the first
// that the toolkit could not tell apart from the events before it.
#include "engine/input_queue.hpp"

#include <algorithm>
#include <array>
#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

#include "engine/number_fields.hpp"
#include "engine/world.hpp"

namespace engine {

namespace {

enum class KeyClass : unsigned char { Shift, Modifier, Character, Editing };

KeyClass class_of(Key key) {
    switch (key) {
        case Key::LeftShift:
        case Key::RightShift: return KeyClass::Shift;
        case Key::LeftCtrl:
        case Key::RightCtrl:
        case Key::LeftAlt:
        case Key::RightAlt:
        case Key::LeftSuper:
        case Key::RightSuper: return KeyClass::Modifier;
        case Key::Unknown:
        case Key::Space: return KeyClass::Character;
        default: break;
    }
    const auto k = static_cast<int>(key);
    const bool digit = k >= static_cast<int>(Key::Num0) && k <= static_cast<int>(Key::Num9);
    const bool letter = k >= static_cast<int>(Key::A) && k <= static_cast<int>(Key::Z);
    const bool numpad = k >= static_cast<int>(Key::Numpad0) && k <= static_cast<int>(Key::Numpad9);
    return digit || letter || numpad ? KeyClass::Character : KeyClass::Editing;
}

bool is_modifier(KeyClass c) { return c == KeyClass::Shift || c == KeyClass::Modifier; }

// Ctrl, Alt or the logo key held: a character key then makes a shortcut.
bool shortcut_modifier_held(const Keyboard& keys) {
    const Modifiers m = modifiers_of(keys);
    return m.ctrl || m.alt || m.super;
}

}  // namespace

// What the frame has taken so far.
struct InputQueue::Frame {
    std::vector<int> keys_changed;  // toolkit keys
    std::array<bool, static_cast<std::size_t>(MouseButton::Count)> buttons_changed{};
    bool button_changed = false;
    bool text = false;
    bool key_pressed = false;  // a key other than a modifier went down
    bool breaks_text = false;  // a button, an editing key or a modifier other than Shift changed
    bool wheeled = false;
    bool changed = false;       // any key, button or text
    bool typing = false;        // a text field edits, and nothing since may have ended the edit
    bool popup_closed = false;  // a popup closed in the last frame still counts as shown
};

void InputQueue::key(Key key, int toolkit_key, bool down, bool repeat) {
    events_.push_back(
        {.kind = Kind::Key, .key = key, .toolkit_key = toolkit_key, .down = down, .repeat = repeat && down});
}

void InputQueue::button(MouseButton button, bool down, glm::vec2 position) {
    events_.push_back({.kind = Kind::Button, .down = down, .button = button, .position = position});
}

void InputQueue::pointer_moved(glm::vec2 position, glm::vec2 motion) {
    events_.push_back({.kind = Kind::Pointer, .position = position, .amount = motion});
}

void InputQueue::pointer_inside(bool inside) { events_.push_back({.kind = Kind::Inside, .down = inside}); }

void InputQueue::wheel(glm::vec2 lines, glm::vec2 pixels, glm::vec2 toolkit_steps) {
    events_.push_back({.kind = Kind::Wheel, .amount = lines, .pixels = pixels, .toolkit = toolkit_steps});
}

void InputQueue::text(const std::string& utf8) {
    if (!utf8.empty()) events_.push_back({.kind = Kind::Text, .text = utf8});
}

void InputQueue::focus(bool gained) { events_.push_back({.kind = Kind::Focus, .down = gained}); }

bool InputQueue::key_down(int toolkit_key) const {
    return std::find(down_.begin(), down_.end(), toolkit_key) != down_.end();
}

// A press of a key already down, or a release of one already up, changes
// nothing the toolkit reads. The window's repeats of a held key are such
// presses: the toolkit repeats a held key by itself from how long it stays
// down. Counted as changes, each repeat would take a frame of its own, and
// at fewer frames a second than repeats the release and everything after it
// would wait behind them long after the key was let go.
bool InputQueue::unchanged(const Event& e) const { return e.kind == Kind::Key && e.down == key_down(e.toolkit_key); }

// A character key's or Shift's press or release while a text field edits,
// with no other modifier held and nothing in the frame that may have ended
// the edit: the field takes the key's text, the program's shortcuts are
// off, so nothing else sees the key.
bool InputQueue::typed(const Event& e, const Frame& frame, const Keyboard& keys) {
    if (e.kind != Kind::Key || !frame.typing || frame.breaks_text || shortcut_modifier_held(keys)) return false;
    const KeyClass c = class_of(e.key);
    return c == KeyClass::Character || c == KeyClass::Shift;
}

bool InputQueue::fits(const Event& e, const Frame& frame, const Keyboard& keys) const {
    switch (e.kind) {
        case Kind::Key: {
            if (unchanged(e) || typed(e, frame, keys)) return true;
            if (std::find(frame.keys_changed.begin(), frame.keys_changed.end(), e.toolkit_key) !=
                frame.keys_changed.end())
                return false;
            const KeyClass c = class_of(e.key);
            if (is_modifier(c))
                return !frame.key_pressed && !frame.button_changed && !frame.wheeled &&
                       (c == KeyClass::Shift || !frame.text);
            if (frame.button_changed) return false;
            if (e.down && frame.key_pressed) return false;
            return c != KeyClass::Editing || !frame.text;
        }
        case Kind::Button:
            if (e.down && frame.popup_closed) return false;
            return !frame.buttons_changed[static_cast<std::size_t>(e.button)] && !frame.text && !frame.key_pressed;
        case Kind::Pointer:
        case Kind::Inside: return !frame.button_changed;
        case Kind::Wheel: return true;
        case Kind::Text: return !frame.breaks_text;
        case Kind::Focus: return e.down || !frame.changed;
    }
    return true;
}

void InputQueue::give(const Event& e, Frame& frame, ImGuiIO& io, const InputTargets& targets) {
    switch (e.kind) {
        case Kind::Key: {
            const KeyClass c = class_of(e.key);
            const bool changes = !unchanged(e);
            if (changes && typed(e, frame, targets.keys)) {
                // Still a change of the key: its next change outside the
                // typing waits for the next frame, and so does a modifier
                // change after its press (Ctrl pressed after the A of a typed
                // "a" is no Ctrl+A).
                frame.keys_changed.push_back(e.toolkit_key);
                frame.changed = true;
                if (e.down && c == KeyClass::Character) frame.key_pressed = true;
            } else if (changes) {
                frame.keys_changed.push_back(e.toolkit_key);
                frame.changed = true;
                if (c == KeyClass::Modifier || c == KeyClass::Editing) frame.breaks_text = true;
                if (e.down && !is_modifier(c)) frame.key_pressed = true;
            }
            if (e.down && !key_down(e.toolkit_key)) down_.push_back(e.toolkit_key);
            if (!e.down) std::erase(down_, e.toolkit_key);
            if (e.toolkit_key >= 0 && e.toolkit_key < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[e.toolkit_key] = e.down;
            if (e.key != Key::Unknown) {
                if (e.down)
                    targets.keys.press(e.key);
                else
                    targets.keys.release(e.key);
            }
            const Modifiers held = modifiers_of(targets.keys);
            if (e.key != Key::Unknown && e.down) {
                KeyEvent k;
                k.key = e.key;
                k.repeat = e.repeat;
                k.modifiers = held;
                targets.events.events.push_back(k);
            }
            io.KeyShift = held.shift;
            io.KeyCtrl = held.ctrl;
            io.KeyAlt = held.alt;
            io.KeySuper = held.super;
            return;
        }
        case Kind::Button: {
            const auto b = static_cast<std::size_t>(e.button);
            frame.buttons_changed[b] = true;
            frame.button_changed = frame.breaks_text = frame.changed = true;
            targets.mouse.position = e.position;
            targets.mouse.inside = true;
            if (e.down)
                targets.buttons.press(e.button);
            else
                targets.buttons.release(e.button);
            io.MouseDown[b] = e.down;
            io.MousePos = ImVec2(e.position.x, e.position.y);
            return;
        }
        case Kind::Pointer:
            targets.mouse.position = e.position;
            targets.mouse.motion += e.amount;
            targets.mouse.inside = true;
            io.MousePos = ImVec2(e.position.x, e.position.y);
            return;
        case Kind::Inside:
            targets.mouse.inside = e.down;
            io.MousePos =
                e.down ? ImVec2(targets.mouse.position.x, targets.mouse.position.y) : ImVec2(-FLT_MAX, -FLT_MAX);
            return;
        case Kind::Wheel:
            frame.wheeled = true;
            targets.mouse.scroll_lines += e.amount;
            targets.mouse.scroll_pixels += e.pixels;
            io.MouseWheelH += e.toolkit.x;
            io.MouseWheel += e.toolkit.y;
            return;
        case Kind::Text:
            frame.text = frame.changed = true;
            io.AddInputCharactersUTF8(e.text.c_str());
            return;
        case Kind::Focus:
            if (!e.down) {
                // The toolkit forgets its keys and buttons itself once it
                // hears of the loss; the program's state follows. Each one
                // let go changed in this frame: pressed again after the loss
                // within the frame, it would look held throughout, and its
                // press would be seen by neither.
                for (std::size_t b = 0; b < frame.buttons_changed.size(); ++b)
                    if (targets.buttons.pressed(static_cast<MouseButton>(b)) || io.MouseDown[b])
                        frame.buttons_changed[b] = true;
                targets.keys.release_all();
                targets.buttons.release_all();
                for (int k : down_) {
                    if (k >= 0 && k < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[k] = false;
                    frame.keys_changed.push_back(k);
                }
                down_.clear();
                io.KeyShift = io.KeyCtrl = io.KeyAlt = io.KeySuper = false;
                for (bool& b : io.MouseDown) b = false;
            }
            io.AddFocusEvent(e.down);
            return;
    }
}

std::size_t InputQueue::hand_over(ImGuiIO& io, const InputTargets& targets, bool typing, bool popup_closed) {
    Frame frame;
    frame.typing = typing;
    frame.popup_closed = popup_closed;
    std::size_t handed = 0;
    // The toolkit moves the keyboard focus in the frame after the one that
    // saw Tab go down, and the field that takes it then ignores the keys of
    // that frame: it takes one event only, as it would one event a frame.
    // A repeat of a held key among them changes nothing and does not count.
    const std::size_t most = after_tab_ ? 1 : events_.size();
    after_tab_ = false;
    std::size_t changes = 0;
    while (changes < most && !events_.empty() && fits(events_.front(), frame, targets.keys)) {
        const Event& e = events_.front();
        if (!unchanged(e)) ++changes;
        if (e.kind == Kind::Key && e.key == Key::Tab && e.down && !key_down(e.toolkit_key)) after_tab_ = true;
        give(e, frame, io, targets);
        events_.pop_front();
        ++handed;
    }
    return handed;
}

std::size_t hand_over_input(World& world) {
    auto* queue = world.try_resource<InputQueue>();
    if (!queue || queue->empty()) return 0;
    const InputTargets targets{world.resource<Keyboard>(), world.resource<MouseButtons>(), world.resource<MouseInput>(),
                               world.resource<KeyEvents>()};
    if (ImGui::GetCurrentContext())
        return queue->hand_over(ImGui::GetIO(), targets, typing_in_progress(), popup_closed());
    ImGuiIO no_toolkit;
    return queue->hand_over(no_toolkit, targets, false);
}

// A popup closes in the frame that takes the click on its item (or its
// menu entry, or its OK button), after it was drawn in that frame. As the
// next frame starts, the toolkit looks for the window under the pointer
// among the windows active in the frame before, the popup among them; and
// the window left with the keyboard focus, when it is the closed popup's
// menu, still counts as shown through that frame, which keeps every window
// but its own from being hovered. A press in that frame goes nowhere. Such
// a popup is active but no longer open; once it has missed a frame it is
// neither.
bool popup_closed() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return false;
    const ImVector<ImGuiPopupData>& open = g->OpenPopupStack;
    return std::any_of(g->Windows.begin(), g->Windows.end(), [&](const ImGuiWindow* w) {
        return w->Active && (w->Flags & ImGuiWindowFlags_Popup) != 0 &&
               std::none_of(open.begin(), open.end(), [&](const ImGuiPopupData& p) { return p.PopupId == w->PopupId; });
    });
}

}  // namespace engine
