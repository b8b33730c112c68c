// An application database an earlier build wrote, holding template sizes
// beyond the case limits: the start loads it whole and leaves it as it was,
// and each way such a template enters a project (a catalogue row, a prefab,
// the inventory editor's library list) brings it within the limits, so the
// project saves and reads back; the rows count and show it as the case it
// becomes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "base/file_io.hpp"
#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "engine/gui.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "inventory/inventory.hpp"
#include "library/catalogue_panel.hpp"
#include "library/catalogue_rows.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "scene/camera.hpp"
#include "support/earlier_database.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "tutorial/tutorial.hpp"

namespace libraries_older_file_test {

namespace fs = std::filesystem;
using case_::CaseRecord;

std::string file_bytes(const fs::path& path) { return file_io::read_file(path).value_or(std::string()); }

// Every size of every case within 0 to 1000 m.
void expect_within_limits(const std::vector<CaseRecord>& cases) {
    for (const CaseRecord& c : cases) {
        SCOPED_TRACE(c.preset_name.value_or("(unnamed)"));
        for (const float size : {c.width, c.depth, c.height}) {
            EXPECT_GT(size, 0.0f);
            EXPECT_LE(size, 1000.0f);
        }
    }
}

class OlderFile : public ::testing::Test {
protected:
    harness::Config config() {
        harness::Config c;
        c.prepare = [this](const fs::path&, const fs::path& local) {
            database = libraries::application_database_path(local);
            earlier_database::write(database);
            before = file_bytes(database);
        };
        return c;
    }

    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
    }

    libraries::Libraries& libs() { return h.res<libraries::Libraries>(); }
    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    snapped_move::SnappedMove& move() { return h.res<snapped_move::SnappedMove>(); }
    const libraries::CaseLibrary& library(const char* name) {
        for (const auto& l : libs().libraries)
            if (l.name == name) return l;
        throw std::runtime_error(std::string("no library ") + name);
    }
    const CaseRecord& template_named(const char* library_name, const char* name) {
        for (const auto& c : library(library_name).cases)
            if (c.preset_name == name) return c;
        throw std::runtime_error(std::string("no template ") + name);
    }

    catalogue::CatalogueContext context() {
        catalogue::CatalogueContext c{
            h.res<engine::GuiState>(), scene(), h.res<history::History>(), move(), libs(), search};
        h.world().each<camera::CadCamera>(
            [&](engine::Entity e, camera::CadCamera&) { c.camera = h.world().get<engine::GlobalTransform>(e); });
        return c;
    }
    // The pointer led onto the middle of the truck's floor, then a click.
    void place_in_truck() {
        const case_::TruckRecord t = scene().truck_set.trucks[scene().truck_set.current_truck];
        const glm::vec2 target = h.on_screen({t.x, t.y, t.z}).value_or(glm::vec2(-1.0f));
        for (int i = 1; i <= 4; ++i) {
            h.move_pointer(target.x - 40.0f + 10.0f * i, target.y);
            h.step();
        }
        h.click(target.x, target.y);
        h.step(3);
    }

    // Saves the project as a new file and reads it back.
    case_::PackContent save_and_read_back() {
        auto& docs = h.res<documents::Documents>();
        const fs::path project = h.scratch() / "show.pack";
        h.dialogs().file_answers.push_back(project);
        docs.pending = documents::SaveAs{};
        h.step();
        EXPECT_FALSE(docs.error) << *docs.error;
        const auto read = document_store::read_project(project);
        EXPECT_TRUE(read) << read.error();
        if (!read || read.value().empty()) return {};
        return read.value().front().content;
    }

    // A row of the window named like `window` whose hover text shows
    // `hover` (without blanks), found by sweeping the pointer down it; the
    // pointer is left on it.
    std::optional<ImVec2> row_showing(const char* window, const char* hover) {
        ImGuiWindow* w = harness::window_named_like(window);
        if (!w) return std::nullopt;
        const float x = w->Pos.x + 60.0f;
        for (float y = w->Pos.y + 4.0f; y < w->Pos.y + w->Size.y; y += 4.0f) {
            h.move_pointer(x, y);
            h.step();
            if (GImGui->HoveredId != 0 && GImGui->HoveredWindow == w &&
                harness::drawn_letters_of_frame().find(hover) != std::string::npos)
                return ImVec2(x, y);
        }
        return std::nullopt;
    }
    static std::string letters_of(const char* window) {
        ImGuiWindow* w = harness::window_named_like(window);
        return w ? harness::drawn_letters(*w->DrawList) : std::string();
    }

    fs::path database;
    std::string before;
    std::string search;
    harness::Harness h{config()};
};

TEST_F(OlderFile, TheStartLoadsEveryLibraryAsStoredAndLeavesTheFileAsItWas) {
    ASSERT_TRUE(libs().database_available) << libs().error.value_or("");
    EXPECT_FALSE(libs().error);
    std::vector<std::string> names;
    for (const auto& l : libs().libraries) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Tour kit 2026", "Spare", "Stage"}));
    EXPECT_EQ(libs().current, 0u);
    EXPECT_TRUE(library("Spare").cases.empty());

    // The sizes as stored: the library table and the ways into a project
    // bring them within the limits, not the start.
    const CaseRecord& truss = template_named(earlier_database::kTourKit, "Long truss");
    EXPECT_EQ(truss.width, earlier_database::kJustOver);
    EXPECT_EQ(truss.depth, earlier_database::kTwoThousand);
    EXPECT_EQ(template_named(earlier_database::kStage, "Backdrop").width, earlier_database::kHuge);
    const auto& prefabs = library(earlier_database::kStage).prefabs;
    ASSERT_EQ(prefabs.size(), 2u);
    ASSERT_EQ(prefabs[0].cases.size(), 2u);
    EXPECT_EQ(prefabs[0].cases[1].width, earlier_database::kHuge);
    ASSERT_EQ(prefabs[1].cases.size(), 1u);
    EXPECT_FALSE(prefabs[1].cases[0].preset_name);
    EXPECT_EQ(prefabs[1].cases[0].depth, earlier_database::kTwoThousand);
    EXPECT_EQ(h.res<documents::Documents>().recent, std::vector<fs::path>{earlier_database::kRecentProject});

    EXPECT_TRUE(file_bytes(database) == before) << "the start wrote into the file";
    auto& docs = h.res<documents::Documents>();
    docs.pending = documents::Quit{};
    h.step(2);
    EXPECT_TRUE(file_bytes(database) == before) << "quitting wrote into the file";
}

// A case 1000 m long rests in no truck, so the move that a catalogue row
// or a prefab starts goes on until Escape; its cases stand in the document
// all the while, within the limits, as anything saved from it must be.
TEST_F(OlderFile, ATemplatePlacedFromTheCatalogueIsWithinTheLimits) {
    const auto rows = catalogue::build_case_rows(scene(), libs());
    const auto truss = std::find_if(
        rows.begin(), rows.end(), [](const catalogue::CatalogueRow& r) { return r.case_.preset_name == "Long truss"; });
    ASSERT_NE(truss, rows.end());
    auto c = context();
    ASSERT_TRUE(catalogue::place_catalogue_row(c, *truss));
    place_in_truck();
    ASSERT_TRUE(move().moving);
    ASSERT_EQ(scene().placed.size(), 1u);
    EXPECT_EQ(scene().placed[0].width, 1000.0f);
    EXPECT_EQ(scene().placed[0].depth, 1000.0f);
    EXPECT_EQ(scene().placed[0].height, template_named(earlier_database::kTourKit, "Long truss").height);
    h.tap(engine::Key::Escape);
    h.step(2);
    EXPECT_TRUE(scene().placed.empty());
    EXPECT_EQ(template_named(earlier_database::kTourKit, "Long truss").depth, earlier_database::kTwoThousand)
        << "the library keeps what it holds";
}

TEST_F(OlderFile, APrefabPlacesItsCasesWithinTheLimits) {
    libs().current = 2;
    h.step();
    for (const auto& prefab : library(earlier_database::kStage).prefabs) {
        SCOPED_TRACE(prefab.name);
        auto c = context();
        ASSERT_TRUE(catalogue::place_prefab(c, prefab));
        place_in_truck();
        ASSERT_TRUE(move().moving);
        ASSERT_EQ(scene().placed.size(), prefab.cases.size());
        expect_within_limits(scene().placed);
        // What was within them stays as it was.
        EXPECT_EQ(scene().placed[0].height, prefab.cases[0].height);
        h.tap(engine::Key::Escape);
        h.step(2);
        ASSERT_TRUE(scene().placed.empty());
    }
}

// The inventory editor's library list adds a template within the limits;
// in Pack mode a prefab of the same templates then finds those waiting cases.
TEST_F(OlderFile, TheInventoryTakesATemplateWithinTheLimitsAndItsPrefabFindsIt) {
    auto& inventory = h.res<inventory::InventoryUi>();
    libs().current = 2;
    inventory::open_editor(inventory, scene(), libs().current);
    for (const char* name : {"Riser", "Backdrop"})
        inventory::add_library_case(inventory,
                                    catalogue::library_row_case(template_named(earlier_database::kStage, name)), false);
    ASSERT_TRUE(inventory.draft);
    expect_within_limits(inventory::expand_inventory_rows(*inventory.draft));
    ASSERT_TRUE(inventory::save_inventory(inventory, scene(), h.res<history::History>()));
    h.step();
    ASSERT_EQ(scene().waiting.size(), 2u);
    EXPECT_EQ(scene().waiting[1].width, 1000.0f);

    const auto saved = save_and_read_back();
    ASSERT_EQ(saved.waiting.size(), 2u);
    expect_within_limits(saved.waiting);

    scene().pack_mode = true;
    h.step();
    const auto& prefab = library(earlier_database::kStage).prefabs[0];
    const auto offered = catalogue::filter_prefabs(libs(), scene(), "");
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], &prefab);
    auto c = context();
    ASSERT_TRUE(catalogue::place_prefab(c, prefab));
    EXPECT_TRUE(scene().waiting.empty()) << "the prefab took both waiting cases";
    expect_within_limits(scene().placed);
}

// "Long truss", stored 1000.0001 m wide and 2000 m deep, as each of its rows
// shows it and a click makes it: in the inventory editor's library list,
// each click raises its count by one; in the catalogue, its row counts the
// waiting cases those clicks made and the case its own click places. Both
// hover texts give the sizes of that case.
TEST_F(OlderFile, ATemplateBeyondTheLimitsIsCountedAndShownAsTheCaseItBecomes) {
    const std::string sizes = harness::without_blanks("W 1000000.00 \u00b7 D 1000000.00 \u00b7 H 400.00 mm");
    constexpr std::uint64_t kClicks = 3;
    ASSERT_TRUE(harness::open_menu(h, "Inventory"));
    ASSERT_TRUE(harness::click_menu_entry(h, "Edit case inventory\u2026"));
    h.step(2);
    auto& inventory = h.res<inventory::InventoryUi>();
    ASSERT_TRUE(inventory.draft);
    ASSERT_EQ(inventory.library, 0u);  // "Tour kit 2026"
    inventory.search = "long truss";   // holds its section open
    h.step(2);
    const auto in_list = row_showing("library_case_list", "Clicktoaddtoquantity");
    ASSERT_TRUE(in_list) << "no row of the library list";
    EXPECT_NE(harness::drawn_letters_of_frame().find(sizes), std::string::npos) << harness::drawn_letters_of_frame();
    for (std::uint64_t i = 1; i <= kClicks; ++i) {
        h.click(in_list->x, in_list->y);
        h.step(2);
        ASSERT_EQ(inventory.draft->size(), 1u);
        EXPECT_EQ((*inventory.draft)[0].quantity, i);
        EXPECT_NE(letters_of("library_case_list").find("Longtruss" + std::to_string(i)), std::string::npos)
            << "after click " << i << ": " << letters_of("library_case_list");
    }
    const CaseRecord added = (*inventory.draft)[0].case_;
    EXPECT_EQ(added.width, 1000.0f);
    EXPECT_EQ(added.depth, 1000.0f);

    const auto save = harness::find_item(h, "case_inventory_editor##modal",
                                         harness::id_in("case_inventory_editor##modal", "Save inventory"));
    ASSERT_TRUE(save);
    h.click(save->x, save->y);
    h.step(2);
    ASSERT_FALSE(inventory.draft);
    ASSERT_EQ(scene().waiting, std::vector<CaseRecord>(kClicks, added));

    // The catalogue's library section open, its waiting one closed: the
    // count painted is the library row's.
    ImGuiWindow* body = harness::window_named_like("catalogue_scroll");
    ASSERT_NE(body, nullptr);
    body->StateStorage.SetInt(body->GetID("case_category/0/library/Rigging"), 1);
    h.step(2);
    EXPECT_NE(letters_of("catalogue_scroll").find("Longtruss3"), std::string::npos) << letters_of("catalogue_scroll");
    const auto in_catalogue = row_showing("catalogue_scroll", "Addtoinventory");
    ASSERT_TRUE(in_catalogue) << "no library row in the catalogue";
    EXPECT_NE(harness::drawn_letters_of_frame().find(sizes), std::string::npos) << harness::drawn_letters_of_frame();
    h.click(in_catalogue->x, in_catalogue->y);
    h.step(2);
    ASSERT_TRUE(move().moving);
    ASSERT_EQ(scene().placed.size(), 1u);
    EXPECT_TRUE(case_::same_case_kind(scene().placed[0], added));
    EXPECT_NE(letters_of("catalogue_scroll").find("Longtruss4"), std::string::npos) << letters_of("catalogue_scroll");
    h.tap(engine::Key::Escape);
    h.step(2);
    EXPECT_TRUE(scene().placed.empty());
}

}  // namespace libraries_older_file_test
