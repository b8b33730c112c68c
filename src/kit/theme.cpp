// The theme file, the two palettes and applying the effective one.
//
// The palette is applied only when the effective dark flag changes, so a
// style adjusted elsewhere during a run is not overwritten every frame and an
// idle frame does no style work.
#include "kit/theme.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <imgui.h>

#include "base/file_io.hpp"
#include "base/text.hpp"
#include "engine/render.hpp"

namespace theme {
namespace {

constexpr Rgb rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }

Palette make_palette(bool dark) {
    Palette p;
    p.dark = dark;
    p.text = dark ? rgb(216, 222, 233) : rgb(25, 35, 49);
    p.weak_text = dark ? rgb(157, 176, 195) : rgb(75, 89, 108);
    p.accent = dark ? rgb(136, 192, 208) : rgb(15, 80, 150);
    p.text_edit_background = dark ? rgb(36, 41, 51) : rgb(255, 255, 255);
    p.text_cursor = {2.0f, p.accent};

    const Rgb base = dark ? rgb(59, 66, 82) : rgb(245, 247, 250);
    const Rgb raised = dark ? rgb(76, 86, 106) : rgb(216, 222, 233);
    const Rgb hover = dark ? rgb(94, 129, 172) : rgb(198, 216, 234);
    const Rgb press = dark ? rgb(129, 161, 193) : rgb(172, 198, 223);
    const Rgb edge = dark ? rgb(76, 86, 106) : rgb(216, 222, 233);

    p.noninteractive = {base, base, {1.0f, edge}, {1.0f, p.text}, 2.0f, 0.0f};
    p.inactive = {raised, raised, {0.0f, {}}, {1.0f, p.text}, 2.0f, 0.0f};
    p.hovered = {hover, hover, {1.0f, p.accent}, {1.5f, p.text}, 3.0f, 1.0f};
    p.active = {press, press, {1.0f, p.accent}, {2.0f, p.text}, 2.0f, 1.0f};
    p.open = {hover, hover, {1.0f, p.accent}, {1.0f, p.text}, 2.0f, 0.0f};

    p.selection_fill = hover;
    p.selection_stroke = {1.0f, p.text};
    p.link = p.accent;
    p.faint_background = base;
    p.extreme_background = dark ? rgb(36, 41, 51) : rgb(255, 255, 255);
    p.code_background = raised;
    p.warning = dark ? rgb(235, 203, 139) : rgb(130, 91, 0);
    p.error = dark ? rgb(220, 130, 140) : rgb(170, 40, 55);
    p.window_fill = base;
    p.window_stroke = {1.0f, edge};
    p.panel_fill = dark ? rgb(46, 52, 64) : rgb(235, 239, 245);
    p.window_shadow = {10.0f, 20.0f, 15.0f, 0.0f, {0, 0, 0, 45}};
    p.popup_shadow = {6.0f, 10.0f, 8.0f, 0.0f, {0, 0, 0, 45}};
    p.clear_colour = p.panel_fill;
    return p;
}

ImVec4 vec(Rgb c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

std::string_view mode_text(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::Light: return "light";
        case ThemeMode::Dark: return "dark";
        case ThemeMode::System: break;
    }
    return "system";
}

// Rewrites the file in place; the system's error text on failure. Opened
// without blocking, so a FIFO in the file's place fails instead of hanging.
std::optional<std::string> write_whole(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    std::optional<std::string> error;
    while (!bytes.empty() && !error) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno != EINTR) error = std::strerror(errno);
        } else {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    if (::close(fd) != 0 && !error) error = std::strerror(errno);
    return error;
}

}  // namespace

const Palette& palette(bool dark) {
    static const Palette kDark = make_palette(true);
    static const Palette kLight = make_palette(false);
    return dark ? kDark : kLight;
}

void apply_palette(const Palette& p, ImGuiStyle& style) {
    // Roles the palette does not name keep the toolkit's dark defaults in
    // both palettes.
    ImGuiStyle defaults;
    ImGui::StyleColorsDark(&defaults);
    for (int i = 0; i < ImGuiCol_COUNT; ++i) style.Colors[i] = defaults.Colors[i];

    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = vec(p.text);
    c[ImGuiCol_TextDisabled] = vec(p.weak_text);
    c[ImGuiCol_WindowBg] = vec(p.window_fill);
    c[ImGuiCol_PopupBg] = vec(p.window_fill);
    c[ImGuiCol_Border] = vec(p.window_stroke.colour);
    c[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    // Frames are the toolkit's input fields: text fields, drag values, check
    // boxes and combo boxes all draw on them.
    c[ImGuiCol_FrameBg] = vec(p.text_edit_background);
    c[ImGuiCol_FrameBgHovered] = vec(p.hovered.fill);
    c[ImGuiCol_FrameBgActive] = vec(p.active.fill);
    c[ImGuiCol_TitleBg] = vec(p.panel_fill);
    c[ImGuiCol_TitleBgActive] = vec(p.inactive.fill);
    c[ImGuiCol_TitleBgCollapsed] = vec(p.panel_fill);
    c[ImGuiCol_MenuBarBg] = vec(p.panel_fill);
    c[ImGuiCol_ScrollbarBg] = vec(p.faint_background);
    c[ImGuiCol_ScrollbarGrab] = vec(p.inactive.fill);
    c[ImGuiCol_ScrollbarGrabHovered] = vec(p.hovered.fill);
    c[ImGuiCol_ScrollbarGrabActive] = vec(p.active.fill);
    c[ImGuiCol_CheckMark] = vec(p.inactive.foreground.colour);
    c[ImGuiCol_SliderGrab] = vec(p.active.fill);
    c[ImGuiCol_SliderGrabActive] = vec(p.accent);
    c[ImGuiCol_Button] = vec(p.inactive.fill);
    c[ImGuiCol_ButtonHovered] = vec(p.hovered.fill);
    c[ImGuiCol_ButtonActive] = vec(p.active.fill);
    c[ImGuiCol_Header] = vec(p.selection_fill);
    c[ImGuiCol_HeaderHovered] = vec(p.hovered.fill);
    c[ImGuiCol_HeaderActive] = vec(p.active.fill);
    c[ImGuiCol_Separator] = vec(p.noninteractive.background.colour);
    c[ImGuiCol_SeparatorHovered] = vec(p.accent);
    c[ImGuiCol_SeparatorActive] = vec(p.accent);
    c[ImGuiCol_ResizeGrip] = vec(p.noninteractive.background.colour);
    c[ImGuiCol_ResizeGripHovered] = vec(p.hovered.fill);
    c[ImGuiCol_ResizeGripActive] = vec(p.active.fill);
    c[ImGuiCol_Tab] = vec(p.inactive.fill);
    c[ImGuiCol_TabHovered] = vec(p.hovered.fill);
    c[ImGuiCol_TabActive] = vec(p.open.fill);
    c[ImGuiCol_TabUnfocused] = vec(p.noninteractive.fill);
    c[ImGuiCol_TabUnfocusedActive] = vec(p.inactive.fill);
    c[ImGuiCol_TableHeaderBg] = vec(p.code_background);
    c[ImGuiCol_TableBorderStrong] = vec(p.window_stroke.colour);
    c[ImGuiCol_TableBorderLight] = vec(p.noninteractive.background.colour);
    c[ImGuiCol_TableRowBgAlt] = vec(p.faint_background);
    c[ImGuiCol_TextSelectedBg] = vec(p.selection_fill);
    c[ImGuiCol_DragDropTarget] = vec(p.accent);
    c[ImGuiCol_NavHighlight] = vec(p.accent);

    style.WindowRounding = p.window_rounding;
    style.PopupRounding = p.menu_rounding;
    // The toolkit has one frame radius for every widget state; the inactive
    // one is what a widget shows most of the time.
    style.FrameRounding = p.inactive.rounding;
    style.GrabRounding = p.inactive.rounding;
    style.WindowBorderSize = p.window_stroke.width;
    style.PopupBorderSize = p.window_stroke.width;
    style.FrameBorderSize = p.inactive.background.width;
}

ThemeMode parse_theme_text(std::string_view text) {
    text = text::trim_name(text);
    if (text == "dark") return ThemeMode::Dark;
    if (text == "light") return ThemeMode::Light;
    return ThemeMode::System;
}

bool effective_dark(const Theme& theme) {
    switch (theme.mode) {
        case ThemeMode::Dark: return true;
        case ThemeMode::Light: return false;
        case ThemeMode::System: break;
    }
    return theme.system_theme != SystemTheme::Light;
}

Theme read_theme(const std::optional<std::filesystem::path>& roaming) {
    Theme theme;
    if (roaming) {
        theme.path = *roaming / "Haulvane" / "theme";
        // The file holds one word; anything else at that path (a device, a
        // FIFO, something huge) counts as unreadable and keeps the default.
        constexpr std::size_t kMaxThemeBytes = 64 * 1024;
        if (auto read = file_io::read_bounded(*theme.path, kMaxThemeBytes); read.text) {
            theme.mode = parse_theme_text(*read.text);
        }
    }
    theme.dark = theme.mode != ThemeMode::Light;
    return theme;
}

void save_theme(Theme& theme) {
    if (!theme.path) {
        theme.error = "Could not locate the preferences directory.";
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(theme.path->parent_path(), ec);
    // The reason alone ("Permission denied") does not say where to look.
    if (ec) {
        theme.error = "Could not save theme: " + theme.path->parent_path().string() + ": " + ec.message();
        return;
    }
    if (auto failure = write_whole(*theme.path, mode_text(theme.mode))) {
        theme.error = "Could not save theme: " + theme.path->string() + ": " + *failure;
        return;
    }
    theme.error.reset();
}

void theme_menu(Theme& theme) {
    for (int i = 0; i < 3; ++i) {
        const auto mode = static_cast<ThemeMode>(i);
        if (ImGui::RadioButton(kModeLabels[i].data(), theme.mode == mode) && theme.mode != mode) {
            theme.mode = mode;
            save_theme(theme);
        }
    }
    if (theme.error) ImGui::TextColored(vec(palette(theme.dark).error), "%s", theme.error->c_str());
}

void sync(engine::World& world, SyncLocal& local) {
    auto& theme = world.resource<Theme>();
    if (!theme.system_theme) {
        if (auto* window = world.try_resource<engine::Window>(); window && window->theme)
            theme.system_theme = *window->theme == engine::WindowTheme::Dark ? SystemTheme::Dark : SystemTheme::Light;
    }
    // There is one window, so every theme change is the main window's.
    local.changes.read(world.messages<engine::WindowThemeChanged>(), [&](const engine::WindowThemeChanged& change) {
        theme.system_theme = change.dark ? SystemTheme::Dark : SystemTheme::Light;
    });
    theme.dark = effective_dark(theme);
    if (local.applied == theme.dark) return;

    const Palette& p = palette(theme.dark);
    const glm::vec3 clear(p.clear_colour.r / 255.0f, p.clear_colour.g / 255.0f, p.clear_colour.b / 255.0f);
    if (auto* colour = world.try_resource<engine::ClearColour>()) colour->srgb = clear;
    // Without a GUI context (a run with no GUI yet) the style is applied
    // once there is one.
    if (!ImGui::GetCurrentContext()) return;
    apply_palette(p, ImGui::GetStyle());
    local.applied = theme.dark;
}

}  // namespace theme
