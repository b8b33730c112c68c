// Undo history. A commit pushes an entry only when the project content (every
// pack's name and content, the live pack in its slot, selection ignored)
// differs from the pending snapshot, so selection, focus, the current truck,
// the mode and the choice of the active pack are never an entry of their own.
//
// The content test is the comparison of the two `packs::all_packs` lists,
// done in place: the main UI commits every frame, and building two copies of
// the whole project just to find them equal would cost more than the
// snapshot itself.
#include "history.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "groups.hpp"
#include "packs.hpp"

namespace history {

namespace {

using case_::CaseRecord;
using case_::CaseScene;

// ---- project content, as packs::all_packs would list it

std::size_t pack_count(const CaseScene& scene) { return scene.packs.empty() ? 1 : scene.packs.size(); }

std::string_view pack_name(const CaseScene& scene, std::size_t index) {
    return scene.packs.empty() ? std::string_view(packs::kImplicitPackName) : std::string_view(scene.packs[index].name);
}

bool same_case_ignoring_selection(const CaseRecord& a, const CaseRecord& b) {
    if (a.selected == b.selected) return a == b;
    CaseRecord unselected = a;
    unselected.selected = b.selected;
    return unselected == b;
}

bool same_cases(const std::vector<CaseRecord>& a, const std::vector<CaseRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_case_ignoring_selection);
}

// The content of pack `index`: the live fields for the active pack.
struct ContentView {
    const std::vector<case_::TruckRecord>& trucks;
    const std::vector<CaseRecord>& placed;
    const std::vector<CaseRecord>& waiting;
    const std::vector<case_::LoadBar>& bars;
};

ContentView pack_content(const CaseScene& scene, std::size_t index) {
    if (scene.packs.empty() || index == scene.active_pack)
        return {scene.truck_set.trucks, scene.placed, scene.waiting, scene.bars};
    const case_::PackContent& c = scene.packs[index].content;
    return {c.trucks, c.placed, c.waiting, c.bars};
}

bool same_project_content(const CaseScene& a, const CaseScene& b) {
    const std::size_t count = pack_count(a);
    if (count != pack_count(b)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (pack_name(a, i) != pack_name(b, i)) return false;
        const ContentView ca = pack_content(a, i);
        const ContentView cb = pack_content(b, i);
        if (ca.trucks != cb.trucks || ca.bars != cb.bars || !same_cases(ca.placed, cb.placed) ||
            !same_cases(ca.waiting, cb.waiting))
            return false;
    }
    return true;
}

// ---- labels: the first difference found, from the project down to a case

bool rotation_differs(const CaseRecord& a, const CaseRecord& b) {
    return a.tipped != b.tipped || a.rotation.x != b.rotation.x || a.rotation.y != b.rotation.y ||
           a.rotation.z != b.rotation.z || a.rotation.w != b.rotation.w;
}

template <class Pred>
bool any_pair(const std::vector<CaseRecord>& a, const std::vector<CaseRecord>& b, Pred differs) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (differs(a[i], b[i])) return true;
    return false;
}

const char* label_of_change(const CaseScene& before, const CaseScene& after) {
    const std::size_t packs_count = pack_count(before);
    if (packs_count != pack_count(after)) return "Create pack";
    for (std::size_t i = 0; i < packs_count; ++i)
        if (pack_name(before, i) != pack_name(after, i)) return "Rename pack";

    const auto& tb = before.truck_set.trucks;
    const auto& ta = after.truck_set.trucks;
    if (ta.size() < tb.size()) return "Delete truck";
    if (ta.size() > tb.size()) return "Add truck";
    if (ta != tb) return "Edit truck";

    if (after.bars.size() > before.bars.size()) return "Add load bar";
    if (after.bars.size() < before.bars.size()) return "Delete load bar";
    if (after.bars != before.bars) return "Move load bar";

    const auto& pb = before.placed;
    const auto& pa = after.placed;
    if (pa.size() > pb.size()) return "Add cases";
    if (pa.size() < pb.size()) return "Delete cases";
    if (any_pair(pb, pa, [](const CaseRecord& x, const CaseRecord& y) { return x.group != y.group; }))
        return "Edit groups";
    if (any_pair(pb, pa, rotation_differs)) return "Rotate cases";
    if (any_pair(pb, pa, [](const CaseRecord& x, const CaseRecord& y) { return x.position != y.position; }))
        return "Move cases";
    if (any_pair(pb, pa, [](const CaseRecord& x, const CaseRecord& y) {
            return x.width != y.width || x.depth != y.depth || x.height != y.height;
        }))
        return "Resize cases";
    return "Edit cases";
}

// ---- carrying added and deleted cases over to the other packs

// A pool of cases from which the first unused case of a kind can be taken.
class KindPool {
public:
    explicit KindPool(std::vector<const CaseRecord*> cases) : cases_(std::move(cases)), used_(cases_.size(), false) {
        for (std::size_t i = 0; i < cases_.size(); ++i) buckets_[case_::case_kind_hash(*cases_[i])].members.push_back(i);
    }

    // Marks the first unused case of the record's kind as used.
    bool take(const CaseRecord& record) {
        auto it = buckets_.find(case_::case_kind_hash(record));
        if (it == buckets_.end()) return false;
        Bucket& b = it->second;
        for (std::size_t k = b.first_unused; k < b.members.size(); ++k) {
            const std::size_t m = b.members[k];
            if (used_[m] || !case_::same_case_kind(*cases_[m], record)) continue;
            used_[m] = true;
            while (b.first_unused < b.members.size() && used_[b.members[b.first_unused]]) ++b.first_unused;
            return true;
        }
        return false;
    }

    // The cases never taken, in pool order.
    std::vector<const CaseRecord*> unused() const {
        std::vector<const CaseRecord*> out;
        for (std::size_t i = 0; i < cases_.size(); ++i)
            if (!used_[i]) out.push_back(cases_[i]);
        return out;
    }

private:
    struct Bucket {
        std::vector<std::size_t> members;  // pool indices, in pool order
        std::size_t first_unused = 0;      // no member before it is unused
    };
    std::vector<const CaseRecord*> cases_;
    std::vector<bool> used_;
    std::unordered_map<std::size_t, Bucket> buckets_;
};

// Counts of deleted cases per kind, taken off a pack's lists front to back.
class KindCounts {
public:
    void add(const CaseRecord& record) {
        auto& slots = index_[case_::case_kind_hash(record)];
        for (std::size_t s : slots) {
            if (case_::same_case_kind(kinds_[s].record, record)) {
                ++kinds_[s].count;
                return;
            }
        }
        slots.push_back(kinds_.size());
        kinds_.push_back({record, 1});
    }

    bool empty() const { return kinds_.empty(); }

    // Removes from `list`, front to back, up to the remaining count of
    // every kind; what is removed no longer counts.
    void remove_from(std::vector<CaseRecord>& list, std::vector<std::size_t>& remaining) const {
        std::size_t out = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!take(list[i], remaining)) {
                if (out != i) list[out] = std::move(list[i]);
                ++out;
            }
        }
        list.resize(out);
    }

    std::vector<std::size_t> counts() const {
        std::vector<std::size_t> c;
        for (const auto& k : kinds_) c.push_back(k.count);
        return c;
    }

private:
    bool take(const CaseRecord& record, std::vector<std::size_t>& remaining) const {
        auto it = index_.find(case_::case_kind_hash(record));
        if (it == index_.end()) return false;
        for (std::size_t s : it->second) {
            if (remaining[s] > 0 && case_::same_case_kind(kinds_[s].record, record)) {
                --remaining[s];
                return true;
            }
        }
        return false;
    }

    struct Kind {
        CaseRecord record;
        std::size_t count;
    };
    std::vector<Kind> kinds_;
    std::unordered_map<std::size_t, std::vector<std::size_t>> index_;
};

// A case as it arrives in another pack's inventory: of its own type, reset
// to the way its type starts out.
CaseRecord as_new_waiting_case(const CaseRecord& c) {
    CaseRecord r = c;
    r.group.reset();
    r.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    r.position = glm::vec3(0.0f);
    r.tipped = r.start_tipped;
    r.selected = false;
    return r;
}

// Carrying over compares two states of one pack. A snapshot of another
// active pack (a pack switch) or of another pack list (a created pack)
// compares different packs, and reading their differences as additions and
// deletions would change the other packs of any project whose packs differ.
bool carries_over(const CaseScene& snapshot, const CaseScene& live) {
    return live.packs.size() >= 2 && snapshot.packs.size() == live.packs.size() &&
           snapshot.active_pack == live.active_pack && (live.placed != snapshot.placed || live.waiting != snapshot.waiting);
}

void carry_over_case_changes(const CaseScene& snapshot, CaseScene& live) {
    std::vector<const CaseRecord*> before;
    before.reserve(snapshot.placed.size() + snapshot.waiting.size());
    for (const auto& c : snapshot.placed) before.push_back(&c);
    for (const auto& c : snapshot.waiting) before.push_back(&c);
    KindPool pool(std::move(before));

    std::vector<CaseRecord> added;
    auto walk = [&](const std::vector<CaseRecord>& list) {
        for (const auto& c : list)
            if (!pool.take(c)) added.push_back(as_new_waiting_case(c));
    };
    walk(live.placed);
    walk(live.waiting);

    KindCounts deleted;
    for (const CaseRecord* c : pool.unused()) deleted.add(*c);
    if (added.empty() && deleted.empty()) return;

    for (std::size_t p = 0; p < live.packs.size(); ++p) {
        if (p == live.active_pack) continue;
        case_::PackContent& content = live.packs[p].content;
        if (!deleted.empty()) {
            // Waiting cases go first; a kind the pack holds only placed loses placed cases.
            std::vector<std::size_t> remaining = deleted.counts();
            deleted.remove_from(content.waiting, remaining);
            deleted.remove_from(content.placed, remaining);
        }
        content.waiting.insert(content.waiting.end(), added.begin(), added.end());
    }
}

}  // namespace

// ---- stored scenes

SharedCases::SharedCases(const std::vector<CaseRecord>& cases) { *this = sharing(cases, {}); }

SharedCases SharedCases::sharing(const std::vector<CaseRecord>& cases, std::initializer_list<const SharedCases*> likes) {
    SharedCases out;
    out.size_ = cases.size();
    out.chunks_.reserve((cases.size() + kChunk - 1) / kChunk);
    for (std::size_t first = 0; first < cases.size(); first += kChunk) {
        const std::size_t count = std::min(kChunk, cases.size() - first);
        const auto from = cases.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = from + static_cast<std::ptrdiff_t>(count);
        const std::size_t j = first / kChunk;
        Chunk found;
        for (const SharedCases* like : likes) {
            if (!like || j >= like->chunks_.size()) continue;
            const Chunk& c = like->chunks_[j];
            if (c->size() == count && std::equal(from, to, c->begin())) {
                found = c;
                break;
            }
        }
        out.chunks_.push_back(found ? found : std::make_shared<const std::vector<CaseRecord>>(from, to));
    }
    return out;
}

std::vector<CaseRecord> SharedCases::to_vector() const {
    std::vector<CaseRecord> out;
    out.reserve(size_);
    for (const Chunk& c : chunks_) out.insert(out.end(), c->begin(), c->end());
    return out;
}

std::size_t SharedCases::cases_not_shared_with(const SharedCases& other) const {
    std::size_t n = 0;
    for (std::size_t j = 0; j < chunks_.size(); ++j)
        if (j >= other.chunks_.size() || chunks_[j] != other.chunks_[j]) n += chunks_[j]->size();
    return n;
}

bool SharedCases::operator==(const std::vector<CaseRecord>& cases) const {
    if (cases.size() != size_) return false;
    std::size_t at = 0;
    for (const Chunk& c : chunks_) {
        if (!std::equal(c->begin(), c->end(), cases.begin() + static_cast<std::ptrdiff_t>(at))) return false;
        at += c->size();
    }
    return true;
}

bool SharedCases::operator==(const SharedCases& other) const {
    if (other.size_ != size_) return false;
    for (std::size_t i = 0; i < size_; ++i)
        if (!((*this)[i] == other[i])) return false;
    return true;
}

StoredScene::StoredScene(const CaseScene& scene) { *this = sharing(scene, nullptr); }

StoredScene StoredScene::sharing(const CaseScene& scene, const StoredScene* like) {
    StoredScene out;
    out.open_group = scene.open_group;
    out.truck_set = scene.truck_set;
    out.active_pack = scene.active_pack;
    out.bars = scene.bars;
    out.selected_bars = scene.selected_bars;
    out.pack_mode = scene.pack_mode;
    out.placed = SharedCases::sharing(scene.placed, {like ? &like->placed : nullptr});
    out.waiting = SharedCases::sharing(scene.waiting, {like ? &like->waiting : nullptr});
    out.packs.reserve(scene.packs.size());
    for (std::size_t i = 0; i < scene.packs.size(); ++i) {
        const case_::PackRecord& pack = scene.packs[i];
        const StoredPack* same = like && i < like->packs.size() ? &like->packs[i] : nullptr;
        // The active pack's slot mostly holds what is live: share with that too.
        const bool active = i == scene.active_pack;
        StoredPack stored;
        stored.name = pack.name;
        stored.content.trucks = pack.content.trucks;
        stored.content.bars = pack.content.bars;
        stored.content.placed = SharedCases::sharing(
            pack.content.placed, {active ? &out.placed : nullptr, same ? &same->content.placed : nullptr});
        stored.content.waiting = SharedCases::sharing(
            pack.content.waiting, {active ? &out.waiting : nullptr, same ? &same->content.waiting : nullptr});
        out.packs.push_back(std::move(stored));
    }
    return out;
}

CaseScene StoredScene::scene() const {
    CaseScene s;
    s.open_group = open_group;
    s.truck_set = truck_set;
    s.active_pack = active_pack;
    s.bars = bars;
    s.selected_bars = selected_bars;
    s.pack_mode = pack_mode;
    s.placed = placed.to_vector();
    s.waiting = waiting.to_vector();
    s.packs.reserve(packs.size());
    for (const StoredPack& p : packs)
        s.packs.push_back({p.name, {p.content.trucks, p.content.placed.to_vector(), p.content.waiting.to_vector(),
                                    p.content.bars}});
    return s;
}

bool StoredScene::operator==(const CaseScene& s) const {
    if (open_group != s.open_group || !(truck_set == s.truck_set) || active_pack != s.active_pack || bars != s.bars ||
        selected_bars != s.selected_bars || pack_mode != s.pack_mode || !(placed == s.placed) ||
        !(waiting == s.waiting) || packs.size() != s.packs.size())
        return false;
    for (std::size_t i = 0; i < packs.size(); ++i) {
        const StoredPackContent& a = packs[i].content;
        const case_::PackContent& b = s.packs[i].content;
        if (packs[i].name != s.packs[i].name || a.trucks != b.trucks || a.bars != b.bars || !(a.placed == b.placed) ||
            !(a.waiting == b.waiting))
            return false;
    }
    return true;
}

void begin(History& history, CaseScene& scene) {
    commit(history, scene, false);
    history.pending = scene;
}

void commit(History& history, CaseScene& scene, bool keep_pending) {
    if (keep_pending || !history.pending) return;
    CaseScene snapshot = std::move(*history.pending);
    history.pending.reset();

    if (carries_over(snapshot, scene)) carry_over_case_changes(snapshot, scene);
    if (same_project_content(snapshot, scene)) return;

    const char* label = label_of_change(snapshot, scene);
    // The snapshot is mostly the newest entry's "after"; the live scene is
    // mostly the snapshot.
    const StoredScene* newest = history.undo.empty() ? nullptr : &history.undo.back().after;
    StoredScene before = StoredScene::sharing(snapshot, newest);
    StoredScene after = StoredScene::sharing(scene, &before);
    history.undo.push_back(HistoryEntry{std::move(before), std::move(after), label});
    if (history.undo.size() > kMaxUndoEntries) history.undo.erase(history.undo.begin());
    history.redo.clear();
}

void cancel(History& history, CaseScene& scene) {
    if (!history.pending) return;
    CaseScene snapshot = std::move(*history.pending);
    history.pending.reset();
    apply_snapshot(scene, std::move(snapshot));
}

void undo(History& history, CaseScene& scene) {
    commit(history, scene, false);
    if (history.undo.empty()) return;
    HistoryEntry entry = std::move(history.undo.back());
    history.undo.pop_back();
    apply_snapshot(scene, entry.before.scene());
    history.redo.push_back(std::move(entry));
}

void redo(History& history, CaseScene& scene) {
    commit(history, scene, false);
    if (history.redo.empty()) return;
    HistoryEntry entry = std::move(history.redo.back());
    history.redo.pop_back();
    apply_snapshot(scene, entry.after.scene());
    history.undo.push_back(std::move(entry));
}

void apply_snapshot(CaseScene& scene, CaseScene snapshot) {
    const std::uint64_t active_pack = scene.active_pack;
    const bool pack_mode = scene.pack_mode;
    const bool focus_truck = scene.truck_set.focus_truck;
    const std::uint64_t current_truck = scene.truck_set.current_truck;
    const std::optional<std::uint64_t> open_group = scene.open_group;
    const std::size_t trucks_before = scene.truck_set.trucks.size();

    scene = std::move(snapshot);

    // The user stays on the pack they were viewing (the last one when it no
    // longer exists); the switch first stores the restored live content in
    // its own slot.
    if (scene.active_pack != active_pack) {
        const std::uint64_t last = pack_count(scene) - 1;
        packs::switch_pack(scene, std::min(active_pack, last));
    }

    // Undo and redo never change the mode or leave a group by themselves.
    scene.pack_mode = pack_mode;
    scene.open_group = open_group;
    if (scene.open_group) {
        const auto group = scene.open_group;
        const bool exists =
            std::any_of(scene.placed.begin(), scene.placed.end(), [&](const CaseRecord& c) { return c.group == group; });
        if (!exists) {
            scene.open_group.reset();
        } else {
            for (auto& c : scene.placed)
                if (c.group != group) c.selected = false;
            scene.selected_bars.clear();
            scene.truck_set.selected_truck.reset();
        }
    }
    if (!scene.open_group) groups::select_whole_groups(scene);

    // The current truck survives when the pack on screen kept its number of
    // trucks; otherwise the camera frames the restored current truck. After
    // a pack switch the restored index belongs to another pack's list, so it
    // is clamped to the trucks now live.
    case_::TruckSet& set = scene.truck_set;
    set.focus_truck = focus_truck;
    const std::uint64_t last_truck = set.trucks.empty() ? 0 : set.trucks.size() - 1;
    if (set.trucks.size() == trucks_before) {
        set.current_truck = std::min(current_truck, last_truck);
        groups::restrict_selection_to_focus_truck(scene);
        set.frame_request.reset();
    } else {
        set.current_truck = std::min(set.current_truck, last_truck);
        groups::restrict_selection_to_focus_truck(scene);
        set.frame_request = set.current_truck;
    }
}

}  // namespace history
