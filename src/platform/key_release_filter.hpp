// Puts back the key releases SDL's X11 backend drops (platform/key_releases.hpp
// tells when it does), from an SDL event filter on the window's X events.
#pragma once

#include <memory>

struct SDL_Window;

namespace platform {

// Works while it lives, on an X11 window whose server sends no releases for
// a held key's repeats; elsewhere (Wayland, a server without detectable
// auto-repeat, where SDL's guess is all there is) it does nothing.
class KeyReleaseFilter {
public:
    explicit KeyReleaseFilter(SDL_Window* window);
    ~KeyReleaseFilter();
    KeyReleaseFilter(const KeyReleaseFilter&) = delete;
    KeyReleaseFilter& operator=(const KeyReleaseFilter&) = delete;

    bool active() const { return state_ != nullptr; }

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform
