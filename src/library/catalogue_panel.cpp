// The catalogue panel, its case rows and prefab buttons, and what their
// clicks do. Rows are rebuilt from the document every frame; only the open
// state of the sections lives on, in the toolkit's memory.
#include "library/catalogue_panel.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/gui_widgets.hpp"
#include "interaction/snapped_move/snapped_move_geometry.hpp"
#include "kit/name_clip.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/widgets.hpp"
#include "model/groups.hpp"

namespace catalogue {

namespace {

// Walkthrough steps the catalogue points at.
constexpr std::uint32_t kPlaceFromInventoryStep = 8;
constexpr std::uint32_t kReplaceReturnedStep = 10;
constexpr engine::UiId kRowsId = engine::ui_id("catalogue_rows");

void begin_history_step(CatalogueContext& c) {
    history::commit(c.history, c.scene, false);
    if (!c.history.pending) c.history.pending = c.scene;
}

bool is_step(const CatalogueContext& c, std::uint32_t step) { return c.walkthrough_step == step; }

bool is_returned_case(const CatalogueContext& c, const case_::CaseRecord& record) {
    return c.returned_case && case_::same_case_kind(*c.returned_case, record);
}

// A collapsing section whose open state is kept under `id`, whatever its title.
bool section(const std::string& title, const std::string& id, ImGuiTreeNodeFlags flags) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    return ImGui::TreeNodeBehavior(window->GetID(id.c_str()), flags | ImGuiTreeNodeFlags_CollapsingHeader,
                                   title.c_str(), title.c_str() + title.size());
}

}  // namespace

std::string prefab_button_label(const libraries::Prefab& prefab) {
    return fmt::format("{} \u00b7 {} cases", name_clip::shown(prefab.name), prefab.cases.size());
}

bool place_catalogue_row(CatalogueContext& c, const CatalogueRow& row) {
    begin_history_step(c);
    if (c.move.moving) return false;
    if (row.waiting_index) {
        const std::size_t index = *row.waiting_index;
        if (index >= c.scene.waiting.size()) return false;  // the list changed since the row was built
        const case_::CaseRecord taken = c.scene.waiting[index];
        c.scene.waiting.erase(c.scene.waiting.begin() + static_cast<std::ptrdiff_t>(index));
        case_::CaseRecord placing = taken;
        placing.position = glm::vec3(0.0f);
        snapped_move::begin_new_case_move(c.move, c.scene, c.camera, placing, c.gui.pass);
        if (c.move.moving) c.move.moving->taken_waiting = {{index, taken}};
        return c.move.moving.has_value();
    }
    if (c.scene.pack_mode) return false;
    snapped_move::begin_new_case_move(c.move, c.scene, c.camera, row.case_, c.gui.pass);
    c.move.from_library = true;
    return c.move.moving.has_value();
}

bool place_prefab(CatalogueContext& c, const libraries::Prefab& prefab) {
    begin_history_step(c);
    if (c.move.moving || prefab.cases.empty()) return false;
    const auto matches = prefabs::match_prefab_cases(prefab.cases, c.scene.waiting);
    const bool all_found = std::all_of(matches.begin(), matches.end(), [](const auto& m) { return m.found; });
    if (c.scene.pack_mode && !all_found) return false;

    std::vector<snapped_move::TakenWaiting> taken;
    std::vector<case_::CaseRecord> cases = prefab.cases;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (!matches[i].found) continue;
        const case_::CaseRecord& waiting = c.scene.waiting[matches[i].index];
        taken.push_back({matches[i].index, waiting});
        cases[i].category = waiting.category;
    }
    std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        c.scene.waiting.erase(c.scene.waiting.begin() + static_cast<std::ptrdiff_t>(it->index));

    std::uint64_t group = 0;
    if (c.scene.open_group) {
        group = *c.scene.open_group;
    } else {
        const auto ids = groups::new_group_ids(c.scene.placed, 1);
        if (ids.empty()) return false;
        group = ids.front();
    }
    const auto& trucks = c.scene.truck_set.trucks;
    const case_::TruckRecord& truck = trucks[std::min<std::size_t>(c.scene.truck_set.current_truck, trucks.size() - 1)];
    const glm::vec3 floor_centre(truck.x, truck.y, truck.z);

    snapped_move::begin_new_case_move(c.move, c.scene, c.camera, cases.front(), c.gui.pass);
    if (!c.move.moving) return false;
    snapped_move::MovingSet& moving = *c.move.moving;
    const std::uint64_t lead = moving.lead;
    c.scene.placed[lead].group = group;
    const glm::vec3 lead_position = c.scene.placed[lead].position;
    for (std::size_t i = 1; i < cases.size(); ++i) {
        case_::CaseRecord follower = cases[i];
        follower.position += floor_centre;
        follower.group = group;
        follower.selected = true;
        moving.followers.push_back({c.scene.placed.size(), follower.position - lead_position});
        c.scene.placed.push_back(std::move(follower));
    }
    moving.taken_waiting = std::move(taken);
    const snapped_move::SnapContext context = snapped_move::collect_snap_context(lead, moving.followers, c.scene);
    moving.blocked = !snapped_move::moving_set_fits(context, lead_position.x, lead_position.y, lead_position.z);
    return true;
}

void catalogue_case_button(CatalogueContext& c, std::span<const CatalogueRow> rows) {
    for (const CatalogueRow& row : rows) {
        const bool enabled = !c.interaction && !c.move.moving;
        ImGui::BeginDisabled(!enabled);
        const bool clicked = widgets::case_row(c.gui, row.case_, row.count);
        const bool hovered = ImGui::IsItemHovered();
        ImGui::EndDisabled();
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        if (c.scene.pack_mode) {
            if (is_step(c, kReplaceReturnedStep) && is_returned_case(c, row.case_)) {
                ImGui::SetScrollHereY(0.5f);
                tutorial::register_anchor(min, max, {kReplaceReturnedStep});
            }
            if (ImGui::IsRectVisible(min, max)) tutorial::register_anchor(min, max, {kPlaceFromInventoryStep});
        }
        if (enabled && hovered) {
            // Joins the row's own hover text in the same tooltip.
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(row.waiting_index ? "Place from inventory" : "Add to inventory");
            ImGui::EndTooltip();
        }
        if (clicked && enabled) place_catalogue_row(c, row);
    }
}

void place_prefab_button(CatalogueContext& c, const std::vector<const libraries::Prefab*>& prefabs) {
    for (std::size_t i = 0; i < prefabs.size(); ++i) {
        const libraries::Prefab& prefab = *prefabs[i];
        const bool enabled = !c.interaction && !c.context_menu_open && !c.move.moving;
        ImGui::PushID(static_cast<int>(i));
        ImGui::BeginDisabled(!enabled);
        // A name too long for the panel is cut with "…", and the count of
        // cases after it stays whole; the id is made from the whole label.
        const std::string label = prefab_button_label(prefab);
        const float room = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().FramePadding.x * 2.0f;
        std::string shown = engine::one_line(label);
        if (ImGui::CalcTextSize(shown.c_str()).x > room) {
            const std::string count = fmt::format(" \u00b7 {} cases", prefab.cases.size());
            shown = engine::fit_text(prefab.name, room - ImGui::CalcTextSize(count.c_str()).x) + count;
        }
        ImGui::PushID(label.c_str());
        const bool clicked = ImGui::Button((shown + "###prefab").c_str());
        ImGui::PopID();
        ImGui::EndDisabled();
        if (enabled && ImGui::IsItemHovered()) ImGui::SetTooltip("Place as a group");
        ImGui::PopID();
        if (clicked && enabled) place_prefab(c, prefab);
    }
}

void catalogue_panel(CatalogueContext& c) {
    const std::string lowered_search = trimmed_lowered(c.search);
    const std::vector<const libraries::Prefab*> prefab_list = filter_prefabs(c.libs, c.scene, lowered_search);
    if (!prefab_list.empty()) {
        if (section("Prefabs", "Prefabs", ImGuiTreeNodeFlags_DefaultOpen)) place_prefab_button(c, prefab_list);
    }

    // The rows live in one buffer across frames: a row's widget is keyed by
    // its address, and a click spans two frames.
    auto& rows = c.gui.memory.get_or_insert<std::vector<CatalogueRow>>(kRowsId);
    const std::vector<CatalogueRow> built = build_case_rows(c.scene, c.libs);
    rows.assign(built.begin(), built.end());
    // The walkthrough asks for the case it returned: no search may hide it.
    if (is_step(c, kReplaceReturnedStep) && c.returned_case &&
        std::any_of(rows.begin(), rows.end(), [&](const CatalogueRow& r) { return is_returned_case(c, r.case_); })) {
        c.search.clear();
    }
    filter_case_rows(rows, c.search);
    if (rows.empty()) {
        if (prefab_list.empty()) ImGui::TextDisabled("No matching cases.");
        return;
    }

    const bool searching = !trimmed_lowered(c.search).empty();
    const bool force_open =
        searching || (c.scene.pack_mode && (is_step(c, kPlaceFromInventoryStep) || is_step(c, kReplaceReturnedStep)));
    const char* key = searching ? "case_category_search" : "case_category";
    std::size_t begin = 0;
    std::optional<bool> previous_kind;
    while (begin < rows.size()) {
        const bool waiting = rows[begin].waiting_index.has_value();
        const std::string& category = rows[begin].case_.category;
        std::size_t end = begin + 1;
        while (end < rows.size() && rows[end].waiting_index.has_value() == waiting &&
               rows[end].case_.category == category)
            ++end;
        if (!c.scene.pack_mode && previous_kind != waiting) {
            if (previous_kind) ImGui::Separator();
            ImGui::TextDisabled(waiting ? "Waiting in inventory" : "Add from catalogue");
        }
        previous_kind = waiting;
        const std::string id =
            fmt::format("{}/{}/{}/{}", key, c.scene.pack_mode ? 1 : 0, waiting ? "waiting" : "library", category);
        // A section held open keeps the state the user left it in: the
        // walkthrough's steps open the sections under their usual ids, which
        // close again as the user had them once the step is over.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID section_id = ImGui::GetCurrentWindow()->GetID(id.c_str());
        const int was_open = storage->GetInt(section_id, 0);
        if (force_open) ImGui::SetNextItemOpen(true, ImGuiCond_Always);
        const bool open = section(engine::one_line(name_clip::shown(category)), id, 0);
        if (force_open) storage->SetInt(section_id, was_open);
        if (open) catalogue_case_button(c, std::span<const CatalogueRow>(rows.data() + begin, end - begin));
        begin = end;
    }
}

void catalogue_scroll_body(CatalogueContext& c) { catalogue_panel(c); }

}  // namespace catalogue
