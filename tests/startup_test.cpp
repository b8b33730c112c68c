// Start-up: the command line, what a first start reads and writes, the order
// of resources and systems, and closing the window.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <typeindex>

#include "app/startup.hpp"
#include "base/file_io.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "drawing/drawing.hpp"
#include "engine/render.hpp"
#include "interaction/load_bar.hpp"
#include "interaction/measure.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "interaction/translation.hpp"
#include "inventory/inventory.hpp"
#include "kit/theme.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "scene/camera.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "support/process.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/settings.hpp"

namespace startup_test {

using harness::Harness;

// first_launch is compared only for accepted rows, and named only for rejected ones. An empty name
// is also a real case, that of an empty argument.
struct ArgsCase {
    std::vector<std::string> args;
    bool accepted;
    bool first_launch;
    std::string named;  // the argument the message names
};

// Both command-line tests walk this table. The option is accepted without its dashes and may be
// repeated, but its case matters. The first unknown argument is the one named, even after a valid
// option, and bytes that are not UTF-8 come back unchanged.
const std::vector<ArgsCase> kArgs = {
    {{}, true, false, ""},
    {{"tutorial-first-launch"}, true, true, ""},
    {{"--tutorial-first-launch", "--tutorial-first-launch"}, true, true, ""},
    {{"--help"}, false, false, "--help"},
    {{"-h"}, false, false, "-h"},
    {{""}, false, false, ""},
    {{"--Tutorial-First-Launch"}, false, false, "--Tutorial-First-Launch"},
    {{"--tutorial-first-launch", "bogus", "other"}, false, false, "bogus"},
    {{"/home/user/show.pack"}, false, false, "/home/user/show.pack"},
    {{"\xff\xfe"}, false, false, "\xff\xfe"},
};

TEST(CommandLine, AcceptsOnlyTheWalkthroughOption) {
    for (const auto& c : kArgs) {
        // The result holds either the options or the finished message, so the alternative is
        // asserted before std::get, which would throw on the wrong one.
        auto r = startup::parse_command_line(c.args, "haulvane");
        if (c.accepted) {
            ASSERT_TRUE(std::holds_alternative<startup::Options>(r)) << c.args.size();
            EXPECT_EQ(std::get<startup::Options>(r).first_launch, c.first_launch);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.named;
            const auto& msg = std::get<std::string>(r);
            // A message without a line break makes nl npos and nl + 1 zero. The usage check then
            // reads the start of the message and fails, rather than reading out of range.
            auto nl = msg.find('\n');
            EXPECT_EQ(msg.substr(0, nl), "Unknown option: " + c.named);
            EXPECT_EQ(msg.substr(nl + 1, 7), "Usage: ");
            EXPECT_NE(msg.find("[--tutorial-first-launch]", nl), std::string::npos);
        }
    }
}

TEST(CommandLine, TheProgramExitsWithStatusTwoAndCreatesNothing) {
    harness::ScratchDir home;
    // Home, config and data folders all point into the scratch folder, so whatever the program
    // might create by mistake shows up there.
    const std::vector<std::string> env = {"HOME=" + home.path().string(),
                                          "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
                                          "XDG_DATA_HOME=" + (home.path() / "data").string()};
    for (const auto& c : kArgs) {
        // Accepted arguments would start the application itself, so only the rejected rows are run
        // as a process.
        if (c.accepted) continue;
        std::vector<std::string> argv = {HAULVANE_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = harness::run_process(argv, env);
        EXPECT_EQ(r.status, 2) << c.named;
        auto nl = r.err.find('\n');
        EXPECT_EQ(r.err.substr(0, nl), "Unknown option: " + c.named);
        EXPECT_EQ(r.err.compare(nl + 1, 7, "Usage: "), 0);
        // The message belongs on stderr alone; stdout stays empty.
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_TRUE(harness::files_below(home.path()).empty());
    // Besides the file listing, this check also notices an empty folder left behind.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(Startup, AFirstStartWritesNoSettingsThemeOrMarker) {
    harness::Config config;
    config.walkthrough_invitation = true;
    Harness h(config);
    // Several frames run, so that a write made by a later frame is caught as well as one made
    // while starting.
    h.step(5);
    for (const char* name : {"settings.json", "theme", "tutorial-v1"})
        EXPECT_FALSE(std::filesystem::exists(h.roaming_dir() / name)) << name;
    // Being invited leaves no marker by itself, as the loop above has just checked for
    // tutorial-v1.
    EXPECT_EQ(h.res<tutorial::Tutorial>().state, tutorial::TutorialState::Invited);
    EXPECT_EQ(h.res<engine::Window>().title, "Untitled \u2014 Haulvane");
    // The saved state has to match the initial scene, or a new document would count as modified
    // before the user has touched it.
    EXPECT_FALSE(documents::document_is_modified(h.res<documents::Documents>().saved, h.res<case_::CaseScene>()));
    EXPECT_EQ(h.res<documents::Documents>().database_path, h.local_dir() / "application.sqlite3");
    EXPECT_TRUE(h.res<libraries::Libraries>().database_available);
    // Documents and libraries use the same database file, so both paths must agree.
    EXPECT_EQ(h.res<libraries::Libraries>().database_path, h.local_dir() / "application.sqlite3");
    EXPECT_EQ(h.res<theme::Theme>().path, h.roaming_dir() / "theme");
    // The path is set although the file does not exist yet; it says where a marker belongs, not
    // that there is one.
    EXPECT_EQ(h.res<tutorial::Tutorial>().marker_path, h.roaming_dir() / "tutorial-v1");
}

TEST(Startup, WalkthroughMarker) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        bool first_launch;
        tutorial::TutorialState state;
        bool has_marker_path;
    };
    // Only a regular file counts as a marker, so a folder of that name still leads to the
    // invitation. With the option the walkthrough is offered despite the marker, and no marker
    // path is kept.
    const std::vector<Case> cases = {
        {"a marker file", [](auto& dir) { std::ofstream(dir / "tutorial-v1") << "offered\n"; }, false,
         tutorial::TutorialState::Off, true},
        {"a folder of that name", [](auto& dir) { std::filesystem::create_directories(dir / "tutorial-v1"); }, false,
         tutorial::TutorialState::Invited, true},
        {"the option with a marker", [](auto& dir) { std::ofstream(dir / "tutorial-v1") << "offered\n"; }, true,
         tutorial::TutorialState::Invited, false},
    };
    for (const auto& c : cases) {
        harness::Config config;
        config.walkthrough_invitation = true;
        config.options.first_launch = c.first_launch;
        config.prepare = [&](const std::filesystem::path& roaming, const std::filesystem::path&) {
            // The hook gets the parent folders, while roaming_dir() already includes Haulvane. It
            // has to fill them before the program looks for its files.
            std::filesystem::create_directories(roaming / "Haulvane");
            c.make(roaming / "Haulvane");
        };
        // No frame is stepped here: the state must already be settled when the harness has been
        // built.
        Harness h(config);
        EXPECT_EQ(h.res<tutorial::Tutorial>().state, c.state) << c.what;
        EXPECT_EQ(h.res<tutorial::Tutorial>().marker_path.has_value(), c.has_marker_path) << c.what;
    }
}

// A settings or theme file replaced by a device, a FIFO or something huge is
// unreadable: start-up neither hangs nor aborts, takes the defaults and
// leaves what is there as it is.
TEST(Startup, SettingsAndThemeThatAreNoSmallRegularFileCountAsUnreadable) {
    namespace fs = std::filesystem;
    using Make = std::function<void(const fs::path&)>;
    // Reading through this link never reaches an end, so a loader that reads to the end of the
    // file would not return.
    const Make zero_link = [](const fs::path& p) { fs::create_symlink("/dev/zero", p); };
    // Opening a FIFO for reading blocks while nobody has it open for writing. A failed ASSERT
    // leaves only this lambda, which returns void as GoogleTest requires.
    const Make fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
    const Make huge = [](const fs::path& p) {
        std::ofstream out(p, std::ios::binary);
        // The text is well-formed JSON of a little over 3 MiB with imperial set to true. If it
        // were parsed after all, the check below that imperial is false would fail.
        out << R"({"imperial":true,"library":")" << std::string(3 << 20, 'a') << "\"}";
    };
    struct Case {
        const char* what;
        Make settings, theme;
        fs::file_type settings_type, theme_type;
    };
    // The first two rows swap the link and the FIFO, so that each loader meets both kinds.
    const Case cases[] = {
        {"link to /dev/zero, FIFO", zero_link, fifo, fs::file_type::symlink, fs::file_type::fifo},
        {"FIFO, link to /dev/zero", fifo, zero_link, fs::file_type::fifo, fs::file_type::symlink},
        {"a huge file, a huge file", huge, huge, fs::file_type::regular, fs::file_type::regular},
    };
    for (const auto& c : cases) {
        harness::Config config;
        config.prepare = [&](const fs::path& roaming, const fs::path&) {
            fs::create_directories(roaming / "Haulvane");
            c.settings(roaming / "Haulvane" / "settings.json");
            c.theme(roaming / "Haulvane" / "theme");
        };
        Harness h(config);
        h.step(3);
        const auto& prefs = h.res<settings::Settings>();
        // Asserted, because the next line dereferences the optional error.
        ASSERT_TRUE(prefs.error) << c.what;
        // rfind with position 0 matches only at the very start, so this is a prefix test; the rest
        // of the text may vary with the cause.
        EXPECT_EQ(prefs.error->rfind("Could not read settings: ", 0), 0u) << c.what;
        EXPECT_FALSE(prefs.imperial) << c.what;
        EXPECT_EQ(h.res<theme::Theme>().mode, theme::ThemeMode::System) << c.what;
        // symlink_status does not follow links, so a link replaced by an ordinary file would be
        // noticed.
        EXPECT_EQ(fs::symlink_status(h.roaming_dir() / "settings.json").type(), c.settings_type) << c.what;
        EXPECT_EQ(fs::symlink_status(h.roaming_dir() / "theme").type(), c.theme_type) << c.what;

        // Choosing a theme later does not hang on a FIFO either.
        auto& chosen = h.res<theme::Theme>();
        chosen.mode = theme::ThemeMode::Dark;
        theme::save_theme(chosen);
        // Saving reports an error only where the theme is a FIFO; over the link and over the huge
        // file it succeeds.
        EXPECT_EQ(chosen.error.has_value(), c.theme_type == fs::file_type::fifo) << c.what;
    }
}

TEST(Startup, WithoutKnownFoldersEverythingHasItsDefault) {
    harness::Config config;
    // Without the folders there is nowhere to look for settings, a theme, a marker or the
    // database. The paths stay empty, the library database is reported as unavailable, and the
    // walkthrough is still offered.
    config.roaming_available = false;
    config.local_available = false;
    config.walkthrough_invitation = true;
    Harness h(config);
    h.step();
    EXPECT_FALSE(h.res<theme::Theme>().path);
    EXPECT_EQ(h.res<theme::Theme>().mode, theme::ThemeMode::System);
    EXPECT_FALSE(h.res<tutorial::Tutorial>().marker_path);
    EXPECT_EQ(h.res<tutorial::Tutorial>().state, tutorial::TutorialState::Invited);
    EXPECT_FALSE(h.res<documents::Documents>().database_path);
    EXPECT_FALSE(h.res<libraries::Libraries>().database_available);
}

TEST(Startup, ResourcesAreInsertedInTheirOrder) {
    Harness h;
    // The order is fixed as a whole: moving one insertion in front of another makes the test fail,
    // even if the program still starts.
    const std::vector<std::type_index> program = {
        typeid(theme::Theme),
        typeid(tutorial::Tutorial),
        typeid(case_::CaseScene),
        typeid(settings::Settings),
        typeid(inventory::InventoryUi),
        typeid(view::ViewSettings),
        typeid(documents::Documents),
        typeid(drawing::DrawingExport),
        typeid(load_bar::BarMove),
        typeid(measure::TapeMeasure),
        typeid(history::History),
        typeid(libraries::Libraries),
        typeid(snapped_move::SnappedMove),
        typeid(translation::TranslationGizmo),
    };
    std::vector<std::type_index> seen;
    // Types outside the list are skipped, so the engine may insert resources in between without
    // upsetting the comparison.
    for (auto t : h.world().resource_order())
        if (std::find(program.begin(), program.end(), t) != program.end()) seen.push_back(t);
    EXPECT_EQ(seen, program);
    // Services comes before every other resource, those of the engine included.
    EXPECT_EQ(h.world().resource_order().front(), std::type_index(typeid(engine::Services)));
}

// Drops the names that begin with engine:: and keeps the rest in running order, so exact lists can
// be compared without naming the engine's systems.
std::vector<std::string> program_systems(engine::App& app, engine::Stage stage) {
    std::vector<std::string> out;
    for (auto& n : app.system_order(stage))
        if (n.rfind("engine::", 0) != 0) out.push_back(n);
    return out;
}

TEST(Startup, SystemsRunInTheirStagesAndOrder) {
    Harness h;
    using engine::Stage;
    auto startup_systems = program_systems(h.app(), Stage::Startup);
    // Sorted because only the set of start-up systems is checked. The UiPass and Last lists below
    // are compared in their actual order.
    std::sort(startup_systems.begin(), startup_systems.end());
    EXPECT_EQ(startup_systems, (std::vector<std::string>{"branding::set_app_icon", "camera::setup", "setup"}));
    EXPECT_EQ(program_systems(h.app(), Stage::UiPass),
              (std::vector<std::string>{"theme::sync", "ui::item_ui", "status::draw", "tutorial::draw"}));
    EXPECT_EQ(program_systems(h.app(), Stage::Last),
              (std::vector<std::string>{"libraries::import_csv_dialog", "inventory::csv_dialog", "documents::process",
                                        "libraries::save_on_exit"}));

    // This stage is taken unfiltered, as the engine's own steps serve as landmarks for the
    // relative checks.
    auto post = h.app().system_order(Stage::PostUpdate);
    // Returns the index of a system. A missing name is reported by EXPECT_NE and yields the length
    // of the list, so the comparisons go on after the failure.
    auto pos = [&](std::string_view n) {
        auto it = std::find(post.begin(), post.end(), n);
        EXPECT_NE(it, post.end()) << n;
        return it - post.begin();
    };
    // A requested view is applied after the user's camera input and before the animation, so the
    // animation step already sees it in the same frame.
    EXPECT_LT(pos("camera::control_camera"), pos("camera::apply_view_request"));
    EXPECT_LT(pos("camera::apply_view_request"), pos("camera::animate_camera"));
    // These systems act on what the UI produced in this frame and must finish before transforms
    // are propagated; a change made later would reach the global transforms a frame late.
    for (const char* n : {"camera::control_camera", "camera::animate_camera", "scene::sync_surfaces",
                          "load_bar::sync_meshes", "scene::sync_meshes", "scene::sync_wireframe"}) {
        EXPECT_LT(pos(engine::kUiOutput), pos(n)) << n;
        EXPECT_LT(pos(n), pos(engine::kPropagateTransforms)) << n;
    }
    // The wireframe follows the surfaces and meshes, so it is built from their state of this
    // frame.
    for (const char* n : {"scene::sync_surfaces", "load_bar::sync_meshes", "scene::sync_meshes"})
        EXPECT_LT(pos(n), pos("scene::sync_wireframe")) << n;
    // The grid takes its range from the camera's projection and global transform. Drawn before
    // either is updated, it would lag one frame behind a moving camera.
    EXPECT_LT(pos(engine::kCameraUpdate), pos("draw_grid"));
    EXPECT_LT(pos(engine::kPropagateTransforms), pos("draw_grid"));
    for (const char* n : {"scene::draw_trucks", "scene::draw_cases", "snapped_move::draw_preview", "load_bar::draw"})
        EXPECT_LT(pos(engine::kUiOutput), pos(n)) << n;
    // What draws the cases reads the moving set the move marked this frame.
    EXPECT_LT(pos(engine::kUiOutput), pos("snapped_move::mark_moving_cases"));
    for (const char* n : {"case::plan_drawing", "scene::sync_meshes", "scene::draw_cases", "load_bar::draw"})
        EXPECT_LT(pos("snapped_move::mark_moving_cases"), pos(n)) << n;
}

TEST(Startup, TheCameraPluginKeepsTheViewSettings) {
    Harness h;
    auto& vs = h.res<view::ViewSettings>();
    // These are the values a fresh start must show; a plugin inserting its own settings could
    // change them.
    EXPECT_FALSE(vs.focus_truck);
    EXPECT_TRUE(vs.grid_lines);
    EXPECT_TRUE(vs.complex_models);
    EXPECT_FALSE(vs.request);
    h.step();
    int cameras = 0;
    h.world().each<camera::CadCamera>([&](engine::Entity, camera::CadCamera&) { cameras++; });
    // draw_grid draws nothing unless there is exactly one camera, so a second one would make the
    // grid vanish.
    EXPECT_EQ(cameras, 1);
    EXPECT_EQ(h.res<engine::LineGroups>().group("SelectionOutline").config.width, 4.0f);
    EXPECT_EQ(h.res<engine::LineGroups>().group("SelectionOutline").config.depth_bias, -0.0001f);
}

TEST(Startup, ACloseRequestQuitsThroughTheMainUi) {
    Harness h;
    // The program is already running normally when the request arrives, so start-up work plays no
    // part in the count.
    h.step(2);
    h.request_close();
    // Counts only the frames after which step() asks to go on. The limit of 10 ends the loop if
    // the request is ignored, and the check of exit_requested then fails.
    int frames = 0;
    while (h.step() && frames < 10) frames++;
    EXPECT_TRUE(h.app().exit_requested());
    EXPECT_LE(frames, 2);
}

TEST(Startup, TheDefaultTruckOfTheSettingsSizesTheFirstTruckAndCountsAsSaved) {
    harness::Config config;
    config.prepare = [](const std::filesystem::path& roaming, const std::filesystem::path&) {
        std::filesystem::create_directories(roaming / "Haulvane");
        // The three numbers are width, length and height in that order, as the checks below show.
        // No library named Nope is set up in this test.
        std::ofstream(roaming / "Haulvane" / "settings.json") << R"({"truck":[2.4,12,2.6],"library":"Nope"})";
    };
    harness::Harness h(config);
    h.step(2);
    // at() throws if there is no truck, where operator[] would read past the end of the vector.
    const auto& truck = h.res<case_::CaseScene>().truck_set.trucks.at(0);
    EXPECT_EQ(truck.width, 2.4f);
    EXPECT_EQ(truck.length, 12.0f);
    EXPECT_EQ(truck.height, 2.6f);
    EXPECT_EQ(truck.identity, "legacy-0");
    // The truck differs from the built-in default, yet the document must not count as modified, so
    // the saved state has to be the one with this size.
    EXPECT_FALSE(documents::document_is_modified(h.res<documents::Documents>().saved, h.res<case_::CaseScene>()));
    EXPECT_EQ(h.res<engine::Window>().title, "Untitled \u2014 Haulvane");
    // Reading the file never rewrites it.
    EXPECT_EQ(file_io::read_file(h.roaming_dir() / "settings.json").value(),
              R"({"truck":[2.4,12,2.6],"library":"Nope"})");
}

}  // namespace startup_test
