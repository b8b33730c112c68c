// The main UI hub. Every section of a frame runs here in one fixed order, so
// that tools, modals and the history checkpoint never race each other.
#include "ui.hpp"

#include <imgui.h>

#include "case_.hpp"
#include "documents.hpp"
#include "drawing.hpp"
#include "history.hpp"
#include "settings.hpp"
#include "view.hpp"

namespace ui {

void menu_bar_ui(engine::World& world) {
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) ImGui::EndMenu();
    if (ImGui::BeginMenu("Edit")) ImGui::EndMenu();
    if (ImGui::BeginMenu("View")) {
        view::view_menu_ui(world.resource<view::ViewSettings>());
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Help")) ImGui::EndMenu();
    if (ImGui::BeginMenu("Case libraries")) ImGui::EndMenu();
    if (ImGui::BeginMenu("Inventory")) ImGui::EndMenu();
    ImGui::EndMainMenuBar();
}

void item_ui(engine::World& world, ItemUiLocal& local) {
    auto& scene = world.resource<case_::CaseScene>();
    auto& docs = world.resource<documents::Documents>();
    auto& view_settings = world.resource<view::ViewSettings>();
    auto& prefs = world.resource<settings::Settings>();

    // Start of the pass.
    settings::save_settings(prefs, view_settings);
    if (auto& exp = world.resource<drawing::DrawingExport>(); !exp.open) {
        exp.page = prefs.page;
        exp.scale = prefs.scale;
        exp.labels = prefs.labels;
        exp.split = prefs.split;
    }
    if (docs.load_counter != local.seen_load_counter) {
        local.seen_load_counter = docs.load_counter;
        world.resource<history::History>() = {};
    }
    if (docs.close_requested) {
        docs.close_requested = false;
        documents::request_action(docs, scene, documents::Quit{});
    }
    scene.truck_set.focus_truck = view_settings.focus_truck;

    // History checkpoint, status bar, walkthrough and modal windows come
    // here, before the menus, as their modules arrive.
    menu_bar_ui(world);
    // Then the panels and the interaction modes.
}

}  // namespace ui
