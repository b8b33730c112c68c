// Whole-row and flood fills of copies of the moving case.
#include "snapped_move_geometry.hpp"

namespace snapped_move {

// Offers the fill preview in two forms: this one gathers the obstacles from the scene, then calls
// the overload that takes them ready-made.
std::vector<glm::vec3> fill_row_preview(const case_::CaseScene& scene, std::uint64_t case_index, bool flood,
                                        std::size_t limit) {
    // The temporary Obstacles live until the call returns, and the result holds plain positions.
    return fill_row_preview(collect_obstacles(scene, {case_index}), case_index, flood, limit);
}
std::vector<glm::vec3> fill_row_preview(const Obstacles&, std::uint64_t, bool, std::size_t) { return {}; }
bool fill_copy_fits(const case_::TruckRecord&, const glm::vec3&, const Obstacles&, const glm::vec3&) { return false; }
std::vector<Rect> uncovered_pieces(const std::vector<Rect>&, const Rect&) { return {}; }

}  // namespace snapped_move
