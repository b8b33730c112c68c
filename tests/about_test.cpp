// The About window through the real main UI pass, headless: opened from the
// File menu in the same pass, its texts, the logo's picture, hover text and
// link, and the ways it closes.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/about.hpp"

namespace about_test {

using harness::Harness;
using harness::window_named_like;
using harness::without_blanks;

// Hands back a plain image of the size asked for, and keeps what it was given.
class FakeRasteriser final : public engine::SvgRasteriser {
public:
    std::vector<std::string> documents;
    int width = 0, height = 0;
    std::optional<engine::ColorImage> rasterise(std::span<const unsigned char> svg, int w, int h) override {
        documents.emplace_back(svg.begin(), svg.end());
        width = w;
        height = h;
        engine::ColorImage image;
        image.width = w;
        image.height = h;
        image.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255);
        return image;
    }
};

harness::Config with_desktop(std::shared_ptr<FakeRasteriser> svg, std::shared_ptr<harness::RecordingUriOpener> uris) {
    harness::Config config;
    config.svg = std::move(svg);
    config.uris = std::move(uris);
    return config;
}

class AboutTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeRasteriser> svg = std::make_shared<FakeRasteriser>();
    std::shared_ptr<harness::RecordingUriOpener> uris = std::make_shared<harness::RecordingUriOpener>();
    Harness h{with_desktop(svg, uris)};

    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
    }
    ImGuiWindow* about() { return window_named_like("about_corvanel##modal"); }
    void open_about() {
        ASSERT_TRUE(harness::open_menu(h, "File"));
        ASSERT_TRUE(harness::click_menu_entry(h, "About Corvanel\u2026"));
        // The pass in which the entry was clicked already shows the window
        // (the toolkit paints a self-sizing window from its second pass).
        ASSERT_NE(about(), nullptr);
        h.step();
    }
    std::string letters() { return about() ? harness::drawn_letters(*about()->DrawList) : std::string(); }
};

TEST_F(AboutTest, OpensFromTheFileMenuWithItsTextsAndEscapeGivesTheMenuBarBack) {
    open_about();
    // Headless, nothing is uploaded: the logo's place shows the maker's name.
    std::string expected;
    for (const char* text :
         {"About Corvanel", "Version 0.1.0", "a", "Quen Marsh", "product", "Platform: linux / x86_64", "Close"})
        expected += without_blanks(text);
    EXPECT_EQ(letters(), expected);

    h.tap(engine::Key::Escape);
    EXPECT_EQ(about(), nullptr);
    // The next pass draws the bar again and its menus open.
    EXPECT_TRUE(harness::open_menu(h, "File"));
}

TEST_F(AboutTest, TheLogoIsTheBundledPictureAndLinksToTheMakersSite) {
    open_about();
    ASSERT_EQ(svg->documents.size(), 1u);
    EXPECT_NE(svg->documents[0].find("<svg"), std::string::npos);
    EXPECT_NE(svg->documents[0].find("width=\"470\" height=\"243\""), std::string::npos);
    EXPECT_NEAR(static_cast<double>(svg->width) / svg->height, 470.0 / 243.0, 0.01);

    const ImGuiID logo = about()->GetID("maker_logo");
    const auto at = harness::find_item(h, "about_corvanel##modal", logo, about()->Size.x * 0.5f);
    ASSERT_TRUE(at);
    h.step(2);
    EXPECT_NE(harness::drawn_letters_of_frame().find(without_blanks(std::string(about::kMakerSiteUri))),
              std::string::npos)
        << "the hover text shows the address";
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    h.click(at->x, at->y);
    EXPECT_EQ(uris->opened, (std::vector<std::string>{"https://example.com/"}));
    // A handler that refuses is not reported, and the window stays.
    uris->accept = false;
    h.click(at->x, at->y);
    EXPECT_EQ(uris->opened.size(), 2u);
    EXPECT_NE(about(), nullptr);
    h.step(3);
    EXPECT_EQ(svg->documents.size(), 1u) << "the picture is made once";
}

TEST_F(AboutTest, CloseAndTheBackdropCloseIt) {
    open_about();
    const auto close = harness::find_item(h, "about_corvanel##modal", about()->GetID("Close"), about()->Size.x * 0.5f);
    ASSERT_TRUE(close);
    h.click(close->x, close->y);
    h.step();
    EXPECT_EQ(about(), nullptr);

    open_about();
    h.click(5.0f, 400.0f);
    h.step();
    EXPECT_EQ(about(), nullptr);
}

TEST(AboutWithoutDesktop, ShowsTheMakersNameInThePicturesPlace) {
    Harness h;
    h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
    h.step(2);
    ASSERT_TRUE(harness::open_menu(h, "File"));
    ASSERT_TRUE(harness::click_menu_entry(h, "About Corvanel\u2026"));
    h.step();
    ImGuiWindow* w = window_named_like("about_corvanel##modal");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(harness::drawn_letters(*w->DrawList).find(without_blanks("a Quen Marsh product")), std::string::npos);
}

}  // namespace about_test
