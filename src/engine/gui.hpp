// The runtime's default plugins and the GUI toolkit's frame: the immediate-mode
// GUI pass runs between `gui_begin_frame` and `gui_end_frame`.
#pragma once

#include <cstdint>

#include "engine/app.hpp"
#include "engine/render.hpp"

namespace engine {

// What the GUI toolkit reported at the end of its last pass.
struct GuiState {
    bool wants_pointer = false;
    bool wants_keyboard = false;
    std::uint64_t pass = 0;  // cumulative pass number
    bool in_frame = false;
    // Headless runs feed the toolkit from the engine's input state; the
    // windowed platform feeds it through its own backend instead.
    bool feed_from_engine_input = true;
};

// Window, timing, input state, line groups, clear colour and lights.
struct DefaultPlugins {
    Window window;
    void build(App& app) const;
};

// The GUI toolkit's frame hooks and state. The toolkit's context itself is
// created by whoever drives the frames (the platform or the test harness).
struct GuiPlugin {
    void build(App& app) const;
};

void gui_begin_frame(World& world);
void gui_end_frame(World& world);

// Sets up the toolkit's key map to the engine's key codes.
void gui_configure_key_map();

}  // namespace engine
