// The truck size editor and the walkthrough anchors on its widgets.
#include "ui/truck_ui.hpp"

#include <cfloat>

#include <imgui.h>

#include "engine/number_fields.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/units_ui.hpp"
#include "model/truck.hpp"
#include "model/truck_limits.hpp"

namespace truck {
namespace {

constexpr std::uint32_t kAnchorSizeCombo = 16;
constexpr std::uint32_t kAnchorSizeRow = 17;

}  // namespace

// Compares the floats exactly, so the smallest difference counts. Sizes that differ in width and
// height but not in length give kWidthBit | kHeightBit; equal sizes give 0.
std::uint8_t changed_components(const case_::TruckSize& a, const case_::TruckSize& b) {
    return static_cast<std::uint8_t>((a.width != b.width ? kWidthBit : 0) | (a.length != b.length ? kLengthBit : 0) |
                                     (a.height != b.height ? kHeightBit : 0));
}

// The result marks the rows whose field was activated in this pass, not the values that changed.
// Picking a preset rewrites `size` without setting a bit. `refused` may be null; otherwise it is
// overwritten on each call, with 0 when no row refused its text.
std::uint8_t truck_size_editor(const engine::GuiState& gui, std::uint64_t truck_index,
                               const std::optional<case_::TruckPreset>& preset, case_::TruckSize& size,
                               std::uint8_t* refused) {
    ImGui::PushID("truck_size");
    // Keeps the widget state of one truck's editor apart from another's. Both ids must be popped
    // before returning.
    ImGui::PushID(static_cast<int>(truck_index));

    // The combo's rectangle is known before it is drawn; once its popup is
    // open the last item is the popup, not the combo.
    const ImVec2 combo_min = ImGui::GetCursorScreenPos();
    const float combo_width = 250.0f;
    const ImVec2 combo_max(combo_min.x + combo_width, combo_min.y + ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(combo_width);
    // Preset names are literals, so their views end in a terminating zero.
    if (ImGui::BeginCombo("##preset", preset ? preset->name.data() : "Custom")) {
        // A pick writes `size` before the rows below are drawn, so they show the new dimensions in
        // the same pass.
        truck_preset_menu(size);
        ImGui::EndCombo();
    }
    tutorial::register_anchor(combo_min, combo_max, {kAnchorSizeCombo});

    std::uint8_t began = 0;
    std::uint8_t refusals = 0;
    namespace limits = truck_limits;
    struct Row {
        const char* label;
        int component;
        std::uint8_t bit;
        float min;
        float max;
    };
    // Rows appear as length, width, height, while the component numbers follow truck_size_row: 0
    // is width, 1 length, 2 height.
    const Row rows[] = {{"Length", 1, kLengthBit, limits::kMinLength, limits::kMaxLength},
                        {"Width", 0, kWidthBit, limits::kMinWidth, limits::kMaxWidth},
                        {"Height", 2, kHeightBit, limits::kMinHeight, limits::kMaxHeight}};
    for (const Row& row : rows) {
        // Starts false for each row, since truck_size_row leaves it untouched when it rejects the
        // component.
        bool row_refused = false;
        if (truck_size_row(gui, row.label, size, row.component, row.min, row.max, &row_refused)) began |= row.bit;
        if (row_refused) refusals |= row.bit;
    }
    if (refused != nullptr) *refused = refusals;

    ImGui::PopID();
    ImGui::PopID();
    return began;
}

void truck_preset_menu(case_::TruckSize& size) {
    for (const case_::TruckPreset& preset : case_::kTruckPresets) {
        // An entry is marked only while all three dimensions equal the preset's, so editing one of
        // them by hand unmarks it.
        if (ImGui::Selectable(preset.name.data(), size == preset.size)) size = preset.size;
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%.3f × %.3f × %.3f m (L × W × H)", static_cast<double>(preset.size.length),
                              static_cast<double>(preset.size.width), static_cast<double>(preset.size.height));
        }
    }
}

bool truck_size_row(const engine::GuiState& gui, const char* label, case_::TruckSize& size, int component, float min,
                    float max, bool* refused) {
    float* value = component == 0   ? &size.width
                   : component == 1 ? &size.length
                   : component == 2 ? &size.height
                                    : nullptr;
    // Leaves before anything is pushed, so the id and group stacks stay balanced.
    if (value == nullptr) return false;
    ImGui::PushID(label);
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    // A tiny negative width stretches the field to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    units::length_drag_value(gui, "##value", *value, min, max);
    if (refused != nullptr) *refused = engine::typed_text_refused();
    // Asked before EndGroup, which makes the whole group the last item; the anchor below relies on
    // that to cover both label and field.
    const bool began = ImGui::IsItemActivated();
    ImGui::EndGroup();
    tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {kAnchorSizeRow});
    ImGui::PopID();
    return began;
}

}  // namespace truck
