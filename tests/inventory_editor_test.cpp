// The inventory editor through the real main UI pass, headless: opening it
// from the Inventory menu, the library list's clicks, the table's rows and
// quantities, saving as one undo step, cancelling, the CSV page, and the
// window's sizes on different screens.
//
// Widgets are found by their toolkit id: the pointer sweeps a column of a
// window until the toolkit reports the item hovered. Texts are read back
// from the glyphs that were painted.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/file_io.hpp"
#include "base/name_clip.hpp"
#include "document/history.hpp"
#include "inventory/inventory.hpp"
#include "kit/tutorial_events.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/settings.hpp"

namespace inventory_editor_test {

using case_::CaseRecord;
using harness::Harness;
using harness::without_blanks;
using inventory::InventoryRow;
using inventory::InventoryUi;

constexpr const char* kModal = "case_inventory_editor##modal";

ImGuiWindow* window_named_like(const char* fragment) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && std::string(w->Name).find(fragment) != std::string::npos) return w;
    }
    return nullptr;
}

std::string letters_of(const char* fragment) {
    ImGuiWindow* w = window_named_like(fragment);
    std::string out;
    // A window's children paint into lists of their own.
    for (ImGuiWindow* c : GImGui->Windows) {
        if (!c->Active) continue;
        if (c == w || (w && c->RootWindow == w->RootWindow && std::string(c->Name).rfind(w->Name, 0) == 0))
            out += harness::drawn_letters(*c->DrawList);
    }
    return out;
}

testing::AssertionResult painted(const char* window, const std::string& text) {
    const std::string letters = letters_of(window);
    if (letters.find(without_blanks(text)) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "painted \"" << letters << "\", not \"" << text << "\"";
}

CaseRecord named(const char* name, const char* category = "Audio") {
    CaseRecord c = case_::default_case_record();
    c.preset_name = name;
    c.category = category;
    return c;
}

// A library template: untipped, unplaced, as the library keeps them.
CaseRecord templ(const char* name, const char* category) {
    CaseRecord c = named(name, category);
    c.start_tipped = c.tipped = false;
    return c;
}

class InventoryEditor : public testing::Test {
protected:
    Harness h;

    void SetUp() override {
        h.step(2);
        auto& libs = h.res<libraries::Libraries>();
        libs.libraries = {
            {"Tour kit", {templ("Amp rack", "Audio"), templ("Desk", "Audio"), templ("Dimmer", "Lighting")}, {}},
            {"Spare", {templ("Spare case", "Misc")}, {}}};
        libs.current = 0;
    }

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    InventoryUi& inv() { return h.res<InventoryUi>(); }
    std::vector<InventoryRow>& draft() { return *inv().draft; }

    // Sweeps a column of the window at `dx` from its left edge.
    std::optional<ImVec2> find_item(const char* fragment, ImGuiID id, float dx = 20.0f) {
        ImGuiWindow* w = window_named_like(fragment);
        if (!w) return std::nullopt;
        const float x = w->Pos.x + dx;
        for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y; y += 4.0f) {
            h.move_pointer(x, y);
            h.step();
            if (GImGui->HoveredId == id) return ImVec2(x, y);
        }
        return std::nullopt;
    }
    static ImGuiID id_in(const char* fragment, const char* label) {
        ImGuiWindow* w = window_named_like(fragment);
        return w ? w->GetID(label) : 0;
    }
    // Clicks a widget labelled `label` that is a direct item of the window.
    void click_in(const char* fragment, const char* label, float dx = 20.0f) {
        const auto at = find_item(fragment, id_in(fragment, label), dx);
        ASSERT_TRUE(at) << label << " not found in " << fragment;
        h.click(at->x, at->y);
        h.step();
    }

    void open_from_menu() {
        ImGuiWindow* bar = window_named_like("##MainMenuBar");
        ASSERT_NE(bar, nullptr);
        // The bar's items live under the menu bar's own id scope.
        const ImGuiID id = ImHashStr("Inventory", 0, bar->GetID("##menubar"));
        std::optional<ImVec2> at;
        for (float x = 1.0f; !at && x < 700.0f; x += 6.0f) {
            h.move_pointer(x, bar->Pos.y + bar->Size.y * 0.5f);
            h.step();
            if (GImGui->HoveredId == id) at = ImVec2(x, bar->Pos.y + bar->Size.y * 0.5f);
        }
        ASSERT_TRUE(at) << "the Inventory menu was not found";
        h.click(at->x, at->y);
        h.step();
        click_in("##Menu_00", "Edit case inventory\u2026");
        h.step();
        ASSERT_TRUE(inv().draft.has_value());
    }

    // The positions down the library list where a new item is hovered: the
    // section headers and the case rows, top to bottom.
    std::vector<ImVec2> list_items() {
        std::vector<ImVec2> found;
        ImGuiWindow* list = window_named_like("library_case_list");
        if (!list) return found;
        ImGuiID last = 0;
        const float x = list->Pos.x + 40.0f;
        for (float y = list->Pos.y + 7.0f; y < list->Pos.y + list->Size.y - 4.0f; y += 4.0f) {
            h.move_pointer(x, y);
            h.step();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && id != last) found.emplace_back(x, y + 3.0f);
            last = id;
        }
        return found;
    }

    // The draft table and the centre of one of its body cells.
    static ImGuiTable* draft_table() {
        ImGuiWindow* scroll = window_named_like("inventory_table_scroll");
        for (int n = 0; n < GImGui->Tables.GetMapSize(); ++n) {
            ImGuiTable* t = GImGui->Tables.TryGetMapData(n);
            if (t && t->OuterWindow == scroll && t->LastFrameActive >= GImGui->FrameCount - 1) return t;
        }
        return nullptr;
    }
    // `dx`: from the cell's left edge; none: its centre.
    ImVec2 cell_centre(int column, int row, std::optional<float> dx = std::nullopt) {
        ImGuiTable* t = draft_table();
        EXPECT_NE(t, nullptr);
        if (!t) return {};
        const ImGuiTableColumn& c = t->Columns[column];
        return ImVec2(dx ? c.MinX + *dx : (c.MinX + c.MaxX) * 0.5f,
                      t->OuterRect.Min.y + 44.0f + 30.0f * static_cast<float>(row) + 15.0f);
    }
    void click_cell(int column, int row, std::optional<float> dx = std::nullopt) {
        const ImVec2 at = cell_centre(column, row, dx);
        h.move_pointer(at.x, at.y);
        h.step();
        h.click(at.x, at.y);
        h.step(2);
    }
    // Ctrl+click turns a drag value into a text field; the text replaces its value.
    void type_into_cell(int column, int row, const char* text) {
        const ImVec2 at = cell_centre(column, row);
        h.move_pointer(at.x, at.y);
        h.step();
        h.key_down(engine::Key::LeftCtrl);
        h.click(at.x, at.y);
        h.key_up(engine::Key::LeftCtrl);
        h.step();
        h.key_down(engine::Key::LeftCtrl);
        h.tap(engine::Key::A);
        h.key_up(engine::Key::LeftCtrl);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        h.step();
    }

    void shift_click(ImVec2 at) {
        h.key_down(engine::Key::LeftShift);
        h.step();
        h.click(at.x, at.y);
        h.key_up(engine::Key::LeftShift);
        h.step();
    }
};

TEST_F(InventoryEditor, TheInventoryMenuOpensTheEditorOnTheMergedWaitingCases) {
    CaseRecord a = named("Rack");
    CaseRecord a2 = a;
    a2.position = {1.0f, 2.0f, 0.0f};
    scene().waiting = {a, named("Desk"), a2};
    scene().placed = {named("Placed")};
    h.res<libraries::Libraries>().current = 1;
    inv().search = "old";
    inv().csv_page = true;
    h.step();
    open_from_menu();

    ASSERT_EQ(draft().size(), 2u);
    EXPECT_EQ(draft()[0].quantity, 2u);
    EXPECT_EQ(draft()[1].quantity, 1u);
    EXPECT_EQ(inv().library, 1u);
    EXPECT_TRUE(inv().search.empty());
    EXPECT_FALSE(inv().csv_page);
    ASSERT_NE(window_named_like(kModal), nullptr);
    EXPECT_TRUE(painted(kModal, "Edit case inventory"));
    EXPECT_TRUE(painted(kModal, "1 placed \u00b7 3 waiting"));
    EXPECT_TRUE(painted(kModal, "Spare"));  // the library panel shows the current library
    EXPECT_EQ(window_named_like("##Menu_00"), nullptr);
    EXPECT_EQ(window_named_like("case_pane"), nullptr);  // the editor ends the pass
    // Nothing changed in the pack by opening it.
    EXPECT_EQ(scene().waiting.size(), 3u);
}

TEST_F(InventoryEditor, LibraryClicksMergeIntoAnEqualRowAndShiftClickAppends) {
    scene().placed = {templ("Amp rack", "Audio")};
    h.step();
    open_from_menu();
    auto items = list_items();
    ASSERT_GE(items.size(), 2u);      // the two section headers, closed
    h.click(items[0].x, items[0].y);  // opens "Audio"
    h.step();
    items = list_items();
    ASSERT_GE(items.size(), 4u);  // Audio, Amp rack, Desk, Lighting
    const ImVec2 amp = items[1];

    h.click(amp.x, amp.y);
    h.step();
    h.click(amp.x, amp.y);
    h.step();
    ASSERT_EQ(draft().size(), 1u);
    EXPECT_EQ(draft()[0].quantity, 2u);
    EXPECT_EQ(draft()[0].case_, inventory::case_from_template(templ("Amp rack", "Audio")));
    // The count is the placed case plus the draft's two.
    EXPECT_TRUE(painted("library_case_list", "Amp rack3"));

    shift_click(amp);
    ASSERT_EQ(draft().size(), 2u);
    EXPECT_EQ(draft()[1].quantity, 1u);
    h.click(amp.x, amp.y);
    h.step();
    EXPECT_EQ(draft()[0].quantity, 3u);
    EXPECT_EQ(draft()[1].quantity, 1u);
    EXPECT_EQ(inv().library_rows_added, 4u);
    EXPECT_TRUE(painted("library_case_list", "Amp rack5"));
    EXPECT_TRUE(painted(kModal, "1 placed \u00b7 4 waiting"));
}

// A section may hold a whole library: it shows the rows in view wherever it
// is scrolled, each with its count.
TEST_F(InventoryEditor, ASectionOfFiveThousandRowsShowsTheRowsInViewWhereverItIsScrolled) {
    auto& cases = h.res<libraries::Libraries>().libraries.edit()[0].cases;
    for (int i = 0; i < 5000; ++i) cases.push_back(templ(fmt::format("Bulk{:04}", i).c_str(), "Bulk"));
    scene().placed = {templ("Bulk4999", "Bulk")};
    h.step();
    open_from_menu();
    inv().search = "bulk";  // holds its section open
    h.step(2);
    EXPECT_TRUE(painted("library_case_list", "Bulk00000"));
    EXPECT_FALSE(painted("library_case_list", "Bulk4999"));

    ImGuiWindow* list = window_named_like("library_case_list");
    ASSERT_NE(list, nullptr);
    ImGui::SetScrollY(list, list->ScrollMax.y);
    h.step(2);
    EXPECT_TRUE(painted("library_case_list", "Bulk49991"));
    EXPECT_FALSE(painted("library_case_list", "Bulk0000"));
}

// A template's name longer than the library list's row ends in "…".
TEST_F(InventoryEditor, ALongNameInTheLibraryListEndsInAnEllipsis) {
    h.res<libraries::Libraries>().libraries.edit()[0].cases.push_back(
        templ("Subwoofer - Single 18in on Dolly with its Cover", "Audio"));
    inv().search = "subwoofer";  // holds its section open
    h.step();
    open_from_menu();
    inv().search = "subwoofer";
    h.step(2);
    EXPECT_TRUE(painted("library_case_list", "Subwoofer"));
    EXPECT_TRUE(painted("library_case_list", "\u2026"));
    EXPECT_FALSE(painted("library_case_list", "Cover"));
}

// The library combo box cuts a name too long for it with "…", as every
// other cut name is.
TEST_F(InventoryEditor, TheLibraryComboCutsALongNameWithAnEllipsis) {
    h.res<libraries::Libraries>().libraries.edit()[0].name = "Generic Starter Library of the Whole Touring Rig";
    h.step();
    open_from_menu();
    h.step(2);
    // The combo's text is painted just before the search field's hint.
    const std::string letters = letters_of(kModal);
    const std::size_t hint = letters.find("Searchlibrarycases");
    ASSERT_NE(hint, std::string::npos) << letters;
    const std::size_t name = letters.rfind("GenericStarter", hint);
    ASSERT_NE(name, std::string::npos) << letters;
    EXPECT_EQ(letters.substr(hint - 3, 3), "\u2026") << letters.substr(name, hint - name);
    EXPECT_EQ(letters.substr(name, hint - name).find("TouringRig"), std::string::npos);
}

// A name or category with a line break in it (a quoted CSV field may hold
// one) shows on its cell's one line, as does a category's section title.
TEST_F(InventoryEditor, TextWithLineBreaksShowsOnOneLine) {
    scene().waiting = {named("Amp\nRack", "Tour\r\nAudio")};
    h.res<libraries::Libraries>().libraries.edit()[0].cases.push_back(templ("Desk", "Front\nof house"));
    h.step();
    open_from_menu();
    inv().search = "desk";  // holds the section open
    h.step(2);
    ImGuiWindow* table = window_named_like("inventory_table_scroll");
    ImGuiWindow* list = window_named_like("library_case_list");
    ASSERT_TRUE(table && list);
    EXPECT_TRUE(harness::painted_on_one_line(*table->DrawList, "AmpRack"));
    EXPECT_TRUE(harness::painted_on_one_line(*table->DrawList, "TourAudio"));
    EXPECT_TRUE(harness::painted_on_one_line(*list->DrawList, "Frontofhouse"));
    // Shown is not stored: the draft keeps the text as it came.
    EXPECT_EQ(draft()[0].case_.preset_name, "Amp\nRack");
    EXPECT_EQ(draft()[0].case_.category, "Tour\r\nAudio");
}

// A waiting case named and filed under texts of a megabyte: each of its
// cells' fields holds the text's beginning and leaving the field keeps the
// whole text; the library list keeps one section per whole category, so two
// categories that differ only in their last letter open on their own.
TEST_F(InventoryEditor, HugeNamesAndCategoriesAreEditedFromTheirBeginningAndKeptWhole) {
    const std::string huge(1 << 20, 'W');
    scene().waiting = {named(huge.c_str(), (huge + "X").c_str())};
    auto& libs = h.res<libraries::Libraries>();
    libs.libraries = {
        {"Warehouse", {templ("Rack X", (huge + "X").c_str()), templ("Rack Y", (huge + "Y").c_str())}, {}}};
    libs.current = 0;
    h.step();
    open_from_menu();
    for (const int column : {0, 1}) {
        click_cell(column, 0, 30.0f);
        ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "column " << column;
        EXPECT_EQ(static_cast<std::size_t>(GImGui->InputTextState.CurLenA), name_clip::kEditableCharacters);
        h.tap(engine::Key::Escape);
        h.step();
        ASSERT_TRUE(inv().draft.has_value());
    }
    EXPECT_EQ(draft()[0].case_.preset_name, huge);
    EXPECT_EQ(draft()[0].case_.category, huge + "X");

    ImGuiWindow* list = window_named_like("library_case_list");
    ASSERT_NE(list, nullptr);
    // The section's id as the list makes it: the library, whether a search
    // is typed, the category, "section".
    const int library = 0, searching = 0;
    ImGuiID id = ImHashData(&library, sizeof library, list->ID);
    id = ImHashData(&searching, sizeof searching, id);
    const std::string category = huge + "X";
    id = ImHashStr(category.data(), category.size(), id);
    list->StateStorage.SetInt(ImHashStr("section", 0, id), 1);
    h.step(2);
    EXPECT_TRUE(painted("library_case_list", "Rack X"));
    EXPECT_FALSE(painted("library_case_list", "Rack Y"));
}

TEST_F(InventoryEditor, ALibraryClickFindsTheFirstEqualRowWithRoomInItsStartOrientation) {
    const CaseRecord t = templ("Amp rack", "Audio");
    const CaseRecord fresh = inventory::case_from_template(t);
    CaseRecord turned = fresh;
    turned.rotation = glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f);
    CaseRecord red = fresh;
    red.colour = case_::CaseColour::Red;
    struct Case {
        const char* what;
        std::vector<InventoryRow> before;
        bool separate;
        std::vector<std::uint64_t> after;  // the quantities afterwards
    };
    const Case cases[] = {
        {"empty draft", {}, false, {1}},
        {"equal row", {{fresh, 4}}, false, {5}},
        {"full row, then an equal one with room", {{fresh, 10000}, {fresh, 9999}}, false, {10000, 10000}},
        {"full row only", {{fresh, 10000}}, false, {10000, 1}},
        {"turned in a truck", {{turned, 2}}, false, {2, 1}},
        {"other colour", {{red, 2}}, false, {2, 1}},
        {"shift", {{fresh, 2}}, true, {2, 1}},
    };
    for (const auto& c : cases) {
        InventoryUi ui;
        ui.draft = c.before;
        inventory::add_library_case(ui, t, c.separate);
        std::vector<std::uint64_t> q;
        for (const auto& row : *ui.draft) q.push_back(row.quantity);
        EXPECT_EQ(q, c.after) << c.what;
        EXPECT_EQ(ui.library_rows_added, 1u) << c.what;
        EXPECT_EQ(ui.draft->back().case_.tipped, t.start_tipped) << c.what;
    }
    // The count takes placed cases of the kind (not how they stand) and the
    // draft's quantities; waiting cases count only through the draft.
    case_::CaseScene s;
    s.placed = {turned, red, fresh};
    s.waiting = {fresh, fresh};
    EXPECT_EQ(inventory::library_case_count(t, s, {{fresh, 3}, {red, 7}, {turned, 2}}), 2u + 5u);
}

TEST_F(InventoryEditor, TheLibraryListFollowsTheChoiceAndTheSearch) {
    h.step();
    open_from_menu();
    // A search holds every section open and narrows the rows.
    inv().search = "dimm";
    h.step(2);
    EXPECT_TRUE(painted("library_case_list", "Dimmer0"));
    EXPECT_FALSE(painted("library_case_list", "Desk"));
    // Only spaces: every template, sections closed again.
    inv().search = "   ";
    h.step(2);
    EXPECT_TRUE(painted("library_case_list", "Audio"));
    EXPECT_TRUE(painted("library_case_list", "Lighting"));
    EXPECT_FALSE(painted("library_case_list", "Dimmer0"));
    inv().search = "zzz";
    h.step(2);
    EXPECT_TRUE(painted("library_case_list", "No matching cases."));
    // A library index past the list, as after a library was removed.
    inv().search.clear();
    inv().library = 7;
    h.step(2);
    EXPECT_TRUE(painted(kModal, "Select library"));
    EXPECT_TRUE(painted("library_case_list", "No matching cases."));
    // The combo box picks the panel's library, not the current one.
    inv().library = 1;
    h.step(2);
    EXPECT_TRUE(painted("library_case_list", "Misc"));
    EXPECT_EQ(h.res<libraries::Libraries>().current, 0u);
}

// The list's kept rows tell a changed library list by its revision: a
// Save of the shown library, what another running copy saved read in, a
// change in place and a replaced list all show in the next frame.
TEST_F(InventoryEditor, TheLibraryListFollowsEveryWayTheProgramChangesTheLibraries) {
    auto& libs = h.res<libraries::Libraries>();
    ASSERT_TRUE(libs.database_available);
    h.step();
    open_from_menu();
    inv().search = "a";  // every template here has an a; the search holds the sections open
    h.step(2);
    ASSERT_TRUE(painted("library_case_list", "Amp rack"));
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* shown;
        const char* gone;
    };
    const Change changes[] = {
        {"the library editor saves the shown library",
         [&] {
             libraries::open_library_editor(libs, libs.libraries[0], 0);
             libs.draft->cases[0].preset_name = "Bass rack";
             EXPECT_TRUE(libraries::save_library_draft(libs));
         },
         "Bass rack", "Amp rack"},
        {"another running copy saved, and this copy reads it in",
         [&] {
             libraries::Libraries other = libraries::load_libraries_at_start(libs.database_path);
             other.libraries.edit()[0].cases[0].preset_name = "Fife rack";
             EXPECT_EQ(libraries::save_libraries(other), std::nullopt);
             libraries::reload_stored_libraries(libs);
         },
         "Fife rack", "Bass rack"},
        {"a template added in place", [&] { libs.libraries.edit()[0].cases.push_back(templ("Gong", "Audio")); }, "Gong",
         nullptr},
        {"the list replaced",
         [&] {
             libs.libraries = {{"Third", {templ("Harp", "Audio")}, {}}};
         },
         "Harp", "Fife rack"},
    };
    for (const Change& change : changes) {
        change.make();
        h.step();
        EXPECT_TRUE(painted("library_case_list", change.shown)) << change.what;
        if (change.gone) {
            EXPECT_FALSE(painted("library_case_list", change.gone)) << change.what;
        }
    }
}

TEST_F(InventoryEditor, SaveReplacesTheWaitingListInOneUndoStepAndLeavesPlacedCasesAlone) {
    CaseRecord a = named("Rack");
    CaseRecord a2 = a;
    a2.position = {4.0f, 0.0f, 0.0f};
    const CaseRecord b = named("Desk");
    CaseRecord placed = named("Placed");
    placed.position = {0.0f, 1.0f, 0.0f};
    scene().waiting = {a, b, a2};
    scene().placed = {placed};
    h.step(2);
    const std::size_t undo_before = h.res<history::History>().undo.size();
    const auto events_before = tutorial::event_counts(h.res<engine::GuiState>());
    open_from_menu();
    click_in("inventory_table_side", "Add custom case");
    ASSERT_EQ(draft().size(), 3u);
    EXPECT_EQ(inv().custom_rows_added, 1u);
    click_in(kModal, "Save inventory");

    EXPECT_FALSE(inv().draft.has_value());
    EXPECT_EQ(scene().waiting, (std::vector<CaseRecord>{a, a, b, case_::default_case_record()}));
    EXPECT_EQ(scene().placed, std::vector<CaseRecord>{placed});
    const auto& hist = h.res<history::History>();
    ASSERT_EQ(hist.undo.size(), undo_before + 1);
    EXPECT_EQ(hist.undo.back().before.waiting, (std::vector<CaseRecord>{a, b, a2}));
    const auto events = tutorial::event_counts(h.res<engine::GuiState>());
    const auto saved = static_cast<std::size_t>(tutorial::TutorialEvent::InventorySaved);
    EXPECT_EQ(events[saved], events_before[saved] + 1);

    // One undo puts the old list back.
    h.key_down(engine::Key::LeftCtrl);
    h.tap(engine::Key::Z);
    h.key_up(engine::Key::LeftCtrl);
    h.step();
    EXPECT_EQ(scene().waiting, (std::vector<CaseRecord>{a, b, a2}));
    EXPECT_EQ(scene().placed, std::vector<CaseRecord>{placed});
}

TEST_F(InventoryEditor, SavingAnEmptiedDraftEmptiesTheListAndSignalsNothing) {
    scene().waiting = {named("Rack")};
    h.step(2);
    const auto saved = static_cast<std::size_t>(tutorial::TutorialEvent::InventorySaved);
    const auto before = tutorial::event_counts(h.res<engine::GuiState>())[saved];
    open_from_menu();
    click_cell(10, 0);
    EXPECT_TRUE(draft().empty());
    EXPECT_TRUE(painted(kModal, "No waiting cases."));
    EXPECT_TRUE(painted(kModal, "0 placed \u00b7 0 waiting"));
    click_in(kModal, "Save inventory");
    EXPECT_TRUE(scene().waiting.empty());
    EXPECT_EQ(tutorial::event_counts(h.res<engine::GuiState>())[saved], before);
}

TEST_F(InventoryEditor, AQuantityAboveTheFieldsLimitSurvivesBeingShownAndSaved) {
    scene().waiting.assign(10001, named("Rack"));
    h.step(2);
    open_from_menu();
    ASSERT_EQ(draft().size(), 1u);
    EXPECT_TRUE(painted("inventory_table_scroll", "10001"));
    // Pointing at the field and pressing on it without a drag is no edit.
    ImGuiWindow* table = window_named_like("inventory_table_scroll");
    ASSERT_NE(table, nullptr);
    for (float x = table->Pos.x + 8.0f; x < table->Pos.x + table->Size.x; x += 8.0f) {
        h.move_pointer(x, table->Pos.y + 60.0f);
        h.step();
    }
    h.step(5);
    EXPECT_EQ(draft()[0].quantity, 10001u);
    click_in(kModal, "Save inventory");
    EXPECT_EQ(scene().waiting.size(), 10001u);
}

TEST_F(InventoryEditor, TypedQuantitiesAndSizesAreClampedAndTakenWhileTyping) {
    scene().waiting = {named("Rack")};
    h.step(2);
    open_from_menu();
    struct Case {
        int column;
        const char* text;
        std::uint64_t quantity;
        float width;
    };
    const Case cases[] = {
        {3, "20000", 10000, 0.6f}, {3, "0", 1, 0.6f},           {3, "-3", 1, 0.6f},    {3, "12", 12, 0.6f},
        {4, "0", 12, 0.001f},      {4, "2000000", 12, 1000.0f}, {4, "750", 12, 0.75f},
    };
    for (const auto& c : cases) {
        type_into_cell(c.column, 0, c.text);
        EXPECT_EQ(draft()[0].quantity, c.quantity) << c.text;
        EXPECT_FLOAT_EQ(draft()[0].case_.width, c.width) << c.text;
        h.tap(engine::Key::Enter);
        h.step();
    }
    // Sizes not edited keep their exact value.
    EXPECT_EQ(draft()[0].case_.depth, 1.22f);
    EXPECT_EQ(draft()[0].case_.height, 0.9f);
}

TEST_F(InventoryEditor, NameStartTippedAndCastersCells) {
    CaseRecord turned = named("Rack");
    turned.rotation = glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f);
    scene().waiting = {turned};
    h.step(2);
    open_from_menu();
    // Only spaces: no name, and the hint shows.
    click_cell(0, 0);
    h.key_down(engine::Key::LeftCtrl);
    h.tap(engine::Key::A);
    h.key_up(engine::Key::LeftCtrl);
    ImGui::GetIO().AddInputCharactersUTF8(" \t ");
    h.step(2);
    EXPECT_FALSE(draft()[0].case_.preset_name.has_value());
    h.tap(engine::Key::Enter);
    h.step(2);
    EXPECT_TRUE(painted("inventory_table_scroll", "Custom case"));
    click_cell(0, 0);
    ImGui::GetIO().AddInputCharactersUTF8(" Amp ");
    h.step();
    EXPECT_EQ(draft()[0].case_.preset_name, " Amp ");
    h.tap(engine::Key::Enter);
    h.step();

    // Casters changes nothing else; Start tipped also sets how the case stands.
    CaseRecord expected = draft()[0].case_;
    click_cell(9, 0, 16.0f);
    expected.casters = !expected.casters;
    EXPECT_EQ(draft()[0].case_, expected);
    click_cell(8, 0, 16.0f);
    expected.start_tipped = expected.tipped = false;
    expected.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(draft()[0].case_, expected);
}

TEST_F(InventoryEditor, CancelEscapeAndAClickOutsideChangeNothing) {
    scene().waiting = {named("Rack")};
    h.step(2);
    const case_::CaseScene before = scene();
    const std::size_t undo_before = h.res<history::History>().undo.size();

    open_from_menu();
    click_in("inventory_table_side", "Add custom case");
    click_in(kModal, "Cancel", 170.0f);
    EXPECT_FALSE(inv().draft.has_value());

    // Escape on a changed draft asks first.
    open_from_menu();
    click_in("inventory_table_side", "Add custom case");
    h.tap(engine::Key::Escape);
    h.step();
    ASSERT_TRUE(inv().draft.has_value());
    click_in("discard_changes##modal", "Discard");
    EXPECT_FALSE(inv().draft.has_value());

    // Escape while a name is typed ends the typing, not the editor.
    open_from_menu();
    click_cell(0, 0);
    ImGui::GetIO().AddInputCharactersUTF8("Amp");
    h.step();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    h.tap(engine::Key::Escape);
    h.step();
    ASSERT_TRUE(inv().draft.has_value());
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    h.tap(engine::Key::Escape);
    h.step();
    EXPECT_FALSE(inv().draft.has_value());

    open_from_menu();
    click_in("inventory_table_side", "Add custom case");
    ImGuiWindow* modal = window_named_like(kModal);
    ASSERT_NE(modal, nullptr);
    h.click(modal->Pos.x + modal->Size.x * 0.5f, modal->Pos.y + modal->Size.y + 4.0f);
    h.step();
    ASSERT_TRUE(inv().draft.has_value());
    click_in("discard_changes##modal", "Discard");
    EXPECT_FALSE(inv().draft.has_value());

    h.step(2);
    EXPECT_EQ(scene(), before);
    EXPECT_EQ(h.res<history::History>().undo.size(), undo_before);
    EXPECT_EQ(inv().custom_rows_added, 3u);
}

std::string slurp(const std::filesystem::path& path) { return file_io::read_file(path).value_or(std::string()); }

TEST_F(InventoryEditor, TheCsvPageOpensImportsAndReturnsAndExportWritesTheDraft) {
    scene().waiting = {named("Rack")};
    h.step(2);
    open_from_menu();
    click_in(kModal, "Import CSV\u2026");
    h.step();
    EXPECT_TRUE(inv().csv_page);
    EXPECT_TRUE(painted(kModal, "Import inventory CSV"));
    EXPECT_TRUE(painted(kModal, "Import cases into waiting inventory."));
    ImGuiWindow* modal = window_named_like(kModal);
    ASSERT_NE(modal, nullptr);
    EXPECT_LE(modal->ContentSize.x, 520.0f);

    click_in(kModal, "Back to inventory", 220.0f);
    h.step();
    EXPECT_FALSE(inv().csv_page);
    EXPECT_TRUE(painted(kModal, "Edit case inventory"));

    // Import through the page: the file's rows are appended, the table returns.
    const auto file = h.scratch() / "stock.csv";
    std::ofstream(file) << "name,category,quantity,width,depth,height,colour,start_tipped,casters,model\n"
                           "Rack,Audio,4,600,400,900,Black,0,1,0\n";
    click_in(kModal, "Import CSV\u2026");
    h.step();
    h.dialogs().file_answers.push_back(file);
    click_in(kModal, "Choose CSV file\u2026");
    h.step();
    EXPECT_FALSE(inv().csv_page);
    ASSERT_EQ(draft().size(), 2u);
    EXPECT_EQ(draft()[1].quantity, 4u);
    EXPECT_TRUE(painted(kModal, "Imported 4 waiting cases. Review and Save inventory to apply."));

    // Export: one line per row after the header.
    const auto out = h.scratch() / "out";
    h.dialogs().file_answers.push_back(out);
    click_in(kModal, "Export CSV\u2026", 170.0f);
    h.step();
    const std::string text = slurp(h.scratch() / "out.csv");
    EXPECT_EQ(text,
              "name,category,quantity,width,depth,height,colour,start_tipped,casters,model\n"
              "Rack,Audio,1,600,1220,900,Blue,1,1,0\n"
              "Rack,Audio,4,600,400,900,Black,0,1,0\n");
    EXPECT_EQ(inv().csv_exports, 1u);
}

TEST_F(InventoryEditor, RemoveTakesOutItsRowAfterTheTable) {
    scene().waiting = {named("A"), named("B"), named("C")};
    h.step(2);
    open_from_menu();
    click_cell(10, 1, 20.0f);
    ASSERT_EQ(draft().size(), 2u);
    EXPECT_EQ(draft()[0].case_.preset_name, "A");
    EXPECT_EQ(draft()[1].case_.preset_name, "C");
    EXPECT_TRUE(painted(kModal, "0 placed \u00b7 2 waiting"));
    EXPECT_EQ(scene().waiting.size(), 3u);  // only Save touches the pack
}

TEST_F(InventoryEditor, ImperialUnitsChangeTheHeadersAndTheShownSizesOnly) {
    scene().waiting = {named("Rack")};
    h.res<settings::Settings>().imperial = true;
    h.step(2);
    open_from_menu();
    EXPECT_TRUE(painted("inventory_table_scroll", "Width (in)"));
    EXPECT_TRUE(painted("inventory_table_scroll", "Height (in)"));
    EXPECT_TRUE(painted("inventory_table_scroll", "23.62"));
    h.res<settings::Settings>().imperial = false;
    h.step(2);
    EXPECT_TRUE(painted("inventory_table_scroll", "Width (mm)"));
    EXPECT_TRUE(painted("inventory_table_scroll", "600.01220.0900.0"));
    EXPECT_EQ(draft()[0].case_, named("Rack"));
}

TEST_F(InventoryEditor, DuringAWalkthroughOnANarrowScreenTheWindowSitsAtTheBottom) {
    h.set_display_size(1024.0f, 768.0f);
    h.step(2);
    h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Running;
    h.res<tutorial::Tutorial>().step = 4;
    inventory::open_editor(inv(), scene(), 0);
    h.step(2);
    ImGuiWindow* modal = window_named_like(kModal);
    ASSERT_NE(modal, nullptr);
    EXPECT_FLOAT_EQ(modal->Pos.y + modal->Size.y, 768.0f - 12.0f);
    EXPECT_NEAR(modal->Pos.x + modal->Size.x * 0.5f, 512.0f, 1.0f);
    EXPECT_FLOAT_EQ(modal->ContentSize.x, 976.0f);
}

// Every column of the table is wide enough for its longest entry and for
// each word of its header: no colour, model or size is cut. In the default
// window the whole table fits beside the library panel; in a small one it
// scrolls sideways, its columns as wide.
TEST_F(InventoryEditor, EveryColumnShowsItsLongestEntryWhole) {
    CaseRecord wide = named("Rack");
    wide.colour = case_::CaseColour::Purple;
    wide.model = 4;  // "Video panel dolly"
    CaseRecord yellow = named("Desk");
    yellow.colour = case_::CaseColour::Yellow;
    for (const glm::vec2 screen : {glm::vec2(1280.0f, 800.0f), glm::vec2(900.0f, 650.0f)}) {
        for (const float size : {0.6f, 1000.0f}) {
            SCOPED_TRACE(std::to_string(screen.x) + " x " + std::to_string(screen.y) + ", size " +
                         std::to_string(size));
            wide.width = size;
            scene().waiting = {wide, yellow};
            h.set_display_size(screen.x, screen.y);
            h.step(2);
            open_from_menu();
            if (HasFatalFailure()) return;
            ImGuiTable* t = draft_table();
            ASSERT_NE(t, nullptr);
            const ImGuiStyle& style = ImGui::GetStyle();
            const auto room = [&](int column) { return t->Columns[column].WorkMaxX - t->Columns[column].WorkMinX; };
            const auto text = [](const char* s) { return ImGui::CalcTextSize(s).x; };
            const float combo = 2.0f * style.FramePadding.x + ImGui::GetFrameHeight();
            for (const char* colour :
                 {"Black", "Brown", "Grey", "White", "Blue", "Purple", "Red", "Green", "Orange", "Yellow"})
                EXPECT_LE(text(colour) + combo, room(7)) << colour;
            EXPECT_LE(text("Video panel dolly") + combo, room(2));
            const char* longest = size > 1.0f ? "1000000.0" : "1220.0";
            for (int column : {4, 5, 6}) EXPECT_LE(text(longest) + 2.0f * style.FramePadding.x, room(column));
            const char* words[] = {"Model", "Qty",    "Width", "Depth",  "Height",
                                   "(mm)",  "Colour", "Start", "tipped", "Casters"};
            const int columns[] = {2, 3, 4, 5, 6, 6, 7, 8, 8, 9};
            for (std::size_t i = 0; i < std::size(words); ++i) EXPECT_LE(text(words[i]), room(columns[i])) << words[i];
            EXPECT_GE(room(0), 90.0f - 0.5f);
            EXPECT_GE(room(1), 70.0f - 0.5f);
            if (screen.x == 1280.0f && size < 1.0f) {
                // Nothing to scroll to: every cell is in view.
                ImGuiWindow* area = window_named_like("inventory_table_scroll");
                ASSERT_NE(area, nullptr);
                EXPECT_EQ(area->ScrollMax.x, 0.0f);
                for (const char* shown : {"Purple", "Yellow", "Videopaneldolly", "Casters", "Remove"})
                    EXPECT_TRUE(painted("inventory_table_scroll", shown)) << shown;
            }
            h.tap(engine::Key::Escape);
            h.step();
        }
    }
}

// Sizes show in the fixed form: 1000 m is 1000000.0 mm, not "1e+06", and
// a drag of a size of more than 100 m keeps its fraction of a millimetre.
TEST_F(InventoryEditor, SizesShowAndKeepTheirFixedForm) {
    CaseRecord big = named("Rack");
    big.width = 1000.0f;
    big.depth = 150.0005f;
    scene().waiting = {big};
    h.step(2);
    open_from_menu();
    EXPECT_TRUE(painted("inventory_table_scroll", "1000000.0"));
    EXPECT_TRUE(painted("inventory_table_scroll", "150000.5"));
    EXPECT_FALSE(painted("inventory_table_scroll", "1e+06"));
    const ImVec2 at = cell_centre(5, 0);
    h.drag_right(at.x, at.y, 12);
    const double millimetres = static_cast<double>(draft()[0].case_.depth) * 1000.0;
    EXPECT_GT(millimetres, 150001.0);  // it was dragged
    EXPECT_NEAR(millimetres - std::floor(millimetres), 0.5, 0.05) << millimetres;
}

// The window keeps its size and place while it is open: a status line that
// appears (after an import) takes the room kept for it.
TEST_F(InventoryEditor, TheWindowKeepsItsSizeAndPlaceWhenAStatusLineAppears) {
    scene().waiting = {named("Rack")};
    for (const glm::vec2 screen : {glm::vec2(1280.0f, 800.0f), glm::vec2(900.0f, 650.0f)}) {
        SCOPED_TRACE(std::to_string(screen.x) + " x " + std::to_string(screen.y));
        h.set_display_size(screen.x, screen.y);
        h.step(2);
        open_from_menu();
        if (HasFatalFailure()) return;
        ImGuiWindow* modal = window_named_like(kModal);
        ASSERT_NE(modal, nullptr);
        const ImRect before = modal->Rect();
        inv().status = "The file must use commas between fields; this one uses semicolons.";
        h.step(2);
        EXPECT_TRUE(painted(kModal, "Thefilemustusecommasbetweenfields"));
        EXPECT_FLOAT_EQ(modal->Rect().Min.y, before.Min.y);
        EXPECT_FLOAT_EQ(modal->Rect().Max.y, before.Max.y);
        EXPECT_LE(modal->Rect().Max.y, screen.y);
        h.tap(engine::Key::Escape);
        h.step();
    }
}

// The example of the CSV page is shown whole, wrapped after a comma in the
// page's 520 points.
TEST_F(InventoryEditor, TheCsvExampleIsShownWhole) {
    h.step(2);
    open_from_menu();
    click_in(kModal, "Import CSV\u2026");
    h.step();
    ASSERT_TRUE(inv().csv_page);
    click_in(kModal, "CSV format and example");
    h.step(2);
    ImGuiWindow* help = window_named_like("csv_import_view");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(
        painted("csv_import_view", "name,category,quantity,width,depth,height,colour,start_tipped,casters,model"));
    EXPECT_TRUE(painted("csv_import_view", "name,width,depth,height,colour,start_tipped,casters"));
    for (const harness::DrawnGlyph& g : harness::drawn_glyphs(*help->DrawList))
        EXPECT_LE(g.max_x, help->InnerClipRect.Max.x + 0.5f) << static_cast<char>(g.codepoint);
}

TEST(InventoryEditorLayout, WidthsAndHeightsFollowTheScreenAndTheWalkthrough) {
    struct Case {
        float w, s;
        bool tutorial, csv;
        bool narrow;
        float width, height;
    };
    const Case cases[] = {
        {1920, 1080, false, false, false, 1600, 560}, {1920, 1080, true, false, false, 1260, 560},
        {1024, 768, true, false, true, 976, 338},     {1024, 500, true, false, true, 976, 80},
        {1280, 800, false, false, false, 1232, 510},  {1280, 800, false, true, false, 520, 510},
        {300, 300, false, false, false, 280, 80},
    };
    for (const auto& c : cases) {
        const auto layout = inventory::editor_layout(c.w, c.s, c.tutorial, c.csv);
        EXPECT_EQ(layout.narrow, c.narrow) << c.w << "x" << c.s;
        EXPECT_FLOAT_EQ(layout.window_width, c.width) << c.w << "x" << c.s;
        EXPECT_FLOAT_EQ(layout.area_height, c.height) << c.w << "x" << c.s;
    }
    EXPECT_FLOAT_EQ(inventory::library_width(1305.0f), 300.0f);
    EXPECT_FLOAT_EQ(inventory::library_width(500.0f), 180.0f);
    EXPECT_FLOAT_EQ(inventory::library_width(1000.0f), 230.0f);
}

}  // namespace inventory_editor_test
