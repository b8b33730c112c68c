// Document actions. Only closing the program is wired so far: a close request
// is recorded, the main UI turns it into Quit, and Quit ends the program.
#include "documents.hpp"

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/render.hpp"
#include "packs.hpp"

namespace documents {

bool is_modified(const Documents& docs, const case_::CaseScene& scene) {
    return packs::all_packs(scene) != docs.saved;
}

void request_action(Documents& docs, const case_::CaseScene&, DocumentAction action) {
    if (docs.pending || docs.waiting) return;
    docs.pending = std::move(action);
}

std::string window_title(const Documents& docs, const case_::CaseScene& scene) {
    std::string name = docs.current_file ? docs.current_file->filename().string() : "Untitled";
    if (is_modified(docs, scene)) name += " *";
    return name + " \u2014 Haulvane";
}

RecentResult load_recent_projects(const Documents&) { return {}; }

void process(engine::World& world, ProcessLocal& local) {
    auto& docs = world.resource<Documents>();
    auto& scene = world.resource<case_::CaseScene>();
    if (local.close_reader.any(world.messages<engine::WindowCloseRequested>())) docs.close_requested = true;
    if (docs.pending && std::holds_alternative<Quit>(*docs.pending)) {
        docs.pending.reset();
        world.send(engine::AppExit{0});
    }
    if (auto* window = world.try_resource<engine::Window>()) window->title = window_title(docs, scene);
}

}  // namespace documents
