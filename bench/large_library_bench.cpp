// A large case library in the side panel and in the inventory editor: a
// library of 100,000 templates in 40 categories of 2,500, one of them named
// with 50 MB of text and sorted first in the largest section ("Category 0",
// 2,501 rows). Measured: one headless frame of the assembled program with
// that section open (Arg 1) or every section closed (Arg 0), in the
// catalogue and in the inventory editor's library list; the same frames
// with one template's category 50 MB long instead (its section sorts
// first); the start-up with a 100,000-row library in the application
// database (the load alone, and the whole headless start with its first
// three frames); a CSV of the most rows a library holds (200,000) imported
// as a library and saved from the library editor, and the frame after the
// library list changed to it; a CSV of 958,000 rows (31 MB, within the
// read bound) refused at import. Then a keystroke in the catalogue's search
// over a library of 958,000 rows (as an application database may still
// hold; the frame after one letter is typed or taken back), and a frame of
// a project whose one placed case is named with 50 MB of text: not
// selected, selected (its properties shown), and being moved.
// Left out: the GPU work of drawing the frame, and the frames in which the
// rows are built again (a change of the library or the waiting list, or of
// the placed cases while a library section is open), which cost one pass
// of building, lowering, sorting and indexing the rows (measured once, for
// the largest library); the frame that lays out the first letter of a
// search after a paste or an edit inside it tries every row, as Arg 1 of
// the keystroke does; the window, GL and font set-up of a windowed start;
// the file dialogs.
// Reading the database and the CSV comes from the page cache after the
// first run; copying the database into each start's scratch folder is in
// the whole-start figure (about 10 MB) but not in the load's.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/input.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "inventory/inventory.hpp"
#include "library/catalogue.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"

namespace {

constexpr int kTemplates = 100000;
constexpr int kCategories = 40;
constexpr std::size_t kHugeName = 50u << 20;

// The 100,000 templates, and one more whose name or category is 50 MB long.
enum class Huge { None, Name, Category };

libraries::CaseLibrary large_library(Huge huge = Huge::Name) {
    libraries::CaseLibrary lib;
    lib.name = "Warehouse";
    lib.cases.reserve(kTemplates + 1);
    for (int i = 0; i < kTemplates; ++i) {
        case_::CaseRecord c = case_::default_case_record();
        c.preset_name = "Case " + std::to_string(i);
        c.category = "Category " + std::to_string(i % kCategories);
        c.width = 0.4f + 0.001f * static_cast<float>(i % 500);
        c.colour = static_cast<case_::CaseColour>(i % 10);
        c.tipped = c.start_tipped;
        lib.cases.push_back(std::move(c));
    }
    if (huge == Huge::None) return lib;
    case_::CaseRecord extra = lib.cases.front();
    if (huge == Huge::Name) {
        extra.preset_name = std::string(kHugeName, 'A');
    } else {
        extra.preset_name = "Huge category";
        extra.category = std::string(kHugeName, 'A');
    }
    lib.cases.push_back(std::move(extra));
    return lib;
}

ImGuiWindow* window_named_like(const char* fragment) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string(w->Name).find(fragment) != std::string::npos) return w;
    return nullptr;
}

void setup(harness::Harness& h, Huge huge = Huge::Name) {
    h.step(2);
    auto& libs = h.res<libraries::Libraries>();
    libs.libraries = {large_library(huge)};
    libs.current = 0;
    h.step(3);
}

// Opens the catalogue section the huge category's template sorts into: its
// id is made from the category, as the catalogue makes it.
bool open_huge_category_section() {
    ImGuiWindow* body = window_named_like("catalogue_scroll");
    if (!body) return false;
    const std::string id = "case_category/0/library/" + std::string(kHugeName, 'A');
    body->StateStorage.SetInt(body->GetID(id.data(), id.data() + id.size()), 1);
    return true;
}

// The id of the inventory library list's section for `category`: the
// library, whether a search is typed, the category, "section".
ImGuiID inventory_section_id(ImGuiWindow* list, const std::string& category) {
    const int library = 0, searching = 0;
    ImGuiID id = ImHashData(&library, sizeof library, list->ID);
    id = ImHashData(&searching, sizeof searching, id);
    id = ImHashStr(category.data(), category.size(), id);
    return ImHashStr("section", 0, id);
}

void BM_LargeLibraryCatalogueFrame(benchmark::State& state) {
    harness::Harness h;
    setup(h);
    if (state.range(0)) {
        ImGuiWindow* body = window_named_like("catalogue_scroll");
        if (!body) {
            state.SkipWithError("no catalogue");
            return;
        }
        body->StateStorage.SetInt(body->GetID("case_category/0/library/Category 0"), 1);
        h.step(2);
    }
    for (auto _ : state) h.step();
}
BENCHMARK(BM_LargeLibraryCatalogueFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Frames of the inventory editor over the large library, with the library
// list's section of `category` open when the benchmark's argument asks.
void inventory_editor_frames(benchmark::State& state, Huge huge, const std::string& category) {
    harness::Harness h;
    setup(h, huge);
    auto& inventory = h.res<inventory::InventoryUi>();
    inventory::open_editor(inventory, h.res<case_::CaseScene>(), 0);
    inventory.library = 0;
    h.step(3);
    if (!inventory.draft) {
        state.SkipWithError("the editor did not open");
        return;
    }
    if (state.range(0)) {
        ImGuiWindow* list = window_named_like("library_case_list");
        if (!list) {
            state.SkipWithError("no library list");
            return;
        }
        list->StateStorage.SetInt(inventory_section_id(list, category), 1);
        h.step(2);
    }
    for (auto _ : state) h.step();
}

void BM_LargeLibraryInventoryEditorFrame(benchmark::State& state) {
    inventory_editor_frames(state, Huge::Name, "Category 0");
}
BENCHMARK(BM_LargeLibraryInventoryEditorFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HugeCategoryCatalogueFrame(benchmark::State& state) {
    harness::Harness h;
    setup(h, Huge::Category);
    if (state.range(0)) {
        if (!open_huge_category_section()) {
            state.SkipWithError("no catalogue");
            return;
        }
        h.step(2);
    }
    for (auto _ : state) h.step();
}
BENCHMARK(BM_HugeCategoryCatalogueFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HugeCategoryInventoryEditorFrame(benchmark::State& state) {
    inventory_editor_frames(state, Huge::Category, std::string(kHugeName, 'A'));
}
BENCHMARK(BM_HugeCategoryInventoryEditorFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// An application database holding the starter library and the 100,000
// templates, written once by the program's own start-up and save.
const std::filesystem::path& large_database() {
    static harness::ScratchDir dir;
    static const std::filesystem::path path = [] {
        auto file = dir.path() / "application.sqlite3";
        libraries::Libraries libs = libraries::load_libraries_at_start(file);
        libs.libraries.push_back(large_library(Huge::None));
        libs.current = libs.libraries.size() - 1;
        if (const auto error = libraries::save_libraries(libs)) throw std::runtime_error(*error);
        return file;
    }();
    return path;
}

// Where an iteration's application database goes: a scratch folder of its
// own, after the last iteration's libraries and folder are let go.
std::filesystem::path fresh_database(std::optional<harness::ScratchDir>& dir, libraries::Libraries& libs) {
    libs = {};
    dir.reset();
    dir.emplace();
    return dir->path() / "application.sqlite3";
}

void BM_LargeLibraryStartUpLoad(benchmark::State& state) {
    const auto& source = large_database();
    std::optional<harness::ScratchDir> dir;
    libraries::Libraries libs;
    for (auto _ : state) {
        state.PauseTiming();
        const auto file = fresh_database(dir, libs);
        std::filesystem::copy_file(source, file);
        state.ResumeTiming();
        libs = libraries::load_libraries_at_start(file);
        if (libs.error || libs.libraries.size() != 2 || libs.libraries[1].cases.size() != kTemplates) {
            state.SkipWithError("the library did not load");
            break;
        }
    }
    libs = {};
    dir.reset();
}
BENCHMARK(BM_LargeLibraryStartUpLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeLibraryStartUpWithFrames(benchmark::State& state) {
    const auto& source = large_database();
    harness::Config config;
    config.prepare = [&](const std::filesystem::path&, const std::filesystem::path& local) {
        std::filesystem::create_directories(local / "Haulvane");
        std::filesystem::copy_file(source, local / "Haulvane" / "application.sqlite3");
    };
    std::optional<harness::Harness> h;
    for (auto _ : state) {
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
        h.emplace(config);
        h->step(3);
        if (h->res<libraries::Libraries>().libraries.size() != 2) {
            state.SkipWithError("the library did not load");
            break;
        }
    }
    h.reset();
}
BENCHMARK(BM_LargeLibraryStartUpWithFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// 958,000 rows of 34 bytes or fewer: 31 MiB, within the 32 MiB read bound of
// an import; and the first rows of it, as many as a library holds.
constexpr int kCsvRows = 958000;
constexpr int kLibraryRows = static_cast<int>(libraries::kMaxLibraryCases);

// The CSV text of `rows` rows.
std::string csv_text(int rows) {
    std::string text = "name,width,depth,height,colour,start_tipped,casters,category\n";
    text.reserve(32u << 20);
    for (int i = 0; i < rows; ++i)
        text += "C" + std::to_string(i) + ",600,400,900,Black,0,1,K" + std::to_string(i % 10) + "\n";
    return text;
}

// The CSV of `rows` rows, written once for each count.
const std::filesystem::path& large_csv(int rows) {
    static harness::ScratchDir dir;
    static std::map<int, std::filesystem::path> written;
    auto [it, added] = written.try_emplace(rows);
    if (added) {
        it->second = dir.path() / ("Warehouse " + std::to_string(rows) + ".csv");
        std::ofstream(it->second, std::ios::binary) << csv_text(rows);
    }
    return it->second;
}

// Arg: the rows of the CSV. The largest library imports; the file of
// 958,000 rows is refused once the row past the limit is read.
void BM_LargeCsvImportAsLibrary(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto& csv = large_csv(rows);
    const bool refused = rows > kLibraryRows;
    libraries::Libraries libs;
    for (auto _ : state) {
        libraries::import_csv_file(libs, csv);
        if (refused ? libs.draft.has_value() || !libs.error
                    : !libs.draft || libs.draft->cases.size() != static_cast<std::size_t>(rows)) {
            state.SkipWithError(libs.error.value_or("the import did not do as expected").c_str());
            break;
        }
        state.PauseTiming();
        libs.draft.reset();
        libs.error.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LargeCsvImportAsLibrary)->Arg(kLibraryRows)->Arg(kCsvRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The editor's Save of the largest library imported: the checks, the merge
// with what is stored and the write, into a database holding the starter
// library.
void BM_LargeCsvLibrarySave(benchmark::State& state) {
    const auto& csv = large_csv(kLibraryRows);
    std::optional<harness::ScratchDir> dir;
    libraries::Libraries libs;
    for (auto _ : state) {
        state.PauseTiming();
        libs = libraries::load_libraries_at_start(fresh_database(dir, libs));
        libraries::import_csv_file(libs, csv);
        state.ResumeTiming();
        if (!libraries::save_library_draft(libs)) {
            state.SkipWithError(libs.error.value_or("not saved").c_str());
            break;
        }
    }
    libs = {};
    dir.reset();
}
BENCHMARK(BM_LargeCsvLibrarySave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library the CSV of `rows` rows makes, parsed in memory as an import
// parses it (with no limit on its rows).
libraries::CaseLibrary csv_sized_library(int rows) {
    return {"Warehouse", catalogue::parse_case_csv(csv_text(rows), true).cases, {}};
}

// The frame after the library list changed to hold the largest library
// (the frame after the library editor's Save closes it): the catalogue's
// rows built again.
void BM_LargeLibraryFirstFrame(benchmark::State& state) {
    harness::Harness h;
    h.step(2);
    auto& libs = h.res<libraries::Libraries>();
    const libraries::CaseLibrary lib = csv_sized_library(kLibraryRows);
    for (auto _ : state) {
        state.PauseTiming();
        libs.libraries = {};
        libs.current = 0;
        h.step();
        libs.libraries = {lib};
        state.ResumeTiming();
        h.step();
    }
}
BENCHMARK(BM_LargeLibraryFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the catalogue's search, one per iteration: Arg 0, "c1"
// becomes "c12" (narrower) or goes back to "c1" (wider); Arg 1, a first
// letter typed into the empty field (every row tried; another digit each
// time) or taken back.
void BM_LargeLibrarySearchKeystroke(benchmark::State& state) {
    harness::Harness h;
    h.step(2);
    auto& libs = h.res<libraries::Libraries>();
    libs.libraries = {csv_sized_library(kCsvRows)};
    libs.current = 0;
    h.step(2);
    const auto at = harness::find_item(h, "case_pane", harness::id_in("case_pane", "##catalogue_search"), 60.0f);
    if (!at) {
        state.SkipWithError("no search field");
        return;
    }
    h.click(at->x, at->y);
    h.step(2);
    const bool first_letter = state.range(0) == 1;
    if (!first_letter) ImGui::GetIO().AddInputCharactersUTF8("c1");
    h.step(2);
    bool longer = false;
    char digit = '0';
    for (auto _ : state) {
        if (longer) {
            h.tap(engine::Key::Backspace);
        } else if (first_letter) {
            // Another letter each time: one typed before is still known.
            digit = digit == '9' ? '0' : static_cast<char>(digit + 1);
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(digit));
        } else {
            ImGui::GetIO().AddInputCharactersUTF8("2");
        }
        longer = !longer;
        h.step();
        state.PauseTiming();
        h.step();  // the key's release
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LargeLibrarySearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame with one placed case named with 50 MB of text: Arg 0 not
// selected, 1 selected, 2 being moved (M on the selection).
void BM_HugeNamedCaseFrame(benchmark::State& state) {
    harness::Harness h;
    h.step(2);
    auto& scene = h.res<case_::CaseScene>();
    const case_::TruckRecord t = scene.truck_set.trucks[0];
    case_::CaseRecord c = test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y, t.z);
    c.preset_name = std::string(kHugeName, 'A');
    c.selected = state.range(0) > 0;
    scene.placed = {std::move(c)};
    h.step(3);
    if (state.range(0) == 2) {
        h.move_pointer(640.0f, 400.0f);
        h.tap(engine::Key::M);
        h.step(2);
        if (!h.res<snapped_move::SnappedMove>().moving) {
            state.SkipWithError("the move did not start");
            return;
        }
    }
    for (auto _ : state) h.step();
}
BENCHMARK(BM_HugeNamedCaseFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
