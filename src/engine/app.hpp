// The application runtime: a world, four stages of ordered systems, plugins,
// and one frame step that the windowed loop and the test harness both call.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world.hpp"

namespace engine {

enum class Stage { Startup, UiPass, PostUpdate, Last };
inline constexpr int kStageCount = 4;

// Names of the runtime's own post-update systems that program systems order
// themselves against.
inline constexpr std::string_view kUiOutput = "engine::ui_output";
inline constexpr std::string_view kPropagateTransforms = "engine::propagate_transforms";
inline constexpr std::string_view kCameraUpdate = "engine::camera_update";

using SystemFn = std::function<void(World&)>;

struct SystemDesc {
    std::string name;
    SystemFn run;
    std::vector<std::string> after;   // systems that must run before this one
    std::vector<std::string> before;  // systems that must run after this one
};

// Builder for the ordering constraints of one system.
struct SystemOrder {
    std::vector<std::string> after;
    std::vector<std::string> before;

    SystemOrder& run_after(std::string_view name) {
        after.emplace_back(name);
        return *this;
    }
    SystemOrder& run_before(std::string_view name) {
        before.emplace_back(name);
        return *this;
    }
};

// Hooks through which the windowed platform or the test harness takes part in
// a frame without the runtime knowing either.
struct FrameHooks {
    std::function<void(World&)> begin_ui;  // before the UI pass: start the GUI frame
    std::function<void(World&)> end_ui;    // the GUI toolkit's output is processed
};

// The application-exit message.
struct AppExit {
    int code = 0;
};

// Sent in the frame of an AppExit by a system that must keep the program
// running, because work that would otherwise be lost could not be saved.
// The exit request of that frame is then dropped; a later AppExit asks anew.
struct AppExitRefused {};

class App {
public:
    App();

    World& world() { return world_; }

    template <class T>
    T& insert_resource(T value) {
        return world_.insert_resource(std::move(value));
    }
    template <class T>
    T& init_resource() {
        return world_.init_resource<T>();
    }

    void add_system(Stage stage, std::string name, SystemFn run, SystemOrder order = {});
    // Adds systems that run one after the other in the given order.
    void add_chain(Stage stage, std::vector<std::pair<std::string, SystemFn>> systems, const SystemOrder& order = {});

    template <class P>
    void add_plugin(P plugin) {
        plugin.build(*this);
    }

    FrameHooks& hooks() { return hooks_; }

    // Runs one frame (the start-up stage first, once). Returns false once the
    // application-exit message has been sent.
    bool step();
    bool exit_requested() const { return exit_requested_; }

    // The resolved order of a stage's systems, by name (resolved on first use).
    std::vector<std::string> system_order(Stage stage);
    const SystemDesc* find_system(std::string_view name) const;

private:
    void resolve();
    void run_stage(Stage stage);

    World world_;
    std::vector<SystemDesc> stages_[kStageCount];
    std::vector<std::size_t> order_[kStageCount];
    bool resolved_ = false;
    bool started_ = false;
    bool exit_requested_ = false;
    FrameHooks hooks_;
    MessageReader<AppExit> exit_reader_;
    MessageReader<AppExitRefused> refused_reader_;
};

}  // namespace engine
