// Packs in the window: the pack selector, the pack section of the properties
// pane and the New pack dialog.
//
// Contents:
//   selector          pack_selector, pack_tabs, pack_list_ui
//   pack section      pack_list_widget, pack_manager
//   New pack          open_new_pack_dialog, new_pack_dialog, new_pack_buttons, create_pack
#include "ui/packs_ui.hpp"
#include "base/name_clip.hpp"

#include <algorithm>
#include <cfloat>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "base/text.hpp"
#include "document/document_store.hpp"
#include "document/packs.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/world.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/widgets.hpp"

namespace packs {

namespace {

constexpr std::uint32_t kPackAnchor = 13;

// The name of the pack the live document shows.
std::string_view active_pack_name(const case_::CaseScene& scene) {
    if (scene.packs.empty()) return kImplicitPackName;
    if (scene.active_pack >= scene.packs.size()) engine::broken_invariant("the active pack is not in the pack list");
    return scene.packs[scene.active_pack].name;
}

bool enter_pressed(const engine::GuiState& gui) {
    return std::any_of(gui.input.keys.begin(), gui.input.keys.end(), [](const engine::KeyEvent& e) {
        return engine::InputFrame::matches(e, engine::Key::Enter, engine::Modifiers{});
    });
}

// A pack's inventory without its layout: every case waiting, reset to the
// way its type starts out, and no load bars. The trucks stay, so the packs
// keep matching trucks by identity.
void unpack_all(case_::PackContent& content) {
    for (auto& c : content.placed) content.waiting.push_back(std::move(c));
    content.placed.clear();
    for (auto& c : content.waiting) {
        c.group.reset();
        c.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        c.position = glm::vec3(0.0f);
        c.tipped = c.start_tipped;
        c.selected = false;
    }
    content.bars.clear();
}

void save_pack_name(PackUi& ui, case_::CaseScene& scene, history::History& history) {
    history::begin(history, scene);
    const std::string name(text::trim_name(ui.rename->text));
    if (!name.empty() && !name_taken(name, pack_names(scene.packs), scene.active_pack)) {
        // The implicit "Pack 1" becomes a real entry that can carry a name.
        if (scene.packs.empty()) scene.packs = all_packs(scene);
        scene.packs[scene.active_pack].name = name;
    }
    history::begin(history, scene);
    ui.rename.reset();
}

}  // namespace

// ---- selector

bool pack_selector(PackUi& ui, engine::GuiState& gui, case_::CaseScene& scene, history::History& history, bool busy) {
    if (!scene.pack_mode && scene.packs.size() <= 1) return false;

    // Right of the 156-point Plan/Pack switch centred over the view, with a
    // 12-point gap, when the view is wide enough; otherwise under it.
    const engine::UiRect view = widgets::view_area_rect(gui);
    const float centre = (view.min_x + view.max_x) * 0.5f;
    const ImVec2 top_left = view.max_x - 8.0f >= centre + 90.0f + 184.0f ? ImVec2(centre + 90.0f, view.min_y + 12.0f)
                                                                         : ImVec2(centre - 88.0f, view.min_y + 56.0f);
    std::optional<std::uint64_t> chosen;
    engine::fixed_area(gui, "pack_selector", top_left, [&] { chosen = pack_tabs(ui, gui, scene, busy); });
    if (!chosen || *chosen == scene.active_pack) return false;

    // The first commit closes any edit made in the old pack; the switch
    // itself is no difference, so no entry names it.
    history::begin(history, scene);
    switch_pack(scene, *chosen);
    history::begin(history, scene);
    return true;
}

std::optional<std::uint64_t> pack_tabs(PackUi& ui, engine::GuiState& gui, const case_::CaseScene& scene, bool busy) {
    std::optional<std::uint64_t> chosen;
    const float font = ImGui::GetFontSize();
    ImGui::BeginDisabled(busy);
    // As tall as the Plan/Pack switch beside it.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(9.8f, std::max(5.6f, (34.0f - font) * 0.5f)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 13.0f);
    ImGui::SetNextItemWidth(160.0f);
    const std::string active = engine::one_line(name_clip::shown(active_pack_name(scene)));
    if (engine::combo_with_ellipsis("##pack_combo", active)) {
        chosen = pack_list_ui(ui, scene);
        ImGui::EndCombo();
    }
    tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {kPackAnchor});
    ImGui::PopStyleVar(2);
    ImGui::EndDisabled();
    (void)gui;
    return chosen;
}

std::optional<std::uint64_t> pack_list_ui(PackUi& ui, const case_::CaseScene& scene) {
    std::optional<std::uint64_t> chosen;
    const float font = ImGui::GetFontSize();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(9.8f, std::max(4.0f, (28.0f - font) * 0.5f)));
    const auto names = pack_names(scene.packs);
    for (std::size_t i = 0; i < names.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const std::string label = name_clip::shown(names[i]);
        if (ImGui::Selectable(label.c_str(), i == scene.active_pack, 0, ImVec2(0.0f, 28.0f))) chosen = i;
        ImGui::PopID();
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::PopStyleVar();
    if (ImGui::Button("+ New pack")) {
        open_new_pack_dialog(ui, scene.packs);
        ImGui::CloseCurrentPopup();
    }
    ImGui::PopStyleVar();
    return chosen;
}

// ---- pack section

void pack_list_widget(PackUi& ui, engine::GuiState& gui, case_::CaseScene& scene, history::History& history,
                      bool busy) {
    const std::string_view active = active_pack_name(scene);
    if (!ui.rename || ui.rename->index != scene.active_pack || ui.rename->source != active)
        ui.rename = PackUi::Rename{std::string(name_clip::editable(active)), scene.active_pack, std::string(active)};
    ImGui::BeginDisabled(busy);
    pack_manager(ui, gui, scene, history);
    ImGui::EndDisabled();
}

void pack_manager(PackUi& ui, engine::GuiState& gui, case_::CaseScene& scene, history::History& history) {
    if (!ui.rename) return;  // pack_list_widget makes it first
    ImGui::TextUnformatted("Pack name");
    ImGui::SetNextItemWidth(-FLT_MIN);
    // A single-line field gives up the keyboard on Enter.
    const bool enter = ImGui::InputText("##pack_name", &ui.rename->text, ImGuiInputTextFlags_EnterReturnsTrue);

    bool can_save = false;
    {
        const std::string_view name = text::trim_name(ui.rename->text);
        const bool taken = name_taken(name, pack_names(scene.packs), scene.active_pack);
        if (taken) {
            duplicate_pack_name_label(gui, error_text_colour());
        } else if (name.empty()) {
            ImGui::TextDisabled("Enter a pack name.");
        }
        // Exact comparison: a change of letter case alone can be saved.
        can_save = !taken && !name.empty() && name != active_pack_name(scene);
    }
    ImGui::BeginDisabled(!can_save);
    const bool clicked = ImGui::Button("Save name");
    ImGui::EndDisabled();
    if (clicked || (enter && can_save)) save_pack_name(ui, scene, history);

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::PopStyleVar();
    const auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + (n == 1 ? one : many);
    };
    const std::string trucks = counted(scene.truck_set.trucks.size(), " truck", " trucks");
    const std::string cases = counted(scene.placed.size(), " case placed \u00b7 ", " cases placed \u00b7 ") +
                              std::to_string(scene.waiting.size()) + " waiting";
    const std::string bars = counted(scene.bars.size(), " load bar", " load bars");
    ImGui::TextUnformatted(trucks.c_str());
    ImGui::TextUnformatted(cases.c_str());
    ImGui::TextUnformatted(bars.c_str());
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (ImGui::Button("+ New pack")) open_new_pack_dialog(ui, scene.packs);
}

// ---- New pack

void open_new_pack_dialog(PackUi& ui, const std::vector<case_::PackRecord>& packs) {
    const auto names = pack_names(packs);
    std::size_t n = names.size() + 1;
    // Exact comparison: a name that differs only in letter case does not
    // move n on, and the dialog then shows the proposal as taken.
    while (std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return name == "Pack " + std::to_string(n); }))
        ++n;
    ui.new_pack_name = "Pack " + std::to_string(n);
    ui.duplicate_current = true;
    ui.focus_name = true;
}

NewPackReport new_pack_dialog(engine::GuiState& gui, PackUi& ui, const case_::CaseScene& scene) {
    if (!ui.new_pack_name) return {};
    widgets::modal_heading(gui, "New pack");
    ImGui::TextUnformatted("Name");
    if (ui.focus_name) {
        ui.focus_name = false;
        // The toolkit keeps the cursor and selection of the field it last
        // edited and gives them back when that field takes the keyboard
        // again; forgotten, the field selects the proposed name, as it did
        // the first time, so typing replaces it.
        const ImGuiID field = ImGui::GetID("##new_pack_name");
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(field); state && GImGui->ActiveId != field)
            state->ID = 0;
        ImGui::SetKeyboardFocusHere();
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##new_pack_name", &*ui.new_pack_name);
    ImGui::Checkbox("Duplicate current pack", &ui.duplicate_current);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Copies the current layout. Uncheck to start with empty trucks and all cases waiting.");

    const std::string_view name = text::trim_name(*ui.new_pack_name);
    const bool taken = name_taken(name, pack_names(scene.packs));
    if (taken) duplicate_pack_name_label(gui, error_text_colour());
    const bool can_create = !taken && !name.empty();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    return new_pack_buttons(gui, can_create);
}

NewPackReport new_pack_buttons(engine::GuiState& gui, bool can_create) {
    NewPackReport report;
    ImGui::BeginDisabled(!can_create);
    report.create = ImGui::Button("Create pack");
    ImGui::EndDisabled();
    tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {kPackAnchor});
    ImGui::SameLine();
    report.cancel = ImGui::Button("Cancel");
    if (can_create && enter_pressed(gui)) {
        gui.input.consume_key(engine::Key::Enter, engine::Modifiers{});
        report.create = true;
    }
    return report;
}

void create_pack(PackUi& ui, case_::CaseScene& scene, history::History& history) {
    history::begin(history, scene);
    const std::string name = ui.new_pack_name ? std::string(text::trim_name(*ui.new_pack_name)) : std::string();
    auto list = all_packs(scene);
    if (!name.empty() && !name_taken(name, pack_names(list))) {
        case_::PackContent content = document_store::scene_to_snapshot(scene);
        if (!ui.duplicate_current) unpack_all(content);
        list.push_back(case_::PackRecord{name, std::move(content)});
        scene.packs = std::move(list);
        switch_pack(scene, scene.packs.size() - 1);
    }
    history::begin(history, scene);
}

void duplicate_pack_name_label(engine::GuiState&, const ImVec4& colour) {
    ImGui::TextColored(colour, "A pack with this name already exists.");
}

ImVec4 error_text_colour() {
    // A red that reads on the window fill of either theme.
    const ImVec4 fill = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    const float luminance = 0.2126f * fill.x + 0.7152f * fill.y + 0.0722f * fill.z;
    return luminance < 0.5f ? ImVec4(1.0f, 0.42f, 0.42f, 1.0f) : ImVec4(0.75f, 0.1f, 0.1f, 1.0f);
}

}  // namespace packs
