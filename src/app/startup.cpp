// Start-up and application assembly. This is the only place where every
// subsystem's resources are created, so their start values and the order in
// which resources and systems are added are fixed here.
#include "app/startup.hpp"

#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "interaction/load_bar.hpp"
#include "interaction/measure.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "interaction/translation.hpp"
#include "inventory/inventory.hpp"
#include "kit/branding.hpp"
#include "kit/status.hpp"
#include "kit/theme.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "scene/camera.hpp"
#include "scene/case_draw_plan.hpp"
#include "scene/scene_mirror.hpp"
#include "scene/scene_outlines.hpp"
#include "scene/startup_scene.hpp"
#include "scene/view.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/recent_menu.hpp"
#include "ui/settings.hpp"
#include "ui/ui.hpp"

namespace startup {

// Gives either the options or the text to print, stopping at the first argument it does not know.
// For "--tutorial-first-launch" followed by "x" the caller gets only "Unknown option: x" with the
// usage line; the flag already read is dropped. No arguments give the default options, and a
// repeated flag changes nothing.
std::variant<Options, std::string> parse_command_line(const std::vector<std::string>& args, std::string_view program) {
    Options options;
    for (const auto& arg : args) {
        if (arg == "--tutorial-first-launch" || arg == "tutorial-first-launch") {
            options.first_launch = true;
            continue;
        }
        return "Unknown option: " + arg + "\nUsage: " + std::string(program) + " [--tutorial-first-launch]\n";
    }
    return options;
}

namespace {

// Both the key the first launch searches by and the name it gives the library it adds. After a
// change here, a library stored under the old name would no longer be found and a second one would
// be added.
constexpr const char* kStarterLibrary = "Generic Starter Library";

// A normal start leaves the choice to the settings. A first launch ignores them and takes the
// first library with the starter name, or appends one built from the compiled-in list, so
// repeating it does not add duplicates while that name is present.
void choose_current_library(libraries::Libraries& libs, const settings::Settings& prefs, bool first_launch) {
    if (!first_launch) {
        settings::select_default_library(prefs, libs);
        return;
    }
    for (std::size_t i = 0; i < libs.libraries.size(); ++i) {
        if (libs.libraries[i].name == kStarterLibrary) {
            libs.current = i;
            return;
        }
    }
    // The text is part of the program, so a parse error, including a repeated name, is a
    // programming mistake and not something to report as bad input.
    auto parsed = catalogue::parse_case_csv(catalogue::starter_case_csv(), true);
    if (parsed.error) engine::broken_invariant("the compiled-in starter case list does not parse");
    libs.libraries.push_back({kStarterLibrary, std::move(parsed.cases), {}});
    // Taken after the push, so it is the new entry's index: with two libraries loaded, the size is
    // now 3 and current becomes 2.
    libs.current = libs.libraries.size() - 1;
}

// The document actions: a new document takes its defaults from the settings
// of the moment, and what follows a replaced document in the libraries and
// the view happens here, outside the document module.
void process_documents(engine::World& world, documents::ProcessLocal& local) {
    // The settings may be absent; the new document then keeps the defaults' own truck, and the
    // library choice below is skipped too.
    const auto* prefs = world.try_resource<settings::Settings>();
    documents::NewDocumentDefaults defaults;
    if (prefs) defaults.truck = prefs->truck;
    switch (documents::process(world, local, defaults)) {
        case documents::Replaced::NewDocument:
            if (auto* libs = world.try_resource<libraries::Libraries>(); prefs && libs)
                settings::select_default_library(*prefs, *libs);
            break;
        case documents::Replaced::OpenedProject:
            // Only leaves a request in the view settings; nothing is fitted during this call.
            if (auto* view_settings = world.try_resource<view::ViewSettings>()) view_settings->request = view::FitAll{};
            break;
        case documents::Replaced::Nothing: break;
    }
}

}  // namespace

// Builds the start values as plain locals first, because they depend on each other, then moves
// them into the app as resources and registers the systems with their order. A local must not be
// read after its move, so new start-up steps that need one belong above its insert.
void assemble(engine::App& app, const Options& options, const engine::Services& services) {
    // Either folder may be unknown, with no folder service or none reported; start-up goes on with
    // an empty optional.
    const auto roaming = services.folders ? services.folders->roaming() : std::nullopt;
    const auto local = services.folders ? services.folders->local() : std::nullopt;

    // 2. Settings.
    settings::Settings prefs = settings::load_settings(roaming);

    // 3. The initial document, recorded as saved.
    case_::CaseScene scene = case_::default_scene();
    // Has to precede all_packs below: the saved state must already hold the default truck, or an
    // untouched document would differ from it.
    settings::apply_default_truck(prefs, scene);
    documents::Documents docs;
    docs.saved = packs::all_packs(scene);

    // 4, 5. Application database and recent projects.
    if (local) docs.database_path = libraries::application_database_path(*local);
    // Reads through docs, so the database path must be set before this call.
    auto recent = documents::load_recent_projects(docs);
    if (recent.error) {
        // Not fatal: the message is kept in the documents and the start continues without filling
        // the recent list.
        docs.error = "Cannot load recent projects: " + *recent.error;
    } else {
        docs.recent = std::move(recent.paths);
    }

    // 6, 7. Case libraries and the current one.
    libraries::Libraries libs = libraries::load_libraries_at_start(docs.database_path);
    choose_current_library(libs, prefs, options.first_launch);
    ui::follow_application_database(docs, libs);

    // 8. The application exists already; its services go in first.
    app.insert_resource(services);

    // 9, 10. Theme and walkthrough.
    app.insert_resource(theme::read_theme(roaming));
    app.insert_resource(tutorial::initial_tutorial(roaming, options.first_launch));

    // 11.1, 11.2. The runtime's default plugins with the main window, and the GUI toolkit.
    engine::Window window;
    window.title = "Untitled \u2014 Haulvane";
    window.logical_size = {1280.0f, 800.0f};
    app.add_plugin(engine::DefaultPlugins{std::move(window)});
    app.add_plugin(engine::GuiPlugin{});

    // 11.3. Resources 3 to 12.
    view::ViewSettings view_settings;
    // The switches are matched by position, so this order must agree with the one prefs.views is
    // filled in. They are copied here because prefs is moved away a few lines below.
    view_settings.focus_truck = prefs.views[0];
    view_settings.grid_lines = prefs.views[1];
    view_settings.complex_models = prefs.views[2];
    view_settings.wireframe = prefs.views[3];
    view_settings.case_names = prefs.views[4];
    app.insert_resource(std::move(scene));
    app.insert_resource(std::move(prefs));
    app.init_resource<inventory::InventoryUi>();
    app.insert_resource(view_settings);
    app.insert_resource(std::move(docs));
    app.init_resource<drawing::DrawingExport>();
    app.init_resource<load_bar::BarMove>();
    app.init_resource<measure::TapeMeasure>();
    app.init_resource<history::History>();
    app.insert_resource(std::move(libs));

    // 11.4. The last stage: the dialog systems run on the main thread.
    using engine::Stage;
    using engine::SystemOrder;
    app.add_chain(Stage::Last,
                  {{"libraries::import_csv_dialog", libraries::import_csv_dialog},
                   {"inventory::csv_dialog", inventory::csv_dialog},
                   {"documents::process", [local_state = documents::ProcessLocal{}](engine::World& w) mutable {
                        // The state lives inside the mutable lambda and so lasts from one frame to
                        // the next.
                        process_documents(w, local_state);
                    }}});
    // Runs after the document actions because a new document can change the current library, and
    // the save should see that change.
    app.add_system(
        Stage::Last, "libraries::save_on_exit",
        [local_state = libraries::SaveOnExitLocal{}](engine::World& w) mutable {
            libraries::save_on_exit(w, local_state);
        },
        SystemOrder{}.run_after("documents::process"));

    // 11.5, 11.6. Resources 13 and 14, and the selection outline line group.
    app.init_resource<snapped_move::SnappedMove>();
    app.init_resource<translation::TranslationGizmo>();
    // Nothing in this function inserts LineGroups, so it must exist by now; keep this line below
    // the plugins.
    app.world().resource<engine::LineGroups>().group(kSelectionOutline);

    // 11.7. The camera.
    app.add_plugin(camera::CameraPlugin{});

    // 11.8. Start-up, UI-pass and post-update systems.
    app.add_system(Stage::Startup, "setup", setup);
    app.add_system(Stage::Startup, "branding::set_app_icon", branding::set_app_icon);
    // The theme sync leads, so what it changes already holds for the three entries after it in the
    // same pass.
    app.add_chain(
        Stage::UiPass,
        {{"theme::sync", [local_state = theme::SyncLocal{}](engine::World& w) mutable { theme::sync(w, local_state); }},
         {"ui::item_ui", [local_state = ui::ItemUiLocal{}](engine::World& w) mutable { ui::item_ui(w, local_state); }},
         {"status::draw", status::draw},
         {"tutorial::draw", tutorial::draw}});

    // The shared window for systems that mirror the scene: late enough to see this frame's UI
    // edits, early enough for their transforms to be propagated in the same frame.
    const auto mirror = SystemOrder{}.run_after(engine::kUiOutput).run_before(engine::kPropagateTransforms);
    app.add_system(Stage::PostUpdate, "scene::sync_surfaces", scene::sync_surfaces, mirror);
    app.add_system(Stage::PostUpdate, "load_bar::sync_meshes", load_bar::sync_meshes, mirror);
    // The draw plan follows the camera's move of this frame and leads the
    // mesh mirror and the case outlines that read it.
    app.add_system(Stage::PostUpdate, "snapped_move::mark_moving_cases", snapped_move::mark_moving_cases,
                   SystemOrder{}.run_after(engine::kUiOutput));
    // SystemOrder(mirror) makes a copy, so the constraints added here do not reach the other
    // systems that use mirror.
    app.add_system(
        Stage::PostUpdate, "case::plan_drawing", case_::plan_drawing,
        SystemOrder(mirror).run_after("camera::animate_camera").run_after("snapped_move::mark_moving_cases"));
    app.add_system(Stage::PostUpdate, "scene::sync_meshes", scene::sync_meshes,
                   SystemOrder(mirror).run_after("case::plan_drawing"));
    // Waits for all three mesh syncs, so that surfaces, bars and cases changed in this frame are
    // already in place.
    app.add_system(Stage::PostUpdate, "scene::sync_wireframe", scene::sync_wireframe,
                   SystemOrder(mirror)
                       .run_after("scene::sync_surfaces")
                       .run_after("load_bar::sync_meshes")
                       .run_after("scene::sync_meshes"));
    // Cannot use mirror, which ends before transform propagation: the grid needs the camera's
    // final transform of this frame.
    app.add_system(Stage::PostUpdate, "draw_grid", draw_grid,
                   SystemOrder{}.run_after(engine::kCameraUpdate).run_after(engine::kPropagateTransforms));
    // Unlike mirror, this sets no bound against transform propagation.
    const auto lines = SystemOrder{}.run_after(engine::kUiOutput);
    app.add_system(Stage::PostUpdate, "scene::draw_trucks", scene::draw_trucks, lines);
    app.add_system(
        Stage::PostUpdate, "scene::draw_cases",
        [cache = scene::OutlineCache{}](engine::World& w) mutable { scene::draw_cached(w, cache); },
        SystemOrder(lines).run_after("case::plan_drawing"));
    app.add_system(Stage::PostUpdate, "snapped_move::draw_preview", snapped_move::draw_preview, lines);
    app.add_system(Stage::PostUpdate, "load_bar::draw", load_bar::draw,
                   SystemOrder(lines).run_after("snapped_move::mark_moving_cases"));
}

}  // namespace startup
