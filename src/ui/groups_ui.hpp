// The per-frame group interaction of the main UI pass: leaving the open
// group, the selection's context menu and Ctrl+G.
#pragma once

#include <optional>

#include <glm/vec2.hpp>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "model/case_records.hpp"
#include "model/prefab_records.hpp"

namespace groups {

// Per-system state of the main UI pass. The two requests are one-shot: the
// pass takes them in the frame they are made.
struct GroupUi {
    std::optional<case_::CaseRecord> add_to_library;
    std::optional<libraries::Prefab> prefab;
    std::optional<glm::vec2> menu;  // the context menu is open here (UI points)
};

inline constexpr const char* kAddToLibraryItem = "Add to current case library\u2026";
inline constexpr const char* kGroupItem = "Group";
inline constexpr const char* kPrefabItem = "Create prefab from selection\u2026";
inline constexpr const char* kUngroupItem = "Ungroup";
inline constexpr const char* kGroupShortcut = "Ctrl+G";

// Once per frame from the main UI pass: leaving the open group, the
// right-click context menu and Ctrl+G.
void group_interaction(GroupUi& group_ui, engine::GuiState& gui, case_::CaseScene& scene, history::History& history,
                       const engine::OrthographicCamera* camera, const engine::GlobalTransform* camera_transform,
                       bool window_focused, bool busy);

}  // namespace groups
