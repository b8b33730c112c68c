// Adding the selection to a library: a placed custom case becomes a new
// template row and the selected cases a new prefab, both in a draft of the
// current library that the case library editor opens on. The user names and
// reviews them there; Save stores them like any other edit.
#include <utility>

#include "base/text.hpp"
#include "library/libraries.hpp"

namespace libraries {
namespace {

// The editor on a copy of the current library, or on a new one without any.
void open_on_current_library(Libraries& libs) {
    // Another running copy may have saved this library since it was read.
    reload_stored_libraries(libs);
    if (libs.current < libs.libraries.size()) {
        open_library_editor(libs, libs.libraries[libs.current], libs.current);
    } else {
        open_library_editor(libs, CaseLibrary{}, std::nullopt);
    }
}

}  // namespace

std::string next_prefab_name(const std::vector<Prefab>& prefabs) {
    // n prefabs block at most n numbers, so one of 1 .. n + 1 is free.
    for (std::size_t n = 1;; ++n) {
        std::string candidate = "Prefab " + std::to_string(n);
        bool taken = false;
        for (const Prefab& prefab : prefabs) {
            if (text::equal_ignoring_ascii_case(prefab.name, candidate)) {
                taken = true;
                break;
            }
        }
        if (!taken) return candidate;
    }
}

case_::CaseRecord template_from_case(const case_::CaseRecord& placed) {
    case_::CaseRecord row = case_::default_case_record();
    row.preset_name = std::string();
    row.category = placed.category;
    row.model = placed.model;
    row.width = placed.width;
    row.depth = placed.depth;
    row.height = placed.height;
    row.colour = placed.colour;
    row.casters = placed.casters;
    row.tipped = row.start_tipped = placed.tipped;
    row.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    row.position = glm::vec3(0.0f);
    row.group.reset();
    row.selected = false;
    return row;
}

void add_case_to_current_library(Libraries& libs, const case_::CaseRecord& placed) {
    open_on_current_library(libs);
    libs.draft->cases.push_back(template_from_case(placed));
    libs.editor_tab = LibraryEditorTab::Cases;
}

void create_prefab_from_selection(Libraries& libs, Prefab prefab) {
    open_on_current_library(libs);
    auto& prefabs = libs.draft->prefabs;
    prefab.name = next_prefab_name(prefabs);
    prefabs.push_back(std::move(prefab));
    libs.selected_prefab = prefabs.size() - 1;
    libs.editor_tab = LibraryEditorTab::Prefabs;
}

}  // namespace libraries
