// The log a module writes its failures to that no window reports.
#pragma once

#include <memory>

#include <spdlog/spdlog.h>

namespace logging {

// The logger named `name`, writing to standard error, made on first use.
// Tests may register a logger of that name first to read what it writes.
std::shared_ptr<spdlog::logger> module_logger(const char* name);

}  // namespace logging
