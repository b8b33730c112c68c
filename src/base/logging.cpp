// Per-module loggers on standard error.
#include "base/logging.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>

namespace logging {

std::shared_ptr<spdlog::logger> module_logger(const char* name) {
    if (auto existing = spdlog::get(name)) return existing;
    try {
        return spdlog::stderr_color_mt(name);
    } catch (const spdlog::spdlog_ex&) {
        return spdlog::get(name);  // another thread registered it first
    }
}

}  // namespace logging
