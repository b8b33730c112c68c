// Undo history. A commit pushes one entry when the pack lists differ, so
// interaction state (selection, focus, current truck, mode) is never an entry.
#include "history.hpp"

#include "packs.hpp"

namespace history {

namespace {
constexpr std::size_t kMaxEntries = 200;
}

void begin(History& history, case_::CaseScene& scene) { commit(history, scene, false); }

void commit(History& history, case_::CaseScene& scene, bool keep_pending) {
    if (keep_pending) {
        if (!history.pending) history.pending = scene;
        return;
    }
    if (history.pending && packs::all_packs(*history.pending) != packs::all_packs(scene)) {
        history.undo.push_back({*history.pending, scene, "Edit"});
        if (history.undo.size() > kMaxEntries) history.undo.erase(history.undo.begin());
        history.redo.clear();
    }
    history.pending = scene;
}

void cancel(History& history, case_::CaseScene& scene) {
    if (history.pending) apply_snapshot(scene, *history.pending);
}

void undo(History& history, case_::CaseScene& scene) {
    if (history.undo.empty()) return;
    HistoryEntry entry = std::move(history.undo.back());
    history.undo.pop_back();
    apply_snapshot(scene, entry.before);
    history.redo.push_back(std::move(entry));
    history.pending = scene;
}

void redo(History& history, case_::CaseScene& scene) {
    if (history.redo.empty()) return;
    HistoryEntry entry = std::move(history.redo.back());
    history.redo.pop_back();
    apply_snapshot(scene, entry.after);
    history.undo.push_back(std::move(entry));
    history.pending = scene;
}

void apply_snapshot(case_::CaseScene& scene, case_::CaseScene snapshot) { scene = std::move(snapshot); }

}  // namespace history
