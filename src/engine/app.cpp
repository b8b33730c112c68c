// Stage scheduling: each stage's systems are sorted once, by their ordering
// constraints, falling back to the order they were added in, and then run
// sequentially every frame. Deferred entity commands apply at stage end.
#include "engine/app.hpp"

#include <algorithm>
#include <map>

#include "engine/render.hpp"

namespace engine {

App::App() {
    // The runtime's own post-update systems, in their fixed order.
    add_system(Stage::PostUpdate, std::string(kUiOutput), [this](World& w) {
        if (hooks_.end_ui) hooks_.end_ui(w);
    });
    add_system(Stage::PostUpdate, std::string(kPropagateTransforms), propagate_transforms,
               SystemOrder{}.run_after(kUiOutput));
    add_system(Stage::PostUpdate, std::string(kCameraUpdate), update_cameras,
               SystemOrder{}.run_after(kPropagateTransforms));
}

void App::add_system(Stage stage, std::string name, SystemFn run, SystemOrder order) {
    if (find_system(name)) broken_invariant(("system added twice: " + name).c_str());
    stages_[static_cast<int>(stage)].push_back(
        {std::move(name), std::move(run), std::move(order.after), std::move(order.before)});
    resolved_ = false;
}

void App::add_chain(Stage stage, std::vector<std::pair<std::string, SystemFn>> systems, const SystemOrder& order) {
    std::string previous;
    // The names and functions are moved out of the list it was given; each
    // system gets its own copy of the shared order.
    for (auto& system : systems) {
        SystemOrder each = order;
        if (!previous.empty()) each.run_after(previous);
        previous = system.first;
        add_system(stage, std::move(system.first), std::move(system.second), std::move(each));
    }
}

const SystemDesc* App::find_system(std::string_view name) const {
    for (const auto& stage : stages_)
        for (const auto& s : stage)
            if (s.name == name) return &s;
    return nullptr;
}

void App::resolve() {
    for (int st = 0; st < kStageCount; ++st) {
        const auto& systems = stages_[st];
        std::map<std::string, std::size_t, std::less<>> index;
        for (std::size_t i = 0; i < systems.size(); ++i) index.emplace(systems[i].name, i);

        std::vector<std::vector<std::size_t>> successors(systems.size());
        std::vector<std::size_t> pending(systems.size(), 0);
        auto edge = [&](std::size_t from, std::size_t to) {
            successors[from].push_back(to);
            pending[to]++;
        };
        // A constraint naming a system of another stage orders nothing; one
        // naming no system at all is a misspelt name that would silently
        // drop the order it asks for, so assembly stops on it.
        auto unknown_unless_elsewhere = [&](const std::string& name, const std::string& by) {
            if (!find_system(name)) {
                std::string what = "system ordering names an unknown system: ";
                what += name;
                what += " (by ";
                what += by;
                what += ")";
                broken_invariant(what.c_str());
            }
        };
        for (std::size_t i = 0; i < systems.size(); ++i) {
            for (const auto& a : systems[i].after) {
                if (auto it = index.find(a); it != index.end())
                    edge(it->second, i);
                else
                    unknown_unless_elsewhere(a, systems[i].name);
            }
            for (const auto& b : systems[i].before) {
                if (auto it = index.find(b); it != index.end())
                    edge(i, it->second);
                else
                    unknown_unless_elsewhere(b, systems[i].name);
            }
        }
        // Kahn's algorithm, always taking the earliest-added ready system, so
        // the order is deterministic and unconstrained systems keep their order.
        std::vector<std::size_t> order;
        std::vector<bool> done(systems.size(), false);
        while (order.size() < systems.size()) {
            std::size_t pick = systems.size();
            for (std::size_t i = 0; i < systems.size(); ++i) {
                if (!done[i] && pending[i] == 0) {
                    pick = i;
                    break;
                }
            }
            if (pick == systems.size()) broken_invariant("cycle in system ordering");
            done[pick] = true;
            order.push_back(pick);
            for (auto s : successors[pick]) pending[s]--;
        }
        order_[st] = std::move(order);
    }
    resolved_ = true;
}

std::vector<std::string> App::system_order(Stage stage) {
    if (!resolved_) resolve();
    std::vector<std::string> names;
    for (auto i : order_[static_cast<int>(stage)]) names.push_back(stages_[static_cast<int>(stage)][i].name);
    return names;
}

void App::run_stage(Stage stage) {
    auto st = static_cast<int>(stage);
    for (auto i : order_[st]) stages_[st][i].run(world_);
    world_.commands().apply();
}

bool App::step() {
    if (!resolved_) resolve();
    if (!started_) {
        started_ = true;
        run_stage(Stage::Startup);
    }
    // Lines are immediate mode: each frame draws its own, and the renderer
    // draws the previous frame's after the step, so they are cleared here.
    if (auto* lines = world_.try_resource<LineGroups>()) lines->clear_lines();
    if (hooks_.begin_ui) hooks_.begin_ui(world_);
    run_stage(Stage::UiPass);
    run_stage(Stage::PostUpdate);
    run_stage(Stage::Last);
    const bool exit = exit_reader_.any(world_.messages<AppExit>());
    const bool refused = refused_reader_.any(world_.messages<AppExitRefused>());
    if (exit && !refused) exit_requested_ = true;
    world_.end_frame();
    return !exit_requested_;
}

}  // namespace engine
