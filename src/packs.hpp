// Packs: alternative loading plans of one project.
#pragma once

#include <vector>

#include "case_.hpp"

namespace packs {

// The project's whole pack list with the live content written into the
// active slot; a project with no stored packs is the single "Pack 1".
std::vector<case_::PackRecord> all_packs(const case_::CaseScene& scene);

}  // namespace packs
