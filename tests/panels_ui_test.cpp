// The side panel, the menu bar and the Plan/Pack switch through the real main
// UI pass, headless: the truck and case sections of the properties pane, the
// truck resize checks, the File and Edit menus and their disabled states, the
// mode switch and the bottom panel's height.
//
// Widgets are found by their toolkit id: the pointer sweeps a column of the
// window until the toolkit reports the item hovered. Texts are read back from
// the glyphs that were painted.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/name_clip.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "inventory/inventory.hpp"
#include "library/libraries.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/case_support.hpp"
#include "model/load_bar_rules.hpp"
#include "model/truck.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/ui.hpp"

namespace panels_ui_test {

using harness::find_item;
using harness::Harness;
using harness::id_in;
using harness::window_named_like;
using harness::without_blanks;

testing::AssertionResult painted(ImGuiWindow* w, const std::string& text) {
    const std::string letters = w ? harness::drawn_letters(*w->DrawList) : std::string();
    if (letters.find(without_blanks(text)) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "painted \"" << letters << "\", not \"" << text << "\"";
}

case_::CaseRecord cube_at(float x, float y, float size = 0.5f) {
    case_::CaseRecord c = case_::default_case_record();
    c.tipped = false;
    c.width = c.depth = c.height = size;
    c.position = {x, y, 0.0f};
    return c;
}

// A real snapped move of a new case, and taking it away again without a
// trace. The truck selected before stays selected, as the panes under test
// show it.
void start_move(Harness& h) {
    auto& scene = h.res<case_::CaseScene>();
    const auto truck = scene.truck_set.selected_truck;
    snapped_move::begin_new_case_move(h.res<snapped_move::SnappedMove>(), scene, nullptr, case_::CaseRecord{},
                                      h.res<engine::GuiState>().pass);
    scene.truck_set.selected_truck = truck;
}
void stop_move(Harness& h) {
    auto& move = h.res<snapped_move::SnappedMove>();
    if (!move.moving) return;
    h.res<case_::CaseScene>().placed.resize(move.moving->lead);
    move = {};
}

class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
    }
    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    void add_second_truck() {
        case_::TruckRecord second = scene().truck_set.trucks[0];
        second.identity = "second";
        second.name = "Trailer 2";
        scene().truck_set.trucks.push_back(second);
        truck::rearrange_all_trucks(scene());
    }
    // Opens a menu of the bar by a click on its button.
    bool open_menu(const char* label) {
        ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        if (!bar) return false;
        // The bar's items live under the menu bar's own id scope.
        const ImGuiID id = ImHashStr(label, 0, bar->GetID("##menubar"));
        for (float x = bar->Pos.x + 30.0f; x < bar->Pos.x + 500.0f; x += 6.0f) {
            h.move_pointer(x, bar->Pos.y + bar->Size.y * 0.5f);
            h.step();
            if (GImGui->HoveredId == id) {
                h.click(x, bar->Pos.y + bar->Size.y * 0.5f);
                h.step();
                return true;
            }
        }
        return false;
    }
    // Whether hovering somewhere in the 60 points under `from` shows `text`.
    bool hover_text_under(ImVec2 from, const std::string& text) {
        for (float y = from.y; y < from.y + 60.0f; y += 4.0f) {
            h.move_pointer(from.x, y);
            h.step(2);
            if (harness::drawn_letters_of_frame().find(without_blanks(text)) != std::string::npos) return true;
        }
        return false;
    }
    Harness h;
};

// Names of a megabyte on the selected truck, its pack and a case: the frame
// paints their beginnings only, the panes and the menu bar keep their place,
// and showing a name never changes it.
TEST_F(PanelsTest, HugeNamesAreLaidOutClippedAndKeptWhole) {
    const std::string huge(1 << 20, 'W');
    const float before_right =
        window_named_like("properties_scroll")
            ? window_named_like("properties_scroll")->Pos.x + window_named_like("properties_scroll")->Size.x
            : 0.0f;
    scene().truck_set.trucks[0].name = huge;
    case_::CaseRecord c = cube_at(0.0f, 0.0f);
    c.preset_name = huge;
    scene().placed.push_back(c);
    scene().packs = packs::all_packs(scene());
    scene().packs[0].name = huge;
    scene().truck_set.selected_truck = 0;
    h.step(3);

    const std::string letters = harness::drawn_letters_of_frame();
    EXPECT_LT(letters.size(), 20'000u) << "painted " << letters.size() << " letters";
    EXPECT_NE(letters.find(std::string(40, 'W')), std::string::npos) << "the name's beginning is shown";
    ImGuiWindow* props = window_named_like("properties_scroll");
    ASSERT_NE(props, nullptr);
    EXPECT_LE(props->Pos.x + props->Size.x, 1280.0f);
    if (before_right > 0.0f) {
        EXPECT_FLOAT_EQ(props->Pos.x + props->Size.x, before_right);
    }
    ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_LE(bar->ContentSize.x, 1280.0f);

    // The name field lays out what it holds: the name's beginning. Leaving
    // it with Escape keeps the whole name.
    // The first text field of the truck section is the name's.
    std::optional<ImVec2> at;
    for (float y = props->Pos.y + 2.0f; y < props->Pos.y + props->Size.y && !at; y += 4.0f) {
        h.move_pointer(props->Pos.x + 60.0f, y);
        h.step();
        if (ImGui::GetMouseCursor() == ImGuiMouseCursor_TextInput) at = ImVec2(props->Pos.x + 60.0f, y);
    }
    ASSERT_TRUE(at);
    h.click(at->x, at->y);
    h.step();
    ASSERT_NE(GImGui->ActiveId, 0u);
    EXPECT_EQ(GImGui->InputTextState.ID, GImGui->ActiveId);
    EXPECT_EQ(static_cast<std::size_t>(GImGui->InputTextState.CurLenA), name_clip::kEditableCharacters);
    h.tap(engine::Key::Escape);
    h.step();

    EXPECT_EQ(scene().truck_set.trucks[0].name, huge);
    EXPECT_EQ(scene().placed.back().preset_name, huge);
    EXPECT_EQ(scene().packs[0].name, huge);
}

// Names of a megabyte from the application database and from CSV imports:
// a library, its templates' categories, a prefab and a recent project's
// path. The catalogue, the inventory editor's library panel and File ▸ Open
// Recent paint their beginnings only (a path also keeps its end), and the
// menu stays within the window.
TEST_F(PanelsTest, HugeNamesFromTheDatabaseAndImportsAreShownClipped) {
    const std::string huge(1 << 20, 'W');
    auto& libs = h.res<libraries::Libraries>();
    libraries::CaseLibrary library;
    library.name = huge;
    case_::CaseRecord templ = case_::default_case_record();
    templ.preset_name = "Rack";
    templ.category = huge;
    library.cases.push_back(templ);
    library.prefabs.push_back({huge, huge, {templ}});
    libs.libraries.push_back(library);
    libs.current = libs.libraries.size() - 1;
    auto& docs = h.res<documents::Documents>();
    docs.recent = {std::filesystem::path("/" + huge + "/show.pack")};
    h.step(3);
    std::string letters = harness::drawn_letters_of_frame();
    EXPECT_LT(letters.size(), 20'000u) << "the catalogue painted " << letters.size() << " letters";
    // The side panel holds some twenty of these wide letters: the prefab's
    // button is cut with "…" before its count, the category's header at
    // the panel's edge.
    EXPECT_NE(letters.find(std::string(16, 'W') + "\u2026\u00b71cases"), std::string::npos)
        << "the prefab's beginning is shown, cut";
    EXPECT_NE(letters.find("Addfromcatalogue" + std::string(16, 'W')), std::string::npos)
        << "the category's beginning is shown";

    ASSERT_TRUE(open_menu("File"));
    const auto recent = find_item(h, "##Menu_00", id_in("##Menu_00", "Open Recent"));
    ASSERT_TRUE(recent);
    h.step(3);
    ImGuiWindow* submenu = window_named_like("##Menu_01");
    ASSERT_NE(submenu, nullptr);
    EXPECT_TRUE(painted(submenu, "/" + std::string(15, 'W') + "\u2026"));
    EXPECT_TRUE(painted(submenu, "W/show.pack"));
    EXPECT_LT(harness::drawn_letters(*submenu->DrawList).size(), 1000u);
    EXPECT_LE(submenu->Pos.x + submenu->Size.x, 1280.0f);
    h.tap(engine::Key::Escape);
    h.step();

    auto& inventory = h.res<inventory::InventoryUi>();
    inventory.draft = std::vector<inventory::InventoryRow>{};
    inventory.library = libs.current;
    h.step(3);
    letters = harness::drawn_letters_of_frame();
    EXPECT_LT(letters.size(), 20'000u) << "the inventory editor painted " << letters.size() << " letters";
    EXPECT_EQ(libs.libraries.back().name, huge);
}

// Categories of a megabyte that differ only in their last letter: the
// selected case's line in the properties pane is laid out clipped, so the
// pane is no wider than the window, and the catalogue keeps one section per
// whole category, each opening on its own.
TEST_F(PanelsTest, HugeCategoriesAreLaidOutClippedAndTheirSectionsKeptApart) {
    const std::string huge(1 << 20, 'W');
    auto& libs = h.res<libraries::Libraries>();
    case_::CaseRecord x = case_::default_case_record();
    x.preset_name = "Rack X";
    x.category = huge + "X";
    case_::CaseRecord y = x;
    y.preset_name = "Rack Y";
    y.category = huge + "Y";
    libs.libraries = {{"Warehouse", {x, y}, {}}};
    libs.current = 0;
    const case_::TruckRecord& t = scene().truck_set.trucks[0];
    case_::CaseRecord placed = cube_at(t.x, t.y);
    placed.category = huge + "X";
    placed.selected = true;
    scene().placed = {placed};
    h.step(3);

    ImGuiWindow* props = window_named_like("properties_scroll");
    ASSERT_NE(props, nullptr);
    EXPECT_TRUE(painted(props, "Category: " + std::string(16, 'W')));
    EXPECT_LE(props->ContentSize.x, 1280.0f);

    ImGuiWindow* body = window_named_like("catalogue_scroll");
    ASSERT_NE(body, nullptr);
    const std::string id = "case_category/0/library/" + huge + "X";
    body->StateStorage.SetInt(body->GetID(id.data(), id.data() + id.size()), 1);
    h.step(2);
    EXPECT_TRUE(painted(body, "Rack X"));
    EXPECT_FALSE(painted(body, "Rack Y"));
    EXPECT_EQ(scene().placed[0].category, huge + "X");
}

TEST_F(PanelsTest, TheTruckSectionShowsItsPresetFramesTheTruckAndExplainsABlockedDelete) {
    scene().truck_set.selected_truck = 0;
    h.step(2);
    ImGuiWindow* props = window_named_like("properties_scroll");
    ASSERT_NE(props, nullptr);
    EXPECT_TRUE(painted(props, "Truck name"));
    EXPECT_TRUE(painted(props, "Megacube (UK / EU default)"));
    EXPECT_TRUE(painted(window_named_like("properties_region"), "Selected truck"));

    // The only truck cannot be deleted; hovering the greyed button says why.
    const auto focus = find_item(h, "properties_scroll", id_in("properties_scroll", "Focus truck"));
    ASSERT_TRUE(focus);
    EXPECT_TRUE(hover_text_under(*focus, "Keep at least one truck in every pack."));
    EXPECT_EQ(scene().truck_set.trucks.size(), 1u);

    // With a second truck selected, "Focus truck" makes it the camera's truck.
    add_second_truck();
    scene().truck_set.selected_truck = 1;
    scene().truck_set.current_truck = 0;
    h.step(2);
    const auto focus2 = find_item(h, "properties_scroll", id_in("properties_scroll", "Focus truck"));
    ASSERT_TRUE(focus2);
    h.click(focus2->x, focus2->y);
    h.step();
    EXPECT_EQ(scene().truck_set.current_truck, 1u);

    // While a move runs the delete waits for it; afterwards it deletes the empty truck at once.
    start_move(h);
    EXPECT_TRUE(hover_text_under(*focus2, "Finish the current action first."));
    stop_move(h);
    h.step();
    const auto del = find_item(h, "properties_scroll", id_in("properties_scroll", "Delete truck"));
    ASSERT_TRUE(del);
    h.click(del->x, del->y);
    h.step();
    EXPECT_EQ(scene().truck_set.trucks.size(), 1u);
}

TEST_F(PanelsTest, SeveralCasesShowMixedValuesAndOneCaseItsEnvelopeAndPosition) {
    const case_::TruckRecord& t = scene().truck_set.trucks[0];
    case_::CaseRecord a = cube_at(t.x, t.y);
    case_::CaseRecord b = cube_at(t.x, t.y + 2.0f);
    a.width = 0.6f;
    b.width = 0.8f;
    a.preset_name = "Rack";
    a.selected = b.selected = true;
    scene().placed = {a, b};
    h.res<engine::GuiState>().memory.insert<float>(engine::ui_id("properties_region_height"), 600.0f);
    h.step(2);
    ImGuiWindow* props = window_named_like("properties_scroll");
    ASSERT_NE(props, nullptr);
    EXPECT_TRUE(painted(props, "2 cases selected"));
    EXPECT_TRUE(painted(props, "Width Mixed"));
    EXPECT_TRUE(painted(props, "Depth 0.50"));
    EXPECT_TRUE(painted(props, "Name Mixed"));  // the hint of the empty field
    EXPECT_FALSE(painted(props, "Position"));
    EXPECT_TRUE(painted(window_named_like("properties_region"), "Selected case"));

    // One case: its number, its envelope and its position line.
    scene().placed[1].selected = false;
    h.step(2);
    props = window_named_like("properties_scroll");
    EXPECT_TRUE(painted(props, "Case 1"));
    EXPECT_TRUE(painted(props, "Total envelope: 0.15 m"));
    EXPECT_TRUE(painted(props, "Position (m)"));
}

TEST_F(PanelsTest, TheNameFieldNamesEverySelectedCaseAndBlankMakesThemNameless) {
    const case_::TruckRecord& t = scene().truck_set.trucks[0];
    case_::CaseRecord a = cube_at(t.x, t.y);
    case_::CaseRecord b = cube_at(t.x, t.y + 2.0f);
    a.preset_name = "Rack";
    a.selected = b.selected = true;
    scene().placed = {a, b};
    h.step(2);
    ImGuiWindow* props = window_named_like("properties_scroll");
    ASSERT_NE(props, nullptr);
    const ImGuiID field = ImHashStr("##name", 0, props->GetID("selection/0/1"));
    const auto at = find_item(h, "properties_scroll", field, 120.0f);
    ASSERT_TRUE(at);
    h.click(at->x, at->y);
    ImGui::GetIO().AddInputCharactersUTF8("Amp");
    h.step();
    EXPECT_EQ(scene().placed[0].preset_name, "Amp");
    EXPECT_EQ(scene().placed[1].preset_name, "Amp");

    h.key_down(engine::Key::LeftCtrl);
    h.tap(engine::Key::A);
    h.key_up(engine::Key::LeftCtrl);
    ImGui::GetIO().AddInputCharactersUTF8("  ");
    h.step();
    EXPECT_FALSE(scene().placed[0].preset_name.has_value());
    EXPECT_FALSE(scene().placed[1].preset_name.has_value());
}

TEST_F(PanelsTest, NothingSelectedShowsNoSelectionInPlanAndThePackListInPack) {
    ImGuiWindow* props = window_named_like("properties_scroll");
    EXPECT_TRUE(painted(props, "No selection"));
    EXPECT_TRUE(painted(window_named_like("properties_region"), "Selected case"));
    scene().pack_mode = true;
    h.step(2);
    EXPECT_FALSE(painted(window_named_like("properties_scroll"), "No selection"));
    EXPECT_TRUE(painted(window_named_like("properties_region"), "Pack"));
    EXPECT_TRUE(painted(window_named_like("case_pane"), "All inventory placed."));
}

TEST(PropertiesHeading, FollowsTheFirstTestThatHolds) {
    struct Row {
        const char* what;
        std::function<void(case_::CaseScene&)> setup;
        std::string_view heading;
    };
    const Row rows[] = {
        {"open group", [](case_::CaseScene& s) { s.open_group = 1; }, "Group edit"},
        {"one bar",
         [](case_::CaseScene& s) {
             s.bars = {{}};
             s.selected_bars = {0};
         },
         "Selected load bar"},
        {"bar and case",
         [](case_::CaseScene& s) {
             s.bars = {{}};
             s.selected_bars = {0};
             s.placed[0].selected = true;
         },
         "Selected objects"},
        {"one group",
         [](case_::CaseScene& s) {
             for (auto& c : s.placed) c.group = 7, c.selected = true;
         },
         "Selected group"},
        {"two groups",
         [](case_::CaseScene& s) {
             s.placed[0].group = 1;
             s.placed[1].group = 2;
             for (auto& c : s.placed) c.selected = true;
         },
         "Selected case"},
        {"truck", [](case_::CaseScene& s) { s.truck_set.selected_truck = 0; }, "Selected truck"},
        {"plan, nothing", [](case_::CaseScene&) {}, "Selected case"},
        {"pack, nothing", [](case_::CaseScene& s) { s.pack_mode = true; }, "Pack"},
    };
    for (const Row& row : rows) {
        case_::CaseScene s = case_::default_scene();
        s.placed = {cube_at(0, 0), cube_at(0, 2)};
        row.setup(s);
        EXPECT_EQ(ui::properties_heading(s, case_::selected_case_indices(s.placed)), row.heading) << row.what;
    }
}

TEST(TruckResize, RejectsWhatWouldNoLongerFitAndKeepsTheClosedEnd) {
    const case_::CaseScene base = case_::default_scene();
    const case_::TruckRecord t = base.truck_set.trucks[0];
    const float door_y = t.y - t.length / 2.0f + 0.3f;
    const float closed_y = t.y + t.length / 2.0f - 0.3f;
    struct Row {
        const char* what;
        std::vector<case_::CaseRecord> placed;
        std::vector<case_::LoadBar> bars;
        case_::TruckSize size;
        std::optional<std::string> reason;
    };
    const std::string range = "Use finite dimensions: length 1\u201330 m, width and height 0.5\u20135 m.";
    const std::string bar = "A load bar would be outside the truck or intersect a case. Move or remove it first.";
    const Row rows[] = {
        {"too wide", {}, {}, {5.5f, t.length, t.height}, range},
        {"not finite", {}, {}, {t.width, NAN, t.height}, range},
        {"too short", {}, {}, {t.width, 0.9f, t.height}, range},
        {"case at the doors",
         {cube_at(t.x, door_y)},
         {},
         {t.width, 8.0f, t.height},
         "Case 1 would be outside this truck. Move it before resizing."},
        {"case at the closed end", {cube_at(t.x, closed_y)}, {}, {t.width, 8.0f, t.height}, std::nullopt},
        {"bar on the top rail", {}, {{0, 3, 10}}, {t.width, t.length, 2.0f}, bar},
        {"bar on a low rail", {}, {{0, 1, 10}}, {t.width, t.length, 2.0f}, std::nullopt},
        // Shortening moves the door end: a bar near the doors would be cut off,
        // one nearer the closed end keeps its place (its slot count shrinks).
        {"bar near the doors", {}, {{0, 0, 10}}, {t.width, 8.0f, t.height}, bar},
        {"bar nearer the closed end", {}, {{0, 0, 200}}, {t.width, 8.0f, t.height}, std::nullopt},
        // The rail fits under the new roof but its beam does not: the file
        // could no longer be saved with it.
        {"beam above the new roof", {}, {{0, 3, 10}}, {t.width, t.length, 2.22f}, bar},
        {"bar in a case",
         {cube_at(t.x, t.y - t.length / 2.0f + 0.0508f * 11.0f)},
         {{0, 0, 10}},
         {t.width, t.length, t.height},
         bar},
    };
    for (const Row& row : rows) {
        case_::CaseScene s = base;
        s.placed = row.placed;
        s.bars = row.bars;
        const case_::CaseScene before = s;
        EXPECT_EQ(truck::resize_truck(s, 0, row.size), row.reason) << row.what;
        if (row.reason) {
            EXPECT_EQ(s, before) << row.what;
            continue;
        }
        const case_::TruckRecord& r = s.truck_set.trucks[0];
        EXPECT_EQ(r.length, row.size.length) << row.what;
        EXPECT_EQ(r.height, row.size.height) << row.what;
        EXPECT_FLOAT_EQ(r.y + r.length / 2.0f, t.y + t.length / 2.0f) << row.what;  // closed end kept
        EXPECT_EQ(s.truck_set.frame_request, 0u) << row.what;
        for (const auto& c : s.placed) EXPECT_TRUE(case_::case_in_truck(c, r)) << row.what;
        // Every bar stays where it stood along the truck, to within half a slot.
        for (std::size_t b = 0; b < s.bars.size(); ++b)
            EXPECT_NEAR(load_bar::slot_y(r, s.bars[b].slot), load_bar::slot_y(t, row.bars[b].slot),
                        load_bar::kSlotPitch / 2.0f)
                << row.what;
    }
}

// Lengthening a 13.58 m truck (highest slot 265) by less than a pitch rounds
// the bars' shift up to a whole pitch before the slot count grows: the bar at
// the closed end stops on the new highest slot, and a deck keeps its spacing.
TEST(TruckResize, LengtheningNeverTakesABarPastTheLastSlot) {
    const case_::CaseScene base = case_::default_scene();
    const case_::TruckRecord t = base.truck_set.trucks[0];
    ASSERT_EQ(load_bar::highest_slot(t.length), 265u);
    struct Row {
        float longer;
        std::vector<case_::LoadBar> bars;
        std::vector<case_::LoadBar> expected;
    };
    const Row rows[] = {
        {0.02f, {{0, 0, 265}}, {{0, 0, 265}}}, {0.03f, {{0, 0, 265}}, {{0, 0, 265}}},
        {0.05f, {{0, 0, 265}}, {{0, 0, 266}}}, {0.03f, {{0, 1, 255}, {0, 1, 265}}, {{0, 1, 255}, {0, 1, 265}}},
        {0.03f, {{0, 0, 100}}, {{0, 0, 101}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "+" << row.longer << " m, first bar in slot " << row.bars[0].slot);
        case_::CaseScene s = base;
        s.bars = row.bars;
        EXPECT_EQ(truck::resize_truck(s, 0, {t.width, t.length + row.longer, t.height}), std::nullopt);
        EXPECT_EQ(s.bars, row.expected);
        EXPECT_EQ(s.truck_set.trucks[0].length, t.length + row.longer);
    }
}

// A case standing on a deck: bars move in whole slot pitches, the case does
// not, so a length change of three quarters of a pitch slides the bars 13 mm
// along it. Where that takes a bar from under the case, the resize is refused.
TEST(TruckResize, ACaseOnADeckKeepsItsBars) {
    const std::string bar = "A load bar would be outside the truck or intersect a case. Move or remove it first.";
    case_::CaseScene s = case_::default_scene();
    const case_::TruckRecord t = s.truck_set.trucks[0];
    s.bars = {{0, 0, 100}, {0, 0, 110}};
    const float level = load_bar::deck_level(t, 0);
    const float y0 = load_bar::slot_y(t, 100), y1 = load_bar::slot_y(t, 110);
    // The case's door-side edge lies 10 mm over the bar at slot 100; its far
    // edge well over the bar at slot 110.
    const float near_edge = y0 + load_bar::kBarDepth / 2.0f - 0.01f;
    const float far_edge = y1 + 0.2f;
    case_::CaseRecord on_deck = cube_at(t.x, (near_edge + far_edge) / 2.0f);
    on_deck.depth = far_edge - near_edge;
    on_deck.position.z = level;
    s.placed = {on_deck};
    ASSERT_TRUE(case_support::case_rests(s, 0));
    const case_::CaseScene before = s;
    EXPECT_EQ(truck::resize_truck(s, 0, {t.width, t.length - 0.75f * load_bar::kSlotPitch, t.height}), bar);
    EXPECT_EQ(s, before);
    // A whole pitch moves bars and case alike: accepted, still carried.
    EXPECT_EQ(truck::resize_truck(s, 0, {t.width, t.length - load_bar::kSlotPitch, t.height}), std::nullopt);
    EXPECT_EQ(s.bars, (std::vector<case_::LoadBar>{{0, 0, 99}, {0, 0, 109}}));
    EXPECT_TRUE(case_support::case_rests(s, 0));
}

TEST_F(PanelsTest, FileMenuQueuesActionsAndIsDisabledWhileBusy) {
    ASSERT_TRUE(open_menu("File"));
    ImGuiWindow* menu = window_named_like("##Menu_00");
    ASSERT_NE(menu, nullptr);
    for (const char* entry : {"New", "Open\u2026", "Open Recent", "Save", "Save As\u2026", "Close Project",
                              "Settings\u2026", "About Corvanel\u2026", "Export truck drawing (PDF)..."})
        EXPECT_TRUE(painted(menu, entry)) << entry;
    const auto save = find_item(h, "##Menu_00", menu->GetID("Save"));
    ASSERT_TRUE(save);
    // The queued Save runs at the end of the frame and asks for a path.
    h.click(save->x, save->y);
    ASSERT_EQ(h.dialogs().calls.size(), 1u);
    EXPECT_EQ(h.dialogs().calls[0].kind, "save");
    h.step();
    EXPECT_FALSE(window_named_like("##Menu_00"));  // the entry closed the menu
    h.res<documents::Documents>().error.reset();

    // While a move runs the same entry does nothing.
    start_move(h);
    h.step();
    ASSERT_TRUE(open_menu("File"));
    h.click(save->x, save->y);
    EXPECT_EQ(h.dialogs().calls.size(), 1u);
    EXPECT_FALSE(h.res<documents::Documents>().pending.has_value());
    // Edit is greyed and does not open.
    h.tap(engine::Key::Escape);
    h.step();
    open_menu("Edit");
    EXPECT_FALSE(painted(window_named_like("##Menu_00"), "Undo"));
}

TEST_F(PanelsTest, TheEditMenuNamesTheNewestEntryAndUndoesIt) {
    auto& hist = h.res<history::History>();
    case_::CaseScene before = scene();
    scene().placed = {cube_at(scene().truck_set.trucks[0].x, scene().truck_set.trucks[0].y)};
    hist.undo.push_back({before, scene(), "Move cases"});
    hist.pending = scene();
    h.step();
    ASSERT_TRUE(open_menu("Edit"));
    ImGuiWindow* menu = window_named_like("##Menu_00");
    EXPECT_TRUE(painted(menu, "Undo Move cases"));
    EXPECT_TRUE(painted(menu, "Redo"));
    EXPECT_FALSE(painted(menu, "Redo Move"));
    const auto undo = find_item(h, "##Menu_00", menu->GetID("Undo Move cases"));
    ASSERT_TRUE(undo);
    h.click(undo->x, undo->y);
    h.step();
    EXPECT_TRUE(scene().placed.empty());
    ASSERT_EQ(hist.redo.size(), 1u);
    EXPECT_EQ(hist.redo.back().label, "Move cases");
}

TEST_F(PanelsTest, ThePlanPackSwitchChangesTheModeAsOneUndoStepUnlessBusy) {
    ImGuiWindow* area = ImGui::FindWindowByName("mode_switch");
    ASSERT_NE(area, nullptr);
    const ImVec2 pack(area->Pos.x + 117.0f, area->Pos.y + 17.0f);
    // Centred over what the side panel leaves of the width, 12 points under the menu bar.
    EXPECT_FLOAT_EQ(area->Pos.x + 78.0f, (1280.0f - 340.0f) / 2.0f);

    start_move(h);
    h.click(pack.x, pack.y);
    h.step();
    EXPECT_FALSE(scene().pack_mode);

    // An edit made while the button is held is closed as its own undo step
    // before the mode changes.
    stop_move(h);
    h.move_pointer(pack.x, pack.y);
    h.step();
    h.press();
    h.step();
    scene().truck_set.trucks[0].name = "Renamed";
    h.release();
    h.step();
    EXPECT_TRUE(scene().pack_mode);
    auto& hist = h.res<history::History>();
    ASSERT_FALSE(hist.undo.empty());
    EXPECT_EQ(hist.undo.back().after.truck_set.trucks[0].name, "Renamed");
    EXPECT_FALSE(hist.undo.back().after.pack_mode);
}

TEST(BottomBar, HeightFollowsTheWindowWidth) {
    struct Row {
        float width;
        float height;
    };
    for (const Row row : {Row{899.0f, 88.0f}, Row{900.0f, 58.0f}, Row{1280.0f, 58.0f}}) {
        harness::Config config;
        config.display_size = {row.width, 800.0f};
        Harness h(config);
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
        ImGuiWindow* panel = ImGui::FindWindowByName("status_panel");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->Size.y, row.height) << row.width;
    }
}

TEST(SidePanel, ThePropertiesRegionGrowsBackWhenTheWindowDoes) {
    Harness h;
    h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
    h.step(2);
    auto region_height = [] {
        ImGuiWindow* w = window_named_like("properties_region");
        return w ? w->Size.y : -1.0f;
    };
    EXPECT_FLOAT_EQ(region_height(), 320.0f);
    h.set_display_size(1280.0f, 420.0f);
    h.step(2);
    EXPECT_LT(region_height(), 320.0f);
    EXPECT_GE(region_height(), 80.0f);
    h.set_display_size(1280.0f, 800.0f);
    h.step(2);
    EXPECT_FLOAT_EQ(region_height(), 320.0f) << "the region takes its height back from the catalogue";
}

}  // namespace panels_ui_test
