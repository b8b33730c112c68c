// The walkthrough's start state and overlay.
#include "tutorial.hpp"

#include <system_error>

namespace tutorial {

// Chooses between Invited and Off from the marker file; the option or a missing roaming folder
// skips that check.
Tutorial initial_tutorial(const std::optional<std::filesystem::path>& roaming, bool first_launch) {
    Tutorial t;
    t.state = TutorialState::Invited;
    if (first_launch || !roaming) return t;
    t.marker_path = *roaming / "Haulvane" / "tutorial-v1";
    std::error_code ec;
    // A failed query leaves the invitation up.
    if (std::filesystem::is_regular_file(*t.marker_path, ec) && !ec) t.state = TutorialState::Off;
    return t;
}

void draw(engine::World&) {}

}  // namespace tutorial
