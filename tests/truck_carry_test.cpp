// A loaded truck that the row carries far from the origin, through the real
// main pass: a project file whose first truck stands 1 to 10 km up, down or
// along Y, and whose loaded truck stands out of the row on the ground (in
// its slot along X), holding a lid on a base, a closed group of the same
// two, a stack of three and a case on a deck of two load bars. New truck, a
// resize of the first truck and the deletion of a truck between them each
// carry the loaded truck into the row. After each, every case still rests
// by the program's own rule and by the independent judge, lies in its
// truck, saves and reads back as it stands; and M on a base, a move and
// Enter either are refused or leave what stood on it resting.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "document_store_support.hpp"
#include "engine/gui.hpp"
#include "engine/ui_memory.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "kit/status.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/case_support.hpp"
#include "model/load_bar_rules.hpp"
#include "scene/view.hpp"
#include "support/environment.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/queued_events.hpp"
#include "support/scene_builders.hpp"
#include "support/support_judge.hpp"

namespace truck_carry_test {

using case_::CaseRecord;
using case_::CaseScene;
using case_::TruckRecord;
using engine::Key;
using harness::Harness;

constexpr case_::TruckSize kMega = case_::kDefaultTruckSize;  // 2.472 x 13.58 x 2.936
constexpr float kSlotGap = 2.472f + 3.0f;                     // one Megacube's slot to the next

CaseScene& scene(Harness& h) { return h.res<CaseScene>(); }

TruckRecord megacube(const char* name, float x, float y, float z) {
    TruckRecord t = docstore_test::truck(name, name, x, kMega.width, kMega.length, kMega.height);
    t.y = y;
    t.z = z;
    return t;
}

// A case standing on `below`, at the top the support rule sees.
CaseRecord on(const CaseRecord& below, float w, float d, float h) {
    return test_scene::box(w, d, h, below.position.x, below.position.y,
                           case_support::top_level(case_::case_box(below)));
}

// What the loaded truck holds, which bases carry which cases (by index).
struct Load {
    std::vector<CaseRecord> placed;
    std::vector<case_::LoadBar> bars;
    std::vector<std::uint64_t> bases;  // each carries the case after it, but the last
};

// The load of truck `t` standing at (x, y, z): heights that round apart
// differently at each height, so that a carry by a rounded offset shows.
Load load_of(std::uint64_t t, float x, float y, float z) {
    Load load;
    auto& p = load.placed;
    // A lid on a base.
    p.push_back(test_scene::box(0.6f, 0.6f, 0.9f, x - 0.6f, y + 4.5f, z));
    p.push_back(on(p.back(), 0.5f, 0.5f, 0.4f));
    // A closed group of the same two.
    p.push_back(test_scene::grouped(test_scene::box(0.6f, 0.6f, 0.73f, x + 0.6f, y + 4.5f, z), 7));
    p.push_back(test_scene::grouped(on(p.back(), 0.55f, 0.45f, 0.3f), 7));
    // A stack of three.
    p.push_back(test_scene::box(0.8f, 0.6f, 0.47f, x - 0.6f, y + 2.5f, z));
    p.push_back(on(p.back(), 0.7f, 0.6f, 0.61f));
    p.push_back(on(p.back(), 0.6f, 0.6f, 0.53f));
    // A lid on a base of another height.
    p.push_back(test_scene::box(0.6f, 0.6f, 1.17f, x + 0.6f, y + 2.5f, z));
    p.push_back(on(p.back(), 0.5f, 0.5f, 0.33f));
    load.bases = {0, 2, 4, 5, 7};
    // A case on a deck of two bars near the doors, on track 1.
    load.bars = {{t, 0, 10}, {t, 0, 20}};
    const TruckRecord truck = megacube("loaded", x, y, z);
    const float mid = (load_bar::slot_y(truck, 10) + load_bar::slot_y(truck, 20)) * 0.5f;
    p.push_back(test_scene::box(0.6f, 0.7f, 0.5f, x, mid, load_bar::deck_level(truck, 0)));
    // A case alone on the floor, whose move nothing stops.
    p.push_back(test_scene::box(0.5f, 0.5f, 0.5f, x - 0.6f, y + 0.5f, z));
    load.bases.push_back(p.size() - 1);
    return load;
}

// The rows: where the first truck stands, and the loaded one out of the row:
// on the ground in its slot along X (out of the row in height), or in its
// slot in height (out of the row along Y); or the first on the ground and
// the loaded one, its load laid there, far up, down or along Y.
struct Place {
    std::string what;
    float y = 0.0f, z = 0.0f;            // the first truck's floor
    float load_y = 0.0f, load_z = 0.0f;  // the loaded truck's
};

std::vector<Place> places() {
    std::vector<Place> out;
    for (const float km : {1.0f, 2.0f, 5.0f, 9.993955f})
        for (const float sign : {1.0f, -1.0f})
            out.push_back({fmt::format("the first truck's floor {} m {}", km * 1000.0f, sign > 0 ? "up" : "down"), 0.0f,
                           sign * km * 1000.0f});
    for (const float km : {2.0f, 9.99f})
        for (const float sign : {1.0f, -1.0f})
            out.push_back({fmt::format("the first truck {} m along {}Y", km * 1000.0f, sign > 0 ? "+" : "-"),
                           sign * km * 1000.0f, 0.0f});
    for (const float sign : {1.0f, -1.0f}) {
        out.push_back({fmt::format("the loaded truck's floor 9993.955 m {}", sign > 0 ? "up" : "down"), 0.0f, 0.0f,
                       0.0f, sign * 9993.955f});
        out.push_back(
            {fmt::format("the loaded truck 9990 m along {}Y", sign > 0 ? "+" : "-"), 0.0f, 0.0f, sign * 9990.0f, 0.0f});
    }
    return out;
}

enum class Change { NewTruck, Resize, Delete };
const char* change_name(Change c) {
    switch (c) {
        case Change::NewTruck: return "New truck";
        case Change::Resize: return "a Height of 2.9 m for the first truck";
        case Change::Delete: return "deleting the empty truck before the loaded one";
    }
    return "";
}

// Makes `change` through the main pass as a user would: New truck by its
// shortcut, the first truck's Height typed into its pane, or the second
// truck deleted. False, with a failure, when the Height field is not there.
bool make(Harness& h, Change change) {
    switch (change) {
        case Change::NewTruck: harness::deliver(h, harness::chord({Key::LeftCtrl, Key::LeftShift}, Key::N), {}); break;
        case Change::Resize: {
            scene(h).truck_set.selected_truck = 0;
            h.step(2);
            const ImGuiID field = harness::id_under("properties_scroll", {"truck_size", 0, "Height", "##value"});
            const auto at = harness::find_item(h, "properties_scroll", field, 150.0f);
            if (!at) {
                ADD_FAILURE() << "no Height field";
                return false;
            }
            harness::deliver(h, harness::clicked({at->x, at->y}) + harness::typed("2.9") + harness::tapped(Key::Enter),
                             {});
            break;
        }
        case Change::Delete:
            scene(h).truck_set.selected_truck = 1;
            h.step();
            h.tap(Key::Backspace);
            h.step(2);
            break;
    }
    return true;
}

struct Tally {
    int trials = 0, taken = 0, refused = 0, base_moves = 0, base_moves_taken = 0;
    std::map<std::string, int> move_refusals;  // by status line
};

std::string status_text(Harness& h) {
    const auto* line = status::current_status_line(h.res<engine::GuiState>());
    return line ? line->title + ": " + line->message : std::string("(none)");
}

std::optional<glm::vec2> screen_of(Harness& h, const glm::vec3& p) {
    const auto s = h.on_screen(p);
    const auto& vp = h.res<view::ViewSettings>().viewport;
    if (!s || !vp || s->x < vp->min_x + 4 || s->x > vp->max_x - 4 || s->y < vp->min_y + 4 || s->y > vp->max_y - 4)
        return std::nullopt;
    return s;
}

bool point_at(Harness& h, const glm::vec3& p) {
    const auto to = screen_of(h, p);
    if (!to) return false;
    h.move_pointer(to->x, to->y);
    h.step(2);
    return true;
}

// Each case that rests in `before` rests in `after`, by the program's rule;
// the judge finds no fault in `after`. Empty when both hold.
std::string resting_fault(const CaseScene& before, const CaseScene& after) {
    std::string out;
    for (std::uint64_t i = 0; i < before.placed.size() && i < after.placed.size(); ++i)
        if (case_support::case_rests(before, i) && !case_support::case_rests(after, i))
            out += fmt::format("Case {} no longer rests by the program's rule (z {:.4f}); ", i + 1,
                               after.placed[i].position.z);
    if (const auto fault = support_judge::first_fault(document_store::scene_to_snapshot(after)))
        out += "the judge: " + *fault;
    return out;
}

// M on base `b`, the pointer to the free floor of truck `t`, Enter: refused
// (still moving; Escape leaves the document as it was), or taken with every
// case that rested resting still; then undone.
void move_base(Harness& h, std::uint64_t b, std::uint64_t t, Tally& tally) {
    SCOPED_TRACE(fmt::format("moving Case {}", b + 1));
    // As a click selects it: with the rest of its closed group.
    const auto group = scene(h).placed[b].group;
    for (std::uint64_t i = 0; i < scene(h).placed.size(); ++i)
        scene(h).placed[i].selected = i == b || (group && scene(h).placed[i].group == group);
    scene(h).truck_set.selected_truck.reset();
    h.step();
    const CaseScene before = scene(h);
    const support_judge::Box box = support_judge::world_box(before.placed[b]);
    ASSERT_TRUE(point_at(h, {float((box.lo[0] + box.hi[0]) / 2), float((box.lo[1] + box.hi[1]) / 2),
                             float((box.lo[2] + box.hi[2]) / 2)}))
        << "the base is off screen";
    h.tap(Key::M);
    ASSERT_TRUE(h.res<snapped_move::SnappedMove>().moving) << "no move started";
    const TruckRecord& truck = before.truck_set.trucks[t];
    ASSERT_TRUE(point_at(h, {truck.x, truck.y - 2.0f, truck.z})) << "the floor is off screen";
    h.tap(Key::Enter);
    h.step();
    ++tally.base_moves;
    if (h.res<snapped_move::SnappedMove>().moving) {
        ++tally.move_refusals[status_text(h)];
        h.tap(Key::Escape);
        h.step();
        EXPECT_TRUE(scene(h).placed == before.placed) << "a refused move leaves the cases as they were";
        return;
    }
    ++tally.base_moves_taken;
    EXPECT_EQ(resting_fault(before, scene(h)), "") << "the move was taken";
    harness::with_ctrl(h, Key::Z);
    h.step();
}

void trial(const Place& place, Change change, Tally& tally) {
    SCOPED_TRACE(place.what + ", " + change_name(change));
    ++tally.trials;
    Harness h;
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
    h.step(2);

    // The file: the first truck, for a deletion an empty truck in the slot
    // after it, and the loaded truck in the slot along X that the deletion
    // gives it.
    std::vector<TruckRecord> trucks = {megacube("Truck 1", 0.0f, place.y, place.z)};
    if (change == Change::Delete) trucks.push_back(megacube("Truck 2", kSlotGap, place.y, place.z));
    const std::uint64_t loaded = trucks.size();
    const float x = static_cast<float>(loaded) * kSlotGap;
    trucks.push_back(megacube(loaded == 1 ? "Truck 2" : "Truck 3", x, place.load_y, place.load_z));
    const Load load = load_of(loaded, x, place.load_y, place.load_z);
    std::vector<case_::PackRecord> packs(1);
    packs[0].name = "Pack 1";
    packs[0].content.trucks = trucks;
    packs[0].content.placed = load.placed;
    packs[0].content.bars = load.bars;
    const std::filesystem::path path = h.scratch() / "far.pack";
    ASSERT_EQ(docstore_test::write_new_file(path, packs), std::nullopt);
    documents::request_action(h.res<documents::Documents>(), scene(h), documents::OpenPath{path});
    h.step(2);
    ASSERT_EQ(scene(h).placed, load.placed) << "the file opens as written";
    ASSERT_EQ(support_judge::first_fault(document_store::scene_to_snapshot(scene(h))), std::nullopt);
    for (std::uint64_t i = 0; i < load.placed.size(); ++i)
        ASSERT_TRUE(case_support::case_rests(scene(h), i)) << "Case " << i + 1 << " rests in the file";
    const CaseScene before = scene(h);

    if (!make(h, change)) return;

    // The loaded truck's index after the change, and whether it was taken.
    std::uint64_t t = loaded;
    bool taken = false;
    switch (change) {
        case Change::NewTruck: taken = scene(h).truck_set.trucks.size() == trucks.size() + 1; break;
        case Change::Resize: taken = scene(h).truck_set.trucks[0].height != kMega.height; break;
        case Change::Delete:
            taken = scene(h).truck_set.trucks.size() == trucks.size() - 1;
            if (taken) t = loaded - 1;
            break;
    }
    // The row can carry this load, so the change is taken.
    EXPECT_TRUE(taken) << "refused: " << status_text(h);
    if (!taken) {
        ++tally.refused;
        EXPECT_TRUE(scene(h).placed == before.placed && scene(h).truck_set.trucks == before.truck_set.trucks)
            << "a refused change leaves everything as it was";
        return;
    }
    ++tally.taken;
    const TruckRecord& carried = scene(h).truck_set.trucks[t];
    ASSERT_EQ(carried.z, scene(h).truck_set.trucks[0].z) << "the loaded truck stands in the row";
    ASSERT_EQ(carried.y, scene(h).truck_set.trucks[0].y);
    EXPECT_EQ(resting_fault(before, scene(h)), "");
    for (std::uint64_t i = 0; i < scene(h).placed.size(); ++i)
        EXPECT_TRUE(case_::case_in_truck(scene(h).placed[i], carried)) << "Case " << i + 1 << " in its truck";

    harness::with_ctrl(h, Key::S);
    h.step();
    EXPECT_EQ(h.res<documents::Documents>().error, std::nullopt);
    const auto read = document_store::read_project(path);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read.value().size(), 1u);
    EXPECT_EQ(read.value()[0].content.trucks, scene(h).truck_set.trucks);
    EXPECT_EQ(read.value()[0].content.placed, scene(h).placed);
    EXPECT_EQ(read.value()[0].content.bars, scene(h).bars);

    scene(h).truck_set.frame_request = t;
    h.step_until_idle();
    for (const std::uint64_t b : load.bases) move_base(h, b, t, tally);
}

TEST(TruckCarry, ALoadedTruckTheRowCarriesFarFromTheOriginKeepsEveryCaseResting) {
    Tally tally;
    for (const Place& place : places())
        for (const Change change : {Change::NewTruck, Change::Resize, Change::Delete}) trial(place, change, tally);
    std::cout << tally.trials << " changes tried (" << places().size() << " places x 3), " << tally.taken << " taken, "
              << tally.refused << " refused; " << tally.base_moves << " base moves, " << tally.base_moves_taken
              << " taken\n";
    for (const auto& [why, count] : tally.move_refusals) std::cout << "  " << count << " refused: " << why << "\n";
}

// ---------------------------------------------------------------------------
// Random loads and places

// A random load in the loaded truck at (x, y, z): in each cell of a grid a
// base and up to two cases stacked on it, off centre, some as closed groups;
// some rows bridged by a lid over two bases; sometimes a case on a deck of
// two bars near the doors. Levels as the program puts them where the truck
// stands.
Load random_load(std::mt19937_64& rng, std::uint64_t t, float x, float y, float z) {
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto chance = [&](double p) { return uni(0.0, 1.0) < p; };
    Load load;
    auto& p = load.placed;
    std::uint64_t group = 1;
    auto size = [&](double lo, double hi) { return static_cast<float>(std::round(uni(lo, hi) * 1000.0) / 1000.0); };
    for (float row = -4.0f; row <= 5.6f; row += 1.2f) {
        if (chance(0.25)) {
            // A lid over two bases of one height, across the row.
            const float h = size(0.3, 1.0);
            p.push_back(test_scene::box(0.6f, 0.6f, h, x - 0.6f, y + row, z));
            p.push_back(test_scene::box(0.6f, 0.6f, h, x + 0.6f, y + row, z));
            p.push_back(on(p.back(), 1.0f, size(0.3, 0.6), size(0.2, 0.6)));
            p.back().position.x = x;
            continue;
        }
        for (const float side : {-0.6f, 0.6f}) {
            if (chance(0.15)) continue;
            const std::optional<std::uint64_t> id =
                chance(0.3) ? std::optional<std::uint64_t>(group++) : std::optional<std::uint64_t>();
            p.push_back(test_scene::box(size(0.4, 0.8), size(0.4, 0.8), size(0.3, 1.0), x + side, y + row, z));
            p.back().group = id;
            for (int n = static_cast<int>(uni(0.0, 3.0)); n > 0; --n) {
                const CaseRecord below = p.back();
                CaseRecord up = on(below, size(0.3, 0.8), size(0.3, 0.8), size(0.2, 0.6));
                // Off centre, its centre well on the top below.
                up.position.x = below.position.x + static_cast<float>(uni(-0.1, 0.1));
                up.position.y = below.position.y + static_cast<float>(uni(-0.1, 0.1));
                up.group = id;
                p.push_back(up);
            }
        }
    }
    if (chance(0.5)) {
        load.bars = {{t, 0, 10}, {t, 0, 20}};
        const TruckRecord truck = megacube("loaded", x, y, z);
        const float mid = (load_bar::slot_y(truck, 10) + load_bar::slot_y(truck, 20)) * 0.5f;
        p.push_back(test_scene::box(size(0.4, 2.0), 0.7f, size(0.3, 0.8), x, mid, load_bar::deck_level(truck, 0)));
    }
    return load;
}

TEST(TruckCarry, RandomLoadsCarriedBetweenRandomPlacesStillRestOrTheChangeIsRefused) {
    const std::uint64_t seed = harness::from_environment("HAULVANE_CARRY_SEED").value_or(6601);
    const std::uint64_t count =
        harness::from_environment("HAULVANE_CARRY_TRIALS").value_or(harness::kSanitized ? 20 : 100);
    Harness h;
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
    h.step(2);
    std::map<std::string, int> tried, refusals;
    int taken = 0, cases = 0, thrown = 0;
    for (std::uint64_t trial = 0; trial < count; ++trial) {
        std::mt19937_64 rng(seed * 1000003u + trial);
        auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        // Far up, down or along Y, the first truck, the loaded one, or both.
        auto far = [&]() { return static_cast<float>(uni(-9990.0, 9990.0)); };
        const int mode = static_cast<int>(uni(0.0, 3.0));
        const bool along_y = uni(0.0, 1.0) < 0.3;
        float fy = 0.0f, fz = 0.0f, ly = 0.0f, lz = 0.0f;
        (mode == 1 ? (along_y ? ly : lz) : (along_y ? fy : fz)) = far();
        if (mode == 2) (along_y ? ly : lz) = far();
        const Change change = static_cast<Change>(static_cast<int>(uni(0.0, 3.0)));
        const std::string what = fmt::format("seed {} trial {}: first truck at y {} z {}, loaded at y {} z {}, {}",
                                             seed, trial, fy, fz, ly, lz, change_name(change));
        SCOPED_TRACE(what);

        std::vector<TruckRecord> trucks = {megacube("Truck 1", 0.0f, fy, fz)};
        if (change == Change::Delete) trucks.push_back(megacube("Truck 2", kSlotGap, fy, fz));
        const std::uint64_t loaded = trucks.size();
        const float x = static_cast<float>(loaded) * kSlotGap;
        trucks.push_back(megacube(loaded == 1 ? "Truck 2" : "Truck 3", x, ly, lz));
        const Load load = random_load(rng, loaded, x, ly, lz);
        std::vector<case_::PackRecord> packs(1);
        packs[0].name = "Pack 1";
        packs[0].content = {trucks, load.placed, {}, load.bars};
        const std::filesystem::path path = h.scratch() / fmt::format("random-{}.pack", trial);
        ASSERT_EQ(docstore_test::write_new_file(path, packs), std::nullopt);
        documents::request_action(h.res<documents::Documents>(), scene(h), documents::OpenPath{path});
        h.step(2);
        ASSERT_EQ(scene(h).placed, load.placed) << "the file opens as written";
        bool sound = !support_judge::first_fault(document_store::scene_to_snapshot(scene(h)));
        for (std::uint64_t i = 0; i < load.placed.size() && sound; ++i) sound = case_support::case_rests(scene(h), i);
        if (!sound) {
            ++thrown;
            continue;
        }
        ++tried[change_name(change)];
        cases += static_cast<int>(load.placed.size());
        const CaseScene before = scene(h);
        if (!make(h, change)) return;
        const bool changed =
            !(scene(h).placed == before.placed && scene(h).truck_set.trucks == before.truck_set.trucks);
        if (!changed) {
            // Refused: the status line or the pane says why.
            const ImGuiWindow* pane = harness::window_named_like("properties_scroll");
            const std::string why =
                change == Change::Resize && pane ? harness::drawn_letters(*pane->DrawList) : status_text(h);
            ++refusals[change_name(change) + std::string(": ") +
                       (why.find("without support") != std::string::npos ||
                                why.find("withoutsupport") != std::string::npos
                            ? "a case would lose its support"
                            : why)];
            continue;
        }
        ++taken;
        std::uint64_t t = loaded;
        if (change == Change::Delete) t = loaded - 1;
        const std::string fault = resting_fault(before, scene(h));
        EXPECT_EQ(fault, "");
        for (std::uint64_t i = 0; i < scene(h).placed.size(); ++i)
            EXPECT_TRUE(case_::case_in_truck(scene(h).placed[i], scene(h).truck_set.trucks[t]))
                << "Case " << i + 1 << " in its truck";
        harness::with_ctrl(h, Key::S);
        h.step();
        ASSERT_EQ(h.res<documents::Documents>().error, std::nullopt);
        const auto read = document_store::read_project(path);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value()[0].content.placed, scene(h).placed);
        EXPECT_EQ(read.value()[0].content.trucks, scene(h).truck_set.trucks);
        if (!fault.empty()) break;
    }
    std::cout << "seed " << seed << ": " << count << " random loads, " << thrown << " thrown away, " << cases
              << " cases; " << taken << " changes taken";
    for (const auto& [what, n] : tried) std::cout << "; " << n << " " << what;
    std::cout << "\n";
    for (const auto& [why, n] : refusals) std::cout << "  " << n << " refused: " << why << "\n";
}

// Far from the origin a float step is wider than the support tolerance, and
// a contact allows for it: a lid on two ledges 9 mm wide rests 9,990 m along
// Y. Carried to the origin it would not, so New truck is refused with the
// reason on the status line, and nothing changes.
TEST(TruckCarry, NewTruckThatWouldCarryALidOffItsLedgesIsRefusedWithTheReason) {
    Harness h;
    h.step(2);
    const CaseScene bridge = test_scene::bridge_on_ledges();
    std::vector<case_::PackRecord> packs(1);
    packs[0].name = "Pack 1";
    packs[0].content.trucks = bridge.truck_set.trucks;
    packs[0].content.placed = bridge.placed;
    const std::filesystem::path path = h.scratch() / "far.pack";
    ASSERT_EQ(docstore_test::write_new_file(path, packs), std::nullopt);
    documents::request_action(h.res<documents::Documents>(), scene(h), documents::OpenPath{path});
    h.step(2);
    ASSERT_EQ(scene(h).placed, bridge.placed);
    ASSERT_TRUE(case_support::case_rests(scene(h), 2)) << "the lid rests where the file has it";
    const CaseScene before = scene(h);
    const std::size_t entries = h.res<history::History>().undo.size();

    harness::deliver(h, harness::chord({Key::LeftCtrl, Key::LeftShift}, Key::N), {});

    EXPECT_TRUE(scene(h) == before) << "nothing changed";
    EXPECT_EQ(h.res<history::History>().undo.size(), entries);
    EXPECT_EQ(status_text(h),
              "New truck: Moving Truck 2 into its place in the row would leave Case 3 without support.");
}

}  // namespace truck_carry_test
