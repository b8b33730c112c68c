// The menu bar: the brand image and the File, Edit, View, Help, Case
// libraries and Inventory menus. Entries never change the document
// themselves; they queue a document action, set the pass's undo request or
// raise a window's open flag, and the pass or the document system does the
// work later in the frame.
#include <algorithm>
#include <iterator>

#include <imgui.h>
#include <imgui_internal.h>

#include "drawing/drawing.hpp"
#include "engine/number_fields.hpp"
#include "engine/services.hpp"
#include "inventory/inventory.hpp"
#include "kit/branding.hpp"
#include "kit/theme.hpp"
#include "kit/tutorial_anchor.hpp"
#include "scene/view.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/recent_menu.hpp"
#include "ui/settings.hpp"
#include "ui/ui.hpp"

namespace ui {

namespace {

// Walkthrough anchors of the menu buttons.
constexpr std::uint32_t kAnchorSavePlan = 11;
constexpr std::uint32_t kAnchorExportDrawing = 15;
constexpr std::uint32_t kAnchorOpenInventory = 3;
constexpr std::uint32_t kAnchorExportInventory = 14;

// The logo at the left end of the menu bar, 24 points square and centred in
// the bar's height; its place is kept while the texture is not uploaded.
void brand_image(engine::GuiState& gui) {
    constexpr float kSize = 24.0f;
    const engine::TextureHandle logo = branding::logo_texture(gui);
    ImGui::Dummy(ImVec2(kSize, kSize));
    const float top = ImGui::GetWindowPos().y + std::max(0.0f, (ImGui::GetWindowHeight() - kSize) * 0.5f);
    const float left = ImGui::GetItemRectMin().x;
    if (logo->id) {
        ImGui::GetWindowDrawList()->AddImage(logo->id, ImVec2(left, top), ImVec2(left + kSize, top + kSize));
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Corvanel");
}

// A menu button of the bar that registers its rectangle as walkthrough
// anchor. Once its popup is open the toolkit's last item is the popup, so
// the rectangle seen while the menu was closed is kept in the GUI memory.
bool anchored_menu(engine::GuiState& gui, const char* label, bool enabled, std::initializer_list<std::uint32_t> keys) {
    const bool open = ImGui::BeginMenu(label, enabled);
    const engine::UiId id = engine::ui_id(std::string("menu_button_rect/") + label);
    if (!open)
        gui.memory.insert<engine::UiRect>(id, tutorial::rect_of(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    if (const engine::UiRect* rect = gui.memory.get<engine::UiRect>(id))
        tutorial::register_anchor(ImVec2(rect->min_x, rect->min_y), ImVec2(rect->max_x, rect->max_y), keys);
    return open;
}

// Where in the toolkit's stack of open popups the bar's open menu stands;
// -1 when none of the bar's menus is open. Called inside the bar, whose id
// scope the bar's menus were opened from.
int open_bar_menu_level() {
    const ImGuiContext& g = *GImGui;
    const ImGuiWindow* bar = g.CurrentWindow;
    const int level = g.BeginPopupStack.Size;
    if (!bar || bar->IDStack.empty() || g.OpenPopupStack.Size <= level) return -1;
    return g.OpenPopupStack[level].OpenParentId == bar->IDStack.back() ? level : -1;
}

// A check box or a radio entry keeps its menu open, so that several can be
// switched in one go. The toolkit then takes the next click on a title of
// the bar as one within the open menus: on the open menu's own title it
// closes the menu, and on another title, whose menu the pointer opened on
// its way there, it closes that one; the click meant to open a menu is
// lost. Once an entry was chosen, a click on a title means that title's
// menu: the open menus close first, and the title's button takes the click
// as the first one on a closed bar and opens its menu. Without an entry
// chosen, a click on the open menu's title still closes it.
void reopen_after_entry(engine::GuiState& gui) {
    const engine::UiId chosen_id = engine::ui_id("menu_bar/entry_chosen");
    const int level = open_bar_menu_level();
    if (level < 0) {
        gui.memory.remove<bool>(chosen_id);
        return;
    }
    const ImGuiContext& g = *GImGui;
    // The release that ends a press on an entry of one of the open menus
    // (a check box, a radio entry; an entry that acts closes the menus
    // anyway): the entry is chosen in this frame.
    const ImGuiWindow* pressed_in = g.ActiveId != 0 ? g.ActiveIdWindow : nullptr;
    const bool in_open_menu = pressed_in && (pressed_in->Flags & ImGuiWindowFlags_ChildMenu) != 0 &&
                              ImGui::IsPopupOpen(pressed_in->PopupId, ImGuiPopupFlags_AnyPopupLevel);
    if (in_open_menu && g.IO.MouseReleased[ImGuiMouseButton_Left] && g.HoveredIdPreviousFrame == g.ActiveId)
        gui.memory.insert(chosen_id, true);
    if (!gui.memory.get<bool>(chosen_id)) return;
    // A press on the bar, not on one of its open menus.
    if (g.IO.MouseClicked[ImGuiMouseButton_Left] && g.HoveredWindow == g.CurrentWindow) {
        gui.memory.remove<bool>(chosen_id);
        // The keyboard goes to the bar, whatever window opened the menu on
        // top: a menu opened by hover names the menu before it as its
        // source, and a bar behind that window would not be hovered.
        ImGui::ClosePopupToLevel(level, false);
        ImGui::FocusWindow(g.CurrentWindow);
    }
}

}  // namespace

void close_popup_on_escape(engine::GuiState& gui) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return;
    // A submenu opens when the pointer rests on its title in the menu
    // under it, so one that Escape closed would open again at once: the
    // menu's items take no hover until the pointer moves or a button is
    // pressed, as the toolkit does while the keyboard steers it.
    const engine::UiId paused_id = engine::ui_id("popup_escape/hover_paused_at");
    if (const auto* paused = gui.memory.get<ImVec2>(paused_id)) {
        const bool pressed = std::any_of(std::begin(g->IO.MouseClicked), std::end(g->IO.MouseClicked),
                                         [](bool clicked) { return clicked; });
        if (pressed || g->OpenPopupStack.empty() || paused->x != g->IO.MousePos.x || paused->y != g->IO.MousePos.y) {
            gui.memory.remove<ImVec2>(paused_id);
        } else {
            g->NavDisableMouseHover = true;
        }
    }
    if (g->OpenPopupStack.empty() || engine::typing_in_progress()) return;
    const ImGuiPopupData& top = g->OpenPopupStack.back();
    // A popup no longer drawn is none the user sees.
    if (!top.Window || !top.Window->WasActive) return;
    if (!gui.input.consume_key(engine::Key::Escape, engine::Modifiers{})) return;
    const int level = g->OpenPopupStack.Size - 1;
    ImGui::ClosePopupToLevel(level, true);
    if (level > 0) {
        gui.memory.insert(paused_id, g->IO.MousePos);
        g->NavDisableMouseHover = true;
    }
}

bool document_rule(const MenuFlags& flags, const documents::Documents& docs) {
    return flags.idle() && !docs.pending && !docs.waiting && !docs.error && !docs.close_requested;
}

void document_actions_menu_group(bool enabled, documents::Documents& docs, const case_::CaseScene& scene) {
    ImGui::BeginDisabled(!enabled);
    auto item = [&](const char* label, const char* shortcut, documents::DocumentAction action) {
        if (ImGui::MenuItem(label, shortcut)) documents::request_action(docs, scene, std::move(action));
    };
    item("New", "Ctrl+N", documents::New{});
    item("Open\u2026", "Ctrl+O", documents::Open{});
    if (ImGui::BeginMenu("Open Recent")) {
        ui::open_recent_menu(docs, scene);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    item("Save", nullptr, documents::Save{});
    item("Save As\u2026", nullptr, documents::SaveAs{});
    item("Close Project", nullptr, documents::Close{});
    ImGui::EndDisabled();
}

void file_menu_ui(engine::World& world, const MenuFlags& flags, bool& about_open) {
    auto& docs = world.resource<documents::Documents>();
    auto& scene = world.resource<case_::CaseScene>();
    auto& prefs = world.resource<settings::Settings>();
    document_actions_menu_group(document_rule(flags, docs), docs, scene);
    ImGui::Separator();
    ImGui::Separator();
    if (ImGui::MenuItem("Settings\u2026", nullptr, false, flags.idle())) prefs.open = true;
    ImGui::Separator();
    ImGui::Separator();
    if (ImGui::MenuItem("About Corvanel\u2026", nullptr, false, flags.idle())) about_open = true;
    if (ImGui::MenuItem("Export truck drawing (PDF)...", "Ctrl+Shift+E", false, !flags.busy && flags.editors_closed()))
        drawing::open_export(world.resource<drawing::DrawingExport>(), scene, world.try_resource<engine::Services>());
}

std::string undo_entry_text(const history::History& history) {
    return history.undo.empty() ? "Undo" : "Undo " + history.undo.back().label;
}

std::string redo_entry_text(const history::History& history) {
    return history.redo.empty() ? "Redo" : "Redo " + history.redo.back().label;
}

void edit_menu_ui(const history::History& history, UndoRequest& undo_request) {
    if (ImGui::MenuItem(undo_entry_text(history).c_str(), nullptr, false, !history.undo.empty()))
        undo_request = UndoRequest::Undo;
    if (ImGui::MenuItem(redo_entry_text(history).c_str(), nullptr, false, !history.redo.empty()))
        undo_request = UndoRequest::Redo;
}

void menu_bar_ui(engine::World& world, const MenuFlags& flags, UndoRequest& undo_request, bool& about_open) {
    auto& gui = world.resource<engine::GuiState>();
    reopen_after_entry(gui);
    brand_image(gui);
    ImGui::Separator();
    if (anchored_menu(gui, "File", true, {kAnchorSavePlan, kAnchorExportDrawing})) {
        file_menu_ui(world, flags, about_open);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Edit", flags.idle())) {
        edit_menu_ui(world.resource<history::History>(), undo_request);
        ImGui::EndMenu();
    }
    const bool view_enabled = !flags.busy && flags.editors_closed() && !flags.export_open;
    if (ImGui::BeginMenu("View", view_enabled)) {
        view::view_menu_ui(world.resource<view::ViewSettings>(), world.resource<theme::Theme>());
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Help")) {
        tutorial::help_menu_ui(world.resource<tutorial::Tutorial>());
        ImGui::EndMenu();
    }
    auto& libs = world.resource<libraries::Libraries>();
    // After a start-up that met another program's lock, opening the menu
    // tries again.
    const bool libraries_enabled = flags.idle() && (libs.database_available || libs.retry_load);
    if (ImGui::BeginMenu("Case libraries", libraries_enabled)) {
        if (ImGui::IsWindowAppearing()) libraries::retry_locked_start(libs);
        if (libs.database_available) {
            libraries::library_menu_items(libs);
        } else {
            // Still held: why, and what to do.
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
            ImGui::TextDisabled("%s", libs.error.value_or(libraries::kUnavailableMessage).c_str());
            ImGui::PopTextWrapPos();
        }
        ImGui::EndMenu();
    }
    if (anchored_menu(gui, "Inventory", flags.idle(), {kAnchorOpenInventory, kAnchorExportInventory})) {
        inventory::edit_case_inventory_menu_item(world.resource<inventory::InventoryUi>(),
                                                 world.resource<case_::CaseScene>(),
                                                 world.resource<libraries::Libraries>().current);
        ImGui::EndMenu();
    }
}

void top_bar(engine::World& world, const MenuFlags& flags, UndoRequest& undo_request, bool& about_open) {
    engine::top_menu_bar(world.resource<engine::GuiState>(),
                         [&] { menu_bar_ui(world, flags, undo_request, about_open); });
}

}  // namespace ui
