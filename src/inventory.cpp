// The inventory editor's dialog system.
#include "inventory.hpp"

namespace inventory {

void csv_dialog(engine::World&) {}

}  // namespace inventory
