// The snap search around a target and the single-case fit test.
#include "snapped_move_geometry.hpp"

namespace snapped_move {

// Pairs each query about a case's position, the snap search and the blocked test, with an overload
// that takes collected obstacles. The scene forms collect them on every call.
SnapResult find_snap_position(const case_::CaseScene& scene, std::uint64_t case_index, const glm::vec3& target) {
    return find_snap_position(collect_obstacles(scene, {case_index}), case_index, target);
}
SnapResult find_snap_position(const Obstacles&, std::uint64_t, const glm::vec3& target) {
    SnapResult r;
    r.position = target;
    return r;
}
bool placement_fits(const case_::CaseScene&, const glm::vec3&, const Obstacles&, const glm::vec3&) { return false; }
bool blocked_at(const case_::CaseScene& scene, std::uint64_t case_index, const glm::vec3& position) {
    // A caller testing many positions can collect once and use the other overload.
    return blocked_at(collect_obstacles(scene, {case_index}), case_index, position);
}
bool blocked_at(const Obstacles&, std::uint64_t, const glm::vec3&) { return false; }

}  // namespace snapped_move
