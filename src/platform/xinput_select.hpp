// Adding XInput 2 events to what the window's X connection selects. Include
// after <X11/Xlib.h>, last, as the files that use Xlib do.
#pragma once

#include <initializer_list>

namespace platform {

// Adds the XInput 2 event types `types` to what this client selects on
// `window` for all master devices, keeping what it selected there before
// (SDL selects its own events on its window and on the root window).
// Returns whether X took the selection.
bool add_xi_events(Display* display, Window window, std::initializer_list<int> types);

}  // namespace platform
