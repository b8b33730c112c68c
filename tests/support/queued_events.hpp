// Input as the window delivers it, for tests that drive the real main pass
// through the input queue: key presses and releases, typed text, pointer
// moves and button changes in the order a user makes them, handed over in
// frames of a chosen size and frame time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/input.hpp"

namespace harness {

class Harness;

// A key going down or up, text, a pointer move or a button change.
struct QueuedEvent {
    enum class Kind { Key, Text, Move, Button };
    Kind kind = Kind::Key;
    engine::Key key = engine::Key::Unknown;
    bool down = false;
    std::string text;
    glm::vec2 at{0.0f};
};
using QueuedEvents = std::vector<QueuedEvent>;

QueuedEvents operator+(QueuedEvents a, const QueuedEvents& b);

// A key's press and release.
QueuedEvents tapped(engine::Key key);
// Modifiers down in order, the key tapped, the modifiers up in reverse.
QueuedEvents chord(const std::vector<engine::Key>& modifiers, engine::Key key);
// What a keyboard sends for typed text: each character's key press (digits
// and letters have keys of their own; other characters come as text
// alone), its text and its release; capitals with Shift around them.
QueuedEvents typed(const std::string& text);
// The pointer moved to `at`, pressed and released there without moving.
QueuedEvents clicked(glm::vec2 at);

// Hands the events to the program as the window would read them, `sizes[i]`
// of them in frame i (one a frame for what is left), each frame
// `frame_seconds` long, then runs frames until nothing waits and the
// program has settled.
void deliver(Harness& h, const QueuedEvents& events, const std::vector<std::size_t>& sizes,
             double frame_seconds = 1.0 / 60.0);

}  // namespace harness
