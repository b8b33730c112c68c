// Editors of single case fields (case_field_editors.cpp): the dimension row
// of the selected placed cases and the colour choice list of the case rows.
// The checks are plain functions so that they run without a GUI; only the
// two editors at the end draw.
#pragma once

#include <array>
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

// The rejected dimension edits of one selection, kept by the main window.
// A refusal lasts until the same dimension is changed, its row begins a new
// entry or the selection changes: a value typed into one row and left by Tab
// is judged before the next row's, and the next row's accepted value must not
// take the first row's refusal away before anyone has read it.
struct DimensionError {
    std::vector<std::uint64_t> case_indices;  // the selection the edits were made for
    // What the pane shows: each refusal on a line of its own, in row order,
    // e.g. "Width unchanged: Cases 1 and 2 would overlap."
    std::string message;
    std::array<std::string, 3> refusals{};  // by axis; empty where that row has none

    bool operator==(const DimensionError&) const = default;
};

// Records the refusal of the axis's row for `selected`, beside the refusals
// of the other rows when they were made for the same selection.
void refuse_dimension(std::optional<DimensionError>& error, const std::vector<std::uint64_t>& selected, int axis,
                      std::string text);
// Takes the axis's refusal away; the error goes with its last refusal. One
// made for another selection goes whole.
void forget_dimension_refusal(std::optional<DimensionError>& error, const std::vector<std::uint64_t>& selected,
                              int axis);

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
// When every check passes the copy replaces `scene.placed` and the axis's
// refusal leaves `error`; otherwise the scene stays as it was and `error`
// holds label + " unchanged: " + the reason for the axis. Returns whether
// the change was made.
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
// through apply_case_dimension; the row's refusal goes when it begins a new
// entry or drag, since the user is at that value again.
void case_dimension_editor(const char* label, float& value, bool imperial, bool mixed,
                           std::optional<DimensionError>& error, CaseScene& scene, int axis,
                           const std::vector<std::uint64_t>& selected);

// The popup content of a colour combo box: one entry per colour, by label.
void case_colour_choices(CaseColour& colour);

}  // namespace case_
