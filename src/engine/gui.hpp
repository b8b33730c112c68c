// The runtime's default plugins and the GUI toolkit's frame: the immediate-mode
// GUI pass runs between `gui_begin_frame` and `gui_end_frame`. GuiState is the
// GUI context the program's UI functions take: the typed memory, this pass's
// input, the text styles and the area the panels leave free.
#pragma once

#include <cstdint>

#include <imgui.h>

#include "engine/app.hpp"
#include "engine/gui_input.hpp"
#include "engine/render.hpp"
#include "engine/textures.hpp"
#include "engine/ui_memory.hpp"
#include "engine/ui_rect.hpp"

namespace engine {

// The program's text styles, baked at their sizes into the font atlas.
enum class TextStyle { Small, Body, Button, Heading, Monospace, Count };

struct GuiState {
    // The pointer is over a GUI area or used by a widget, judged where this
    // frame's pointer is (where a press of this frame happened).
    bool wants_pointer = false;
    bool wants_keyboard = false;  // a widget holds keyboard focus
    std::uint64_t pass = 0;       // cumulative pass number
    bool in_frame = false;
    // Headless runs feed the toolkit from the engine's input state; the
    // windowed platform feeds it through its own backend instead.
    bool feed_from_engine_input = true;
    // A widget animates: the windowed loop produces the next frame without
    // waiting for input. Cleared when a pass begins.
    bool repaint = false;

    UiMemory memory;
    InputFrame input;
    UiRect screen;     // the whole window, logical points
    UiRect available;  // what the panels shown so far in this pass leave free
    ImFont* fonts[static_cast<int>(TextStyle::Count)] = {};
    Textures textures;  // colour images for the GUI, uploaded by the platform

    ImFont* font(TextStyle style) const { return fonts[static_cast<int>(style)]; }
};

// Window, timing, input state, line groups, clear colour and lights.
struct DefaultPlugins {
    Window window;
    void build(App& app) const;
};

// The GUI toolkit's frame hooks and state. The toolkit's context itself is
// created by whoever drives the frames (the platform or the test harness),
// which then calls `gui_setup_context`.
struct GuiPlugin {
    void build(App& app) const;
};

// Configures a fresh toolkit context: no ini file, the key map, and the
// program's fonts (DejaVu Sans with the glyphs the texts use, and DejaVu Sans
// Mono) at every text style's size. Must run before the font atlas is built.
void gui_setup_context(GuiState& state);

void gui_begin_frame(World& world);
void gui_end_frame(World& world);

}  // namespace engine
