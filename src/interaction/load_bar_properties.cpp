// The selected load bar's controls in the properties pane: a row of track
// choices and a row stepping the bar one slot along the truck. A refused
// move leaves the document untouched; the end-of-frame history commit
// records an accepted one.
#include <string>

#include <imgui.h>

#include "interaction/load_bar.hpp"
#include "model/case_support.hpp"

namespace load_bar {

namespace {

// Where the selected bar may go: a placeable slot that leaves every case
// resting on its deck still carried by two bars.
bool acceptable(case_::CaseScene& scene, const case_::LoadBar& candidate, std::uint64_t index) {
    return index < scene.bars.size() && bar_placeable(scene, candidate, index) &&
           !case_support::case_stranded_by_bar(scene, index, candidate);
}

}  // namespace

void bar_track_choices(const case_::LoadBar& bar, std::uint64_t index, case_::CaseScene& scene) {
    for (std::uint64_t track = 0; track < kTrackCount; ++track) {
        if (track > 0) ImGui::SameLine();
        const std::string label = "Track " + std::to_string(track + 1);
        if (ImGui::Selectable(label.c_str(), track == bar.track, 0, ImGui::CalcTextSize(label.c_str()))) {
            const case_::LoadBar candidate{bar.truck, track, bar.slot};
            if (acceptable(scene, candidate, index)) scene.bars[index] = candidate;
        }
    }
}

void bar_slot_buttons(const case_::LoadBar& bar, std::uint64_t index, case_::CaseScene& scene) {
    struct Step {
        const char* label;
        int step;
    };
    static constexpr Step kSteps[] = {{"\u2190 Previous slot", -1}, {"Next slot \u2192", 1}};
    bool first = true;
    for (const Step& s : kSteps) {
        if (!first) ImGui::SameLine();
        first = false;
        const bool below_zero = s.step < 0 && bar.slot == 0;
        const case_::LoadBar candidate{bar.truck, std::min<std::uint64_t>(bar.track, kTrackCount - 1),
                                       below_zero ? 0 : bar.slot + static_cast<std::uint64_t>(s.step)};
        const bool enabled = !below_zero && acceptable(scene, candidate, index);
        ImGui::BeginDisabled(!enabled);
        if (ImGui::Button(s.label) && enabled) scene.bars[index] = candidate;
        ImGui::EndDisabled();
    }
}

void bar_properties(bool enabled, case_::LoadBar bar, std::uint64_t index, case_::CaseScene& scene) {
    ImGui::BeginDisabled(!enabled);
    bar_track_choices(bar, index, scene);
    bar_slot_buttons(bar, index, scene);
    ImGui::EndDisabled();
}

}  // namespace load_bar
