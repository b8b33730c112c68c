// The Settings window driven headless through the real main UI pass: the
// sidebar and its sections, every kind of row control, and that a change
// reaches the settings file (or the theme file) in the frame it is made.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "bare_gui.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "kit/theme.hpp"
#include "kit/units_ui.hpp"
#include "library/libraries.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "ui/settings.hpp"

namespace settings_window_test {

using harness::Harness;
using prefs_test::slurp;
using settings::SettingsSection;

constexpr const char* kModal = "user_settings##modal";

// The open Settings window, found and clicked through the toolkit's own
// state: windows by name, widgets by sweeping the pointer until one is hovered.
struct SettingsWindow {
    Harness h;

    explicit SettingsWindow(harness::Config config = {}) : h(std::move(config)) {
        h.step(2);
        prefs().open = true;
        h.step(2);
    }

    settings::Settings& prefs() { return h.res<settings::Settings>(); }
    std::filesystem::path settings_file() { return h.roaming_dir() / "settings.json"; }
    std::string file_text() { return slurp(settings_file()).value_or(""); }

    static ImGuiWindow* modal() {
        ImGuiWindow* w = ImGui::FindWindowByName(kModal);
        return w && w->Active ? w : nullptr;
    }
    // The shown child window of the modal whose name holds `part`.
    static ImGuiWindow* child(std::string_view part) {
        ImGuiWindow* parent = modal();
        for (ImGuiWindow* w : GImGui->Windows) {
            if (w->Active && parent && w->ParentWindow == parent &&
                std::string_view(w->Name).find(part) != std::string_view::npos)
                return w;
        }
        return nullptr;
    }
    static ImGuiWindow* page() { return child("settings_page_"); }
    static ImGuiWindow* popup() {
        ImGuiWindow* w = ImGui::FindWindowByName("##Combo_00");
        return w && w->Active ? w : nullptr;
    }

    // The left edge of the page's control column: the page is at least 556
    // wide, and its control cells are the last 232 points of it.
    static float control_x(ImGuiWindow* p) {
        const ImRect r = p->ContentRegionRect;
        return r.Min.x + std::max(r.GetWidth(), settings::kMinPageWidth) - settings::kControlWidth;
    }

    // Walks the pointer down `w` at `x` and gives one point on each widget
    // it hovered, top to bottom.
    std::vector<ImVec2> widgets_down(ImGuiWindow* w, float x) {
        std::vector<ImVec2> out;
        if (!w) return out;
        const ImRect r = w->InnerRect;
        ImGuiID last = 0;
        for (float y = r.Min.y + 1.0f; y < r.Max.y; y += 3.0f) {
            h.move_pointer(x, y);
            h.step();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && id != last) out.push_back(ImVec2(x, y + 3.0f));
            last = id;
        }
        return out;
    }
    void click(ImVec2 at) { h.click(at.x, at.y); }

    // The controls of the current page at a fraction of the control width
    // (1/6 hits the first of three segments, 5/6 the last of two or three).
    std::vector<ImVec2> controls(float fraction) {
        ImGuiWindow* p = page();
        if (!p) return {};
        return widgets_down(p, control_x(p) + settings::kControlWidth * fraction);
    }
    // Opens the combo box at `at` and clicks entry `index` of its list.
    void choose(ImVec2 at, std::size_t index) {
        click(at);
        h.step();  // a new list takes a frame to find its size
        ImGuiWindow* list = popup();
        ASSERT_NE(list, nullptr) << "the list did not open";
        auto entries = widgets_down(list, list->InnerRect.Min.x + 20.0f);
        ASSERT_LT(index, entries.size());
        click(entries[index]);
    }
    void show(SettingsSection section) {
        prefs().section = section;
        h.step(2);
    }
};

TEST(SettingsWindow, TheSidebarSwitchesSectionsAndTheWindowReopensOnTheLastOne) {
    SettingsWindow s;
    ImGuiWindow* sidebar = SettingsWindow::child("settings_sidebar");
    ASSERT_NE(sidebar, nullptr);
    EXPECT_FLOAT_EQ(sidebar->Size.x, 168.0f);
    auto buttons = s.widgets_down(sidebar, sidebar->InnerRect.Min.x + 30.0f);
    ASSERT_EQ(buttons.size(), 4u);
    for (std::size_t i : {2u, 1u, 3u, 0u, 3u}) {
        s.click(buttons[i]);
        EXPECT_EQ(s.prefs().section, settings::kSections[i].section);
        ASSERT_NE(SettingsWindow::page(), nullptr);
        EXPECT_NE(std::string_view(SettingsWindow::page()->Name).find("settings_page_" + std::to_string(i)),
                  std::string_view::npos);
    }

    // "Done" stands at the right end of the header row.
    const ImRect modal = SettingsWindow::modal()->Rect();
    s.h.click(modal.Max.x - 16.0f - 12.0f, modal.Min.y + 16.0f + 12.0f);
    EXPECT_FALSE(s.prefs().open);
    s.h.step();
    EXPECT_EQ(SettingsWindow::modal(), nullptr);
    s.prefs().open = true;
    s.h.step(2);
    EXPECT_EQ(s.prefs().section, SettingsSection::View);
}

TEST(SettingsWindow, GeneralRowsWriteTheThemeAndTheUnitsInTheFrameOfTheChange) {
    SettingsWindow s;
    const auto theme_file = s.h.roaming_dir() / "theme";
    auto first = s.controls(1.0f / 6.0f);  // "System", "Metric"
    auto last = s.controls(5.0f / 6.0f);   // "Dark", "Imperial"
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(last.size(), 2u);

    s.click(first[0]);  // "System" is already chosen: nothing to save
    EXPECT_EQ(s.h.res<theme::Theme>().mode, theme::ThemeMode::System);
    EXPECT_FALSE(std::filesystem::exists(theme_file));
    s.click(last[0]);
    EXPECT_EQ(s.h.res<theme::Theme>().mode, theme::ThemeMode::Dark);
    EXPECT_EQ(slurp(theme_file), "dark");

    EXPECT_FALSE(std::filesystem::exists(s.settings_file()));
    s.click(last[1]);  // the click's release is the last frame run
    EXPECT_TRUE(s.prefs().imperial);
    EXPECT_NE(s.file_text().find("\"imperial\":true"), std::string::npos);
    EXPECT_TRUE(units::imperial_flag(s.h.res<engine::GuiState>()));
    s.click(first[1]);
    EXPECT_NE(s.file_text().find("\"imperial\":false"), std::string::npos);
}

TEST(SettingsWindow, ATruckPresetFillsTheDefaultTruckAndEachLengthRowEditsItsOwnSize) {
    SettingsWindow s;
    s.show(SettingsSection::NewFiles);
    auto rows = s.controls(0.4f);  // preset, length, width, height, library
    ASSERT_EQ(rows.size(), 5u);

    s.choose(rows[0], 6);
    EXPECT_EQ(s.prefs().truck, case_::kTruckPresets[6].size);
    EXPECT_NE(s.file_text().find("\"truck\":[2.0299999713897705,4.059999942779541,2.200000047683716]"),
              std::string::npos)
        << s.file_text();

    // Typed values: the row's own size changes, clamped to its range, and is
    // shown in feet with the imperial flag.
    struct Typed {
        std::size_t row;
        const char* text;
        case_::TruckSize expect;
    };
    const std::vector<Typed> typed = {
        {1, "12.5", {2.03f, 12.5f, 2.2f}},
        {2, "9", {5.0f, 12.5f, 2.2f}},
        {3, "0.1", {5.0f, 12.5f, 0.5f}},
        {1, "45", {5.0f, 30.0f, 0.5f}},
    };
    auto type_into = [&](ImVec2 at, const char* text) {
        s.h.key_down(engine::Key::LeftCtrl);
        s.click(at);  // Ctrl+click turns the drag value into a text field
        s.h.key_up(engine::Key::LeftCtrl);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        s.h.step();
        s.h.tap(engine::Key::Enter);
    };
    for (const Typed& t : typed) {
        type_into(rows[t.row], t.text);
        EXPECT_EQ(s.prefs().truck, t.expect) << t.text;
    }
    EXPECT_EQ(settings::truck_preset_text(s.prefs().truck), "Custom truck");
    s.prefs().imperial = true;
    s.h.step();
    type_into(rows[1], "40");
    EXPECT_NEAR(s.prefs().truck.length, 12.192f, 1e-5f);
}

TEST(SettingsWindow, TheTruckComboNamesOnlyAnExactPreset) {
    case_::TruckSize size = case_::kDefaultTruckSize;
    EXPECT_EQ(settings::truck_preset_text(size), "Megacube (UK / EU default)");
    size.length += 0.001f;
    EXPECT_EQ(settings::truck_preset_text(size), "Custom truck");
    size.length = 13.58f;
    EXPECT_EQ(settings::truck_preset_text(size), "Megacube (UK / EU default)");
    EXPECT_EQ(settings::truck_preset_text({2.03f, 4.06f, 2.2f}), "Luton box van");
    EXPECT_EQ(settings::truck_preset_text({2.2f, 4.06f, 2.03f}), "Custom truck");
}

TEST(SettingsWindow, TheDefaultLibraryListStartsWithLastUsedAndStoresACopyOfTheName) {
    SettingsWindow s;
    auto& libs = s.h.res<libraries::Libraries>();
    libs.libraries = {{"Generic Starter Library", {}, {}}, {"Road ## kit", {}, {}}};
    s.show(SettingsSection::NewFiles);
    auto rows = s.controls(0.4f);
    ASSERT_EQ(rows.size(), 5u);

    s.choose(rows[4], 2);
    EXPECT_EQ(s.prefs().library, "Road ## kit");
    EXPECT_NE(s.file_text().find("\"library\":\"Road ## kit\""), std::string::npos);
    EXPECT_EQ(settings::default_library_text(s.prefs()), "Road ## kit");
    s.choose(rows[4], 0);
    EXPECT_EQ(s.prefs().library, "");
    EXPECT_EQ(settings::default_library_text(s.prefs()), "Last used");
    s.choose(rows[4], 1);
    EXPECT_EQ(s.prefs().library, "Generic Starter Library");
    EXPECT_EQ(libs.libraries.size(), 2u) << "the window changes no library";
}

TEST(SettingsWindow, AMissingDefaultLibraryIsToldApart) {
    libraries::Libraries libs;
    libs.libraries = {{"Tour", {}, {}}};
    struct Case {
        const char* name;
        bool missing;
    };
    for (const Case& c :
         {Case{"", false}, Case{"Tour", false}, Case{"tour", true}, Case{"Tour ", true}, Case{"Gone", true}}) {
        settings::Settings prefs;
        prefs.library = c.name;
        EXPECT_EQ(settings::default_library_missing(prefs, libs), c.missing) << "'" << c.name << "'";
    }
    settings::Settings prefs;
    prefs.library = "Tour";
    EXPECT_TRUE(settings::default_library_missing(prefs, libraries::Libraries{}));
}

TEST(SettingsWindow, ExportRowsGiveTheStartingValuesOfTheNextExport) {
    SettingsWindow s;
    s.show(SettingsSection::Export);
    auto rows = s.controls(5.0f / 6.0f);  // page size, scale, labels "Off", split
    ASSERT_EQ(rows.size(), 4u);
    s.choose(rows[0], 2);
    EXPECT_EQ(s.prefs().page, drawing::PageSize::Letter);
    s.choose(rows[1], 2);
    EXPECT_EQ(s.prefs().scale, drawing::DrawingScale::OneTo100);
    s.click(rows[2]);
    EXPECT_FALSE(s.prefs().labels);
    EXPECT_NE(s.file_text().find("\"labels\":false,\"library\":\"\",\"page\":\"Letter\",\"scale\":\"1:100\""),
              std::string::npos)
        << s.file_text();

    s.h.tap(engine::Key::Escape);
    s.h.step();
    const auto& exp = s.h.res<drawing::DrawingExport>();
    EXPECT_EQ(exp.page, drawing::PageSize::Letter);
    EXPECT_EQ(exp.scale, drawing::DrawingScale::OneTo100);
    EXPECT_FALSE(exp.labels);
}

TEST(SettingsWindow, ViewRowsSwitchTheLiveFlagsAndTheSavedCopies) {
    SettingsWindow s;
    s.show(SettingsSection::View);
    auto on = s.controls(0.25f);
    auto off = s.controls(0.75f);
    ASSERT_EQ(on.size(), 5u);
    ASSERT_EQ(off.size(), 5u);
    auto& v = s.h.res<view::ViewSettings>();
    bool view::ViewSettings::*flags[] = {&view::ViewSettings::focus_truck, &view::ViewSettings::grid_lines,
                                         &view::ViewSettings::complex_models, &view::ViewSettings::wireframe,
                                         &view::ViewSettings::case_names};
    for (std::size_t i = 0; i < 5; ++i) {
        const bool was = v.*flags[i];
        s.click(was ? off[i] : on[i]);
        EXPECT_EQ(v.*flags[i], !was) << i;
        EXPECT_EQ(s.prefs().views[i], !was) << i;
    }
    EXPECT_NE(s.file_text().find("\"views\":[true,false,false,true,true]"), std::string::npos) << s.file_text();
}

TEST(SettingsWindow, EachSectionKeepsItsOwnScrollPosition) {
    harness::Config config;
    config.display_size = {1280.0f, 520.0f};
    SettingsWindow s(config);
    s.show(SettingsSection::View);
    ImGuiWindow* view_page = SettingsWindow::page();
    ASSERT_NE(view_page, nullptr);
    EXPECT_FLOAT_EQ(view_page->Size.y, 340.0f);
    s.h.move_pointer(view_page->InnerRect.GetCenter().x, view_page->InnerRect.GetCenter().y);
    s.h.step();
    s.h.scroll_lines(-3.0f);
    s.h.step(2);
    const float scrolled = view_page->Scroll.y;
    EXPECT_GT(scrolled, 0.0f);
    s.show(SettingsSection::General);
    EXPECT_FLOAT_EQ(SettingsWindow::page()->Scroll.y, 0.0f);
    s.show(SettingsSection::View);
    EXPECT_EQ(SettingsWindow::page(), view_page);
    EXPECT_FLOAT_EQ(view_page->Scroll.y, scrolled);
}

TEST(SettingsWindow, ItsSizeFollowsTheScreen) {
    struct Case {
        float screen_w, screen_h;
        float width, body;
    };
    for (const Case& c :
         {Case{400, 800, 340, 540}, Case{1200, 900, 860, 540}, Case{1000, 300, 860, 220}, Case{900, 600, 836, 420}}) {
        harness::Config config;
        config.display_size = {c.screen_w, c.screen_h};
        SettingsWindow s(config);
        ImGuiWindow* modal = SettingsWindow::modal();
        ASSERT_NE(modal, nullptr);
        EXPECT_FLOAT_EQ(modal->ContentSize.x, c.width) << c.screen_w;
        ImGuiWindow* page = SettingsWindow::page();
        ASSERT_NE(page, nullptr);
        EXPECT_FLOAT_EQ(page->Size.x, c.width - 192.0f) << c.screen_w;
        EXPECT_FLOAT_EQ(page->Size.y, c.body) << c.screen_h;
        EXPECT_FLOAT_EQ(SettingsWindow::child("settings_sidebar")->Size.y, c.body);
        // A page narrower than its rows scrolls sideways.
        EXPECT_EQ(page->ScrollMax.x > 0.0f, c.width - 192.0f < 556.0f + page->ScrollbarSizes.x) << c.screen_w;
    }
}

// A page shows a scroll bar only in the direction in which it does not fit:
// none on a large screen, a vertical one where the rows run past a short
// window, a horizontal one where the window is narrower than the rows.
TEST(SettingsWindow, ScrollBarsShowOnlyWhereThePageDoesNotFit) {
    for (const glm::vec2 screen : {glm::vec2(1280.0f, 800.0f), glm::vec2(900.0f, 650.0f), glm::vec2(600.0f, 400.0f)}) {
        harness::Config config;
        config.display_size = screen;
        SettingsWindow s(config);
        bool any_bar = false;
        for (const auto& info : settings::kSections) {
            SCOPED_TRACE(std::to_string(screen.x) + " x " + std::to_string(screen.y) + " " + std::string(info.name));
            s.show(info.section);
            s.h.step();
            ImGuiWindow* page = SettingsWindow::page();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->ScrollbarY, page->ScrollMax.y > 0.0f);
            EXPECT_EQ(page->ScrollbarX, page->ScrollMax.x > 0.0f);
            if (screen.x == 1280.0f) {
                EXPECT_FALSE(page->ScrollbarY);
                EXPECT_FALSE(page->ScrollbarX);
            }
            any_bar = any_bar || page->ScrollbarY || page->ScrollbarX;
        }
        if (screen.x == 600.0f) {
            EXPECT_TRUE(any_bar);  // what does not fit still scrolls
        }
    }
}

}  // namespace settings_window_test
