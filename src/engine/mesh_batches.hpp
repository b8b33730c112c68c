// The mesh draws of each frame as instanced batches kept from frame to frame,
// for a renderer that keeps its instances on the GPU: a batch is the draws of
// one mesh with one material (its colour apart) and one winding, and every
// draw has a slot of its own holding its instance.
//
// Opaque draws keep their slots while they are hidden or out of view (the
// frame lists them undrawn, see FrameLists::list_undrawn): when the view
// turns and hides or shows meshes, only the ranges of drawn slots of their
// batches change, and no instance is written or handed to the renderer
// again. The layout is made anew only when the meshes themselves change
// (spawned, despawned, given another mesh or kind of material). Blended
// draws come farthest first and are laid out anew whenever that order
// changes. Everything here is plain CPU work, so that tests and benchmarks
// run it headless.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/draw_list.hpp"
#include "engine/render.hpp"

namespace engine {

// One instance as the mesh shader reads it, eight texels of four floats: the
// model matrix by columns, the normal matrix made from it by columns (the
// fourth component unused) and the material's base colour.
struct MeshInstance {
    glm::mat4 model{1.0f};
    std::array<glm::vec4, 3> normal_matrix{};
    glm::vec4 colour{1.0f};
    bool operator==(const MeshInstance&) const = default;
};
static_assert(sizeof(MeshInstance) == 128, "mesh instances are uploaded as they are");

MeshInstance mesh_instance(const MeshDraw& draw);

// A mirroring transform turns the winding around; a batch records it to
// keep "front" meaning the outside.
bool mirrors(const glm::mat4& model);

// What draws of one mesh must share to go into one batch: the material
// apart from its colour, and the winding.
unsigned batch_kind(const StandardMaterial& material, bool mirrored);

// `count` consecutive slots from `first` on.
struct SlotRange {
    std::size_t first = 0;
    std::size_t count = 0;
    bool operator==(const SlotRange&) const = default;
};

struct MeshBatch {
    const void* mesh = nullptr;  // the renderer's upload of the mesh, as the key lookup gave it
    StandardMaterial material;   // its base colour unused
    bool mirrored = false;
    std::size_t first_slot = 0;  // into MeshBatches::instances()
    std::size_t slot_count = 0;
    std::vector<SlotRange> drawn;  // the slots drawn this frame, ascending
};

// The renderer's upload of a mesh, which draws of equal meshes share; null
// for a mesh with nothing to draw, whose draws are left out.
using MeshKeyLookup = std::function<const void*(const MeshData*)>;

class MeshBatches {
public:
    // Brings the batches up to the frame's draws. `key_generation` is a
    // number the renderer moves whenever the keys its lookup gives may have
    // changed (an upload made or dropped); the lookup is asked only when the
    // layout is made anew.
    void update(const FrameLists& frame, const MeshKeyLookup& key_of, std::uint64_t key_generation);

    // Opaque batches first, then blended ones in their far-to-near order.
    const std::vector<MeshBatch>& batches() const { return batches_; }
    std::size_t opaque_batches() const { return opaque_batches_; }
    // The opaque batches with drawn slots, by index, in the order their
    // first drawn draw comes in the frame: the order a renderer that drew
    // only the drawn meshes would batch them in.
    const std::vector<std::size_t>& opaque_order() const { return opaque_order_; }
    // Every slot's instance: the opaque batches' slots, then the blended ones'.
    const std::vector<MeshInstance>& instances() const { return instances_; }

    // What the last update changed, for the renderer to upload: every slot
    // after a new layout, else the slots it wrote, ascending.
    bool relaid() const { return relaid_; }
    const std::vector<SlotRange>& written() const { return written_; }
    // Batches whose drawn slots the last update changed, for tests.
    std::size_t batches_redrawn() const { return batches_redrawn_; }

private:
    // What each listed opaque draw was last frame, in the frame's order.
    struct Seen {
        const MeshData* mesh = nullptr;
        glm::mat4 model{1.0f};
        StandardMaterial material;
        bool drawn = false;
        unsigned kind = 0;
        std::size_t slot = 0;  // kNoSlot: its mesh has nothing to draw
        std::size_t batch = 0;
    };
    static constexpr std::size_t kNoSlot = SIZE_MAX;
    // What a draw brings to its batch's layout; its slot and batch are set by the layout.
    static Seen seen_of(const MeshDraw& draw, bool drawn);

    void lay_out_opaque(const std::vector<MeshDraw>& opaque, const MeshKeyLookup& key_of);
    void lay_out_blended(const std::vector<MeshDraw>& blended, const MeshKeyLookup& key_of);
    void redraw(MeshBatch& batch);
    void write(std::size_t slot, const MeshDraw& draw);

    std::vector<MeshBatch> batches_;
    std::size_t opaque_batches_ = 0;
    std::size_t opaque_slots_ = 0;
    std::vector<std::size_t> opaque_order_;
    std::vector<MeshInstance> instances_;
    std::vector<std::uint8_t> slot_drawn_;  // by opaque slot
    std::vector<Seen> seen_;
    std::vector<Seen> seen_blended_;
    std::uint64_t key_generation_ = 0;
    bool laid_out_ = false;

    bool relaid_ = false;
    std::vector<SlotRange> written_;
    std::vector<std::size_t> written_slots_;
    std::size_t batches_redrawn_ = 0;
};

}  // namespace engine
