// The File > Open Recent submenu.
#pragma once

#include "document/documents.hpp"
#include "model/case_records.hpp"

namespace ui {

// The entries of the submenu, to be called inside it: one per recent
// project (choosing one asks to open it), then "Clear Recent Projects".
void open_recent_menu(documents::Documents& docs, const case_::CaseScene& scene);

}  // namespace ui
