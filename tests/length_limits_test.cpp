// Lengths typed at the ends of their ranges in feet and in inches, through
// the real main UI pass: every length field stores exactly the end of its
// range in metres, so the truck rules take it and the settings file holds a
// value its reader gives back at the next start.
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/file_io.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "inventory/inventory.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/queued_events.hpp"
#include "ui/settings.hpp"

namespace length_limits_test {

using engine::Key;
using harness::clicked;
using harness::Harness;
using harness::tapped;
using harness::typed;

case_::CaseScene& scene(Harness& h) { return h.res<case_::CaseScene>(); }
settings::Settings& prefs(Harness& h) { return h.res<settings::Settings>(); }

// ---- finding the fields

using Scope = harness::IdScope;

// The pointer swept over the window named like `window` until the widget
// whose label is the last scope, under the others, is hovered.
glm::vec2 field_in(Harness& h, const char* window, std::initializer_list<Scope> scopes) {
    ImGuiWindow* w = harness::window_named_like(window);
    if (w == nullptr) {
        ADD_FAILURE() << "no window " << window;
        return {};
    }
    const ImGuiID id = harness::id_under(window, scopes);
    if (const auto at = harness::sweep_for(h, w, id, 30.0f)) return {at->x, at->y};
    ADD_FAILURE() << "no such field in " << window;
    return {};
}

// The centre of a cell of the first row of the table with `columns` columns.
glm::vec2 first_row_cell(int columns, float header, float row_height, int column) {
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
        const ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
        if (!t || t->ColumnsCount != columns || t->LastFrameActive != GImGui->FrameCount) continue;
        const ImGuiTableColumn& c = t->Columns[column];
        return {(c.MinX + c.MaxX) * 0.5f, t->OuterRect.Min.y + header + row_height * 0.5f};
    }
    ADD_FAILURE() << "no table of " << columns << " columns";
    return {};
}

// ---- the places, each with imperial units

void settings_section(Harness& h, settings::SettingsSection section) {
    prefs(h).imperial = true;
    h.step(2);
    prefs(h).open = true;
    prefs(h).section = section;
    h.step(3);
}
void new_files(Harness& h) { settings_section(h, settings::SettingsSection::NewFiles); }
void export_section(Harness& h) { settings_section(h, settings::SettingsSection::Export); }

void selected_truck(Harness& h) {
    prefs(h).imperial = true;
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
    h.step(2);
    scene(h).truck_set.selected_truck = 0;
    h.step(2);
}

void export_dialog(Harness& h) {
    prefs(h).imperial = true;
    h.step(2);
    h.res<drawing::DrawingExport>().open = true;
    h.step(3);
}

void library_editor(Harness& h) {
    prefs(h).imperial = true;
    h.step(2);
    libraries::open_library_editor(h.res<libraries::Libraries>(), {"Tour kit", {libraries::new_library_row()}, {}},
                                   std::nullopt);
    h.step(2);
}

void inventory_editor(Harness& h) {
    prefs(h).imperial = true;
    h.step(2);
    scene(h).waiting = {libraries::new_library_row()};
    inventory::open_editor(h.res<inventory::InventoryUi>(), scene(h), 0);
    h.step(3);
}

case_::TruckRecord& truck(Harness& h) { return scene(h).truck_set.trucks[0]; }
case_::CaseRecord& library_case(Harness& h) { return h.res<libraries::Libraries>().draft->cases[0]; }
case_::CaseRecord& inventory_case(Harness& h) { return (*h.res<inventory::InventoryUi>().draft)[0].case_; }

// ---- every length field

struct Typed {
    const char* text;  // in the field's unit
    float metres;      // what is stored, exactly
};

struct LengthField {
    const char* what;
    void (*open)(Harness&);
    glm::vec2 (*at)(Harness&);
    float (*read)(Harness&);
    std::vector<Typed> typed;  // in turn, into the same field
};

// The ends in feet: 30 m is 98.4252 ft, 5 m 16.4042 ft, 1 m 3.28084 ft and
// 0.5 m 1.64042 ft; in inches 1000 m is 39370.08 in and 1 mm 0.03937 in.
const std::vector<Typed> kThirtyMetres = {{"100", 30.0f}, {"-1", 1.0f}, {"98.4252", 30.0f}, {"3.28084", 1.0f}};
const std::vector<Typed> kFiveMetres = {{"20", 5.0f}, {"0", 0.5f}, {"16.4042", 5.0f}, {"1.64042", 0.5f}};
const std::vector<Typed> kSplit = {{"100", 30.0f}, {"-1", 0.0f}, {"98.4252", 30.0f}, {"0", 0.0f}};
const std::vector<Typed> kCaseSize = {{"100000", 1000.0f}, {"0", 0.001f}, {"39370.08", 1000.0f}};

const LengthField kFields[] = {
    {"Settings, Truck length", new_files,
     [](Harness& h) {
         return field_in(h, "settings_page_1", {"Truck length", "##length"});
     },
     [](Harness& h) { return prefs(h).truck.length; }, kThirtyMetres},
    {"Settings, Truck width", new_files,
     [](Harness& h) {
         return field_in(h, "settings_page_1", {"Truck width", "##length"});
     },
     [](Harness& h) { return prefs(h).truck.width; }, kFiveMetres},
    {"Settings, Truck height", new_files,
     [](Harness& h) {
         return field_in(h, "settings_page_1", {"Truck height", "##length"});
     },
     [](Harness& h) { return prefs(h).truck.height; }, kFiveMetres},
    {"Settings, Layer split", export_section,
     [](Harness& h) {
         return field_in(h, "settings_page_2", {"Layer split", "##length"});
     },
     [](Harness& h) { return prefs(h).split; }, kSplit},
    {"Selected truck pane, Length", selected_truck,
     [](Harness& h) {
         return field_in(h, "properties_scroll", {"truck_size", 0, "Length", "##value"});
     },
     [](Harness& h) { return truck(h).length; }, kThirtyMetres},
    {"Selected truck pane, Width", selected_truck,
     [](Harness& h) {
         return field_in(h, "properties_scroll", {"truck_size", 0, "Width", "##value"});
     },
     [](Harness& h) { return truck(h).width; }, kFiveMetres},
    {"Selected truck pane, Height", selected_truck,
     [](Harness& h) {
         return field_in(h, "properties_scroll", {"truck_size", 0, "Height", "##value"});
     },
     [](Harness& h) { return truck(h).height; }, kFiveMetres},
    {"export dialog, Split", export_dialog, [](Harness& h) { return field_in(h, "export_options", {"##split"}); },
     [](Harness& h) { return h.res<drawing::DrawingExport>().split; }, kSplit},
    {"library editor, Width", library_editor,
     [](Harness&) {
         return first_row_cell(10, libraries::kLibraryTableHeaderHeight, libraries::kLibraryTableRowHeight, 3);
     },
     [](Harness& h) { return library_case(h).width; }, kCaseSize},
    {"inventory editor, Width", inventory_editor, [](Harness&) { return first_row_cell(11, 44.0f, 30.0f, 4); },
     [](Harness& h) { return inventory_case(h).width; }, kCaseSize},
};

TEST(LengthLimits, TheEndsOfARangeTypedInFeetOrInchesAreStoredAsTheEndsInMetres) {
    for (const LengthField& field : kFields) {
        SCOPED_TRACE(field.what);
        Harness h;
        field.open(h);
        for (const Typed& t : field.typed) {
            SCOPED_TRACE(t.text);
            // Found again each time: a table's columns follow their widest number.
            harness::deliver(h, clicked(field.at(h)) + typed(t.text) + tapped(Key::Enter), {});
            EXPECT_EQ(field.read(h), t.metres);
        }
    }
}

// The Settings window's lengths typed at their ends in feet reach the
// settings file, and a second start on the same folders takes them back:
// the new document's truck and the export's layer split are the typed ones.
TEST(LengthLimits, SettingsTypedAtTheEndsInFeetAreReadBackAtTheNextStart) {
    std::string saved;
    {
        Harness h;
        new_files(h);
        harness::deliver(
            h,
            clicked(field_in(h, "settings_page_1", {"Truck length", "##length"})) + typed("100") + tapped(Key::Enter),
            {});
        harness::deliver(
            h, clicked(field_in(h, "settings_page_1", {"Truck width", "##length"})) + typed("0") + tapped(Key::Enter),
            {});
        prefs(h).section = settings::SettingsSection::Export;
        h.step(3);
        harness::deliver(
            h, clicked(field_in(h, "settings_page_2", {"Layer split", "##length"})) + typed("100") + tapped(Key::Enter),
            {});
        EXPECT_EQ(prefs(h).truck.length, 30.0f);
        EXPECT_EQ(prefs(h).truck.width, 0.5f);
        EXPECT_EQ(prefs(h).split, 30.0f);
        saved = file_io::read_file(h.roaming_dir() / "settings.json").value_or("");
    }
    ASSERT_FALSE(saved.empty());

    harness::Config config;
    config.prepare = [&saved](const std::filesystem::path& roaming, const std::filesystem::path&) {
        std::filesystem::create_directories(roaming / "Haulvane");
        std::ofstream(roaming / "Haulvane" / "settings.json", std::ios::binary) << saved;
    };
    Harness again(config);
    again.step(2);
    EXPECT_FALSE(prefs(again).error.has_value());
    EXPECT_TRUE(prefs(again).imperial);
    EXPECT_EQ(prefs(again).truck.length, 30.0f) << saved;
    EXPECT_EQ(prefs(again).truck.width, 0.5f) << saved;
    EXPECT_EQ(prefs(again).split, 30.0f) << saved;
    EXPECT_EQ(truck(again).length, 30.0f) << "the new document's truck";
    EXPECT_EQ(truck(again).width, 0.5f) << "the new document's truck";
    EXPECT_EQ(again.res<drawing::DrawingExport>().split, 30.0f) << "the export's starting split";
}

}  // namespace length_limits_test
