// The undo history: labels derived from the first difference, what is no
// entry, the cap, one entry per completed interaction, carrying added and
// deleted cases over to the other packs, and how a restored snapshot keeps
// the user's pack, mode, group and current truck.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/history.hpp"
#include "document/packs.hpp"
#include "document_store_support.hpp"
#include "inventory/inventory.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "support/scene_builders.hpp"
#include "ui/packs_ui.hpp"

namespace history_test {

using case_::CaseRecord;
using case_::CaseScene;
using history::History;
using test_scene::box;

// Two trucks, two load bars, three placed cases (0 and 1 grouped) and one
// waiting case.
CaseScene base_scene() {
    // Later tests rely on these exact values. Cases 0 and 1 share group 1, and case 2 belongs to
    // no group and starts at x 0, y 3, z 0, so a test can move it and expect 0 again after an
    // undo. Changing a position or a group here shifts expectations far below.
    CaseScene scene = test_scene::two_trucks();
    scene.bars = {{0, 0, 10}, {1, 2, 20}};
    scene.placed = {test_scene::grouped(box(0.6f, 1.2f, 0.9f, 0.0f, -2.0f, 0.0f), 1),
                    test_scene::grouped(box(0.6f, 1.2f, 0.9f, 0.0f, 0.0f, 0.0f), 1),
                    box(0.5f, 0.5f, 0.5f, 0.0f, 3.0f, 0.0f)};
    scene.waiting = {box(0.4f, 0.4f, 0.4f)};
    return scene;
}

// One commit from `scene` to what `edit` makes of it.
std::optional<std::string> label_after(CaseScene scene, const std::function<void(CaseScene&)>& edit) {
    // The scene comes in by value, so the edit works on a private copy and a row cannot disturb
    // the next one. The snapshot taken by begin is the "before" side, and the edited copy handed
    // to commit is the "after" side.
    History h;
    history::begin(h, scene);
    edit(scene);
    history::commit(h, scene, false);
    // A commit that finds no difference pushes nothing, and back() on an empty container is
    // undefined, so the empty case is answered first. The callers read nullopt as "no entry was
    // made".
    if (h.undo.empty()) return std::nullopt;
    return h.undo.back().label;
}

// Several rows make two changes at once to pin which one names the entry. A pack rename wins over
// a truck change, a truck change over a bar, a bar over moved cases, a changed group over a move,
// a rotation over a move, and a new size over a new colour. Reordering the comparisons in the
// history breaks these rows first.
TEST(HistoryLabels, NameTheFirstDifference) {
    struct Row {
        const char* what;
        std::function<void(CaseScene&)> edit;
        const char* label;
    };
    const std::vector<Row> rows = {
        {"a pack added",
         [](CaseScene& s) {
             // The edit starts from the list that all_packs builds, so the one pack the scene
             // already had comes first and the pushed pack is the second. The pack count then
             // differs between the two snapshots, which gives "Create pack" rather than "Rename
             // pack".
             s.packs = packs::all_packs(s);
             s.packs.push_back({"Pack 2", s.packs[0].content});
         },
         "Create pack"},
        {"the implicit pack renamed",
         [](CaseScene& s) {
             s.packs = packs::all_packs(s);
             s.packs[0].name = "Load-in";
         },
         "Rename pack"},
        {"a pack renamed and all trucks moved",
         [](CaseScene& s) {
             s.packs = packs::all_packs(s);
             s.packs[0].name = "pack 1";
             s.truck_set.trucks[0].x = 9.0f;
         },
         "Rename pack"},
        {"a truck removed", [](CaseScene& s) { s.truck_set.trucks.pop_back(); }, "Delete truck"},
        {"a truck added with cases",
         [](CaseScene& s) {
             // The added case alone would read "Add cases"; the larger truck list is found first
             // and names the entry.
             s.truck_set.trucks.push_back(s.truck_set.trucks[1]);
             s.placed.push_back(box(1, 1, 1));
         },
         "Add truck"},
        {"a truck renamed", [](CaseScene& s) { s.truck_set.trucks[1].name = "Trailer"; }, "Edit truck"},
        {"a truck's identity", [](CaseScene& s) { s.truck_set.trucks[0].identity = "x"; }, "Edit truck"},
        {"a truck lengthened and a bar added",
         [](CaseScene& s) {
             s.truck_set.trucks[0].length += 1.0f;
             s.bars.push_back({0, 1, 5});
         },
         "Edit truck"},
        {"a bar added and cases moved",
         [](CaseScene& s) {
             s.bars.push_back({0, 1, 5});
             s.placed[0].position.x = 0.5f;
         },
         "Add load bar"},
        {"a bar removed", [](CaseScene& s) { s.bars.pop_back(); }, "Delete load bar"},
        {"a bar moved a slot", [](CaseScene& s) { s.bars[1].slot = 21; }, "Move load bar"},
        {"a bar to another track", [](CaseScene& s) { s.bars[0].track = 3; }, "Move load bar"},
        {"a case placed", [](CaseScene& s) { s.placed.push_back(box(1, 1, 1)); }, "Add cases"},
        {"a waiting case placed",
         [](CaseScene& s) {
             // The scene holds four cases before and after this edit, but the placed list grows
             // from three to four. The label therefore follows the placed list and not the total,
             // and the row after this one shows the same in reverse with "Delete cases".
             s.placed.push_back(s.waiting.back());
             s.waiting.pop_back();
         },
         "Add cases"},
        {"a case returned to the inventory",
         [](CaseScene& s) {
             s.waiting.push_back(s.placed.back());
             s.placed.pop_back();
         },
         "Delete cases"},
        {"a group dissolved and moved",
         [](CaseScene& s) {
             // Both members lose their group and case 1 also moves to y 1. The label "Edit groups"
             // shows that the group comparison comes before the position comparison.
             s.placed[0].group.reset();
             s.placed[1].group.reset();
             s.placed[1].position.y = 1.0f;
         },
         "Edit groups"},
        {"the first case moved, the last rotated",
         [](CaseScene& s) {
             // The moved case has the lower index, yet the label is "Rotate cases". So rotation is
             // compared over all cases before positions are, and not case by case, which would
             // have stopped at case 0 with "Move cases".
             s.placed[0].position.x += 0.25f;
             s.placed[2].rotation = test_scene::turn_z(1);
         },
         "Rotate cases"},
        {"a case tipped", [](CaseScene& s) { s.placed[2].tipped = true; }, "Rotate cases"},
        {"one rotation component", [](CaseScene& s) { s.placed[1].rotation.z = 1e-7f; }, "Rotate cases"},
        {"several cases moved",
         [](CaseScene& s) {
             for (auto& c : s.placed) c.position.y += 1.0f;
         },
         "Move cases"},
        {"a height one step up", [](CaseScene& s) { s.placed[2].position.z = std::nextafter(0.0f, 1.0f); },
         "Move cases"},
        {"a case resized and recoloured",
         [](CaseScene& s) {
             s.placed[2].depth = 0.7f;
             s.placed[2].colour = case_::CaseColour::Red;
         },
         "Resize cases"},
        {"a placed case recoloured", [](CaseScene& s) { s.placed[0].colour = case_::CaseColour::Red; }, "Edit cases"},
        {"casters and model",
         [](CaseScene& s) {
             s.placed[0].casters = false;
             s.placed[1].model = case_::kTruss;
         },
         "Edit cases"},
        {"a case added to the inventory", [](CaseScene& s) { s.waiting.push_back(box(1, 1, 1)); }, "Edit cases"},
    };
    // Each row gets a fresh base scene and a fresh history. The assertion on has_value stops the
    // test before the optional is dereferenced, and the row text in the message tells which edit
    // failed.
    for (const Row& row : rows) {
        const auto label = label_after(base_scene(), row.edit);
        ASSERT_TRUE(label.has_value()) << row.what;
        EXPECT_EQ(*label, row.label) << row.what;
    }
}

// Both packs exist before the snapshot is taken, so pack count and names agree on both sides. What
// differs is a truck name inside the pack that is not active, and this gets the general label
// "Edit cases" instead of "Edit truck", which is kept for the pack on screen.
TEST(HistoryLabels, AnotherPacksContentIsEditCases) {
    CaseScene scene = base_scene();
    scene.packs = packs::all_packs(scene);
    scene.packs.push_back({"Pack 2", scene.packs[0].content});
    const auto label = label_after(scene, [](CaseScene& s) { s.packs[1].content.trucks[0].name = "Elsewhere"; });
    EXPECT_EQ(label, "Edit cases");
}

// Each edit here changes the scene but nothing that counts as a document change, so commit must
// leave the undo list empty. The last row also requires that an empty pack list and the single
// pack all_packs makes of it compare as equal; otherwise merely writing the list out would give
// the user an undo step that does nothing visible.
TEST(HistoryLabels, InteractionStateIsNoEntry) {
    const std::vector<std::pair<const char*, std::function<void(CaseScene&)>>> rows = {
        {"select cases", [](CaseScene& s) { s.placed[0].selected = s.placed[2].selected = true; }},
        {"select a waiting case", [](CaseScene& s) { s.waiting[0].selected = true; }},
        {"select bars and a truck",
         [](CaseScene& s) {
             s.selected_bars = {1};
             s.truck_set.selected_truck = 1;
         }},
        {"enter a group", [](CaseScene& s) { s.open_group = 1; }},
        {"another current truck, framed",
         [](CaseScene& s) {
             s.truck_set.current_truck = 1;
             s.truck_set.frame_request = 1;
         }},
        {"focus and Pack mode",
         [](CaseScene& s) {
             s.truck_set.focus_truck = true;
             s.pack_mode = true;
         }},
        {"the implicit pack made explicit", [](CaseScene& s) { s.packs = packs::all_packs(s); }},
    };
    for (const auto& [what, edit] : rows) EXPECT_EQ(label_after(base_scene(), edit), std::nullopt) << what;
}

TEST(History, ACommitWithoutDifferenceKeepsRedo) {
    CaseScene scene = base_scene();
    History h;
    history::begin(h, scene);
    scene.placed[2].position.x = 1.0f;
    // A begin while a snapshot is pending first commits the edit made since, then opens a new
    // snapshot. That is how the move to x 1 becomes an entry without an explicit commit.
    history::begin(h, scene);
    history::undo(h, scene);
    ASSERT_EQ(h.redo.size(), 1u);
    EXPECT_EQ(scene.placed[2].position.x, 0.0f);

    // A selection click between undo and redo.
    h.pending = scene;
    scene.placed[2].selected = true;
    // Selecting a case is no difference, so this commit must leave both lists alone. If it emptied
    // redo regardless, a mere click after an undo would cost the user the step they could still
    // redo.
    history::commit(h, scene, false);
    EXPECT_TRUE(h.undo.empty());
    ASSERT_EQ(h.redo.size(), 1u);

    history::redo(h, scene);
    EXPECT_EQ(scene.placed[2].position.x, 1.0f);
    EXPECT_EQ(h.undo.size(), 1u);
    EXPECT_TRUE(h.redo.empty());

    // A new entry empties redo.
    history::undo(h, scene);
    // Setting pending directly opens an interaction without going through begin. Clearing the
    // waiting list is a real difference, so the commit pushes one entry, and the undone move to x
    // 1 can no longer be redone.
    h.pending = scene;
    scene.waiting.clear();
    history::commit(h, scene, false);
    EXPECT_EQ(h.undo.size(), 1u);
    EXPECT_TRUE(h.redo.empty());
}

TEST(History, KeepsTheNewest200Entries) {
    CaseScene scene = base_scene();
    History h;
    // Round i takes its snapshot at x = i - 1 and then sets x to i, and the begin of the next
    // round commits that step. The loop thus leaves 200 entries, from 0 -> 1 up to 199 -> 200,
    // with the edit 200 -> 201 still open.
    for (int i = 1; i <= 201; ++i) {
        history::begin(h, scene);
        scene.placed[2].position.x = static_cast<float>(i);
    }
    // This closes the 201st edit. The list would now hold one entry too many, so the oldest one is
    // dropped, and 200 undos lead from x 201 back to x 1.
    history::commit(h, scene, false);
    ASSERT_EQ(h.undo.size(), 200u);
    while (!h.undo.empty()) history::undo(h, scene);
    // The first edit (0 -> 1) is gone; undo stops after it.
    EXPECT_EQ(scene.placed[2].position.x, 1.0f);
    EXPECT_EQ(h.redo.size(), 200u);
}

TEST(History, ACompletedInteractionIsOneEntry) {
    CaseScene scene = base_scene();
    const CaseScene start = scene;
    History h;
    h.pending = scene;
    // A drag over many frames: the end-of-frame commit holds while it runs.
    for (int frame = 0; frame < 30; ++frame) {
        for (auto& c : scene.placed) c.position.y += 0.1f;
        // The third argument says that an interaction is still running. Commit then returns
        // without comparing or replacing the snapshot, so pending stays at the start of the drag
        // through all 30 frames. Renewing it in each frame would make the entry cover just the
        // last 0.1 step.
        history::commit(h, scene, true);
        ASSERT_TRUE(h.pending.has_value());
        EXPECT_EQ(*h.pending, start);
        EXPECT_TRUE(h.undo.empty());
    }
    history::commit(h, scene, false);
    EXPECT_FALSE(h.pending.has_value());
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0].label, "Move cases");
    EXPECT_EQ(h.undo[0].before, start);
    history::undo(h, scene);
    // The comparison goes through all_packs because it looks at pack names and contents, whether
    // or not the scene has its pack list written out.
    EXPECT_EQ(packs::all_packs(scene), packs::all_packs(start));
}

TEST(History, UndoCommitsAnOpenEditFirstAndRevertsExactlyIt) {
    CaseScene scene = base_scene();
    History h;
    history::begin(h, scene);
    scene.placed[0].colour = case_::CaseColour::Red;
    // The second begin commits the recolouring and opens the next snapshot. The waiting case
    // pushed afterwards is therefore an open edit of its own when undo is called.
    history::begin(h, scene);
    const CaseScene after_first = scene;
    scene.waiting.push_back(box(2, 2, 2));  // not committed yet
    history::undo(h, scene);
    EXPECT_EQ(scene, after_first);
    // Undo first turned the open edit into a second entry and then took that entry back. One entry
    // is left to redo, the added waiting case, and one to undo, the recolouring. Undo without the
    // commit would have reverted the recolouring as well or lost the added case.
    ASSERT_EQ(h.redo.size(), 1u);
    ASSERT_EQ(h.undo.size(), 1u);
}

TEST(History, CancelPutsThePendingSnapshotBackWithoutEntry) {
    CaseScene scene = base_scene();
    const CaseScene start = scene;
    History h;
    h.pending = scene;
    scene.placed[1].position = {1, 1, 1};
    // Cancel copies the pending snapshot back into the scene and clears it without comparing, so
    // neither an undo nor a redo step can bring the abandoned move back.
    history::cancel(h, scene);
    EXPECT_EQ(scene, start);
    EXPECT_FALSE(h.pending.has_value());
    EXPECT_TRUE(h.undo.empty());
    history::cancel(h, scene);  // nothing pending: nothing happens
    EXPECT_EQ(scene, start);
}

// ---- carrying cases over to the other packs

CaseRecord kind_a() {
    // Kinds A and B differ in name here and in colour below. Such properties decide which cases
    // match across packs, while position, rotation, tipping and group do not.
    CaseRecord c = case_::default_case_record();
    c.preset_name = "Amp rack";
    return c;
}
CaseRecord kind_b() {
    CaseRecord c = case_::default_case_record();
    c.preset_name = "Cable trunk";
    c.colour = case_::CaseColour::Black;
    c.start_tipped = false;
    return c;
}

// The same kind standing somewhere, turned, tipped against its type and grouped.
CaseRecord placed_as(CaseRecord c, float y) {
    // These are the fields a case has by standing somewhere. They are set to values unlike those
    // of a fresh case, so the tests notice when carrying over copies them into another pack or
    // uses them to tell kinds apart.
    c.position = {0.3f, y, 0.0f};
    c.rotation = test_scene::turn_z(1);
    c.tipped = !c.start_tipped;
    c.group = 7;
    return c;
}

// Pack 1 (active) and pack 2, both with the default truck. Pack 2 holds
// one case of kind B placed, nothing else.
CaseScene two_packs() {
    CaseScene scene = case_::default_scene();
    scene.placed = {placed_as(kind_a(), 0.0f)};
    // The pack list is taken after the placed case is set, so that entry 0 already holds it, and
    // before pack 2 is appended. The live lists of the scene and entry 0 then describe the same
    // pack.
    scene.packs = packs::all_packs(scene);
    case_::PackContent other;
    other.trucks = scene.truck_set.trucks;
    other.placed = {placed_as(kind_b(), 2.0f)};
    scene.packs.push_back({"Pack 2", other});
    return scene;
}

TEST(CarryOver, AddedCasesWaitInTheOtherPacksAndUndoTakesThemBack) {
    CaseScene scene = two_packs();
    const CaseScene start = scene;
    History h;
    history::begin(h, scene);
    scene.placed.push_back(placed_as(kind_a(), 1.0f));
    scene.placed.push_back(placed_as(kind_b(), 3.0f));
    scene.waiting.push_back(placed_as(kind_a(), 5.0f));
    history::commit(h, scene, false);

    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0].label, "Add cases");
    // This reference is used up to the undo below and not after it, since an undo replaces the
    // pack contents and may leave it dangling. The check after redo reads the list through the
    // scene again.
    const auto& waiting = scene.packs[1].content.waiting;
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_TRUE(case_::same_case_kind(waiting[0], kind_a()));
    EXPECT_TRUE(case_::same_case_kind(waiting[1], kind_b()));
    EXPECT_TRUE(case_::same_case_kind(waiting[2], kind_a()));
    // An arriving case is reduced to its kind: no group, no turn, position zero, tipped as its
    // type starts and not selected. Group 7 belongs to pack 1 and would mean nothing, or a
    // different group, in pack 2.
    for (const auto& c : waiting) {
        EXPECT_FALSE(c.group.has_value());
        EXPECT_EQ(c.rotation, glm::quat(1, 0, 0, 0));
        EXPECT_EQ(c.position, glm::vec3(0.0f));
        EXPECT_EQ(c.tipped, c.start_tipped);
        EXPECT_FALSE(c.selected);
    }
    EXPECT_EQ(scene.packs[1].content.placed, start.packs[1].content.placed);
    // The entry's after holds the other pack as changed, its before as it was.
    EXPECT_EQ(h.undo[0].after.packs[1].content.waiting.size(), 3u);
    // The entry must hold the carried cases in its "after" and not in its "before". If they were
    // added to the scene after the entry was made, undo would still remove them but redo would not
    // bring them back.
    EXPECT_TRUE(h.undo[0].before.packs[1].content.waiting.empty());

    history::undo(h, scene);
    EXPECT_EQ(packs::all_packs(scene), packs::all_packs(start));
    history::redo(h, scene);
    EXPECT_EQ(scene.packs[1].content.waiting.size(), 3u);
}

TEST(CarryOver, DeletedCasesLeaveTheOtherPacksWaitingFirst) {
    struct Row {
        const char* what;
        std::vector<CaseRecord> other_placed;
        std::vector<CaseRecord> other_waiting;
        std::vector<CaseRecord> placed_after;  // of the other pack
        std::vector<CaseRecord> waiting_after;
    };
    const CaseRecord b1 = placed_as(kind_b(), 2.0f), b2 = placed_as(kind_b(), 4.0f);
    const CaseRecord a_waiting = kind_a();
    CaseRecord c_other = kind_b();
    // A width that differs is enough to make this another kind, although name and colour are those
    // of kind B. Deleting a B must leave it alone.
    c_other.width = 0.61f;
    const std::vector<Row> rows = {
        {"only placed: the first placed case goes", {b1, b2}, {}, {b2}, {}},
        {"waiting before placed", {b1}, {a_waiting, kind_b(), kind_b()}, {b1}, {a_waiting, kind_b()}},
        {"none of the kind: unchanged", {c_other}, {a_waiting}, {c_other}, {a_waiting}},
    };
    // In each row one B is deleted from pack 1, so pack 2 gives up at most one. With A, B, B
    // waiting and b1 placed, the first waiting B goes, A and one B stay, and b1 is not touched.
    // With nothing waiting, b1 goes and b2 stays.
    for (const Row& row : rows) {
        CaseScene scene = case_::default_scene();
        scene.placed = {placed_as(kind_a(), 0.0f), placed_as(kind_b(), 1.0f)};
        scene.packs = packs::all_packs(scene);
        case_::PackContent other;
        other.trucks = scene.truck_set.trucks;
        other.placed = row.other_placed;
        other.waiting = row.other_waiting;
        scene.packs.push_back({"Pack 2", other});

        History h;
        history::begin(h, scene);
        scene.placed.pop_back();  // delete the kind-B case
        history::commit(h, scene, false);
        ASSERT_EQ(h.undo.size(), 1u) << row.what;
        EXPECT_EQ(h.undo[0].label, "Delete cases") << row.what;
        EXPECT_EQ(scene.packs[1].content.placed, row.placed_after) << row.what;
        EXPECT_EQ(scene.packs[1].content.waiting, row.waiting_after) << row.what;
    }
}

TEST(CarryOver, MovingCasesBetweenPlacedAndWaitingChangesNoOtherPack) {
    CaseScene scene = two_packs();
    scene.waiting = {kind_b()};
    // This is a copy, not a reference, so the comparison at the end sees a change made to the live
    // pack in between.
    const auto other = scene.packs[1];
    History h;

    // Carrying over counts the cases of a kind over the placed and waiting lists together. Here
    // placed goes from one to two while waiting goes from one to none, so the total of B is
    // unchanged and pack 2 gets nothing, though the entry reads "Add cases".
    history::begin(h, scene);  // place the waiting case in Pack mode
    CaseRecord c = scene.waiting[0];
    c.position = {0, 4, 0};
    scene.placed.push_back(c);
    scene.waiting.clear();
    history::begin(h, scene);
    scene.waiting.push_back(scene.placed.front());  // return the first one
    scene.placed.erase(scene.placed.begin());
    history::commit(h, scene, false);

    ASSERT_EQ(h.undo.size(), 2u);
    EXPECT_EQ(h.undo[0].label, "Add cases");
    EXPECT_EQ(h.undo[1].label, "Delete cases");
    EXPECT_EQ(scene.packs[1], other);
}

TEST(CarryOver, OnePackCarriesNothing) {
    CaseScene scene = case_::default_scene();
    scene.packs = packs::all_packs(scene);
    History h;
    history::begin(h, scene);
    scene.placed.push_back(kind_a());
    history::commit(h, scene, false);
    ASSERT_EQ(scene.packs.size(), 1u);
    EXPECT_TRUE(scene.packs[0].content.waiting.empty());
}

// A pack switch compares two different packs. Read as additions and
// deletions, it would change the other packs and push an entry.
TEST(CarryOver, SwitchingBetweenPacksWhoseCasesDifferChangesNeither) {
    CaseScene scene = two_packs();
    scene.waiting = {kind_a(), kind_a()};
    scene.packs[1].content.waiting = {kind_b()};
    const auto before = packs::all_packs(scene);
    History h;
    // The scene starts on pack 1, so the sequence switches away, back and away again. Index 0 is
    // pack 1 and index 1 is pack 2. The second begin in each round compares a snapshot of one pack
    // with a scene showing the other, and it must neither push an entry nor carry cases.
    for (std::uint64_t to : {1u, 0u, 1u}) {
        history::begin(h, scene);
        packs::switch_pack(scene, to);
        history::begin(h, scene);
        EXPECT_EQ(packs::all_packs(scene), before) << to;
        EXPECT_EQ(scene.active_pack, to);
    }
    EXPECT_TRUE(h.undo.empty());
}

TEST(CarryOver, AnEditRightAfterASwitchCarriesFromTheNewPack) {
    CaseScene scene = two_packs();
    scene.waiting = {kind_b()};
    History h;
    history::begin(h, scene);
    packs::switch_pack(scene, 1);
    // This begin takes a snapshot with pack 2 active. The deletion below is then compared within
    // pack 2, and the missing B is carried to pack 1, whose contents now sit in the pack list.
    history::begin(h, scene);
    scene.placed.clear();  // delete pack 2's kind-B case
    history::commit(h, scene, false);
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0].label, "Delete cases");
    // Pack 1 loses its waiting kind-B case, nothing else.
    EXPECT_EQ(scene.packs[0].content.placed.size(), 1u);
    EXPECT_TRUE(scene.packs[0].content.waiting.empty());
}

// Pack 1 holds one 0.6 m cube K; pack 2 holds K cubes with other cubes
// standing on them. Whatever takes K out of pack 1 takes one K out of
// pack 2, and it must not be one that carries a case: the case on top would
// stay behind in the air, in a pack nobody is looking at.
TEST(CarryOver, AnotherPackGivesUpACaseThatCarriesNothingElseLiftsWhatStoodOnIt) {
    const CaseRecord k = box(0.6f, 0.6f, 0.6f);
    // Colour is part of the kind. The red and purple cubes have the same size as K but do not
    // count as K, so a search for a K to remove must pass over them.
    auto cube_at = [](CaseRecord c, float y, float z, case_::CaseColour colour) {
        c.position = {0.0f, y, z};
        c.colour = colour;
        return c;
    };
    // A z of 0.6 is the top of a K standing on the floor, so the red cube rests on it. The green
    // one at 1.2 rests on the red one, as 0.6 + 0.6 = 1.2, and so depends on K only through the
    // red cube.
    const CaseRecord red = cube_at(k, 0.0f, 0.6f, case_::CaseColour::Red);
    const CaseRecord green = cube_at(box(0.4f, 0.4f, 0.4f), 0.0f, 1.2f, case_::CaseColour::Green);
    const CaseRecord k_carrying = cube_at(k, 0.0f, 0.0f, k.colour);
    const CaseRecord k_free = cube_at(k, 2.0f, 0.0f, k.colour);
    const CaseRecord crate = cube_at(k, 0.6f, 0.0f, case_::CaseColour::Purple);
    // The lid is 1.0 long and lies at height 0.6 across the K at y 0 and the crate at y 0.6.
    // Without K it still has the crate beneath it, so it must stay placed.
    const CaseRecord lid = cube_at(box(0.6f, 1.0f, 0.2f), 0.4f, 0.6f, case_::CaseColour::Green);
    // A lifted case is expected to lose its group in the waiting list. Green had none and is
    // listed as it is.
    auto returned = [](CaseRecord c) {
        c.group.reset();
        return c;
    };

    struct Layout {
        const char* what;
        std::vector<CaseRecord> placed;
        std::vector<CaseRecord> placed_after;
        std::vector<CaseRecord> waiting_after;
    };
    const std::vector<Layout> layouts = {
        {"a free K behind the carrying one goes", {k_carrying, red, k_free}, {k_carrying, red}, {}},
        {"only a carrying K: the stack on it waits",
         {k_carrying, test_scene::grouped(red, 3), green},
         {},
         {returned(red), green}},
        {"only a carrying K: a lid that still rests on a crate beside it stays",
         {k_carrying, crate, lid},
         {crate, lid},
         {}},
    };
    struct Edit {
        const char* what;
        bool k_waits;  // pack 1 holds K in its inventory rather than placed
        std::function<void(CaseScene&, History&)> run;
        std::vector<CaseRecord> arrives;  // what the edit adds to pack 2's inventory
    };
    CaseRecord yellow = k;  // the recoloured cube, a new kind, as it arrives in another pack
    yellow.colour = case_::CaseColour::Yellow;
    // A case carried over arrives tipped as its type starts, so the expected record is set the
    // same way.
    yellow.tipped = yellow.start_tipped;
    const std::vector<Edit> edits = {
        {"delete",
         false,
         [](CaseScene& s, History& h) {
             history::begin(h, s);
             s.placed.clear();
             history::commit(h, s, false);
         },
         {}},
        {"recolour",
         false,
         [](CaseScene& s, History& h) {
             // To the other packs a recolouring is one kind lost and another gained: a K leaves
             // pack 2 and a yellow cube arrives in its waiting list.
             history::begin(h, s);
             s.placed[0].colour = case_::CaseColour::Yellow;
             history::commit(h, s, false);
         },
         {yellow}},
        {"inventory saved without it",
         true,
         [](CaseScene& s, History& h) {
             // No begin or commit surrounds this call, because save_inventory receives the history
             // and makes the entry itself. The empty draft lists no case, so saving it takes the
             // waiting K out of pack 1.
             inventory::InventoryUi ui;
             ui.draft = std::vector<inventory::InventoryRow>{};
             inventory::save_inventory(ui, s, h);
         },
         {}},
    };
    // Each layout runs with each edit, nine combinations, because all three ways of losing K must
    // pick the same case in pack 2.
    for (const Layout& layout : layouts) {
        for (const Edit& edit : edits) {
            const std::string what = std::string(layout.what) + ", " + edit.what;
            CaseScene scene = case_::default_scene();
            (edit.k_waits ? scene.waiting : scene.placed) = {k};
            scene.packs = packs::all_packs(scene);
            case_::PackContent other;
            other.trucks = scene.truck_set.trucks;
            other.placed = layout.placed;
            scene.packs.push_back({"Pack 2", other});

            History h;
            edit.run(scene, h);
            ASSERT_EQ(h.undo.size(), 1u) << what;
            EXPECT_EQ(scene.packs[1].content.placed, layout.placed_after) << what;
            // Cases lifted off the removed K come first and what the edit adds comes after. For
            // the stacked layout and the recolouring that is red without its group, green, then
            // yellow.
            std::vector<CaseRecord> waiting_after = layout.waiting_after;
            waiting_after.insert(waiting_after.end(), edit.arrives.begin(), edit.arrives.end());
            EXPECT_EQ(scene.packs[1].content.waiting, waiting_after) << what;

            // Saved and opened again, the other pack is exactly as it was left.
            const docstore_test::TempDir dir;
            const auto file = dir / "carry.pack";
            const std::vector<case_::PackRecord> saved = packs::all_packs(scene);
            // The write reports a failure as a true value, hence the negated assertion. The
            // directory is new in each round, so the file does not exist yet.
            ASSERT_FALSE(docstore_test::write_new_file(file, saved)) << what;
            const auto reopened = docstore_test::open_project(file);
            ASSERT_TRUE(reopened) << what;
            EXPECT_EQ(reopened.value(), saved) << what;
        }
    }
}

// ---- restoring a snapshot

TEST(ApplySnapshot, UndoInAnotherPackLeavesTheUserOnTheirPack) {
    CaseScene scene = two_packs();
    scene.pack_mode = true;
    History h;
    history::begin(h, scene);
    scene.placed[0].position.y = 3.0f;  // edit in pack 1
    history::begin(h, scene);
    packs::switch_pack(scene, 1);
    history::begin(h, scene);
    // The snapshots were taken with pack mode on. Turning it off now shows whether undo keeps the
    // live mode or brings back the recorded one.
    scene.pack_mode = false;

    history::undo(h, scene);
    EXPECT_EQ(scene.active_pack, 1u);
    EXPECT_FALSE(scene.pack_mode);
    // Pack 1 is not on screen, so its undone edit is read from the pack list, while the live lists
    // must still show pack 2.
    EXPECT_EQ(scene.packs[0].content.placed[0].position.y, 0.0f);
    EXPECT_EQ(scene.placed, two_packs().packs[1].content.placed);
    history::redo(h, scene);
    EXPECT_EQ(scene.active_pack, 1u);
    EXPECT_EQ(scene.packs[0].content.placed[0].position.y, 3.0f);
}

TEST(ApplySnapshot, KeepsOrFramesTheCurrentTruck) {
    CaseScene scene = base_scene();
    History h;
    history::begin(h, scene);
    scene.placed[2].position.x = 0.2f;
    history::begin(h, scene);
    scene.truck_set.current_truck = 1;
    scene.truck_set.frame_request = 1;
    history::undo(h, scene);
    // Truck 1 exists in the restored state, so the user stays on it. The frame request made before
    // the undo is cleared, since nothing moved out of sight.
    EXPECT_EQ(scene.truck_set.current_truck, 1u);
    EXPECT_FALSE(scene.truck_set.frame_request.has_value());

    // Undo "Add truck" while its truck is current: the restored one is framed.
    history::begin(h, scene);
    scene.truck_set.trucks.push_back(test_scene::truck(11, 0, 0, 2, 8, 2, "Truck 3"));
    scene.truck_set.current_truck = 2;
    history::begin(h, scene);
    history::undo(h, scene);
    EXPECT_EQ(h.redo.back().label, "Add truck");
    EXPECT_EQ(scene.truck_set.trucks.size(), 2u);
    // Index 2 is gone with the third truck. The current truck becomes 1, the last one left, and it
    // is framed because the user is taken to a different truck.
    EXPECT_EQ(scene.truck_set.current_truck, 1u);
    EXPECT_EQ(scene.truck_set.frame_request, 1u);
}

TEST(ApplySnapshot, ClosesAGroupWhoseCasesAreGoneAndKeepsOneThatExists) {
    CaseScene scene = base_scene();
    History h;
    history::begin(h, scene);
    scene.placed.push_back(test_scene::grouped(box(1, 1, 1, 0, 5, 0), 9));
    history::begin(h, scene);
    // The group is opened after its case was committed as an entry. Undo removes that case, and an
    // open group without members would leave the user inside nothing.
    scene.open_group = 9;
    scene.placed.back().selected = true;
    history::undo(h, scene);
    EXPECT_FALSE(scene.open_group.has_value());

    // With group 1 open, the restored selection keeps to it.
    CaseScene live = base_scene();
    live.open_group = 1;
    CaseScene snapshot = base_scene();
    snapshot.placed[1].selected = snapshot.placed[2].selected = true;
    snapshot.selected_bars = {0};
    snapshot.truck_set.selected_truck = 0;
    // The snapshot selects case 1 of group 1 and the ungrouped case 2. Inside the open group case
    // 2 drops out, as do the bar and the truck, and case 0 is not added although it is in the same
    // group.
    history::apply_snapshot(live, snapshot);
    EXPECT_EQ(live.open_group, 1u);
    EXPECT_EQ(case_::selected_case_indices(live.placed), std::vector<std::uint64_t>{1});
    EXPECT_TRUE(live.selected_bars.empty());
    EXPECT_FALSE(live.truck_set.selected_truck.has_value());
}

TEST(ApplySnapshot, WithNoGroupOpenTheSelectionGrowsToWholeGroups) {
    CaseScene scene = base_scene();
    CaseScene snapshot = scene;
    snapshot.placed[0].selected = true;
    // With no group open a group is selected as a whole, so selecting case 0 brings in case 1, its
    // partner in group 1.
    history::apply_snapshot(scene, snapshot);
    EXPECT_EQ(case_::selected_case_indices(scene.placed), (std::vector<std::uint64_t>{0, 1}));
}

// An undo that switches packs must not leave an index of the snapshot's
// pack behind in the pack now on screen.
TEST(ApplySnapshot, APackSwitchClampsTheCurrentTruckToTheLivePack) {
    // Pack 1: three trucks, the third current. Pack 2: one truck.
    CaseScene scene = base_scene();
    scene.truck_set.trucks.push_back(test_scene::truck(11, 0, 0, 2, 8, 2, "Truck 3"));
    scene.truck_set.current_truck = 2;
    scene.packs = packs::all_packs(scene);
    case_::PackContent small;
    small.trucks = {scene.truck_set.trucks[0]};
    scene.packs.push_back({"Pack 2", small});

    History h;
    history::begin(h, scene);
    scene.placed[2].position.x = 0.3f;  // edit in pack 1
    history::begin(h, scene);
    packs::switch_pack(scene, 1);
    history::begin(h, scene);
    // The snapshot's current truck is index 2 of pack 1, but pack 2 is on screen with a single
    // truck. Taking the index over would point past its end, so the live 0 stays, unframed.
    history::undo(h, scene);
    EXPECT_EQ(scene.active_pack, 1u);
    EXPECT_EQ(scene.truck_set.current_truck, 0u);
    EXPECT_FALSE(scene.truck_set.frame_request.has_value());

    // The pack on screen lost trucks in the restored state: framed, in range.
    CaseScene live = scene;  // pack 2 live, one truck
    live.truck_set.trucks.push_back(test_scene::truck(5, 0, 0, 2, 8, 2, "T2"));
    live.truck_set.current_truck = 1;
    CaseScene snapshot = scene;  // pack 1 active, three trucks, current 2
    // Switching the copy to index 0 makes pack 1 the active one in the snapshot, while the live
    // scene stays on pack 2. There the live scene has two trucks and the snapshot one, so the
    // current index 1 must fall back to 0 and be framed.
    packs::switch_pack(snapshot, 0);
    snapshot.truck_set.current_truck = 2;
    history::apply_snapshot(live, snapshot);
    EXPECT_EQ(live.active_pack, 1u);
    ASSERT_EQ(live.truck_set.trucks.size(), 1u);
    EXPECT_EQ(live.truck_set.current_truck, 0u);
    EXPECT_EQ(live.truck_set.frame_request, 0u);
}

TEST(ApplySnapshot, UndoingCreatePackLeavesTheUserOnTheLastPack) {
    CaseScene scene = base_scene();
    packs::PackUi ui;
    History h;
    packs::open_new_pack_dialog(ui, scene.packs);
    // Creating a pack records its own entry and switches to the new pack, so index 1 is active.
    // After the undo one pack is left, index 1 no longer exists, and the user lands on index 0.
    packs::create_pack(ui, scene, h);
    ASSERT_EQ(scene.packs.size(), 2u);
    EXPECT_EQ(scene.active_pack, 1u);
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0].label, "Create pack");
    history::undo(h, scene);
    EXPECT_EQ(packs::all_packs(scene).size(), 1u);
    EXPECT_EQ(scene.active_pack, 0u);
    EXPECT_EQ(packs::all_packs(scene), packs::all_packs(base_scene()));
}

}  // namespace history_test
