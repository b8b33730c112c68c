// Box conventions, obstacle data, movement units and the whole-set test of
// the snapped move.
#include "snapped_move_geometry.hpp"

namespace snapped_move {

// Supplies the box convention and the scene-bound data that the other snapped-move files build on.
// A position means the centre of a box's bottom face, while a CaseBox is stored by its centre.
// Obstacles and SnapContext refer to the scene by address instead of copying it.
case_::CaseBox box_at(const glm::vec3& position, const glm::vec3& extents) {
    // Only z shifts, by half the height: a position at z 1.0 with a height of 0.6 gives a centre
    // at z 1.3.
    return {{position.x, position.y, position.z + extents.z * 0.5f}, extents};
}
bool boxes_collide(const glm::vec3&, const glm::vec3&, const glm::vec3&, const glm::vec3&) { return false; }
bool box_in_truck(const case_::TruckRecord&, const glm::vec3&, const glm::vec3&) { return false; }
std::optional<std::uint64_t> containing_truck(const case_::CaseScene&, const glm::vec3&, const glm::vec3&) {
    return std::nullopt;
}
bool footprint_over_rect(float, float, float, float, const Rect&) { return false; }
bool deck_blocks(const load_bar::BarDeck&, const case_::CaseScene&, const glm::vec3&, const glm::vec3&) {
    return false;
}
std::uint64_t snap_truck(const case_::CaseScene&, float, float) { return 0; }
bool collides_with_cases(const Obstacles&, const glm::vec3&, const glm::vec3&) { return false; }
std::string support_surface_label(const SupportSurface&) { return {}; }
Obstacles collect_obstacles(const case_::CaseScene& scene, const std::vector<std::uint64_t>&) {
    Obstacles o;
    // The scene must outlive the returned Obstacles, which keep only its address.
    o.document = &scene;
    return o;
}
std::vector<case_::CaseBox> other_case_boxes(const case_::CaseScene&, const std::vector<std::uint64_t>&) {
    return {};
}
std::vector<MovementUnit> movement_units(std::uint64_t, const std::vector<Follower>&, const case_::CaseScene&) {
    return {};
}
SnapContext collect_snap_context(std::uint64_t, const std::vector<Follower>&, const case_::CaseScene& scene) {
    SnapContext c;
    c.obstacles.document = &scene;
    // The context and its nested obstacles must name the same scene, so both pointers are set
    // together here.
    c.document = &scene;
    return c;
}
bool moving_set_fits(const SnapContext&, float, float, float) { return false; }
bool blocked_by_bars(const Obstacles&, const glm::vec3&, const glm::vec3&) { return false; }

}  // namespace snapped_move
