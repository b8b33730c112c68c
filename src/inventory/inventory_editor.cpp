// The inventory editor window: a modal over the main window with two pages,
// the draft as a table beside the library panel, and the CSV import page.
// The table lays out only the rows in view, so a draft of thousands of rows
// costs what a screenful costs.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include <imgui.h>

#include "base/units.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/number_fields.hpp"
#include "inventory/inventory.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/tutorial_events.hpp"
#include "kit/units_ui.hpp"
#include "kit/widgets.hpp"
#include "model/models.hpp"

namespace inventory {
namespace {

constexpr std::uint32_t kAnchorCustomCase = 4;
constexpr std::uint32_t kAnchorSaveInventory = 5;
constexpr std::uint32_t kAnchorExportCsv = 14;

constexpr float kHeaderHeight = 44.0f;
constexpr float kRowHeight = 30.0f;
constexpr float kTableSpacing = 6.0f;
constexpr float kLeastTableWidth = 740.0f;

struct Column {
    const char* metric;
    const char* imperial;
    float width;  // 0: shares what the fixed columns leave
    float least;
};
constexpr Column kColumns[] = {
    {"Name", "Name", 0.0f, 90.0f},
    {"Category", "Category", 0.0f, 70.0f},
    {"Model", "Model", 125.0f, 0.0f},
    {"Qty", "Qty", 40.0f, 0.0f},
    {"Width (mm)", "Width (in)", 48.0f, 0.0f},
    {"Depth (mm)", "Depth (in)", 48.0f, 0.0f},
    {"Height (mm)", "Height (in)", 48.0f, 0.0f},
    {"Colour", "Colour", 70.0f, 0.0f},
    {"Start tipped", "Start tipped", 60.0f, 0.0f},
    {"Casters", "Casters", 42.0f, 0.0f},
    {"", "", 54.0f, 0.0f},
};
constexpr int kModelColumn = 2;
constexpr int kFirstSizeColumn = 4;
constexpr int kColourColumn = 7;
constexpr int kRemoveColumn = 10;
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));
constexpr int kQtyColumn = 3;
constexpr engine::UiId kQtyDigitsId = engine::ui_id("inventory_qty_digits");
constexpr engine::UiId kSizeWidthId = engine::ui_id("inventory_size_width");

// A combo box as wide as its widest entry needs: the text, the frame's
// padding and the arrow button.
template <class Names>
float combo_width(const Names& names) {
    float widest = 0.0f;
    for (const std::string_view name : names)
        widest = std::max(widest, ImGui::CalcTextSize(name.data(), name.data() + name.size()).x);
    return std::ceil(widest + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight());
}

// The widest word of a header: a header of several words wraps, a word does not.
float widest_word(std::string_view text) {
    float widest = 0.0f;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        widest = std::max(widest, ImGui::CalcTextSize(word.data(), word.data() + word.size()).x);
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    }
    return std::ceil(widest);
}

void anchor_last_item(std::uint32_t key) {
    tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {key});
}

void strong_text(const char* text) { ImGui::TextUnformatted(text); }

void weak_text(const char* text) { ImGui::TextDisabled("%s", text); }

// The status line has room of one line even when there is none, so a
// message that appears does not move the window; one of more lines takes
// them from the two areas below it.
void status_line(EditorFrame& frame) {
    const float line = ImGui::GetTextLineHeight();
    if (!frame.inventory.status) {
        ImGui::Dummy(ImVec2(0.0f, line));
        return;
    }
    const float used =
        ImGui::CalcTextSize(frame.inventory.status->c_str(), nullptr, false, ImGui::GetContentRegionAvail().x).y;
    ImGui::TextWrapped("%s", frame.inventory.status->c_str());
    frame.layout.area_height = std::max(frame.layout.area_height - std::max(used - line, 0.0f), 80.0f);
}

void table_page(EditorFrame& frame) {
    widgets::modal_heading(frame.gui, "Edit case inventory");
    csv_buttons(frame.inventory);
    status_line(frame);
    ImGui::TextUnformatted(counts_label(frame.scene, frame.draft).c_str());
    inventory_editor_columns(frame);
    ImGui::Separator();
    const SaveCancel clicked = save_inventory_buttons();
    frame.save_clicked = clicked.save;
    frame.cancel_clicked = clicked.cancel;
}

void csv_page(EditorFrame& frame) {
    widgets::modal_heading(frame.gui, "Import inventory CSV");
    ImGui::TextUnformatted("Import cases into waiting inventory.");
    if (ImGui::CollapsingHeader("CSV format and example")) {
        const float most = std::max(frame.gui.screen.height() - 180.0f, 100.0f);
        const float height = std::clamp(20.0f * ImGui::GetTextLineHeightWithSpacing(), 64.0f, most);
        ImGui::BeginChild("csv_import_view", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 64.0f), height), false);
        csv_format_help(frame.gui);
        ImGui::EndChild();
    }
    if (frame.inventory.status) ImGui::TextWrapped("%s", frame.inventory.status->c_str());
    ImGui::Separator();
    csv_import_page(frame.inventory);
}

}  // namespace

EditorLayout editor_layout(float screen_width, float screen_height, bool tutorial_running, bool csv_page) {
    EditorLayout layout;
    layout.narrow = tutorial_running && screen_width < 1200.0f;
    const float margin = tutorial_running && !layout.narrow ? 660.0f : 48.0f;
    layout.window_width = std::clamp(screen_width - margin, 280.0f, csv_page ? 520.0f : 1600.0f);
    layout.area_height = std::clamp(screen_height - (layout.narrow ? 430.0f : 290.0f), 80.0f, 560.0f);
    return layout;
}

float library_width(float available) { return std::clamp(0.23f * available, 180.0f, 300.0f); }

std::string counts_label(const case_::CaseScene& scene, const std::vector<InventoryRow>& draft) {
    std::uint64_t waiting = 0;
    for (const auto& row : draft) {
        waiting = row.quantity > std::numeric_limits<std::uint64_t>::max() - waiting
                      ? std::numeric_limits<std::uint64_t>::max()
                      : waiting + row.quantity;
    }
    return std::to_string(scene.placed.size()) + " placed \u00b7 " + std::to_string(waiting) + " waiting";
}

bool inventory_editor_window(InventoryUi& inventory, engine::GuiState& gui, case_::CaseScene& scene,
                             const libraries::Libraries& libraries, history::History& history) {
    if (!inventory.draft) return false;
    EditorFrame frame{
        gui,
        inventory,
        *inventory.draft,
        scene,
        libraries,
        editor_layout(gui.screen.width(), gui.screen.height(), tutorial::is_running(gui), inventory.csv_page)};
    engine::ModalDesc desc = widgets::modal_for_id(gui, "case_inventory_editor");
    desc.width = frame.layout.window_width;
    // Low on a narrow screen, so the walkthrough's bubble keeps the top.
    if (frame.layout.narrow) {
        desc.position = ImVec2(gui.screen.min_x + gui.screen.width() * 0.5f, gui.screen.max_y - 12.0f);
        desc.pivot = ImVec2(0.5f, 1.0f);
    }
    // Escape in a text field ends that edit, as it does in any field; it
    // does not throw away the whole draft. The next Escape closes the editor.
    desc.fields_take_escape = true;
    const bool asking = inventory.confirm_discard;
    desc.covered = asking;  // the question above takes the clicks
    // Enter saves the table page, as "Save inventory" does.
    const bool enter = !asking && !inventory.csv_page && widgets::consume_enter(gui);
    const engine::ModalResponse response = engine::show_modal(gui, desc, [&] { inventory_window_body(frame); });
    if (asking) {
        // The editor's Escape, taken before the question saw it, is the question's.
        const widgets::DiscardAnswer answer =
            widgets::discard_changes_modal_host(gui, "The changes to the inventory are not saved.");
        if (answer.discard) {
            cancel_inventory(inventory);
        } else if (answer.keep || response.should_close) {
            inventory.confirm_discard = false;
        }
        return true;
    }
    if (frame.save_clicked || enter) {
        if (save_inventory(inventory, scene, history))
            tutorial::signal_event(gui, tutorial::TutorialEvent::InventorySaved);
    } else if (frame.cancel_clicked) {
        cancel_inventory(inventory);
    } else if (response.should_close) {
        // Escape or a click beside the editor asks first when the draft
        // would change the waiting cases; an unchanged one closes at once.
        if (draft_changes_waiting(*inventory.draft, scene.waiting)) {
            inventory.confirm_discard = true;
        } else {
            cancel_inventory(inventory);
        }
    }
    return true;
}

void inventory_window_body(EditorFrame& frame) {
    if (frame.inventory.csv_page) {
        csv_page(frame);
    } else {
        table_page(frame);
    }
}

void inventory_editor_columns(EditorFrame& frame) {
    const float available = ImGui::GetContentRegionAvail().x;
    frame.library_width = library_width(available);
    frame.table_width = std::max(available - frame.library_width - ImGui::GetStyle().ItemSpacing.x, 1.0f);
    ImGui::BeginChild("inventory_table_side", ImVec2(frame.table_width, frame.layout.area_height), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    inventory_editor_body(frame);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("inventory_library_side", ImVec2(frame.library_width, frame.layout.area_height), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    library_side(frame);
    ImGui::EndChild();
}

void inventory_editor_body(EditorFrame& frame) {
    std::optional<std::size_t> pending_removal;
    const ImVec2 area(std::max(frame.table_width, 64.0f), std::max(frame.layout.area_height - 32.0f, 64.0f));
    // The modal's wide margin would leave the table no room; the scroll
    // area has a narrow one of its own.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    ImGui::BeginChild("inventory_table_scroll", area, true, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PopStyleVar();
    inventory_table(frame, frame.draft, frame.table_width, pending_removal);
    ImGui::EndChild();
    if (pending_removal && *pending_removal < frame.draft.size())
        frame.draft.erase(frame.draft.begin() + static_cast<std::ptrdiff_t>(*pending_removal));
    const bool add = ImGui::Button("Add custom case");
    if (!tutorial::library_hint_active(frame.gui)) anchor_last_item(kAnchorCustomCase);
    if (add) {
        frame.draft.push_back({case_::default_case_record(), 1});
        ++frame.inventory.custom_rows_added;
    }
}

void inventory_table(EditorFrame& frame, std::vector<InventoryRow>& rows, float width,
                     std::optional<std::size_t>& pending_removal) {
    const float table_width = std::max(width - 20.0f, kLeastTableWidth);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kTableSpacing, ImGui::GetStyle().ItemSpacing.y));
    // With one point of cell padding a 28-point widget fills a 30-point row
    // exactly, so the clipper's row height is the painted one. Two points
    // at the sides leave the Name and Category columns room in a window of
    // 1280 points once every other column shows its longest entry.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(2.0f, 1.0f));
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoKeepColumnsVisible;
    // A quantity of more digits than the Qty column shows (a merged row of
    // ten thousand cases and more) widens that column, so no quantity is
    // ever shown cut short. The toolkit takes a column's first width only
    // when it first meets the table, so each such width is a table of its own.
    // While a widget is in use, or the keyboard focus is on its way to one
    // (Tab), the table stays the one it belongs to.
    std::uint64_t most = 0;
    for (const auto& row : rows) most = std::max(most, row.quantity);
    std::size_t& digits = frame.gui.memory.get_or_insert<std::size_t>(kQtyDigitsId, 4);
    const bool in_use = ImGui::IsAnyItemActive() || engine::focus_on_its_way();
    if (!in_use) digits = std::max<std::size_t>(std::to_string(most).size(), 4);
    const std::string widest(digits, '0');
    const float qty_width = digits <= 4
                                ? kColumns[kQtyColumn].width
                                : std::max(kColumns[kQtyColumn].width, ImGui::CalcTextSize(widest.c_str()).x + 6.0f);
    // Sizes likewise: the columns are as wide as the longest size shown,
    // counted in whole points.
    const float frame_padding = ImGui::GetStyle().FramePadding.x * 2.0f;
    int& size_width = frame.gui.memory.get_or_insert<int>(kSizeWidthId, 0);
    if (!in_use || size_width == 0) {
        const bool imperial = units::imperial_flag(frame.gui);
        float longest = ImGui::CalcTextSize(units::case_size_text(1.22f, imperial).c_str()).x;
        for (const auto& row : rows) {
            for (const float metres : {row.case_.width, row.case_.depth, row.case_.height})
                longest = std::max(longest, ImGui::CalcTextSize(units::case_size_text(metres, imperial).c_str()).x);
        }
        size_width = static_cast<int>(std::ceil(longest + frame_padding));
    }
    // Every column is at least as wide as its longest entry and the longest
    // word of its header, so no colour, model, size or header is cut.
    float widths[kColumnCount];
    for (int i = 0; i < kColumnCount; ++i) widths[i] = std::max(kColumns[i].width, widest_word(kColumns[i].metric));
    std::array<std::string_view, case_::kModelCount> model_names;
    for (std::size_t i = 0; i < model_names.size(); ++i) model_names[i] = models::model_name(i);
    widths[kModelColumn] = std::max(widths[kModelColumn], combo_width(model_names));
    std::array<std::string_view, case_::kColourCount> colours;
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = case_::colour_label(static_cast<case_::CaseColour>(i));
    widths[kColourColumn] = std::max(widths[kColourColumn], combo_width(colours));
    for (int i = kFirstSizeColumn; i < kFirstSizeColumn + 3; ++i)
        widths[i] = std::max(widths[i], static_cast<float>(size_width));
    widths[kQtyColumn] = qty_width;
    // The button's word in this font, if wider than the column.
    widths[kRemoveColumn] = std::max(kColumns[kRemoveColumn].width, ImGui::CalcTextSize("Remove").x + 4.0f);
    ImGui::PushID(static_cast<int>(digits * 100000 + static_cast<std::size_t>(size_width)));
    if (ImGui::BeginTable("inventory_table", kColumnCount, flags, ImVec2(table_width, 0.0f))) {
        // Name and Category share what the fixed columns leave, each keeping its least width.
        float fixed = 0.0f;
        for (int i = 0; i < kColumnCount; ++i) fixed += kColumns[i].width > 0.0f ? widths[i] : 0.0f;
        const float padding = ImGui::GetStyle().CellPadding.x * 2.0f + 1.0f;
        const float rest = (table_width - fixed - padding * static_cast<float>(kColumnCount)) * 0.5f;
        // When both keep their least width they stretch over exactly what is
        // left; otherwise they stay at it and the table scrolls sideways.
        const bool stretch = rest >= kColumns[0].least && rest >= kColumns[1].least;
        for (int i = 0; i < kColumnCount; ++i) {
            const Column& c = kColumns[i];
            const char* id = c.metric[0] ? c.metric : "##remove";
            if (c.width > 0.0f) {
                ImGui::TableSetupColumn(id, ImGuiTableColumnFlags_WidthFixed, widths[i]);
            } else if (stretch) {
                ImGui::TableSetupColumn(id, ImGuiTableColumnFlags_WidthStretch, 1.0f);
            } else {
                ImGui::TableSetupColumn(id, ImGuiTableColumnFlags_WidthFixed, c.least);
            }
        }
        const bool imperial = units::imperial_flag(frame.gui);
        inventory_table_header(imperial);
        if (auto refusal = inventory_table_body(rows, pending_removal, imperial))
            frame.inventory.status = std::move(refusal);
        ImGui::EndTable();
    }
    ImGui::PopID();
    ImGui::PopStyleVar(2);
    if (rows.empty()) weak_text("No waiting cases.");
}

void inventory_table_header(bool imperial) {
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderHeight);
    for (int i = 0; i < kColumnCount; ++i) {
        ImGui::TableSetColumnIndex(i);
        // A header of several words wider than its column goes on to a
        // second line; a single word is clipped like any cell.
        const char* text = imperial ? kColumns[i].imperial : kColumns[i].metric;
        const bool words = std::string_view(text).find(' ') != std::string_view::npos;
        if (words) ImGui::PushTextWrapPos(0.0f);
        strong_text(text);
        if (words) ImGui::PopTextWrapPos();
    }
}

std::optional<std::string> inventory_table_body(std::vector<InventoryRow>& rows,
                                                std::optional<std::size_t>& pending_removal, bool imperial) {
    std::optional<std::string> refusal;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(rows.size(), std::numeric_limits<int>::max())), kRowHeight);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowHeight);
            if (auto refused = inventory_table_rows(rows, pending_removal, static_cast<std::size_t>(i), imperial))
                refusal = std::move(refused);
        }
    }
    return refusal;
}

SaveCancel save_inventory_buttons() {
    SaveCancel clicked;
    clicked.save = ImGui::Button("Save inventory");
    anchor_last_item(kAnchorSaveInventory);
    ImGui::SameLine();
    clicked.cancel = ImGui::Button("Cancel");
    return clicked;
}

void csv_buttons(InventoryUi& inventory) {
    if (ImGui::Button("Import CSV\u2026")) {
        inventory.csv_page = true;
        inventory.status.reset();
    }
    ImGui::SameLine();
    if (ImGui::Button("Export CSV\u2026")) inventory.export_requested = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Exports waiting cases in this draft.");
    anchor_last_item(kAnchorExportCsv);
}

void csv_import_page(InventoryUi& inventory) {
    if (ImGui::Button("Choose CSV file\u2026")) inventory.import_requested = true;
    ImGui::SameLine();
    if (ImGui::Button("Back to inventory")) {
        inventory.csv_page = false;
        inventory.status.reset();
    }
}

void csv_format_help(engine::GuiState& gui) {
    // A line of CSV wraps after a comma where the page is narrower than it,
    // so the whole line can be read.
    auto mono = [&](const char* text) {
        ImFont* font = gui.font(engine::TextStyle::Monospace);
        if (font) ImGui::PushFont(font);
        ImGui::TextWrapped("%s", text);
        if (font) ImGui::PopFont();
    };
    auto plain = [](const char* text) { ImGui::TextWrapped("%s", text); };
    strong_text("Required column headers (any order)");
    mono("name,width,depth,height,colour,start_tipped,casters");
    plain("name: case name; leave blank for an unnamed custom case. Repeated names are allowed.");
    plain("width, depth, height: positive, finite dimensions in millimetres.");
    plain("colour: Black, Brown, Grey, White, Blue, Purple, Red, Green, Orange or Yellow (case insensitive).");
    plain("start_tipped, casters: 1 for yes, 0 for no.");
    strong_text("Optional column headers");
    plain("quantity: whole number from 1 to 10000; defaults to 1 when the column is omitted.");
    plain("category: defaults to Uncategorised when blank or omitted (group is also accepted).");
    plain(
        "model: 0 = Flightcase, 1 = Truss, 2 = Pre-rig / HUD, 3 = Set cart, 4 = Video panel dolly; defaults to 0 "
        "when omitted.");
    plain(
        "Use a UTF-8, comma-separated file with a header row. Quote values containing commas, quotes or line "
        "breaks. CSV stores case properties and quantities; imported cases use their start-tipped orientation.");
    strong_text("Example");
    mono("name,category,quantity,width,depth,height,colour,start_tipped,casters,model");
    mono("Rack,Audio,4,600,400,900,Black,0,1,0");
}

}  // namespace inventory
