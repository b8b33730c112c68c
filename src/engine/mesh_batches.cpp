// Keeping the frame's mesh draws as instanced batches.
#include "engine/mesh_batches.hpp"

#include <algorithm>
#include <unordered_map>

#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace engine {
namespace {

bool same_kind_of_material(const StandardMaterial& a, const StandardMaterial& b) {
    return a.alpha_mode == b.alpha_mode && a.unlit == b.unlit && a.double_sided == b.double_sided &&
           a.cull_back_faces == b.cull_back_faces;
}

// Past this many written ranges a frame uploads the span from the first
// written slot to the last in one go.
constexpr std::size_t kMaxWrittenRanges = 64;

}  // namespace

MeshInstance mesh_instance(const MeshDraw& draw) {
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(draw.model)));
    MeshInstance out;
    out.model = draw.model;
    for (int c = 0; c < 3; ++c) out.normal_matrix[static_cast<std::size_t>(c)] = glm::vec4(normal[c], 0.0f);
    out.colour = draw.material.base_colour;
    return out;
}

bool mirrors(const glm::mat4& model) { return glm::determinant(glm::mat3(model)) < 0.0f; }

unsigned batch_kind(const StandardMaterial& m, bool mirrored) {
    return (m.alpha_mode == AlphaMode::Blend ? 1u : 0u) | (m.unlit ? 2u : 0u) | (m.double_sided ? 4u : 0u) |
           (m.cull_back_faces ? 8u : 0u) | (mirrored ? 16u : 0u);
}

MeshBatches::Seen MeshBatches::seen_of(const MeshDraw& draw, bool drawn) {
    Seen seen;
    seen.mesh = draw.mesh;
    seen.model = draw.model;
    seen.material = draw.material;
    seen.drawn = drawn;
    seen.kind = batch_kind(draw.material, mirrors(draw.model));
    return seen;
}

void MeshBatches::write(std::size_t slot, const MeshDraw& draw) {
    instances_[slot] = mesh_instance(draw);
    written_slots_.push_back(slot);
}

void MeshBatches::redraw(MeshBatch& batch) {
    batch.drawn.clear();
    const std::size_t end = batch.first_slot + batch.slot_count;
    for (std::size_t s = batch.first_slot; s < end; ++s) {
        if (!slot_drawn_[s]) continue;
        if (!batch.drawn.empty() && batch.drawn.back().first + batch.drawn.back().count == s) {
            ++batch.drawn.back().count;
        } else {
            batch.drawn.push_back({s, 1});
        }
    }
}

// One batch per upload and kind of material in the order they first come,
// whether drawn or not; the slots of a batch in the order of its draws.
void MeshBatches::lay_out_opaque(const std::vector<MeshDraw>& opaque, const MeshKeyLookup& key_of) {
    batches_.clear();
    seen_.assign(opaque.size(), Seen{});
    std::unordered_map<std::uintptr_t, std::size_t> batch_of;
    std::vector<std::size_t> members;  // per draw, its place in its batch
    members.resize(opaque.size());
    for (std::size_t i = 0; i < opaque.size(); ++i) {
        const MeshDraw& d = opaque[i];
        Seen& seen = seen_[i];
        seen = seen_of(d, d.drawn);
        const bool mirrored = mirrors(d.model);
        const void* key = key_of(d.mesh);
        if (!key) {
            seen.slot = kNoSlot;
            continue;
        }
        const auto batch_key = reinterpret_cast<std::uintptr_t>(key) * 32u + seen.kind;
        auto [it, fresh] = batch_of.try_emplace(batch_key, batches_.size());
        if (fresh) batches_.push_back({key, d.material, mirrored, 0, 0, {}});
        seen.batch = it->second;
        members[i] = batches_[seen.batch].slot_count++;
    }
    std::size_t slots = 0;
    for (MeshBatch& b : batches_) {
        b.first_slot = slots;
        slots += b.slot_count;
    }
    opaque_batches_ = batches_.size();
    opaque_slots_ = slots;
    instances_.assign(slots, MeshInstance{});
    slot_drawn_.assign(slots, 0);
    for (std::size_t i = 0; i < opaque.size(); ++i) {
        Seen& seen = seen_[i];
        if (seen.slot == kNoSlot) continue;
        seen.slot = batches_[seen.batch].first_slot + members[i];
        instances_[seen.slot] = mesh_instance(opaque[i]);
        slot_drawn_[seen.slot] = opaque[i].drawn;
    }
    for (std::size_t b = 0; b < opaque_batches_; ++b) redraw(batches_[b]);
}

// Neighbours of one upload and kind share a batch, so that the far-to-near
// order holds from batch to batch.
void MeshBatches::lay_out_blended(const std::vector<MeshDraw>& blended, const MeshKeyLookup& key_of) {
    batches_.resize(opaque_batches_);
    instances_.resize(opaque_slots_);
    seen_blended_.assign(blended.size(), Seen{});
    for (std::size_t i = 0; i < blended.size(); ++i) {
        const MeshDraw& d = blended[i];
        Seen& seen = seen_blended_[i];
        seen = seen_of(d, true);
        const bool mirrored = mirrors(d.model);
        const void* key = key_of(d.mesh);
        if (!key) {
            seen.slot = kNoSlot;
            continue;
        }
        MeshBatch* batch = batches_.size() > opaque_batches_ ? &batches_.back() : nullptr;
        if (!batch || batch->mesh != key || batch_kind(batch->material, batch->mirrored) != seen.kind) {
            batches_.push_back({key, d.material, mirrored, instances_.size(), 0, {}});
            batch = &batches_.back();
        }
        seen.slot = instances_.size();
        seen.batch = batches_.size() - 1;
        instances_.push_back(mesh_instance(d));
        ++batch->slot_count;
    }
    for (std::size_t b = opaque_batches_; b < batches_.size(); ++b)
        batches_[b].drawn = {{batches_[b].first_slot, batches_[b].slot_count}};
}

void MeshBatches::update(const FrameLists& frame, const MeshKeyLookup& key_of, std::uint64_t key_generation) {
    relaid_ = false;
    written_.clear();
    written_slots_.clear();
    batches_redrawn_ = 0;
    const auto& opaque = frame.opaque;
    const auto& blended = frame.blended;

    // 1. The opaque layout stands while the same meshes with the same kinds
    //    of material come in the same order, drawn or not. In the same pass
    //    the instances of changed draws are written again, and a draw that
    //    is hidden or shown changes only the drawn slots of its batch; a
    //    layout made anew replaces whatever the pass wrote.
    bool same = laid_out_ && key_generation == key_generation_ && opaque.size() == seen_.size();
    std::vector<std::uint8_t> stale(same ? opaque_batches_ : 0, 0);
    for (std::size_t i = 0; same && i < opaque.size(); ++i) {
        const MeshDraw& d = opaque[i];
        Seen& was = seen_[i];
        if (d.mesh != was.mesh || !same_kind_of_material(d.material, was.material)) {
            same = false;
            break;
        }
        const bool moved = d.model != was.model;
        if (moved && batch_kind(d.material, mirrors(d.model)) != was.kind) {
            same = false;
            break;
        }
        if (was.slot == kNoSlot) continue;
        if (moved || d.material.base_colour != was.material.base_colour) {
            was.model = d.model;
            was.material = d.material;
            write(was.slot, d);
        }
        if (d.drawn != was.drawn) {
            was.drawn = d.drawn;
            slot_drawn_[was.slot] = d.drawn;
            stale[was.batch] = 1;
        }
    }
    if (!same) {
        written_slots_.clear();
        lay_out_opaque(opaque, key_of);
        lay_out_blended(blended, key_of);
        relaid_ = true;
    } else {
        for (std::size_t b = 0; b < opaque_batches_; ++b) {
            if (!stale[b]) continue;
            redraw(batches_[b]);
            ++batches_redrawn_;
        }

        // 2. Blended draws keep their batches while their order keeps its
        //    meshes and kinds.
        bool same_blended = blended.size() == seen_blended_.size();
        for (std::size_t i = 0; same_blended && i < blended.size(); ++i) {
            const MeshDraw& d = blended[i];
            const Seen& was = seen_blended_[i];
            same_blended = d.mesh == was.mesh && same_kind_of_material(d.material, was.material) &&
                           (d.model == was.model || batch_kind(d.material, mirrors(d.model)) == was.kind);
        }
        if (same_blended) {
            for (std::size_t i = 0; i < blended.size(); ++i) {
                const MeshDraw& d = blended[i];
                Seen& was = seen_blended_[i];
                if (was.slot == kNoSlot) continue;
                if (d.model != was.model || d.material.base_colour != was.material.base_colour) {
                    was.model = d.model;
                    was.material = d.material;
                    write(was.slot, d);
                }
            }
        } else {
            lay_out_blended(blended, key_of);
            for (std::size_t s = opaque_slots_; s < instances_.size(); ++s) written_slots_.push_back(s);
        }
    }
    laid_out_ = true;
    key_generation_ = key_generation;

    // 3. The opaque batches in the order their first drawn draw comes.
    opaque_order_.clear();
    std::vector<std::uint8_t> placed(opaque_batches_, 0);
    for (std::size_t i = 0; i < opaque.size() && opaque_order_.size() < opaque_batches_; ++i) {
        const Seen& seen = seen_[i];
        if (!opaque[i].drawn || seen.slot == kNoSlot || placed[seen.batch]) continue;
        placed[seen.batch] = 1;
        opaque_order_.push_back(seen.batch);
    }

    // 4. The written slots as ranges.
    if (relaid_ || written_slots_.empty()) return;
    std::sort(written_slots_.begin(), written_slots_.end());
    written_slots_.erase(std::unique(written_slots_.begin(), written_slots_.end()), written_slots_.end());
    for (const std::size_t s : written_slots_) {
        if (!written_.empty() && written_.back().first + written_.back().count == s) {
            ++written_.back().count;
        } else {
            written_.push_back({s, 1});
        }
    }
    if (written_.size() > kMaxWrittenRanges) {
        const std::size_t first = written_.front().first;
        const std::size_t end = written_.back().first + written_.back().count;
        written_ = {{first, end - first}};
    }
}

}  // namespace engine
