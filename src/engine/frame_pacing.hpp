// When the windowed loop may stop drawing and block on the next event.
//
// The GUI toolkit lays each frame out from the one before: an area that
// sizes itself to its content takes last frame's size (and clips to it),
// and hover is tested against last frame's rectangles. A change is
// therefore drawn whole only in the frames after it. That holds for a
// change made by input and just as much for the last step of an
// animation, which reaches its end in a frame that still shows the step
// before and then asks for no more frames; so both are followed by the
// same few settling frames before the loop may wait.
#pragma once

namespace engine {

// Frames drawn after the last input or animated frame before the loop waits.
inline constexpr int kSettleFrames = 4;

class IdleFrames {
public:
    // Whether the coming frame may block until an event arrives: the last
    // frames settled everything and no system asks for frames (`continuous`,
    // as the step before left it).
    bool may_wait(bool continuous) const { return quiet_ >= kSettleFrames && !continuous; }
    // Counts the coming frame once its events are read: `input` when any
    // arrived, `animated` when the step before asked for this frame.
    void count(bool input, bool animated) { quiet_ = input || animated ? 0 : quiet_ + 1; }

private:
    int quiet_ = 0;  // frames in a row since the last one with input or an animation
};

}  // namespace engine
