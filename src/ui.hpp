// The main window: the hub system that runs every frame's UI, the interaction
// modes and the modal windows in their fixed order.
#pragma once

#include <cstdint>

#include "engine/world.hpp"

namespace ui {

// Per-system state of the main UI.
struct ItemUiLocal {
    std::uint64_t seen_load_counter = 0;
};

// The top menu bar.
void menu_bar_ui(engine::World& world);

// UI-pass system, second in the chain.
void item_ui(engine::World& world, ItemUiLocal& local);

}  // namespace ui
