// Undo entries share their unchanged data: the stored scene converts back
// exactly, a one-case edit adds one chunk of its own, the active pack's slot
// shares the live lists, and undo and redo through shared entries give the
// scenes back as they were.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/history.hpp"
#include "document/packs.hpp"
#include "model/case_records.hpp"
#include "support/scene_builders.hpp"

namespace history_sharing_test {

using case_::CaseRecord;
using case_::CaseScene;
using history::SharedCases;
using history::StoredScene;

// `n` placed and `n / 4` waiting cases, each different from the others.
CaseScene scene_of(std::size_t n) {
    CaseScene scene = test_scene::two_trucks();
    for (std::size_t i = 0; i < n; ++i) {
        // The x and the name both depend on i, so no two chunks hold equal cases and a shared
        // chunk cannot be the result of a chance match.
        CaseRecord c = test_scene::box(0.5f, 0.5f, 0.5f, 0.01f * static_cast<float>(i), 0.0f, 0.0f);
        c.preset_name = "Case " + std::to_string(i);
        scene.placed.push_back(c);
        // Cases 0, 4, 8 and so on wait as well, so 5 placed cases give 2 waiting ones.
        if (i % 4 == 0) scene.waiting.push_back(c);
    }
    return scene;
}

TEST(StoredScenes, GiveBackExactlyTheSceneTheyWereMadeFrom) {
    struct Row {
        const char* what;
        std::size_t cases;
        bool packs;
    };
    // The sizes lie on both sides of a chunk border, where splitting a list and joining it again
    // could lose or repeat a case.
    const Row rows[] = {
        {"empty", 0, false},
        {"less than a chunk", SharedCases::kChunk - 1, false},
        {"exactly a chunk", SharedCases::kChunk, false},
        {"a chunk and one", SharedCases::kChunk + 1, true},
        {"many chunks", 5 * SharedCases::kChunk + 7, true},
    };
    for (const Row& r : rows) {
        CaseScene scene = scene_of(r.cases);
        scene.open_group = 3;
        scene.pack_mode = true;
        scene.selected_bars = {1};
        scene.bars = {{0, 1, 2}};
        if (!scene.placed.empty()) scene.placed.back().selected = true;
        if (r.packs) {
            scene.packs = packs::all_packs(scene);
            scene.packs.push_back({"Pack 2", scene.packs[0].content});
            // Pack 2 becomes the active pack with one case fewer than the live list. Its slot
            // therefore differs from what is live, and the conversion has to keep both instead of
            // filling the slot from the live list.
            scene.packs[1].content.placed.pop_back();
            scene.active_pack = 1;
        }
        const StoredScene stored(scene);
        // The stored form can be compared with a scene directly; the next check converts it back
        // first. The two ways must agree.
        EXPECT_TRUE(stored == scene) << r.what;
        EXPECT_EQ(stored.scene(), scene) << r.what;
        // Sharing with an earlier entry may only save storage: the scene it gives back must be the
        // same as without.
        const StoredScene shared = StoredScene::sharing(scene, &stored);
        EXPECT_EQ(shared.scene(), scene) << r.what;

        CaseScene other = scene;
        other.pack_mode = false;
        EXPECT_FALSE(stored == other) << r.what;
        if (!other.placed.empty()) {
            other = scene;
            // One field of one case is changed, so the comparison has to look into the chunks and
            // not only at sizes and flags.
            other.placed.front().category = "Other";
            EXPECT_FALSE(stored == other) << r.what;
        }
    }
}

TEST(StoredScenes, AOneCaseEditAddsOneChunkAndTheActiveSlotSharesTheLiveLists) {
    CaseScene scene = scene_of(20 * SharedCases::kChunk);
    scene.packs = packs::all_packs(scene);  // the active pack's slot, as after an open
    const StoredScene first(scene);
    EXPECT_EQ(first.packs[0].content.placed.cases_not_shared_with(first.placed), 0u)
        << "the slot holds what is live: nothing of its own";

    // Case 5 of the fourth chunk moves. A chunk is stored whole, so this one edit costs kChunk
    // cases, and the other 19 chunks are shared.
    scene.placed[3 * SharedCases::kChunk + 5].position.x += 1.0f;
    const StoredScene second = StoredScene::sharing(scene, &first);
    EXPECT_EQ(second.placed.cases_not_shared_with(first.placed), SharedCases::kChunk);
    EXPECT_EQ(second.waiting.cases_not_shared_with(first.waiting), 0u);
    EXPECT_EQ(second.packs[0].content.placed.cases_not_shared_with(first.packs[0].content.placed), 0u)
        << "the slot still holds the content as opened";
    EXPECT_EQ(second.scene(), scene);

    // A list that grew or shrank shares what stayed in place.
    scene.placed.push_back(scene.placed.front());
    const StoredScene third = StoredScene::sharing(scene, &second);
    // The 20 chunks were full, so the added case starts a chunk of its own, and that chunk holds
    // just this one.
    EXPECT_EQ(third.placed.cases_not_shared_with(second.placed), 1u);
    // Removing the first case shifts all the others by one place. Only the scene given back is
    // checked here, not how much is shared.
    scene.placed.erase(scene.placed.begin());
    const StoredScene fourth = StoredScene::sharing(scene, &third);
    EXPECT_EQ(fourth.scene(), scene);
}

TEST(History, EntriesOfOneCaseEditsShareAllButTheChangedChunk) {
    CaseScene scene = scene_of(10 * SharedCases::kChunk);
    scene.packs = packs::all_packs(scene);
    scene.packs.push_back({"Pack 2", scene.packs[0].content});
    history::History h;
    std::vector<CaseScene> states{scene};
    for (std::size_t k = 0; k < 6; ++k) {
        // begin comes before the change and commit after it, so that the entry holds the scene on
        // both sides. states[k] is the scene before edit k, and states[k + 1] the one after it.
        history::begin(h, scene);
        scene.placed[(k * 97) % scene.placed.size()].position.y += 0.5f;
        history::commit(h, scene, false);
        states.push_back(scene);
    }
    ASSERT_EQ(h.undo.size(), 6u);
    for (std::size_t k = 0; k < h.undo.size(); ++k) {
        const auto& e = h.undo[k];
        EXPECT_EQ(e.after.placed.cases_not_shared_with(e.before.placed), SharedCases::kChunk) << k;
        if (k > 0) {
            // One entry ends where the next begins, so the scene between two edits is stored once.
            // Entry 0 has none before it.
            EXPECT_EQ(e.before.placed.cases_not_shared_with(h.undo[k - 1].after.placed), 0u) << k;
        }
        EXPECT_EQ(e.after.packs[1].content.placed.cases_not_shared_with(e.before.packs[1].content.placed), 0u) << k;
    }
    // Undo all the way and redo all the way through the shared entries.
    for (std::size_t k = states.size() - 1; k-- > 0;) {
        history::undo(h, scene);
        EXPECT_EQ(scene.placed, states[k].placed) << k;
        EXPECT_EQ(scene.packs, states[k].packs) << k;
    }
    for (std::size_t k = 1; k < states.size(); ++k) {
        history::redo(h, scene);
        EXPECT_EQ(scene.placed, states[k].placed) << k;
    }
}

TEST(History, AnEditAnywhereInALongListIsFoundLabelledAndStoredOnce) {
    struct Edit {
        const char* label;  // none: no entry
        bool same_kind;     // else the other pack trades a case of the old kind for one of the new
        void (*apply)(CaseRecord&);
    };
    // Each edit touches one field, and the label must follow from that difference alone, as commit
    // is not told what was done. A change of selection is no edit and leaves no entry.
    const Edit edits[] = {
        {"Edit groups", true, [](CaseRecord& c) { c.group = 9; }},
        {"Rotate cases", true, [](CaseRecord& c) { c.tipped = !c.tipped; }},
        {"Move cases", true, [](CaseRecord& c) { c.position.z += 0.5f; }},
        {"Resize cases", false, [](CaseRecord& c) { c.depth += 0.1f; }},
        {"Edit cases", false, [](CaseRecord& c) { c.colour = case_::CaseColour::Red; }},
        {nullptr, true, [](CaseRecord& c) { c.selected = !c.selected; }},
    };
    const std::size_t n = 6 * SharedCases::kChunk + 9;
    // The first and the last case of a chunk, the first of the next, one in the middle, and the
    // last case of all, which lies in a shorter final chunk.
    for (std::size_t at :
         {std::size_t{0}, SharedCases::kChunk - 1, SharedCases::kChunk, 3 * SharedCases::kChunk + 5, n - 1}) {
        for (const Edit& edit : edits) {
            // Scene and history are built anew for each pair of place and edit, so undo[0] can
            // only come from this edit.
            CaseScene scene = scene_of(n);
            scene.packs = packs::all_packs(scene);
            scene.packs.push_back({"Pack 2", scene.packs[0].content});
            history::History h;
            history::begin(h, scene);
            edit.apply(scene.placed[at]);
            history::commit(h, scene, false);
            const std::string what =
                std::string(edit.label ? edit.label : "selection") + " of case " + std::to_string(at);
            if (!edit.label) {
                EXPECT_TRUE(h.undo.empty()) << what;
                continue;
            }
            ASSERT_EQ(h.undo.size(), 1u) << what;
            const auto& e = h.undo[0];
            EXPECT_EQ(e.label, edit.label) << what;
            // at / kChunk * kChunk is where the chunk holding the case begins, and n minus that is
            // what is left of the list from there. For at = 3 * kChunk + 5 this leaves 3 * kChunk
            // + 9, capped to kChunk; in the final chunk, which begins at 6 * kChunk, it leaves 9.
            const std::size_t chunk = std::min(SharedCases::kChunk, n - at / SharedCases::kChunk * SharedCases::kChunk);
            EXPECT_EQ(e.after.placed.cases_not_shared_with(e.before.placed), chunk) << what;
            if (edit.same_kind) {
                EXPECT_EQ(e.after.packs[1].content.placed.cases_not_shared_with(e.before.packs[1].content.placed), 0u)
                    << what;
            }
            EXPECT_EQ(e.after.scene(), scene) << what;
            history::undo(h, scene);
            // The expected list is built again from scratch, since the scene itself was edited in
            // place.
            EXPECT_EQ(scene.placed, scene_of(n).placed) << what;
        }
    }
}

}  // namespace history_sharing_test
