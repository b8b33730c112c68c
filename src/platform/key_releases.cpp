// Which releases SDL dropped, read from the order of X's events and SDL's.
#include "platform/key_releases.hpp"

#include <algorithm>

namespace platform {

std::optional<int> DroppedReleases::x_event(bool key, bool press, unsigned keycode) {
    std::optional<int> dropped;
    // SDL answers a release with its own before it reads the next X event;
    // a release still unanswered now was dropped.
    if (release_) {
        const unsigned released = *release_;
        release_.reset();
        const auto it = std::find_if(down_.begin(), down_.end(), [&](const Down& d) { return d.keycode == released; });
        if (it != down_.end()) {
            dropped = it->scancode;
            if (std::find(put_back_.begin(), put_back_.end(), it->scancode) == put_back_.end())
                put_back_.push_back(it->scancode);
            down_.erase(it);
        }
    }
    press_.reset();
    if (key) {
        if (press)
            press_ = keycode;
        else
            release_ = keycode;
    }
    return dropped;
}

bool DroppedReleases::sdl_key(bool down, int scancode, bool repeat) {
    if (!down) {
        // SDL's own release: of the X release just read, or one SDL makes
        // up itself (the window lost the keyboard).
        release_.reset();
        std::erase_if(down_, [&](const Down& d) { return d.scancode == scancode; });
        std::erase(put_back_, scancode);
        return false;
    }
    if (press_) {
        const bool known =
            std::any_of(down_.begin(), down_.end(), [&](const Down& d) { return d.scancode == scancode; });
        if (!known) down_.push_back({*press_, scancode});
        press_.reset();
    }
    const auto it = std::find(put_back_.begin(), put_back_.end(), scancode);
    if (it == put_back_.end()) return repeat;
    put_back_.erase(it);
    return false;
}

}  // namespace platform
