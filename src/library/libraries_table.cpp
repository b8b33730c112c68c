// The library table of the case library editor: ten resizable, clipped,
// striped columns over the draft's template cases, a fixed header and a
// body that paints only the rows in view; and the row painter whose cells
// edit one template in place.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "base/name_clip.hpp"
#include "base/units.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/number_fields.hpp"
#include "kit/case_editors.hpp"
#include "kit/model_choices.hpp"
#include "kit/widgets.hpp"
#include "library/libraries.hpp"
#include "model/case_limits.hpp"
#include "model/models.hpp"

namespace libraries {

namespace {

struct Column {
    const char* metric;
    const char* imperial;
    float initial;  // 0: the stretching column, which takes what is left
    float minimum;
};

constexpr std::array<Column, 10> kColumns = {{
    {"Name", "Name", 0.0f, 180.0f},
    {"Category", "Category", 180.0f, 100.0f},
    {"Model", "Model", 130.0f, 100.0f},
    {"Width (mm)", "Width (in)", 90.0f, 65.0f},
    {"Depth (mm)", "Depth (in)", 90.0f, 65.0f},
    {"Height (mm)", "Height (in)", 90.0f, 65.0f},
    {"Colour", "Colour", 110.0f, 80.0f},
    {"Start tipped", "Start tipped", 100.0f, 85.0f},
    {"Casters", "Casters", 70.0f, 60.0f},
    {"", "", 80.0f, 70.0f},
}};

constexpr const char* kTableId = "library_table";
constexpr std::size_t kModelColumn = 2;

// A column's first width: the Model column is at least as wide as its
// combo box needs for the longest model name.
float initial_width(std::size_t n) {
    float width = kColumns[n].initial;
    if (n == kModelColumn) {
        float widest = 0.0f;
        for (case_::CaseModel m = 0; m < case_::kModelCount; ++m) {
            const std::string_view name = models::model_name(m);
            widest = std::max(widest, ImGui::CalcTextSize(name.data(), name.data() + name.size()).x);
        }
        width = std::max(width, std::ceil(widest + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight()));
    }
    return width;
}

// What the table's columns need besides the stretching Name column: the
// fixed columns as wide as they are now (or will start), with the cell
// padding and the borders between them.
float fixed_columns_width(const ImGuiTable* table) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float total = 0.0f;
    for (std::size_t n = 1; n < kColumns.size(); ++n) {
        float width = initial_width(n);
        if (table && static_cast<int>(n) < table->ColumnsCount && table->Columns[n].WidthRequest > 0.0f)
            width = std::max(table->Columns[n].WidthRequest, kColumns[n].minimum);
        total += width + style.CellPadding.x * 2.0f + 1.0f;
    }
    return total;
}

// A check box on the text-field background with a 1.5 frame and a 2.5
// check mark in the text colour, the same whether idle, hovered or pressed.
bool styled_checkbox(const char* id, bool& value) {
    const float size = ImGui::GetFrameHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::InvisibleButton(id, ImVec2(size, size));
    if (pressed) value = !value;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_FrameBg);
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    const float rounding = ImGui::GetStyle().FrameRounding;
    const ImVec2 max(at.x + size, at.y + size);
    painter->AddRectFilled(at, max, fill, rounding);
    painter->AddRect(at, max, ink, rounding, 0, 1.5f);
    if (value) {
        const float pad = size * 0.25f;
        const ImVec2 points[3] = {ImVec2(at.x + pad, at.y + size * 0.52f), ImVec2(at.x + size * 0.43f, max.y - pad),
                                  ImVec2(max.x - pad, at.y + pad)};
        painter->AddPolyline(points, 3, ink, 0, 2.5f);
    }
    return pressed;
}

}  // namespace

void library_table_header(bool imperial) {
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kLibraryTableHeaderHeight);
    for (std::size_t n = 0; n < kColumns.size(); ++n) {
        if (!ImGui::TableSetColumnIndex(static_cast<int>(n))) continue;
        const char* label = imperial ? kColumns[n].imperial : kColumns[n].metric;
        const float free =
            kLibraryTableHeaderHeight - 2.0f * ImGui::GetStyle().CellPadding.y - ImGui::GetTextLineHeight();
        if (free > 0.0f) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + free * 0.5f);
        ImGui::TextUnformatted(label);
    }
}

std::optional<std::string> library_table_rows(std::vector<case_::CaseRecord>& cases,
                                              std::optional<std::size_t>& pending_removal, std::size_t row,
                                              bool imperial) {
    std::optional<std::string> refusal;
    case_::CaseRecord& c = cases[row];
    ImGui::PushID(static_cast<int>(row));

    // Text with line breaks (a quoted CSV field may hold them) shows on the
    // cell's one line; an edit stores the line as shown. Only the part a
    // field holds is copied: a text of any length costs what that part does.
    ImGui::TableNextColumn();
    if (!c.preset_name) c.preset_name = std::string();
    ImGui::SetNextItemWidth(-FLT_MIN);
    std::string name = engine::one_line(name_clip::editable(*c.preset_name));
    if (widgets::name_input("##name", name)) c.preset_name = std::move(name);

    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-FLT_MIN);
    std::string category = engine::one_line(name_clip::editable(c.category));
    if (widgets::name_input("##category", category)) c.category = std::move(category);

    ImGui::TableNextColumn();
    models::model_combo(c.model, {"library_model", row});

    float* sizes[3] = {&c.width, &c.depth, &c.height};
    const char* size_ids[3] = {"##width", "##depth", "##height"};
    for (int axis = 0; axis < 3; ++axis) {
        ImGui::TableNextColumn();
        const float factor = units::case_size_factor(imperial);
        float shown = *sizes[axis] * factor;
        const float lowest = 0.001f * factor;
        const float highest = case_limits::kMaxCaseSize * factor;
        // A stored size outside the range is brought into it as soon as it is
        // shown; that counts as an edit, so it is written back.
        bool changed = false;
        if (!(shown >= lowest)) {
            shown = lowest;
            changed = true;
        } else if (shown > highest) {
            shown = highest;
            changed = true;
        }
        ImGui::SetNextItemWidth(-FLT_MIN);
        changed |= engine::drag_number(size_ids[axis], shown, 0.001f * factor, lowest, highest,
                                       units::case_size_format(imperial), ImGuiSliderFlags_AlwaysClamp,
                                       engine::TypedNumber::Live);
        // A typed text that is no number gave the size it had back; the
        // editor's Save would refuse no other size so.
        if (engine::typed_text_refused()) refusal = "Row " + std::to_string(row + 1) + kRowSizeRule;
        // Only an edited cell writes back, so an untouched size never drifts
        // through the unit conversion; Escape puts the shown number back.
        if (changed && shown != *sizes[axis] * factor) *sizes[axis] = shown / factor;
    }

    ImGui::TableNextColumn();
    {
        ImGui::PushID("library_colour");
        ImGui::PushID(static_cast<int>(row));
        ImGui::SetNextItemWidth(-FLT_MIN);
        const std::string label(case_::colour_label(c.colour));
        if (ImGui::BeginCombo("##colour", label.c_str())) {
            case_::case_colour_choices(c.colour);
            ImGui::EndCombo();
        }
        ImGui::PopID();
        ImGui::PopID();
    }

    ImGui::TableNextColumn();
    styled_checkbox("##start_tipped", c.start_tipped);
    ImGui::TableNextColumn();
    styled_checkbox("##casters", c.casters);

    ImGui::TableNextColumn();
    if (ImGui::Button("Remove")) pending_removal = row;

    ImGui::PopID();
    return refusal;
}

std::optional<std::string> library_table_body(std::vector<case_::CaseRecord>& cases,
                                              std::optional<std::size_t>& pending_removal, bool imperial) {
    std::optional<std::string> refusal;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(cases.size()), kLibraryTableRowHeight);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, kLibraryTableRowHeight);
            if (auto refused = library_table_rows(cases, pending_removal, static_cast<std::size_t>(row), imperial))
                refusal = std::move(refused);
        }
    }
    return refusal;
}

float library_table_height(std::size_t rows, float body_height) {
    const float body_limit = std::max(body_height - 40.0f, 100.0f);
    return kLibraryTableHeaderHeight + std::min(static_cast<float>(rows) * kLibraryTableRowHeight, body_limit);
}

std::optional<std::string> library_table(std::vector<case_::CaseRecord>& cases, float body_height,
                                         std::optional<std::size_t>& pending_removal, bool imperial) {
    std::optional<std::string> refusal;
    const ImGuiTable* previous = ImGui::TableFindByID(ImGui::GetID(kTableId));
    // The Name column never gets narrower than its minimum: the table grows
    // instead and the area around it scrolls sideways.
    const float width = std::max(
        {ImGui::GetContentRegionAvail().x, kLibraryTableMinWidth, kColumns[0].minimum + fixed_columns_width(previous)});
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX;
    // Rows of a standard widget height plus one point above and below.
    const float widget_height = ImGui::GetFrameHeight();
    const float padding_y = std::max(0.0f, (kLibraryTableRowHeight - widget_height) * 0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(ImGui::GetStyle().CellPadding.x, padding_y));
    if (ImGui::BeginTable(kTableId, static_cast<int>(kColumns.size()), flags,
                          ImVec2(width, library_table_height(cases.size(), body_height)))) {
        for (std::size_t n = 0; n < kColumns.size(); ++n) {
            const Column& column = kColumns[n];
            const ImGuiTableColumnFlags column_flags =
                column.initial == 0.0f ? ImGuiTableColumnFlags_WidthStretch : ImGuiTableColumnFlags_WidthFixed;
            ImGui::TableSetupColumn(column.metric, column_flags, column.initial == 0.0f ? 1.0f : initial_width(n));
        }
        ImGui::TableSetupScrollFreeze(0, 1);
        // The user resizes freely down to each column's own minimum.
        if (ImGuiTable* table = ImGui::GetCurrentTable()) {
            for (std::size_t n = 1; n < kColumns.size(); ++n) {
                const float request = table->Columns[n].WidthRequest;
                if (request > 0.0f && request < kColumns[n].minimum)
                    ImGui::TableSetColumnWidth(static_cast<int>(n), kColumns[n].minimum);
            }
        }
        library_table_header(imperial);
        refusal = library_table_body(cases, pending_removal, imperial);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    return refusal;
}

}  // namespace libraries
