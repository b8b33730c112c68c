// The main UI hub. Every section of a frame runs here in one fixed order, so
// that tools, modals and the history checkpoint never race each other: a
// shown modal, an open editor or a pending document action ends the pass
// early, and then no tool or overlay is updated in that frame.
#include "ui/ui.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>
#include <glm/vec3.hpp>

#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "drawing/drawing.hpp"
#include "engine/number_fields.hpp"
#include "engine/render.hpp"
#include "engine/services.hpp"
#include "interaction/load_bar.hpp"
#include "interaction/measure.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "interaction/tools.hpp"
#include "interaction/translation.hpp"
#include "inventory/inventory.hpp"
#include "kit/branding.hpp"
#include "kit/status.hpp"
#include "kit/theme.hpp"
#include "kit/widgets.hpp"
#include "library/libraries.hpp"
#include "model/case_geometry.hpp"
#include "model/groups.hpp"
#include "scene/camera.hpp"
#include "scene/scene_labels.hpp"
#include "scene/view.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/about.hpp"
#include "ui/documents_prompt.hpp"
#include "ui/groups_ui.hpp"
#include "ui/packs_ui.hpp"
#include "ui/recent_menu.hpp"
#include "ui/settings.hpp"
#include "ui/truck_delete_prompt.hpp"

namespace ui {

namespace {

struct Frame {
    engine::World& world;
    engine::GuiState& gui;
    case_::CaseScene& scene;
    documents::Documents& docs;
    history::History& history;
    settings::Settings& prefs;
    view::ViewSettings& view_settings;
    drawing::DrawingExport& drawing_export;
    snapped_move::SnappedMove& move;
    translation::TranslationGizmo& gizmo;
    load_bar::BarMove& bar_move;
    measure::TapeMeasure& tape;

    bool tool_active() const { return move.moving.has_value() || bar_move.moving() || gizmo.busy(); }
    bool interaction_in_progress() const { return tool_active() || measure::busy(tape, gui.pass); }
    bool focused() const { return world.resource<engine::Window>().focused; }
};

void copy_drawing_defaults(const settings::Settings& prefs, drawing::DrawingExport& exp) {
    exp.page = prefs.page;
    exp.scale = prefs.scale;
    exp.labels = prefs.labels;
    exp.split = prefs.split;
}

// Undo never crosses a document boundary, and no editor, dialog or tool
// outlives the document it was opened on.
void per_document_reset(Frame& f, ItemUiLocal& local) {
    local.seen_load_counter = f.docs.load_counter;
    f.world.resource<inventory::InventoryUi>() = {};
    f.tape = {};
    f.history = {};
    f.bar_move = {};
    f.drawing_export = {};
    copy_drawing_defaults(f.prefs, f.drawing_export);
    f.gizmo = {};
    f.move = {};
    local.dimension_error.reset();
    local.catalogue_search.clear();
    local.pack_ui = {};
    local.delete_truck = {};
    local.group_ui = {};
    local.selection_drag = {};
    local.quit_after = DraftQuestion::None;
    local.tool_refusal.reset();
    clear_truck_resize_error(f.gui);
}

void cancel_interaction(Frame& f) {
    if (f.history.pending) {
        history::apply_snapshot(f.scene, std::move(*f.history.pending));
        f.history.pending.reset();
    }
    f.bar_move = {};
    f.gizmo = {};
    f.move = {};
}

UndoRequest read_undo_keys(Frame& f) {
    if (!f.focused() || f.gui.wants_keyboard) return UndoRequest::None;
    for (auto& e : f.gui.input.keys) {
        if (e.consumed || !e.pressed || e.repeat || e.modifiers.alt) continue;
        bool hit = false;
        if (e.modifiers.ctrl) {
            hit = e.key == engine::Key::Z || (!e.modifiers.shift && e.key == engine::Key::Y);
        } else {
            hit = e.modifiers.command && e.key == engine::Key::Z;
        }
        if (!hit) continue;
        e.consumed = true;
        if (e.key == engine::Key::Y) return UndoRequest::Redo;
        return e.modifiers.shift ? UndoRequest::Redo : UndoRequest::Undo;
    }
    return UndoRequest::None;
}

void perform_undo_request(Frame& f, ItemUiLocal& local, UndoRequest request) {
    if (request == UndoRequest::None || f.tape.active) return;
    if (f.tool_active()) {
        if (request == UndoRequest::Redo) return;
        history::cancel(f.history, f.scene);
    } else if (request == UndoRequest::Undo) {
        history::undo(f.history, f.scene);
    } else {
        history::redo(f.history, f.scene);
    }
    f.bar_move = {};
    f.move = {};
    f.gizmo = {};
    local.selection_drag = {};
    local.dimension_error.reset();
    if (!f.history.pending) history::take_snapshot(f.history, f.scene);
}

// An action the user asked for goes now, or waits its turn behind the field
// being typed into, whatever else waits, and an action of the document
// that is still under way: a question it asks takes what is pressed only
// once it has been on screen, and what came before that was meant for
// after it.
bool must_wait(const Frame& f, const ItemUiLocal& local) {
    return engine::typing_in_progress() || !local.after_entry.empty() || (f.docs.busy() && !local.question_seen);
}
void wait_for_turn(ItemUiLocal& local, decltype(AfterEntry::action) action) {
    local.after_entry.push_back(AfterEntry{std::move(action), engine::typing_in_progress()});
}

// Ctrl+Shift+S, Ctrl+S, Ctrl+O and Ctrl+N (or with Command), tried in that
// order; the first that was pressed wins and its key event is used up.
// The action takes its turn at the end of the pass, so the pass draws its
// windows as any other (a pass that ends early for a pending action would
// leave the next frame without the windows the keyboard focus and the
// pointer were in); pressed while a field types, it waits for the field's
// value.
void document_shortcuts(Frame& f, ItemUiLocal& local, const MenuFlags& flags) {
    if (!flags.idle() || f.prefs.open) return;
    // A question on screen takes the keys, as any desktop program's does.
    if (f.docs.busy() && local.question_seen) return;
    if (!f.gui.input.focused || f.gui.input.keys.empty()) return;
    struct Shortcut {
        bool shift;
        engine::Key key;
        documents::DocumentAction action;
    };
    const Shortcut table[] = {{true, engine::Key::S, documents::SaveAs{}},
                              {false, engine::Key::S, documents::Save{}},
                              {false, engine::Key::O, documents::Open{}},
                              {false, engine::Key::N, documents::New{}}};
    for (const auto& shortcut : table) {
        for (auto& e : f.gui.input.keys) {
            if (e.consumed || !e.pressed || e.repeat || e.key != shortcut.key) continue;
            if (!(e.modifiers.ctrl || e.modifiers.command) || e.modifiers.alt || e.modifiers.shift != shortcut.shift)
                continue;
            e.consumed = true;
            wait_for_turn(local, shortcut.action);
            return;
        }
    }
}

// A full pass stores the area the panels left for the 3D view and paints
// the names and the logo over it.
void paint_view(Frame& f) {
    const engine::UiRect area = f.gui.available;
    f.view_settings.viewport = engine::UiRect{engine::round_to_32nd(area.min_x), engine::round_to_32nd(area.min_y),
                                              engine::round_to_32nd(area.max_x), engine::round_to_32nd(area.max_y)};
    if (const auto camera = view::find_view_camera(f.world)) {
        if (f.view_settings.case_names)
            scene::paint_case_names(f.gui, f.scene, *camera->camera, *camera->transform, f.view_settings);
        scene::paint_truck_names(f.gui, f.scene, *camera->camera, *camera->transform);
    }
    branding::paint_logo(f.gui);
}

// The gizmo on one selected case, or on the proxy box of a selected closed
// group whose change then moves every member alike.
void run_gizmo_on(Frame& f, const std::vector<std::uint64_t>& cases, bool selected,
                  const engine::OrthographicCamera* camera, const engine::GlobalTransform* transform) {
    auto& placed = f.scene.placed;
    const bool was_busy = f.gizmo.busy();
    if (cases.size() == 1) {
        case_::CaseRecord& record = placed[cases.front()];
        const bool kept = record.selected;
        record.selected = selected;
        translation::translation_gizmo_ui(f.gizmo, f.gui, record, f.scene.truck_set, camera, transform, f.focused());
        record.selected = kept;
    } else {
        case_::CaseRecord proxy = groups::group_bounds(placed, cases);
        proxy.selected = selected;
        const glm::vec3 before = proxy.position;
        translation::translation_gizmo_ui(f.gizmo, f.gui, proxy, f.scene.truck_set, camera, transform, f.focused());
        const glm::vec3 change = proxy.position - before;
        if (change != glm::vec3(0.0f))
            for (const std::uint64_t i : cases) placed[i].position += change;
    }
    if (!was_busy && f.gizmo.busy()) f.gizmo.dragged_cases = cases;
}

void case_gizmo(Frame& f, const engine::OrthographicCamera* camera, const engine::GlobalTransform* transform) {
    auto& placed = f.scene.placed;
    std::vector<std::uint64_t> subject;
    if (const auto single = case_::single_selected_case(placed)) {
        subject = {*single};
    } else if (!f.scene.open_group && groups::selection_group(placed)) {
        subject = case_::selected_case_indices(placed);
    }
    // A drag whose cases are no longer the selection runs once more on them
    // as unselected, which puts them back where the drag began.
    if (f.gizmo.busy() && subject != f.gizmo.dragged_cases) {
        auto& dragged = f.gizmo.dragged_cases;
        const bool all_exist = !dragged.empty() && std::all_of(dragged.begin(), dragged.end(),
                                                               [&](std::uint64_t i) { return i < placed.size(); });
        if (all_exist) {
            run_gizmo_on(f, dragged, false, camera, transform);
        } else {
            f.gizmo.state = translation::DragState::Idle;
        }
        f.gizmo.active = false;
        return;
    }
    if (subject.empty()) {
        f.gizmo.active = false;
        return;
    }
    run_gizmo_on(f, subject, true, camera, transform);
}

void apply_text_spacing() {
    ImGuiStyle& style = ImGui::GetStyle();
    style.ItemSpacing = ImVec2(8.0f, 6.0f);
    // Interactive widgets are at least 28 points high at the 16-point body size.
    style.FramePadding = ImVec2(8.0f, 6.0f);
}

// Quitting would drop an editor's draft that nobody saved: a changed one
// gets its editor's own "Discard changes?" first. Returns the editor asked.
DraftQuestion ask_about_changed_draft(Frame& f) {
    auto& inventory = f.world.resource<inventory::InventoryUi>();
    if (inventory.draft && inventory::draft_changes_waiting(*inventory.draft, f.scene.waiting)) {
        inventory.confirm_discard = true;
        return DraftQuestion::Inventory;
    }
    auto& libs = f.world.resource<libraries::Libraries>();
    if (libraries::draft_changed(libs)) {
        libs.confirm_discard = true;
        return DraftQuestion::Library;
    }
    return DraftQuestion::None;
}

// Once the question a close request asked is answered: "Discard" closed the
// editor, and the quit goes on (to the next changed draft, then to "Save
// changes?" for the document); "Keep editing" left the draft, and the
// program stays.
void quit_after_draft_answer(Frame& f, ItemUiLocal& local) {
    if (local.quit_after == DraftQuestion::None) return;
    const auto& inventory = f.world.resource<inventory::InventoryUi>();
    const auto& libs = f.world.resource<libraries::Libraries>();
    const bool inventory_asked = local.quit_after == DraftQuestion::Inventory;
    if (inventory_asked ? inventory.confirm_discard : libs.confirm_discard) return;
    const bool kept = inventory_asked ? inventory.draft.has_value() : libs.draft.has_value();
    local.quit_after = DraftQuestion::None;
    if (kept) return;
    local.quit_after = ask_about_changed_draft(f);
    if (local.quit_after == DraftQuestion::None) documents::request_action(f.docs, f.scene, documents::Quit{});
}

// The window's close request: a tool in use is cancelled, then an editor's
// changed draft is asked about, then the document.
void close_now(Frame& f, ItemUiLocal& local) {
    if (f.tool_active()) {
        cancel_interaction(f);
        local.selection_drag = {};
    }
    // A request while an action or a draft question waits is dropped,
    // as the user closes again after it.
    if (local.quit_after == DraftQuestion::None && !f.docs.pending && !f.docs.waiting) {
        local.quit_after = ask_about_changed_draft(f);
        if (local.quit_after == DraftQuestion::None) documents::request_action(f.docs, f.scene, documents::Quit{});
    }
}

// ---- the phases of a pass, in the order item_ui runs them. A phase that
// returns true has ended the pass.

// Start of the pass: settings, drawing defaults, a new document, a close
// request, the focus flag and the history checkpoint.
void start_of_pass(Frame& f, ItemUiLocal& local) {
    engine::GuiState& gui = f.gui;
    settings::save_settings(gui, f.prefs, f.view_settings);
    if (!f.drawing_export.open) copy_drawing_defaults(f.prefs, f.drawing_export);
    if (f.docs.load_counter != local.seen_load_counter) per_document_reset(f, local);
    // Ctrl+Q is the window's close button on the keyboard.
    if (widgets::consume_quit_key(gui)) f.docs.close_requested = true;
    quit_after_draft_answer(f, local);
    if (f.docs.close_requested) {
        f.docs.close_requested = false;
        // The field's value first: a typed change is then one the close
        // asks about, a typed setting one that is saved.
        if (must_wait(f, local)) {
            wait_for_turn(local, CloseRequest{});
        } else {
            close_now(f, local);
        }
    }
    f.scene.truck_set.focus_truck = f.view_settings.focus_truck;
    if (!f.tool_active()) groups::restrict_selection_to_focus_truck(f.scene);

    // History checkpoint: a snapshot is always pending, and a press with no
    // tool active closes any change made before it as its own undo step.
    history::begin_pass(f.history, f.scene);
    if (!f.tool_active() && gui.input.button(engine::MouseButton::Left).pressed) {
        history::commit(f.history, f.scene, false);
        if (!f.history.pending) history::take_snapshot(f.history, f.scene);
    }
}

// Whether a key (not its repeat) or a pointer button went down in this pass.
bool any_press(const engine::InputFrame& input) {
    const bool key = std::any_of(input.keys.begin(), input.keys.end(),
                                 [](const engine::KeyEvent& e) { return e.pressed && !e.repeat; });
    const bool button = std::any_of(input.buttons.begin(), input.buttons.end(),
                                    [](const engine::PointerButton& b) { return b.pressed; });
    return key || button;
}

// A refused tool in the status line: its name as the title, the reason as the
// message, the mode's key hint kept.
void show_tool_refusal(engine::GuiState& gui, const std::pair<std::string, std::string>& refusal) {
    const status::StatusLine* base = status::current_status_line(gui);
    const std::string hint = base ? base->hint : std::string();
    status::set_status_hint(gui, refusal.first, refusal.second, hint);
}

// The status bar: the bottom panel, laid out first so it spans the whole
// width (the spacing and the side panel's width are set before any layout).
void status_bar(Frame& f, ItemUiLocal& local) {
    engine::GuiState& gui = f.gui;
    if (!local.fonts_installed) {
        apply_text_spacing();
        local.fonts_installed = true;
    }
    gui.memory.get_or_insert<float>(widgets::kCasePaneId, kCasePaneDefaultWidth);

    engine::bottom_panel(gui, "status_panel", bottom_panel_height(gui.screen.width()), [&] {
        engine::UiRect panel{ImGui::GetWindowPos().x, ImGui::GetWindowPos().y,
                             ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                             ImGui::GetWindowPos().y + ImGui::GetWindowSize().y};
        show_mode_hints(gui, f.scene, engine::current_window_layer(), panel);
    });
    if (local.tool_refusal) {
        if (any_press(gui.input)) {
            local.tool_refusal.reset();
        } else {
            show_tool_refusal(gui, *local.tool_refusal);
        }
    }
}

bool about_window(Frame& f, ItemUiLocal& local) {
    if (!local.about_open) return false;
    about::about_window_host(f.gui, f.world.try_resource<engine::Services>(), local.about_open);
    return true;
}

MenuFlags menu_flags_of(Frame& f, const ItemUiLocal& local) {
    MenuFlags flags;
    flags.busy = f.interaction_in_progress();
    flags.library_editor_open = f.world.resource<libraries::Libraries>().draft.has_value();
    flags.inventory_editor_open = f.world.resource<inventory::InventoryUi>().draft.has_value();
    flags.export_open = f.drawing_export.open;
    flags.context_menu_open = local.group_ui.menu.has_value();
    return flags;
}

// "Cannot delete truck", "Delete truck?" and the new-pack dialog.
bool truck_and_pack_modals(Frame& f, ItemUiLocal& local) {
    engine::GuiState& gui = f.gui;
    if (local.delete_truck.error) {
        const std::string message = *local.delete_truck.error;
        truck_delete::cannot_delete_truck_modal_host(gui, widgets::modal_for_id(gui, "delete_truck_error"), message,
                                                     local.delete_truck.error);
        return true;
    }
    if (local.delete_truck.pending_delete) {
        const std::uint64_t truck = *local.delete_truck.pending_delete;
        const auto answer = truck_delete::delete_truck_modal_host(gui, widgets::modal_for_id(gui, "delete_truck"),
                                                                  truck, f.scene.pack_mode, f.scene.truck_set.trucks);
        if (answer.cancel || answer.delete_truck) local.delete_truck.pending_delete.reset();
        if (answer.delete_truck && !answer.cancel) {
            truck_delete::delete_truck_now(local.delete_truck, f.scene, truck, f.history);
            clear_truck_resize_error(gui);
        }
        return true;
    }
    if (local.pack_ui.new_pack_name) {
        const auto answer = new_pack_modal_host(gui, widgets::modal_for_id(gui, "new_pack"), local.pack_ui, f.scene);
        if (answer.create) packs::create_pack(local.pack_ui, f.scene, f.history);
        if (answer.create || answer.cancel || answer.should_close) local.pack_ui.new_pack_name.reset();
        return true;
    }
    return false;
}

// Whether the modal window `name` is painted in this frame: a window that
// sizes itself to its content is laid out unseen in its first frame.
bool modal_painted(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName((std::string(name) + "##modal").c_str());
    return window != nullptr && window->Active && !window->Hidden;
}

// "Unable to complete action" and "Save changes?"; a pending document action
// also ends the pass.
bool document_modals(Frame& f, ItemUiLocal& local) {
    engine::GuiState& gui = f.gui;
    local.question_reached = true;
    if (f.docs.error) {
        const std::string error = *f.docs.error;
        auto& libs = f.world.resource<libraries::Libraries>();
        const char* second = libs.exit_save_refused ? libraries::kQuitWithoutSavingLabel
                             : f.docs.offer_save_as ? documents::kSaveAsLabel
                                                    : nullptr;
        if (document_error_modal_host(gui, widgets::modal_for_id(gui, "document_error"), error, f.docs.error, second)) {
            if (libs.exit_save_refused) {
                libraries::quit_without_saving_libraries(libs, f.docs);
            } else {
                documents::request_action(f.docs, f.scene, documents::SaveAs{});
            }
        }
        if (!f.docs.error) {
            libs.exit_save_refused = false;
            f.docs.offer_save_as = false;
        }
        local.question_painted = modal_painted("document_error");
        return true;
    }
    if (f.docs.waiting) {
        documents::save_changes_modal_host(gui, widgets::modal_for_id(gui, "save_changes"), f.docs);
        local.question_painted = modal_painted("save_changes");
        return true;
    }
    return f.docs.pending.has_value();
}

bool settings_window(Frame& f) {
    if (!f.prefs.open) return false;
    engine::GuiState& gui = f.gui;
    engine::ModalDesc desc = widgets::modal_for_id(gui, "user_settings");
    desc.width = std::clamp(gui.screen.width() - 64.0f, 340.0f, 860.0f);
    const float body_height = std::clamp(gui.screen.height() - 180.0f, 220.0f, 540.0f);
    desc.fields_take_escape = true;
    auto response = engine::show_modal(gui, desc, [&] {
        settings::settings_modal(gui, desc.width, body_height, f.prefs, f.view_settings,
                                 f.world.resource<theme::Theme>(), f.world.resource<libraries::Libraries>());
    });
    if (response.should_close) f.prefs.open = false;
    settings::save_settings(gui, f.prefs, f.view_settings);
    return true;
}

// Ctrl+Shift+E opens the export dialog; pressed while a field types, once
// the field has handed over, so that the drawing shows what the field shows.
void export_shortcut(Frame& f, ItemUiLocal& local, const MenuFlags& flags) {
    engine::GuiState& gui = f.gui;
    if (!f.drawing_export.open && !flags.busy && flags.editors_closed() && gui.input.focused &&
        gui.input.consume_key(engine::Key::E, engine::Modifiers{.shift = true, .command = true})) {
        if (must_wait(f, local)) {
            wait_for_turn(local, OpenExport{});
        } else {
            drawing::open_export(f.drawing_export, f.scene, f.world.try_resource<engine::Services>());
        }
    }
}

// The menu bar; the About window opened from it shows in the same pass.
bool menu_bar(Frame& f, ItemUiLocal& local, const MenuFlags& flags, UndoRequest& undo_request) {
    top_bar(f.world, flags, undo_request, local.about_open);
    return about_window(f, local);
}

// The export dialog, shown alone; the pack it draws always exists.
bool export_dialog(Frame& f) {
    if (!f.drawing_export.open) return false;
    engine::GuiState& gui = f.gui;
    auto* services = f.world.try_resource<engine::Services>();
    const std::vector<std::string_view> names = packs::pack_names(f.scene.packs);
    f.drawing_export.pack = std::min<std::uint64_t>(f.drawing_export.pack, names.size() - 1);
    engine::ModalDesc desc = widgets::modal_for_id(gui, "drawing_export_modal");
    desc.width = std::min(900.0f, std::max(240.0f, gui.screen.width() - 80.0f));
    drawing::ExportDialogContext context{gui,
                                         f.drawing_export,
                                         f.scene,
                                         names,
                                         desc.width,
                                         gui.screen.height(),
                                         services ? services->dialogs.get() : nullptr,
                                         f.world.resource<theme::Theme>().dark,
                                         f.drawing_export.documents};
    if (drawing::export_modal_host(desc, context)) f.drawing_export.open = false;
    return true;
}

// What the menu bar changed: the focus flag, and a document action it asked
// for, which ends the pass.
bool after_menu(Frame& f) {
    f.scene.truck_set.focus_truck = f.view_settings.focus_truck;
    if (!f.interaction_in_progress()) groups::restrict_selection_to_focus_truck(f.scene);
    return f.docs.busy();
}

// The inventory editor, shown alone while its draft exists; the case library
// editor likewise.
bool editor_windows(Frame& f) {
    engine::World& world = f.world;
    if (inventory::inventory_editor_window(world.resource<inventory::InventoryUi>(), f.gui, f.scene,
                                           world.resource<libraries::Libraries>(), f.history))
        return true;
    return libraries::case_library_editor_window(world.resource<libraries::Libraries>(), f.gui,
                                                 world.resource<theme::Theme>().dark);
}

// F focuses the current truck.
void focus_key(Frame& f, const MenuFlags& flags) {
    engine::GuiState& gui = f.gui;
    if (key_pressed_plain(gui, engine::Key::F) && f.focused() && !flags.busy && !gui.wants_keyboard &&
        !ImGui::IsAnyMouseDown()) {
        f.view_settings.focus_truck = !f.view_settings.focus_truck;
        f.scene.truck_set.focus_truck = f.view_settings.focus_truck;
        // At once, so nothing later in this pass works on a case it now hides.
        groups::restrict_selection_to_focus_truck(f.scene);
    }
}

// The Plan/Pack switch, a mode change being its own undo step, and the
// walkthrough's practice case.
void plan_pack_switch(Frame& f, ItemUiLocal& local) {
    const bool picked_pack = mode_switch_area(f.world, f.gui, f.scene.pack_mode, f.interaction_in_progress());
    if (picked_pack != f.scene.pack_mode) {
        history::begin(f.history, f.scene);
        f.scene.pack_mode = picked_pack;
        local.catalogue_search.clear();
    }
    if (tutorial::add_practice_case(f.world.resource<tutorial::Tutorial>(), f.scene, f.history,
                                    f.interaction_in_progress()))
        local.catalogue_search.clear();
}

// The pack selector over the 3D view; another pack is a new view on the
// project, so nothing measured or rejected in the old one carries over.
bool pack_selector_over_view(Frame& f, ItemUiLocal& local) {
    if (packs::pack_selector(local.pack_ui, f.gui, f.scene, f.history,
                             f.interaction_in_progress() || local.group_ui.menu.has_value())) {
        local.selection_drag = {};
        local.dimension_error.reset();
        f.tape = {};
        local.catalogue_search.clear();
        clear_truck_resize_error(f.gui);
    }
    // "+ New pack" was chosen: the dialog shows from the next pass on.
    return local.pack_ui.new_pack_name.has_value();
}

// The camera the 3D view's tools work with this pass.
struct ViewPointers {
    const engine::OrthographicCamera* projection = nullptr;
    const engine::GlobalTransform* transform = nullptr;
};

ViewPointers view_pointers(engine::World& world) {
    const auto view_camera = view::find_view_camera(world);
    return {view_camera ? view_camera->camera : nullptr, view_camera ? view_camera->transform : nullptr};
}

// Leaving the open group, the selection's context menu and Ctrl+G, then the
// context actions: a chosen library action opens the case library editor,
// shown from the next pass on.
bool group_interaction(Frame& f, ItemUiLocal& local, const ViewPointers& view) {
    groups::group_interaction(local.group_ui, f.gui, f.scene, f.history, view.projection, view.transform, f.focused(),
                              f.interaction_in_progress());
    if (auto prefab = std::exchange(local.group_ui.prefab, std::nullopt)) {
        libraries::create_prefab_from_selection(f.world.resource<libraries::Libraries>(), std::move(*prefab));
        return true;
    }
    if (auto record = std::exchange(local.group_ui.add_to_library, std::nullopt)) {
        libraries::add_case_to_current_library(f.world.resource<libraries::Libraries>(), *record);
        return true;
    }
    return false;
}

// The tool bar; the tape measure starts here, every other tool through its action.
void tool_bar_actions(Frame& f, ItemUiLocal& local) {
    engine::GuiState& gui = f.gui;
    if (const auto tool = tools::tool_bar(gui, f.world, f.scene, f.interaction_in_progress(), f.focused(),
                                          f.world.resource<theme::Theme>().dark)) {
        if (*tool == tools::Tool::TapeMeasure) {
            measure::activate(f.tape, gui.pass);
            local.selection_drag = {};
        } else {
            auto refusal = tools::run_tool_action(*tool, f.scene, f.move, f.history, f.bar_move, gui.pass);
            if (refusal) {
                const auto info = std::find_if(tools::kLayout.begin(), tools::kLayout.end(),
                                               [&](const tools::ToolInfo& i) { return i.tool == *tool; });
                local.tool_refusal.emplace(std::string(info->name), std::move(*refusal));
                show_tool_refusal(gui, *local.tool_refusal);
            } else {
                local.tool_refusal.reset();
            }
        }
    }
}

// The side panel with the catalogue and the properties pane.
bool side_panel(Frame& f, ItemUiLocal& local, const ViewPointers& view) {
    engine::World& world = f.world;
    engine::GuiState& gui = f.gui;
    // A rejected size belongs to the selection it was made for. Both are taken
    // after the tool bar, whose action may have changed the selection.
    const std::vector<std::uint64_t> selected = case_::selected_case_indices(f.scene.placed);
    if (local.dimension_error && local.dimension_error->case_indices != selected) local.dimension_error.reset();

    PaneContext pane{gui, f.scene, f.history, local.delete_truck, local.pack_ui, local.dimension_error, selected};
    pane.imperial = f.prefs.imperial;
    pane.tape_busy = measure::busy(f.tape, gui.pass);
    pane.move_active = f.move.moving.has_value();
    pane.bar_move_active = f.bar_move.moving();
    pane.gizmo_busy = f.gizmo.busy();
    pane.interaction = f.interaction_in_progress();
    pane.dark = world.resource<theme::Theme>().dark;
    pane.move = &f.move;
    pane.camera = view.transform;
    pane.inventory = &world.resource<inventory::InventoryUi>();
    pane.context_menu_open = local.group_ui.menu.has_value();
    const engine::UiRect side = engine::right_side_panel(gui, "case_pane", kCasePaneDefaultWidth, 300.0f, [&] {
        case_pane(pane, world.resource<libraries::Libraries>(), local.catalogue_search);
    });
    widgets::remember_case_pane_width(gui, side.min_x, side.max_x);
    return local.pack_ui.new_pack_name.has_value();  // "+ New pack" in the pack section
}

// While the tape measure runs, or in the pass it ended in, it is the only
// interaction mode; its frame is committed at once.
bool tape_measure(Frame& f) {
    if (!measure::busy(f.tape, f.gui.pass)) return false;
    const auto camera = view::find_view_camera(f.world);
    measure::tape_measure_frame(f.tape, f.gui, f.scene, camera ? camera->camera : nullptr,
                                camera ? camera->transform : nullptr, f.focused(),
                                theme::palette(f.world.resource<theme::Theme>().dark));
    history::commit(f.history, f.scene, false);
    paint_view(f);
    return true;
}

// The interaction modes in their order: Backspace or Delete, C, the snapped
// move, the axis gizmo, the load-bar move, then click and box selection and
// the end-of-frame commit.
void interaction_modes(Frame& f, ItemUiLocal& local, const ViewPointers& view) {
    engine::GuiState& gui = f.gui;
    // Backspace or Delete deletes the selected truck, or else the selected
    // cases and load bars; the change becomes an undo entry at the commit below.
    const bool delete_key =
        key_pressed_plain(gui, engine::Key::Backspace) || key_pressed_plain(gui, engine::Key::Delete);
    if (!f.tape.active && delete_key && f.focused() && !gui.wants_keyboard && !f.tool_active() &&
        !ImGui::IsAnyMouseDown()) {
        history::begin(f.history, f.scene);
        if (const auto truck = f.scene.truck_set.selected_truck) {
            const std::size_t trucks = f.scene.truck_set.trucks.size();
            truck_delete::request_delete_truck(local.delete_truck, f.scene, *truck, f.history);
            if (f.scene.truck_set.trucks.size() != trucks) clear_truck_resize_error(gui);
        } else {
            tutorial::record_removed_case(f.world.resource<tutorial::Tutorial>(), f.scene);
            case_::delete_selection(f.scene);
        }
        local.dimension_error.reset();
    } else if (!f.tape.active && key_pressed_plain(gui, engine::Key::C) && f.focused() && !gui.wants_keyboard &&
               !f.tool_active() && !ImGui::IsAnyMouseDown()) {
        // C copies the selection into a new move; the copies are one undo entry once placed.
        history::begin(f.history, f.scene);
        snapped_move::begin_copy_selection(f.move, f.scene, view.transform, gui.pass);
    }

    // The snapped move, while no load bar is being moved.
    if (!f.bar_move.moving())
        snapped_move::update_snapped_move(f.move, gui, f.scene, view.projection, view.transform, f.focused(),
                                          f.gizmo.busy() || f.gizmo.active);

    // The axis gizmo on the selected case or closed group, then the load-bar
    // move (or the bar's own gizmo). Neither is offered in the pass a move
    // ended in, so the click that placed the cases does not grab a handle.
    if (!f.move.busy && !f.move.moving && !f.bar_move.moving() && f.scene.selected_bars.empty())
        case_gizmo(f, view.projection, view.transform);
    if (!f.move.moving)
        load_bar::bar_move_frame(f.bar_move, gui, f.scene, view.projection, view.transform, f.focused(), f.gizmo);

    // Click and box selection take the pointer only when no other tool used it.
    const bool pointer_taken = f.gizmo.active || f.move.busy || f.move.moving.has_value() || f.bar_move.pointer_used ||
                               local.group_ui.menu.has_value();
    selection::box_select(local.selection_drag, gui, f.scene, view.projection, view.transform, f.focused(),
                          pointer_taken, f.world.resource<theme::Theme>().dark);

    // End-of-frame commit: held while a tool runs, a text field types or a
    // button is held, so a drag or a text edit is one undo step. A number
    // field's entry holds nothing: its value does not change until it is
    // handed over, and that is an edit of its own.
    const bool text_typing = engine::typing_in_progress() && !engine::typing_a_number();
    const bool hold = f.focused() && (f.tool_active() || text_typing || ImGui::IsAnyMouseDown());
    history::end_pass(f.history, f.scene, hold);
}

// What the camera may take this frame: the strongest of the program's
// blocks that is on.
camera::InputBlock camera_input_block(engine::World& world) {
    if (const auto* docs = world.try_resource<documents::Documents>()) {
        if (docs->busy()) return camera::InputBlock::Window;
    }
    if (const auto* exp = world.try_resource<drawing::DrawingExport>(); exp && exp->open)
        return camera::InputBlock::Window;
    const auto* gizmo = world.try_resource<translation::TranslationGizmo>();
    const auto* bar = world.try_resource<load_bar::BarMove>();
    if ((gizmo && gizmo->active) || (bar && (bar->in_progress || bar->pointer_used))) return camera::InputBlock::Drag;
    if (const auto* move = world.try_resource<snapped_move::SnappedMove>(); move && move->moving)
        return camera::InputBlock::Move;
    return camera::InputBlock::None;
}

void phases(Frame& f, ItemUiLocal& local) {
    engine::World& world = f.world;
    close_popup_on_escape(f.gui);
    start_of_pass(f, local);
    UndoRequest undo_request = read_undo_keys(f);
    status_bar(f, local);
    // The walkthrough's progress and step check; its invitation is the first modal.
    if (tutorial::progress_frame(world, f.gui, f.tool_active())) return;

    // At most one modal per pass; the pass ends after it.
    if (about_window(f, local)) return;
    const MenuFlags flags = menu_flags_of(f, local);
    if (truck_and_pack_modals(f, local)) return;
    document_shortcuts(f, local, flags);
    if (document_modals(f, local) || settings_window(f)) return;

    // The menu bar, the export dialog and the editor windows.
    export_shortcut(f, local, flags);
    if (menu_bar(f, local, flags, undo_request) || export_dialog(f) || after_menu(f) || editor_windows(f)) return;

    // Keys, the switches over the 3D view, then the panes and the tools.
    focus_key(f, flags);
    perform_undo_request(f, local, undo_request);
    plan_pack_switch(f, local);
    if (pack_selector_over_view(f, local)) return;
    const ViewPointers view = view_pointers(world);
    if (group_interaction(f, local, view)) return;
    tool_bar_actions(f, local);
    if (side_panel(f, local, view) || tape_measure(f)) return;
    interaction_modes(f, local, view);
    paint_view(f);
}

// Whatever the document holds now is a committed edit, its cases carried
// to every pack, before an action of the document looks at it whole (a
// save writes it, a question asks whether it changed). A tool in use keeps
// its snapshot: a close cancels it first.
void commit_last_edit(Frame& f) {
    if (!f.tool_active()) history::end_pass(f.history, f.scene, false);
}

// The action whose turn it is. Asked for while a field typed, the entry
// ends after the pass that took the field's last keystrokes, the next pass
// draws the field, which hands its typed value over through its own check,
// and then the action goes; an entry begun meanwhile is a new one, and goes
// on. Each action goes once the document has finished the one before (a
// save has written its file, a question has been answered), so a save
// asked for before a New or a quit is done before they look at the
// document.
void next_after_entry(Frame& f, ItemUiLocal& local) {
    if (local.after_entry.empty()) return;
    AfterEntry& next = local.after_entry.front();
    if (next.ends_entry) {
        // The action waits one more pass, in which the field hands its value over.
        engine::end_typing();
        next.ends_entry = false;
        return;
    }
    if (f.docs.busy() || local.quit_after != DraftQuestion::None) return;
    const auto action = std::move(next.action);
    local.after_entry.pop_front();
    commit_last_edit(f);
    if (const auto* document = std::get_if<documents::DocumentAction>(&action)) {
        documents::request_action(f.docs, f.scene, *document);
    } else if (std::holds_alternative<CloseRequest>(action)) {
        close_now(f, local);
    } else if (!f.drawing_export.open) {
        drawing::open_export(f.drawing_export, f.scene, f.world.try_resource<engine::Services>());
    }
}

void run_phases(engine::World& world, ItemUiLocal& local) {
    auto* gui_ptr = world.try_resource<engine::GuiState>();
    if (!gui_ptr || !gui_ptr->in_frame) return;
    Frame f{world,
            *gui_ptr,
            world.resource<case_::CaseScene>(),
            world.resource<documents::Documents>(),
            world.resource<history::History>(),
            world.resource<settings::Settings>(),
            world.resource<view::ViewSettings>(),
            world.resource<drawing::DrawingExport>(),
            world.resource<snapped_move::SnappedMove>(),
            world.resource<translation::TranslationGizmo>(),
            world.resource<load_bar::BarMove>(),
            world.resource<measure::TapeMeasure>()};
    {
        // A number typed in one document or pack is never handed over to
        // another one's truck or cases, which the same fields show.
        const engine::EntryOwner document(f.docs.load_counter);
        const engine::EntryOwner pack(f.scene.active_pack);
        local.question_painted = false;
        local.question_reached = false;
        phases(f, local);
    }
    next_after_entry(f, local);
    // An action asked for in this pass, by a menu, a prompt's answer or the
    // queue, runs at the end of the frame.
    if (f.docs.pending) commit_last_edit(f);
    // What is pressed from the next pass on was pressed with the question in
    // view, or with another window in front of it (the walkthrough's
    // invitation, the About window), which takes the keys itself. A question
    // asked after this pass laid out its windows is still to come.
    const bool question = f.docs.error || f.docs.waiting;
    local.question_seen = local.question_painted || (question && !local.question_reached);
}

}  // namespace

void item_ui(engine::World& world, ItemUiLocal& local) {
    run_phases(world, local);
    auto* docs = world.try_resource<documents::Documents>();
    auto* libs = world.try_resource<libraries::Libraries>();
    if (docs && libs) follow_application_database(*docs, *libs);
    // Taken after the whole pass, which may have started or ended a mode or
    // opened a window, and set every frame, with or without a GUI frame.
    if (auto* input = world.try_resource<camera::CameraInput>()) input->block = camera_input_block(world);
}

}  // namespace ui
