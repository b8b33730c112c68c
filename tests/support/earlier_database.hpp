// An application database as builds before the case limits wrote it in
// ordinary use: a CSV imported as a library whose rows below the editor's
// fold held sizes beyond 1000 m was saved as it was read, and a prefab was
// made with such a case. Written from SQL, so the test shows what is in it.
#pragma once

#include <filesystem>

namespace earlier_database {

// The slips it holds, in metres, as single precision holds them.
inline constexpr float kJustOver = 1000.0001f;  // width of "Long truss"
inline constexpr float kTwoThousand = 2000.0f;  // depth of "Long truss" and of the case of "Truss line"
inline constexpr float kHuge = 3.4e35f;         // width of "Backdrop", in the library and in "Stage set"

// Libraries, in id order:
//   "Tour kit 2026" (the starter library, renamed): "Amp rack", "Long truss"
//     (the slips kJustOver x kTwoThousand), "Desk";
//   "Spare": empty;
//   "Stage": "Riser", "Backdrop" (kHuge wide), and the prefabs "Stage set"
//     (its "Riser" and "Backdrop" as the templates are) and "Truss line"
//     (one unnamed case kTwoThousand deep).
// The current library is "Tour kit 2026"; the recent projects hold one file.
inline constexpr const char* kTourKit = "Tour kit 2026";
inline constexpr const char* kStage = "Stage";
inline constexpr const char* kRecentProject = "/shows/older.pack";

// Writes the file at `path` (its folder is made); an existing file is replaced.
void write(const std::filesystem::path& path);

}  // namespace earlier_database
