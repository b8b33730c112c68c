// The plain records of the case libraries: a prefab and a library of case
// templates and prefabs. Code that only carries them (groups, the prefab
// editor and preview, the catalogue) needs nothing else of the libraries.
#pragma once

#include <string>
#include <vector>

#include "model/case_records.hpp"

namespace libraries {

// A named arrangement of several cases.
struct Prefab {
    std::string name;
    std::string description;
    std::vector<case_::CaseRecord> cases;  // positions relative to the arrangement's minimum corner

    bool operator==(const Prefab&) const = default;
};

struct CaseLibrary {
    std::string name;                      // unique among the libraries
    std::vector<case_::CaseRecord> cases;  // templates: named, unplaced, tipped == start_tipped
    std::vector<Prefab> prefabs;

    bool operator==(const CaseLibrary&) const = default;
};

}  // namespace libraries
