// The properties pane: what is selected in the live document, shown and
// edited in place. Accepted edits go straight into the scene; the main UI's
// end-of-frame commit turns them into one undo entry, except a typed
// number, which is committed as soon as its field hands it over. A truck's new size
// goes through truck::resize_truck, which refuses one its cases or load
// bars would not fit.
#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "base/name_clip.hpp"
#include "base/units.hpp"
#include "document/history.hpp"
#include "engine/number_fields.hpp"
#include "interaction/load_bar.hpp"
#include "kit/case_editors.hpp"
#include "kit/theme.hpp"
#include "kit/tutorial_events.hpp"
#include "model/case_geometry.hpp"
#include "model/models.hpp"
#include "model/truck.hpp"
#include "ui/packs_ui.hpp"
#include "ui/truck_ui.hpp"
#include "ui/ui.hpp"

namespace ui {

namespace {

ImVec4 rgb(const theme::Rgb& c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

void error_label(const PaneContext& pane, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(theme::palette(pane.dark).error));
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// A refusal last drawn, and in which pass.
struct ShownRefusal {
    std::string text;
    std::uint64_t pass = 0;
};
constexpr engine::UiId kShownRefusalId = engine::ui_id("properties_shown_refusal");

// A refusal under the rows it concerns, scrolled into view when it first
// shows: the rows above it fill the pane's default height, so the line would
// otherwise wait below the visible part until someone scrolled down.
void refusal_label(const PaneContext& pane, const std::string& text) {
    error_label(pane, text);
    const ShownRefusal* shown = pane.gui.memory.get<ShownRefusal>(kShownRefusalId);
    const bool fresh = shown == nullptr || shown->text != text || shown->pass + 1 != pane.gui.pass;
    if (fresh) {
        const float top = ImGui::GetWindowPos().y;
        const float bottom = top + ImGui::GetWindowHeight();
        if (ImGui::GetItemRectMin().y < top || ImGui::GetItemRectMax().y > bottom) ImGui::SetScrollHereY(1.0f);
    }
    pane.gui.memory.insert(kShownRefusalId, ShownRefusal{text, pane.gui.pass});
}

void styled_text(engine::GuiState& gui, engine::TextStyle style, const std::string& text) {
    ImFont* font = gui.font(style);
    if (font) ImGui::PushFont(font);
    ImGui::TextUnformatted(text.c_str());
    if (font) ImGui::PopFont();
}

// A typed number that a field handed over since `handed_before` is an edit
// of its own at once: its undo entry is made, and the cases it changed in
// kind reach every pack, before another entry begins or an action waiting
// for the field (a save) sees the document. What came before it was
// committed when its own entry ended. A tool in use keeps its snapshot.
void commit_typed_number(PaneContext& pane, std::uint64_t handed_before) {
    if (engine::typed_numbers_handed_over() == handed_before || pane.tool_active()) return;
    history::begin(pane.history, pane.scene);
}

void several_objects_section(PaneContext& pane) {
    ImGui::Text("%zu load bars selected", pane.scene.selected_bars.size());
    if (!pane.selected.empty()) ImGui::Text("%zu cases selected", pane.selected.size());
}

void load_bar_section(PaneContext& pane, std::uint64_t bar_index) {
    const case_::LoadBar& bar = pane.scene.bars[bar_index];
    ImGui::Text("Decking beam %llu", static_cast<unsigned long long>(bar_index) + 1);
    if (bar.truck < pane.scene.truck_set.trucks.size())
        styled_text(pane.gui, engine::TextStyle::Small, name_clip::shown(pane.scene.truck_set.trucks[bar.truck].name));
    const float height = bar.track < load_bar::kTrackCount ? load_bar::track_height(bar.track) : 0.0f;
    ImGui::TextUnformatted(fmt::format("Track {} \u00b7 {:.3f} m above floor", bar.track + 1, height).c_str());
    ImGui::TextUnformatted(fmt::format("Slot {} \u00b7 {:.3f} m from doors", bar.slot + 1,
                                       load_bar::kSlotPitch * static_cast<double>(bar.slot + 1))
                               .c_str());
    load_bar::bar_properties(!pane.gizmo_busy, bar, bar_index, pane.scene);
}

void truck_section(PaneContext& pane, std::uint64_t t) {
    case_::CaseScene& scene = pane.scene;
    ImGui::TextUnformatted("Truck name");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::PushID(static_cast<int>(t));
    std::string& truck_name = scene.truck_set.trucks[t].name;
    if (truck_name.size() <= name_clip::kEditableCharacters) {
        ImGui::InputText("##truck_name", &truck_name);
    } else {
        // Laying out a huge name costs every frame: the field holds its
        // beginning, and an edit there becomes the name.
        std::string field(name_clip::editable(truck_name));
        if (ImGui::InputText("##truck_name", &field)) truck_name = std::move(field);
    }
    ImGui::PopID();
    ImGui::TextUnformatted("Internal dimensions");

    const case_::TruckRecord& record = scene.truck_set.trucks[t];
    const case_::TruckSize current{record.width, record.length, record.height};
    std::optional<case_::TruckPreset> preset;
    if (const auto index = case_::truck_preset_index(current)) preset = case_::kTruckPresets[*index];
    case_::TruckSize edited = current;
    const std::uint64_t handed_before = engine::typed_numbers_handed_over();
    ImGui::BeginDisabled(pane.tool_active());
    std::uint8_t refused = 0;
    const std::uint8_t began = truck::truck_size_editor(pane.gui, t, preset, edited, &refused);
    ImGui::EndDisabled();
    // A refusal concerns the sizes its edit changed: it goes when one of
    // them is taken or typed again, not when another size is.
    auto forget_refusal_of = [&](std::uint8_t components) {
        const TruckResizeError* error = pane.gui.memory.get<TruckResizeError>(kTruckResizeErrorId);
        if (error && (error->truck != t || (error->components & components) != 0)) clear_truck_resize_error(pane.gui);
    };
    forget_refusal_of(began);
    // A typed text that is no number is no finite size: the truck stays.
    if (refused != 0)
        pane.gui.memory.insert(kTruckResizeErrorId, TruckResizeError{t, truck::kSizeRangeMessage, refused});
    if (!pane.tool_active() && !(edited == current)) {
        const std::uint8_t changed = truck::changed_components(edited, current);
        if (const auto reason = truck::resize_truck(scene, t, edited)) {
            pane.gui.memory.insert(kTruckResizeErrorId, TruckResizeError{t, *reason, changed});
        } else {
            forget_refusal_of(changed);
            tutorial::signal_event(pane.gui, case_::truck_preset_index(edited)
                                                 ? tutorial::TutorialEvent::TruckPresetSize
                                                 : tutorial::TutorialEvent::TruckCustomSize);
        }
    }
    commit_typed_number(pane, handed_before);
    if (const std::string* message = truck_resize_error(pane.gui, t)) refusal_label(pane, *message);

    if (ImGui::Button("Focus truck")) scene.truck_set.frame_request = t;
    const std::optional<std::string> blocker = truck_delete::truck_delete_blocker(scene, t);
    const bool can_delete = !pane.interaction && !blocker;
    ImGui::BeginDisabled(!can_delete);
    const bool clicked = ImGui::Button("Delete truck");
    ImGui::EndDisabled();
    if (!can_delete)
        engine::hover_text_even_if_disabled(blocker ? blocker->c_str() : "Finish the current action first.");
    if (clicked && can_delete) {
        const std::size_t trucks = scene.truck_set.trucks.size();
        truck_delete::request_delete_truck(pane.delete_truck, scene, t, pane.history);
        if (scene.truck_set.trucks.size() != trucks) clear_truck_resize_error(pane.gui);
    }
}

// "Mixed" unless every selected case gives the same value. `get` returns a
// reference into the case, so a name is compared where it lies, never
// copied, and a selection of one compares nothing.
template <class Get>
bool all_agree(const PaneContext& pane, Get get) {
    const auto& placed = pane.scene.placed;
    const auto& first = get(placed[pane.selected.front()]);
    for (std::uint64_t i : pane.selected) {
        if (i != pane.selected.front() && !(get(placed[i]) == first)) return false;
    }
    return true;
}

template <class Set>
void set_on_selected(PaneContext& pane, Set set) {
    for (std::uint64_t i : pane.selected) set(pane.scene.placed[i]);
}

void cases_section(PaneContext& pane) {
    engine::GuiState& gui = pane.gui;
    const auto& S = pane.selected;
    // A reference: the pane is laid out every frame, and a case's name may
    // be of any length. Edits write the cases in place, except the size
    // editors, which replace the list: `first` is not read after them.
    const case_::CaseRecord& first = pane.scene.placed[S.front()];
    const double factor = units::length_factor(pane.imperial);
    const char* unit = pane.imperial ? "ft" : "m";

    if (S.size() == 1) {
        ImGui::Text("Case %llu", static_cast<unsigned long long>(S.front()) + 1);
    } else {
        ImGui::Text("%zu cases selected", S.size());
    }

    // A fresh identity per selection, so a half-typed name never carries over.
    std::string selection_key = "selection";
    for (std::uint64_t i : S) selection_key += "/" + std::to_string(i);
    ImGui::PushID(selection_key.c_str());

    const bool editing_blocked = pane.move_active || pane.gizmo_busy;
    ImGui::BeginDisabled(editing_blocked);
    const bool names_agree = all_agree(
        pane, [](const case_::CaseRecord& c) -> const auto& { return c.preset_name; });
    // A name with line breaks shows on the field's one line; an edit stores it so.
    std::string name =
        names_agree && first.preset_name ? engine::one_line(name_clip::editable(*first.preset_name)) : std::string();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Name");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::InputTextWithHint("##name", names_agree ? "Custom case" : "Mixed", &name)) {
        const bool blank = name.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
        set_on_selected(pane, [&](case_::CaseRecord& c) {
            if (blank) {
                c.preset_name.reset();
            } else {
                c.preset_name = name;
            }
        });
    }
    ImGui::EndDisabled();

    const bool categories_agree = all_agree(
        pane, [](const case_::CaseRecord& c) -> const auto& { return c.category; });
    styled_text(gui, engine::TextStyle::Small,
                "Category: " + (categories_agree ? engine::one_line(name_clip::shown(first.category)) : "Mixed"));
    const bool tipped_agree = all_agree(
        pane, [](const case_::CaseRecord& c) -> const auto& { return c.start_tipped; });
    styled_text(gui, engine::TextStyle::Small,
                std::string("Starts tipped: ") + (!tipped_agree        ? "Mixed"
                                                  : first.start_tipped ? "Yes"
                                                                       : "No"));

    ImGui::BeginDisabled(editing_blocked);
    ImGui::Separator();
    const bool models_agree = all_agree(
        pane, [](const case_::CaseRecord& c) -> const auto& { return c.model; });
    const std::string model_text = models_agree ? std::string(models::model_name(first.model)) : "Mixed";
    if (ImGui::BeginCombo("Model", model_text.c_str())) {
        for (case_::CaseModel m = 0; m < case_::kModelCount; ++m) {
            const std::string entry(models::model_name(m));
            if (ImGui::Selectable(entry.c_str(), models_agree && m == first.model))
                set_on_selected(pane, [&](case_::CaseRecord& c) { c.model = m; });
        }
        ImGui::EndCombo();
    }
    const bool colours_agree = all_agree(
        pane, [](const case_::CaseRecord& c) -> const auto& { return c.colour; });
    const std::string colour_text = colours_agree ? std::string(case_::colour_label(first.colour)) : "Mixed";
    if (ImGui::BeginCombo("Colour", colour_text.c_str())) {
        for (std::size_t i = 0; i < case_::kColourCount; ++i) {
            const auto colour = static_cast<case_::CaseColour>(i);
            const std::string entry(case_::colour_label(colour));
            if (ImGui::Selectable(entry.c_str(), colours_agree && colour == first.colour))
                set_on_selected(pane, [&](case_::CaseRecord& c) { c.colour = colour; });
        }
        ImGui::EndCombo();
    }
    ImGui::Separator();
    bool casters = first.casters;
    const bool casters_agree = all_agree(
        pane, [](const case_::CaseRecord& c) -> const auto& { return c.casters; });
    if (engine::checkbox_mixed("Casters", &casters, !casters_agree))
        set_on_selected(pane, [&](case_::CaseRecord& c) { c.casters = casters; });

    ImGui::Text("Overall size (%s)", unit);
    const char* labels[3] = {"Width", "Depth", "Height"};
    for (int axis = 0; axis < 3; ++axis) {
        // Not `first`: an accepted size edit replaces the placed-case list.
        float value = *case_::case_dimension(pane.scene.placed[S.front()], axis);
        const bool mixed = case_::dimension_mixed(pane.scene.placed, S, axis);
        ImGui::PushID(axis);
        const std::uint64_t handed_before = engine::typed_numbers_handed_over();
        case_::case_dimension_editor(labels[axis], value, pane.imperial, mixed, pane.dimension_error, pane.scene, axis,
                                     S);
        commit_typed_number(pane, handed_before);
        ImGui::PopID();
    }
    if (pane.dimension_error) refusal_label(pane, pane.dimension_error->message);

    double volume = 0.0;
    for (std::uint64_t i : S) {
        const case_::CaseRecord& c = pane.scene.placed[i];
        volume += static_cast<double>(c.width) * c.depth * c.height;
    }
    volume *= factor * factor * factor;
    styled_text(gui, engine::TextStyle::Small, fmt::format("Total envelope: {:.2f} {}\u00b3", volume, unit));
    ImGui::Separator();
    if (S.size() == 1) {
        const case_::CaseRecord& c = pane.scene.placed[S.front()];
        ImGui::Text("Position (%s)", unit);
        styled_text(gui, engine::TextStyle::Monospace,
                    fmt::format("X {:.2f}   Y {:.2f}   Z {:.2f}", c.position.x * factor, c.position.y * factor,
                                c.position.z * factor));
    }
    ImGui::EndDisabled();
    ImGui::PopID();
}

}  // namespace

void properties_pane(PaneContext& pane) {
    const case_::CaseScene& scene = pane.scene;
    // A truck's refusal belongs to its selection, as a case size's does.
    if (const TruckResizeError* error = pane.gui.memory.get<TruckResizeError>(kTruckResizeErrorId);
        error && scene.truck_set.selected_truck != error->truck)
        clear_truck_resize_error(pane.gui);
    ImGui::BeginDisabled(pane.tape_busy);
    if (!scene.selected_bars.empty()) {
        if (scene.selected_bars.size() == 1 && pane.selected.empty() &&
            scene.selected_bars.front() < scene.bars.size()) {
            load_bar_section(pane, scene.selected_bars.front());
        } else {
            several_objects_section(pane);
        }
    } else if (const auto t = scene.truck_set.selected_truck; t && *t < scene.truck_set.trucks.size()) {
        truck_section(pane, *t);
    } else if (!pane.selected.empty()) {
        cases_section(pane);
    } else if (scene.pack_mode && !scene.open_group) {
        const std::uint64_t pack = scene.active_pack;
        packs::pack_list_widget(pane.pack_ui, pane.gui, pane.scene, pane.history,
                                pane.interaction || pane.context_menu_open);
        if (scene.active_pack != pack) clear_truck_resize_error(pane.gui);
    } else {
        ImGui::TextDisabled("No selection");
    }
    ImGui::EndDisabled();
}

const std::string* truck_resize_error(engine::GuiState& gui, std::uint64_t truck) {
    const TruckResizeError* error = gui.memory.get<TruckResizeError>(kTruckResizeErrorId);
    return error && error->truck == truck ? &error->message : nullptr;
}

void clear_truck_resize_error(engine::GuiState& gui) { gui.memory.remove<TruckResizeError>(kTruckResizeErrorId); }

}  // namespace ui
