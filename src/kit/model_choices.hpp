// The model kind of a case row: a combo box showing the model's name and its
// list of the five kinds. The library and inventory editors show one per row.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/case_records.hpp"

namespace models {

// What a row's model combo box derives its id from, e.g. ("library_model", 3).
struct ComboIdSource {
    std::string_view text;
    std::uint64_t row = 0;
};

// A combo box as wide as the available width showing the model's name, with
// case_model_choices as its popup.
void model_combo(case_::CaseModel& model, ComboIdSource id_source);

// The popup content: one entry per model kind, by name.
void case_model_choices(case_::CaseModel& model);

}  // namespace models
