// Packs: the list operations and the name rules.
//
// Contents:
//   list operations   pack_names, all_packs, switch_pack
//   names             trim_name, equal_ignoring_ascii_case, name_taken
#include "packs.hpp"

#include <algorithm>
#include <array>

#include "document_store.hpp"
#include "engine/world.hpp"

namespace packs {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// White space beyond ASCII, UTF-8 encoded: next line, no-break space, Ogham
// space mark, the spaces U+2000 to U+200A, line and paragraph separators,
// narrow no-break space, medium mathematical space, ideographic space.
constexpr std::array<std::string_view, 18> kWideSpaces{
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE3\x80\x80",
};
constexpr std::string_view kMathSpace = "\xE2\x81\x9F";

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t space_at_front(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(s.front())) return 1;
    for (std::string_view w : kWideSpaces)
        if (s.starts_with(w)) return w.size();
    return s.starts_with(kMathSpace) ? kMathSpace.size() : 0;
}

std::size_t space_at_back(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(s.back())) return 1;
    for (std::string_view w : kWideSpaces)
        if (s.ends_with(w)) return w.size();
    return s.ends_with(kMathSpace) ? kMathSpace.size() : 0;
}

}  // namespace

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

std::string_view trim_name(std::string_view text) {
    while (std::size_t n = space_at_front(text)) text.remove_prefix(n);
    while (std::size_t n = space_at_back(text)) text.remove_suffix(n);
    return text;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool name_taken(std::string_view name, const std::vector<std::string_view>& names, std::optional<std::size_t> except) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (except && *except == i) continue;
        if (equal_ignoring_ascii_case(name, names[i])) return true;
    }
    return false;
}

}  // namespace packs
