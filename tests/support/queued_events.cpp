// Queued input for the main-pass tests.
#include "support/queued_events.hpp"

#include <algorithm>

#include "engine/input_queue.hpp"
#include "support/harness.hpp"

namespace harness {

using engine::Key;

// `a` is taken by value, so the caller's sequence stays as it was.
QueuedEvents operator+(QueuedEvents a, const QueuedEvents& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QueuedEvents tapped(Key key) {
    return {{QueuedEvent::Kind::Key, key, true, {}, {}}, {QueuedEvent::Kind::Key, key, false, {}, {}}};
}

// Two modifiers give six events: first down, second down, key down, key up, second up, first up.
QueuedEvents chord(const std::vector<Key>& modifiers, Key key) {
    QueuedEvents out;
    for (Key m : modifiers) out.push_back({QueuedEvent::Kind::Key, m, true, {}, {}});
    out = out + tapped(key);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        out.push_back({QueuedEvent::Kind::Key, *m, false, {}, {}});
    return out;
}

QueuedEvents typed(const std::string& text) {
    QueuedEvents out;
    for (const char c : text) {
        const QueuedEvent chars{QueuedEvent::Kind::Text, Key::Unknown, false, std::string(1, c), {}};
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        const bool digit = c >= '0' && c <= '9';
        // Blanks, punctuation and the single bytes of a multi-byte character all take this way.
        if (!upper && !lower && !digit) {
            out.push_back(chars);
            continue;
        }
        // Letter keys carry the code of the capital: 'b' becomes 98 - 97 + 65 = 66, 'B'. So 'b'
        // gives three events and 'B' five, with Shift around them.
        const Key k = lower ? static_cast<Key>(c - 'a' + 'A') : static_cast<Key>(c);
        if (upper) out.push_back({QueuedEvent::Kind::Key, Key::LeftShift, true, {}, {}});
        out.push_back({QueuedEvent::Kind::Key, k, true, {}, {}});
        out.push_back(chars);
        out.push_back({QueuedEvent::Kind::Key, k, false, {}, {}});
        if (upper) out.push_back({QueuedEvent::Kind::Key, Key::LeftShift, false, {}, {}});
    }
    return out;
}

QueuedEvents clicked(glm::vec2 at) {
    return {{QueuedEvent::Kind::Move, Key::Unknown, false, {}, at},
            {QueuedEvent::Kind::Button, Key::Unknown, true, {}, at},
            {QueuedEvent::Kind::Button, Key::Unknown, false, {}, at}};
}

// Sets the frame time once and leaves it set on return. After the last event at least 4 and at
// most 600 more frames run, so a queue that never empties cannot hang the test.
void deliver(Harness& h, const QueuedEvents& events, const std::vector<std::size_t>& sizes, double frame_seconds) {
    auto& time = h.res<engine::Time>();
    time.delta_seconds = frame_seconds;
    // Starts from the program's own pointer position, so that the first move reports the true
    // distance; later moves are measured from the one before.
    glm::vec2 pointer = h.res<engine::MouseInput>().position;
    auto frame = [&] {
        // The step runs before the clock advances, so the first frame sees the elapsed time found
        // on entry.
        h.step();
        time.elapsed_seconds += frame_seconds;
    };
    std::size_t at = 0;
    for (std::size_t i = 0; at < events.size(); ++i) {
        // A size of 0 makes a frame without input. Five events with sizes {2, 0} arrive as 2, 0,
        // 1, 1, 1.
        const std::size_t n = i < sizes.size() ? sizes[i] : 1;
        // The end is capped at the number of events, so a size may ask for more than are left.
        for (const std::size_t end = std::min(events.size(), at + n); at < end; ++at) {
            const QueuedEvent& e = events[at];
            switch (e.kind) {
                case QueuedEvent::Kind::Key: h.queue_key(e.key, e.down); break;
                case QueuedEvent::Kind::Text: h.queue_text(e.text); break;
                case QueuedEvent::Kind::Move:
                    h.queue().pointer_moved(e.at, e.at - pointer);
                    pointer = e.at;
                    break;
                case QueuedEvent::Kind::Button: h.queue().button(engine::MouseButton::Left, e.down, e.at); break;
            }
        }
        frame();
    }
    // Until the queue is empty and the program has settled, at the same
    // frame time.
    for (int settle = 0; settle < 600 && (!h.queue().empty() || settle < 4); ++settle) frame();
}

}  // namespace harness
