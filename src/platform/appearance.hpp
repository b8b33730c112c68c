// The desktop's light or dark appearance on Linux, from the XDG desktop
// portal's "color-scheme" setting and its change signal. The windowed loop
// asks once at start and polls every frame; without a session bus or a
// portal the appearance is simply unknown.
#pragma once

#include <deque>
#include <optional>

// GLib's own type names, so that this header needs no GLib include; the
// leading underscore is GLib's.
struct _GDBusConnection;  // NOLINT(bugprone-reserved-identifier)
struct _GVariant;         // NOLINT(bugprone-reserved-identifier)

namespace platform {

class Appearance {
public:
    // Connects to the session bus and listens for changes; never fails.
    Appearance();
    ~Appearance();
    Appearance(const Appearance&) = delete;
    Appearance& operator=(const Appearance&) = delete;

    // The desktop's preference now: true for dark, false for light; none
    // when no portal answers or the desktop states no preference.
    std::optional<bool> initial_dark();

    // Runs the GLib main context without blocking and returns the oldest
    // change not yet returned (true for dark). A change to "no preference"
    // is not reported: the last known appearance stays.
    std::optional<bool> poll_change();

    // False when there is nothing to listen to (no session bus).
    bool listening() const { return subscription_ != 0; }

private:
    static void on_setting_changed(_GDBusConnection* connection, const char* sender, const char* path,
                                   const char* interface, const char* signal, _GVariant* parameters, void* self);

    _GDBusConnection* bus_ = nullptr;
    unsigned subscription_ = 0;
    std::deque<bool> changes_;
};

}  // namespace platform
