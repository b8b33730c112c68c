// One XInput 2 selection added to SDL's own.
#include <algorithm>
#include <cstddef>
#include <cstring>

// Xlib last: its macros (None, Bool, Status, ...) must not reach other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "platform/xinput_select.hpp"

namespace platform {

namespace {

bool select_error = false;
// Xlib's default handler ends the process on a protocol error; this one only records it.
int record_error(Display*, XErrorEvent*) {
    select_error = true;
    return 0;
}

}  // namespace

bool add_xi_events(Display* display, Window window, std::initializer_list<int> types) {
    // XISelectEvents replaces a device's whole mask, so the new bits are merged into a copy of the
    // current one, or into zeros if there is none.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    int count = 0;
    if (XIEventMask* masks = XIGetSelectedEvents(display, window, &count)) {
        for (int i = 0; i < count; ++i) {
            if (masks[i].deviceid != XIAllMasterDevices) continue;
            std::memcpy(bits, masks[i].mask,
                        std::min<std::size_t>(static_cast<std::size_t>(masks[i].mask_len), sizeof bits));
        }
        XFree(masks);
    }
    for (const int type : types) XISetMask(bits, type);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;

    // Errors from earlier requests arrive here, under the previous handler, and don't count
    // against this selection.
    XSync(display, False);
    select_error = false;
    auto* previous = XSetErrorHandler(record_error);
    XISelectEvents(display, window, &mask, 1);
    // Requests are buffered, so wait for the server's answer before putting the handler back.
    XSync(display, False);
    XSetErrorHandler(previous);
    return !select_error;
}

}  // namespace platform
