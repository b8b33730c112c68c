// Default plugins and the GUI toolkit's frame.
#include "engine/gui.hpp"

#include <algorithm>

#include <imgui.h>

#include "engine/input.hpp"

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
}

void GuiPlugin::build(App& app) const {
    app.init_resource<GuiState>();
    auto& hooks = app.hooks();
    if (!hooks.begin_ui) hooks.begin_ui = gui_begin_frame;
    if (!hooks.end_ui) hooks.end_ui = gui_end_frame;
}

void gui_configure_key_map() {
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

namespace {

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
        for (std::size_t i = 0; i < keys->held.size() && i < IM_ARRAYSIZE(io.KeysDown); ++i) io.KeysDown[i] = keys->held[i];
        io.KeyShift = keys->pressed(Key::LeftShift) || keys->pressed(Key::RightShift);
        io.KeyCtrl = keys->pressed(Key::LeftCtrl) || keys->pressed(Key::RightCtrl);
        io.KeyAlt = keys->pressed(Key::LeftAlt) || keys->pressed(Key::RightAlt);
        io.KeySuper = keys->pressed(Key::LeftSuper) || keys->pressed(Key::RightSuper);
    }
}

}  // namespace

void gui_begin_frame(World& world) {
    if (!ImGui::GetCurrentContext()) return;
    auto& state = world.resource<GuiState>();
    ImGuiIO& io = ImGui::GetIO();
    if (auto* time = world.try_resource<Time>()) io.DeltaTime = static_cast<float>(std::max(time->delta_seconds, 1e-4));
    if (state.feed_from_engine_input) feed_input(world, io);
    ImGui::NewFrame();
    state.in_frame = true;
    state.pass = static_cast<std::uint64_t>(ImGui::GetFrameCount());
}

void gui_end_frame(World& world) {
    auto& state = world.resource<GuiState>();
    if (!state.in_frame) return;
    state.in_frame = false;
    ImGui::Render();
    const ImGuiIO& io = ImGui::GetIO();
    state.wants_pointer = io.WantCaptureMouse;
    state.wants_keyboard = io.WantCaptureKeyboard;
}

}  // namespace engine
