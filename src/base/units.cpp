// Length display: a case size as a table shows it.
#include "base/units.hpp"

#include <cstdio>

namespace units {

std::string case_size_text(float metres, bool imperial) {
    char text[64];
    std::snprintf(text, sizeof text, case_size_format(imperial),
                  static_cast<double>(metres * case_size_factor(imperial)));
    return text;
}

}  // namespace units
