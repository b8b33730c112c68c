// When the windowed loop may block on the next event: only after a few
// frames with neither input nor an animation, so that the last change of
// either is drawn whole before the window goes still.
#include <gtest/gtest.h>

#include <string>

#include "engine/frame_pacing.hpp"

namespace frame_pacing_test {

TEST(IdleFrames, TheLoopWaitsOnlyFourFramesAfterTheLastInputOrAnimatedFrame) {
    // One character a frame. What the frame brings: '.' nothing, 'i' an
    // event, 'a' the step before asked for this frame. What the loop does at
    // its start: '-' runs at once, 'w' may block until an event arrives.
    struct Case {
        const char* what;
        std::string frames;
        std::string expected;
    };
    const Case cases[] = {
        {"a quiet start", ".....", "----w"},
        {"one event", "i.....", "-----w"},
        {"an event again while settling", "i..i.....", "--------w"},
        {"an event wakes a waiting loop", "....i.....", "----w----w"},
        {"an animation outlasting the settling frames after its event", "iaaaaaa.....", "-----------w"},
        {"an animation with no event (an eased camera request)", "....aaa.....", "-----------w"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.frames.size(), c.expected.size()) << c.what;
        engine::IdleFrames idle;
        std::string seen;
        for (char f : c.frames) {
            seen += idle.may_wait(f == 'a') ? 'w' : '-';
            idle.count(f == 'i', f == 'a');
        }
        EXPECT_EQ(seen, c.expected) << c.what;
    }
}

}  // namespace frame_pacing_test
