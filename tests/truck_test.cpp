// The truck row, the current truck, floor picking, clamping into a truck and
// the size editor (run in a bare headless ImGui context).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include "support/painted_text.hpp"

#include "engine/gui.hpp"
#include "model/case_limits.hpp"
#include "model/case_records.hpp"
#include "model/case_support.hpp"
#include "model/truck.hpp"
#include "model/truck_limits.hpp"
#include "support/scene_builders.hpp"
#include "ui/truck_ui.hpp"

namespace truck_test {

using case_::CaseScene;
using case_::TruckRecord;
using test_scene::box;
using test_scene::bridge_on_ledges;
using test_scene::down_at;

glm::vec3 where(const TruckRecord& t) { return {t.x, t.y, t.z}; }

void expect_vec_near(const glm::vec3& actual, const glm::vec3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// ---------------------------------------------------------------------------
// The row

TEST(ArrangeTrucks, PutsEachTruckBesideThePreviousWithEndWallsInLine) {
    CaseScene scene = case_::default_scene();
    scene.truck_set.trucks.push_back(test_scene::truck(-20, 7, 1, 2.5f, 8.0f, 2.45f));
    scene.truck_set.trucks.push_back(test_scene::truck(0, 0, 0, 2.2f, 6.3f, 2.25f));
    truck::rearrange_all_trucks(scene);
    const auto& trucks = scene.truck_set.trucks;
    EXPECT_EQ(where(trucks[0]), glm::vec3(0.0f)) << "truck 0 stays";
    expect_vec_near(where(trucks[1]), {1.236f + 3.0f + 1.25f, 6.79f - 4.0f, 0.0f}, "truck 1");  // (5.486, 2.79, 0)
    expect_vec_near(where(trucks[2]), {6.736f + 3.0f + 1.1f, 6.79f - 3.15f, 0.0f}, "truck 2");
}

TEST(ArrangeTrucks, FollowsTruckZeroAndKeepsTrucksAlreadyInTheirSlot) {
    CaseScene scene = case_::default_scene();
    scene.truck_set.trucks[0] = test_scene::truck(10, -2, 0.5f, 2.0f, 10.0f, 2.5f);
    // 0.000008 m off its slot on every axis: close enough to stay exactly put.
    const glm::vec3 near_slot(10.0f + 1.0f + 3.0f + 1.25f + 0.000008f, 3.0f - 4.0f - 0.000008f, 0.5f + 0.000008f);
    scene.truck_set.trucks.push_back(test_scene::truck(near_slot.x, near_slot.y, near_slot.z, 2.5f, 8.0f, 2.45f));
    truck::rearrange_all_trucks(scene);
    EXPECT_EQ(where(scene.truck_set.trucks[0]), glm::vec3(10, -2, 0.5f));
    EXPECT_EQ(where(scene.truck_set.trucks[1]), near_slot);

    scene.truck_set.trucks[1].x += 0.00002f;  // now beyond the tolerance on one axis: moves on all three
    truck::rearrange_all_trucks(scene);
    expect_vec_near(where(scene.truck_set.trucks[1]), {15.25f, -1.0f, 0.5f}, "moved back");
    EXPECT_NE(where(scene.truck_set.trucks[1]), near_slot);

    // Far from the origin, truck 0's walls worked out and back again can
    // round to a neighbouring float: it stays exactly where it stands all the
    // same, and so does the case it holds.
    CaseScene far = case_::default_scene();
    far.truck_set.trucks[0] = test_scene::truck(-8191.0f, 8186.00049f, 0.0f, 2.472f, 13.58f, 2.936f);
    far.truck_set.trucks.push_back(test_scene::truck(0, 0, 0, 2.5f, 8.0f, 2.45f));
    far.placed = {box(0.6f, 0.6f, 0.6f, -8191.0f, 8186.0f, 0.0f)};
    ASSERT_TRUE(truck::rearrange_all_trucks(far));
    EXPECT_EQ(where(far.truck_set.trucks[0]), glm::vec3(-8191.0f, 8186.00049f, 0.0f));
    EXPECT_EQ(far.placed[0].position, glm::vec3(-8191.0f, 8186.0f, 0.0f));
}

TEST(ArrangeTrucks, CasesFollowTheirTruckWhenTheMiddleTruckIsDeleted) {
    CaseScene scene = case_::default_scene();
    scene.truck_set.trucks.push_back(test_scene::truck(0, 0, 0, 2.5f, 8.0f, 2.45f));
    scene.truck_set.trucks.push_back(test_scene::truck(0, 0, 0, 2.0f, 6.0f, 2.0f));
    truck::rearrange_all_trucks(scene);
    const glm::vec3 third_before = where(scene.truck_set.trucks[2]);
    scene.placed = {box(1, 1, 1, 0, 0, 0),                               // in truck 0
                    box(1, 1, 1, third_before.x, third_before.y, 0.5f),  // in truck 2
                    box(1, 1, 1, 40, 0, 0)};                             // in no truck

    scene.truck_set.trucks.erase(scene.truck_set.trucks.begin() + 1);
    truck::rearrange_all_trucks(scene);

    const glm::vec3 shift = where(scene.truck_set.trucks[1]) - third_before;
    EXPECT_NEAR(shift.x, -(2.5f + 3.0f), 1e-5f);
    EXPECT_EQ(shift.y, 0.0f);
    EXPECT_EQ(scene.placed[0].position, glm::vec3(0, 0, 0));
    expect_vec_near(scene.placed[1].position, third_before + shift + glm::vec3(0, 0, 0.5f), "case in the third truck");
    EXPECT_EQ(scene.placed[2].position, glm::vec3(40, 0, 0)) << "a case in no truck stays";
}

TEST(ArrangeTrucks, AResizedFirstTruckGrowsAboutItsCentreAndTheOthersShift) {
    CaseScene scene = test_scene::two_trucks();
    scene.placed = {box(1, 1, 1, 0, 6.0f, 0), box(1, 1, 1, 5.486f, 2.79f, 0)};
    const std::vector<TruckRecord> before = scene.truck_set.trucks;
    scene.truck_set.trucks[0].width = 3.0f;  // the properties pane resizes a copy, then arranges it
    scene.truck_set.trucks[0].length = 14.0f;
    truck::arrange_trucks(scene, before, 0);

    EXPECT_EQ(where(scene.truck_set.trucks[0]), glm::vec3(0.0f));
    expect_vec_near(where(scene.truck_set.trucks[1]), {1.5f + 3.0f + 1.25f, 7.0f - 4.0f, 0.0f}, "truck 1");
    EXPECT_EQ(scene.placed[0].position, glm::vec3(0, 6.0f, 0)) << "truck 0 did not move";
    expect_vec_near(scene.placed[1].position, {5.75f, 3.0f, 0.0f}, "moved with truck 1");
}

// The row keeps within the reach a project file holds, for every truck and
// every case a truck carries along: a row beyond it is not made at all, so a
// save never meets a truck or a case the program put out of reach.
TEST(ArrangeTrucks, ARowBeyondTheReachOfAProjectFileIsNotMade) {
    const auto row_at = [](std::vector<float> xs, float width) {
        CaseScene scene = case_::default_scene();
        scene.truck_set.trucks[0].x = xs[0];
        for (std::size_t i = 1; i < xs.size(); ++i)
            scene.truck_set.trucks.push_back(test_scene::truck(xs[i], 0, 0, width, 13.58f, 2.936f));
        return scene;
    };
    struct Row {
        const char* what;
        CaseScene scene;
        bool made;
    };
    // A truck of 5 m beside a first truck at 9990.5 m stands at 9997.236 m,
    // its far wall at 9999.736 m; beside one at 9993 m it would stand at
    // 9999.736 m, its far wall at 10002.236 m, where a case at that wall
    // could not be saved.
    CaseScene carried = row_at({9990.5f, 0.0f}, 5.0f);
    carried.placed = {box(0.6f, 0.6f, 0.6f, 2.2f, 0.0f, 0.0f)};
    CaseScene carried_past = row_at({9993.0f, 0.0f}, 5.0f);
    carried_past.placed = carried.placed;
    // A case counts as in its truck up to 0.1 mm below the floor. One 0.06 mm
    // below the floor of a second truck at z = 0.795 m, carried down to a
    // first truck's floor at -10 km by its rounded offset, landed at
    // -10000.001 m, past the reach though its truck is not; carried from its
    // place above the floor it lands on the floor, the nearest float.
    const auto below_floor = [](float bottom) {
        CaseScene scene = case_::default_scene();
        scene.truck_set.trucks[0].z = -10000.0f;
        scene.truck_set.trucks.push_back(test_scene::truck(5.472f, 0.0f, 0.795450687f, 2.472f, 13.58f, 2.936f));
        scene.placed = {box(0.6f, 0.6f, 0.6f, 5.472f, 0.0f, bottom)};
        return scene;
    };
    const Row rows[] = {
        {"the first truck at the limit", row_at({-10000.0f}, 0.0f), true},
        {"a case below its truck's floor, carried down to a floor at the limit", below_floor(0.795388758f), true},
        {"the same case standing on that floor", below_floor(0.795450687f), true},
        {"a truck of the file standing in its place, its far wall past the limit", row_at({9999.0f}, 0.0f), true},
        {"a second truck within it, walls and all", row_at({9992.0f, 0.0f}, 2.472f), true},
        {"a second truck whose centre is within it and far wall past it", row_at({9994.5f, 0.0f}, 2.472f), false},
        {"a third truck past it", row_at({9990.0f, 0.0f, 0.0f}, 2.472f), false},
        {"a 5 m truck within it and the case it carries", carried, true},
        {"a 5 m truck whose far wall would pass it, with a case", carried_past, false},
        {"the same without the case", row_at({9993.0f, 0.0f}, 5.0f), false},
    };
    for (const Row& row : rows) {
        CaseScene scene = row.scene;
        EXPECT_EQ(truck::rearrange_all_trucks(scene), row.made) << row.what;
        if (!row.made) {
            EXPECT_EQ(scene, row.scene) << row.what << ": left as it was";
            continue;
        }
        for (const auto& t : scene.truck_set.trucks)
            EXPECT_EQ(truck_limits::truck_fault(t), std::nullopt) << row.what << ": " << t.x;
        for (const auto& c : scene.placed)
            EXPECT_EQ(case_limits::case_fault(c, true), std::nullopt) << row.what << ": " << c.position.z;
    }

    // A wider first truck pushes the next one past the limit: the resize is
    // refused, naming the truck it would push there, and changes nothing.
    CaseScene scene = row_at({9990.5f, 0.0f}, 5.0f);
    ASSERT_TRUE(truck::rearrange_all_trucks(scene));
    const CaseScene before = scene;
    EXPECT_EQ(truck::resize_truck(scene, 0, {4.0f, 13.58f, 2.936f}), "No room for this size: the row would move " +
                                                                         scene.truck_set.trucks[1].name +
                                                                         " more than 10 km from the origin.");
    EXPECT_EQ(scene, before);
}

// Far from the origin a float step is wider than the support tolerance, and
// contacts allow for it; near the origin they do not. A lid 1.5 mm above its
// base rests on it 9,994 m up; carried down to a first truck on the ground it
// is put on its base. Carried up, a lid and its base rest where they land.
TEST(ArrangeTrucks, ACarriedLidStaysOnItsBaseUpOrDown) {
    const auto carried = [](float first_z, float z, float gap) {
        CaseScene scene = case_::default_scene();
        scene.truck_set.trucks[0].z = first_z;
        scene.truck_set.trucks.push_back(test_scene::truck(5.472f, 0.0f, z, 2.472f, 13.58f, 2.936f, "Truck 2"));
        scene.placed = {box(0.6f, 0.6f, 0.9f, 5.472f, 0.0f, z), box(0.5f, 0.5f, 0.4f, 5.472f, 0.0f, 0.0f)};
        scene.placed[1].position.z = case_support::top_level(case_::case_box(scene.placed[0])) + gap;
        return scene;
    };
    CaseScene down = carried(0.0f, 9993.955f, 0.0015f);
    ASSERT_TRUE(case_support::case_rests(down, 1)) << "the lid rests where the file has it";
    ASSERT_TRUE(truck::rearrange_all_trucks(down));
    EXPECT_EQ(down.truck_set.trucks[1].z, 0.0f);
    EXPECT_EQ(down.placed[0].position.z, 0.0f);
    EXPECT_EQ(down.placed[1].position.z, case_support::top_level(case_::case_box(down.placed[0])));

    for (const float first_z : {1500.0f, 9993.955f, -9993.955f}) {
        CaseScene up = carried(first_z, 0.0f, 0.0f);
        ASSERT_TRUE(truck::rearrange_all_trucks(up)) << first_z;
        EXPECT_EQ(up.truck_set.trucks[1].z, first_z);
        EXPECT_TRUE(case_support::case_rests(up, 0) && case_support::case_rests(up, 1)) << first_z;
    }
}

// A lid bridging two bases on ledges 9 mm wide along Y rests there 9,990 m
// along Y, where a float step is a millimetre, and would not near the
// origin, where a contact must be 9.9 mm wide. The row that would carry it
// there is not made, the resize that would is refused naming the truck and
// the lid, and nothing moves.
TEST(ArrangeTrucks, ARowThatWouldLeaveACarriedCaseWithoutSupportIsNotMade) {
    CaseScene scene = bridge_on_ledges();
    ASSERT_TRUE(case_support::case_rests(scene, 2)) << "the lid rests where the file has it";
    const CaseScene before = scene;
    truck::RowFault fault;
    EXPECT_FALSE(truck::rearrange_all_trucks(scene, std::nullopt, &fault));
    EXPECT_EQ(scene, before);
    EXPECT_EQ(fault.kind, truck::RowFault::Kind::Unsupported);
    const std::string refusal = "Moving Truck 2 into its place in the row would leave Case 3 without support.";
    EXPECT_EQ(truck::carry_refusal(scene, fault), refusal);
    EXPECT_EQ(truck::resize_truck(scene, 0, {2.472f, 13.58f, 2.9f}), refusal);
    EXPECT_EQ(scene, before);
}

// ---------------------------------------------------------------------------
// Current truck, picking, focus and clamping

TEST(CycleTruck, StepsWithWrapAroundAndRequestsFraming) {
    struct Row {
        std::uint64_t current;
        std::int64_t step;
        std::optional<std::uint64_t> selected;
        std::uint64_t expected;
    };
    const Row rows[] = {
        {0, -1, std::nullopt, 2}, {2, 1, std::nullopt, 0}, {1, 1, 1, 2}, {1, -7, 0, 0}, {0, 3, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        case_::TruckSet set;
        set.trucks.assign(3, TruckRecord{});
        set.current_truck = row.current;
        set.selected_truck = row.selected;
        EXPECT_EQ(truck::cycle_truck(set, row.step), row.expected) << row.current << " by " << row.step;
        EXPECT_EQ(set.current_truck, row.expected);
        EXPECT_EQ(set.frame_request, row.expected);
        if (row.selected) {
            EXPECT_EQ(set.selected_truck, row.expected) << "a selected truck moves along";
        } else {
            EXPECT_FALSE(set.selected_truck) << "no selection stays no selection";
        }
    }
}

// `set` in focus mode with truck 1 current.
case_::TruckSet focused_on_truck_1(case_::TruckSet set) {
    set.focus_truck = true;
    set.current_truck = 1;
    return set;
}

TEST(PickTruck, HitsTheFloorSlabOnly) {
    case_::TruckSet set = test_scene::two_trucks().truck_set;
    EXPECT_EQ(truck::pick_truck(set, down_at(0, 0)), 0u);
    EXPECT_EQ(truck::pick_truck(set, down_at(5.486f, 6.0f)), 1u);
    EXPECT_FALSE(truck::pick_truck(set, down_at(3.0f, 0))) << "between the trucks";
    EXPECT_FALSE(truck::pick_truck(set, {{-5.0f, 0.0f, 1.0f}, {1, 0, 0}})) << "walls and air are not pickable";
    EXPECT_EQ(truck::pick_truck(set, {{0.0f, 0.0f, -0.002f}, {1, 0, 0}}), 0u) << "inside the slab";

    set.focus_truck = true;
    EXPECT_FALSE(truck::pick_truck(set, down_at(5.486f, 6.0f))) << "focus: only the current truck";
    EXPECT_EQ(truck::pick_truck(set, down_at(0, 0)), 0u);

    case_::TruckSet overlapping;
    overlapping.trucks = {test_scene::truck(0, 0, 0, 2, 4, 2), test_scene::truck(0.5f, 0, 0, 2, 4, 2),
                          test_scene::truck(0.5f, 0, 0.5f, 2, 4, 2)};
    EXPECT_EQ(truck::pick_truck(overlapping, down_at(0.5f, 0)), 2u) << "the higher floor is hit first";
    overlapping.trucks.pop_back();
    EXPECT_EQ(truck::pick_truck(overlapping, down_at(0.5f, 0)), 0u) << "equal distances: lower index";
}

TEST(CaseInFocusTruck, OnlyMattersInFocusMode) {
    case_::TruckSet set = test_scene::two_trucks().truck_set;
    const auto in_truck_1 = box(1, 1, 1, 5.486f, 2, 0);
    EXPECT_TRUE(truck::case_in_focus_truck(set, in_truck_1));
    set.focus_truck = true;
    EXPECT_FALSE(truck::case_in_focus_truck(set, in_truck_1));
    set.current_truck = 1;
    EXPECT_TRUE(truck::case_in_focus_truck(set, in_truck_1));
}

// Truck 0 is 13.58 m long, truck 1 (8 m) stands beside it with the end walls
// in line, so near truck 0's end wall truck 1's floor centre is the nearer
// centre although the point lies in truck 0 or just outside its side wall.
TEST(PlacementTruck, TheTruckWhoseFloorHoldsThePointElseTheNearestFloor) {
    const case_::TruckSet two = test_scene::two_trucks().truck_set;
    const case_::TruckSet focused = focused_on_truck_1(two);
    struct Row {
        const char* what;
        const case_::TruckSet& set;
        glm::vec2 point;
        std::uint64_t expected;
    };
    const Row rows[] = {
        {"inside truck 0 near its end wall, truck 1's centre nearer", two, {0.9f, 6.2f}, 0},
        {"inside truck 0 on its side wall", two, {1.236f, 6.7f}, 0},
        {"inside truck 1", two, {4.4f, 0.0f}, 1},
        {"in the gap, nearer truck 0's wall than truck 1's", two, {2.0f, 6.0f}, 0},
        {"in the gap, nearer truck 1's wall", two, {3.5f, 6.0f}, 1},
        {"before truck 1's doors, truck 0's centre nearer", two, {5.486f, -4.0f}, 1},
        {"behind both end walls", two, {0.0f, 9.0f}, 0},
        {"focus mode: the current truck wherever the point is", focused, {0.0f, 0.0f}, 1},
    };
    for (const Row& row : rows) EXPECT_EQ(truck::placement_truck(row.set, row.point), row.expected) << row.what;
}

TEST(NearestTruck, ClampsIntoThePlacementTruck) {
    const case_::TruckSet two = test_scene::two_trucks().truck_set;
    const case_::TruckSet focused = focused_on_truck_1(two);
    struct Row {
        const char* what;
        const case_::TruckSet& set;
        glm::vec3 position;
        glm::vec3 size;
        glm::vec3 expected;
    };
    const Row rows[] = {
        {"far beyond the right wall", two, {2.5f, 0, 0}, {1, 1, 1}, {0.736f, 0, 0}},
        {"past the end wall and roof", two, {-2, 8, 9}, {1, 1, 1}, {-0.736f, 6.29f, 1.936f}},
        {"below the floor", two, {0, 0, -1}, {1, 1, 1}, {0, 0, 0}},
        {"nearest is truck 1", two, {7.0f, 2.79f, 0}, {1, 1, 1}, {5.486f + 0.75f, 2.79f, 0}},
        {"in truck 0 near its end wall stays in truck 0", two, {1.0f, 6.5f, 0}, {1, 1, 1}, {0.736f, 6.29f, 0}},
        {"too wide for the truck", two, {9, 0, 0}, {3, 1, 1}, {9, 0, 0}},
        {"too high for the truck", two, {9, 0, 0}, {1, 1, 3}, {9, 0, 0}},
        {"focus mode uses the current truck", focused, {0, 0, 0}, {1, 1, 1}, {5.486f - 0.75f, 0, 0}},
    };
    for (const Row& row : rows) {
        const glm::vec3 p = truck::nearest_truck(row.set, row.position, {row.size.x, row.size.y}, row.size.z);
        expect_vec_near(p, row.expected, row.what);
    }
    EXPECT_EQ(truck::nearest_truck(case_::TruckSet{}, {1, 2, 3}, {1, 1}, 1), glm::vec3(1, 2, 3)) << "no trucks";
}

// ---------------------------------------------------------------------------
// The size editor, driven through a headless ImGui context

std::string painted_text() { return harness::drawn_letters_of_frame(); }
using harness::without_blanks;

class SizeEditor : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = harness::create_bare_gui_context(800, 600);
        case_::TruckSize unused;
        frame(unused);  // the first frame creates the pane and sets the font size
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // One frame of a pane holding the editor; returns the text it painted.
    std::string frame(case_::TruckSize& size) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("pane", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        const auto preset = case_::truck_preset_index(size);
        truck::truck_size_editor(gui_, 3, preset ? std::optional(case_::kTruckPresets[*preset]) : std::nullopt, size);
        ImGui::End();
        ImGui::Render();
        return painted_text();
    }

    // Moves the pointer, then presses and releases it over three frames.
    void click(case_::TruckSize& size, ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        frame(size);
        io.MouseDown[0] = true;
        frame(size);
        io.MouseDown[0] = false;
        frame(size);
    }

    // Opens the preset list and returns the text of the frame showing it; the
    // popup settles its place in the frame after it opens.
    std::string open_preset_list(case_::TruckSize& size) {
        click(size, combo_point());
        return frame(size);
    }

    // Where the editor's widgets are, from the style: the combo box first,
    // then one row per line.
    ImVec2 combo_point() const {
        const ImGuiStyle& style = ImGui::GetStyle();
        return {style.WindowPadding.x + 20, style.WindowPadding.y + ImGui::GetFrameHeight() / 2};
    }
    ImVec2 row_value_point(int row) const {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float y = style.WindowPadding.y + static_cast<float>(row + 1) * ImGui::GetFrameHeightWithSpacing() +
                        ImGui::GetFrameHeight() / 2;
        return {300, y};
    }
    // Entry k of the open preset list.
    ImVec2 preset_entry_point(int k) const {
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        EXPECT_NE(popup, nullptr);
        if (popup == nullptr) return {};
        const float pitch = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        return {popup->DC.CursorStartPos.x + 10,
                popup->DC.CursorStartPos.y + static_cast<float>(k) * pitch + ImGui::GetTextLineHeight() / 2};
    }

    ImGuiContext* context_ = nullptr;
    engine::GuiState gui_;  // the GUI memory the length rows read the unit flag from
};

bool contains(const std::string& text, std::string_view part) {
    return text.find(without_blanks(std::string(part))) != std::string::npos;
}

TEST_F(SizeEditor, ComboShowsTheMatchingPresetOrCustom) {
    case_::TruckSize size{2.472f, 13.58f, 2.936f};
    std::string text = frame(size);
    EXPECT_TRUE(contains(text, "Megacube (UK / EU default)")) << text;
    EXPECT_TRUE(contains(text, "Length")) << text;
    EXPECT_TRUE(contains(text, "13.580 m")) << text;

    size.width = 2.48f;
    text = frame(size);
    // Blanks are not painted: the combo's text runs straight into the first row's label.
    EXPECT_TRUE(contains(text,
                         "Custom"
                         "Length"))
        << text;
    EXPECT_FALSE(contains(text, "Megacube")) << text;
}

TEST_F(SizeEditor, ChoosingAPresetWritesItsSize) {
    case_::TruckSize size{2.48f, 13.58f, 2.936f};
    const std::string list = open_preset_list(size);
    for (const auto& preset : case_::kTruckPresets) EXPECT_TRUE(contains(list, preset.name)) << list;

    ImGui::GetIO().MousePos = preset_entry_point(4);
    frame(size);  // a tooltip window is sized in its first frame and painted from the second
    const std::string hovered = frame(size);
    EXPECT_TRUE(contains(hovered, "8.000 × 2.500 × 2.450 m (L × W × H)")) << hovered;

    click(size, preset_entry_point(4));
    EXPECT_EQ(size, (case_::TruckSize{2.5f, 8.0f, 2.45f}));
}

TEST_F(SizeEditor, HoverTextOfTheFirstPresetIsInMetres) {
    case_::TruckSize size{2.472f, 13.58f, 2.936f};
    open_preset_list(size);
    ImGui::GetIO().MousePos = preset_entry_point(0);
    frame(size);
    const std::string text = frame(size);
    EXPECT_TRUE(contains(text, "13.580 × 2.472 × 2.936 m (L × W × H)")) << text;
}

TEST_F(SizeEditor, DraggingARowStaysWithinItsRange) {
    struct Row {
        int row;
        float pixels;
        case_::TruckSize expected;
    };
    const Row rows[] = {
        {1, 300.0f, {5.0f, 13.58f, 2.936f}},    // Width: +3 m, held at 5
        {0, -2000.0f, {2.472f, 1.0f, 2.936f}},  // Length: -20 m, held at 1
        {2, -400.0f, {2.472f, 13.58f, 0.5f}},   // Height: held at 0.5
    };
    for (const Row& row : rows) {
        case_::TruckSize size{2.472f, 13.58f, 2.936f};
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 start = row_value_point(row.row);
        io.MousePos = start;
        frame(size);
        io.MouseDown[0] = true;
        frame(size);
        for (int step = 1; step <= 10; ++step) {
            io.MousePos = ImVec2(start.x + row.pixels * static_cast<float>(step) / 10.0f, start.y);
            frame(size);
        }
        io.MouseDown[0] = false;
        frame(size);
        EXPECT_FLOAT_EQ(size.width, row.expected.width) << "row " << row.row;
        EXPECT_FLOAT_EQ(size.length, row.expected.length) << "row " << row.row;
        EXPECT_FLOAT_EQ(size.height, row.expected.height) << "row " << row.row;
    }
}

}  // namespace truck_test
