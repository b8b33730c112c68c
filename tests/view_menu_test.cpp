// The View menu as the menu bar hosts it: its check boxes, its Theme and
// Camera orientation submenus and its camera requests; and the length
// editor's display in metres or feet.
#include <gtest/gtest.h>

#include "bare_gui.hpp"
#include "engine/gui.hpp"
#include "kit/theme.hpp"
#include "kit/units_ui.hpp"
#include "scene/view.hpp"
#include "support/painted_text.hpp"

namespace view_menu_test {

using prefs_test::BareGui;
using prefs_test::Scratch;
using prefs_test::slurp;
using view::ViewRequest;
using view::ViewSettings;

// The main menu bar with a "View" menu whose body is the menu under test.
struct MenuBar {
    BareGui gui;
    ViewSettings view;
    theme::Theme theme;
    // 0 until body() has run once; open_menu() therefore runs a frame before it uses the ID.
    ImGuiID view_menu_id = 0;

    void body() {
        if (!ImGui::BeginMainMenuBar()) return;
        // An ImGui ID is hashed from the ID stack it is asked for in, and the menu bar pushes its
        // own entry. Asked for here, right before BeginMenu, it is the ID that both the menu title
        // and its popup have.
        view_menu_id = ImGui::GetID("View");
        if (ImGui::BeginMenu("View")) {
            view::view_menu_ui(view, theme);
            ImGui::EndMenu();
        }
        ImGui::EndMainMenuBar();
    }
    // The body captures this, so the bar must stay in place and outlive any use of the body.
    BareGui::Body fn() {
        return [this] { body(); };
    }
    // Asked between frames, outside any popup, this looks at the first popup level, where the View
    // menu stands; an open submenu sits one level deeper and does not change the answer.
    bool menu_open() { return ImGui::IsPopupOpen(view_menu_id, ImGuiPopupFlags_None); }

    void open_menu() {
        gui.frame(fn());
        auto at = gui.find(fn(), "##MainMenuBar", view_menu_id, 0.0f);
        // The menu bar is one row: walk along it instead.
        for (float x = 1.0f; !at && x < 400.0f; x += 4.0f) {
            // HoveredId holds what the frame just run found under the pointer, so each probe moves
            // the pointer first and then draws. The probes lie 4 apart, from x 1 to 397, and stop
            // at the first hit.
            gui.pointer(ImVec2(x, 8.0f));
            gui.frame(fn());
            if (GImGui->HoveredId == view_menu_id) at = ImVec2(x, 8.0f);
        }
        ASSERT_TRUE(at) << "the View menu title was not found";
        gui.click(fn(), *at);
        gui.frame(fn());
        ASSERT_TRUE(menu_open());
    }
    // Clicks the item labelled `label` in the menu window `window`.
    void click_item(const char* window, const char* label) {
        // The label is part of the ID, so it must match the menu's text exactly, down to the
        // spaces before a shortcut.
        const ImGuiID id = BareGui::id_in(window, label);
        auto at = gui.find(fn(), window, id);
        ASSERT_TRUE(at) << label;
        gui.click(fn(), *at);
    }
    void open_submenu(const char* label) {
        const ImGuiID id = BareGui::id_in("##Menu_00", label);
        auto at = gui.find(fn(), "##Menu_00", id);
        ASSERT_TRUE(at) << label;
        gui.frames(fn(), 3);  // submenus open on hover
        // ImGui names menu windows by depth, so every submenu of the View menu shares "##Menu_01",
        // and the window outlives its closing. Existence is checked before the pointer is used,
        // Active to tell an open submenu from a leftover.
        ASSERT_NE(ImGui::FindWindowByName("##Menu_01"), nullptr);
        ASSERT_TRUE(ImGui::FindWindowByName("##Menu_01")->Active) << label;
    }
};

TEST(ViewMenu, CheckBoxesSwitchTheirFlagsAndKeepTheMenuOpen) {
    struct Row {
        const char* label;
        bool ViewSettings::*flag;
    };
    const std::vector<Row> rows = {
        {"Focus current truck     F", &ViewSettings::focus_truck}, {"Grid lines", &ViewSettings::grid_lines},
        {"Complex models", &ViewSettings::complex_models},         {"Wireframe mode", &ViewSettings::wireframe},
        {"Case names on faces", &ViewSettings::case_names},
    };
    MenuBar bar;
    bar.view.focus_truck = true;
    bar.view.grid_lines = false;
    bar.open_menu();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // One bar serves all rows, so flags switched by earlier rows stay switched. The
        // expectation starts from the present state and flips one flag; comparing all five then
        // shows that a box leaves the others alone.
        ViewSettings want = bar.view;
        want.*row.flag = !(want.*row.flag);
        bar.click_item("##Menu_00", row.label);
        EXPECT_EQ(bar.view.*row.flag, want.*row.flag);
        EXPECT_EQ(bar.view.focus_truck, want.focus_truck);
        EXPECT_EQ(bar.view.grid_lines, want.grid_lines);
        EXPECT_EQ(bar.view.complex_models, want.complex_models);
        EXPECT_EQ(bar.view.wireframe, want.wireframe);
        EXPECT_EQ(bar.view.case_names, want.case_names);
        EXPECT_FALSE(bar.view.request);
        EXPECT_TRUE(bar.menu_open());
    }
}

TEST(ViewMenu, FitButtonsRequestAndCloseTheMenu) {
    const std::vector<std::pair<const char*, ViewRequest>> cases = {
        {"Fit camera to truck", view::FitTruck{}},
        {"Fit camera to all", view::FitAll{}},
    };
    for (const auto& [label, want] : cases) {
        SCOPED_TRACE(label);
        // A new bar for each label, as the click closes the menu.
        MenuBar bar;
        bar.view.request.emplace(view::Orientation{2});  // a later click replaces an earlier request
        bar.open_menu();
        bar.click_item("##Menu_00", label);
        EXPECT_EQ(bar.view.request, std::optional<ViewRequest>(want));
        EXPECT_FALSE(bar.menu_open());
    }
}

TEST(ViewMenu, CameraOrientationButtonsRequestTheirPreset) {
    const std::vector<std::pair<const char*, std::uint8_t>> cases = {{"Front", 0}, {"Top", 4}, {"Isometric", 6}};
    for (const auto& [label, preset] : cases) {
        SCOPED_TRACE(label);
        MenuBar bar;
        bar.open_menu();
        bar.open_submenu("Camera orientation");
        bar.click_item("##Menu_01", label);
        EXPECT_EQ(bar.view.request, std::optional<ViewRequest>(view::Orientation{preset}));
        // A click in the submenu closes the parent menu with it.
        EXPECT_FALSE(bar.menu_open());
    }
}

// The seven shortcuts stand in one column right of the longest name, each
// beginning at the same x whatever the length of its preset's name.
TEST(ViewMenu, CameraOrientationShortcutsFormOneColumn) {
    MenuBar bar;
    bar.open_menu();
    bar.open_submenu("Camera orientation");
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_01");
    ASSERT_NE(menu, nullptr);
    const std::vector<harness::DrawnGlyph> glyphs = harness::drawn_glyphs(*menu->DrawList);
    std::vector<float> shortcut_x;
    float names_end = 0.0f;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // Five glyphs in a row must spell "Ctrl+"; the bound on i keeps the look-ahead inside the
        // list.
        const bool ctrl = i + 4 < glyphs.size() && glyphs[i].codepoint == 'C' && glyphs[i + 1].codepoint == 't' &&
                          glyphs[i + 2].codepoint == 'r' && glyphs[i + 3].codepoint == 'l' &&
                          glyphs[i + 4].codepoint == '+';
        if (ctrl) {
            shortcut_x.push_back(glyphs[i].min_x);
            // With the loop's own increment this skips six glyphs: a match at 10 covers 10 to 14,
            // the digit is 15, and the scan goes on at 16. The digit thus never counts towards
            // names_end.
            i += 5;  // past the digit
        } else {
            names_end = std::max(names_end, glyphs[i].max_x);
        }
    }
    ASSERT_EQ(shortcut_x.size(), 7u);
    for (float x : shortcut_x) EXPECT_NEAR(x, shortcut_x.front(), 0.5f);
    // names_end is the right edge of the longest name, so the whole column clears every name.
    EXPECT_GT(shortcut_x.front(), names_end);
}

TEST(ViewMenu, ThemeSubmenuChangesAndSavesTheMode) {
    Scratch scratch;
    MenuBar bar;
    // The theme read here carries the path that the saved mode is read back from below.
    bar.theme = theme::read_theme(scratch.path());
    bar.open_menu();
    bar.open_submenu("Theme");
    bar.click_item("##Menu_01", "Dark");
    EXPECT_EQ(bar.theme.mode, theme::ThemeMode::Dark);
    // The file holds the bare word, with no line break after it.
    EXPECT_EQ(slurp(*bar.theme.path), "dark");
    EXPECT_FALSE(bar.view.request);
}

// ---- the length editor

struct LengthEditor {
    BareGui gui;
    engine::GuiState state;  // the GUI memory the flag is published into
    float metres = 13.58f;
    // Set by an edit and not cleared again, so it tells whether any frame so far reported a
    // change.
    bool changed = false;

    BareGui::Body fn() {
        return [this] {
            BareGui::host("host", [this] {
                if (units::length_drag_value(state, "##length", metres, 1.0f, 30.0f)) changed = true;
            });
        };
    }
    // Ctrl+click turns the drag value into a text field; its text is the
    // number as shown, without the suffix.
    std::string start_typing() {
        // The host window has to be drawn once before an ID can be looked up in it.
        gui.frame(fn());
        auto at = gui.find(fn(), "host", BareGui::id_in("host", "##length"));
        EXPECT_TRUE(at);
        // ASSERT_TRUE needs a function returning void, so the failure is recorded with EXPECT_TRUE
        // and the helper leaves by hand.
        if (!at) return {};
        gui.click(fn(), *at, true);
        // The buffer's Data is null while it is empty, and a std::string must not be built from
        // null.
        return GImGui->InputTextState.InitialTextA.Data ? GImGui->InputTextState.InitialTextA.Data : "";
    }
};

TEST(LengthEditor, ShowsFeetAndStoresMetresWithTheImperialFlag) {
    LengthEditor e;
    units::publish_imperial_flag(e.state, true);
    // 13.58 m / 0.3048 is 44.554 ft; the first five characters are compared, whatever digits
    // follow.
    EXPECT_EQ(e.start_typing().substr(0, 5), "44.55");
    EXPECT_FALSE(e.changed);
    // Compared exactly: a trip through rounded feet, 44.55 * 0.3048 = 13.579, would show up here.
    EXPECT_EQ(e.metres, 13.58f) << "looking at a length does not change it";
    e.gui.type(e.fn(), "40");
    e.gui.press_enter(e.fn());
    EXPECT_TRUE(e.changed);
    // 40 ft * 0.3048 is 12.192 m.
    EXPECT_NEAR(e.metres, 12.192f, 1e-5f);
}

TEST(LengthEditor, MetresWithoutTheFlagAndTheRangeHolds) {
    LengthEditor e;
    EXPECT_FALSE(units::imperial_flag(e.state));
    EXPECT_EQ(e.start_typing(), "13.580");
    e.gui.type(e.fn(), "45");
    e.gui.press_enter(e.fn());
    // 45 lies above the maximum of 30 that the editor is given, so the stored length ends at 30.
    EXPECT_EQ(e.metres, 30.0f);
}

TEST(LengthEditor, FlagBelongsToItsGuiMemory) {
    engine::GuiState first;
    engine::GuiState second;
    units::publish_imperial_flag(first, true);
    EXPECT_TRUE(units::imperial_flag(first));
    EXPECT_FALSE(units::imperial_flag(second));
    units::publish_imperial_flag(second, true);
    // The two memories now hold opposite flags, the reverse of where they began, so a flag shared
    // between them would fail one of the checks below.
    units::publish_imperial_flag(first, false);
    EXPECT_FALSE(units::imperial_flag(first)) << "a new value replaces the last";
    EXPECT_TRUE(units::imperial_flag(second));
}

}  // namespace view_menu_test
