// The View menu.
#include "view.hpp"

namespace view {

void view_menu_ui(ViewSettings&) {}

}  // namespace view
