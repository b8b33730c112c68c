// Undo history: whole-scene snapshots with derived labels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "case_.hpp"

namespace history {

struct HistoryEntry {
    case_::CaseScene before;
    case_::CaseScene after;
    std::string label;
};

struct History {
    std::optional<case_::CaseScene> pending;
    std::vector<HistoryEntry> undo;
    std::vector<HistoryEntry> redo;
};

// Checkpoints: `begin` before a discrete edit; `commit` after it (with
// `keep_pending` while an interaction is still running); `cancel` abandons
// an unfinished interaction.
void begin(History& history, case_::CaseScene& scene);
void commit(History& history, case_::CaseScene& scene, bool keep_pending);
void cancel(History& history, case_::CaseScene& scene);
void undo(History& history, case_::CaseScene& scene);
void redo(History& history, case_::CaseScene& scene);
// Puts a stored copy back into the live document.
void apply_snapshot(case_::CaseScene& scene, case_::CaseScene snapshot);

}  // namespace history
