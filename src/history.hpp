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

}  // namespace history
