// Editors of single case fields (case_field_editors.cpp): the dimension row
// of the selected placed cases and the colour choice list of the case rows.
// The checks are plain functions so that they run without a GUI; only the
// two editors at the end draw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_records.hpp"

namespace case_ {

// The smallest width, depth or height a case may be given.
inline constexpr float kMinCaseDimension = 0.3f;
// Selected cases whose dimension differs from the first one's by more than
// this show a mixed value.
inline constexpr float kMixedDimensionTolerance = 0.00001f;

// A rejected dimension edit, kept by the main window until the selection
// changes or a later edit succeeds.
struct DimensionError {
    std::vector<std::uint64_t> case_indices;  // the selection the edit was made for
    std::string message;                      // e.g. "Width unchanged: Cases 1 and 2 would overlap."

    bool operator==(const DimensionError&) const = default;
};

// Width (axis 0), depth (1) or height (2) of a case; none for another axis.
std::optional<float> case_dimension(const CaseRecord& record, int axis);

// Whether any selected case differs from the first selected one in the
// axis's dimension by more than kMixedDimensionTolerance.
bool dimension_mixed(const std::vector<CaseRecord>& placed, const std::vector<std::uint64_t>& selected, int axis);

// Why the resized cases cannot stand as they are: a selected case in no
// truck, or one overlapping any other case. None when they can. Case numbers
// in the reason are 1-based positions in `placed`.
std::optional<std::string> resized_cases_reason(const std::vector<CaseRecord>& placed,
                                                const std::vector<TruckRecord>& trucks,
                                                const std::vector<std::uint64_t>& selected);

// Tries one dimension for every selected case on a copy of the placed cases.
// When every check passes the copy replaces `scene.placed` and `error` is
// emptied; otherwise the scene stays as it was and `error` holds
// label + " unchanged: " + the reason. Returns whether the change was made.
// A change that leaves a resting case in the air (the resized one, or one
// standing on it) is refused too. Indices outside `placed` are ignored; an
// axis other than 0, 1, 2 changes nothing.
bool apply_case_dimension(CaseScene& scene, std::string_view label, int axis, float value,
                          const std::vector<std::uint64_t>& selected, std::optional<DimensionError>& error);

// One dimension row in the current window: the label and a drag value over
// `value` (metres, shown in feet with `imperial`, "Mixed" with `mixed`),
// laid out over the available width. A dragged number applies at once; a
// typed one when the entry is left by Enter, Tab, Shift+Tab or a click
// elsewhere, and not when it is cancelled with Escape. A change goes
// through apply_case_dimension.
void case_dimension_editor(const char* label, float& value, bool imperial, bool mixed,
                           std::optional<DimensionError>& error, CaseScene& scene, int axis,
                           const std::vector<std::uint64_t>& selected);

// The popup content of a colour combo box: one entry per colour, by label.
void case_colour_choices(CaseColour& colour);

}  // namespace case_
