// Undo history. A commit pushes an entry only when the project content (every
// pack's name and content, the live pack in its slot, selection ignored)
// differs from the pending snapshot, so selection, focus, the current truck,
// the mode and the choice of the active pack are never an entry of their own.
//
// The content test is the comparison of the two `packs::all_packs` lists,
// done in place: the main UI commits every frame, and building two copies of
// the whole project just to find them equal would cost more than the
// snapshot itself.
#include "document/history.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "document/packs.hpp"
#include "model/case_geometry.hpp"
#include "model/case_support.hpp"
#include "model/groups.hpp"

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

// ---- what changed, chunk by chunk
//
// A commit compares the live case lists with the snapshot's once, field for
// field, in the chunks of SharedCases. What it finds serves the content
// test, the label (only the chunks that changed can differ) and the entry's
// "after" (every chunk found equal is taken from "before" without comparing
// again). An edit of one case in a large project thus costs one pass over
// its lists, where each of these steps used to make its own.

constexpr std::size_t kChunk = SharedCases::kChunk;

// Of two lists of the same length, which chunks hold the same cases field
// for field; nothing is known of lists of different lengths.
struct ChunkMatch {
    bool known = false;
    std::vector<bool> equal;
};

ChunkMatch match_chunks(const std::vector<CaseRecord>& live, const std::vector<CaseRecord>& snapshot) {
    ChunkMatch m;
    if (live.size() != snapshot.size()) return m;
    m.known = true;
    m.equal.reserve((live.size() + kChunk - 1) / kChunk);
    for (std::size_t first = 0; first < live.size(); first += kChunk) {
        const auto count = static_cast<std::ptrdiff_t>(std::min(kChunk, live.size() - first));
        const auto from = live.begin() + static_cast<std::ptrdiff_t>(first);
        m.equal.push_back(std::equal(from, from + count, snapshot.begin() + static_cast<std::ptrdiff_t>(first)));
    }
    return m;
}

// The live lists against the snapshot's, and, when both hold as many packs,
// the lists of every pack but the active one (whose slot the content test
// does not read).
struct SceneMatch {
    ChunkMatch placed, waiting;
    std::vector<ChunkMatch> pack_placed, pack_waiting;  // by pack; unknown for the active one
};

SceneMatch match_scene(const CaseScene& live, const CaseScene& snapshot) {
    SceneMatch m;
    m.placed = match_chunks(live.placed, snapshot.placed);
    m.waiting = match_chunks(live.waiting, snapshot.waiting);
    if (live.packs.size() != snapshot.packs.size()) return m;
    m.pack_placed.resize(live.packs.size());
    m.pack_waiting.resize(live.packs.size());
    for (std::size_t i = 0; i < live.packs.size(); ++i) {
        if (i == live.active_pack || i == snapshot.active_pack) continue;
        m.pack_placed[i] = match_chunks(live.packs[i].content.placed, snapshot.packs[i].content.placed);
        m.pack_waiting[i] = match_chunks(live.packs[i].content.waiting, snapshot.packs[i].content.waiting);
    }
    return m;
}

// Equal but for the selection, with the exact equality of the chunks known.
bool same_cases(const std::vector<CaseRecord>& a, const std::vector<CaseRecord>& b, const ChunkMatch& m) {
    if (!m.known) return same_cases(a, b);
    for (std::size_t j = 0; j < m.equal.size(); ++j) {
        if (m.equal[j]) continue;
        const std::size_t first = j * kChunk;
        const auto count = static_cast<std::ptrdiff_t>(std::min(kChunk, a.size() - first));
        const auto from = a.begin() + static_cast<std::ptrdiff_t>(first);
        if (!std::equal(from, from + count, b.begin() + static_cast<std::ptrdiff_t>(first),
                        same_case_ignoring_selection))
            return false;
    }
    return true;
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

bool is_live(const CaseScene& scene, std::size_t index) { return scene.packs.empty() || index == scene.active_pack; }

// `m` matches b's lists against a's.
bool same_project_content(const CaseScene& a, const CaseScene& b, const SceneMatch& m) {
    const std::size_t count = pack_count(a);
    if (count != pack_count(b)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (pack_name(a, i) != pack_name(b, i)) return false;
        const ContentView ca = pack_content(a, i);
        const ContentView cb = pack_content(b, i);
        if (ca.trucks != cb.trucks || ca.bars != cb.bars) return false;
        // What was matched compares the same pack on both sides: the live
        // lists, or two stored packs in the same place.
        static const ChunkMatch kUnknown;
        const bool live = is_live(a, i) && is_live(b, i);
        const bool stored = !is_live(a, i) && !is_live(b, i) && i < m.pack_placed.size();
        const ChunkMatch& placed = live ? m.placed : stored ? m.pack_placed[i] : kUnknown;
        const ChunkMatch& waiting = live ? m.waiting : stored ? m.pack_waiting[i] : kUnknown;
        if (!same_cases(ca.placed, cb.placed, placed) || !same_cases(ca.waiting, cb.waiting, waiting)) return false;
    }
    return true;
}

// ---- labels: the first difference found, from the project down to a case

bool rotation_differs(const CaseRecord& a, const CaseRecord& b) {
    return a.tipped != b.tipped || a.rotation.x != b.rotation.x || a.rotation.y != b.rotation.y ||
           a.rotation.z != b.rotation.z || a.rotation.w != b.rotation.w;
}

// Whether some pair at the same index differs; only the chunks not known
// to be equal are looked at.
template <class Pred>
bool any_pair(const std::vector<CaseRecord>& a, const std::vector<CaseRecord>& b, const ChunkMatch& m, Pred differs) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (m.known && i % kChunk == 0 && m.equal[i / kChunk]) {
            i += kChunk - 1;
            continue;
        }
        if (differs(a[i], b[i])) return true;
    }
    return false;
}

// `placed` matches after's placed cases against before's.
const char* label_of_change(const CaseScene& before, const CaseScene& after, const ChunkMatch& placed) {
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
    if (any_pair(pb, pa, placed, [](const CaseRecord& x, const CaseRecord& y) { return x.group != y.group; }))
        return "Edit groups";
    if (any_pair(pb, pa, placed, rotation_differs)) return "Rotate cases";
    if (any_pair(pb, pa, placed, [](const CaseRecord& x, const CaseRecord& y) { return x.position != y.position; }))
        return "Move cases";
    if (any_pair(pb, pa, placed, [](const CaseRecord& x, const CaseRecord& y) {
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
        for (std::size_t i = 0; i < cases_.size(); ++i)
            buckets_[case_::case_kind_hash(*cases_[i])].members.push_back(i);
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

    // Removes from a pack's placed cases up to the remaining count of every
    // kind. Of each kind it gives up the first case that carries no other
    // case; only when every case of the kind carries something does it take
    // the first, and the cases standing on that one (and on them) that no
    // longer rest on what is left return to the pack's waiting list, so that
    // nothing is left standing in the air. Whether a case still rests is the
    // support rule's to say, as for every other edit.
    void remove_from_placed(case_::PackContent& content, std::vector<std::size_t>& remaining) const {
        std::vector<CaseRecord>& placed = content.placed;
        std::vector<bool> removed(placed.size(), false);
        auto carries_any = [&](std::size_t i) {
            for (std::size_t j = 0; j < placed.size(); ++j)
                if (!removed[j] && j != i && case_::case_carries(placed[i], placed[j])) return true;
            return false;
        };
        for (std::size_t s = 0; s < kinds_.size(); ++s) {
            while (remaining[s] > 0) {
                std::optional<std::size_t> first;
                std::optional<std::size_t> free;
                for (std::size_t i = 0; i < placed.size() && !free; ++i) {
                    if (removed[i] || kind_slot(placed[i]) != s) continue;
                    if (!first) first = i;
                    if (!carries_any(i)) free = i;
                }
                if (!first) break;
                const std::size_t taken = free ? *free : *first;
                removed[taken] = true;
                --remaining[s];
                if (free) continue;
                std::vector<std::size_t> lower{taken};
                while (!lower.empty()) {
                    const std::size_t k = lower.back();
                    lower.pop_back();
                    for (std::size_t j = 0; j < placed.size(); ++j) {
                        if (removed[j] || !case_::case_carries(placed[k], placed[j])) continue;
                        if (case_support::box_rests(content.trucks, content.bars, placed, removed, placed[j].position,
                                                    case_::case_footprint(placed[j])) == case_support::Failure::None)
                            continue;
                        removed[j] = true;
                        content.waiting.push_back(case_::returned_to_waiting(placed[j]));
                        lower.push_back(j);
                    }
                }
            }
        }
        std::size_t out = 0;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (removed[i]) continue;
            if (out != i) placed[out] = std::move(placed[i]);
            ++out;
        }
        placed.resize(out);
    }

    std::vector<std::size_t> counts() const {
        std::vector<std::size_t> c;
        for (const auto& k : kinds_) c.push_back(k.count);
        return c;
    }

private:
    // The kind the record is of, as an index into kinds_; none when it is of
    // no deleted kind.
    std::optional<std::size_t> kind_slot(const CaseRecord& record) const {
        auto it = index_.find(case_::case_kind_hash(record));
        if (it == index_.end()) return std::nullopt;
        for (std::size_t s : it->second)
            if (case_::same_case_kind(kinds_[s].record, record)) return s;
        return std::nullopt;
    }

    bool take(const CaseRecord& record, std::vector<std::size_t>& remaining) const {
        const std::optional<std::size_t> s = kind_slot(record);
        if (!s || remaining[*s] == 0) return false;
        --remaining[*s];
        return true;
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
           snapshot.active_pack == live.active_pack &&
           (live.placed != snapshot.placed || live.waiting != snapshot.waiting);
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
            deleted.remove_from_placed(content, remaining);
        }
        content.waiting.insert(content.waiting.end(), added.begin(), added.end());
    }
}

}  // namespace

// ---- stored scenes

SharedCases::SharedCases(const std::vector<CaseRecord>& cases) { *this = sharing(cases, {}); }

// Nothing known to be equal: every chunk is looked for in `likes` or copied.
SharedCases SharedCases::sharing(const std::vector<CaseRecord>& cases,
                                 std::initializer_list<const SharedCases*> likes) {
    return sharing(cases, SharedCases{}, {}, likes);
}

SharedCases SharedCases::sharing(const std::vector<CaseRecord>& cases, const SharedCases& known,
                                 const std::vector<bool>& equal, std::initializer_list<const SharedCases*> likes) {
    SharedCases out;
    out.size_ = cases.size();
    out.chunks_.reserve((cases.size() + kChunk - 1) / kChunk);
    for (std::size_t first = 0; first < cases.size(); first += kChunk) {
        const std::size_t count = std::min(kChunk, cases.size() - first);
        const std::size_t j = first / kChunk;
        if (j < equal.size() && equal[j] && j < known.chunks_.size() && known.chunks_[j]->size() == count) {
            out.chunks_.push_back(known.chunks_[j]);
            continue;
        }
        const auto from = cases.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = from + static_cast<std::ptrdiff_t>(count);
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

namespace {

// The scene as stored, sharing its chunks with `like` where they are equal;
// with a `match` of the scene against the scene `like` was made from, the
// chunks it found equal are taken from `like` without comparing.
StoredScene stored_scene(const CaseScene& scene, const StoredScene* like, const SceneMatch* match) {
    auto list = [&](const std::vector<CaseRecord>& cases, const ChunkMatch* m, const SharedCases* same,
                    const SharedCases* other) {
        if (m && m->known && same) return SharedCases::sharing(cases, *same, m->equal, {other});
        return SharedCases::sharing(cases, {other, same});
    };
    StoredScene out;
    out.open_group = scene.open_group;
    out.truck_set = scene.truck_set;
    out.active_pack = scene.active_pack;
    out.bars = scene.bars;
    out.selected_bars = scene.selected_bars;
    out.pack_mode = scene.pack_mode;
    out.placed = list(scene.placed, match ? &match->placed : nullptr, like ? &like->placed : nullptr, nullptr);
    out.waiting = list(scene.waiting, match ? &match->waiting : nullptr, like ? &like->waiting : nullptr, nullptr);
    out.packs.reserve(scene.packs.size());
    for (std::size_t i = 0; i < scene.packs.size(); ++i) {
        const case_::PackRecord& pack = scene.packs[i];
        const StoredPack* same = like && i < like->packs.size() ? &like->packs[i] : nullptr;
        // The active pack's slot mostly holds what is live: share with that too.
        const bool active = i == scene.active_pack;
        const bool matched = match && i < match->pack_placed.size();
        StoredPack stored;
        stored.name = pack.name;
        stored.content.trucks = pack.content.trucks;
        stored.content.bars = pack.content.bars;
        stored.content.placed = list(pack.content.placed, matched ? &match->pack_placed[i] : nullptr,
                                     same ? &same->content.placed : nullptr, active ? &out.placed : nullptr);
        stored.content.waiting = list(pack.content.waiting, matched ? &match->pack_waiting[i] : nullptr,
                                      same ? &same->content.waiting : nullptr, active ? &out.waiting : nullptr);
        out.packs.push_back(std::move(stored));
    }
    return out;
}

}  // namespace

StoredScene StoredScene::sharing(const CaseScene& scene, const StoredScene* like) {
    return stored_scene(scene, like, nullptr);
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
        s.packs.push_back(
            {p.name, {p.content.trucks, p.content.placed.to_vector(), p.content.waiting.to_vector(), p.content.bars}});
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
    take_snapshot(history, scene);
}

void take_snapshot(History& history, const CaseScene& scene) {
    if (!history.pending) history.pending.swap(history.spare);
    if (history.pending) {
        *history.pending = scene;
    } else {
        history.pending = scene;
    }
}

namespace {

void push_entry_if_changed(History& history, const CaseScene& snapshot, CaseScene& scene) {
    if (carries_over(snapshot, scene)) carry_over_case_changes(snapshot, scene);
    const SceneMatch match = match_scene(scene, snapshot);
    if (same_project_content(snapshot, scene, match)) return;

    const char* label = label_of_change(snapshot, scene, match.placed);
    // The snapshot is mostly the newest entry's "after"; the live scene is
    // mostly the snapshot, as the match tells.
    const StoredScene* newest = history.undo.empty() ? nullptr : &history.undo.back().after;
    StoredScene before = StoredScene::sharing(snapshot, newest);
    StoredScene after = stored_scene(scene, &before, &match);
    history.undo.push_back(HistoryEntry{std::move(before), std::move(after), label});
    if (history.undo.size() > kMaxUndoEntries) history.undo.erase(history.undo.begin());
    history.redo.clear();
}

}  // namespace

void commit(History& history, CaseScene& scene, bool keep_pending) {
    if (keep_pending || !history.pending) return;
    push_entry_if_changed(history, *history.pending, scene);
    // The snapshot is consumed; its storage waits for the next one.
    history.spare = std::move(history.pending);
    history.pending.reset();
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
        const bool exists = std::any_of(scene.placed.begin(), scene.placed.end(),
                                        [&](const CaseRecord& c) { return c.group == group; });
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
