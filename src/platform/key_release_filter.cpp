// The SDL event filter that feeds DroppedReleases.
//
// The filter sees each event as SDL queues it: the window system event of
// an X event comes just before the events SDL makes of it, so a release put
// back from inside the filter is queued in its place, before the press that
// follows. The filter chains to the one installed before it (the pinch
// gestures' filter).
#include "platform/key_release_filter.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/event_filter.hpp"
#include "platform/key_releases.hpp"

// Xlib last: its macros (None, Bool, Status, ...) must not reach other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform {

struct KeyReleaseFilter::State {
    DroppedReleases releases;
    std::vector<SDL_KeyboardEvent> pressed;  // the last press of each key SDL reports down
    std::optional<EventFilterLink> link;
    bool putting_back = false;

    void put_back(int scancode) {
        const auto it = std::find_if(pressed.begin(), pressed.end(),
                                     [&](const SDL_KeyboardEvent& k) { return k.keysym.scancode == scancode; });
        if (it == pressed.end()) return;
        SDL_Event up{};
        up.key = *it;
        up.key.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        up.key.repeat = 0;
        pressed.erase(it);
        putting_back = true;
        SDL_PushEvent(&up);
        putting_back = false;
    }

    void key(SDL_KeyboardEvent& k) {
        const bool down = k.type == SDL_KEYDOWN;
        const int scancode = static_cast<int>(k.keysym.scancode);
        const DroppedReleases::Verdict verdict = releases.sdl_key(down, scancode, k.repeat != 0);
        // Pushed from inside this press's filter call, the release is
        // queued ahead of it.
        if (verdict.put_back_first) put_back(scancode);
        k.repeat = verdict.repeat ? 1 : 0;
        std::erase_if(pressed, [&](const SDL_KeyboardEvent& p) { return p.keysym.scancode == k.keysym.scancode; });
        if (down) pressed.push_back(k);
    }
};

namespace {

int SDLCALL key_release_filter(void* userdata, SDL_Event* event) {
    auto* state = static_cast<KeyReleaseFilter::State*>(userdata);
    if (!state->putting_back) {
        if (event->type == SDL_SYSWMEVENT && event->syswm.msg && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
            const XEvent& xev = event->syswm.msg->msg.x11.event;
            const bool key = xev.type == KeyPress || xev.type == KeyRelease;
            const auto dropped = state->releases.x_event(key, xev.type == KeyPress, key ? xev.xkey.keycode : 0);
            if (dropped) state->put_back(*dropped);
            if (!state->link->window_events_wanted_before()) return 0;
        } else if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) {
            state->key(event->key);
        }
    }
    return state->link->pass_on(event);
}

}  // namespace

KeyReleaseFilter::KeyReleaseFilter(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (!sdl_x11_backend_known()) return;
    // Without detectable auto-repeat a held key's repeats come as releases
    // and presses, and SDL's guess is the only way to tell them from taps.
    Bool detectable = False;
    if (!XkbGetDetectableAutoRepeat(info.info.x11.display, &detectable) || !detectable) return;

    auto state = std::make_unique<State>();
    state->link.emplace(key_release_filter, state.get());
    state_ = std::move(state);
}

KeyReleaseFilter::~KeyReleaseFilter() = default;

}  // namespace platform
