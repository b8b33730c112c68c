// The headless harness: the real application assembly without a window or
// GL, with the known folders in a scratch directory, a scripted dialog
// provider, injected input and frame stepping.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/startup.hpp"
#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/input_queue.hpp"
#include "engine/services.hpp"

struct ImGuiContext;

namespace harness {

// The busy timeout of a connection in a test that holds a lock on purpose:
// the statement waiting for it fails at once instead of after the
// program's 2 s.
inline constexpr int kShortBusyTimeoutMs = 20;

// A fresh scratch directory, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    // Under `parent` instead of the tests' scratch folder.
    explicit ScratchDir(const std::filesystem::path& parent);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class FakeFolders final : public engine::KnownFolders {
public:
    std::optional<std::filesystem::path> roaming_path;
    std::optional<std::filesystem::path> local_path;
    std::optional<std::filesystem::path> documents_path;
    std::optional<std::filesystem::path> roaming() const override { return roaming_path; }
    std::optional<std::filesystem::path> local() const override { return local_path; }
    std::optional<std::filesystem::path> documents() const override { return documents_path; }
};

// Answers dialogs from a script, in order; an empty script cancels. Every
// call is recorded so tests can check what was asked.
class ScriptedDialogs final : public engine::DialogProvider {
public:
    struct Call {
        std::string kind;  // "open", "save", "yes_no"
        std::string title;
        std::string text;  // proposed name or message text
        engine::FileFilter filter;
        std::optional<std::filesystem::path> folder;  // where the chooser starts
    };
    std::deque<std::optional<std::filesystem::path>> file_answers;
    std::deque<bool> yes_no_answers;
    std::vector<Call> calls;

    std::optional<std::filesystem::path> open_file(const std::string& title, const engine::FileFilter& filter,
                                                   const std::optional<std::filesystem::path>& folder) override;
    std::optional<std::filesystem::path> save_file(const std::string& title, const engine::FileFilter& filter,
                                                   const std::string& proposed_name,
                                                   const std::optional<std::filesystem::path>& folder) override;
    bool yes_no(const std::string& title, const std::string& text) override;
};

struct Config {
    startup::Options options;
    bool roaming_available = true;
    bool local_available = true;
    glm::vec2 display_size{1280.0f, 800.0f};
    // Keeps the walkthrough's start state (the invitation on a first start).
    // Otherwise the walkthrough starts Off, as after an answered invitation,
    // so that nothing stands in front of the main window.
    bool walkthrough_invitation = false;
    // The SVG rasteriser and the web-address handler; none by default.
    std::shared_ptr<engine::SvgRasteriser> svg;
    std::shared_ptr<engine::UriOpener> uris;
    // Runs before the application is assembled: write settings or other
    // files into the scratch folders here.
    std::function<void(const std::filesystem::path& roaming, const std::filesystem::path& local)> prepare;
};

class Harness {
public:
    explicit Harness(Config config = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    engine::App& app() { return *app_; }
    engine::World& world() { return app_->world(); }
    template <class T>
    T& res() {
        return app_->world().resource<T>();
    }

    // The "Haulvane" product folders under the scratch known folders.
    std::filesystem::path roaming_dir() const { return roaming_ / "Haulvane"; }
    std::filesystem::path local_dir() const { return local_ / "Haulvane"; }
    const std::filesystem::path& scratch() const { return scratch_.path(); }
    // The user's documents folder under the scratch folder.
    std::filesystem::path documents_dir() const { return scratch_.path() / "documents"; }
    ScriptedDialogs& dialogs() { return *dialogs_; }

    // Where a world point shows in the window after the last frame, in UI
    // points, through the view camera; none when it does not project.
    std::optional<glm::vec2> on_screen(glm::vec3 point);

    // Runs frames; returns false once the application has asked to exit.
    bool step(int frames = 1);
    // Runs frames as the windowed loop does after an event, until it would
    // block on the next one: the first frame takes the input injected so
    // far, and the loop goes on while input waits in the queue or a system
    // asks for frames, and through its settling frames after that. Returns
    // the number of frames run, at most `limit`.
    int step_until_idle(int limit = 600);

    // Input for the next frame.
    void set_display_size(float width, float height);
    void move_pointer(float x, float y);
    void press(engine::MouseButton button = engine::MouseButton::Left);
    void release(engine::MouseButton button = engine::MouseButton::Left);
    // Moves, presses for one frame and releases in the next.
    void click(float x, float y, engine::MouseButton button = engine::MouseButton::Left);
    // Presses at (x, y), drags `points` to the right one point a frame and
    // releases there: a slow drag, as a drag of a value in a field.
    void drag_right(float x, float y, int points);
    void key_down(engine::Key key);
    void key_up(engine::Key key);
    // Presses for one frame and releases in the next.
    void tap(engine::Key key);
    // Input through the input queue, as the window delivers it: each
    // frame takes what it can of the events queued so far, in order (see
    // engine/input_queue.hpp), and the rest waits for the next frames.
    engine::InputQueue& queue();
    void queue_key(engine::Key key, bool down);
    void queue_text(const std::string& utf8);
    void scroll_lines(float dy);
    void scroll_pixels(float dy);
    void request_close();
    void set_focused(bool focused);

private:
    ScratchDir scratch_;
    std::filesystem::path roaming_;
    std::filesystem::path local_;
    std::shared_ptr<FakeFolders> folders_;
    std::shared_ptr<ScriptedDialogs> dialogs_;
    ImGuiContext* gui_ = nullptr;
    std::unique_ptr<engine::App> app_;
};

// Records every web address handed to the desktop; answers `accept`.
class RecordingUriOpener final : public engine::UriOpener {
public:
    std::vector<std::string> opened;
    bool accept = true;
    bool open_uri(const std::string& uri) override {
        opened.push_back(uri);
        return accept;
    }
};

// Every regular file below `dir`, relative to it, sorted.
std::vector<std::string> files_below(const std::filesystem::path& dir);

// Turns the view to a preset (an index into view::kPresetNames), frames the
// current truck and runs frames until the camera has come to rest (300 at
// most).
void show_view(Harness& h, std::uint8_t preset);

}  // namespace harness
