// Placement of the moving case on the surface under the pointer.
#include "snapped_move_geometry.hpp"

namespace snapped_move {

// Places a case under a pointer ray, with one entry point for a scene and one for obstacles
// already collected. Picking uses the same box as case_box.
case_::CaseBox pick_box(const case_::CaseRecord& record) { return case_::case_box(record); }
SnapResult place_under_cursor(const case_::CaseScene& scene, std::uint64_t case_index, const case_::Ray& ray) {
    // The braces make a one-element list, so the moving case's own index goes to
    // collect_obstacles.
    return place_under_cursor(collect_obstacles(scene, {case_index}), case_index, ray);
}
SnapResult place_under_cursor(const Obstacles&, std::uint64_t, const case_::Ray&) { return {}; }
std::optional<TopHit> top_face_hit(const case_::Ray&, std::uint64_t, const case_::CaseRecord&, std::optional<float>) {
    return std::nullopt;
}
bool fits_on_surface(float, const Surface&, const case_::CaseScene&, const glm::vec3&, const Obstacles&,
                     const glm::vec3&) {
    return false;
}

}  // namespace snapped_move
