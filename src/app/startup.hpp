// Everything before the first frame: the command line, the start-up reads
// and the assembly of the application. The windowed program and the test
// harness both build the same application through `assemble`.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/app.hpp"
#include "engine/services.hpp"

namespace startup {

struct Options {
    bool first_launch = false;  // "--tutorial-first-launch"
};

// The arguments after the program name. An unknown argument gives the
// two-line message for standard error.
std::variant<Options, std::string> parse_command_line(const std::vector<std::string>& args, std::string_view program);

// Start-up steps 2 to 11: reads the files, builds the resources and adds the
// plugins, resources and systems in their fixed order.
void assemble(engine::App& app, const Options& options, const engine::Services& services);

}  // namespace startup
