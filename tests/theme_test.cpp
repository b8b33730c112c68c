// The theme: its file, the effective dark flag and the palette that
// `theme::sync` applies to the GUI and the 3D view's clear colour.
#include <gtest/gtest.h>

#include "bare_gui.hpp"
#include "engine/input.hpp"
#include "engine/render.hpp"
#include "engine/world.hpp"
#include "kit/theme.hpp"

namespace theme_test {

using prefs_test::BareGui;
using prefs_test::Scratch;
using prefs_test::slurp;
using prefs_test::write_file;
using theme::SystemTheme;
using theme::Theme;
using theme::ThemeMode;

// The text loses white space at both ends, wide Unicode spaces included, and must then equal
// "light" or "dark" in lower case. Anything else gives System, so a damaged file is no error. The
// last row splits its literal because "d" and "a" are hex digits and would otherwise be read into
// the \xff escape.
TEST(ThemeFile, TextIsTrimmedThenComparedExactly) {
    const std::vector<std::pair<std::string, ThemeMode>> cases = {
        {"light", ThemeMode::Light},
        {" light\n", ThemeMode::Light},
        {"dark", ThemeMode::Dark},
        {"\t dark \r\n", ThemeMode::Dark},
        {"\u00a0dark\u3000", ThemeMode::Dark},
        {"Light", ThemeMode::System},
        {"Dark", ThemeMode::System},
        {"system", ThemeMode::System},
        {"", ThemeMode::System},
        {"   ", ThemeMode::System},
        {"light dark", ThemeMode::System},
        {"darkness", ThemeMode::System},
        {"\xff"
         "dark",
         ThemeMode::System},
    };
    for (const auto& [text, mode] : cases) EXPECT_EQ(theme::parse_theme_text(text), mode) << "'" << text << "'";
}

// read_theme fills in the whole theme before the first sync. A missing file gives System with the
// dark flag set and no error; a file saying "light" clears the flag at once, while system_theme
// stays empty because no window has been asked yet. Without a preferences folder the path stays
// empty too.
TEST(ThemeFile, ReadAtStartUp) {
    Scratch scratch;
    const auto& roaming = scratch.path();
    Theme missing = theme::read_theme(roaming);
    EXPECT_EQ(missing.mode, ThemeMode::System);
    EXPECT_EQ(missing.path, roaming / "Haulvane" / "theme");
    EXPECT_TRUE(missing.dark);
    EXPECT_FALSE(missing.error);

    write_file(roaming / "Haulvane" / "theme", "light\n");
    Theme light = theme::read_theme(roaming);
    EXPECT_EQ(light.mode, ThemeMode::Light);
    EXPECT_FALSE(light.dark);
    EXPECT_FALSE(light.system_theme);

    Theme none = theme::read_theme(std::nullopt);
    EXPECT_FALSE(none.path);
    EXPECT_EQ(none.mode, ThemeMode::System);
}

// The file is compared whole, so even a newline after the word would fail. System is written as a
// word like the others, not by removing the file, and the first save has to create the folder.
TEST(ThemeFile, SaveWritesExactlyTheModeWord) {
    Scratch scratch;
    Theme t = theme::read_theme(scratch.path());  // the product folder does not exist yet
    const std::vector<std::pair<ThemeMode, std::string>> cases = {
        {ThemeMode::Dark, "dark"}, {ThemeMode::Light, "light"}, {ThemeMode::System, "system"}};
    for (const auto& [mode, word] : cases) {
        t.mode = mode;
        theme::save_theme(t);
        EXPECT_FALSE(t.error);
        EXPECT_EQ(slurp(*t.path), word);
    }
}

// A failed save keeps the chosen mode, so the choice still holds for the session, and leaves its
// message in error. Three causes are tried in turn: no preferences folder, a file in place of the
// product folder, and a folder in place of the theme file.
TEST(ThemeFile, SaveFailuresAreShownAndClearedByALaterSuccess) {
    Theme nowhere = theme::read_theme(std::nullopt);
    nowhere.mode = ThemeMode::Light;
    theme::save_theme(nowhere);
    EXPECT_EQ(nowhere.error, "Could not locate the preferences directory.");
    EXPECT_EQ(nowhere.mode, ThemeMode::Light);

    Scratch scratch;
    // With a plain file of that name in the way, the product folder cannot be created, so the
    // message must name that path.
    write_file(scratch.path() / "Haulvane", "a file where the folder goes");
    Theme t = theme::read_theme(scratch.path());
    t.mode = ThemeMode::Dark;
    theme::save_theme(t);
    ASSERT_TRUE(t.error);
    // rfind from position 0 can match only at the very start, so this checks the prefix.
    EXPECT_EQ(t.error->rfind("Could not save theme: ", 0), 0u) << *t.error;
    EXPECT_NE(t.error->find((scratch.path() / "Haulvane").string()), std::string::npos) << *t.error;
    EXPECT_EQ(t.mode, ThemeMode::Dark);

    // A folder where the file goes: the message names the file.
    std::filesystem::remove(scratch.path() / "Haulvane");
    // This makes the product folder as well, so the save gets past that step and fails at the file
    // itself.
    std::filesystem::create_directories(*t.path);
    theme::save_theme(t);
    ASSERT_TRUE(t.error);
    EXPECT_NE(t.error->find(t.path->string() + ": "), std::string::npos) << *t.error;
    std::filesystem::remove(*t.path);

    // The last save starts with no product folder, as on a first run, and must both succeed and
    // clear the message left by the failure.
    std::filesystem::remove_all(scratch.path() / "Haulvane");
    theme::save_theme(t);
    EXPECT_FALSE(t.error);
    EXPECT_EQ(slurp(*t.path), "dark");
}

// With no file the mode starts as System, so clicking System first is the same choice again and
// the file must still be missing. Light has to come second: once it has written the file, its
// absence could prove nothing.
TEST(ThemeMenu, ChoosingAModeSavesItAndChoosingTheSameOneWritesNothing) {
    Scratch scratch;
    Theme t = theme::read_theme(scratch.path());
    BareGui gui;
    auto body = [&] { BareGui::host("host", [&] { theme::theme_menu(t); }); };
    gui.frame(body);
    const auto light = gui.find(body, "host", BareGui::id_in("host", "Light"));
    const auto system = gui.find(body, "host", BareGui::id_in("host", "System"));
    ASSERT_TRUE(light && system);

    gui.click(body, *system);
    EXPECT_EQ(t.mode, ThemeMode::System);
    EXPECT_FALSE(std::filesystem::exists(*t.path));

    gui.click(body, *light);
    EXPECT_EQ(t.mode, ThemeMode::Light);
    EXPECT_EQ(slurp(*t.path), "light");
}

// ---- sync

struct SyncWorld {
    engine::World world;
    theme::SyncLocal local;
    BareGui gui;

    // The dark flag starts as read_theme would leave it: false for Light, true for Dark and for
    // System. A window that reports light under System therefore starts with the wrong flag, which
    // sync has to correct.
    explicit SyncWorld(ThemeMode mode, std::optional<engine::WindowTheme> reported = std::nullopt) {
        Theme t;
        t.mode = mode;
        t.dark = mode != ThemeMode::Light;
        world.insert_resource(t);
        engine::Window window;
        window.theme = reported;
        world.insert_resource(window);
        world.insert_resource(engine::ClearColour{});
    }
    // One frame: sync, then the end of the frame for the world's messages. The same local is
    // passed each time, so what sync remembers carries over from run to run. Send a message before
    // the run that should see it.
    void run() {
        theme::sync(world, local);
        world.end_frame();
    }
    Theme& theme() { return world.resource<Theme>(); }
    glm::vec3 clear() { return world.resource<engine::ClearColour>().srgb; }
};

ImVec4 im(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }
// The comparison is exact, so the palette must come to the same floats as a byte divided by
// 255.0f.
bool same(ImVec4 a, ImVec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
glm::vec3 srgb(int r, int g, int b) { return glm::vec3(r, g, b) / 255.0f; }

// Two colours stand for the whole palette. They differ between dark and light, so at most one of
// the two checks can hold, and neither does once a test has painted over the background.
bool dark_palette_applied() {
    const ImGuiStyle& s = ImGui::GetStyle();
    return same(s.Colors[ImGuiCol_WindowBg], im(59, 66, 82)) && same(s.Colors[ImGuiCol_Text], im(216, 222, 233));
}
bool light_palette_applied() {
    const ImGuiStyle& s = ImGui::GetStyle();
    return same(s.Colors[ImGuiCol_WindowBg], im(245, 247, 250)) && same(s.Colors[ImGuiCol_Text], im(25, 35, 49));
}

TEST(ThemeSync, UnreportedSystemAppearanceCountsAsDark) {
    SyncWorld w(ThemeMode::System);
    w.run();
    EXPECT_TRUE(w.theme().dark);
    EXPECT_FALSE(w.theme().system_theme);
    EXPECT_TRUE(dark_palette_applied());
    EXPECT_EQ(w.clear(), srgb(46, 52, 64));
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(s.WindowRounding, 6.0f);
    EXPECT_EQ(s.PopupRounding, 6.0f);
    EXPECT_EQ(s.FrameRounding, 2.0f);
    EXPECT_EQ(s.WindowBorderSize, 1.0f);
}

// The flag starts dark here, so the light palette shows that sync took the window's report in its
// first run, with no message sent.
TEST(ThemeSync, TheWindowsReportedAppearanceIsTakenFirst) {
    SyncWorld w(ThemeMode::System, engine::WindowTheme::Light);
    w.run();
    EXPECT_EQ(w.theme().system_theme, SystemTheme::Light);
    EXPECT_FALSE(w.theme().dark);
    EXPECT_TRUE(light_palette_applied());
    EXPECT_EQ(w.clear(), srgb(235, 239, 245));
}

// The false in the message means not dark. The window resource still says Dark, so the message
// must win over it, and flag, palette and clear colour must all change in the same run.
TEST(ThemeSync, SystemChangeSwitchesThePaletteInTheFrameItArrives) {
    SyncWorld w(ThemeMode::System, engine::WindowTheme::Dark);
    w.run();
    ASSERT_TRUE(dark_palette_applied());
    w.world.send(engine::WindowThemeChanged{false});
    w.run();
    EXPECT_FALSE(w.theme().dark);
    EXPECT_TRUE(light_palette_applied());
    EXPECT_EQ(w.clear(), srgb(235, 239, 245));
    // A message is read once: a later frame does not see it again.
    w.theme().system_theme = SystemTheme::Dark;
    // Were the message read again, it would set the system theme back to Light and the flag would
    // be false.
    w.run();
    EXPECT_TRUE(w.theme().dark);
}

// While Dark is chosen, the system's change to light is recorded but not shown. Going back to
// System then takes up the recorded Light in the next run, without a new message.
TEST(ThemeSync, ChosenModeWinsButTheSystemThemeIsStillFollowed) {
    SyncWorld w(ThemeMode::Dark, engine::WindowTheme::Dark);
    w.run();
    w.world.send(engine::WindowThemeChanged{false});
    w.run();
    EXPECT_TRUE(w.theme().dark);
    EXPECT_TRUE(dark_palette_applied());
    EXPECT_EQ(w.theme().system_theme, SystemTheme::Light);

    w.theme().mode = ThemeMode::System;
    w.run();
    EXPECT_FALSE(w.theme().dark);
    EXPECT_TRUE(light_palette_applied());
}

// The first run applies the palette although the flag already says light. After that, colours that
// belong to neither palette are planted in the style and the clear colour, and they survive until
// the flag really turns.
TEST(ThemeSync, PaletteIsAppliedOnlyWhenTheDarkFlagChanges) {
    SyncWorld w(ThemeMode::Light);
    w.run();
    ASSERT_TRUE(light_palette_applied());
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = im(1, 2, 3);
    w.world.resource<engine::ClearColour>().srgb = glm::vec3(0.5f);
    w.run();
    w.theme().mode = ThemeMode::Light;  // the same choice again
    w.run();
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], im(1, 2, 3)));
    EXPECT_EQ(w.clear(), glm::vec3(0.5f));

    // This turns the flag from false to true, so both planted colours must be replaced.
    w.theme().mode = ThemeMode::Dark;
    w.run();
    EXPECT_TRUE(dark_palette_applied());
    EXPECT_EQ(w.clear(), srgb(46, 52, 64));
}

}  // namespace theme_test
