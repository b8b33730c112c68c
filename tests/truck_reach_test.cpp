// A truck that New truck adds or the size editor resizes, near the edge of
// the reach a project file holds, through the real main pass: the change is
// either refused with nothing changed, or every truck's whole inner space
// stays within the reach, so that cases in its far corners save and read
// back.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "document_store_support.hpp"
#include "engine/gui.hpp"
#include "engine/ui_memory.hpp"
#include "kit/status.hpp"
#include "model/case_records.hpp"
#include "model/truck_limits.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/queued_events.hpp"
#include "support/scene_builders.hpp"

namespace truck_reach_test {

using case_::CaseScene;
using case_::TruckRecord;
using case_::TruckSize;
using engine::Key;
using harness::Harness;

constexpr float kReach = 10000.0f;
constexpr const char* kNoRoomForTruck =
    "New truck: No room for another truck: trucks must stand within 10 km of the origin.";
constexpr const char* kNoRoomForSize = "No room for this size: trucks must stand within 10 km of the origin.";

CaseScene& scene(Harness& h) { return h.res<CaseScene>(); }

// Every wall, the floor and the roof within the reach on each axis.
bool inner_space_within_reach(const TruckRecord& t) {
    return std::fabs(t.x) + t.width / 2.0f <= kReach && t.y + t.length / 2.0f <= kReach &&
           t.y - t.length / 2.0f >= -kReach && std::fabs(t.z) <= kReach && t.z + t.height <= kReach;
}

TruckRecord truck_of(const char* identity, const TruckSize& size, float x, float y, float z) {
    TruckRecord t = docstore_test::truck(identity, identity, x, size.width, size.length, size.height);
    t.y = y;
    t.z = z;
    return t;
}

// Each truck's name, floor centre and height, and size, to compare rows by.
std::string row_text(const std::vector<TruckRecord>& trucks) {
    std::string out;
    for (const TruckRecord& t : trucks)
        out += t.name + " at " + std::to_string(t.x) + " " + std::to_string(t.y) + " " + std::to_string(t.z) + ", " +
               std::to_string(t.width) + " x " + std::to_string(t.length) + " x " + std::to_string(t.height) + "; ";
    return out;
}

// Writes a project of one pack holding `trucks` and opens it.
std::filesystem::path open_trucks(Harness& h, const std::vector<TruckRecord>& trucks) {
    std::filesystem::path path = h.scratch() / "edge.pack";
    std::vector<case_::PackRecord> packs(1);
    packs[0].name = "Pack 1";
    packs[0].content.trucks = trucks;
    EXPECT_EQ(docstore_test::write_new_file(path, packs), std::nullopt);
    documents::request_action(h.res<documents::Documents>(), scene(h), documents::OpenPath{path});
    h.step(2);
    EXPECT_EQ(row_text(scene(h).truck_set.trucks), row_text(trucks)) << "the file opens as written";
    return path;
}

// Two 5 cm cases in opposite corners of truck `t`, one against its +X wall,
// its end wall and its roof, the other against its -X wall, its doors and its
// floor; then Ctrl+S, and the file read back as Open reads it holds the
// trucks and the cases as they stand.
void save_cases_in_the_far_corners(Harness& h, const std::filesystem::path& path, std::size_t t) {
    const TruckRecord truck = scene(h).truck_set.trucks[t];
    const float half = 0.025f;
    scene(h).placed = {test_scene::box(0.05f, 0.05f, 0.05f, truck.x + truck.width / 2.0f - half,
                                       truck.y + truck.length / 2.0f - half, truck.z + truck.height - 0.05f),
                       test_scene::box(0.05f, 0.05f, 0.05f, truck.x - truck.width / 2.0f + half,
                                       truck.y - truck.length / 2.0f + half, truck.z)};
    h.step();
    harness::with_ctrl(h, Key::S);
    h.step();
    EXPECT_EQ(h.res<documents::Documents>().error, std::nullopt);
    const auto read = document_store::read_project(path);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read.value().size(), 1u);
    EXPECT_EQ(read.value()[0].content.trucks, scene(h).truck_set.trucks);
    EXPECT_EQ(read.value()[0].content.placed, scene(h).placed);
}

std::string status_text(Harness& h) {
    const auto* line = status::current_status_line(h.res<engine::GuiState>());
    return line ? line->title + ": " + line->message : std::string("(none)");
}

// ---------------------------------------------------------------------------
// New truck

// Where the trucks of the file stand, for a current truck of `size`, and
// whether one more of that size has room.
struct NewTruckRow {
    const char* what;
    std::vector<TruckRecord> (*trucks)(const TruckSize& size);
    bool room;
};

// The Luton van first, a truck of `size` beside it with its doors at
// `doors`, the end walls in line.
std::vector<TruckRecord> behind_a_van(const TruckSize& size, float doors) {
    const TruckSize van = case_::kTruckPresets[6].size;
    const float end_wall = doors + size.length;
    return {truck_of("van", van, 0.0f, end_wall - van.length / 2.0f, 0.0f),
            truck_of("long", size, van.width / 2.0f + 3.0f + size.width / 2.0f, end_wall - size.length / 2.0f, 0.0f)};
}

// The new truck stands beside the first, 3 m from it: with the first truck
// 1.25 widths and 3 m short of the reach, the new one's centre is within
// it and its far wall a quarter width past it. Along Y and Z the new truck
// has the end wall and the floor of the first (and the doors of the
// current one, which it copies).
const NewTruckRow kNewTruckRows[] = {
    {"along +X, the new truck's centre within the reach and its far wall past it",
     [](const TruckSize& s) { return std::vector{truck_of("first", s, kReach - 3.0f - 1.25f * s.width, 0.0f, 0.0f)}; },
     false},
    {"along +X, its far wall 0.25 m short of the reach",
     [](const TruckSize& s) {
         return std::vector{truck_of("first", s, kReach - 0.25f - 3.0f - 1.5f * s.width, 0.0f, 0.0f)};
     },
     true},
    {"along +Y, the first truck's end wall 0.5 m past the reach",
     [](const TruckSize& s) { return std::vector{truck_of("first", s, 0.0f, kReach + 0.5f - s.length / 2.0f, 0.0f)}; },
     false},
    {"along +Y, its end wall 0.25 m short of the reach",
     [](const TruckSize& s) { return std::vector{truck_of("first", s, 0.0f, kReach - 0.25f - s.length / 2.0f, 0.0f)}; },
     true},
    {"along -Y, the current truck's doors 0.5 m past the reach",
     [](const TruckSize& s) { return behind_a_van(s, -kReach - 0.5f); }, false},
    {"along -Y, its doors 0.25 m short of the reach",
     [](const TruckSize& s) { return behind_a_van(s, -kReach + 0.25f); }, true},
    {"along +Z, the first truck's roof 0.25 m past the reach",
     [](const TruckSize& s) { return std::vector{truck_of("first", s, 0.0f, 0.0f, kReach + 0.25f - s.height)}; },
     false},
    {"along +Z, its roof 0.25 m short of the reach",
     [](const TruckSize& s) { return std::vector{truck_of("first", s, 0.0f, 0.0f, kReach - 0.25f - s.height)}; }, true},
};

TEST(TruckReach, NewTruckOfEachPresetNearTheReachIsRefusedOrStandsWithinIt) {
    for (const case_::TruckPreset& preset : case_::kTruckPresets) {
        for (const NewTruckRow& row : kNewTruckRows) {
            SCOPED_TRACE(std::string(preset.name) + ", " + row.what);
            Harness h;
            h.step(2);
            const std::vector<TruckRecord> trucks = row.trucks(preset.size);
            const std::filesystem::path path = open_trucks(h, trucks);
            scene(h).truck_set.current_truck = trucks.size() - 1;
            h.step();
            const CaseScene before = scene(h);
            const std::size_t entries = h.res<history::History>().undo.size();

            harness::deliver(h, harness::chord({Key::LeftCtrl, Key::LeftShift}, Key::N), {});

            // Taken or refused, the truck it adds or the file it leaves can
            // be saved with cases at the far walls.
            const bool added = scene(h).truck_set.trucks.size() == trucks.size() + 1;
            EXPECT_EQ(added, row.room) << row_text(scene(h).truck_set.trucks);
            if (!added) {
                EXPECT_TRUE(scene(h) == before) << "nothing changed";
                EXPECT_EQ(h.res<history::History>().undo.size(), entries);
                EXPECT_EQ(status_text(h), kNoRoomForTruck);
                continue;
            }
            const std::vector<TruckRecord> kept(scene(h).truck_set.trucks.begin(), scene(h).truck_set.trucks.end() - 1);
            EXPECT_EQ(row_text(kept), row_text(trucks)) << "the file's trucks stay as it has them";
            for (const TruckRecord& t : scene(h).truck_set.trucks)
                EXPECT_TRUE(inner_space_within_reach(t)) << t.name << " at " << t.x << ", " << t.y << ", " << t.z;
            save_cases_in_the_far_corners(h, path, trucks.size());
        }
    }
}

// ---------------------------------------------------------------------------
// Resizing

// A size typed into the Selected truck pane for truck `truck` of the file's
// row, and whether the truck has room for it. The Width grows toward +X,
// the Length toward the doors (-Y), the Height toward the roof.
struct ResizeRow {
    const char* what;
    std::vector<TruckRecord> trucks;
    std::size_t truck;
    const char* field;
    const char* typed;
    bool room;
};

constexpr TruckSize kMega = case_::kDefaultTruckSize;  // 2.472 x 13.58 x 2.936

// Megacubes: one alone, or two in a row (the second 5.472 m right of the first).
std::vector<TruckRecord> alone(float x, float y, float z) { return {truck_of("only", kMega, x, y, z)}; }
std::vector<TruckRecord> in_a_row(float x, float y, float z) {
    return {truck_of("first", kMega, x, y, z), truck_of("last", kMega, x + kMega.width + 3.0f, y, z)};
}

const ResizeRow kResizeRows[] = {
    // +X wall at 9,999.236 m; wider by 2.528 m it would stand at 10,001.764 m.
    {"the only truck 5 m wide", alone(9998.0f, 0.0f, 0.0f), 0, "Width", "5", false},
    {"the only truck 3 m wide", alone(9998.0f, 0.0f, 0.0f), 0, "Width", "3", true},
    // Doors at -9,996.79 m; 20 m long they would stand at -10,003.21 m.
    {"the only truck 20 m long", alone(0.0f, -9990.0f, 0.0f), 0, "Length", "20", false},
    {"the only truck 15 m long", alone(0.0f, -9990.0f, 0.0f), 0, "Length", "15", true},
    // Roof at 9,999.936 m; 4 m high it would be at 10,001 m.
    {"the only truck 4 m high", alone(0.0f, 0.0f, 9997.0f), 0, "Height", "4", false},
    {"the only truck 2.95 m high", alone(0.0f, 0.0f, 9997.0f), 0, "Height", "2.95", true},
    // A file's truck with its -X wall at -10,000.736 m: resized, it keeps
    // that wall, so it has no room for any size.
    {"the only truck, its -X wall past the reach, 2.5 m high", alone(-9999.5f, 0.0f, 0.0f), 0, "Height", "2.5", false},
    // The last truck's +X wall at 9,998.708 m.
    {"the last truck 5 m wide", in_a_row(9992.0f, 0.0f, 0.0f), 1, "Width", "5", false},
    {"the last truck 3 m wide", in_a_row(9992.0f, 0.0f, 0.0f), 1, "Width", "3", true},
    {"the last truck 20 m long", in_a_row(0.0f, -9990.0f, 0.0f), 1, "Length", "20", false},
    {"the last truck 15 m long", in_a_row(0.0f, -9990.0f, 0.0f), 1, "Length", "15", true},
    {"the last truck 4 m high", in_a_row(0.0f, 0.0f, 9997.0f), 1, "Height", "4", false},
    {"the last truck 2.95 m high", in_a_row(0.0f, 0.0f, 9997.0f), 1, "Height", "2.95", true},
};

TEST(TruckReach, AResizeNearTheReachIsRefusedOrLeavesEveryTruckWithinIt) {
    for (const ResizeRow& row : kResizeRows) {
        SCOPED_TRACE(row.what);
        Harness h;
        // The pane as tall as the window allows, so that every size field
        // and the refusal under them are on screen.
        h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
        h.step(2);
        const std::filesystem::path path = open_trucks(h, row.trucks);
        scene(h).truck_set.selected_truck = row.truck;
        h.step(2);
        const CaseScene before = scene(h);
        const ImGuiID field =
            harness::id_under("properties_scroll", {"truck_size", static_cast<int>(row.truck), row.field, "##value"});
        const auto at = harness::find_item(h, "properties_scroll", field, 150.0f);
        ASSERT_TRUE(at) << "no " << row.field << " field";

        harness::deliver(h, harness::clicked({at->x, at->y}) + harness::typed(row.typed) + harness::tapped(Key::Enter),
                         {});

        const ImGuiWindow* pane = harness::window_named_like("properties_scroll");
        ASSERT_NE(pane, nullptr);
        const bool refusal_shown =
            harness::drawn_letters(*pane->DrawList).find(harness::without_blanks(kNoRoomForSize)) != std::string::npos;
        const bool taken = scene(h).truck_set.trucks != before.truck_set.trucks;
        EXPECT_EQ(taken, row.room) << row_text(scene(h).truck_set.trucks);
        EXPECT_EQ(refusal_shown, !taken);
        if (!taken) {
            EXPECT_TRUE(scene(h) == before) << "nothing changed";
            continue;
        }
        const auto first = scene(h).truck_set.trucks.begin();
        EXPECT_EQ(row_text({first, first + static_cast<std::ptrdiff_t>(row.truck)}),
                  row_text({row.trucks.begin(), row.trucks.begin() + static_cast<std::ptrdiff_t>(row.truck)}))
            << "the trucks before it stay as the file has them";
        for (const TruckRecord& t : scene(h).truck_set.trucks)
            EXPECT_TRUE(inner_space_within_reach(t)) << t.name << " at " << t.x << ", " << t.y << ", " << t.z;
        save_cases_in_the_far_corners(h, path, row.truck);
    }
}

}  // namespace truck_reach_test

namespace truck_reach_test {

// A Height change of the first truck moves nothing itself; the row moves the
// second truck, which a file left out of it. Where the row's slot has no room
// for that truck, the refusal names it, not the size.
TEST(TruckReach, AResizeRefusedForAnotherTruckNamesThatTruck) {
    const TruckSize wide{5.0f, kMega.length, kMega.height};
    struct Row {
        float first_x;
        const char* refusal;  // none when taken
    };
    // The second truck's slot beside a first truck at 9,993 m: its centre at
    // 9,999.736 m, its far wall 10,002.236 m. Beside one at 9,990 m it is
    // 3 m nearer, and the row moves it by 26.736 m.
    const Row rows[] = {
        {9993.0f, "No room for this size: the row would move Truck 2 more than 10 km from the origin."},
        {9990.0f, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first_x);
        Harness h;
        h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
        h.step(2);
        const std::vector<TruckRecord> trucks = {truck_of("Truck 1", kMega, row.first_x, 0.0f, 0.0f),
                                                 truck_of("Truck 2", wide, 9970.0f, 0.0f, 0.0f)};
        open_trucks(h, trucks);
        scene(h).truck_set.selected_truck = 0;
        h.step(2);
        const CaseScene before = scene(h);
        const ImGuiID field = harness::id_under("properties_scroll", {"truck_size", 0, "Height", "##value"});
        const auto at = harness::find_item(h, "properties_scroll", field, 150.0f);
        ASSERT_TRUE(at) << "no Height field";

        harness::deliver(h, harness::clicked({at->x, at->y}) + harness::typed("2.9") + harness::tapped(Key::Enter), {});

        const ImGuiWindow* pane = harness::window_named_like("properties_scroll");
        ASSERT_NE(pane, nullptr);
        const std::string letters = harness::drawn_letters(*pane->DrawList);
        EXPECT_EQ(letters.find(harness::without_blanks(kNoRoomForSize)), std::string::npos)
            << "the size has room: " << letters;
        if (row.refusal) {
            EXPECT_NE(letters.find(harness::without_blanks(row.refusal)), std::string::npos) << letters;
            EXPECT_TRUE(scene(h) == before) << "nothing changed";
            EXPECT_EQ(scene(h).truck_set.trucks[0].height, kMega.height);
            continue;
        }
        EXPECT_EQ(scene(h).truck_set.trucks[0].height, 2.9f);
        EXPECT_NEAR(scene(h).truck_set.trucks[1].x - 9970.0f, 26.736f, 0.002f);
    }
}

}  // namespace truck_reach_test
