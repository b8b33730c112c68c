// The walkthrough's start state, read from the marker file.
#include "tutorial/tutorial.hpp"

#include <system_error>

namespace tutorial {

std::filesystem::path marker_file(const std::filesystem::path& roaming) { return roaming / "Haulvane" / "tutorial-v1"; }

Tutorial initial_tutorial(const std::optional<std::filesystem::path>& roaming, bool first_launch) {
    Tutorial t;
    t.state = TutorialState::Invited;
    t.track = TutorialTrack::Basics;
    // With the option the invitation is shown and nothing is written.
    if (first_launch || !roaming) return t;
    t.marker_path = marker_file(*roaming);
    // Only a regular file counts as an answer; a folder, a link or a file
    // whose metadata cannot be read keeps the invitation coming.
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(*t.marker_path, ec);
    if (!ec && status.type() == std::filesystem::file_type::regular) t.state = TutorialState::Off;
    return t;
}

}  // namespace tutorial
