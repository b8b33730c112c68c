// Editors for single fields of a case: the dimension row that resizes the
// selected placed cases, and the colour choice list of the case rows.
//
// A resize is tried on a copy of the placed cases and kept only when every
// resized case still stands in a truck, overlaps nothing and leaves no case
// that rested in the air, so a rejected edit can never leave the document
// half changed.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "base/units.hpp"
#include "engine/number_fields.hpp"
#include "kit/case_editors.hpp"
#include "model/case_geometry.hpp"
#include "model/case_records.hpp"
#include "model/case_support.hpp"
#include "model/load_bar_rules.hpp"

namespace case_ {
namespace {

float* dimension_slot(CaseRecord& record, int axis) {
    switch (axis) {
        case 0: return &record.width;
        case 1: return &record.depth;
        case 2: return &record.height;
        default: return nullptr;
    }
}

// The selected indices that name a placed case, ascending, each once.
std::vector<std::uint64_t> valid_selection(const std::vector<std::uint64_t>& selected, std::size_t count) {
    std::vector<std::uint64_t> out;
    out.reserve(selected.size());
    for (std::uint64_t i : selected) {
        if (i < count) out.push_back(i);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool boxes_overlap(const CaseBox& a, const CaseBox& b) {
    for (int k = 0; k < 3; ++k) {
        if (!((a.extents[k] + b.extents[k]) * 0.5f - kContainmentTolerance > std::fabs(a.centre[k] - b.centre[k])))
            return false;
    }
    return true;
}

std::string limit_reason() { return fmt::format("Enter a finite dimension of at least {:.2f} m.", kMinCaseDimension); }

}  // namespace

std::optional<float> case_dimension(const CaseRecord& record, int axis) {
    switch (axis) {
        case 0: return record.width;
        case 1: return record.depth;
        case 2: return record.height;
        default: return std::nullopt;
    }
}

bool dimension_mixed(const std::vector<CaseRecord>& placed, const std::vector<std::uint64_t>& selected, int axis) {
    std::optional<float> first;
    for (std::uint64_t i : selected) {
        if (i >= placed.size()) continue;
        const std::optional<float> value = case_dimension(placed[i], axis);
        if (!value) return false;
        if (!first) {
            first = value;
        } else if (!(std::fabs(*value - *first) <= kMixedDimensionTolerance)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> resized_cases_reason(const std::vector<CaseRecord>& placed,
                                                const std::vector<TruckRecord>& trucks,
                                                const std::vector<std::uint64_t>& selected) {
    for (std::uint64_t i : valid_selection(selected, placed.size())) {
        const CaseRecord& record = placed[i];
        const bool in_a_truck =
            std::any_of(trucks.begin(), trucks.end(), [&](const TruckRecord& t) { return case_in_truck(record, t); });
        if (!in_a_truck) return fmt::format("Case {} would extend outside the truck.", i + 1);
        const CaseBox box = case_box(record);
        for (std::size_t j = 0; j < placed.size(); ++j) {
            if (j == i) continue;
            if (boxes_overlap(box, case_box(placed[j])))
                return fmt::format("Cases {} and {} would overlap.", i + 1, j + 1);
        }
    }
    return std::nullopt;
}

namespace {

// Why the resized cases would cross a load bar: the first selected case
// that overlaps a bar's beam (or, for a bar alone on its track, the wall it
// makes across the truck).
std::optional<std::string> bar_overlap_reason(const CaseScene& scene, const std::vector<CaseRecord>& resized,
                                              const std::vector<std::uint64_t>& selected) {
    const auto& trucks = scene.truck_set.trucks;
    for (std::uint64_t i : valid_selection(selected, resized.size())) {
        const CaseBox box = case_box(resized[i]);
        for (std::size_t b = 0; b < scene.bars.size(); ++b) {
            if (scene.bars[b].truck >= trucks.size()) continue;
            const load_bar::BarBox bar = load_bar::bar_box(scene, scene.bars[b]);
            if (boxes_overlap(box, CaseBox{bar.centre, bar.size}))
                return fmt::format("Case {} and load bar {} would overlap.", i + 1, b + 1);
        }
    }
    return std::nullopt;
}

// Why the resized cases would leave a case without support: the first of the
// selected cases and the cases standing on them that rests in `scene` and
// would not once `resized` replaced its placed cases. `scene` is handed back
// as it came.
std::optional<std::string> unsupported_reason(CaseScene& scene, std::vector<CaseRecord>& resized,
                                              const std::vector<std::uint64_t>& selected) {
    if (resized.size() != scene.placed.size()) return std::nullopt;
    const std::vector<std::uint64_t> chosen = valid_selection(selected, scene.placed.size());
    // A resize changes the case itself and the tops it offers: only the
    // resized cases and the cases standing on them can lose their support.
    std::vector<std::uint64_t> candidates = chosen;
    for (const std::uint64_t i : chosen)
        for (std::uint64_t j = 0; j < scene.placed.size(); ++j)
            if (case_carries(scene.placed[i], scene.placed[j])) candidates.push_back(j);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<bool> rested;
    rested.reserve(candidates.size());
    for (const std::uint64_t i : candidates) rested.push_back(case_support::case_rests(scene, i));
    // The trial is the scene with the resized list swapped in, rather than a
    // copy of the whole document once per dragged frame.
    struct SwapBack {
        std::vector<CaseRecord>& a;
        std::vector<CaseRecord>& b;
        ~SwapBack() { a.swap(b); }
    } swap_back{scene.placed, resized};
    scene.placed.swap(resized);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (rested[k] && !case_support::case_rests(scene, candidates[k]))
            return fmt::format("Case {} would be left without support.", candidates[k] + 1);
    }
    return std::nullopt;
}

// The pane's text: the refusals of the rows, one a line, in row order.
void join_refusals(DimensionError& error) {
    error.message.clear();
    for (const std::string& refusal : error.refusals) {
        if (refusal.empty()) continue;
        if (!error.message.empty()) error.message += '\n';
        error.message += refusal;
    }
}

}  // namespace

void refuse_dimension(std::optional<DimensionError>& error, const std::vector<std::uint64_t>& selected, int axis,
                      std::string text) {
    if (axis < 0 || axis > 2) return;
    if (!error || error->case_indices != selected) error = DimensionError{selected, {}, {}};
    error->refusals[static_cast<std::size_t>(axis)] = std::move(text);
    join_refusals(*error);
}

void forget_dimension_refusal(std::optional<DimensionError>& error, const std::vector<std::uint64_t>& selected,
                              int axis) {
    if (!error) return;
    if (error->case_indices != selected) {
        error.reset();
        return;
    }
    if (axis >= 0 && axis <= 2) error->refusals[static_cast<std::size_t>(axis)].clear();
    join_refusals(*error);
    if (error->message.empty()) error.reset();
}

bool apply_case_dimension(CaseScene& scene, std::string_view label, int axis, float value,
                          const std::vector<std::uint64_t>& selected, std::optional<DimensionError>& error) {
    if (axis < 0 || axis > 2) return false;
    std::optional<std::string> reason;
    std::vector<CaseRecord> resized = scene.placed;
    if (!std::isfinite(value) || value < kMinCaseDimension) {
        reason = limit_reason();
    } else {
        for (std::uint64_t i : valid_selection(selected, resized.size())) {
            if (float* slot = dimension_slot(resized[i], axis)) *slot = value;
        }
        reason = resized_cases_reason(resized, scene.truck_set.trucks, selected);
        if (!reason) reason = bar_overlap_reason(scene, resized, selected);
        if (!reason) reason = unsupported_reason(scene, resized, selected);
    }
    if (reason) {
        refuse_dimension(error, selected, axis, fmt::format("{} unchanged: {}", label, *reason));
        return false;
    }
    scene.placed = std::move(resized);
    forget_dimension_refusal(error, selected, axis);
    return true;
}

void case_dimension_editor(const char* label, float& value, bool imperial, bool mixed,
                           std::optional<DimensionError>& error, CaseScene& scene, int axis,
                           const std::vector<std::uint64_t>& selected) {
    const float factor = units::length_factor(imperial);
    ImGui::PushID(label);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);

    float shown = value * factor;
    // 0.01 display units per point of pointer travel, no limits, no suffix.
    // Each value is checked against the scene, so a typed one counts only
    // once the typing is left: the partial numbers on the way to the
    // intended one (the 1 of 12) would resize the cases or fill the error.
    const bool changed = engine::drag_number("##value", shown, 0.01f, 0.0f, 0.0f, mixed ? "Mixed" : "%.2f");
    const bool refused = engine::typed_text_refused();
    const bool began = ImGui::IsItemActivated();
    ImGui::PopID();

    if (began && axis >= 0 && axis <= 2 && error && !error->refusals[static_cast<std::size_t>(axis)].empty())
        forget_dimension_refusal(error, selected, axis);
    // A typed text that is no number is no finite dimension: the cases stay.
    if (refused) refuse_dimension(error, selected, axis, fmt::format("{} unchanged: {}", label, limit_reason()));
    if (!changed) return;
    value = shown / factor;
    apply_case_dimension(scene, label, axis, value, selected, error);
}

void case_colour_choices(CaseColour& colour) {
    for (std::size_t i = 0; i < kColourCount; ++i) {
        const auto entry = static_cast<CaseColour>(i);
        const std::string text(colour_label(entry));
        if (ImGui::Selectable(text.c_str(), entry == colour)) colour = entry;
    }
}

}  // namespace case_
