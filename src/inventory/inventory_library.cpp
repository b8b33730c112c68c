// The inventory editor's library panel: choose a case library, search its
// templates and click one to add it to the draft. A plain click adds to the
// quantity of an equal row, a Shift-click always starts a row of its own.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "base/name_clip.hpp"
#include "base/text.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/ui_memory.hpp"
#include "inventory/inventory.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/tutorial_events.hpp"
#include "kit/widgets.hpp"
#include "library/catalogue_rows.hpp"
#include "model/case_geometry.hpp"

namespace inventory {
namespace {

constexpr std::uint32_t kAnchorLibraryHint = 4;
constexpr std::uint64_t kMostMergedQuantity = 9999;

// The list's rows live in the GUI memory so their buffer (and the row
// widgets keyed by their addresses) stays put from frame to frame.
constexpr engine::UiId kRowsId = engine::ui_id("inventory_library_rows");

struct Section {
    std::size_t begin = 0, end = 0;
    std::string title;         // the category on one line, clipped
    engine::KeptId id_prefix;  // the toolkit's id of the whole category, which keys the open state
};

// The filtered, sorted rows and their sections, and what they were built
// from: they are built again only when the chosen library, the library list
// (told by its revision, whatever its size) or the search differ. The counts
// change with every click and are worked out for the rows in view only.
struct RowCache {
    bool built = false;
    std::size_t library = 0;
    std::uint64_t libraries_revision = 0;
    std::string search;
    std::vector<catalogue::CatalogueRow> rows;
    std::vector<Section> sections;
};

void refresh_rows(RowCache& cache, const libraries::Libraries& libraries, std::size_t library,
                  const std::string& search) {
    static const std::vector<case_::CaseRecord> none;
    const auto& templates = library < libraries.libraries.size() ? libraries.libraries[library].cases : none;
    if (cache.built && cache.library == library && cache.libraries_revision == libraries.libraries.revision() &&
        cache.search == search)
        return;
    cache.built = true;
    cache.library = library;
    cache.libraries_revision = libraries.libraries.revision();
    cache.search = search;
    std::vector<catalogue::CatalogueRow> rows;
    rows.reserve(templates.size());
    // Each row's case is the template within the case limits, as the
    // catalogue's: its count, its hover text and what a click adds agree.
    for (const auto& templ : templates) rows.push_back({catalogue::library_row_case(templ), 0, std::nullopt});
    catalogue::filter_case_rows(rows, search);
    cache.rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    cache.sections.clear();
    for (std::size_t begin = 0; begin < cache.rows.size();) {
        const std::string& category = cache.rows[begin].case_.category;
        std::size_t end = begin + 1;
        while (end < cache.rows.size() && cache.rows[end].case_.category == category) ++end;
        cache.sections.push_back({begin, end, engine::one_line(name_clip::shown(category)), {}});
        begin = end;
    }
}

}  // namespace

case_::CaseRecord case_from_template(const case_::CaseRecord& templ) {
    case_::CaseRecord c = case_::default_case_record();
    c.preset_name = templ.preset_name;
    c.category = templ.category;
    c.model = templ.model;
    c.width = templ.width;
    c.depth = templ.depth;
    c.height = templ.height;
    c.colour = templ.colour;
    c.start_tipped = templ.start_tipped;
    c.casters = templ.casters;
    c.tipped = templ.start_tipped;
    c.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    c.position = glm::vec3(0.0f);
    c.group.reset();
    c.selected = false;
    return c;
}

void add_library_case(InventoryUi& inventory, const case_::CaseRecord& templ, bool separate) {
    if (!inventory.draft) return;
    auto& draft = *inventory.draft;
    case_::CaseRecord c = case_from_template(templ);
    bool merged = false;
    if (!separate) {
        for (auto& row : draft) {
            if (row.quantity <= kMostMergedQuantity && case_::row_equal(row.case_, c)) {
                ++row.quantity;
                merged = true;
                break;
            }
        }
    }
    if (!merged) draft.push_back({std::move(c), 1});
    ++inventory.library_rows_added;
}

std::uint64_t library_case_count(const case_::CaseRecord& templ, const case_::CaseScene& scene,
                                 const std::vector<InventoryRow>& draft) {
    std::uint64_t count = 0;
    for (const auto& c : scene.placed)
        if (case_::same_case_kind(c, templ)) ++count;
    for (const auto& row : draft)
        if (case_::same_case_kind(row.case_, templ)) count += row.quantity;
    return count;
}

void library_side(EditorFrame& frame) {
    ImGui::TextUnformatted("Add from library");
    inventory_library_panel(frame);
    library_case_list_area(frame);
}

void inventory_library_panel(EditorFrame& frame) {
    const auto& libs = frame.libraries.libraries;
    const std::size_t chosen = frame.inventory.library;
    const std::string preview =
        chosen < libs.size() ? engine::one_line(name_clip::shown(libs[chosen].name)) : std::string("Select library");
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (engine::combo_with_ellipsis("##inventory_library", preview)) {
        library_choice_list(frame.inventory, frame.libraries);
        ImGui::EndCombo();
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##inventory_library_search", "Search library cases\u2026", &frame.inventory.search);
    if (tutorial::library_hint_active(frame.gui))
        tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {kAnchorLibraryHint});
}

void library_choice_list(InventoryUi& inventory, const libraries::Libraries& libraries) {
    for (std::size_t i = 0; i < libraries.libraries.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(name_clip::shown(libraries.libraries[i].name).c_str(), i == inventory.library))
            inventory.library = i;
        ImGui::PopID();
    }
}

void library_case_list_area(EditorFrame& frame) {
    const float used = ImGui::GetCursorPosY();
    const float height = std::max(frame.layout.area_height - used - 12.0f, 80.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0f, 6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 4.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_FrameBg));
    // Each library and search text keeps a scroll position of its own.
    ImGui::PushID(static_cast<int>(frame.inventory.library));
    ImGui::PushID(frame.inventory.search.c_str());
    const bool shown = ImGui::BeginChild(
        "library_case_list", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 64.0f), std::max(height, 64.0f)), true,
        ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (shown) library_case_list(frame);
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::PopID();
}

void library_case_list(EditorFrame& frame) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2.0f));
    auto& cache = frame.gui.memory.get_or_insert<RowCache>(kRowsId);
    refresh_rows(cache, frame.libraries, frame.inventory.library, frame.inventory.search);
    if (cache.rows.empty()) {
        ImGui::TextDisabled("No matching cases.");
        ImGui::PopStyleVar();
        return;
    }
    const bool searching = !text::blank(frame.inventory.search);
    const bool held_open = searching || tutorial::library_hint_active(frame.gui);
    ImGui::PushID(static_cast<int>(frame.inventory.library));
    ImGui::PushID(searching ? 1 : 0);
    for (Section& s : cache.sections) {
        engine::push_kept_id(s.id_prefix, cache.rows[s.begin].case_.category);
        // A section held open keeps the state the user left it in, so it
        // closes again once the search is cleared.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID id = ImGui::GetID("section");
        const int was_open = storage->GetInt(id, 0);
        if (held_open) ImGui::SetNextItemOpen(true, ImGuiCond_Always);
        const bool open = ImGui::TreeNodeEx("section", ImGuiTreeNodeFlags_CollapsingHeader, "%s", s.title.c_str());
        if (held_open) storage->SetInt(id, was_open);
        if (open) library_case_click_to_add(frame, std::span(cache.rows).subspan(s.begin, s.end - s.begin));
        ImGui::PopID();
    }
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopStyleVar();
}

void library_case_click_to_add(EditorFrame& frame, std::span<catalogue::CatalogueRow> rows) {
    const bool hint = tutorial::library_hint_active(frame.gui);
    // Only the rows in view are laid out: a section may hold a whole library.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(rows.size(), INT_MAX)));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
            library_case_row(frame, rows[static_cast<std::size_t>(i)], hint);
    }
}

void library_case_row(EditorFrame& frame, catalogue::CatalogueRow& row, bool hint) {
    row.count = static_cast<std::size_t>(library_case_count(row.case_, frame.scene, frame.draft));
    const bool clicked = widgets::case_row(frame.gui, row.case_, row.count);
    if (ImGui::IsItemHovered()) {
        // Joins the row's own hover text in the same tooltip.
        ImGui::BeginTooltip();
        ImGui::TextUnformatted("Click to add to quantity \u00b7 Shift-click to add a separate row for editing");
        ImGui::EndTooltip();
    }
    if (hint && ImGui::IsItemVisible())
        tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {kAnchorLibraryHint});
    if (clicked) add_library_case(frame.inventory, row.case_, ImGui::GetIO().KeyShift);
}

}  // namespace inventory
