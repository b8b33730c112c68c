// The catalogue panel, its case rows and prefab buttons, and what their
// clicks do. The rows and their order are built again only when the waiting
// list, the library or the placed cases' kinds change; a search filters the
// rows kept; an open section lays out only the rows in view. The open state of
// the sections lives in the toolkit's memory.
#include "library/catalogue_panel.hpp"

#include <algorithm>
#include <climits>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/name_clip.hpp"
#include "engine/gui_widgets.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/widgets.hpp"
#include "model/case_limits.hpp"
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
bool section(const std::string& title, ImGuiID id, ImGuiTreeNodeFlags flags) {
    return ImGui::TreeNodeBehavior(id, flags | ImGuiTreeNodeFlags_CollapsingHeader, title.c_str(),
                                   title.c_str() + title.size());
}

// Whether any row built from the scene and the library would be of `kind`:
// a waiting case of that kind, or in Plan mode a template of it.
bool any_row_of_kind(const case_::CaseScene& scene, const libraries::Libraries& libs, const case_::CaseRecord& kind) {
    auto same = [&](const case_::CaseRecord& r) { return case_::same_case_kind(kind, r); };
    if (std::any_of(scene.waiting.begin(), scene.waiting.end(), same)) return true;
    if (scene.pack_mode || libs.current >= libs.libraries.size()) return false;
    const auto& templates = libs.libraries[libs.current].cases;
    return std::any_of(templates.begin(), templates.end(),
                       [&](const case_::CaseRecord& t) { return same(library_row_case(t)); });
}

// Equal lists of cases as far as the library rows' counts go: same length,
// each case the same kind as its partner.
bool same_kinds(const std::vector<case_::CaseRecord>& a, const std::vector<case_::CaseRecord>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const case_::CaseRecord& x, const case_::CaseRecord& y) { return case_::same_case_kind(x, y); });
}

struct Section {
    std::size_t begin = 0, end = 0;  // into the shown rows
    bool waiting = false;
    std::string id;         // keeps the open state, whatever the title
    engine::KeptId id_key;  // the toolkit's id of `id`, which holds the whole category
    std::string title;      // the category on one line, clipped
};

// A search's result: the query and the rows it shows, in order.
struct Found {
    std::string search;
    std::vector<std::uint32_t> rows;  // indices into RowCache::rows
};

// The rows and sections of the catalogue, and what they were built from.
// Building the rows (copies, lowered descriptors, the sort) costs many times
// a pass over their inputs, so it is done only when something differs. The
// library list tells a change by its revision, whatever its size; the
// pack's cases are compared, since they change in many places (placing,
// undo, the inventory, documents, packs) and are as long as the pack. The
// placed cases count only for the library rows' counts, so they are
// compared only while a library section shows its rows.
//
// A search filters the rows kept here and never builds them again: the
// sorted rows filtered keep their order. The results for the searches the
// typed one extends are kept too, so a letter typed is tried only on what
// the search before it found, and a letter taken back finds its result kept.
struct RowCache {
    bool built = false;
    bool pack_mode = false;
    std::size_t library = 0;               // the current library index the rows were built for
    std::uint64_t libraries_revision = 0;  // of the library list they were built from
    std::vector<case_::CaseRecord> waiting;
    std::vector<case_::CaseRecord> placed;  // Plan mode only, compared by kind
    // Every row, sorted. The buffer lives on across rebuilds: a row's
    // widget is keyed by its address, and a click spans two frames.
    std::vector<CatalogueRow> rows;
    // The lowered search descriptors of the rows, one after another.
    std::string descriptors;
    std::vector<std::size_t> descriptor_ends;
    // The runs of rows of one kind (waiting or library) and category, as
    // [begin, end) of `rows`: a search's sections are these runs cut down.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::vector<Found> found;  // each entry's search extends the one before
    std::vector<Section> sections;
    std::string sections_search;  // the search the sections were made for
    bool sections_built = false;
};

const std::vector<case_::CaseRecord>& no_cases() {
    static const std::vector<case_::CaseRecord> none;
    return none;
}

std::string_view descriptor_of(const RowCache& cache, std::size_t row) {
    const std::size_t begin = row == 0 ? 0 : cache.descriptor_ends[row - 1];
    return std::string_view(cache.descriptors).substr(begin, cache.descriptor_ends[row] - begin);
}

// Rebuilds the rows from the scene and the library.
void build_rows(RowCache& cache, const case_::CaseScene& scene, const libraries::Libraries& libs) {
    cache.built = true;
    cache.pack_mode = scene.pack_mode;
    cache.library = libs.current;
    cache.libraries_revision = libs.libraries.revision();
    cache.waiting = scene.waiting;
    const bool library_rows = !scene.pack_mode && libs.current < libs.libraries.size();
    cache.placed = library_rows ? scene.placed : no_cases();

    std::vector<CatalogueRow> built = build_case_rows(scene, libs);
    filter_case_rows(built, "");
    cache.rows.assign(std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
    cache.descriptors.clear();
    cache.descriptor_ends.clear();
    cache.descriptor_ends.reserve(cache.rows.size());
    for (const CatalogueRow& row : cache.rows) {
        cache.descriptors += lowered_descriptor(row.case_);
        cache.descriptor_ends.push_back(cache.descriptors.size());
    }
    cache.runs.clear();
    for (std::size_t begin = 0; begin < cache.rows.size();) {
        const CatalogueRow& first = cache.rows[begin];
        std::size_t end = begin + 1;
        while (end < cache.rows.size() &&
               cache.rows[end].waiting_index.has_value() == first.waiting_index.has_value() &&
               cache.rows[end].case_.category == first.case_.category)
            ++end;
        cache.runs.emplace_back(begin, end);
        begin = end;
    }
    cache.found.clear();
    cache.sections_built = false;
}

// The rows `search` shows: from a kept result, narrowed from the result of
// a search it extends, or from every row.
const std::vector<std::uint32_t>* search_rows(RowCache& cache, const std::string& search) {
    const SearchQuery query(search);
    if (query.empty()) return nullptr;  // every row
    while (!cache.found.empty() && !search_narrows(cache.found.back().search, search)) cache.found.pop_back();
    if (!cache.found.empty() && cache.found.back().search == search) return &cache.found.back().rows;
    std::vector<std::uint32_t> rows;
    auto take = [&](std::size_t i) {
        if (query.matches(descriptor_of(cache, i))) rows.push_back(static_cast<std::uint32_t>(i));
    };
    if (cache.found.empty()) {
        for (std::size_t i = 0; i < cache.rows.size(); ++i) take(i);
    } else {
        for (const std::uint32_t i : cache.found.back().rows) take(i);
    }
    cache.found.push_back({search, std::move(rows)});
    return &cache.found.back().rows;
}

// The row at place `k` of what is shown.
std::size_t shown_row(const std::vector<std::uint32_t>* shown, std::size_t k) { return shown ? (*shown)[k] : k; }

void build_sections(RowCache& cache, const case_::CaseScene& scene, const std::string& search,
                    const std::vector<std::uint32_t>* shown) {
    cache.sections_built = true;
    cache.sections_search = search;
    const bool searching = shown != nullptr;
    const char* key = searching ? "case_category_search" : "case_category";
    cache.sections.clear();
    for (const auto& [run_begin, run_end] : cache.runs) {
        // The shown rows are in the order of `rows`: a run's are one stretch.
        std::size_t begin = run_begin, end = run_end;
        if (shown) {
            const auto at = [&](std::size_t row) {
                return static_cast<std::size_t>(std::lower_bound(shown->begin(), shown->end(), row) - shown->begin());
            };
            begin = at(run_begin);
            end = at(run_end);
        }
        if (begin == end) continue;
        const CatalogueRow& first = cache.rows[run_begin];
        const bool waiting = first.waiting_index.has_value();
        const std::string& category = first.case_.category;
        cache.sections.push_back(
            {begin,
             end,
             waiting,
             fmt::format("{}/{}/{}/{}", key, scene.pack_mode ? 1 : 0, waiting ? "waiting" : "library", category),
             {},
             engine::one_line(name_clip::shown(category))});
    }
}

// Brings `cache` up to the scene, the library and `search`; returns the
// rows shown (none: every row). `library_rows_shown`: whether a library
// section showed its rows in the last frame, so the counts are seen.
const std::vector<std::uint32_t>* refresh_rows(RowCache& cache, const case_::CaseScene& scene,
                                               const libraries::Libraries& libs, const std::string& search,
                                               bool library_rows_shown) {
    const bool library_rows = !scene.pack_mode && libs.current < libs.libraries.size();
    const auto& placed = library_rows ? scene.placed : no_cases();
    const bool same = cache.built && cache.pack_mode == scene.pack_mode && cache.library == libs.current &&
                      cache.libraries_revision == libs.libraries.revision() && cache.waiting == scene.waiting &&
                      (!library_rows_shown || same_kinds(cache.placed, placed));
    if (!same) build_rows(cache, scene, libs);
    const std::vector<std::uint32_t>* shown = search_rows(cache, search);
    if (!cache.sections_built || cache.sections_search != search) build_sections(cache, scene, search, shown);
    return shown;
}

void catalogue_row(CatalogueContext& c, const CatalogueRow& row) {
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
    // The row's case is the template within the case limits already
    // (library_row_case), as its count and hover text show it.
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
    // Within the case limits, as a template placed alone (the matches were
    // judged on these sizes too).
    for (case_::CaseRecord& placing : cases) case_limits::clamp_sizes(placing);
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
    return snapped_move::begin_prefab_move(c.move, c.scene, c.camera, std::move(cases), group, std::move(taken),
                                           c.gui.pass);
}

void catalogue_case_button(CatalogueContext& c, const std::vector<CatalogueRow>& rows,
                           const std::vector<std::uint32_t>* shown, std::size_t begin, std::size_t end) {
    // Only the rows in view are laid out: a section may hold a whole
    // library. The row the walkthrough asks for is laid out wherever it
    // is, so that the list can scroll to it.
    const std::size_t count = end - begin;
    auto row_at = [&](std::size_t k) -> const CatalogueRow& { return rows[shown_row(shown, begin + k)]; };
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(count, INT_MAX)));
    if (c.scene.pack_mode && is_step(c, kReplaceReturnedStep) && c.returned_case) {
        for (std::size_t i = 0; i < count && i < INT_MAX; ++i)
            if (is_returned_case(c, row_at(i).case_))
                clipper.ForceDisplayRangeByIndices(static_cast<int>(i), static_cast<int>(i) + 1);
    }
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
            catalogue_row(c, row_at(static_cast<std::size_t>(i)));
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
        if (section("Prefabs", ImGui::GetID("Prefabs"), ImGuiTreeNodeFlags_DefaultOpen))
            place_prefab_button(c, prefab_list);
    }

    // The walkthrough asks for the case it returned: no search may hide it.
    if (is_step(c, kReplaceReturnedStep) && c.returned_case && !c.search.empty() &&
        any_row_of_kind(c.scene, c.libs, *c.returned_case)) {
        c.search.clear();
    }
    auto& cache = c.gui.memory.get_or_insert<RowCache>(kRowsId);
    const bool searching = !trimmed_lowered(c.search).empty();
    const bool force_open =
        searching || (c.scene.pack_mode && (is_step(c, kPlaceFromInventoryStep) || is_step(c, kReplaceReturnedStep)));
    // A library section that shows its rows shows their counts. (One opened
    // by a click in this frame shows them from the next frame's check on.)
    ImGuiStorage* storage = ImGui::GetStateStorage();
    bool library_rows_shown = false;
    for (Section& s : cache.sections)
        if (!s.waiting && (force_open || storage->GetInt(engine::kept_id(s.id_key, s.id), 0) != 0))
            library_rows_shown = true;
    const std::vector<std::uint32_t>* shown = refresh_rows(cache, c.scene, c.libs, c.search, library_rows_shown);
    if (cache.sections.empty()) {
        if (prefab_list.empty()) ImGui::TextDisabled("No matching cases.");
        return;
    }

    std::optional<bool> previous_kind;
    for (Section& s : cache.sections) {
        if (!c.scene.pack_mode && previous_kind != s.waiting) {
            if (previous_kind) ImGui::Separator();
            ImGui::TextDisabled(s.waiting ? "Waiting in inventory" : "Add from catalogue");
        }
        previous_kind = s.waiting;
        // A section held open keeps the state the user left it in: the
        // walkthrough's steps open the sections under their usual ids, which
        // close again as the user had them once the step is over.
        const ImGuiID section_id = engine::kept_id(s.id_key, s.id);
        const int was_open = storage->GetInt(section_id, 0);
        if (force_open) ImGui::SetNextItemOpen(true, ImGuiCond_Always);
        const bool open = section(s.title, section_id, 0);
        if (force_open) storage->SetInt(section_id, was_open);
        if (open) catalogue_case_button(c, cache.rows, shown, s.begin, s.end);
    }
}

void catalogue_scroll_body(CatalogueContext& c) { catalogue_panel(c); }

}  // namespace catalogue
