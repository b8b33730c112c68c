/*
 * Draws a model picker bound directly to the caller's value: the closed combo box shows the
 * current name, and while its popup is open the entry list writes a newly clicked kind back
 * through the same reference.
 */
#include "kit/model_choices.hpp"

#include <string>

#include <imgui.h>

#include "model/models.hpp"

namespace models {

void model_combo(case_::CaseModel& model, ComboIdSource id_source) {
    // Text and row are pushed as two id levels because the "##model" label is the same in each
    // row; both need their own PopID, whether or not the popup is open.
    ImGui::PushID(id_source.text.data(), id_source.text.data() + id_source.text.size());
    ImGui::PushID(static_cast<int>(id_source.row));
    ImGui::SetNextItemWidth(-FLT_MIN);
    const std::string name(model_name(model));
    if (ImGui::BeginCombo("##model", name.c_str())) {
        case_model_choices(model);
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::PopID();
}

void case_model_choices(case_::CaseModel& model) {
    for (case_::CaseModel kind = 0; kind < case_::kModelCount; ++kind) {
        const std::string name(model_name(kind));
        if (ImGui::Selectable(name.c_str(), kind == model) && kind != model) model = kind;
    }
}

}  // namespace models
