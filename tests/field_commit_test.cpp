// Numbers typed into the fields of the panes, tables, editors, the Settings
// window and the export dialog, through the real main UI pass and the input
// queue, at several frame rates and however the events fall into frames: a
// typed value left by Tab, Shift+Tab, Enter or a click elsewhere is taken
// (and checked) as Enter takes it, Escape gives the old value back; a single
// click on a size starts typing into it, and Tab and Shift+Tab go on from
// the field used to its neighbours in the same row, never to the first
// field of the table or pane; past the last field they end the entry. A
// save or a close while a field types works on what the field shows, and
// Escape in a modal window's field ends the entry alone.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "document/packs.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "engine/ui_memory.hpp"
#include "inventory/inventory.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "model/prefab_records.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/queued_events.hpp"
#include "support/scene_builders.hpp"
#include "ui/settings.hpp"

namespace field_commit_test {

using engine::Key;
using harness::chord;
using harness::clicked;
using harness::Harness;
using harness::QueuedEvents;
using harness::tapped;
using harness::typed;

// ---- finding the fields

// An id scope: a text, or a number pushed with ImGui::PushID(int).
using Scope = harness::IdScope;

// Where a widget is, found once by the pointer and kept: each test builds
// the same window at the same size. The pointer goes down columns 40
// points apart from `dx` points inside the window's left edge (right edge
// when negative) until the widget is hovered.
glm::vec2 where(Harness& h, const char* window, std::initializer_list<Scope> scopes, float dx) {
    static std::map<std::string, glm::vec2> found;
    std::string key = window;
    for (const Scope& s : scopes)
        key += "/" + (std::holds_alternative<int>(s) ? std::to_string(std::get<int>(s)) : std::get<const char*>(s));
    if (const auto it = found.find(key); it != found.end()) return it->second;
    const ImGuiID id = harness::id_under(window, scopes);
    if (const ImGuiWindow* w = harness::window_named_like(window)) {
        const ImRect r = w->Rect();
        for (float x = dx >= 0.0f ? r.Min.x + dx : r.Max.x + dx; x < r.Max.x; x += 40.0f) {
            for (float y = r.Min.y + 2.0f; y < r.Max.y; y += 4.0f) {
                h.move_pointer(x, y);
                h.step();
                if (GImGui->HoveredId == id) return found[key] = {x, y};
            }
        }
    }
    ADD_FAILURE() << "no " << key;
    return {};
}

// The centre of a cell of the table with `columns` columns that was drawn
// in the last frame, or the point `dx` inside its left edge.
glm::vec2 cell(int columns, float header, float row_height, int row, int column, float dx = -1.0f) {
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
        const ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
        if (!t || t->ColumnsCount != columns || t->LastFrameActive != GImGui->FrameCount) continue;
        const ImGuiTableColumn& c = t->Columns[column];
        return {dx < 0.0f ? (c.MinX + c.MaxX) * 0.5f : c.MinX + dx,
                t->OuterRect.Min.y + header + row_height * (static_cast<float>(row) + 0.5f)};
    }
    ADD_FAILURE() << "no table of " << columns << " columns";
    return {};
}

enum LibraryColumn { kName = 0, kCategory = 1, kWidth = 3, kDepth = 4, kHeight = 5, kCasters = 8 };

glm::vec2 library_cell(int row, int column) {
    // The check boxes stand at the left of their cells.
    const float dx = column == kCasters ? 14.0f : -1.0f;
    return cell(10, libraries::kLibraryTableHeaderHeight, libraries::kLibraryTableRowHeight, row, column, dx);
}
// The inventory table puts Qty before the sizes: one column further on.
glm::vec2 inventory_cell(int row, int column) { return cell(11, 44.0f, 30.0f, row, column); }

// A point of the window that holds the field being typed into where a
// click meets no widget.
glm::vec2 beside_the_field() {
    const ImGuiWindow* w = GImGui->ActiveIdWindow ? GImGui->ActiveIdWindow->RootWindow : nullptr;
    EXPECT_NE(w, nullptr) << "no field is typing";
    return w ? glm::vec2(w->Pos.x + 20.0f, w->Pos.y + 8.0f) : glm::vec2(0.0f);
}

// The shortest text that reads back as `v`: two values that differ in any
// bit read differently.
std::string number(float v) { return fmt::format("{}", v); }

// ---- the places

case_::CaseScene& scene(Harness& h) { return h.res<case_::CaseScene>(); }

// The side panel's properties region as tall as the window allows, so that
// a message under the size rows is in view.
void tall_properties(Harness& h) {
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
}

// The main window with one case selected in the middle of the truck.
void one_selected_case(Harness& h) {
    tall_properties(h);
    h.step(2);
    const case_::TruckRecord& t = scene(h).truck_set.trucks[0];
    scene(h).placed = {test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y - 4.0f, t.z)};
    scene(h).placed[0].preset_name = "Amp";
    scene(h).placed[0].selected = true;
    h.step(2);
}
glm::vec2 case_field(Harness& h, const char* label) {
    const int axis = std::string(label) == "Width" ? 0 : std::string(label) == "Depth" ? 1 : 2;
    return where(h, "properties_scroll", {"selection/0", axis, label, "##value"}, 150.0f);
}
// The first case's name and size, and the pane's refusal of a size when
// one is shown.
std::string case_text(Harness& h) {
    const case_::CaseRecord& c = scene(h).placed[0];
    std::string out = "\"" + c.preset_name.value_or("") + "\" " + number(c.width) + " " + number(c.depth) + " " +
                      number(c.height) + (c.casters ? " casters" : "");
    const ImGuiWindow* pane = harness::window_named_like("properties_scroll");
    const std::string painted = pane ? harness::drawn_letters(*pane->DrawList) : std::string();
    for (const char* refusal : {"Width unchanged: Case 1 would extend outside the truck."})
        if (painted.find(harness::without_blanks(refusal)) != std::string::npos) out += std::string(", ") + refusal;
    return out;
}

// The main window with the truck selected.
void selected_truck(Harness& h) {
    tall_properties(h);
    h.step(2);
    scene(h).truck_set.selected_truck = 0;
    h.step(2);
}
glm::vec2 truck_field(Harness& h, const char* label) {
    return where(h, "properties_scroll", {"truck_size", 0, label, "##value"}, 150.0f);
}
std::string truck_text(Harness& h) {
    const case_::TruckRecord& t = scene(h).truck_set.trucks[0];
    return "\"" + t.name + "\" " + number(t.length) + " " + number(t.width) + " " + number(t.height);
}

case_::CaseRecord library_row(const char* name) {
    case_::CaseRecord c = libraries::new_library_row();
    c.preset_name = name;
    return c;
}
// The case library editor on a library of two rows and a prefab.
void library_editor(Harness& h) {
    h.step(2);
    libraries::Prefab prefab{"Stage left", "", {library_row("Amp")}};
    libraries::open_library_editor(h.res<libraries::Libraries>(),
                                   {"Tour kit", {library_row("Amp"), library_row("Desk")}, {prefab}}, std::nullopt);
    h.step(2);
}
// The editor on a library of forty rows, more than its table shows.
void long_library_editor(Harness& h) {
    h.step(2);
    libraries::CaseLibrary library{"Long", {}, {}};
    for (int i = 1; i <= 40; ++i) library.cases.push_back(library_row(("Row " + std::to_string(i)).c_str()));
    libraries::open_library_editor(h.res<libraries::Libraries>(), library, std::nullopt);
    h.step(2);
}
// The last row the table shows whole.
int last_row_in_view() {
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
        const ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
        if (!t || t->ColumnsCount != 10 || t->LastFrameActive != GImGui->FrameCount) continue;
        const float body = t->InnerClipRect.Max.y - (t->OuterRect.Min.y + libraries::kLibraryTableHeaderHeight);
        return static_cast<int>(body / libraries::kLibraryTableRowHeight) - 1;
    }
    ADD_FAILURE() << "no library table";
    return 0;
}
// What was changed, told by row, counted from the first changed one.
std::string changed_rows_text(Harness& h) {
    const auto& cases = h.res<libraries::Libraries>().draft->cases;
    std::string out;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const bool renamed = cases[i].preset_name != "Row " + std::to_string(i + 1);
        const bool resized = cases[i].height != 0.9f;
        if (!renamed && !resized) continue;
        if (!first) first = i;
        out += "row " + std::to_string(i - *first) +
               (renamed ? " named \"" + cases[i].preset_name.value_or("") + "\"" : "") +
               (resized ? " " + number(cases[i].height) + " high" : "") + ", ";
    }
    return out + (first && *first > 0 ? "below an unchanged one" : "");
}

std::string library_text(Harness& h) {
    const auto& libs = h.res<libraries::Libraries>();
    if (!libs.draft) return "no draft";
    std::string out = "\"" + libs.draft->name + "\"";
    for (const case_::CaseRecord& c : libs.draft->cases)
        out += ", \"" + c.preset_name.value_or("") + "\" \"" + c.category + "\" " + number(c.width) + " " +
               number(c.depth) + " " + number(c.height) + (c.casters ? " casters" : "");
    for (const libraries::Prefab& p : libs.draft->prefabs) out += ", prefab \"" + p.name + "\"";
    return out;
}

// The inventory editor on two waiting cases of different kinds.
void inventory_editor(Harness& h) {
    h.step(2);
    scene(h).waiting = {library_row("Amp"), library_row("Desk")};
    inventory::open_editor(h.res<inventory::InventoryUi>(), scene(h), 0);
    h.step(3);
}
std::string inventory_text(Harness& h) {
    const auto& inv = h.res<inventory::InventoryUi>();
    if (!inv.draft) return "no draft";
    std::string out;
    for (const inventory::InventoryRow& r : *inv.draft)
        out += "\"" + r.case_.preset_name.value_or("") + "\" \"" + r.case_.category + "\" " +
               std::to_string(r.quantity) + " " + number(r.case_.width) + " " + number(r.case_.depth) + " " +
               number(r.case_.height) + ", ";
    return out;
}

// Escape closes the window as well, as it closes any modal window.
void settings_window(Harness& h) {
    h.step(2);
    h.res<settings::Settings>().open = true;
    h.res<settings::Settings>().section = settings::SettingsSection::NewFiles;
    h.step(3);
}
std::string settings_text(Harness& h) {
    const auto& truck = h.res<settings::Settings>().truck;
    return number(truck.length) + " " + number(truck.width) + " " + number(truck.height);
}

void export_dialog(Harness& h) {
    h.step(2);
    h.res<drawing::DrawingExport>().open = true;
    h.step(3);
}
std::string export_text(Harness& h) {
    const auto& e = h.res<drawing::DrawingExport>();
    return number(e.split);
}

// ---- frames

// One event a frame at 60 frames a second, the reference; then all at once
// at 5 frames a second, and in random frames of one to four events at 10
// frames a second.
struct Frames {
    std::string what;
    std::vector<std::size_t> sizes;
    double seconds;
};
std::vector<Frames> frame_variants(std::size_t events, unsigned seed) {
    std::mt19937 rng(seed);
    auto random_sizes = [&] {
        std::vector<std::size_t> sizes;
        for (std::size_t n = 0; n < events; n += sizes.back()) sizes.push_back(1 + rng() % 4);
        return sizes;
    };
    return {{"one a frame at 60 a second", {}, 1.0 / 60.0},
            {"all at once at 5 a second", {events}, 0.2},
            {"random frames at 10 a second", random_sizes(), 0.1}};
}

// ---- a value typed and left

struct Field {
    const char* name;  // of the test
    const char* what;
    void (*open)(Harness&);
    // Starts typing into the field as a user would without a single click,
    // which started nothing before: Tab from the field before it, or a
    // double-click.
    QueuedEvents (*start)(Harness&);
    QueuedEvents typing;
    std::string (*read)(Harness&);
    std::string left;  // what the typing gives once left by anything but Escape
    // The text field of the same pane drawn before it, for the panes that
    // have one; none elsewhere.
    glm::vec2 (*name_field)(Harness&) = nullptr;
};

glm::vec2 case_name_field(Harness& h) { return where(h, "properties_scroll", {"selection/0", "##name"}, 150.0f); }
glm::vec2 truck_name_field(Harness& h) { return where(h, "properties_scroll", {0, "##truck_name"}, 150.0f); }

QueuedEvents double_click(glm::vec2 at) { return clicked(at) + clicked(at); }

// The starting values are ones the fields' texts round (0.61234 m shows as
// 612.3 mm), so that a value put back from the text would differ.
const Field kFields[] = {
    {"CasePaneWidth", "the Selected case pane's Width", one_selected_case,
     [](Harness& h) {
         return clicked(where(h, "properties_scroll", {"selection/0", "##name"}, 150.0f)) + tapped(Key::Tab);
     },
     chord({Key::LeftCtrl}, Key::A) + typed("0.85"), case_text, "\"Amp\" 0.85 0.6 0.6 casters", case_name_field},
    {"CasePaneWidthRefused", "the Selected case pane's Width, with a width the truck refuses", one_selected_case,
     [](Harness& h) {
         return clicked(where(h, "properties_scroll", {"selection/0", "##name"}, 150.0f)) + tapped(Key::Tab);
     },
     typed("5"), case_text, "\"Amp\" 0.6 0.6 0.6 casters, Width unchanged: Case 1 would extend outside the truck."},
    {"CasePaneWidthPassedThrough",
     "the Selected case pane's Width, entered and left without typing",
     [](Harness& h) {
         one_selected_case(h);
         scene(h).placed[0].width = 0.61234f;
         h.step();
     },
     [](Harness& h) {
         return clicked(where(h, "properties_scroll", {"selection/0", "##name"}, 150.0f)) + tapped(Key::Tab);
     },
     {},
     case_text,
     "\"Amp\" 0.61234 0.6 0.6 casters"},
    {"TruckPaneLength", "the Selected truck pane's Length",
     [](Harness& h) {
         selected_truck(h);
         scene(h).truck_set.trucks[0].length = 13.5805f;
         h.step();
     },
     [](Harness& h) {
         return clicked(where(h, "properties_scroll", {0, "##truck_name"}, 150.0f)) + tapped(Key::Tab);
     },
     typed("8.5"), truck_text, "\"Truck 1\" 8.5 2.472 2.936", truck_name_field},
    {"LibraryEditorWidth", "the library editor's Width",
     [](Harness& h) {
         library_editor(h);
         h.res<libraries::Libraries>().draft->cases[0].width = 0.61234f;
     },
     [](Harness&) { return clicked(library_cell(0, kCategory)) + tapped(Key::Tab); }, typed("700"), library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.7 1.22 0.9 casters, \"Desk\" \"Uncategorised\" 0.6 1.22 "
     "0.9 casters, prefab \"Stage left\""},
    {"InventoryEditorWidth", "the inventory editor's Width",
     [](Harness& h) {
         inventory_editor(h);
         (*h.res<inventory::InventoryUi>().draft)[0].case_.width = 0.61234f;
     },
     [](Harness&) { return clicked(inventory_cell(0, kCategory)) + tapped(Key::Tab) + tapped(Key::Tab); }, typed("700"),
     inventory_text, "\"Amp\" \"Uncategorised\" 1 0.7 1.22 0.9, \"Desk\" \"Uncategorised\" 1 0.6 1.22 0.9, "},
    {"SettingsTruckLength", "the Settings window's Truck length",
     [](Harness& h) {
         h.res<settings::Settings>().truck.length = 13.5805f;
         settings_window(h);
     },
     [](Harness& h) {
         return double_click(where(h, "settings_page_1", {"Truck length", "##length"}, -200.0f));
     },
     typed("8.5"), settings_text, "8.5 2.472 2.936"},
    {"ExportDialogSplit", "the export dialog's Split",
     [](Harness& h) {
         h.res<settings::Settings>().split = 0.1234f;
         export_dialog(h);
     },
     [](Harness& h) { return double_click(where(h, "export_options", {"##split"}, 12.0f)); }, typed("1.2"), export_text,
     "1.2"},
};

// Where the pointer may go to leave a field.
struct Places {
    glm::vec2 beside;               // a point of its window where no widget is
    std::optional<glm::vec2> name;  // the pane's Name field, drawn before the field
};

struct Leave {
    const char* what;
    // None where the field has no such way of leaving.
    std::optional<QueuedEvents> (*events)(const Places& places);
    bool keeps;  // the typed value stays
};

const Leave kLeaves[] = {
    {"Tab", [](const Places&) -> std::optional<QueuedEvents> { return tapped(Key::Tab); }, true},
    {"Shift+Tab", [](const Places&) -> std::optional<QueuedEvents> { return chord({Key::LeftShift}, Key::Tab); }, true},
    {"Enter", [](const Places&) -> std::optional<QueuedEvents> { return tapped(Key::Enter); }, true},
    {"a click elsewhere", [](const Places& at) -> std::optional<QueuedEvents> { return clicked(at.beside); }, true},
    // The text field takes the toolkit's text state before the number field
    // is drawn again, so the number comes from what the field kept.
    {"a click on the Name field",
     [](const Places& at) -> std::optional<QueuedEvents> {
         if (!at.name) return std::nullopt;
         return clicked(*at.name);
     },
     true},
    {"Escape", [](const Places&) -> std::optional<QueuedEvents> { return tapped(Key::Escape); }, false},
};

// What the field holds after it was opened, typed into and left.
std::string typed_and_left(const Field& field, const Leave& leave, const Frames& frames, std::string& before) {
    Harness h;
    field.open(h);
    before = field.read(h);
    const std::optional<glm::vec2> name =
        field.name_field ? std::optional<glm::vec2>(field.name_field(h)) : std::nullopt;
    harness::deliver(h, field.start(h), {});
    if (!GImGui->ActiveIdWindow) return "the field does not type";
    const QueuedEvents events = field.typing + *leave.events({beside_the_field(), name});
    harness::deliver(h, events, frames.sizes, frames.seconds);
    return field.read(h);
}

// One test for each field, so that they run side by side.
class TypedAndLeft : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TypedAndLeft, ByTabShiftTabEnterOrAClickIsTakenAndEscapeGivesTheOldValueBack) {
    const Field& field = kFields[GetParam()];
    unsigned seed = 1;
    for (const Leave& leave : kLeaves) {
        const std::optional<QueuedEvents> leaving =
            leave.events({{}, field.name_field ? std::optional<glm::vec2>(glm::vec2(0.0f)) : std::nullopt});
        if (!leaving) continue;
        SCOPED_TRACE(std::string(field.what) + ", left by " + leave.what);
        const std::size_t count = field.typing.size() + leaving->size();
        for (const Frames& frames : frame_variants(count, seed++)) {
            SCOPED_TRACE(frames.what);
            std::string before;
            const std::string after = typed_and_left(field, leave, frames, before);
            EXPECT_EQ(after, leave.keeps ? field.left : before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryField, TypedAndLeft, ::testing::Range<std::size_t>(0, std::size(kFields)),
                         [](const ::testing::TestParamInfo<std::size_t>& field) { return kFields[field.param].name; });

// ---- a typed text that is no number

// Where a field of each kind is, how an entry of it begins, and what it
// says when it refuses a text.
struct RefusingField {
    const char* what;
    void (*open)(Harness&);
    QueuedEvents (*start)(Harness&);
    std::string (*read)(Harness&);
    const char* refusal;
};

void imperial(Harness& h) {
    h.res<settings::Settings>().imperial = true;
    h.step();
}

constexpr const char* kTruckSizeRefusal = "Use finite dimensions: length 1\u201330 m, width and height 0.5\u20135 m.";
constexpr const char* kSplitRefusal = "Use a finite layer split of 0\u201330 m.";

const RefusingField kCasePaneWidth{"the Selected case pane's Width", one_selected_case,
                                   [](Harness& h) { return clicked(case_name_field(h)) + tapped(Key::Tab); }, case_text,
                                   "Width unchanged: Enter a finite dimension of at least 0.30 m."};
const RefusingField kCasePaneDepthInFeet{"the Selected case pane's Depth in feet",
                                         [](Harness& h) {
                                             one_selected_case(h);
                                             imperial(h);
                                         },
                                         [](Harness& h) { return double_click(case_field(h, "Depth")); }, case_text,
                                         "Depth unchanged: Enter a finite dimension of at least 0.30 m."};
const RefusingField kTruckPaneWidth{
    "the Selected truck pane's Width", selected_truck,
    [](Harness& h) { return clicked(truck_name_field(h)) + tapped(Key::Tab) + tapped(Key::Tab); }, truck_text,
    kTruckSizeRefusal};
const RefusingField kTruckPaneLengthInFeet{"the Selected truck pane's Length in feet",
                                           [](Harness& h) {
                                               selected_truck(h);
                                               imperial(h);
                                           },
                                           [](Harness& h) { return double_click(truck_field(h, "Length")); },
                                           truck_text, kTruckSizeRefusal};
const RefusingField kSettingsTruckLength{
    "the Settings window's Truck length", settings_window,
    [](Harness& h) {
        return double_click(where(h, "settings_page_1", {"Truck length", "##length"}, -200.0f));
    },
    settings_text, kTruckSizeRefusal};
const RefusingField kSettingsSplitInFeet{
    "the Settings window's Layer split in feet",
    [](Harness& h) {
        h.res<settings::Settings>().imperial = true;
        h.res<settings::Settings>().split = 0.1234f;
        settings_window(h);
        h.res<settings::Settings>().section = settings::SettingsSection::Export;
        h.step(2);
    },
    [](Harness& h) {
        return double_click(where(h, "settings_page_2", {"Layer split", "##length"}, -200.0f));
    },
    [](Harness& h) { return number(h.res<settings::Settings>().split); }, kSplitRefusal};
const RefusingField kExportSplit{
    "the export dialog's Split",
    [](Harness& h) {
        h.res<settings::Settings>().split = 0.1234f;
        export_dialog(h);
    },
    [](Harness& h) { return double_click(where(h, "export_options", {"##split"}, 12.0f)); }, export_text,
    kSplitRefusal};
const RefusingField kLibraryWidth{"the library editor's Width", library_editor,
                                  [](Harness&) { return clicked(library_cell(1, kCategory)) + tapped(Key::Tab); },
                                  library_text, "Row 2 needs positive finite dimensions."};
const RefusingField kInventoryWidth{
    "the inventory editor's Width", inventory_editor,
    [](Harness&) { return clicked(inventory_cell(1, kCategory)) + tapped(Key::Tab) + tapped(Key::Tab); },
    inventory_text, "Row 2 needs positive finite dimensions."};
const RefusingField kInventoryQty{"the inventory editor's Qty", inventory_editor,
                                  [](Harness&) { return clicked(inventory_cell(0, kCategory)) + tapped(Key::Tab); },
                                  inventory_text, "Row 1: quantity must be a whole number from 1 to 10000."};

struct RefusedText {
    const RefusingField* field;
    const char* kind;
    QueuedEvents typing;  // the entry's text is all selected when it begins
};

// Each field's text as typed over the whole of it, or after it (End first):
// the toolkit would read the number it begins with.
const RefusedText kRefusedTexts[] = {
    {&kCasePaneWidth, "two points", typed("0.85.2")},
    {&kCasePaneWidth, "a trailing letter", typed("0.85e")},
    {&kCasePaneDepthInFeet, "digits after the shown feet", tapped(Key::End) + typed(".7")},
    {&kCasePaneDepthInFeet, "feet with a stray character", typed("2-6")},
    {&kTruckPaneWidth, "two points", typed("2.4722.3")},
    {&kTruckPaneWidth, "digits after the shown width", tapped(Key::End) + typed(".3")},
    {&kTruckPaneWidth, "a trailing letter", typed("2.3E")},
    {&kTruckPaneLengthInFeet, "feet with a stray character", typed("40-6")},
    {&kTruckPaneLengthInFeet, "two points", typed("14.5.2")},
    {&kSettingsTruckLength, "two points", typed("14.5.2")},
    {&kSettingsTruckLength, "an operator after the number", typed("14*")},
    {&kSettingsSplitInFeet, "feet with a stray character", typed("1.5/")},
    {&kExportSplit, "two points", typed("1.2.5")},
    {&kExportSplit, "a trailing letter", typed("1.2e")},
    {&kLibraryWidth, "two points", typed("700.5.1")},
    {&kLibraryWidth, "a trailing letter", typed("700e")},
    {&kInventoryWidth, "two points", typed("700.5.1")},
    {&kInventoryWidth, "a sign after the number", typed("700-")},
    {&kInventoryQty, "a point in a whole number", typed("2.5")},
    {&kInventoryQty, "two numbers", typed("3-4")},
};

// The text a field refuses leaves its value as it was, whether the entry
// ends by Enter or Tab and whatever the frames, and the field's refusal is
// painted.
class TypedTextRefused : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TypedTextRefused, LeavesTheValueAsItWasAndSaysWhy) {
    const RefusedText& row = kRefusedTexts[GetParam()];
    const RefusingField& field = *row.field;
    unsigned seed = 7;
    for (const Key leave : {Key::Enter, Key::Tab}) {
        SCOPED_TRACE(std::string(field.what) + ", " + row.kind + ", left by " +
                     (leave == Key::Enter ? "Enter" : "Tab"));
        const QueuedEvents events = row.typing + tapped(leave);
        for (const Frames& frames : frame_variants(events.size(), seed++)) {
            if (frames.what.rfind("random", 0) == 0) continue;
            SCOPED_TRACE(frames.what);
            Harness h;
            field.open(h);
            const std::string before = field.read(h);
            harness::deliver(h, field.start(h), {});
            ASSERT_NE(GImGui->ActiveIdWindow, nullptr) << "the field does not type";
            harness::deliver(h, events, frames.sizes, frames.seconds);
            EXPECT_EQ(field.read(h), before);
            EXPECT_NE(harness::drawn_letters_of_frame().find(harness::without_blanks(field.refusal)), std::string::npos)
                << "no \"" << field.refusal << "\" painted";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfField, TypedTextRefused,
                         ::testing::Range<std::size_t>(0, std::size(kRefusedTexts)));

// A refusal in a window says what happened there: it goes with the window
// (the library editor's error line outlives the editor for Save's messages,
// the side panel shows it) and is not there when the window opens again.
TEST(FieldCommit, ARefusalInAWindowGoesWhenTheWindowCloses) {
    struct Row {
        const RefusingField* field;
        void (*close)(Harness&);
        void (*reopen)(Harness&);
    };
    const Row rows[] = {
        {&kLibraryWidth, [](Harness& h) { h.res<libraries::Libraries>().draft.reset(); }, library_editor},
        {&kSettingsTruckLength, [](Harness& h) { h.res<settings::Settings>().open = false; },
         [](Harness& h) { h.res<settings::Settings>().open = true; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field->what);
        Harness h;
        row.field->open(h);
        harness::deliver(h, row.field->start(h), {});
        harness::deliver(h, typed("14.5.2") + tapped(Key::Enter), {});
        const std::string refusal = harness::without_blanks(row.field->refusal);
        ASSERT_NE(harness::drawn_letters_of_frame().find(refusal), std::string::npos);
        row.close(h);
        h.step(3);
        EXPECT_EQ(harness::drawn_letters_of_frame().find(refusal), std::string::npos) << "shown with the window closed";
        row.reopen(h);
        h.step(3);
        EXPECT_EQ(harness::drawn_letters_of_frame().find(refusal), std::string::npos) << "shown again on reopening";
    }
}

// A number with blanks around it, an operator of the toolkit's before it,
// or written with an exponent is one number, taken as such.
TEST(FieldCommit, ANumberTheTextHoldsWholeIsTaken) {
    struct Row {
        const RefusingField* field;
        QueuedEvents typing;
        std::string expected;
    };
    const Row rows[] = {
        {&kTruckPaneWidth, typed(" 2.3 "), "\"Truck 1\" 13.58 2.3 2.936"},
        {&kTruckPaneWidth, typed("+0.1"), "\"Truck 1\" 13.58 2.5719998 2.936"},
        {&kCasePaneWidth, typed("8.5e-1"), "\"Amp\" 0.85 0.6 0.6 casters"},
        {&kInventoryQty, typed("+7"),
         "\"Amp\" \"Uncategorised\" 7 0.6 1.22 0.9, \"Desk\" \"Uncategorised\" 1 0.6 "
         "1.22 0.9, "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field->what);
        Harness h;
        row.field->open(h);
        harness::deliver(h, row.field->start(h), {});
        harness::deliver(h, row.typing + tapped(Key::Enter), {});
        EXPECT_EQ(row.field->read(h), row.expected);
        EXPECT_EQ(harness::drawn_letters_of_frame().find(harness::without_blanks(row.field->refusal)),
                  std::string::npos);
    }
}

// ---- a single click, then Tab

struct ClickRow {
    const char* what;
    void (*open)(Harness&);
    QueuedEvents (*events)(Harness&);
    std::string (*read)(Harness&);
    std::string expected;
};

void prefabs_tab(Harness& h) {
    library_editor(h);
    h.res<libraries::Libraries>().editor_tab = libraries::LibraryEditorTab::Prefabs;
    h.step(2);
}

const ClickRow kClickRows[] = {
    {"library editor: Width clicked, digits, Tab, digits, Tab, digits, Enter", library_editor,
     [](Harness&) {
         return clicked(library_cell(0, kWidth)) + typed("700") + tapped(Key::Tab) + typed("1111") + tapped(Key::Tab) +
                typed("222") + tapped(Key::Enter);
     },
     library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.7 1.111 0.222 casters, \"Desk\" \"Uncategorised\" 0.6 1.22 "
     "0.9 casters, prefab \"Stage left\""},
    {"library editor: Width clicked, digits, Enter, digits that go nowhere, Tab, digits, Enter", library_editor,
     [](Harness&) {
         return clicked(library_cell(0, kWidth)) + typed("700") + tapped(Key::Enter) + typed("99") + tapped(Key::Tab) +
                typed("1111") + tapped(Key::Enter);
     },
     library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.7 1.111 0.9 casters, \"Desk\" \"Uncategorised\" 0.6 1.22 "
     "0.9 casters, prefab \"Stage left\""},
    {"library editor: Depth clicked, Shift+Tab, digits, Enter", library_editor,
     [](Harness&) {
         return clicked(library_cell(0, kDepth)) + chord({Key::LeftShift}, Key::Tab) + typed("555") +
                tapped(Key::Enter);
     },
     library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.555 1.22 0.9 casters, \"Desk\" \"Uncategorised\" 0.6 1.22 "
     "0.9 casters, prefab \"Stage left\""},
    {"library editor: the first row's Height clicked, digits, Tab, a name", library_editor,
     [](Harness&) {
         return clicked(library_cell(0, kHeight)) + typed("222") + tapped(Key::Tab) + typed("Mixer") +
                tapped(Key::Enter);
     },
     library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.6 1.22 0.222 casters, \"Mixer\" \"Uncategorised\" 0.6 "
     "1.22 0.9 casters, prefab \"Stage left\""},
    {"library editor: the last row's Height clicked, digits, Tab, a name", library_editor,
     [](Harness&) { return clicked(library_cell(1, kHeight)) + typed("333") + tapped(Key::Tab) + typed("Oops"); },
     library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.6 1.22 0.9 casters, \"Desk\" \"Uncategorised\" 0.6 1.22 0.333 "
     "casters, prefab \"Stage left\""},
    {"library editor: the Height of the last row in view clicked, digits, Tab, a name", long_library_editor,
     [](Harness&) {
         return clicked(library_cell(last_row_in_view(), kHeight)) + typed("333") + tapped(Key::Tab) + typed("Zed") +
                tapped(Key::Enter);
     },
     changed_rows_text, "row 0 0.333 high, row 1 named \"Zed\", below an unchanged one"},
    {"library editor: the first row's Name clicked, Shift+Tab, a digit that goes nowhere", library_editor,
     [](Harness&) { return clicked(library_cell(0, kName)) + chord({Key::LeftShift}, Key::Tab) + typed("9"); },
     library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.6 1.22 0.9 casters, \"Desk\" \"Uncategorised\" 0.6 1.22 0.9 "
     "casters, prefab \"Stage left\""},
    {"library editor: Casters clicked, Tab, a name", library_editor,
     [](Harness&) { return clicked(library_cell(0, kCasters)) + tapped(Key::Tab) + typed("Oops"); }, library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.6 1.22 0.9, \"Desk\" \"Uncategorised\" 0.6 1.22 "
     "0.9 casters, prefab \"Stage left\""},
    {"library editor: Casters clicked, Shift+Tab, a name", library_editor,
     [](Harness&) { return clicked(library_cell(1, kCasters)) + chord({Key::LeftShift}, Key::Tab) + typed("Oops"); },
     library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.6 1.22 0.9 casters, \"Desk\" \"Uncategorised\" 0.6 "
     "1.22 0.9, prefab \"Stage left\""},
    {"inventory editor: Width clicked, digits, Tab, digits, Tab, digits, Enter", inventory_editor,
     [](Harness&) {
         return clicked(inventory_cell(0, kWidth + 1)) + typed("700") + tapped(Key::Tab) + typed("1111") +
                tapped(Key::Tab) + typed("222") + tapped(Key::Enter);
     },
     inventory_text, "\"Amp\" \"Uncategorised\" 1 0.7 1.111 0.222, \"Desk\" \"Uncategorised\" 1 0.6 1.22 0.9, "},
    {"Selected case pane: Width clicked, digits, Tab, digits, Tab, digits, Enter", one_selected_case,
     [](Harness& h) {
         return clicked(case_field(h, "Width")) + typed("0.7") + tapped(Key::Tab) + typed("0.8") + tapped(Key::Tab) +
                typed("0.5") + tapped(Key::Enter);
     },
     case_text, "\"Amp\" 0.7 0.8 0.5 casters"},
    {"Selected case pane: Casters clicked, Tab, letters", one_selected_case,
     [](Harness& h) {
         return clicked(where(h, "properties_scroll", {"selection/0", "Casters"}, 12.0f)) + tapped(Key::Tab) +
                typed("XYZ");
     },
     case_text, "\"Amp\" 0.6 0.6 0.6"},
    {"Selected truck pane: Length clicked, digits, Tab, letters, Enter", selected_truck,
     [](Harness& h) {
         return clicked(truck_field(h, "Length")) + typed("8.5") + tapped(Key::Tab) + typed("Oops") +
                tapped(Key::Enter);
     },
     truck_text, "\"Truck 1\" 8.5 2.472 2.936"},
    {"prefab editor: Rotate preview clicked, Tab, letters", prefabs_tab,
     [](Harness& h) {
         return clicked(where(h, "prefab_panel", {"Rotate preview"}, 12.0f)) + tapped(Key::Tab) + typed("Oops");
     },
     library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.6 1.22 0.9 casters, \"Desk\" \"Uncategorised\" 0.6 "
     "1.22 0.9 casters, prefab \"Stage left\""},
};

TEST(FieldCommit, ASingleClickTypesIntoASizeAndTabGoesOnInTheSameRow) {
    unsigned seed = 100;
    for (const ClickRow& row : kClickRows) {
        SCOPED_TRACE(row.what);
        // The places to click are found as the row's window is first shown.
        std::vector<Frames> variants = frame_variants(0, seed++);
        for (std::size_t v = 0; v < variants.size(); ++v) {
            SCOPED_TRACE(variants[v].what);
            Harness h;
            row.open(h);
            const QueuedEvents events = row.events(h);
            if (v == 0) variants = frame_variants(events.size(), seed);
            harness::deliver(h, events, variants[v].sizes, variants[v].seconds);
            EXPECT_EQ(row.read(h), row.expected);
        }
    }
}

// The inventory editor's size columns follow the longest size shown; a
// size typed longer widens them only once the keyboard rests, never while
// Tab carries it to the next cell, which would then lose what is typed.
TEST(FieldCommit, TabGoesOnInTheInventoryWhenATypedSizeWidensTheColumns) {
    auto events = [] {
        return clicked(inventory_cell(0, kWidth + 1)) + typed("31111") + clicked(inventory_cell(0, kDepth + 1)) +
               tapped(Key::Tab) + typed("1111");
    };
    std::vector<Frames> variants = frame_variants(0, 11);
    for (std::size_t v = 0; v < variants.size(); ++v) {
        SCOPED_TRACE(variants[v].what);
        Harness h;
        inventory_editor(h);
        const QueuedEvents typing = events();
        if (v == 0) variants = frame_variants(typing.size(), 11);
        harness::deliver(h, typing, variants[v].sizes, variants[v].seconds);
        EXPECT_EQ(inventory_text(h),
                  "\"Amp\" \"Uncategorised\" 1 31.111 1.22 1.111, \"Desk\" \"Uncategorised\" 1 0.6 1.22 0.9, ");
    }
}

// ---- an action while a field types

namespace fs = std::filesystem;

// Events put into the queue at once, so that a frame takes as many of them
// as it may: the typing and the key that ends it in the fewest frames.
void queue_all(Harness& h, const QueuedEvents& events) {
    for (const harness::QueuedEvent& e : events) {
        if (e.kind == harness::QueuedEvent::Kind::Key) h.queue_key(e.key, e.down);
        if (e.kind == harness::QueuedEvent::Kind::Text) h.queue_text(e.text);
    }
}

// Runs frames until nothing waits and the program has settled, or quit.
void settle(Harness& h) {
    for (int i = 0; i < 600 && (!h.queue().empty() || i < 8); ++i)
        if (!h.step()) return;
}

// How a document action ends the entry.
enum class Action { CtrlS, SaveAs, CloseRequest, FileMenuSave };

struct ActionRow {
    const char* what;
    Action action;
};

const ActionRow kActions[] = {
    {"Ctrl+S", Action::CtrlS},
    {"Ctrl+Shift+S", Action::SaveAs},
    {"the window's close request", Action::CloseRequest},
    {"File, Save", Action::FileMenuSave},
};

// The events all in one frame, or one a frame.
void deliver(Harness& h, const QueuedEvents& events, bool at_once) {
    harness::deliver(h, events, at_once ? std::vector<std::size_t>{events.size()} : std::vector<std::size_t>{});
}

// Types `typing` into the field `start` began, then ends it by `action`,
// at one event a frame or all at once.
void type_then_act(Harness& h, const QueuedEvents& start, const QueuedEvents& typing, Action action, bool at_once) {
    harness::deliver(h, start, {});
    QueuedEvents events = typing;
    if (action == Action::CtrlS) events = events + chord({Key::LeftCtrl}, Key::S);
    if (action == Action::SaveAs) events = events + chord({Key::LeftCtrl, Key::LeftShift}, Key::S);
    if (at_once) {
        queue_all(h, events);
    } else {
        harness::deliver(h, events, {});
    }
    if (action == Action::CloseRequest) h.request_close();
    if (action == Action::FileMenuSave) {
        if (at_once) h.step();
        ASSERT_TRUE(harness::open_menu(h, "File"));
        ASSERT_TRUE(harness::click_menu_entry(h, "Save"));
    }
    settle(h);
}

// A size typed into a pane, for the project saved as a file.
struct PaneRow {
    const char* what;
    void (*open)(Harness&);
    QueuedEvents (*start)(Harness&);
    QueuedEvents typing;
    std::string (*read)(const std::vector<case_::PackRecord>&);
    std::string typed;  // what the file holds once the typed value is in it
};

const PaneRow kPaneRows[] = {
    {"the Selected truck pane's Length", selected_truck, [](Harness& h) { return clicked(truck_field(h, "Length")); },
     typed("14"),
     [](const std::vector<case_::PackRecord>& packs) { return number(packs.at(0).content.trucks.at(0).length); }, "14"},
    {"the Selected case pane's Width", one_selected_case, [](Harness& h) { return clicked(case_field(h, "Width")); },
     typed("0.5"),
     [](const std::vector<case_::PackRecord>& packs) { return number(packs.at(0).content.placed.at(0).width); }, "0.5"},
};

TEST(FieldCommit, ASizeBeingTypedReachesTheDocumentBeforeASaveOrAClose) {
    for (const PaneRow& row : kPaneRows) {
        for (const ActionRow& action : kActions) {
            for (const bool at_once : {false, true}) {
                SCOPED_TRACE(std::string(row.what) + ", then " + action.what +
                             (at_once ? ", all at once" : ", one event a frame"));
                Harness h;
                row.open(h);
                const fs::path file = h.scratch() / "show.pack";
                h.dialogs().file_answers.push_back(file);
                documents::request_action(h.res<documents::Documents>(), scene(h), documents::SaveAs{});
                h.step(3);
                ASSERT_TRUE(fs::exists(file));
                const fs::path other = h.scratch() / "other.pack";
                if (action.action == Action::SaveAs) h.dialogs().file_answers.push_back(other);

                type_then_act(h, row.start(h), row.typing, action.action, at_once);

                const auto& docs = h.res<documents::Documents>();
                if (action.action == Action::CloseRequest) {
                    EXPECT_TRUE(docs.waiting && std::holds_alternative<documents::Quit>(*docs.waiting))
                        << "the close asks \"Save changes?\"";
                    continue;
                }
                const auto saved = document_store::read_project(action.action == Action::SaveAs ? other : file);
                ASSERT_TRUE(saved) << saved.error();
                EXPECT_EQ(row.read(saved.value()), row.typed);
            }
        }
    }
}

// The project saved as a file in the scratch folder, the pane open.
fs::path saved_project(Harness& h, const PaneRow& row) {
    row.open(h);
    fs::path file = h.scratch() / "show.pack";
    h.dialogs().file_answers.push_back(file);
    documents::request_action(h.res<documents::Documents>(), scene(h), documents::SaveAs{});
    h.step(3);
    EXPECT_TRUE(fs::exists(file));
    return file;
}

std::string read_back(const PaneRow& row, const fs::path& file) {
    const auto saved = document_store::read_project(file);
    return saved ? row.read(saved.value()) : "unreadable: " + saved.error();
}

// Two entries of one field with a save between them: a correction typed
// right after Ctrl+S is an entry of its own, taken when it ends.
struct Correction {
    const PaneRow* pane;
    glm::vec2 (*field)(Harness&);
    glm::vec2 (*other)(Harness&);  // the next field of the pane
    QueuedEvents second;
    std::string taken;  // the second entry's number, as the file holds it
};

TEST(FieldCommit, ANumberTypedAgainRightAfterASaveIsTakenWhenThatEntryEnds) {
    const Correction rows[] = {
        {&kPaneRows[0], [](Harness& h) { return truck_field(h, "Length"); },
         [](Harness& h) { return truck_field(h, "Width"); }, typed("17"), "17"},
        {&kPaneRows[1], [](Harness& h) { return case_field(h, "Width"); },
         [](Harness& h) { return case_field(h, "Depth"); }, typed("0.9"), "0.9"},
    };
    struct End {
        const char* what;
        QueuedEvents (*events)(Harness&, const Correction&);
    };
    const End ends[] = {
        {"a click on the next field", [](Harness& h, const Correction& c) { return clicked(c.other(h)); }},
        {"Tab", [](Harness&, const Correction&) { return tapped(Key::Tab); }},
        {"Enter", [](Harness&, const Correction&) { return tapped(Key::Enter); }},
    };
    unsigned seed = 40;
    for (const Correction& row : rows) {
        for (const End& end : ends) {
            Harness probe;
            const glm::vec2 field = (row.pane->open(probe), row.field(probe));
            const QueuedEvents events = clicked(field) + row.pane->typing + chord({Key::LeftCtrl}, Key::S) +
                                        clicked(field) + row.second + end.events(probe, row) +
                                        chord({Key::LeftCtrl}, Key::S);
            for (const Frames& frames : frame_variants(events.size(), seed++)) {
                SCOPED_TRACE(std::string(row.pane->what) + ", the second entry ended by " + end.what + ", " +
                             frames.what);
                Harness h;
                const fs::path file = saved_project(h, *row.pane);
                harness::deliver(h, events, frames.sizes, frames.seconds);
                EXPECT_EQ(read_back(*row.pane, file), row.taken);
            }
        }
    }
}

// Ctrl held down through two shortcuts while a field types: the first
// waits for the field and goes first, the second after it, on what the
// first left. A save never gives way to what was pressed after it.
struct TwoShortcuts {
    const char* what;
    QueuedEvents second;  // pressed with Ctrl still down
    // What the second left, once the file holds the typed number.
    std::string (*after)(Harness&, const fs::path& other);
    std::string expected;
};

QueuedEvents ctrl_through(const QueuedEvents& keys) {
    return QueuedEvents{{harness::QueuedEvent::Kind::Key, Key::LeftCtrl, true, {}, {}}} + keys +
           QueuedEvents{{harness::QueuedEvent::Kind::Key, Key::LeftCtrl, false, {}, {}}};
}

TEST(FieldCommit, ASecondShortcutRightAfterAWaitingSaveGoesAfterTheSave) {
    const TwoShortcuts rows[] = {
        {"S then N", tapped(Key::N),
         [](Harness& h, const fs::path&) {
             const auto& docs = h.res<documents::Documents>();
             return std::string(docs.waiting ? "asks \"Save changes?\"" : "asks nothing") + ", " +
                    (docs.current_file ? "the project is open" : "a new document") + " with " +
                    number(scene(h).truck_set.trucks.at(0).length) + " m";
         },
         "asks nothing, a new document with 13.58 m"},
        {"S then O", tapped(Key::O),
         [](Harness& h, const fs::path&) {
             const auto& calls = h.dialogs().calls;
             const bool asked = std::any_of(calls.begin(), calls.end(),
                                            [](const harness::ScriptedDialogs::Call& c) { return c.kind == "open"; });
             return std::string(asked ? "the open dialog asked" : "no open dialog") + ", " +
                    (h.res<documents::Documents>().waiting ? "asks \"Save changes?\"" : "asks nothing");
         },
         "the open dialog asked, asks nothing"},
        {"S then Q", tapped(Key::Q),
         [](Harness& h, const fs::path&) { return std::string(h.app().exit_requested() ? "quit" : "still running"); },
         "quit"},
        {"S then Shift+S", chord({Key::LeftShift}, Key::S),
         [](Harness&, const fs::path& other) { return "Save As wrote " + read_back(kPaneRows[0], other); },
         "Save As wrote 14"},
    };
    for (const TwoShortcuts& row : rows) {
        for (const bool at_once : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (at_once ? ", all at once" : ", one event a frame"));
            Harness h;
            const fs::path file = saved_project(h, kPaneRows[0]);
            const fs::path other = h.scratch() / "other.pack";
            h.dialogs().file_answers.push_back(other);
            const QueuedEvents events =
                clicked(truck_field(h, "Length")) + typed("14") + ctrl_through(tapped(Key::S) + row.second);
            deliver(h, events, at_once);
            EXPECT_EQ(read_back(kPaneRows[0], file), "14");
            EXPECT_EQ(row.after(h, other), row.expected);
        }
    }
}

// A save with nothing typing leaves the keyboard and the pointer where
// they were: Tab goes on from the field last used, and a click right after
// the save counts where it lands.
TEST(FieldCommit, RightAfterASaveTabAndAClickGoOnWhereTheyWere) {
    struct Row {
        const char* what;
        QueuedEvents (*events)(Harness&);
        std::string expected;
    };
    const Row rows[] = {
        {"Length left by Enter, Ctrl+S, Tab, a width",
         [](Harness& h) {
             return clicked(truck_field(h, "Length")) + typed("14") + tapped(Key::Enter) +
                    chord({Key::LeftCtrl}, Key::S) + tapped(Key::Tab) + typed("2.3") + tapped(Key::Enter);
         },
         "\"Truck 1\" 14 2.3 2.936"},
        {"Ctrl+S, then at once a click on Length",
         [](Harness& h) {
             return chord({Key::LeftCtrl}, Key::S) + clicked(truck_field(h, "Length")) + typed("12") +
                    tapped(Key::Enter);
         },
         "\"Truck 1\" 12 2.472 2.936"},
    };
    for (const Row& row : rows) {
        for (const bool at_once : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (at_once ? ", all at once" : ", one event a frame"));
            Harness h;
            const fs::path file = saved_project(h, kPaneRows[0]);
            const QueuedEvents events = row.events(h);
            deliver(h, events, at_once);
            EXPECT_EQ(truck_text(h), row.expected);
        }
    }
}

// What holds a waiting save to the shortest wait: the pass that takes the
// key ends the entry, the next draws the field, which hands its number
// over, and the file is written at that pass's end.
TEST(FieldCommit, AWaitingSaveWritesTheFileWithinTwoPassesOfItsKey) {
    Harness h;
    const fs::path file = saved_project(h, kPaneRows[0]);
    harness::deliver(h, clicked(truck_field(h, "Length")) + typed("14"), {});
    h.queue_key(Key::LeftCtrl, true);
    h.queue_key(Key::S, true);
    int passes = 0;
    while (!h.queue().empty() && passes < 10) {
        h.step();
        ++passes;
    }
    ASSERT_TRUE(h.queue().empty()) << "the key was never taken";
    int after = 0;
    while (read_back(kPaneRows[0], file) != "14" && after < 10) {
        h.step();
        ++after;
    }
    EXPECT_LE(after, 1) << "passes after the one that took Ctrl+S";
}

TEST(FieldCommit, ANumberTypedAsAWindowOpensOverThePaneIsTakenOnceThePaneShowsAgain) {
    for (const bool at_once : {false, true}) {
        SCOPED_TRACE(at_once ? "all at once" : "one event a frame");
        // The export shortcut opens the dialog once the truck has the size
        // its pane shows, so that the drawing is of that truck.
        Harness h;
        selected_truck(h);
        harness::deliver(h, clicked(truck_field(h, "Length")), {});
        const QueuedEvents events = typed("14") + chord({Key::LeftCtrl, Key::LeftShift}, Key::E);
        deliver(h, events, at_once);
        EXPECT_TRUE(h.res<drawing::DrawingExport>().open);
        EXPECT_EQ(truck_text(h), "\"Truck 1\" 14 2.472 2.936");
    }
}

// Another window over the pane ends the entry in a frame that does not draw
// the pane (the program's own windows end a typing field with the click or
// key that opens them; this one is opened from code). What was typed counts
// when the pane shows again, and only for what it was typed over: not once
// the value was changed meanwhile, nor for another document or pack whose
// truck has the same size and place in the list. And it counts once: a
// value that is changed back later does not bring it back.
struct Meanwhile {
    const char* what;
    void (*change)(Harness&);  // while the window covers the pane
    void (*later)(Harness&);   // after the pane showed again
    const char* shown;         // by the truck pane in the end
    bool modified;             // the document then differs from the one saved
};

void two_packs(Harness& h) {
    std::vector<case_::PackRecord> packs = packs::all_packs(scene(h));
    packs.push_back({"Pack 2", packs.front().content});
    scene(h).packs = packs;
    scene(h).active_pack = 0;
    h.res<documents::Documents>().saved = packs;
}

const Meanwhile kMeanwhile[] = {
    {"nothing changed meanwhile", [](Harness&) {}, [](Harness&) {}, "\"Truck 1\" 14 2.472 2.936", true},
    {"the length changed meanwhile, and later back", [](Harness& h) { scene(h).truck_set.trucks[0].length = 9.0f; },
     [](Harness& h) { scene(h).truck_set.trucks[0].length = 13.58f; }, "\"Truck 1\" 13.58 2.472 2.936", false},
    {"a new document meanwhile",
     [](Harness& h) {
         documents::request_action(h.res<documents::Documents>(), scene(h), documents::New{});
         h.step(3);
         scene(h).truck_set.selected_truck = 0;
     },
     [](Harness&) {}, "\"Truck 1\" 13.58 2.472 2.936", false},
    {"another pack meanwhile",
     [](Harness& h) {
         packs::switch_pack(scene(h), 1);
         scene(h).truck_set.selected_truck = 0;
     },
     [](Harness&) {}, "\"Truck 1\" 13.58 2.472 2.936", false},
};

TEST(FieldCommit, ANumberWhoseFieldAWindowCoveredCountsOnlyForWhatItWasTypedOver) {
    for (const Meanwhile& row : kMeanwhile) {
        SCOPED_TRACE(row.what);
        Harness h;
        selected_truck(h);
        two_packs(h);
        h.step();
        harness::deliver(h, clicked(truck_field(h, "Length")) + typed("14"), {});
        ASSERT_NE(GImGui->ActiveIdWindow, nullptr) << "the field does not type";
        h.res<settings::Settings>().open = true;
        h.step(3);
        EXPECT_FALSE(ImGui::GetIO().WantTextInput);
        row.change(h);
        h.res<settings::Settings>().open = false;
        h.step(3);
        row.later(h);
        h.step(3);
        EXPECT_EQ(truck_text(h), row.shown);
        const auto& docs = h.res<documents::Documents>();
        EXPECT_EQ(documents::document_is_modified(docs.saved, scene(h)), row.modified);
    }
}

// What a number typed into a window's field counts for when the window's
// own question is the one a close asks, or the settings are what it keeps.
struct WindowRow {
    const char* what;
    void (*open)(Harness&);
    QueuedEvents (*start)(Harness&);
    QueuedEvents typing;
    std::string (*after_close)(Harness&);
    std::string expected;
};

std::string settings_file_truck(Harness& h) {
    std::ifstream in(h.roaming_dir() / "settings.json");
    const nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
    if (root.is_discarded() || !root.contains("truck")) return "no truck in settings.json";
    const auto& truck = root["truck"];
    return number(truck[1].get<float>()) + " " + number(truck[0].get<float>()) + " " + number(truck[2].get<float>());
}
std::string library_question(Harness& h) {
    const auto& libs = h.res<libraries::Libraries>();
    return libs.confirm_discard ? "asks \"Discard changes?\", " + library_text(h) : "asks nothing";
}
std::string inventory_question(Harness& h) {
    const auto& inv = h.res<inventory::InventoryUi>();
    return inv.confirm_discard ? "asks \"Discard changes?\", " + inventory_text(h) : "asks nothing";
}

const WindowRow kWindowRows[] = {
    {"the Settings window's Truck length", settings_window,
     [](Harness& h) {
         return double_click(where(h, "settings_page_1", {"Truck length", "##length"}, -200.0f));
     },
     typed("9"), settings_file_truck, "9 2.472 2.936"},
    {"the library editor's last Height", library_editor, [](Harness&) { return clicked(library_cell(1, kHeight)); },
     typed("700"), library_question,
     "asks \"Discard changes?\", \"Tour kit\", \"Amp\" \"Uncategorised\" 0.6 1.22 0.9 casters, \"Desk\" "
     "\"Uncategorised\" 0.6 1.22 0.7 casters, prefab \"Stage left\""},
    {"the inventory editor's last Height", inventory_editor,
     [](Harness&) { return clicked(inventory_cell(1, kHeight + 1)); }, typed("700"), inventory_question,
     "asks \"Discard changes?\", \"Amp\" \"Uncategorised\" 1 0.6 1.22 0.9, \"Desk\" \"Uncategorised\" 1 0.6 1.22 "
     "0.7, "},
};

TEST(FieldCommit, ANumberBeingTypedInAWindowCountsWhenTheMainWindowCloses) {
    for (const WindowRow& row : kWindowRows) {
        for (const bool at_once : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (at_once ? ", all at once" : ", one event a frame"));
            Harness h;
            row.open(h);
            type_then_act(h, row.start(h), row.typing, Action::CloseRequest, at_once);
            EXPECT_EQ(row.after_close(h), row.expected);
        }
    }
}

// ---- Tab past the last field

struct LastFieldRow {
    const char* what;
    void (*open)(Harness&);
    QueuedEvents (*start)(Harness&);
    QueuedEvents first;   // typed, then Tab
    QueuedEvents second;  // typed after the Tab, which go nowhere
    std::string (*read)(Harness&);
    std::string expected;
};

const LastFieldRow kLastFields[] = {
    {"the library editor's last row, Height", library_editor,
     [](Harness&) { return clicked(library_cell(1, kHeight)); }, typed("1150"), typed("99"), library_text,
     "\"Tour kit\", \"Amp\" \"Uncategorised\" 0.6 1.22 0.9 casters, \"Desk\" \"Uncategorised\" 0.6 1.22 1.15 "
     "casters, prefab \"Stage left\""},
    {"the inventory editor's last row, Height", inventory_editor,
     [](Harness&) { return clicked(inventory_cell(1, kHeight + 1)); }, typed("60"), typed("5"), inventory_text,
     "\"Amp\" \"Uncategorised\" 1 0.6 1.22 0.9, \"Desk\" \"Uncategorised\" 1 0.6 1.22 0.06, "},
    {"the Selected case pane's Height", one_selected_case, [](Harness& h) { return clicked(case_field(h, "Height")); },
     typed("1.2"), typed("5") + tapped(Key::Enter), case_text, "\"Amp\" 0.6 0.6 1.2 casters"},
    {"the Selected truck pane's Height", selected_truck, [](Harness& h) { return clicked(truck_field(h, "Height")); },
     typed("2.7"), typed("8") + tapped(Key::Enter), truck_text, "\"Truck 1\" 13.58 2.472 2.7"},
    {"the Settings window's Truck height", settings_window,
     [](Harness& h) {
         return double_click(where(h, "settings_page_1", {"Truck height", "##length"}, -200.0f));
     },
     typed("2.7"), typed("2.8") + tapped(Key::Enter), settings_text, "13.58 2.472 2.7"},
    {"the export dialog's Split", export_dialog,
     [](Harness& h) { return double_click(where(h, "export_options", {"##split"}, 12.0f)); }, typed("1.2"), typed("5"),
     export_text, "1.2"},
};

TEST(FieldCommit, TabPastTheLastFieldTakesTheValueAndEndsTheEntry) {
    for (const LastFieldRow& row : kLastFields) {
        for (const bool at_once : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (at_once ? ", all at once" : ", one event a frame"));
            Harness h;
            row.open(h);
            harness::deliver(h, row.start(h), {});
            ASSERT_NE(GImGui->ActiveIdWindow, nullptr) << "the field does not type";
            const QueuedEvents events = row.first + tapped(Key::Tab) + row.second;
            deliver(h, events, at_once);
            EXPECT_EQ(row.read(h), row.expected);
            EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "nothing types after the Tab";
        }
    }
}

// ---- Escape in a modal window

struct EscapeRow {
    const char* what;
    void (*open)(Harness&);
    QueuedEvents (*start)(Harness&);
    std::string (*read)(Harness&);
    bool (*open_now)(Harness&);
    QueuedEvents typing;  // a number the field takes
    // What it reads once taken and the window closed; nothing to read where
    // the window keeps nothing after it closes.
    std::string taken;
};

const EscapeRow kEscapeRows[] = {
    {"the Settings window's Truck length", settings_window,
     [](Harness& h) {
         return double_click(where(h, "settings_page_1", {"Truck length", "##length"}, -200.0f));
     },
     settings_text, [](Harness& h) { return h.res<settings::Settings>().open; }, typed("2.5"), "2.5 2.472 2.936"},
    {"the export dialog's Split", export_dialog,
     [](Harness& h) { return double_click(where(h, "export_options", {"##split"}, 12.0f)); }, export_text,
     [](Harness& h) { return h.res<drawing::DrawingExport>().open; }, typed("1.2"), ""},
};

TEST(FieldCommit, EscapeWhileTypingGivesTheValueBackAndASecondOneClosesTheWindow) {
    for (const EscapeRow& row : kEscapeRows) {
        for (const bool at_once : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (at_once ? ", all at once" : ", one event a frame"));
            Harness h;
            row.open(h);
            const std::string before = row.read(h);
            harness::deliver(h, row.start(h), {});
            ASSERT_NE(GImGui->ActiveIdWindow, nullptr) << "the field does not type";
            const QueuedEvents events = typed("7") + tapped(Key::Escape);
            deliver(h, events, at_once);
            EXPECT_EQ(row.read(h), before);
            EXPECT_TRUE(row.open_now(h)) << "one Escape ends the entry alone";
            harness::deliver(h, tapped(Key::Escape), {});
            EXPECT_FALSE(row.open_now(h)) << "the second closes the window";
        }
    }
}

// Enter ends the entry; an Escape right after it, however soon, is an
// Escape with nothing typing, which closes the window.
TEST(FieldCommit, AnEscapeRightAfterEnterClosesTheWindowWithTheNumberTaken) {
    for (const EscapeRow& row : kEscapeRows) {
        const QueuedEvents events = row.typing + tapped(Key::Enter) + tapped(Key::Escape);
        for (const Frames& frames : frame_variants(events.size(), 7)) {
            SCOPED_TRACE(std::string(row.what) + ", " + frames.what);
            Harness h;
            row.open(h);
            harness::deliver(h, row.start(h), {});
            ASSERT_NE(GImGui->ActiveIdWindow, nullptr) << "the field does not type";
            harness::deliver(h, events, frames.sizes, frames.seconds);
            if (!row.taken.empty()) {
                EXPECT_EQ(row.read(h), row.taken);
            }
            EXPECT_FALSE(row.open_now(h));
        }
    }
}

TEST(FieldCommit, ADragStillDragsAndADoubleClickStillTypes) {
    {
        Harness h;
        library_editor(h);
        const glm::vec2 at = library_cell(0, kWidth);
        h.drag_right(at.x, at.y, 20);
        h.step(2);
        const float width = h.res<libraries::Libraries>().draft->cases[0].width;
        EXPECT_GT(width, 0.61f) << "a drag of 20 points at 1 mm a point";
        EXPECT_LE(width, 0.62f);
        EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "a drag starts no typing";
    }
    for (const std::vector<std::size_t>& sizes : {std::vector<std::size_t>{}, std::vector<std::size_t>{20}}) {
        Harness h;
        library_editor(h);
        const glm::vec2 at = library_cell(0, kWidth);
        harness::deliver(h, double_click(at) + typed("650") + tapped(Key::Enter), sizes);
        EXPECT_EQ(h.res<libraries::Libraries>().draft->cases[0].width, 0.65f);
    }
}

}  // namespace field_commit_test
