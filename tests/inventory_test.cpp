// The inventory draft: which waiting cases share a row, the order and
// quantities of the rows, what saving writes back and how it shows in the
// undo history, and opening and cancelling the editor.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bare_gui.hpp"
#include "document/history.hpp"
#include "inventory/inventory.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"

namespace inventory_test {

using case_::CaseColour;
using case_::CaseRecord;
using inventory::InventoryRow;

// Two calls with the same name give records equal in every field, and the tests lean on that:
// named("A") twice merges into one row of quantity 2.
CaseRecord named(const char* name) {
    CaseRecord c = case_::default_case_record();
    c.preset_name = name;
    return c;
}

// One change made to a copy of the base record, and whether the copy still shares a row with it.
// The change is a plain function pointer, so the lambdas in the table cannot capture anything.
struct MergeCase {
    const char* what;
    void (*change)(CaseRecord&);
    bool same_row;
};

TEST(InventoryDraft, RowEqualityTakesTheKindAndTheOrientation) {
    const MergeCase cases[] = {
        {"position",
         [](CaseRecord& c) {
             c.position = {3.0f, 1.0f, 0.5f};
         },
         true},
        {"group id", [](CaseRecord& c) { c.group = 7; }, true},
        {"selected flag", [](CaseRecord& c) { c.selected = true; }, true},
        {"colour", [](CaseRecord& c) { c.colour = CaseColour::Red; }, false},
        {"casters", [](CaseRecord& c) { c.casters = false; }, false},
        {"start_tipped", [](CaseRecord& c) { c.start_tipped = false; }, false},
        {"model", [](CaseRecord& c) { c.model = case_::kTruss; }, false},
        {"category", [](CaseRecord& c) { c.category = "Audio"; }, false},
        {"category letter case", [](CaseRecord& c) { c.category = "uncategorised"; }, false},
        {"preset name", [](CaseRecord& c) { c.preset_name = "Other"; }, false},
        {"no preset name", [](CaseRecord& c) { c.preset_name.reset(); }, false},
        {"width one float step up", [](CaseRecord& c) { c.width = 0.6000001f; }, false},
        {"NaN height", [](CaseRecord& c) { c.height = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"turned a quarter about Z",
         [](CaseRecord& c) { c.rotation = glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f); }, false},
        {"untipped, turned by the tip quaternion",
         [](CaseRecord& c) {
             // The base is tipped with an identity rotation. Here the flag is off and the same
             // turn sits in the rotation instead, so the case stands the same way. Equality
             // therefore has to compare the resulting orientation rather than the two fields one
             // by one; the next entry clears the flag alone and must not match.
             c.tipped = false;
             c.rotation = case_::kTipTurn;
         },
         true},
        {"untipped", [](CaseRecord& c) { c.tipped = false; }, false},
        {"negative zero rotation component", [](CaseRecord& c) { c.rotation.z = -0.0f; }, true},
    };
    const CaseRecord base = named("Rack");  // tipped, identity rotation
    for (const auto& mc : cases) {
        CaseRecord other = base;
        mc.change(other);
        // The predicate and the row builder are checked on the same pair, so they cannot drift
        // apart: a match must give one row, a mismatch two.
        EXPECT_EQ(case_::row_equal(base, other), mc.same_row) << mc.what;
        EXPECT_EQ(inventory::build_inventory_rows({base, other}).size(), mc.same_row ? 1u : 2u) << mc.what;
    }
    // Comparing the record with itself also rules out a shortcut that calls two references to one
    // object equal without looking at the sizes.
    CaseRecord nan_case = base;
    nan_case.width = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(case_::row_equal(nan_case, nan_case)) << "a NaN size never matches, not even itself";
}

TEST(InventoryDraft, RowsFollowTheFirstCaseOfEachKind) {
    CaseRecord a = named("A");
    CaseRecord b = named("B");
    CaseRecord a2 = a;
    // The later A differs in where it stands and in its group, neither of which splits a row, so
    // it adds to the first row although B lies between them.
    a2.position = {5.0f, 5.0f, 0.0f};
    a2.group = 3;
    const auto rows = inventory::build_inventory_rows({a, b, a2});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (InventoryRow{a, 2}));  // the first A's fields, not A'
    EXPECT_EQ(rows[1], (InventoryRow{b, 1}));

    const auto many = inventory::build_inventory_rows(std::vector<CaseRecord>(20000, a));
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0].quantity, 20000u);
    EXPECT_TRUE(inventory::build_inventory_rows({}).empty());
}

TEST(InventoryDraft, ExpansionRepeatsRowsAndFillsBlankCategories) {
    CaseRecord blank = named("Blank");
    blank.category = "";
    CaseRecord spaces = named("Spaces");
    spaces.category = " \t\u00a0\u3000";  // ASCII and Unicode white space
    CaseRecord padded = named("Padded");
    padded.category = "  Audio ";
    CaseRecord odd = named("Odd");
    odd.category = "\xff";  // not UTF-8, and not blank either
    // The quantities 2, 1, 0, 1 and 1 give five records: indexes 0 and 1 are Blank, 2 is Spaces, 3
    // is Padded from its second row, and 4 is Odd.
    const std::vector<InventoryRow> rows{{blank, 2}, {spaces, 1}, {padded, 0}, {padded, 1}, {odd, 1}};

    const auto out = inventory::expand_inventory_rows(rows);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].category, "Uncategorised");
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(*out[2].preset_name, "Spaces");
    EXPECT_EQ(out[2].category, "Uncategorised");
    EXPECT_EQ(out[3].category, "  Audio ");  // the zero-quantity row added nothing
    EXPECT_EQ(out[4].category, "\xff");
    EXPECT_EQ(rows[0].case_.category, "") << "the draft itself is not changed";
}

// What the editor asks about before a draft is thrown away: whether saving
// it would change the waiting cases as the editor merges them.
TEST(InventoryDraft, ADraftChangesTheWaitingCasesOnlyWhenItsMergedRowsDiffer) {
    const CaseRecord rack = named("Rack");
    const CaseRecord amp = named("Amp");
    CaseRecord moved_rack = rack;  // the same row: only where it stood differs
    moved_rack.position = {2.0f, 1.0f, 0.0f};
    CaseRecord blank = named("Blank");
    // This draft category and the stored one below differ as text, yet saving fills the blank with
    // "Uncategorised", so the comparison has to apply the same filling before it calls them
    // different.
    blank.category = " ";
    CaseRecord stored_blank = blank;
    stored_blank.category = "Uncategorised";
    struct Case {
        const char* what;
        std::vector<CaseRecord> waiting;
        std::vector<InventoryRow> draft;
        bool changes;
    };
    // Merges to rack 2, amp 1. Saving that would write rack, rack, amp, another order than this
    // list, yet it counts as no change because merged rows are compared and not the lists
    // themselves.
    const std::vector<CaseRecord> racks_apart{rack, amp, rack};
    // Traced against rack 2, amp 1: the split rows 1, 1, 1 merge back to it, while a second amp
    // row makes amp 2 and so is a change. Row order counts too. The entry with the largest 64-bit
    // quantity needs an answer that does not expand the draft in full, since no vector could hold
    // that many records.
    const Case cases[] = {
        {"untouched, equal cases apart", racks_apart, inventory::build_inventory_rows(racks_apart), false},
        {"untouched, equal cases together",
         {rack, rack, amp},
         inventory::build_inventory_rows({rack, rack, amp}),
         false},
        {"untouched, the second case stood elsewhere",
         {rack, amp, moved_rack},
         inventory::build_inventory_rows({rack, amp, moved_rack}),
         false},
        {"a row split in two merges back", racks_apart, {{rack, 1}, {amp, 1}, {rack, 1}}, false},
        {"a row of none added", racks_apart, {{rack, 2}, {amp, 1}, {named("Light"), 0}}, false},
        {"a blank category saved as it is stored", {stored_blank}, {{blank, 1}}, false},
        {"nothing waiting, nothing drafted", {}, {}, false},
        {"one more rack", racks_apart, {{rack, 3}, {amp, 1}}, true},
        {"one more amp in a row of its own", racks_apart, {{rack, 2}, {amp, 1}, {amp, 1}}, true},
        {"a row removed", racks_apart, {{rack, 2}}, true},
        {"the rows in another order", racks_apart, {{amp, 1}, {rack, 2}}, true},
        {"a row changed", racks_apart, {{named("Rack 2"), 2}, {amp, 1}}, true},
        {"more than could ever wait", racks_apart, {{rack, std::numeric_limits<std::uint64_t>::max()}, {amp, 1}}, true},
        {"everything removed", racks_apart, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inventory::draft_changes_waiting(c.draft, c.waiting), c.changes);
    }
}

// Each test gets a fresh fixture, so the scene, the history and the editor state never carry over
// from one test to another.
class InventorySave : public testing::Test {
protected:
    case_::CaseScene scene = case_::default_scene();
    history::History history;
    inventory::InventoryUi ui;
};

TEST_F(InventorySave, OpenThenSaveRegroupsTheWaitingListInOneUndoEntry) {
    CaseRecord a = named("A");
    CaseRecord b = named("B");
    CaseRecord a2 = a;
    a2.position = {2.0f, 0.0f, 0.0f};
    scene.waiting = {a, b, a2};
    scene.placed = {named("Placed")};
    // The pending scene is the baseline that saving compares with. Setting it equal to the current
    // scene means no earlier change is outstanding, so the save accounts for the only undo entry.
    history.pending = scene;

    inventory::open_editor(ui, scene, 4);
    ASSERT_TRUE(ui.draft);
    EXPECT_EQ(ui.library, 4u);
    EXPECT_TRUE(inventory::save_inventory(ui, scene, history));

    EXPECT_FALSE(ui.draft);
    // The rows are A twice and B once. Both A records are copies of the first, so the position of
    // the second is gone from the saved list; only undo brings it back.
    EXPECT_EQ(scene.waiting, (std::vector<CaseRecord>{a, a, b}));
    EXPECT_EQ(scene.placed, (std::vector<CaseRecord>{named("Placed")}));
    ASSERT_EQ(history.undo.size(), 1u);
    EXPECT_EQ(history.undo[0].before.waiting, (std::vector<CaseRecord>{a, b, a2}));
    ASSERT_TRUE(history.pending);
    // The baseline has moved on to the saved scene.
    EXPECT_EQ(*history.pending, scene);

    history::undo(history, scene);
    EXPECT_EQ(scene.waiting, (std::vector<CaseRecord>{a, b, a2}));
}

TEST_F(InventorySave, AnEarlierChangeOfTheFrameGetsItsOwnEntry) {
    history.pending = scene;
    // Made after the baseline was taken, so the scene already differs from it when the save runs.
    // That difference becomes one entry and the new waiting cases a second, letting each be undone
    // separately.
    scene.placed.push_back(named("Moved in this frame"));
    inventory::open_editor(ui, scene, 0);
    ui.draft->push_back({named("New"), 3});
    EXPECT_TRUE(inventory::save_inventory(ui, scene, history));
    EXPECT_EQ(history.undo.size(), 2u);
    EXPECT_EQ(scene.waiting.size(), 3u);
}

TEST_F(InventorySave, UnchangedDraftAddsNoEntryAndEmptyDraftEmptiesTheList) {
    // Equal cases already side by side: merging and expanding gives back the same list, unlike A,
    // B, A, which a save would reorder.
    scene.waiting = {named("A"), named("A")};
    history.pending = scene;
    inventory::open_editor(ui, scene, 0);
    // The result is true although nothing changed; it tells that a non-empty list was saved, not
    // that an entry was added.
    EXPECT_TRUE(inventory::save_inventory(ui, scene, history));
    EXPECT_TRUE(history.undo.empty());

    inventory::open_editor(ui, scene, 0);
    ui.draft->clear();
    // Despite the false result the save takes effect: the list is emptied and gets its undo entry.
    // A caller must not read false as nothing having happened.
    EXPECT_FALSE(inventory::save_inventory(ui, scene, history)) << "an empty list is no saved inventory";
    EXPECT_TRUE(scene.waiting.empty());
    EXPECT_EQ(history.undo.size(), 1u);

    EXPECT_FALSE(inventory::save_inventory(ui, scene, history)) << "no draft, nothing to save";
    EXPECT_EQ(history.undo.size(), 1u);
}

TEST_F(InventorySave, OpeningResetsThePageAndCancelKeepsTheRest) {
    ui.search = "rack";
    ui.status = "Imported 4 waiting cases. Review and Save inventory to apply.";
    ui.csv_page = true;
    // A leftover draft is replaced on opening, not merged with the waiting cases.
    ui.draft = std::vector<InventoryRow>{{named("Old"), 1}};
    ui.csv_exports = 2;
    scene.waiting = {named("A")};
    inventory::open_editor(ui, scene, 1);
    EXPECT_EQ(*ui.draft, (std::vector<InventoryRow>{{named("A"), 1}}));
    EXPECT_EQ(ui.search, "");
    EXPECT_FALSE(ui.status);
    EXPECT_FALSE(ui.csv_page);
    EXPECT_EQ(ui.csv_exports, 2u);

    // Cancelling drops the draft alone. The message and the page stay as they are until the next
    // opening resets them.
    ui.status = "kept";
    ui.csv_page = true;
    inventory::cancel_inventory(ui);
    EXPECT_FALSE(ui.draft);
    EXPECT_EQ(ui.status, "kept");
    EXPECT_TRUE(ui.csv_page);
    EXPECT_EQ(scene.waiting.size(), 1u);
}

TEST_F(InventorySave, TheMenuItemOpensTheEditorOnTheWaitingCases) {
    scene.waiting = {named("A"), named("A"), named("B")};
    ui.search = "old";
    prefs_test::BareGui gui;
    ImVec2 centre;
    // Draws the item and records its centre in the same pass. The rectangle calls refer to the
    // last item submitted, so they must directly follow the menu item.
    const auto body = [&] {
        prefs_test::BareGui::host("menu", [&] {
            inventory::edit_case_inventory_menu_item(ui, scene, 2);
            centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                            (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        });
    };
    // These frames must come before the click, because the centre is known only once the item has
    // been drawn.
    gui.frames(body, 2);
    EXPECT_FALSE(ui.draft) << "showing the item opens nothing";
    gui.click(body, centre);
    ASSERT_TRUE(ui.draft);
    EXPECT_EQ(*ui.draft, (std::vector<InventoryRow>{{named("A"), 2}, {named("B"), 1}}));
    EXPECT_EQ(ui.library, 2u);
    EXPECT_EQ(ui.search, "");
}

}  // namespace inventory_test
