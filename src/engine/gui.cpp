// Default plugins and the GUI toolkit's frame.
#include "engine/gui.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "engine/fonts.hpp"
#include "engine/input.hpp"
#include "engine/input_queue.hpp"
#include "engine/number_fields.hpp"

namespace engine {

void DefaultPlugins::build(App& app) const {
    app.insert_resource(window);
    app.init_resource<Time>();
    app.init_resource<Keyboard>();
    app.init_resource<MouseButtons>();
    app.init_resource<MouseInput>();
    app.init_resource<LineGroups>();
    app.init_resource<ClearColour>();
    app.init_resource<AmbientLight>();
    app.init_resource<RedrawRequest>();
    app.init_resource<KeyEvents>();
    app.init_resource<InputQueue>();
}

void GuiPlugin::build(App& app) const {
    app.init_resource<GuiState>();
    auto& hooks = app.hooks();
    if (!hooks.begin_ui) hooks.begin_ui = gui_begin_frame;
    if (!hooks.end_ui) hooks.end_ui = gui_end_frame;
}

namespace {

void configure_key_map() {
    ImGuiIO& io = ImGui::GetIO();
    auto map = [&](ImGuiKey_ k, Key key) { io.KeyMap[k] = static_cast<int>(key); };
    map(ImGuiKey_Tab, Key::Tab);
    map(ImGuiKey_LeftArrow, Key::Left);
    map(ImGuiKey_RightArrow, Key::Right);
    map(ImGuiKey_UpArrow, Key::Up);
    map(ImGuiKey_DownArrow, Key::Down);
    map(ImGuiKey_PageUp, Key::PageUp);
    map(ImGuiKey_PageDown, Key::PageDown);
    map(ImGuiKey_Home, Key::Home);
    map(ImGuiKey_End, Key::End);
    map(ImGuiKey_Insert, Key::Insert);
    map(ImGuiKey_Delete, Key::Delete);
    map(ImGuiKey_Backspace, Key::Backspace);
    map(ImGuiKey_Space, Key::Space);
    map(ImGuiKey_Enter, Key::Enter);
    map(ImGuiKey_Escape, Key::Escape);
    map(ImGuiKey_KeyPadEnter, Key::Enter);
    map(ImGuiKey_A, Key::A);
    map(ImGuiKey_C, Key::C);
    map(ImGuiKey_V, Key::V);
    map(ImGuiKey_X, Key::X);
    map(ImGuiKey_Y, Key::Y);
    map(ImGuiKey_Z, Key::Z);
}

// The glyphs of the program's texts beyond Latin-1: dashes, quotes, the
// ellipsis, arrows, the minus and multiplication signs.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF,  // Basic Latin and Latin-1 (· × included)
    0x0100, 0x017F,  // Latin Extended-A
    0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
    0x2030, 0x203A,  // per mille, primes, angle quotes
    0x2190, 0x21FF,  // arrows
    0x2212, 0x2212,  // minus sign
    0x2713, 0x2717,  // check marks
    0,
};

void feed_input(World& world, ImGuiIO& io) {
    if (auto* window = world.try_resource<Window>()) {
        io.DisplaySize = ImVec2(window->logical_size.x, window->logical_size.y);
        io.DisplayFramebufferScale = ImVec2(window->scale_factor, window->scale_factor);
    }
    if (auto* mouse = world.try_resource<MouseInput>()) {
        io.MousePos = mouse->inside ? ImVec2(mouse->position.x, mouse->position.y) : ImVec2(-FLT_MAX, -FLT_MAX);
        // The toolkit scrolls by lines; pixel scrolling is converted at a
        // nominal line height.
        io.MouseWheel = mouse->scroll_lines.y + mouse->scroll_pixels.y / 20.0f;
        io.MouseWheelH = mouse->scroll_lines.x + mouse->scroll_pixels.x / 20.0f;
    }
    if (auto* buttons = world.try_resource<MouseButtons>()) {
        io.MouseDown[0] = buttons->pressed(MouseButton::Left);
        io.MouseDown[1] = buttons->pressed(MouseButton::Right);
        io.MouseDown[2] = buttons->pressed(MouseButton::Middle);
    }
    if (auto* keys = world.try_resource<Keyboard>()) {
        for (std::size_t i = 0; i < keys->held.size() && i < IM_ARRAYSIZE(io.KeysDown); ++i)
            io.KeysDown[i] = keys->held[i];
        io.KeyShift = keys->pressed(Key::LeftShift) || keys->pressed(Key::RightShift);
        io.KeyCtrl = keys->pressed(Key::LeftCtrl) || keys->pressed(Key::RightCtrl);
        io.KeyAlt = keys->pressed(Key::LeftAlt) || keys->pressed(Key::RightAlt);
        io.KeySuper = keys->pressed(Key::LeftSuper) || keys->pressed(Key::RightSuper);
    }
}

}  // namespace

void gui_setup_context(GuiState& state) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // A click on a number field (press and release without moving) types
    // into it, its text selected, as in any form; a drag still drags.
    io.ConfigDragClickToInputText = true;
    configure_key_map();

    constexpr float kSizes[] = {14.0f, 16.0f, 16.0f, 19.0f, 15.0f};
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 1;
    ImFont* body = nullptr;
    const std::optional<std::string> proportional = find_font_file(kProportionalFamily);
    const std::optional<std::string> monospace = find_font_file(kMonospaceFamily);
    for (int i = 0; i < static_cast<int>(TextStyle::Count); ++i) {
        const bool mono = i == static_cast<int>(TextStyle::Monospace);
        if (i == static_cast<int>(TextStyle::Button) && body) {
            state.fonts[i] = body;  // the same face and size as the body text
            continue;
        }
        const std::optional<std::string>& file = mono ? monospace : proportional;
        ImFont* f = file ? io.Fonts->AddFontFromFileTTF(file->c_str(), kSizes[i], &config, kGlyphRanges) : nullptr;
        state.fonts[i] = f;
        if (i == static_cast<int>(TextStyle::Body)) body = f;
    }
    // Without the font files the toolkit's own font still shows every text.
    ImFont* fallback = body ? body : io.Fonts->AddFontDefault();
    for (auto& f : state.fonts)
        if (!f) f = fallback;
    io.FontDefault = state.fonts[static_cast<int>(TextStyle::Body)];
}

void gui_begin_frame(World& world) {
    if (!ImGui::GetCurrentContext()) return;
    auto& state = world.resource<GuiState>();
    ImGuiIO& io = ImGui::GetIO();
    if (auto* time = world.try_resource<Time>()) io.DeltaTime = static_cast<float>(std::max(time->delta_seconds, 1e-4));
    if (state.feed_from_engine_input) feed_input(world, io);

    static const KeyEvents kNoEvents;
    const KeyEvents* events = world.try_resource<KeyEvents>();
    const Window* window = world.try_resource<Window>();
    const Time* time = world.try_resource<Time>();
    state.input = InputFrame::build(state.input, world.resource<Keyboard>(), world.resource<MouseButtons>(),
                                    world.resource<MouseInput>(), events ? *events : kNoEvents,
                                    window ? window->focused : true, time ? time->elapsed_seconds : 0.0);
    new_gui_frame();
    // The toolkit judges the hover at this frame's pointer, where a press
    // handed over with the frame happened. Kept from the frame before, a
    // press in the 3D view right after a quick move from a panel (or one
    // from the view onto a panel) would be judged where the pointer was a
    // frame earlier, and the view would drop it (or take it).
    state.wants_pointer = io.WantCaptureMouse;
    state.in_frame = true;
    state.repaint = false;
    state.pass = static_cast<std::uint64_t>(ImGui::GetFrameCount());
    state.screen = {0.0f, 0.0f, io.DisplaySize.x, io.DisplaySize.y};
    state.available = state.screen;
}

void gui_end_frame(World& world) {
    auto& state = world.resource<GuiState>();
    if (!state.in_frame) return;
    state.in_frame = false;
    ImGui::Render();
    // A widget holds the keyboard while a text field edits or a widget is
    // being used; the toolkit's own capture flag also stays up for a focused
    // window after a click, which would swallow the next shortcut. Its
    // text-input flag tells of the frame before, so it would hold a shortcut
    // typed right after Enter or Escape ended an edit for one more frame
    // than the same keys take one a frame.
    state.wants_keyboard = GImGui->ActiveId != 0;
    if (state.repaint) {
        if (auto* redraw = world.try_resource<RedrawRequest>()) redraw->continuous = true;
    }
}

}  // namespace engine
