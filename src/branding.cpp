// The product logo.
#include "branding.hpp"

namespace branding {

void set_app_icon(engine::World&) {}

}  // namespace branding
