// Placing from the catalogue through the real main UI pass: a waiting row
// takes exactly its case and Escape puts it back; a library row starts a new
// case from the library; a prefab becomes one new group, takes matching
// waiting cases' categories and is one undo step; a prefab made from a
// selection lands as the selection stood; the sections keep their open state
// across a search; rows do nothing while another tool runs.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "interaction/measure.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "kit/tutorial_events.hpp"
#include "library/catalogue_panel.hpp"
#include "library/libraries.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/groups.hpp"
#include "scene/camera.hpp"
#include "scene/view.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"

namespace catalogue_panel_test {

using case_::CaseRecord;
using engine::Key;
using harness::window_named_like;

CaseRecord templ(const char* name, const char* category, float size = 0.6f) {
    CaseRecord c = case_::default_case_record();
    c.preset_name = name;
    c.category = category;
    c.width = c.depth = c.height = size;
    c.start_tipped = c.tipped = false;
    c.casters = false;
    return c;
}

class CatalogueUi : public ::testing::Test {
public:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
        auto& libs = h.res<libraries::Libraries>();
        libraries::CaseLibrary lib;
        lib.name = "Tour";
        lib.cases = {templ("Amp", "Audio"), templ("Desk", "Audio"), templ("Dimmer", "Lighting")};
        lib.prefabs = {{"FOH", "", {templ("Amp", "Audio"), templ("Desk", "Audio"), templ("Dimmer", "Lighting")}}};
        lib.prefabs[0].cases[1].position = {0.6f, 0.0f, 0.0f};
        lib.prefabs[0].cases[2].position = {1.2f, 0.0f, 0.0f};
        libs.libraries = {lib};
        libs.current = 0;
        h.step(20);
    }
    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    snapped_move::SnappedMove& move() { return h.res<snapped_move::SnappedMove>(); }
    const engine::GlobalTransform* camera() {
        const engine::GlobalTransform* t = nullptr;
        h.world().each<camera::CadCamera>(
            [&](engine::Entity e, camera::CadCamera&) { t = h.world().get<engine::GlobalTransform>(e); });
        return t;
    }
    catalogue::CatalogueContext context() {
        catalogue::CatalogueContext c{h.res<engine::GuiState>(),     scene(), h.res<history::History>(), move(),
                                      h.res<libraries::Libraries>(), search};
        c.camera = camera();
        return c;
    }
    glm::vec2 on_screen(glm::vec3 p) { return h.on_screen(p).value_or(glm::vec2(-1.0f)); }
    // Moves the pointer over the middle of the current truck's floor in small steps and clicks.
    void place_in_truck() {
        const case_::TruckRecord t = scene().truck_set.trucks[scene().truck_set.current_truck];
        const glm::vec2 target = on_screen({t.x, t.y, t.z});
        for (int i = 1; i <= 4; ++i) {
            h.move_pointer(target.x - 40.0f + 10.0f * i, target.y);
            h.step();
        }
        h.click(target.x, target.y);
        h.step(3);
    }
    // Audio open, showing Amp, and Lighting closed, hiding Dimmer.
    static void expect_audio_open_lighting_closed(ImGuiWindow& body, ImGuiID audio, ImGuiID lighting) {
        EXPECT_EQ(body.StateStorage.GetInt(audio, 0), 1);
        EXPECT_EQ(body.StateStorage.GetInt(lighting, 0), 0);
        const std::string letters = harness::drawn_letters_of_window(body.Name);
        EXPECT_NE(letters.find("Amp"), std::string::npos);
        EXPECT_EQ(letters.find("Dimmer"), std::string::npos);
    }
    // Adds `added` to the library and renames its prefab, then shows the
    // catalogue with the added case's category opened; null without a catalogue.
    ImGuiWindow* show_with_section_open(const CaseRecord& added, const char* prefab_name) {
        auto& lib = h.res<libraries::Libraries>().libraries.edit()[0];
        lib.cases.push_back(added);
        lib.prefabs[0].name = prefab_name;
        h.step();
        ImGuiWindow* body = window_named_like("catalogue_scroll");
        if (!body) return nullptr;
        body->StateStorage.SetInt(body->GetID(("case_category/0/library/" + added.category).c_str()), 1);
        h.step(2);
        return body;
    }
    harness::Harness h;
    std::string search;
};

TEST_F(CatalogueUi, AWaitingRowTakesExactlyItsCaseAndEscapePutsItBack) {
    CaseRecord amp = templ("Amp", "Audio");
    CaseRecord turned = amp;
    turned.rotation = glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f);
    scene().waiting = {templ("Desk", "Audio"), amp, turned, amp};
    h.step();
    const auto before = scene();
    auto c = context();
    const auto rows = catalogue::build_case_rows(scene(), h.res<libraries::Libraries>());
    ASSERT_EQ(rows[1].waiting_index, 1u);
    ASSERT_EQ(rows[1].count, 2u);
    ASSERT_TRUE(catalogue::place_catalogue_row(c, rows[1]));
    EXPECT_EQ(scene().waiting.size(), 3u);
    EXPECT_EQ(scene().waiting[1], turned);  // the later cases moved up
    EXPECT_EQ(scene().placed.size(), before.placed.size() + 1);
    EXPECT_EQ(scene().placed.back().category, "Audio");
    EXPECT_EQ(scene().placed.back().rotation, amp.rotation);
    // The next frame's rows show one fewer of that kind.
    EXPECT_EQ(catalogue::build_case_rows(scene(), h.res<libraries::Libraries>())[1].count, 1u);

    h.step();
    h.tap(Key::Escape);
    h.step(2);
    EXPECT_FALSE(move().moving);
    EXPECT_EQ(scene().waiting, before.waiting);
    EXPECT_EQ(scene().placed, before.placed);
    EXPECT_TRUE(h.res<history::History>().undo.empty());
}

TEST_F(CatalogueUi, ALibraryRowPlacesANewCaseFromTheLibraryAsOneUndoStep) {
    scene().waiting = {templ("Dimmer", "Lighting")};
    h.step();
    const auto counts_before = tutorial::event_counts(h.res<engine::GuiState>());
    auto c = context();
    const auto rows = catalogue::build_case_rows(scene(), h.res<libraries::Libraries>());
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_FALSE(rows[1].waiting_index);
    ASSERT_TRUE(catalogue::place_catalogue_row(c, rows[1]));
    EXPECT_TRUE(move().from_library);
    EXPECT_EQ(scene().waiting.size(), 1u);  // a library case takes nothing from the inventory
    place_in_truck();
    ASSERT_FALSE(move().moving);
    ASSERT_EQ(scene().placed.size(), 1u);
    EXPECT_EQ(scene().placed[0].preset_name, "Amp");
    EXPECT_TRUE(case_::case_in_truck(scene().placed[0], scene().truck_set.trucks[0]));
    EXPECT_EQ(h.res<history::History>().undo.size(), 1u);
    const auto counts = tutorial::event_counts(h.res<engine::GuiState>());
    EXPECT_EQ(counts[0], counts_before[0] + 1);
    EXPECT_EQ(counts[1], counts_before[1] + 1);

    // In Pack mode a library row places nothing.
    scene().pack_mode = true;
    auto pack = context();
    EXPECT_FALSE(catalogue::place_catalogue_row(pack, rows[1]));
}

TEST_F(CatalogueUi, APrefabIsOneNewGroupTakingMatchingWaitingCases) {
    CaseRecord desk_elsewhere = templ("Desk", "Backline");
    scene().waiting = {templ("Spare", "Misc"), desk_elsewhere};
    scene().placed = {test_scene::grouped(templ("Old", "Audio"), 3), test_scene::grouped(templ("Old", "Audio"), 7)};
    scene().placed[0].position = {0.0f, -5.0f, 0.0f};
    scene().placed[1].position = {0.0f, -4.0f, 0.0f};
    h.step();
    const auto before = scene();
    auto c = context();
    const auto& prefab = h.res<libraries::Libraries>().libraries[0].prefabs[0];
    EXPECT_EQ(catalogue::prefab_button_label(prefab), "FOH \u00b7 3 cases");
    ASSERT_TRUE(catalogue::place_prefab(c, prefab));
    ASSERT_EQ(scene().placed.size(), 5u);
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(scene().placed[i].group, 8u) << i;
        EXPECT_TRUE(scene().placed[i].selected) << i;
    }
    EXPECT_EQ(scene().placed[3].category, "Backline");  // the matched waiting case's category
    EXPECT_EQ(scene().waiting, std::vector<CaseRecord>{templ("Spare", "Misc")});
    // The arrangement is kept, its minimum corner on the floor centre.
    const case_::TruckRecord t = scene().truck_set.trucks[0];
    EXPECT_EQ(scene().placed[2].position, glm::vec3(t.x, t.y, t.z));
    EXPECT_EQ(scene().placed[4].position, glm::vec3(t.x + 1.2f, t.y, t.z));

    h.step();
    h.tap(Key::Escape);
    h.step(2);
    EXPECT_EQ(scene().placed, before.placed);
    EXPECT_EQ(scene().waiting, before.waiting);

    // A fresh context: the frames since may have moved the camera's components.
    auto again = context();
    ASSERT_TRUE(catalogue::place_prefab(again, prefab));
    place_in_truck();
    ASSERT_FALSE(move().moving);
    EXPECT_EQ(scene().placed.size(), 5u);
    EXPECT_EQ(h.res<history::History>().undo.size(), 1u);
    h.key_down(Key::LeftCtrl);
    h.tap(Key::Z);
    h.key_up(Key::LeftCtrl);
    h.step();
    EXPECT_EQ(scene().placed, before.placed);
    EXPECT_EQ(scene().waiting, before.waiting);
}

TEST_F(CatalogueUi, APrefabMadeFromASelectionLandsAsTheSelectionStood) {
    const case_::TruckRecord t = scene().truck_set.trucks[0];
    // Three cases whose bounding box has its minimum corner on the floor centre.
    scene().placed = {templ("A", "Audio"), templ("B", "Audio", 0.4f), templ("C", "Video", 0.8f)};
    scene().placed[0].position = {t.x + 0.3f, t.y + 0.3f, t.z};
    scene().placed[1].position = {t.x + 0.8f, t.y + 0.2f, t.z};
    scene().placed[2].position = {t.x + 0.4f, t.y + 1.0f, t.z + 0.6f};
    for (auto& p : scene().placed) p.selected = true;
    const std::vector<CaseRecord> stood = scene().placed;
    libraries::Prefab prefab = groups::prefab_from_selection(scene().placed);
    prefab.name = "Again";
    scene().placed.clear();
    h.step();
    auto c = context();
    ASSERT_TRUE(catalogue::place_prefab(c, prefab));
    ASSERT_EQ(scene().placed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(glm::length(scene().placed[i].position - stood[i].position), 0.0f, 1e-5f) << i;
    }
}

// A prefab made from a floor case and a case that stood on a case left out
// of the selection: placed as a group, its upper case has nothing under it
// on a bare floor, so a click there does not leave it in the air.
TEST_F(CatalogueUi, APrefabWhoseCaseStoodOnACaseLeftOutIsNotPlacedInTheAir) {
    const case_::TruckRecord t = scene().truck_set.trucks[0];
    scene().placed = {templ("Floor", "Audio"), templ("Upper", "Audio", 0.4f), templ("Under", "Audio")};
    scene().placed[0].position = {t.x, t.y, t.z};
    scene().placed[2].position = {t.x + 0.6f, t.y, t.z};
    scene().placed[1].position = {t.x + 0.6f, t.y, t.z + 0.6f};
    scene().placed[0].selected = scene().placed[1].selected = true;
    libraries::Prefab prefab = groups::prefab_from_selection(scene().placed);
    prefab.name = "Half a stack";
    scene().placed.clear();
    h.step();
    auto c = context();
    ASSERT_TRUE(catalogue::place_prefab(c, prefab));
    place_in_truck();
    if (move().moving) {
        EXPECT_TRUE(move().moving->blocked);
        return;
    }
    ASSERT_EQ(scene().placed.size(), 2u);
    for (std::uint64_t i = 0; i < 2; ++i) {
        const auto obstacles = snapped_move::collect_obstacles(scene(), {i});
        EXPECT_TRUE(snapped_move::box_supported(obstacles, scene().placed[i].position,
                                                case_::case_footprint(scene().placed[i])))
            << scene().placed[i].preset_name.value_or("") << " at z " << scene().placed[i].position.z;
    }
}

// Through the side panel of the real pass: the search field forces the
// sections open under ids of their own, so clearing it gives every section
// back the state it had; a row does nothing while the tape measure runs.
TEST_F(CatalogueUi, SectionsKeepTheirOpenStateAcrossASearchAndRowsWaitForOtherTools) {
    ImGuiWindow* pane = window_named_like("case_pane");
    ASSERT_NE(pane, nullptr);
    ImGuiWindow* body = window_named_like("catalogue_scroll");
    ASSERT_NE(body, nullptr);
    const ImGuiID audio = body->GetID("case_category/0/library/Audio");
    const ImGuiID lighting = body->GetID("case_category/0/library/Lighting");
    EXPECT_EQ(body->StateStorage.GetInt(audio, 0), 0);  // closed by default
    body->StateStorage.SetInt(audio, 1);                // as if the user had opened it
    h.step();
    EXPECT_NE(harness::drawn_letters_of_window(body->Name).find("Amp"), std::string::npos);
    EXPECT_EQ(harness::drawn_letters_of_window(body->Name).find("Dimmer"), std::string::npos);

    // Type a search into the field: every section that is left shows open.
    const ImGuiID field = pane->GetID("##catalogue_search");
    std::optional<glm::vec2> at;
    for (float y = pane->Pos.y; !at && y < pane->Pos.y + pane->Size.y; y += 4.0f) {
        h.move_pointer(pane->Pos.x + 60.0f, y);
        h.step();
        if (GImGui->HoveredId == field) at = glm::vec2(pane->Pos.x + 60.0f, y);
    }
    ASSERT_TRUE(at);
    h.click(at->x, at->y);
    h.step();
    ImGui::GetIO().AddInputCharactersUTF8("dimmer");
    h.step(2);
    EXPECT_NE(harness::drawn_letters_of_window(body->Name).find("Dimmer"), std::string::npos);
    // Cleared again: Audio open as the user left it, Lighting closed.
    for (int i = 0; i < 6; ++i) h.tap(Key::Backspace);
    h.step(2);
    {
        SCOPED_TRACE("the sections as the user left them");
        expect_audio_open_lighting_closed(*body, audio, lighting);
    }

    // The Amp row, found by hovering it while nothing else runs.
    h.click(500.0f, 150.0f);  // leave the field with a click in the empty 3D view
    h.step(2);
    std::optional<glm::vec2> row;
    for (float y = body->Pos.y; !row && y < body->Pos.y + body->Size.y; y += 4.0f) {
        h.move_pointer(body->Pos.x + 80.0f, y);
        h.step();
        if (GImGui->HoveredId != 0 && GImGui->HoveredWindow == body && GImGui->HoveredId != audio &&
            harness::drawn_letters_of_frame().find("Addtoinventory") != std::string::npos)
            row = glm::vec2(body->Pos.x + 80.0f, y);
    }
    ASSERT_TRUE(row) << "no row offered \"Add to inventory\"";

    h.tap(Key::T);
    h.step();
    ASSERT_TRUE(h.res<measure::TapeMeasure>().active);
    h.click(row->x, row->y);
    h.step(2);
    EXPECT_FALSE(move().moving);
    EXPECT_TRUE(scene().placed.empty());

    h.tap(Key::Escape);
    h.step(2);
    ASSERT_FALSE(h.res<measure::TapeMeasure>().active);
    h.move_pointer(row->x, row->y);
    h.step();
    EXPECT_NE(GImGui->HoveredId, 0u);
    EXPECT_NE(harness::drawn_letters_of_frame().find("Addtoinventory"), std::string::npos);
    h.click(row->x, row->y);
    h.step();
    EXPECT_TRUE(move().moving);
    EXPECT_EQ(scene().placed.size(), 1u);
}

// Typed letter by letter, taken back, changed at its start and in capitals
// beyond ASCII: the search shows what filtering the whole list would.
TEST_F(CatalogueUi, EachSearchShowsWhatTheWholeListFiltersTo) {
    auto& libs = h.res<libraries::Libraries>();
    libs.libraries.edit()[0].cases = {templ("Amplifier", "Audio"), templ("Ampoule", "Lighting"),
                                      templ("Scamper", "Backline"), templ("Dimmer", "Lighting"),
                                      templ("\u00c9tui", "Backline")};
    h.set_display_size(1280.0f, 1600.0f);  // room for every row a search shows
    h.step(3);
    ImGuiWindow* pane = window_named_like("case_pane");
    ASSERT_NE(pane, nullptr);
    const auto at = harness::find_item(h, "case_pane", pane->GetID("##catalogue_search"), 60.0f);
    ASSERT_TRUE(at.has_value());
    h.click(at->x, at->y);
    h.step(2);
    const char* names[] = {"Amplifier", "Ampoule", "Scamper", "Dimmer", "\u00c9tui"};
    struct Keys {
        const char* typed;  // appended to the field
        int back = 0;       // Backspaces first
    };
    const Keys keys[] = {{"a"}, {"m"}, {"p"}, {"", 1}, {"", 2}, {"d"}, {"", 1}, {"\u00c9TUI"}};
    std::string typed;
    for (const Keys& k : keys) {
        for (int i = 0; i < k.back; ++i) {
            h.tap(Key::Backspace);
            h.step();
            typed.pop_back();
        }
        ImGui::GetIO().AddInputCharactersUTF8(k.typed);
        typed += k.typed;
        h.step(2);
        SCOPED_TRACE("\"" + typed + "\"");
        if (typed.empty()) continue;  // the sections are as the user left them: closed
        std::vector<catalogue::CatalogueRow> expected = catalogue::build_case_rows(scene(), libs);
        catalogue::filter_case_rows(expected, typed);
        ImGuiWindow* body = window_named_like("catalogue_scroll");
        const std::string letters = body ? harness::drawn_letters_of_window(body->Name) : std::string();
        for (const char* name : names) {
            const bool listed = std::any_of(expected.begin(), expected.end(), [&](const catalogue::CatalogueRow& r) {
                return r.case_.preset_name == name;
            });
            EXPECT_EQ(letters.find(name) != std::string::npos, listed) << name << " in " << letters;
        }
    }
}

// The walkthrough's steps that point at waiting cases hold every section
// open; once the step is over each section is as the user had left it.
TEST_F(CatalogueUi, TheWalkthroughsOpenSectionsGetTheirOwnStateBackAfterTheStep) {
    scene().pack_mode = true;
    scene().waiting = {templ("Amp", "Audio"), templ("Dimmer", "Lighting")};
    h.step(2);
    ImGuiWindow* body = window_named_like("catalogue_scroll");
    ASSERT_NE(body, nullptr);
    const ImGuiID audio = body->GetID("case_category/1/waiting/Audio");
    const ImGuiID lighting = body->GetID("case_category/1/waiting/Lighting");
    body->StateStorage.SetInt(audio, 1);  // the user opened Audio, left Lighting closed
    auto& walkthrough = h.res<tutorial::Tutorial>();
    walkthrough.state = tutorial::TutorialState::Running;
    walkthrough.step = 8;
    h.step(3);
    ASSERT_EQ(walkthrough.step, 8u);
    EXPECT_NE(harness::drawn_letters_of_window(body->Name).find("Dimmer"), std::string::npos);

    walkthrough.state = tutorial::TutorialState::Off;
    h.step(2);
    {
        SCOPED_TRACE("the sections as the user left them");
        expect_audio_open_lighting_closed(*body, audio, lighting);
    }
}

// A category or a name with a line break in it shows on its one line: the
// section's title, the case row and the prefab's button.
TEST_F(CatalogueUi, TextWithLineBreaksShowsOnOneLine) {
    ImGuiWindow* body = show_with_section_open(templ("Sub\nwoofer", "Low\nend"), "Front\r\nof house");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(harness::painted_on_one_line(*body->DrawList, "Lowend"));
    EXPECT_TRUE(harness::painted_on_one_line(*body->DrawList, "Subwoofer"));
    EXPECT_TRUE(harness::painted_on_one_line(*body->DrawList, "Frontofhouse"));
}

// A name longer than its row, or a prefab's label longer than the panel,
// ends in "…" where it is cut; a name that fits is shown whole, and nothing
// runs past the panel's edge.
TEST_F(CatalogueUi, ANameCutByItsRowOrButtonEndsInAnEllipsis) {
    ImGuiWindow* body = show_with_section_open(templ("Subwoofer - Single 18in on Dolly with its Cover", "Audio"),
                                               "Front of house riser with the long multicore loom");
    ASSERT_NE(body, nullptr);
    const std::string letters = harness::drawn_letters_of_window(body->Name);
    EXPECT_NE(letters.find("Subwoofer-Single"), std::string::npos) << letters;
    EXPECT_EQ(letters.find("Cover"), std::string::npos) << letters;
    EXPECT_NE(letters.find("\u2026"), std::string::npos) << letters;
    EXPECT_NE(letters.find("Amp"), std::string::npos);
    EXPECT_NE(letters.find("Frontofhouse"), std::string::npos) << letters;
    EXPECT_NE(letters.find("\u2026\u00b73cases"), std::string::npos) << letters;  // the count stays whole
    for (const harness::DrawnGlyph& g : harness::drawn_glyphs(*body->DrawList))
        EXPECT_LE(g.max_x, body->InnerClipRect.Max.x + 0.5f) << static_cast<char>(g.codepoint);
}

// A section may hold a whole library: it shows the rows in view wherever it
// is scrolled, the first rows at the top and the last ones at the end.
TEST_F(CatalogueUi, ASectionOfFiveThousandRowsShowsTheRowsInViewWhereverItIsScrolled) {
    auto& lib = h.res<libraries::Libraries>().libraries.edit()[0];
    for (int i = 0; i < 5000; ++i) lib.cases.push_back(templ(fmt::format("Bulk{:04}", i).c_str(), "Bulk"));
    h.step();
    ImGuiWindow* body = window_named_like("catalogue_scroll");
    ASSERT_NE(body, nullptr);
    body->StateStorage.SetInt(body->GetID("case_category/0/library/Bulk"), 1);
    h.step(2);
    std::string letters = harness::drawn_letters_of_window(body->Name);
    EXPECT_NE(letters.find("Bulk00000"), std::string::npos) << letters;  // name and count
    EXPECT_EQ(letters.find("Bulk4999"), std::string::npos);
    EXPECT_GT(body->ScrollMax.y, 5000.0f * 34.0f);  // the list is as tall as all its rows

    ImGui::SetScrollY(body, body->ScrollMax.y);
    h.step(2);
    letters = harness::drawn_letters_of_window(body->Name);
    EXPECT_NE(letters.find("Bulk49990"), std::string::npos) << letters;
    EXPECT_EQ(letters.find("Bulk0000"), std::string::npos);
}

// The rows are kept from frame to frame; whatever changes what they show,
// in place or not, shows in the next frame (the search: see above).
TEST_F(CatalogueUi, RowsFollowChangesToTheLibraryAndThePack) {
    ImGuiWindow* body = window_named_like("catalogue_scroll");
    ASSERT_NE(body, nullptr);
    body->StateStorage.SetInt(body->GetID("case_category/0/library/Audio"), 1);
    h.step(2);
    auto shows = [&](const char* text) {
        return harness::drawn_letters_of_window(body->Name).find(harness::without_blanks(text)) != std::string::npos;
    };
    ASSERT_TRUE(shows("Amp0"));
    scene().placed.push_back(templ("Amp", "Audio"));
    h.step();
    EXPECT_TRUE(shows("Amp1"));  // a placed case of its kind counts
    // Renamed in place, same length.
    (*h.res<libraries::Libraries>().libraries.edit()[0].cases[0].preset_name)[0] = 'I';
    h.step();
    EXPECT_TRUE(shows("Imp0"));  // no longer the kind of the placed case
    scene().waiting.push_back(templ("Rack", "Audio"));
    h.step();
    EXPECT_TRUE(shows("Waiting in inventory"));
    scene().waiting[0].category = "Video";
    h.step();
    EXPECT_TRUE(shows("Video"));
}

// The kept rows tell a changed library list by its revision: every way the
// program changes the list shows in the next frame, whether the list is
// replaced, grows or is changed in place.
TEST_F(CatalogueUi, RowsFollowEveryWayTheProgramChangesTheLibraries) {
    auto& libs = h.res<libraries::Libraries>();
    ASSERT_TRUE(libs.database_available);
    ImGuiWindow* body = window_named_like("catalogue_scroll");
    ASSERT_NE(body, nullptr);
    body->StateStorage.SetInt(body->GetID("case_category/0/library/Audio"), 1);
    h.step(2);
    auto shows = [&](const char* text) {
        return harness::drawn_letters_of_window(body->Name).find(harness::without_blanks(text)) != std::string::npos;
    };
    ASSERT_TRUE(shows("Amp0"));
    // The editor's Save of the current library, its first row renamed.
    auto save_first_row_as = [&](const char* name) {
        libraries::open_library_editor(libs, libs.libraries[libs.current], libs.current);
        libs.draft->cases[0].preset_name = name;
        return libraries::save_library_draft(libs);
    };
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* shown;  // a name and its count, in the Audio section
        const char* gone;
    };
    const Change changes[] = {
        {"the editor saves the current library", [&] { EXPECT_TRUE(save_first_row_as("Bass")); }, "Bass0", "Amp0"},
        {"the editor saves a new library, which becomes current",
         [&] {
             libraries::open_library_editor(libs, {"Second", {templ("Cello", "Audio")}, {}}, std::nullopt);
             EXPECT_TRUE(libraries::save_library_draft(libs));
         },
         "Cello0", "Bass0"},
        {"the first library is chosen again", [&] { libs.current = 0; }, "Bass0", "Cello0"},
        {"a failed save puts the list back",
         [&] {
             libs.database_available = false;
             EXPECT_FALSE(save_first_row_as("Drum"));
             libs.database_available = true;
             libs.draft.reset();  // the editor stays open after a failed Save; Cancel
         },
         "Bass0", "Drum0"},
        {"another running copy saved, and this copy reads it in",
         [&] {
             libraries::Libraries other = libraries::load_libraries_at_start(libs.database_path);
             other.libraries.edit()[0].cases[0].preset_name = "Fife";
             EXPECT_EQ(libraries::save_libraries(other), std::nullopt);
             libraries::reload_stored_libraries(libs);
         },
         "Fife0", "Bass0"},
        {"a template added in place", [&] { libs.libraries.edit()[0].cases.push_back(templ("Gong", "Audio")); },
         "Gong0", nullptr},
        {"a template renamed in place", [&] { (*libs.libraries.edit()[0].cases.back().preset_name)[0] = 'T'; }, "Tong0",
         "Gong0"},
        {"the list replaced",
         [&] {
             libs.libraries = {{"Third", {templ("Harp", "Audio")}, {}}};
         },
         "Harp0", "Fife0"},
    };
    for (const Change& change : changes) {
        change.make();
        h.step();
        EXPECT_TRUE(shows(change.shown)) << change.what;
        if (change.gone) {
            EXPECT_FALSE(shows(change.gone)) << change.what;
        }
    }
}

}  // namespace catalogue_panel_test
