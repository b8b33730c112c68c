// Process entry: the command line, the start-up reads, the assembly of the
// application and the windowed frame loop.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "engine/app.hpp"
#include "platform/desktop.hpp"
#include "platform/dialogs.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "platform/sdl_app.hpp"

// Runs the program in a fixed order: process handlers first, then the arguments, then the services
// and the App, which assemble fills and platform::run drives; its result is the exit code. A
// refused command line ends with code 2 before any App exists.
int main(int argc, char** argv) {
    platform::install_process_handlers();

    // With argc 0 there is no program name to skip, so the list stays empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = startup::parse_command_line(args, "haulvane");
    if (auto* message = std::get_if<std::string>(&parsed)) {
        std::fputs(message->c_str(), stderr);
        return 2;
    }

    engine::Services services{std::make_shared<platform::XdgFolders>(), std::make_shared<platform::NativeDialogs>(),
                              std::make_shared<platform::RsvgRasteriser>(),
                              std::make_shared<platform::DesktopUriOpener>()};
    engine::App app;
    startup::assemble(app, std::get<startup::Options>(parsed), services);
    return platform::run(app);
}
