// Undo history: a pending whole-document snapshot taken before an edit, and
// undo and redo stacks of entries, each labelled by the first difference
// its commit found. With several packs a commit also carries the cases added
// or deleted in the active pack over to the other packs, so that every pack
// plans the same set of cases.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "case_.hpp"

namespace history {

inline constexpr std::size_t kMaxUndoEntries = 200;

struct HistoryEntry {
    case_::CaseScene before;  // the pending snapshot the commit consumed
    case_::CaseScene after;   // the live document at the commit, other packs already carried over
    std::string label;        // one of the fixed labels, e.g. "Move cases"
};

struct History {
    std::optional<case_::CaseScene> pending;  // taken before the edit in progress
    std::vector<HistoryEntry> undo;           // oldest first, at most kMaxUndoEntries
    std::vector<HistoryEntry> redo;           // most recently undone last
};

// The protocol: `begin` before a discrete edit and `begin` (or `commit`)
// after it; interactive tools let the main UI commit with `keep_pending`
// while they run, so a completed interaction is one entry; `cancel` abandons
// an unfinished interaction.

// Commits, then takes a fresh snapshot of the scene.
void begin(History& history, case_::CaseScene& scene);
// With `keep_pending` nothing happens. Otherwise consumes the pending
// snapshot and pushes one entry when the project content differs from it.
void commit(History& history, case_::CaseScene& scene, bool keep_pending);
// Drops the pending snapshot and puts it back into the scene; no entry.
void cancel(History& history, case_::CaseScene& scene);
// Both commit first, then move the newest entry to the other stack.
void undo(History& history, case_::CaseScene& scene);
void redo(History& history, case_::CaseScene& scene);

// Puts a stored copy back into the live document while the user keeps the
// pack, the Plan/Pack mode, the open group and (when the trucks of the pack
// they view did not change in number) the current truck.
void apply_snapshot(case_::CaseScene& scene, case_::CaseScene snapshot);

}  // namespace history
