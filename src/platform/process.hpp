// Process entry services: the main thread's name and a stack-overflow handler.
#pragma once

namespace platform {

// Names the calling thread "main" and installs a handler that reports a stack
// overflow on standard error before the process ends.
void install_process_handlers();

}  // namespace platform
