// Truck deletion on the document: when it is refused and with which message,
// when the user is asked, what removing a truck does to the cases, load bars
// and indices of a pack, deletion from every pack (Pack mode, matched by
// identity) or from this plan (Plan mode, cases carried over as deletions),
// and undoing a deletion as one entry.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/document_store.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "document/truck_delete.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/truck.hpp"
#include "support/scene_builders.hpp"

namespace truck_delete_test {

using case_::CaseRecord;
using case_::CaseScene;
using case_::TruckRecord;
using test_scene::box;

const std::string kGone = "This truck no longer exists.";
const std::string kLast = "Keep at least one truck in every pack.";

TruckRecord truck_named(const std::string& identity, float width, float length, float height) {
    TruckRecord t = test_scene::truck(0.0f, 0.0f, 0.0f, width, length, height, identity);
    t.name = "Truck " + identity;
    return t;
}

// Three trucks "a", "b", "c" of different sizes standing in their row.
CaseScene three_trucks() {
    CaseScene scene = case_::default_scene();
    scene.truck_set.trucks = {truck_named("a", 2.472f, 13.58f, 2.936f), truck_named("b", 2.5f, 8.0f, 2.45f),
                              truck_named("c", 2.2f, 6.3f, 2.25f)};
    truck::rearrange_all_trucks(scene);
    return scene;
}

// A 0.5 m cube of one kind standing on the floor of truck `t`, `dy` from its centre.
CaseRecord cube_in(const CaseScene& scene, std::size_t t, float dy = 0.0f) {
    const TruckRecord& truck = scene.truck_set.trucks[t];
    return box(0.5f, 0.5f, 0.5f, truck.x, truck.y + dy, truck.z);
}

// Another kind of case.
CaseRecord crate_in(const CaseScene& scene, std::size_t t, float dy = 0.0f) {
    CaseRecord c = cube_in(scene, t, dy);
    c.width = 0.8f;
    return c;
}

// The live pack plus stored packs with the given truck lists (identities
// taken from the live trucks), the live one first and active.
CaseScene with_packs(CaseScene scene, const std::vector<std::vector<std::string>>& others) {
    scene.packs = packs::all_packs(scene);
    for (std::size_t i = 0; i < others.size(); ++i) {
        case_::PackContent content;
        for (const auto& identity : others[i])
            for (const auto& t : scene.truck_set.trucks)
                if (t.identity == identity) content.trucks.push_back(t);
        scene.packs.push_back({"Pack " + std::to_string(i + 2), content});
    }
    return scene;
}

TEST(TruckDeleteBlocker, RefusesWithTheFirstMessageThatApplies) {
    struct Row {
        const char* what;
        std::function<CaseScene()> scene;
        std::uint64_t truck;
        std::optional<std::string> message;
    };
    auto pack_mode = [](CaseScene s) {
        s.pack_mode = true;
        return s;
    };
    const std::vector<Row> rows = {
        {"an index past the trucks", [] { return three_trucks(); }, 3, kGone},
        {"an index past the only truck", [] { return case_::default_scene(); }, 1, kGone},
        {"the only truck, Plan mode", [] { return case_::default_scene(); }, 0, kLast},
        {"the only truck, Pack mode", [&] { return pack_mode(case_::default_scene()); }, 0, kLast},
        {"one of three trucks", [] { return three_trucks(); }, 1, std::nullopt},
        {"Pack mode: another pack holds only this truck",
         [&] { return pack_mode(with_packs(three_trucks(), {{"b"}})); }, 1, kLast},
        {"Plan mode: another pack holds only this truck", [] { return with_packs(three_trucks(), {{"b"}}); }, 1,
         std::nullopt},
        {"Pack mode: another pack's only truck is another one",
         [&] { return pack_mode(with_packs(three_trucks(), {{"a"}})); }, 1, std::nullopt},
        {"Pack mode: another pack holds this truck and another",
         [&] {
             return pack_mode(with_packs(three_trucks(), {{"a", "b"}, {"c"}}));
         },
         1, std::nullopt},
        // The live pack's stored slot is stale; the live trucks are what counts.
        {"Pack mode: the live pack's stale slot holds only this truck",
         [&] {
             CaseScene s = pack_mode(with_packs(three_trucks(), {{"a", "b"}}));
             s.packs[0].content.trucks = {s.truck_set.trucks[1]};
             return s;
         },
         1, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(truck_delete::truck_delete_blocker(row.scene(), row.truck), row.message);
    }
}

enum class Outcome { DeletedAtOnce, Asks, Refused };

TEST(RequestDeleteTruck, AsksOnlyWhenTheTruckHoldsSomething) {
    struct Row {
        const char* what;
        std::function<CaseScene()> scene;
        Outcome outcome;
    };
    const std::vector<Row> rows = {
        {"an empty truck without load bars", [] { return three_trucks(); }, Outcome::DeletedAtOnce},
        {"a case in the truck",
         [] {
             CaseScene s = three_trucks();
             s.placed.push_back(cube_in(s, 1));
             return s;
         },
         Outcome::Asks},
        {"one load bar and no case",
         [] {
             CaseScene s = three_trucks();
             s.bars.push_back({1, 0, 10});
             return s;
         },
         Outcome::Asks},
        {"cases and bars of the other trucks only",
         [] {
             CaseScene s = three_trucks();
             s.placed = {cube_in(s, 0), cube_in(s, 2)};
             s.bars = {{0, 0, 3}, {2, 1, 4}};
             return s;
         },
         Outcome::DeletedAtOnce},
        {"a case standing between the trucks",
         [] {
             CaseScene s = three_trucks();
             const TruckRecord& b = s.truck_set.trucks[1];
             s.placed.push_back(box(0.5f, 0.5f, 0.5f, b.x - b.width / 2.0f - 1.5f, b.y, 0.0f));
             return s;
         },
         Outcome::DeletedAtOnce},
        {"Pack mode: empty here, holding a case in another pack",
         [] {
             CaseScene s = with_packs(three_trucks(), {{"a", "b"}});
             s.packs[1].content.placed.push_back(cube_in(s, 1));
             s.pack_mode = true;
             return s;
         },
         Outcome::Asks},
        {"Pack mode: empty here, holding a bar in another pack",
         [] {
             CaseScene s = with_packs(three_trucks(), {{"b", "a"}});
             s.packs[1].content.bars.push_back({0, 2, 8});
             s.pack_mode = true;
             return s;
         },
         Outcome::Asks},
        {"Plan mode: empty here, holding a case in another pack",
         [] {
             CaseScene s = with_packs(three_trucks(), {{"a", "b"}});
             s.packs[1].content.placed.push_back(cube_in(s, 1));
             return s;
         },
         Outcome::DeletedAtOnce},
        {"the only truck", [] { return case_::default_scene(); }, Outcome::Refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CaseScene scene = row.scene();
        const CaseScene before = scene;
        const std::uint64_t index = scene.truck_set.trucks.size() > 1 ? 1 : 0;
        truck_delete::DeleteTruckUi ui;
        history::History hist;
        truck_delete::request_delete_truck(ui, scene, index, hist);
        switch (row.outcome) {
            case Outcome::DeletedAtOnce:
                EXPECT_FALSE(ui.pending_delete);
                EXPECT_FALSE(ui.error);
                EXPECT_EQ(scene.truck_set.trucks.size(), before.truck_set.trucks.size() - 1);
                ASSERT_EQ(hist.undo.size(), 1u);
                EXPECT_EQ(hist.undo.back().label, "Delete truck");
                break;
            case Outcome::Asks:
                EXPECT_EQ(ui.pending_delete, index);
                EXPECT_FALSE(ui.error);
                EXPECT_EQ(scene, before);
                EXPECT_TRUE(hist.undo.empty());
                break;
            case Outcome::Refused:
                EXPECT_EQ(ui.error, kLast);
                EXPECT_FALSE(ui.pending_delete);
                EXPECT_EQ(scene, before);
                EXPECT_TRUE(hist.undo.empty());
                break;
        }
    }
}

TEST(TruckHasCases, IsFalseForAnIndexPastTheTrucks) {
    CaseScene scene = three_trucks();
    scene.bars.push_back({3, 0, 1});  // a stale bar never makes a missing truck hold something
    EXPECT_FALSE(truck_delete::truck_has_cases(scene, 3));
}

// The middle truck of three holds two grouped cases (the open group) and a
// bar; the others hold a case each and bars; truck "c" is current and
// selected, and one of its bars is selected.
struct MiddleTruckFixture {
    CaseScene scene = three_trucks();
    MiddleTruckFixture() {
        CaseRecord in_b = test_scene::grouped(cube_in(scene, 1, -1.0f), 7);
        in_b.tipped = true;
        in_b.rotation = test_scene::turn_z(1);
        in_b.selected = true;
        scene.placed = {cube_in(scene, 0), in_b, test_scene::grouped(cube_in(scene, 1, 1.0f), 7), cube_in(scene, 2)};
        scene.placed[0].selected = true;
        scene.waiting = {crate_in(scene, 0)};
        scene.bars = {{0, 0, 3}, {1, 1, 4}, {2, 2, 5}, {2, 3, 6}};
        scene.selected_bars = {3};
        scene.open_group = 7;
        scene.truck_set.current_truck = 2;
        scene.truck_set.selected_truck = 2;
    }
};

TEST(RemoveTruckFromScene, KeepingCasesSendsThemToWaitingAndKeepsEveryIndexValid) {
    MiddleTruckFixture f;
    const CaseScene before = f.scene;
    truck_delete::remove_truck_from_scene(f.scene, 1, true);
    const CaseScene& s = f.scene;

    ASSERT_EQ(s.truck_set.trucks.size(), 2u);
    EXPECT_EQ(s.truck_set.trucks[0], before.truck_set.trucks[0]);
    // "c" moved left by the width of "b" and the gap; its case went along.
    const TruckRecord& c = s.truck_set.trucks[1];
    EXPECT_EQ(c.identity, "c");
    EXPECT_NEAR(c.x, before.truck_set.trucks[2].x - (2.5f + 3.0f), 1e-4f);
    EXPECT_FLOAT_EQ(c.y, before.truck_set.trucks[2].y);
    ASSERT_EQ(s.placed.size(), 2u);
    EXPECT_NEAR(s.placed[1].position.x, c.x, 1e-4f);
    EXPECT_TRUE(case_::case_in_truck(s.placed[1], c));

    // The cases of "b" wait behind the case already waiting, as they stood, without group or selection.
    ASSERT_EQ(s.waiting.size(), 3u);
    EXPECT_EQ(s.waiting[0], before.waiting[0]);
    for (int i = 0; i < 2; ++i) {
        CaseRecord expected = before.placed[1 + i];
        expected.group.reset();
        expected.selected = false;
        EXPECT_EQ(s.waiting[1 + i], expected) << i;
    }

    // The bars of "b" are gone; those of "c" follow their truck to index 1.
    EXPECT_EQ(s.bars, (std::vector<case_::LoadBar>{{0, 0, 3}, {1, 2, 5}, {1, 3, 6}}));
    EXPECT_EQ(s.truck_set.current_truck, 1u);  // still "c"
    EXPECT_EQ(s.truck_set.frame_request, 1u);
    EXPECT_FALSE(s.truck_set.selected_truck);
    EXPECT_TRUE(s.selected_bars.empty());
    EXPECT_TRUE(case_::selected_case_indices(s.placed).empty());
    EXPECT_FALSE(s.open_group);  // no case of the group is left placed
}

TEST(RemoveTruckFromScene, WithoutKeepingCasesDropsThem) {
    MiddleTruckFixture f;
    f.scene.placed[3].group = 7;  // a case of the open group stays placed in "c"
    const CaseScene before = f.scene;
    truck_delete::remove_truck_from_scene(f.scene, 1, false);
    ASSERT_EQ(f.scene.placed.size(), 2u);
    EXPECT_EQ(f.scene.waiting, before.waiting);
    EXPECT_EQ(f.scene.open_group, 7u);
}

TEST(RemoveTruckFromScene, TheCurrentTruckStaysTheSameTruckOrTheNearestLeft) {
    struct Row {
        std::uint64_t current;
        std::uint64_t removed;
        std::uint64_t expected;
    };
    const std::vector<Row> rows = {{2, 0, 1}, {2, 1, 1}, {2, 2, 1}, {1, 1, 1}, {0, 1, 0}, {0, 0, 0}, {1, 2, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "current " << row.current << ", removed " << row.removed);
        CaseScene scene = three_trucks();
        scene.truck_set.current_truck = row.current;
        truck_delete::remove_truck_from_scene(scene, row.removed, true);
        EXPECT_EQ(scene.truck_set.current_truck, row.expected);
        EXPECT_EQ(scene.truck_set.frame_request, row.expected);
    }
}

// A stored pack's content laid out in its own row, as the program keeps it.
case_::PackContent arranged(const case_::PackContent& content) {
    CaseScene scene = document_store::snapshot_to_scene(content);
    truck::rearrange_all_trucks(scene);
    return document_store::scene_to_snapshot(scene);
}

// Pack mode: pack 1 is live with "a", "b", "c"; pack 2 holds "b" first, then
// "a", with a grouped case and a bar in "b" and a bar in "a"; pack 3 has no
// "b". Truck "b" leaves packs 1 and 2, its cases wait in their own pack, and
// pack 3 stays as it was; undo puts all of it back.
TEST(DeleteTruckNow, PackModeRemovesTheTruckFromEveryPackByIdentity) {
    CaseScene scene = with_packs(three_trucks(), {{"b", "a"}, {"a", "c"}});
    scene.pack_mode = true;
    scene.placed = {cube_in(scene, 0), cube_in(scene, 1)};
    scene.bars = {{1, 0, 2}, {2, 0, 2}};
    case_::PackContent& second = scene.packs[1].content;
    second = arranged(second);
    CaseRecord stored_case =
        test_scene::grouped(box(0.5f, 0.5f, 0.5f, second.trucks[0].x, second.trucks[0].y, 0.0f), 3);
    stored_case.rotation = test_scene::turn_z(2);
    second.placed = {stored_case};
    second.bars = {{0, 0, 2}, {1, 1, 3}};
    scene.packs[2].content = arranged(scene.packs[2].content);
    scene.packs[2].content.waiting = {cube_in(scene, 0)};
    const auto original = packs::all_packs(scene);
    const TruckRecord a_in_second = second.trucks[1];

    truck_delete::DeleteTruckUi ui;
    history::History hist;
    truck_delete::request_delete_truck(ui, scene, 1, hist);
    ASSERT_EQ(ui.pending_delete, 1u);
    ui.pending_delete.reset();
    truck_delete::delete_truck_now(ui, scene, 1, hist);
    EXPECT_FALSE(ui.error);

    // The live pack.
    ASSERT_EQ(scene.truck_set.trucks.size(), 2u);
    EXPECT_EQ(scene.truck_set.trucks[1].identity, "c");
    EXPECT_EQ(scene.placed.size(), 1u);
    ASSERT_EQ(scene.waiting.size(), 1u);
    EXPECT_EQ(scene.waiting[0].position, original[0].content.placed[1].position);
    EXPECT_EQ(scene.bars, (std::vector<case_::LoadBar>{{1, 0, 2}}));

    // Pack 2: "a" is its only truck and stays where it stood; its bar follows it.
    const case_::PackContent& p2 = scene.packs[1].content;
    ASSERT_EQ(p2.trucks.size(), 1u);
    EXPECT_EQ(p2.trucks[0].identity, "a");
    EXPECT_EQ(p2.bars, (std::vector<case_::LoadBar>{{0, 1, 3}}));
    EXPECT_TRUE(p2.placed.empty());
    ASSERT_EQ(p2.waiting.size(), 1u);
    CaseRecord expected = stored_case;
    expected.group.reset();
    EXPECT_EQ(p2.waiting[0], expected);  // position, rotation and tipped kept
    EXPECT_EQ(p2.trucks[0], a_in_second);

    // Pack 3 never had "b": nothing left it and nothing was carried over.
    EXPECT_EQ(scene.packs[2], original[2]);
    EXPECT_EQ(scene.packs[0].content, document_store::scene_to_snapshot(scene));

    ASSERT_EQ(hist.undo.size(), 1u);
    EXPECT_EQ(hist.undo.back().label, "Delete truck");
    EXPECT_FALSE(hist.pending);
    history::undo(hist, scene);
    EXPECT_EQ(packs::all_packs(scene), original);
    EXPECT_TRUE(scene.pack_mode);
}

TEST(DeleteTruckNow, PackModeWithTheImplicitSinglePack) {
    CaseScene scene = three_trucks();
    scene.pack_mode = true;
    scene.placed = {cube_in(scene, 2)};
    truck_delete::DeleteTruckUi ui;
    history::History hist;
    truck_delete::delete_truck_now(ui, scene, 2, hist);
    EXPECT_EQ(scene.truck_set.trucks.size(), 2u);
    EXPECT_EQ(scene.waiting.size(), 1u);
    EXPECT_EQ(packs::pack_names(scene.packs), (std::vector<std::string_view>{"Pack 1"}));
    ASSERT_EQ(hist.undo.size(), 1u);
    EXPECT_EQ(hist.undo.back().label, "Delete truck");
}

// Plan mode: the truck and its three cubes leave this plan only; the commit
// takes three cubes off every other pack, waiting ones first.
TEST(DeleteTruckNow, PlanModeDeletesTheCasesFromTheSharedInventory) {
    CaseScene scene = with_packs(three_trucks(), {{"a", "b"}, {"a"}});
    scene.placed = {cube_in(scene, 1, -2.0f), cube_in(scene, 1), cube_in(scene, 1, 2.0f), crate_in(scene, 0)};
    scene.bars = {{1, 0, 4}};
    case_::PackContent& second = scene.packs[1].content;
    second.waiting = {cube_in(scene, 0), crate_in(scene, 0), cube_in(scene, 0)};
    second.placed = {cube_in(scene, 1, -1.0f), cube_in(scene, 1, 1.0f), crate_in(scene, 1)};
    scene.packs[2].content.waiting = {crate_in(scene, 0)};
    const auto original = packs::all_packs(scene);

    truck_delete::DeleteTruckUi ui;
    history::History hist;
    truck_delete::delete_truck_now(ui, scene, 1, hist);

    EXPECT_EQ(scene.truck_set.trucks.size(), 2u);
    ASSERT_EQ(scene.placed.size(), 1u);
    EXPECT_EQ(scene.placed[0].width, 0.8f);
    EXPECT_TRUE(scene.waiting.empty());
    EXPECT_TRUE(scene.bars.empty());

    const case_::PackContent& p2 = scene.packs[1].content;
    EXPECT_EQ(p2.trucks, original[1].content.trucks);  // Plan mode leaves the other packs' trucks
    EXPECT_EQ(p2.waiting, (std::vector<CaseRecord>{original[1].content.waiting[1]}));
    EXPECT_EQ(p2.placed, (std::vector<CaseRecord>{original[1].content.placed[1], original[1].content.placed[2]}));
    EXPECT_EQ(scene.packs[2], original[2]);  // no cube there: unchanged

    ASSERT_EQ(hist.undo.size(), 1u);
    EXPECT_EQ(hist.undo.back().label, "Delete truck");
    history::undo(hist, scene);
    EXPECT_EQ(packs::all_packs(scene), original);
    EXPECT_EQ(scene.truck_set.frame_request, scene.truck_set.current_truck);
}

// A confirmation that comes after the situation changed is refused.
TEST(DeleteTruckNow, TestsTheBlockerAgainAtTheMomentOfDeleting) {
    CaseScene scene = with_packs(three_trucks(), {{"a", "b"}});
    scene.pack_mode = true;
    scene.placed = {cube_in(scene, 1)};
    truck_delete::DeleteTruckUi ui;
    history::History hist;
    truck_delete::request_delete_truck(ui, scene, 1, hist);
    ASSERT_EQ(ui.pending_delete, 1u);
    ui.pending_delete.reset();

    scene.packs[1].content.trucks.erase(scene.packs[1].content.trucks.begin());  // pack 2 keeps only "b"
    const CaseScene before = scene;
    truck_delete::delete_truck_now(ui, scene, 1, hist);
    EXPECT_EQ(ui.error, kLast);
    EXPECT_EQ(scene, before);

    ui.error.reset();
    truck_delete::delete_truck_now(ui, scene, 7, hist);
    EXPECT_EQ(ui.error, kGone);
    EXPECT_EQ(scene, before);
    EXPECT_TRUE(hist.undo.empty());
}

}  // namespace truck_delete_test
