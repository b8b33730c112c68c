// Which releases SDL dropped, read from the order of X's events and SDL's.
#include "platform/key_releases.hpp"

#include <algorithm>

namespace platform {

namespace {

constexpr unsigned unknown_keycode = 0;

}  // namespace

bool DroppedReleases::held(unsigned keycode) const {
    return std::any_of(down_.begin(), down_.end(), [&](const Down& d) { return d.keycode == keycode; });
}

int DroppedReleases::drop(std::vector<Down>::iterator it) {
    const int scancode = it->scancode;
    if (std::find(put_back_.begin(), put_back_.end(), scancode) == put_back_.end()) put_back_.push_back(scancode);
    down_.erase(it);
    // A release can only have been dropped for a key SDL holds.
    if (down_.empty()) unmatched_.clear();
    return scancode;
}

std::optional<int> DroppedReleases::settle_release() {
    if (!release_) return std::nullopt;
    const unsigned released = *release_;
    release_.reset();
    const auto it = std::find_if(down_.begin(), down_.end(), [&](const Down& d) { return d.keycode == released; });
    if (it != down_.end()) return drop(it);
    // Either a key SDL never reported down, or one whose X key code is not
    // known (SDL pressed it with no X press of its own, or the X press read
    // before it was one SDL never reported): the X key's next press tells.
    if (!down_.empty() && std::find(unmatched_.begin(), unmatched_.end(), released) == unmatched_.end())
        unmatched_.push_back(released);
    return std::nullopt;
}

std::optional<int> DroppedReleases::x_event(bool key, bool press, unsigned keycode) {
    // SDL answers a release with its own before it reads the next X event;
    // a release still unanswered now was dropped.
    const std::optional<int> dropped = settle_release();
    press_.reset();
    retap_ = false;
    if (key) {
        if (press) {
            press_ = keycode;
            retap_ = std::erase(unmatched_, keycode) > 0;
        } else {
            release_ = keycode;
        }
    }
    return dropped;
}

DroppedReleases::Verdict DroppedReleases::sdl_key(bool down, int scancode, bool repeat) {
    Verdict verdict;
    const auto self = std::find_if(down_.begin(), down_.end(), [&](const Down& d) { return d.scancode == scancode; });
    const bool code_unknown = self != down_.end() && self->keycode == unknown_keycode;
    if (!down) {
        // SDL's own release: of the X release just read, or one SDL makes
        // up itself (the window lost the keyboard, an input method passed a
        // release straight on). Only the waiting release's own key answers
        // it; another key's leaves it waiting, to be settled as dropped.
        if (release_) {
            const unsigned released = *release_;
            const bool other_key = (self != down_.end() && !code_unknown && self->keycode != released) ||
                                   std::any_of(down_.begin(), down_.end(), [&](const Down& d) {
                                       return d.keycode == released && d.scancode != scancode;
                                   });
            if (!other_key) release_.reset();
        }
        std::erase_if(down_, [&](const Down& d) { return d.scancode == scancode; });
        if (down_.empty()) unmatched_.clear();
        std::erase(put_back_, scancode);
        return verdict;
    }
    const bool only_unknown = code_unknown && std::count_if(down_.begin(), down_.end(), [](const Down& d) {
                                                  return d.keycode == unknown_keycode;
                                              }) == 1;
    if (release_ && self != down_.end() && (self->keycode == *release_ || (only_unknown && !held(*release_)))) {
        // A press of the key whose release is still unanswered: SDL dropped
        // the release (a press an input method took brings no X event of
        // its own before it). The press is of the same X key, which goes
        // down again.
        if (!press_) press_ = release_;
        release_.reset();
        drop(self);
        verdict.put_back_first = true;
    } else if (!press_ && only_unknown && !unmatched_.empty()) {
        // The same, with other X events between: which X key it was is not
        // known, but it is the only key down whose X key code is not known,
        // so the latest release no known key answered was its own.
        press_ = unmatched_.back();
        unmatched_.pop_back();
        drop(self);
        verdict.put_back_first = true;
    } else if (press_ && retap_ && self != down_.end()) {
        // SDL calls the press of this X key a press of a key it holds, and
        // the X key's release went unanswered: it was this key's, dropped.
        drop(self);
        verdict.put_back_first = true;
    }
    retap_ = false;
    if (press_) {
        const auto it = std::find_if(down_.begin(), down_.end(), [&](const Down& d) { return d.scancode == scancode; });
        if (it == down_.end())
            down_.push_back({*press_, scancode});
        else if (it->keycode == unknown_keycode)
            it->keycode = *press_;
        press_.reset();
    } else if (std::none_of(down_.begin(), down_.end(), [&](const Down& d) { return d.scancode == scancode; })) {
        // SDL pressed it on its own: a modifier held as the window got the
        // keyboard, a press an input method passed straight on. Right after
        // an X release SDL left unanswered, the press is of that X key (SDL
        // dropped the release for it, or never held the key), and the
        // release is settled with it.
        const bool settles = release_ && !held(*release_) && !held(unknown_keycode);
        down_.push_back({settles ? *release_ : unknown_keycode, scancode});
        if (settles) release_.reset();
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
