// The case library editor driven headless through the real main UI pass:
// opened from the menu bar and from the side panel's Case options popup,
// rows edited in the draft only, Save, Cancel and Escape, a failed write,
// sizes in inches, the rows' clamping, Remove and Add case, and switching
// the current library from the side panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/file_io.hpp"
#include "document/documents.hpp"
#include "library/libraries.hpp"
#include "support/earlier_database.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/settings.hpp"

namespace libraries_ui_test {

namespace fs = std::filesystem;
using case_::CaseRecord;
using harness::Harness;
using libraries::CaseLibrary;
using libraries::Libraries;

constexpr const char* kEditor = "case_library_editor##modal";

enum Column { kName = 0, kCategory, kModel, kWidth, kDepth, kHeight, kColour, kStartTipped, kCasters, kRemove };

ImGuiWindow* shown(std::string_view name) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string_view(w->Name) == name) return w;
    return nullptr;
}

// The letters a window and every window inside it painted in the last pass.
std::string painted(const char* window) {
    ImGuiWindow* root = shown(window);
    if (!root) return {};
    std::string text;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && w->RootWindow == root) text += harness::drawn_letters_of_window(w->Name);
    return harness::without_blanks(text);
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// What a save says while another program holds the database.
std::string locked_text(const fs::path& db) {
    return "Another program holds the application database " + db.string() +
           " (database is locked); try again once it is done.";
}

// SQLite's file change counter, which every committed write moves on.
std::uint32_t change_counter(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[28] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return (std::uint32_t{header[24]} << 24) | (std::uint32_t{header[25]} << 16) | (std::uint32_t{header[26]} << 8) |
           header[27];
}

CaseRecord row(const char* name) {
    CaseRecord c = case_::default_case_record();
    c.preset_name = name;
    c.category = "Audio";
    c.width = 0.6f;
    c.depth = 0.3f;
    c.height = 0.5f;
    return c;
}

class LibraryUi : public ::testing::Test {
protected:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
    }

    Libraries& libs() { return h.res<Libraries>(); }
    fs::path db() { return libs().database_path; }
    std::vector<CaseLibrary> stored() { return libraries::load_libraries_at_start(db()).libraries; }

    // Puts `content` into the database and the running program alike.
    void use_libraries(std::vector<CaseLibrary> content, std::size_t current = 0) {
        libs().libraries = std::move(content);
        libs().current = current;
        ASSERT_EQ(libraries::save_libraries(libs()), std::nullopt);
        h.step();
    }

    std::optional<ImVec2> locate(ImGuiWindow* w, ImGuiID id, float x_step = 40.0f) {
        return harness::sweep_for(h, w, id, x_step);
    }
    bool click_item(std::string_view window, const char* label) {
        ImGuiWindow* w = shown(window);
        if (!w) return false;
        const auto at = locate(w, w->GetIDNoKeepAlive(label));
        if (!at) return false;
        h.click(at->x, at->y);
        return true;
    }

    // The open menu or popup window on top.
    static ImGuiWindow* top_popup() {
        return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    }

    // `stays_open`: false for a menu the click disables (a retry that refuses the file).
    void open_menu_bar_menu(const char* label, bool stays_open = true) {
        ImGuiWindow* bar = shown("##MainMenuBar");
        ASSERT_NE(bar, nullptr);
        // A menu bar's items live under its own "##menubar" id.
        const ImGuiID id = ImHashStr(label, 0, bar->GetIDNoKeepAlive("##menubar"));
        std::optional<ImVec2> at;
        for (float x = 2.0f; !at && x < 700.0f; x += 6.0f) {
            h.move_pointer(x, bar->Pos.y + bar->Size.y * 0.5f);
            h.step();
            if (GImGui->HoveredId == id) at = ImVec2(x, bar->Pos.y + bar->Size.y * 0.5f);
        }
        ASSERT_TRUE(at) << label;
        h.click(at->x, at->y);
        if (stays_open) {
            ASSERT_NE(top_popup(), nullptr);
        }
    }
    void menu_bar_item(const char* menu, const char* item) {
        open_menu_bar_menu(menu);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(click_item(top_popup()->Name, item)) << item;
        h.step();
    }

    // A click on the bottom bar, outside every popup, closes them.
    void close_popups() {
        h.click(300.0f, h.res<engine::Window>().logical_size.y - 10.0f);
        h.step();
        ASSERT_EQ(top_popup(), nullptr);
    }

    void open_case_options() {
        // The button stands at the right end of the "Cases" row.
        ImGuiWindow* pane = shown("case_pane");
        ASSERT_NE(pane, nullptr);
        const ImGuiID id = pane->GetIDNoKeepAlive("##case_options");
        std::optional<ImVec2> at;
        for (float y = pane->Pos.y; !at && y < pane->Pos.y + pane->Size.y; y += 4.0f) {
            h.move_pointer(pane->WorkRect.Max.x - 12.0f, y);
            h.step();
            if (GImGui->HoveredId == id) at = ImVec2(pane->WorkRect.Max.x - 12.0f, y);
        }
        ASSERT_TRUE(at);
        h.click(at->x, at->y);
        h.step();
        ASSERT_NE(top_popup(), nullptr);
    }
    void case_options_item(const char* item) {
        open_case_options();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(click_item(top_popup()->Name, item)) << item;
        h.step();
    }

    // The editor's library table and the centre of one of its cells.
    static ImGuiTable* table() {
        for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
            ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
            if (t && t->ColumnsCount == 10 && t->LastFrameActive == GImGui->FrameCount) return t;
        }
        return nullptr;
    }
    static ImVec2 cell(int row, int column) {
        ImGuiTable* t = table();
        const ImGuiTableColumn& c = t->Columns[column];
        return ImVec2((c.MinX + c.MaxX) * 0.5f,
                      t->OuterRect.Min.y + libraries::kLibraryTableHeaderHeight +
                          libraries::kLibraryTableRowHeight * (static_cast<float>(row) + 0.5f));
    }

    void select_all_and_type(const char* text) {
        h.key_down(engine::Key::LeftCtrl);
        h.tap(engine::Key::A);
        h.key_up(engine::Key::LeftCtrl);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        h.step();
        h.tap(engine::Key::Enter);
    }
    void type_into_text_cell(int r, int column, const char* text) {
        const ImVec2 at = cell(r, column);
        h.click(at.x, at.y);
        select_all_and_type(text);
    }
    // Ctrl+click turns a drag value into a text field.
    void type_into_size_cell(int r, int column, const char* text) {
        const ImVec2 at = cell(r, column);
        h.key_down(engine::Key::LeftCtrl);
        h.click(at.x, at.y);
        h.key_up(engine::Key::LeftCtrl);
        select_all_and_type(text);
    }
    void click_button(const char* label) {
        ImGuiWindow* w = shown(kEditor);
        ASSERT_NE(w, nullptr);
        const ImGuiID id = w->GetIDNoKeepAlive(label);
        // The buttons stand at the left end of their rows.
        std::optional<ImVec2> at;
        for (float x = w->Pos.x + 20.0f; !at && x < w->Pos.x + 300.0f; x += 30.0f) {
            for (float y = w->Pos.y + w->Size.y - 4.0f; !at && y > w->Pos.y + w->Size.y - 160.0f; y -= 4.0f) {
                h.move_pointer(x, y);
                h.step();
                if (GImGui->HoveredId == id) at = ImVec2(x, y);
            }
        }
        ASSERT_TRUE(at) << label;
        h.click(at->x, at->y);
    }

    Harness h;
};

TEST_F(LibraryUi, BothMenusOpenTheEditorOnTheCurrentLibraryOrANewOne) {
    use_libraries({{"First", {row("a")}, {}}, {"Second", {row("b"), row("c")}, {}}}, 1);

    menu_bar_item("Case libraries", "View / edit current library\u2026");
    ASSERT_TRUE(libs().draft);
    EXPECT_EQ(*libs().draft, libs().libraries[1]);
    EXPECT_EQ(libs().editing, 1u);
    h.step();
    const std::string text = painted(kEditor);
    for (const char* part :
         {"Caselibrary", "Libraryname", "Cases", "Prefabs", "Name", "Category", "Width(mm)", "Depth(mm)", "Height(mm)",
          "Starttipped", "Casters", "Remove", "Addcase", "Savelibrary", "Cancel"})
        EXPECT_TRUE(contains(text, part)) << part << " in " << text;
    EXPECT_EQ(shown("case_pane"), nullptr);  // the editor ends the main pass
    h.tap(engine::Key::Escape);
    EXPECT_FALSE(libs().draft);

    case_options_item("View / edit current library\u2026");
    ASSERT_TRUE(libs().draft);
    EXPECT_EQ(libs().draft->name, "Second");
    h.tap(engine::Key::Escape);

    case_options_item("New case library\u2026");
    ASSERT_TRUE(libs().draft);
    EXPECT_EQ(*libs().draft, CaseLibrary{});
    EXPECT_FALSE(libs().editing);
    h.tap(engine::Key::Escape);

    menu_bar_item("Case libraries", "Import CSV as library\u2026");
    EXPECT_FALSE(libs().draft);  // the scripted file dialog was cancelled
    EXPECT_FALSE(libs().import_requested);
    ASSERT_EQ(h.dialogs().calls.size(), 1u);
    EXPECT_EQ(h.dialogs().calls[0].kind, "open");
}

TEST_F(LibraryUi, WithoutLibrariesOnlyNewAndImportAreOffered) {
    use_libraries({});
    open_case_options();
    ImGuiWindow* popup = top_popup();
    const auto at = locate(popup, popup->GetIDNoKeepAlive("Switch library"));
    ASSERT_TRUE(at);
    h.step(3);  // a submenu opens on hover
    ImGuiWindow* submenu = top_popup();
    ASSERT_NE(submenu, popup);
    EXPECT_TRUE(contains(harness::without_blanks(harness::drawn_letters_of_window(submenu->Name)), "Nolibrariesyet"));
    close_popups();

    // The disabled item does nothing when clicked.
    menu_bar_item("Case libraries", "View / edit current library\u2026");
    EXPECT_FALSE(libs().draft);
    close_popups();
    menu_bar_item("Case libraries", "New case library\u2026");
    EXPECT_TRUE(libs().draft);
}

TEST_F(LibraryUi, RowEditsStayInTheDraftUntilSaveAndCancelOrEscapeDropThem) {
    use_libraries({{"Kit", {row("Amp"), row("Desk")}, {}}});
    const std::vector<CaseLibrary> before = stored();

    for (const char* leave : {"Cancel", "Escape"}) {
        SCOPED_TRACE(leave);
        menu_bar_item("Case libraries", "View / edit current library\u2026");
        type_into_text_cell(0, kName, "Renamed");
        type_into_text_cell(1, kCategory, "Lights");
        ASSERT_TRUE(libs().draft);
        EXPECT_EQ(libs().draft->cases[0].preset_name, "Renamed");
        EXPECT_EQ(libs().draft->cases[1].category, "Lights");
        EXPECT_EQ(libs().libraries, before);
        if (std::string_view(leave) == "Cancel") {
            click_button("Cancel");
        } else {
            // Escape on a changed draft asks first.
            h.tap(engine::Key::Escape);
            ASSERT_TRUE(libs().draft);
            h.step();  // a window that just appeared takes a pass to size itself
            ASSERT_TRUE(click_item("discard_changes##modal", "Discard"));
            h.step();
        }
        EXPECT_FALSE(libs().draft);
        EXPECT_EQ(libs().libraries, before);
        EXPECT_EQ(stored(), before);
    }

    menu_bar_item("Case libraries", "View / edit current library\u2026");
    type_into_text_cell(0, kName, "  Renamed ");
    // The check box stands at the left of its cell.
    const ImVec2 tick(table()->Columns[kStartTipped].MinX + 14.0f, cell(1, kStartTipped).y);
    h.click(tick.x, tick.y);
    EXPECT_TRUE(libs().draft->cases[1].start_tipped != before[0].cases[1].start_tipped);
    click_button("Save library");
    EXPECT_FALSE(libs().draft);
    EXPECT_FALSE(libs().error);
    const std::vector<CaseLibrary> after = stored();
    EXPECT_EQ(after[0].cases[0].preset_name, "Renamed");
    EXPECT_EQ(after[0].cases[1].start_tipped, !before[0].cases[1].start_tipped);
    EXPECT_EQ(after[0].cases[1].tipped, after[0].cases[1].start_tipped);
    EXPECT_EQ(libs().libraries, after);
}

TEST_F(LibraryUi, AFailedWriteShowsTheErrorAndKeepsTheDraftTheListAndTheCurrentLibrary) {
    use_libraries({{"One", {row("a")}, {}}, {"Two", {row("b")}, {}}}, 0);
    const std::vector<CaseLibrary> before = stored();
    // The second library is edited while the first is current.
    libraries::open_library_editor(libs(), libs().libraries[1], 1);
    h.step(2);
    type_into_text_cell(0, kName, "changed");
    {
        // Another copy of the program holds the database past the busy timeout.
        libs().busy_timeout_ms = harness::kShortBusyTimeoutMs;
        SQLite::Database other(db(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        click_button("Save library");
        other.exec("ROLLBACK");
    }
    ASSERT_TRUE(libs().draft);
    EXPECT_EQ(libs().draft->cases[0].preset_name, "changed");
    EXPECT_EQ(libs().error, locked_text(db()));
    EXPECT_EQ(libs().libraries, before);
    EXPECT_EQ(libs().current, 0u);
    EXPECT_EQ(stored(), before);
    h.step();
    EXPECT_TRUE(contains(painted(kEditor), "databaseislocked"));

    // Once the lock is gone the same draft saves and becomes current.
    click_button("Save library");
    EXPECT_FALSE(libs().draft);
    EXPECT_EQ(stored()[1].cases[0].preset_name, "changed");
    EXPECT_EQ(libs().current, 1u);
}

TEST_F(LibraryUi, InchesShowAndStoreTheSameMetresAndUntouchedSizesNeverDrift) {
    CaseRecord cart = row("Cart");
    cart.width = 0.6f;     // 23.62 in, never touched below
    cart.depth = 2.4384f;  // 96 in
    cart.height = 0.3f;
    use_libraries({{"Kit", {cart}, {}}});
    h.res<settings::Settings>().imperial = true;
    menu_bar_item("Case libraries", "View / edit current library\u2026");
    const std::string text = painted(kEditor);
    EXPECT_TRUE(contains(text, "Width(in)")) << text;
    EXPECT_TRUE(contains(text, "96")) << text;

    type_into_size_cell(0, kHeight, "12");
    type_into_size_cell(0, kDepth, "96");
    const CaseRecord& edited = libs().draft->cases[0];
    EXPECT_EQ(edited.height, 12.0f / 39.37008f);
    EXPECT_EQ(edited.depth, 2.4384f);  // the shown inches typed back are the same metres
    EXPECT_EQ(edited.width, 0.6f);

    h.res<settings::Settings>().imperial = false;
    h.step(2);
    EXPECT_TRUE(contains(painted(kEditor), "Width(mm)"));
    EXPECT_EQ(libs().draft->cases[0].width, 0.6f);
    type_into_size_cell(0, kWidth, "0");
    EXPECT_EQ(libs().draft->cases[0].width, 0.001f);
    type_into_size_cell(0, kWidth, "2000000");
    EXPECT_EQ(libs().draft->cases[0].width, 1000.0f);
}

TEST_F(LibraryUi, ShownRowsClampStoredSizesAndNameUnnamedRowsRemoveAndAddWork) {
    CaseRecord flat = row("Flat");
    flat.height = 0.0f;
    CaseRecord huge = row("Huge");
    huge.height = 1500.0f;
    CaseRecord nameless = row("");
    nameless.preset_name.reset();
    libraries::open_library_editor(libs(), CaseLibrary{"Odd", {flat, huge, nameless}, {}}, std::nullopt);
    h.step(2);
    ASSERT_TRUE(libs().draft);
    EXPECT_EQ(libs().draft->cases[0].height, 0.001f);
    EXPECT_EQ(libs().draft->cases[1].height, 1000.0f);
    EXPECT_EQ(libs().draft->cases[2].preset_name, std::string());

    click_button("Save library");
    EXPECT_EQ(libs().error, "Row 3 needs a unique, non-empty case name.");
    h.step();
    EXPECT_TRUE(contains(painted(kEditor), "Row3needsaunique,non-emptycasename."));

    const ImVec2 remove = cell(0, kRemove);
    h.click(remove.x, remove.y);
    ASSERT_EQ(libs().draft->cases.size(), 2u);
    EXPECT_EQ(libs().draft->cases[0].preset_name, "Huge");
    click_button("Add case");
    ASSERT_EQ(libs().draft->cases.size(), 3u);
    EXPECT_EQ(libs().draft->cases[2], libraries::new_library_row());
    EXPECT_EQ(libs().draft->cases[2].category, "Uncategorised");
    EXPECT_EQ(libs().draft->cases[2].colour, case_::CaseColour::Blue);
}

// The editor keeps its size and place while it is open: switching between
// the tabs, adding rows and an error line appearing move nothing, in the
// default window and in a small one.
TEST_F(LibraryUi, TheEditorKeepsItsSizeAndPlaceWhileItIsOpen) {
    libraries::Prefab prefab{"Riser", "", {row("a"), row("b")}};
    for (const glm::vec2 screen : {glm::vec2(1280.0f, 800.0f), glm::vec2(900.0f, 650.0f)}) {
        SCOPED_TRACE(std::to_string(screen.x) + " x " + std::to_string(screen.y));
        h.set_display_size(screen.x, screen.y);
        h.step(2);
        libraries::open_library_editor(libs(), CaseLibrary{"Kit", {row("a"), row("b")}, {prefab}}, std::nullopt);
        h.step(3);
        ImGuiWindow* editor = shown(kEditor);
        ASSERT_NE(editor, nullptr);
        const ImRect first = editor->Rect();
        // The Model column shows its longest name whole.
        ASSERT_NE(table(), nullptr);
        const ImGuiTableColumn& model = table()->Columns[kModel];
        EXPECT_LE(ImGui::CalcTextSize("Video panel dolly").x + 2.0f * ImGui::GetStyle().FramePadding.x +
                      ImGui::GetFrameHeight(),
                  model.WorkMaxX - model.WorkMinX);
        EXPECT_GE(first.Min.y, 0.0f);
        EXPECT_LE(first.Max.y, screen.y);
        const auto same_place = [&](const char* what) {
            h.step(2);
            EXPECT_FLOAT_EQ(editor->Rect().Min.x, first.Min.x) << what;
            EXPECT_FLOAT_EQ(editor->Rect().Min.y, first.Min.y) << what;
            EXPECT_FLOAT_EQ(editor->Rect().Max.x, first.Max.x) << what;
            EXPECT_FLOAT_EQ(editor->Rect().Max.y, first.Max.y) << what;
        };
        libs().editor_tab = libraries::LibraryEditorTab::Prefabs;
        same_place("the Prefabs tab");
        libs().draft->prefabs.clear();
        same_place("no prefab");
        libs().editor_tab = libraries::LibraryEditorTab::Cases;
        libs().error = "Enter a library name.";
        same_place("an error line");
        EXPECT_TRUE(contains(painted(kEditor), "Enteralibraryname."));
        libs().draft->cases.assign(60, row("x"));
        same_place("a table longer than its body");
        libs().draft->cases.clear();
        libs().error.reset();
        same_place("an empty table");
        libs().draft.reset();
        h.step();
    }
}

// Sizes show in the fixed form: 1000 m is 1000000.0 mm, not "1e+06", and a
// drag of a size of more than 100 m keeps its fraction of a millimetre.
TEST_F(LibraryUi, SizesShowAndKeepTheirFixedForm) {
    CaseRecord big = row("Big");
    big.width = 1000.0f;
    big.height = 150.0005f;
    libraries::open_library_editor(libs(), CaseLibrary{"Kit", {big}, {}}, std::nullopt);
    h.step(3);
    const std::string text = painted(kEditor);
    EXPECT_TRUE(contains(text, "1000000.0")) << text;
    EXPECT_TRUE(contains(text, "150000.5")) << text;
    EXPECT_FALSE(contains(text, "1e+06")) << text;
    const ImVec2 at = cell(0, kHeight);
    h.drag_right(at.x, at.y, 12);
    const double millimetres = static_cast<double>(libs().draft->cases[0].height) * 1000.0;
    EXPECT_GT(millimetres, 150001.0);  // it was dragged
    EXPECT_NEAR(millimetres - std::floor(millimetres), 0.5, 0.05) << millimetres;
}

TEST_F(LibraryUi, SwitchingTheLibrarySavesOnceAndClearsTheSearch) {
    use_libraries({{"First", {row("a")}, {}}, {"Second", {row("b")}, {}}}, 0);
    ImGuiWindow* pane = shown("case_pane");
    ASSERT_NE(pane, nullptr);
    const auto search = locate(pane, pane->GetIDNoKeepAlive("##catalogue_search"));
    ASSERT_TRUE(search);
    h.click(search->x, search->y);
    ImGui::GetIO().AddInputCharactersUTF8("Amp");
    h.step();
    h.tap(engine::Key::Enter);
    EXPECT_TRUE(contains(painted("case_pane"), "Amp"));

    const auto pick = [&](const char* name) {
        open_case_options();
        ImGuiWindow* popup = top_popup();
        ASSERT_TRUE(locate(popup, popup->GetIDNoKeepAlive("Switch library")));
        h.step(3);
        ImGuiWindow* submenu = top_popup();
        ASSERT_NE(submenu, popup);
        const int index = std::string_view(name) == "First" ? 0 : 1;
        const ImGuiID entry = ImHashStr(name, 0, submenu->GetIDNoKeepAlive(index));
        const auto at = locate(submenu, entry);
        ASSERT_TRUE(at) << name;
        h.click(at->x, at->y);
        h.step();
    };

    const std::uint32_t writes = change_counter(db());
    pick("Second");
    EXPECT_EQ(libs().current, 1u);
    EXPECT_FALSE(libs().error);
    EXPECT_EQ(change_counter(db()), writes + 1);
    EXPECT_EQ(libraries::load_libraries_at_start(db()).current, 1u);
    EXPECT_FALSE(contains(painted("case_pane"), "Amp"));
    EXPECT_TRUE(contains(painted("case_pane"), "Searchcases"));

    // The current library again: nothing changes, nothing is written.
    pick("Second");
    EXPECT_EQ(change_counter(db()), writes + 1);

    // A switch whose save fails stays in effect and shows why.
    libs().busy_timeout_ms = harness::kShortBusyTimeoutMs;
    {
        SQLite::Database other(db(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        pick("First");
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(libs().current, 0u);
    EXPECT_EQ(libs().error, locked_text(db()));
    EXPECT_EQ(libraries::load_libraries_at_start(db()).current, 1u);
    h.step();
    EXPECT_TRUE(contains(painted("case_pane"), harness::without_blanks(locked_text(db()))));
}

TEST_F(LibraryUi, ThePopupStartsWithTheInventoryInPackModeAndItsLibraryGroupNeedsTheDatabase) {
    use_libraries({{"First", {row("a")}, {}}});
    h.res<case_::CaseScene>().pack_mode = true;
    h.res<case_::CaseScene>().waiting = {row("waiting")};
    h.step(2);
    open_case_options();
    std::string text = harness::without_blanks(harness::drawn_letters_of_window(top_popup()->Name));
    EXPECT_EQ(text.find("Editcaseinventory"), 0u) << text;
    EXPECT_LT(text.find("Editcaseinventory"), text.find("Switchlibrary"));
    close_popups();

    // Without the database the library entries are disabled, here and in the menu bar.
    libs().database_available = false;
    h.res<case_::CaseScene>().pack_mode = false;
    h.step(2);
    case_options_item("New case library\u2026");
    EXPECT_FALSE(libs().draft);
    close_popups();
    ImGuiWindow* bar = shown("##MainMenuBar");
    ASSERT_NE(bar, nullptr);
    const ImGuiID id = ImHashStr("Case libraries", 0, bar->GetIDNoKeepAlive("##menubar"));
    for (float x = 2.0f; x < 700.0f; x += 6.0f) {
        h.move_pointer(x, bar->Pos.y + bar->Size.y * 0.5f);
        h.step();
        if (GImGui->HoveredId != id) continue;
        h.click(x, bar->Pos.y + bar->Size.y * 0.5f);
        break;
    }
    EXPECT_EQ(top_popup(), nullptr);
}

// A start-up that met another program's lock leaves the Case libraries menu
// open to a retry: while the lock stays, the menu says why; once it is gone,
// opening the menu loads the libraries and its items work.
TEST_F(LibraryUi, TheCaseLibrariesMenuRetriesAStartUpThatMetALock) {
    use_libraries({{"First", {row("a")}, {}}});
    {
        SQLite::Database other(db(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN IMMEDIATE");
        libs() = libraries::load_libraries_at_start(db(), harness::kShortBusyTimeoutMs);
        ASSERT_FALSE(libs().database_available);
        h.step(2);
        open_menu_bar_menu("Case libraries");
        h.step();
        const std::string text = harness::without_blanks(harness::drawn_letters_of_window(top_popup()->Name));
        EXPECT_TRUE(contains(text, "opentheCaselibrariesmenutoloadthelibraries")) << text;
        EXPECT_FALSE(libs().database_available);
        close_popups();
        other.exec("ROLLBACK");
    }
    menu_bar_item("Case libraries", "View / edit current library\u2026");
    EXPECT_TRUE(libs().database_available);
    ASSERT_TRUE(libs().draft);
    EXPECT_EQ(libs().draft->name, "First");
}

// An earlier build stored sizes beyond 1000 m: the rows shown clamp them,
// so Save library writes them within the limits; a row never shown, of a
// library not edited, stays as it was stored.
TEST_F(LibraryUi, ShownRowsClampAnEarlierBuildsSlipsAndSaveLibraryMendsThem) {
    earlier_database::write(db());
    libs() = libraries::load_libraries_at_start(db());
    ASSERT_TRUE(libs().database_available) << libs().error.value_or("");
    h.step();
    menu_bar_item("Case libraries", "View / edit current library\u2026");
    ASSERT_TRUE(libs().draft);
    ASSERT_EQ(libs().draft->name, earlier_database::kTourKit);
    h.step();
    const CaseRecord& truss = libs().draft->cases[1];
    ASSERT_EQ(truss.preset_name, "Long truss");
    EXPECT_EQ(truss.width, 1000.0f);
    EXPECT_EQ(truss.depth, 1000.0f);
    EXPECT_EQ(libs().libraries[0].cases[1].width, earlier_database::kJustOver) << "only the draft is edited";

    click_button("Save library");
    h.step();
    ASSERT_FALSE(libs().draft) << libs().error.value_or("");
    const auto again = stored();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].cases[1].width, 1000.0f);
    EXPECT_EQ(again[0].cases[1].depth, 1000.0f);
    EXPECT_EQ(again[0].cases[0], libs().libraries[0].cases[0]);
    EXPECT_EQ(again[2].cases[1].width, earlier_database::kHuge);
    EXPECT_EQ(again[2].prefabs[1].cases[0].depth, earlier_database::kTwoThousand);
}

// A retry that refuses the file is followed after the very pass that made
// it: a save of the project in the next frame records nothing in the file.
TEST_F(LibraryUi, AFileARetryRefusesIsNotWrittenToByTheRestOfTheRun) {
    use_libraries({{"First", {row("a")}, {}}});
    SQLite::Database other(db(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    libs() = libraries::load_libraries_at_start(db(), harness::kShortBusyTimeoutMs);
    ASSERT_TRUE(libs().retry_load);
    h.step(2);
    // The other program leaves a value this one cannot use.
    other.exec("UPDATE cases SET width='wide'");
    other.exec("COMMIT");
    const std::string before = file_io::read_file(db()).value_or("");

    open_menu_bar_menu("Case libraries", false);
    ASSERT_FALSE(libs().retry_load) << libs().error.value_or("");
    ASSERT_FALSE(libs().database_available);
    h.step();
    auto& docs = h.res<documents::Documents>();
    h.dialogs().file_answers.push_back(h.scratch() / "show.pack");
    docs.pending = documents::SaveAs{};
    h.step();
    EXPECT_FALSE(docs.error) << *docs.error;
    EXPECT_TRUE(fs::exists(h.scratch() / "show.pack"));
    EXPECT_TRUE(file_io::read_file(db()).value_or("") == before) << "the save recorded the project in the refused file";
}

TEST_F(LibraryUi, TheTableKeepsItsWidthAndLimitsItsBodyByTheWindowHeight) {
    std::vector<CaseRecord> many;
    many.reserve(61);
    for (int i = 0; i < 61; ++i) many.push_back(row(("Case " + std::to_string(i)).c_str()));
    libraries::open_library_editor(libs(), CaseLibrary{"Many", many, {}}, std::nullopt);
    h.step(3);
    ASSERT_NE(table(), nullptr);
    // 800 points high: a body height of 550, so the body shows at most 510 points.
    EXPECT_EQ(table()->OuterRect.GetHeight(), 26.0f + 510.0f);
    EXPECT_GT(table()->OuterRect.GetWidth(), 1100.0f);
    // A column resized below its minimum comes back to it.
    table()->Columns[kCategory].WidthRequest = 20.0f;
    table()->Columns[kCasters].WidthRequest = 10.0f;
    h.step(2);
    EXPECT_EQ(table()->Columns[kCategory].WidthRequest, 100.0f);
    EXPECT_EQ(table()->Columns[kCasters].WidthRequest, 60.0f);
    // Only the rows in view are painted.
    const std::string text = painted(kEditor);
    EXPECT_TRUE(contains(text, "Case16")) << text;
    EXPECT_FALSE(contains(text, "Case40")) << text;

    h.set_display_size(600.0f, 380.0f);
    h.step(3);
    ASSERT_NE(table(), nullptr);
    EXPECT_GE(table()->OuterRect.GetWidth(), 980.0f);
    EXPECT_EQ(table()->OuterRect.GetHeight(), 26.0f + 120.0f);  // a body height of 160 at the least
    ImGuiWindow* sideways = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && w->ParentWindow == shown(kEditor) &&
            std::string_view(w->Name).find("cases_scroll") != std::string_view::npos)
            sideways = w;
    ASSERT_NE(sideways, nullptr);
    EXPECT_GT(sideways->ScrollMax.x, 0.0f);
    EXPECT_EQ(sideways->ScrollMax.y, 0.0f);
}

}  // namespace libraries_ui_test
