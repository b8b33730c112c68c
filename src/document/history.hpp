// Undo history: a pending whole-document snapshot taken before an edit, and
// undo and redo stacks of entries, each labelled by the first difference
// its commit found. Entries keep their case lists in chunks shared with the
// neighbouring entry, so that an entry costs what its edit changed. With several packs a commit also carries the cases added
// or deleted in the active pack over to the other packs, so that every pack
// plans the same set of cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/case_records.hpp"

namespace history {

inline constexpr std::size_t kMaxUndoEntries = 200;

// A list of cases held in immutable chunks that stored scenes share: an
// entry that differs from its neighbour in one case holds one chunk of its
// own and shares every other chunk with the neighbour.
class SharedCases {
public:
    static constexpr std::size_t kChunk = 64;

    SharedCases() = default;
    SharedCases(const std::vector<case_::CaseRecord>& cases);  // implicit: a scene's list as it is

    // The list, sharing every chunk equal to the one at the same place in
    // one of `likes` (the first that matches).
    static SharedCases sharing(const std::vector<case_::CaseRecord>& cases,
                               std::initializer_list<const SharedCases*> likes);
    // As above, where it is already known which chunks equal those of
    // `known` at the same place (`equal`, one flag per chunk): those are
    // taken from it without comparing, the others compared with `likes`.
    static SharedCases sharing(const std::vector<case_::CaseRecord>& cases, const SharedCases& known,
                               const std::vector<bool>& equal, std::initializer_list<const SharedCases*> likes);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const case_::CaseRecord& operator[](std::size_t i) const { return (*chunks_[i / kChunk])[i % kChunk]; }
    std::vector<case_::CaseRecord> to_vector() const;
    // Chunks not shared with `other`, and their cases: what this list adds.
    std::size_t cases_not_shared_with(const SharedCases& other) const;

    bool operator==(const std::vector<case_::CaseRecord>& cases) const;
    bool operator==(const SharedCases& other) const;

private:
    using Chunk = std::shared_ptr<const std::vector<case_::CaseRecord>>;
    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
};

struct StoredPackContent {
    std::vector<case_::TruckRecord> trucks;
    SharedCases placed;
    SharedCases waiting;
    std::vector<case_::LoadBar> bars;
};

struct StoredPack {
    std::string name;
    StoredPackContent content;
};

// A whole scene as an undo entry keeps it: the case lists (the live ones and
// those of every pack, the active pack's slot included) in shared chunks,
// everything else as it is. Converts from and back to the scene exactly.
struct StoredScene {
    std::optional<std::uint64_t> open_group;
    case_::TruckSet truck_set;
    std::vector<StoredPack> packs;
    std::uint64_t active_pack = 0;
    SharedCases waiting;
    std::vector<case_::LoadBar> bars;
    std::vector<std::uint64_t> selected_bars;
    SharedCases placed;
    bool pack_mode = false;

    StoredScene() = default;
    StoredScene(const case_::CaseScene& scene);  // implicit: an entry made from a scene as it is

    // The scene, sharing its chunks with `like` where they are equal.
    static StoredScene sharing(const case_::CaseScene& scene, const StoredScene* like);

    case_::CaseScene scene() const;
    bool operator==(const case_::CaseScene& scene) const;
};

struct HistoryEntry {
    StoredScene before;  // the pending snapshot the commit consumed
    StoredScene after;   // the live document at the commit, other packs already carried over
    std::string label;   // one of the fixed labels, e.g. "Move cases"
};

struct History {
    std::optional<case_::CaseScene> pending;  // taken before the edit in progress
    std::vector<HistoryEntry> undo;           // oldest first, at most kMaxUndoEntries
    std::vector<HistoryEntry> redo;           // most recently undone last
    // The snapshot the last commit consumed, kept so that the next one is
    // copied into its storage instead of allocated anew (and the commit does
    // not spend its time freeing a whole document).
    std::optional<case_::CaseScene> spare;
    // The pending snapshot was kept by the commit that ended the last pass
    // (`end_pass`), which found nothing changed: it stands for the scene as
    // that pass left it, not for the start of an edit in progress.
    bool kept = false;
};

// The protocol: `begin` before a discrete edit and `begin` (or `commit`)
// after it; interactive tools let the main UI commit with `keep_pending`
// while they run, so a completed interaction is one entry; `cancel` abandons
// an unfinished interaction.

// Commits, then leaves a snapshot of the scene as it is pending.
void begin(History& history, case_::CaseScene& scene);
// Takes a snapshot of the scene as the pending one, in the storage of the
// one the last commit consumed.
void take_snapshot(History& history, const case_::CaseScene& scene);
// Texts longer than this are told apart by their length alone at the start
// of a pass (below): reading them there would cost the whole document in
// every frame.
inline constexpr std::size_t kLongText = 4096;
// The start of a pass: a pass begins from a snapshot of the scene as it
// finds it. The snapshot the last pass kept stays when the scene is still the
// same (the program edits the scene only within passes; between them a
// document is replaced, which starts a new history, or a test sets up its
// cases); otherwise a fresh one is taken, so that what changed in between
// is never an entry of its own.
void begin_pass(History& history, const case_::CaseScene& scene);
// With `keep_pending` nothing happens. Otherwise, when the project content
// differs from the pending snapshot, pushes one entry and consumes the
// snapshot; when it does not, the snapshot stays pending, made equal to the
// scene by copying only what differs (the selection, say), so that a frame
// in which nothing changed copies nothing of the document.
void commit(History& history, case_::CaseScene& scene, bool keep_pending);
// The commit that ends a pass: a snapshot it keeps stands for the scene, to
// be checked by the next `begin_pass`.
void end_pass(History& history, case_::CaseScene& scene, bool keep_pending);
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
