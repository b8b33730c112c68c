// One row of the inventory table: eleven cells that edit the draft row in
// place. Nothing here touches the pack; the draft is saved as a whole.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <imgui.h>

#include "base/name_clip.hpp"
#include "base/text.hpp"
#include "base/units.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/number_fields.hpp"
#include "inventory/inventory.hpp"
#include "kit/case_editors.hpp"
#include "kit/model_choices.hpp"
#include "kit/widgets.hpp"
#include "library/libraries.hpp"
#include "model/case_limits.hpp"
#include "model/models.hpp"

namespace inventory {
namespace {

constexpr std::int64_t kLeastQuantity = 1;
constexpr std::int64_t kMostQuantity = 10000;

// Names and categories with line breaks (a quoted CSV field may hold them)
// show on the cell's one line; an edit stores the line as shown. A field
// holds a text's beginning only, so a text of any length costs what that
// beginning does (an edit there becomes the text).
void name_cell(case_::CaseRecord& c) {
    std::string name = engine::one_line(name_clip::editable(c.preset_name ? *c.preset_name : std::string_view()));
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (widgets::name_input("##name", name, "Custom case")) {
        if (text::blank(name)) {
            c.preset_name.reset();
        } else {
            c.preset_name = std::move(name);
        }
    }
}

// The field works on a signed copy, so a typed "-3" clamps to 1 instead of
// wrapping round to a huge unsigned number. A quantity above what the field
// allows (a merged draft row) is shown as it is and kept until edited.
// Returns whether a typed text that is no number was refused.
bool quantity_cell(std::uint64_t& quantity) {
    std::int64_t shown = static_cast<std::int64_t>(
        std::min<std::uint64_t>(quantity, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (engine::drag_number("##quantity", ImGuiDataType_S64, &shown, 0.25f, &kLeastQuantity, &kMostQuantity, "%lld",
                            ImGuiSliderFlags_AlwaysClamp, engine::TypedNumber::Live)) {
        // The field clamps what is typed or dragged; Escape may put back a
        // quantity above its range, which stays as it was.
        quantity = static_cast<std::uint64_t>(std::max(shown, kLeastQuantity));
    }
    return engine::typed_text_refused();
}

// A size in the display unit; the stored metres change only on an edit, so
// switching units never rounds a size. Returns whether a typed text that is
// no number was refused.
bool size_cell(const char* id, float& metres, bool imperial) {
    const float factor = units::case_size_factor(imperial);
    float shown = metres * factor;
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Escape puts the shown number back: that is no edit.
    if (engine::drag_number(id, shown, 0.001f * factor, 0.001f * factor, case_limits::kMaxCaseSize * factor,
                            units::case_size_format(imperial), ImGuiSliderFlags_AlwaysClamp,
                            engine::TypedNumber::Live) &&
        shown != metres * factor) {
        metres = shown / factor;
    }
    return engine::typed_text_refused();
}

void colour_cell(case_::CaseColour& colour, std::size_t row) {
    ImGui::PushID("inventory_colour");
    ImGui::PushID(static_cast<int>(row));
    ImGui::SetNextItemWidth(-FLT_MIN);
    const std::string label(case_::colour_label(colour));
    if (ImGui::BeginCombo("##colour", label.c_str())) {
        case_::case_colour_choices(colour);
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace

std::optional<std::string> inventory_table_rows(std::vector<InventoryRow>& rows,
                                                std::optional<std::size_t>& pending_removal, std::size_t row,
                                                bool imperial) {
    std::optional<std::string> refusal;
    const auto row_says = [row](const char* rule) { return "Row " + std::to_string(row + 1) + rule; };
    InventoryRow& r = rows[row];
    case_::CaseRecord& c = r.case_;
    ImGui::PushID(static_cast<int>(row));

    ImGui::TableSetColumnIndex(0);
    name_cell(c);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    std::string category = engine::one_line(name_clip::editable(c.category));
    if (widgets::name_input("##category", category)) c.category = std::move(category);
    ImGui::TableSetColumnIndex(2);
    models::model_combo(c.model, {"inventory_model", row});
    ImGui::TableSetColumnIndex(3);
    if (quantity_cell(r.quantity)) refusal = row_says(": quantity must be a whole number from 1 to 10000.");
    float* sizes[] = {&c.width, &c.depth, &c.height};
    const char* ids[] = {"##width", "##depth", "##height"};
    for (int i = 0; i < 3; ++i) {
        ImGui::TableSetColumnIndex(4 + i);
        if (size_cell(ids[i], *sizes[i], imperial)) refusal = row_says(libraries::kRowSizeRule);
    }
    ImGui::TableSetColumnIndex(7);
    colour_cell(c.colour, row);
    ImGui::TableSetColumnIndex(8);
    // Start tipped sets how the case stands, so a turn made in the truck goes.
    if (ImGui::Checkbox("##start_tipped", &c.start_tipped)) {
        c.tipped = c.start_tipped;
        c.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    ImGui::TableSetColumnIndex(9);
    ImGui::Checkbox("##casters", &c.casters);
    ImGui::TableSetColumnIndex(10);
    // Narrow padding lets the word fit its 54-point column.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1.0f, ImGui::GetStyle().FramePadding.y));
    if (ImGui::Button("Remove", ImVec2(-FLT_MIN, 0.0f))) pending_removal = row;
    ImGui::PopStyleVar();

    ImGui::PopID();
    return refusal;
}

}  // namespace inventory
