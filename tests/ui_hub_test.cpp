// The main UI hub driven headless: modals and how they close, one modal per
// pass, the status line's base record, and the 3D view's free area.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "document/documents.hpp"
#include "engine/gui.hpp"
#include "kit/status.hpp"
#include "kit/widgets.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "ui/settings.hpp"
#include "ui/ui.hpp"

namespace ui_hub_test {

using harness::Harness;

// Whether a window of that name was drawn in the last pass.
bool shown(const char* name) {
    // ImGui keeps a window's record after it stops being drawn, so finding the name is not enough:
    // Active is cleared as a frame starts and set again when the window is begun.
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
}

ImRect window_rect(const char* name) {
    // An unknown name gives an empty rectangle; a window no longer drawn still gives its last one.
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w ? w->Rect() : ImRect();
}

TEST(UiHub, AModalClosesOnABackdropClickAndOnEscape) {
    Harness h;
    h.step(2);
    h.res<settings::Settings>().open = true;
    h.step(2);
    ASSERT_TRUE(shown("user_settings##modal"));
    h.click(20.0f, 400.0f);  // the dimmed backdrop, outside the modal
    EXPECT_FALSE(h.res<settings::Settings>().open);

    // The backdrop click has closed the modal, so it is opened again; Escape comes after a click
    // inside has left it open, which keeps the two ways of closing apart.
    h.res<settings::Settings>().open = true;
    h.step(2);
    h.click(640.0f, 400.0f);  // inside the modal: stays open
    EXPECT_TRUE(h.res<settings::Settings>().open);
    h.tap(engine::Key::Escape);
    EXPECT_FALSE(h.res<settings::Settings>().open);
}

TEST(UiHub, TheErrorModalClosesOnlyOnOk) {
    Harness h;
    h.step(2);
    h.res<documents::Documents>().error = "Cannot open /tmp/x.pack\nnot a project";
    h.step(2);
    ASSERT_TRUE(shown("document_error##modal"));
    const ImRect modal = window_rect("document_error##modal");
    // A content width of 360 plus a margin of 16 on each side gives 392; the same margin places
    // the click on "OK" below.
    EXPECT_NEAR(modal.GetWidth(), 360.0f + 2 * 16.0f, 1.0f);

    h.click(20.0f, 400.0f);
    h.tap(engine::Key::Escape);
    ASSERT_TRUE(h.res<documents::Documents>().error.has_value());
    // "OK" is the last widget, at the modal's bottom left inside its margin.
    h.click(modal.Min.x + 16.0f + 10.0f, modal.Max.y - 16.0f - 10.0f);
    EXPECT_FALSE(h.res<documents::Documents>().error.has_value());
    // The error is already gone, but shown() reads the last pass, so one more runs without it.
    h.step();
    EXPECT_FALSE(shown("document_error##modal"));
}

TEST(UiHub, OnlyOneModalShowsAndThePassEndsAfterIt) {
    Harness h;
    h.step(2);
    // Both are drawn while no modal is open, so their absence below comes from the modal and not
    // from the setup.
    EXPECT_TRUE(shown("##MainMenuBar"));
    EXPECT_TRUE(shown("case_pane"));
    h.res<documents::Documents>().error = "broken";
    h.res<settings::Settings>().open = true;
    // Both modals are asked for before the same pass; the error takes precedence over the
    // settings.
    h.step();
    EXPECT_TRUE(shown("document_error##modal"));
    EXPECT_FALSE(shown("user_settings##modal"));
    EXPECT_FALSE(shown("##MainMenuBar"));
    EXPECT_FALSE(shown("case_pane"));
    // The bottom panel and its status line come before the modals.
    EXPECT_TRUE(shown("status_panel"));
    ASSERT_NE(status::current_status_line(h.res<engine::GuiState>()), nullptr);
}

TEST(UiHub, TheStatusLineNamesTheMode) {
    Harness h;
    h.step();
    auto* line = status::current_status_line(h.res<engine::GuiState>());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->title, "Plan");
    EXPECT_EQ(line->message, "Add a case from the library or choose New case.");
    EXPECT_EQ(line->hint, "N: new case | M: move | C: copy | Home: fit view");
    h.res<case_::CaseScene>().pack_mode = true;
    h.step();
    line = status::current_status_line(h.res<engine::GuiState>());
    EXPECT_EQ(line->title, "Pack");
    EXPECT_EQ(line->hint, "M: move | C: copy | Escape: cancel | Home: fit view");
    // A hint set by a tool replaces this pass's texts only.
    status::set_status_hint(h.res<engine::GuiState>(), "Move case", "Moving.", "");
    // No pass runs between setting the hint and this read.
    EXPECT_EQ(status::current_status_line(h.res<engine::GuiState>())->title, "Move case");
}

TEST(UiHub, TheViewportIsTheAreaThePanelsLeave) {
    struct Size {
        float w, h, bottom;
    };
    // At 1280 x 800 the area ends at x 940 and y 742, at 860 x 640 at x 520 and y 552: the bottom
    // panel is taller in the smaller window.
    for (Size s : {Size{1280, 800, 58}, Size{860, 640, 88}}) {
        harness::Config config;
        config.display_size = {s.w, s.h};
        Harness h(config);
        h.step(3);
        auto& vp = h.res<view::ViewSettings>().viewport;
        ASSERT_TRUE(vp.has_value());
        const float menu = window_rect("##MainMenuBar").GetHeight();
        // window_rect() gives height 0 for a window it cannot find; this bound keeps such a miss
        // from passing as a menu height below.
        EXPECT_GT(menu, 19.0f);
        EXPECT_FLOAT_EQ(vp->min_x, 0.0f);
        EXPECT_FLOAT_EQ(vp->min_y, menu);
        EXPECT_FLOAT_EQ(vp->max_x, s.w - 340.0f) << s.w;
        EXPECT_FLOAT_EQ(vp->max_y, s.h - s.bottom) << s.w;
        EXPECT_FLOAT_EQ(window_rect("status_panel").GetHeight(), s.bottom);
    }
}

TEST(UiHub, TheViewAreaKeepsItsMinimumWidth) {
    engine::GuiState gui;
    gui.available = {10.0f, 20.0f, 400.0f, 500.0f};
    gui.memory.insert<float>(widgets::kCasePaneId, 340.0f);
    // The 340 pane would leave the view 50 wide, from 10 to 60; the minimum of 180 wins and puts
    // the right edge at 190.
    auto r = widgets::view_area_rect(gui);
    EXPECT_FLOAT_EQ(r.max_x, 190.0f);
    // The edge is rounded to 1/32: 1000.03 * 32 is 32000.96, which becomes 32001, or 1000.03125.
    gui.available.max_x = 1000.03f;
    r = widgets::view_area_rect(gui);
    EXPECT_FLOAT_EQ(r.max_x, 1000.03125f - 340.0f);
}

TEST(CaseRow, HoverTextInBothUnits) {
    auto c = case_::default_case_record();
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(widgets::case_row_hover_text(c, false).rfind("W 600.00 \u00b7 D 1220.00 \u00b7 H 900.00 mm \u00b7 ", 0),
              0u);
    EXPECT_EQ(widgets::case_row_hover_text(c, true).rfind("W 23.62 \u00b7 D 48.03 \u00b7 H 35.43 in \u00b7 ", 0), 0u);
    EXPECT_NE(
        widgets::case_row_hover_text(c, false).find("Blue \u00b7 Flightcase\nStarts tipped: Yes \u00b7 Casters: Yes"),
        std::string::npos);
}

}  // namespace ui_hub_test
