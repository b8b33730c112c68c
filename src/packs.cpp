// Packs.
#include "packs.hpp"

namespace packs {

std::vector<case_::PackRecord> all_packs(const case_::CaseScene& scene) {
    case_::PackContent live{scene.truck_set.trucks, scene.placed, scene.waiting, scene.bars};
    // Selection is interaction state, not document content.
    for (auto& c : live.placed) c.selected = false;
    for (auto& c : live.waiting) c.selected = false;
    if (scene.packs.empty()) return {case_::PackRecord{"Pack 1", std::move(live)}};
    auto list = scene.packs;
    list[scene.active_pack].content = std::move(live);
    return list;
}

}  // namespace packs
