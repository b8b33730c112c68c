// The headless harness.
#include "support/harness.hpp"

#include "engine/render.hpp"
#include "scene/camera.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <imgui.h>

#include "engine/frame_pacing.hpp"
#include "engine/gui.hpp"
#include "engine/gui_input.hpp"
#include "engine/render.hpp"
#include "scene/view.hpp"
#include "tutorial/tutorial.hpp"

namespace harness {

namespace {

std::filesystem::path scratch_base() {
    if (const char* t = std::getenv("HAULVANE_TEST_TMP"); t && *t) {
        std::filesystem::create_directories(t);
        return t;
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace

ScratchDir::ScratchDir() : ScratchDir(scratch_base()) {}

ScratchDir::ScratchDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / "haulvane-XXXXXX").string();
    // mkdtemp fills in the six X's in place and creates the folder, so the pattern must be a
    // writable string and path_ is taken from it only afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch directory");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::optional<std::filesystem::path> ScriptedDialogs::open_file(const std::string& title,
                                                                const engine::FileFilter& filter,
                                                                const std::optional<std::filesystem::path>& folder) {
    calls.push_back({"open", title, "", filter, folder});
    // The call is already recorded here, so a cancelled dialog shows in calls too. An empty script
    // and a queued nullopt both come back as a cancel.
    if (file_answers.empty()) return std::nullopt;
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::optional<std::filesystem::path> ScriptedDialogs::save_file(const std::string& title,
                                                                const engine::FileFilter& filter,
                                                                const std::string& proposed_name,
                                                                const std::optional<std::filesystem::path>& folder) {
    calls.push_back({"save", title, proposed_name, filter, folder});
    if (file_answers.empty()) return std::nullopt;
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

bool ScriptedDialogs::yes_no(const std::string& title, const std::string& text) {
    calls.push_back({"yes_no", title, text, {}});
    if (yes_no_answers.empty()) return false;
    bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
}

// Order matters here: the scratch folders are made and prepare fills them before assemble sets the
// application up on them, and the toolkit context exists before the app. scratch_ is declared
// first, so its path is ready for roaming_ and local_, and it is removed last, after the app is
// gone.
Harness::Harness(Config config)
    : roaming_(scratch_.path() / "roaming"),
      local_(scratch_.path() / "local"),
      folders_(std::make_shared<FakeFolders>()),
      dialogs_(std::make_shared<ScriptedDialogs>()) {
    std::filesystem::create_directories(roaming_);
    std::filesystem::create_directories(local_);
    // An unavailable folder still exists on disk; the provider just reports none for it.
    if (config.roaming_available) folders_->roaming_path = roaming_;
    if (config.local_available) folders_->local_path = local_;
    std::filesystem::create_directories(documents_dir());
    folders_->documents_path = documents_dir();
    if (config.prepare) config.prepare(roaming_, local_);

    gui_ = ImGui::CreateContext();
    app_ = std::make_unique<engine::App>();
    startup::assemble(*app_, config.options,
                      engine::Services{folders_, dialogs_, std::move(config.svg), std::move(config.uris)});
    if (!config.walkthrough_invitation) res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;

    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(config.display_size.x, config.display_size.y);
    engine::gui_setup_context(res<engine::GuiState>());
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Fetching the pixels builds the font atlas, which the toolkit needs before its first frame;
    // with no GL here the pixels themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    res<engine::Window>().logical_size = config.display_size;
    res<engine::MouseInput>().inside = true;
}

Harness::~Harness() {
    // Left to the member destructors, the app would outlive the toolkit context destroyed below.
    app_.reset();
    ImGui::DestroyContext(gui_);
}

bool Harness::step(int frames) {
    // An application that has already asked to exit runs no further frame, and step(0) just
    // reports that state.
    bool running = !app_->exit_requested();
    for (int i = 0; i < frames && running; ++i) {
        engine::hand_over_input(world());
        running = app_->step();
        // What was injected so far belonged to the frame just run.
        res<engine::Keyboard>().begin_frame();
        res<engine::MouseButtons>().begin_frame();
        res<engine::MouseInput>().begin_frame();
        res<engine::KeyEvents>().events.clear();
    }
    return running;
}

int Harness::step_until_idle(int limit) {
    auto& redraw = res<engine::RedrawRequest>();
    engine::IdleFrames idle;
    bool input = true;
    int frames = 0;
    while (frames < limit && (input || !queue().empty() || !idle.may_wait(redraw.continuous))) {
        const bool animated = redraw.continuous;
        // Cleared before the frame so that a system wanting more frames has to ask again during
        // it; the old value, kept in animated, tells the idle counter whether this frame was asked
        // for.
        redraw.continuous = false;
        idle.count(input || !queue().empty(), animated);
        input = false;
        ++frames;
        if (!step()) break;
    }
    return frames;
}

void Harness::set_display_size(float width, float height) { res<engine::Window>().logical_size = {width, height}; }

void Harness::move_pointer(float x, float y) {
    auto& mouse = res<engine::MouseInput>();
    // Motion adds up over several moves before one frame: from (0, 0) to (10, 0) and then (10, 5)
    // leaves motion (10, 5) and position (10, 5).
    mouse.motion += glm::vec2(x, y) - mouse.position;
    mouse.position = {x, y};
    mouse.inside = true;
}

void Harness::press(engine::MouseButton button) { res<engine::MouseButtons>().press(button); }
void Harness::release(engine::MouseButton button) { res<engine::MouseButtons>().release(button); }

std::optional<glm::vec2> Harness::on_screen(glm::vec3 point) {
    std::optional<glm::vec2> p;
    world().each<camera::CadCamera>([&](engine::Entity e, camera::CadCamera&) {
        const auto& projection = *world().get<engine::OrthographicCamera>(e);
        const auto& global = *world().get<engine::GlobalTransform>(e);
        // Overwritten for each camera visited, so with several the last one decides; with none the
        // result stays empty.
        p = projection.world_to_viewport(global.matrix, point);
    });
    return p;
}

void Harness::click(float x, float y, engine::MouseButton button) {
    move_pointer(x, y);
    // The pointer gets a frame of its own so that the item under it can be hovered before the
    // press arrives.
    step();
    press(button);
    step();
    release(button);
    step();
}

void Harness::drag_right(float x, float y, int points) {
    move_pointer(x, y);
    step();
    press();
    step();
    // A frame after each move lets the widget see every point on the way: with points = 3 the
    // pointer stops at x + 1, x + 2 and x + 3, and the whole drag takes 6 frames.
    for (int i = 1; i <= points; ++i) {
        move_pointer(x + static_cast<float>(i), y);
        step();
    }
    release();
    step();
}

void Harness::key_down(engine::Key key) {
    auto& keys = res<engine::Keyboard>();
    // Read before press marks the key down, or every press would count as a repeat. The modifiers
    // are read after it, so the event for LeftCtrl itself already carries ctrl.
    bool repeat = keys.pressed(key);
    keys.press(key);
    engine::KeyEvent e;
    e.key = key;
    e.repeat = repeat;
    e.modifiers.shift = keys.pressed(engine::Key::LeftShift) || keys.pressed(engine::Key::RightShift);
    e.modifiers.ctrl = keys.pressed(engine::Key::LeftCtrl) || keys.pressed(engine::Key::RightCtrl);
    e.modifiers.alt = keys.pressed(engine::Key::LeftAlt) || keys.pressed(engine::Key::RightAlt);
    e.modifiers.command = e.modifiers.ctrl;
    e.modifiers.super = keys.pressed(engine::Key::LeftSuper) || keys.pressed(engine::Key::RightSuper);
    res<engine::KeyEvents>().events.push_back(e);
}
void Harness::key_up(engine::Key key) { res<engine::Keyboard>().release(key); }

void Harness::tap(engine::Key key) {
    key_down(key);
    step();
    key_up(key);
    step();
}

engine::InputQueue& Harness::queue() { return res<engine::InputQueue>(); }
void Harness::queue_key(engine::Key key, bool down) { queue().key(key, static_cast<int>(key), down); }
void Harness::queue_text(const std::string& utf8) { queue().text(utf8); }

void Harness::scroll_lines(float dy) { res<engine::MouseInput>().scroll_lines.y += dy; }
void Harness::scroll_pixels(float dy) { res<engine::MouseInput>().scroll_pixels.y += dy; }
void Harness::request_close() { world().send(engine::WindowCloseRequested{}); }
void Harness::set_focused(bool focused) { res<engine::Window>().focused = focused; }

std::vector<std::string> files_below(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) return out;
    // An error while opening or advancing the walk ends it, and the files found so far are still
    // returned.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), dir).string());
    }
    // Directory order is unspecified; sorting lets a test compare the list directly.
    std::sort(out.begin(), out.end());
    return out;
}

void show_view(Harness& h, std::uint8_t preset) {
    auto& settings = h.res<view::ViewSettings>();
    settings.request = view::Orientation{preset};
    // request holds one value at a time, so the turn gets a frame to be taken up before the fit
    // replaces it.
    h.step();
    settings.request = view::FitTruck{};
    for (int i = 0; i < 300; ++i) {
        h.step();
        bool settled = false;
        h.world().each<camera::CadCamera>([&](engine::Entity, camera::CadCamera& c) {
            // The comparison is exact: the wait ends early only once the camera holds the target
            // values themselves. A camera merely near them, or no camera at all, runs the full 300
            // frames.
            settled = c.rotation == c.target_rotation && c.focus == c.target_focus && c.scale == c.target_scale;
        });
        if (settled) break;
    }
}

}  // namespace harness
