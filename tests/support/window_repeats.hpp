// When the window repeats a held key: X's default autorepeat, 660 ms after
// the press and then 25 times a second while the key stays down.
#pragma once

#include <vector>

namespace harness {

// The times of the repeats of a key pressed at `press` and released at
// `release`, in seconds.
inline std::vector<double> window_repeats(double press, double release) {
    std::vector<double> out;
    for (int i = 0; press + 0.66 + 0.04 * i < release; ++i) out.push_back(press + 0.66 + 0.04 * i);
    return out;
}

}  // namespace harness
