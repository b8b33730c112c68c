// An application database an earlier build wrote, holding template sizes
// beyond the case limits: the start loads it whole and leaves it as it was,
// and each way such a template enters a project (a catalogue row, a prefab,
// the inventory editor's library list) brings it within the limits, so the
// project saves and reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
#include "scene/camera.hpp"
#include "support/earlier_database.hpp"
#include "support/harness.hpp"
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
        inventory::add_library_case(inventory, template_named(earlier_database::kStage, name), false);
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

}  // namespace libraries_older_file_test
