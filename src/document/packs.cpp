// Packs: the list operations and the name rules.
//
// Contents:
//   list operations   pack_names, all_packs, switch_pack
//   names             name_taken
#include "document/packs.hpp"

#include "base/text.hpp"
#include "document/document_store.hpp"
#include "engine/world.hpp"

namespace packs {

// ---- list operations

std::vector<std::string_view> pack_names(const std::vector<case_::PackRecord>& packs) {
    if (packs.empty()) return {kImplicitPackName};
    std::vector<std::string_view> names;
    names.reserve(packs.size());
    for (const auto& p : packs) names.emplace_back(p.name);
    return names;
}

std::vector<case_::PackRecord> all_packs(const case_::CaseScene& scene) {
    case_::PackContent live = document_store::scene_to_snapshot(scene);
    if (scene.packs.empty()) return {case_::PackRecord{std::string(kImplicitPackName), std::move(live)}};
    if (scene.active_pack >= scene.packs.size()) engine::broken_invariant("the active pack is not in the pack list");
    auto list = scene.packs;
    list[scene.active_pack].content = std::move(live);
    return list;
}

void switch_pack(case_::CaseScene& scene, std::uint64_t index) {
    auto list = all_packs(scene);
    if (index >= list.size()) return;
    case_::CaseScene next = document_store::snapshot_to_scene(list[index].content);
    next.pack_mode = scene.pack_mode;
    // A copy of the view flag, not document state: keep it, so that the rest
    // of this frame still works in focus mode when it is on.
    next.truck_set.focus_truck = scene.truck_set.focus_truck;
    next.packs = std::move(list);
    next.active_pack = index;
    scene = std::move(next);
}

// ---- names

bool name_taken(std::string_view name, const std::vector<std::string_view>& names, std::optional<std::size_t> except) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (except && *except == i) continue;
        if (text::equal_ignoring_ascii_case(name, names[i])) return true;
    }
    return false;
}

}  // namespace packs
