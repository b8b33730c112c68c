// The pack list operations, the name tests shared by the New pack dialog and
// the pack section, the proposed name of a new pack and the creation of a
// pack with and without duplication.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "support/scene_builders.hpp"
#include "ui/packs_ui.hpp"

namespace packs_test {

using case_::CaseScene;
using test_scene::box;

// Two trucks, a load bar, two placed cases (grouped, turned, tipped against
// their type, one selected) and one waiting case.
CaseScene laid_out_scene() {
    CaseScene scene = test_scene::two_trucks();
    scene.bars = {{1, 0, 12}};
    auto a = test_scene::grouped(box(0.6f, 1.2f, 0.9f, 0.0f, -1.0f, 0.0f), 4);
    a.rotation = test_scene::turn_z(1);
    // Opposite to how the case stands, so that a reset of the tipped state to the case's own start
    // can be seen; with both false, that check would pass even if nothing were reset.
    a.start_tipped = true;  // box() stands untipped
    a.selected = true;
    auto b = test_scene::grouped(box(0.5f, 0.5f, 0.5f, 5.4f, 0.0f, 0.0f), 4);
    scene.placed = {a, b};
    scene.waiting = {box(0.4f, 0.4f, 0.4f, 1.0f, 1.0f, 1.0f)};
    // The second truck, not the default first, so that a switch which returns to index 0 shows.
    scene.truck_set.current_truck = 1;
    return scene;
}

// Packs with these names and empty content; a test that compares content fills it in itself.
std::vector<case_::PackRecord> named(std::initializer_list<const char*> names) {
    std::vector<case_::PackRecord> out;
    for (const char* n : names) out.push_back({n, {}});
    return out;
}

TEST(PackList, NamesAndAllPacks) {
    // An empty list still yields one name, since a scene without stored packs counts as a single
    // pack. The results are views, compared while the temporary lists are still alive.
    EXPECT_EQ(packs::pack_names({}), std::vector<std::string_view>{"Pack 1"});
    EXPECT_EQ(packs::pack_names(named({"A", "B"})), (std::vector<std::string_view>{"A", "B"}));

    CaseScene scene = laid_out_scene();
    auto list = packs::all_packs(scene);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Pack 1");
    EXPECT_EQ(list[0].content.trucks, scene.truck_set.trucks);
    EXPECT_EQ(list[0].content.bars, scene.bars);
    ASSERT_EQ(list[0].content.placed.size(), 2u);
    // The first case is selected in the scene, but the listed copy drops the selection; hence no
    // comparison of the placed cases as a whole above.
    EXPECT_FALSE(list[0].content.placed[0].selected);

    // The active slot keeps its name and gets the live content; the others stay.
    scene.packs = named({"Stale", "Other"});
    scene.packs[1].content.waiting = {box(1, 1, 1)};
    scene.active_pack = 0;
    list = packs::all_packs(scene);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Stale");
    EXPECT_EQ(list[0].content.waiting, scene.waiting);
    EXPECT_EQ(list[1], scene.packs[1]);
}

TEST(PackList, SwitchStoresTheLivePackAndLoadsTheOther) {
    CaseScene scene = laid_out_scene();
    scene.pack_mode = true;
    scene.open_group = 4;
    scene.truck_set.focus_truck = true;
    // Writes the single implied pack out as slot 0, so that the pack pushed below becomes slot 1.
    scene.packs = packs::all_packs(scene);
    case_::PackContent other;
    // One truck only: the current truck index of 1 would point past this list if the switch kept
    // it.
    other.trucks = {scene.truck_set.trucks[0]};
    other.waiting = {box(2, 2, 2)};
    scene.packs.push_back({"Pack 2", other});
    const auto stored = packs::all_packs(scene);

    CaseScene unchanged = scene;
    // With two packs, index 2 is one past the end, and the call must leave the whole scene as it
    // was.
    packs::switch_pack(unchanged, 2);
    EXPECT_EQ(unchanged, scene);

    packs::switch_pack(scene, 1);
    EXPECT_EQ(scene.active_pack, 1u);
    EXPECT_EQ(scene.packs, stored);
    EXPECT_EQ(scene.truck_set.trucks, other.trucks);
    EXPECT_EQ(scene.waiting, other.waiting);
    EXPECT_TRUE(scene.placed.empty());
    EXPECT_TRUE(scene.pack_mode);
    // The open group belongs to the cases of the pack being left, so it closes, while pack mode
    // and the truck focus carry over.
    EXPECT_FALSE(scene.open_group.has_value());
    EXPECT_EQ(scene.truck_set.current_truck, 0u);
    EXPECT_EQ(scene.truck_set.frame_request, 0u);
    EXPECT_TRUE(scene.truck_set.focus_truck);

    packs::switch_pack(scene, 0);
    // Going there and back loses nothing but the selection: the placed cases return as they were
    // stored, with the selected flag cleared.
    EXPECT_EQ(packs::all_packs(scene), stored);
    EXPECT_EQ(scene.placed, stored[0].content.placed);
}

TEST(PackNames, TrimmedAndFoldedOnlyForAsciiLetters) {
    struct Row {
        const char* name;
        bool taken;
    };
    const std::vector<std::string_view> existing = {"Pack 1", "Load-in Ä", "Second"};
    const Row rows[] = {
        {"Pack 1", true},
        {"  pack 1\t", true},
        {"PACK 1", true},
        {"\xC2\xA0Pack 1\xE3\x80\x80", true},  // no-break and ideographic spaces
        {"load-in \xC3\x84", true},            // "Ä" exactly, the ASCII letters folded
        {"load-in \xC3\xA4", false},           // "ä" is not "Ä"
        {"Pack 10", false},
        {"Pack", false},
        {"Pack  1", false},
        {"Secondary", false},
    };
    // The caller trims and name_taken folds the case, so the rows test the two steps together.
    for (const Row& row : rows)
        EXPECT_EQ(packs::name_taken(text::trim_name(row.name), existing), row.taken) << row.name;
    // The pack section leaves out the active pack.
    EXPECT_FALSE(packs::name_taken("PACK 1", existing, 0));
    // Leaving out index 0 exempts that entry alone; "Second" at index 2 still counts as taken.
    EXPECT_TRUE(packs::name_taken("second", existing, 0));
}

TEST(NewPackDialog, ProposesTheFirstFreeNumber) {
    struct Row {
        std::vector<case_::PackRecord> packs;
        const char* proposal;
    };
    // The number starts one past the count of packs and rises while taken, so gaps stay unfilled:
    // "Pack 1" and "Pack 3" make two, 3 is taken, and the result is 4. The empty list counts as
    // one pack.
    const Row rows[] = {
        {{}, "Pack 2"},
        {named({"Pack 1", "Pack 2"}), "Pack 3"},
        {named({"Pack 1", "Pack 3"}), "Pack 4"},
        {named({"Pack 4", "Pack 3", "Pack 5"}), "Pack 6"},
        {named({"Pack 1", "pack 3"}), "Pack 3"},  // case counts here; the dialog then shows it taken
    };
    for (const Row& row : rows) {
        packs::PackUi ui;
        packs::open_new_pack_dialog(ui, row.packs);
        EXPECT_EQ(ui.new_pack_name, row.proposal);
        EXPECT_TRUE(ui.duplicate_current);
        EXPECT_TRUE(ui.focus_name);
    }
}

TEST(CreatePack, WithoutDuplicationEveryCaseWaitsInTheSameTrucks) {
    CaseScene scene = laid_out_scene();
    const auto before = packs::all_packs(scene);
    packs::PackUi ui;
    ui.new_pack_name = "  Plan B ";
    ui.duplicate_current = false;
    history::History h;
    packs::create_pack(ui, scene, h);

    ASSERT_EQ(scene.packs.size(), 2u);
    EXPECT_EQ(scene.active_pack, 1u);
    EXPECT_EQ(scene.packs[1].name, "Plan B");
    // The scene had no stored packs, so creation must also save the old layout in slot 0, as it
    // was listed beforehand.
    EXPECT_EQ(scene.packs[0], before[0]);
    EXPECT_EQ(scene.truck_set.trucks, before[0].content.trucks);
    EXPECT_TRUE(scene.placed.empty());
    EXPECT_TRUE(scene.bars.empty());
    // The waiting case first, then the placed ones in order.
    ASSERT_EQ(scene.waiting.size(), 3u);
    // Only the kind is compared, because placement, group and tipping are reset on the way to the
    // waiting list.
    EXPECT_TRUE(case_::same_case_kind(scene.waiting[0], before[0].content.waiting[0]));
    EXPECT_TRUE(case_::same_case_kind(scene.waiting[1], before[0].content.placed[0]));
    EXPECT_TRUE(case_::same_case_kind(scene.waiting[2], before[0].content.placed[1]));
    // This covers the case that was already waiting too: it was built at (1, 1, 1) and must end at
    // the origin. The first placed case ends tipped, as its start_tipped is true.
    for (const auto& c : scene.waiting) {
        EXPECT_FALSE(c.group.has_value());
        EXPECT_EQ(c.rotation, glm::quat(1, 0, 0, 0));
        EXPECT_EQ(c.position, glm::vec3(0.0f));
        EXPECT_EQ(c.tipped, c.start_tipped);
        EXPECT_FALSE(c.selected);
    }
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0].label, "Create pack");
    EXPECT_TRUE(h.pending.has_value());
}

TEST(CreatePack, WithDuplicationACopyWithoutSelection) {
    CaseScene scene = laid_out_scene();
    scene.pack_mode = true;
    const auto before = packs::all_packs(scene);
    packs::PackUi ui;
    // Opening the dialog supplies both the name "Pack 2" and the duplicate choice that create_pack
    // then reads.
    packs::open_new_pack_dialog(ui, scene.packs);
    history::History h;
    packs::create_pack(ui, scene, h);
    ASSERT_EQ(scene.packs.size(), 2u);
    EXPECT_EQ(scene.packs[1].name, "Pack 2");
    // Read through all_packs, which fills the active slot from the live scene, so this checks what
    // was loaded: placement, groups and bars included.
    EXPECT_EQ(packs::all_packs(scene)[1].content, before[0].content);
    EXPECT_TRUE(case_::selected_case_indices(scene.placed).empty());
    EXPECT_TRUE(scene.pack_mode);
}

TEST(CreatePack, ATakenOrEmptyNameCreatesNothing) {
    // The first two match "Pack 1" once trimmed and folded, though the scene stores no packs and
    // that name is only implied; the last two trim to nothing.
    for (const char* name : {"pack 1", " PACK 1  ", "", " \t "}) {
        CaseScene scene = laid_out_scene();
        const CaseScene start = scene;
        packs::PackUi ui;
        ui.new_pack_name = name;
        history::History h;
        packs::create_pack(ui, scene, h);
        EXPECT_EQ(scene, start) << name;
        EXPECT_TRUE(h.undo.empty()) << name;
    }
}

}  // namespace packs_test
