// The File > Open Recent submenu, and whether the recent projects may be
// read and written at all.
#pragma once

#include "document/documents.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"

namespace ui {

// The entries of the submenu, to be called inside it: one per recent
// project (choosing one asks to open it), then "Clear Recent Projects".
void open_recent_menu(documents::Documents& docs, const case_::CaseScene& scene);

// The recent projects live in the application database the case libraries
// check at start: a file the libraries found damaged, or refused, is left
// as it was for the rest of the run, recent projects included. Taken at
// start and after every UI pass, since opening a libraries menu retries a
// start that met another program's lock, and the retry may refuse the file.
// A file the libraries accepted gets the recent_projects table.
void follow_application_database(documents::Documents& docs, const libraries::Libraries& libs);

}  // namespace ui
