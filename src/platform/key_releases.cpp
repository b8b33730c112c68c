// Which releases SDL dropped, read from the order of X's events and SDL's.
#include "platform/key_releases.hpp"

#include <algorithm>

namespace platform {

std::optional<int> DroppedReleases::settle_release() {
    if (!release_) return std::nullopt;
    const unsigned released = *release_;
    release_.reset();
    const auto it = std::find_if(down_.begin(), down_.end(), [&](const Down& d) { return d.keycode == released; });
    if (it == down_.end()) return std::nullopt;
    const int scancode = it->scancode;
    if (std::find(put_back_.begin(), put_back_.end(), scancode) == put_back_.end()) put_back_.push_back(scancode);
    down_.erase(it);
    return scancode;
}

std::optional<int> DroppedReleases::x_event(bool key, bool press, unsigned keycode) {
    // SDL answers a release with its own before it reads the next X event;
    // a release still unanswered now was dropped.
    const std::optional<int> dropped = settle_release();
    press_.reset();
    if (key) {
        if (press)
            press_ = keycode;
        else
            release_ = keycode;
    }
    return dropped;
}

DroppedReleases::Verdict DroppedReleases::sdl_key(bool down, int scancode, bool repeat) {
    Verdict verdict;
    if (!down) {
        // SDL's own release: of the X release just read, or one SDL makes
        // up itself (the window lost the keyboard).
        release_.reset();
        std::erase_if(down_, [&](const Down& d) { return d.scancode == scancode; });
        std::erase(put_back_, scancode);
        return verdict;
    }
    // A press of the key whose release is still unanswered: SDL dropped the
    // release (a press an input method took brings no X event of its own
    // before it).
    if (release_ && std::any_of(down_.begin(), down_.end(),
                                [&](const Down& d) { return d.keycode == *release_ && d.scancode == scancode; })) {
        // The press is of the same X key, which goes down again.
        if (!press_) press_ = release_;
        verdict.put_back_first = settle_release().has_value();
    }
    if (press_) {
        const bool known =
            std::any_of(down_.begin(), down_.end(), [&](const Down& d) { return d.scancode == scancode; });
        if (!known) down_.push_back({*press_, scancode});
        press_.reset();
    }
    const auto it = std::find(put_back_.begin(), put_back_.end(), scancode);
    if (it == put_back_.end()) {
        verdict.repeat = repeat;
        return verdict;
    }
    put_back_.erase(it);
    return verdict;
}

}  // namespace platform
