// Which keyboard events wait for a click, read from X's times.
#include "platform/late_clicks.hpp"

#include <algorithm>

namespace platform {

namespace {

// Whether `a` is earlier than `b`, across the wrap of X's clock.
bool earlier(LateClicks::Time a, LateClicks::Time b) { return static_cast<std::int32_t>(a - b) < 0; }

}  // namespace

void LateClicks::time_passed(Time now) {
    std::erase_if(on_the_way_, [&](const Press& p) { return earlier(p.time + kLongestWait, now); });
}

void LateClicks::raw_button(unsigned button, bool press, Time time) {
    time_passed(time);
    if (press) {
        on_the_way_.push_back({button, time});
        return;
    }
    // The release of a press the window never had: the click went elsewhere.
    // One the window had was taken off when it came.
    const auto it =
        std::find_if(on_the_way_.begin(), on_the_way_.end(), [&](const Press& p) { return p.button == button; });
    if (it != on_the_way_.end()) on_the_way_.erase(it);
}

void LateClicks::window_button(bool press, Time time) {
    time_passed(time);
    making_ = time;
    if (!press) return;
    // The press keeps the time its raw event had, however long it was held.
    auto it = std::find_if(on_the_way_.begin(), on_the_way_.end(), [&](const Press& p) { return p.time == time; });
    if (it == on_the_way_.end())
        it = std::find_if(on_the_way_.begin(), on_the_way_.end(),
                          [&](const Press& p) { return !earlier(time, p.time); });
    if (it != on_the_way_.end()) on_the_way_.erase(it);
}

void LateClicks::key(Time time) {
    time_passed(time);
    last_key_ = time;
}

std::optional<LateClicks::Time> LateClicks::first_button() const {
    std::optional<Time> first = making_;
    for (const Press& p : on_the_way_)
        if (!first || earlier(p.time, *first)) first = p.time;
    return first;
}

bool LateClicks::waits() {
    // A key of the same millisecond as a click came after it: a key typed
    // earlier would have reached X before the press, and gone on before it.
    const std::optional<Time> first = first_button();
    if (waiting_.empty() && (!first || earlier(last_key_, *first))) return false;
    waiting_.push_back(last_key_);
    return true;
}

std::optional<LateClicks::Time> LateClicks::first_lost_at() const {
    std::optional<Time> first;
    for (const Press& p : on_the_way_)
        if (!first || earlier(p.time, *first)) first = p.time;
    if (first) *first += kLongestWait;
    return first;
}

std::size_t LateClicks::ready(std::optional<Time> coming, bool raw_press_coming) {
    if (raw_press_coming) return 0;
    std::optional<Time> first = first_button();
    if (coming && (!first || earlier(*coming, *first))) first = coming;
    std::size_t n = 0;
    while (n < waiting_.size() && (!first || earlier(waiting_[n], *first))) ++n;
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

std::size_t LateClicks::keyboard_lost() {
    on_the_way_.clear();
    making_.reset();
    const std::size_t n = waiting_.size();
    waiting_.clear();
    return n;
}

}  // namespace platform
