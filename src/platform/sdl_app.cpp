// The windowed frame loop.
//
// A planner is often left open all day, so an idle window must cost nothing:
// after input, and after the last frame of an animation, the loop keeps
// running a few frames (the GUI settles hover and layout over them), then
// blocks on the next event unless a system asked for continuous frames (an
// animation in progress) or input still waits in the input queue for its
// frame; engine/frame_pacing.hpp decides.
#include "platform/sdl_app.hpp"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <langinfo.h>

#include "engine/fonts.hpp"
#include "engine/frame_pacing.hpp"
#include "engine/gui.hpp"
#include "engine/gui_input.hpp"
#include "engine/input.hpp"
#include "engine/input_queue.hpp"
#include "engine/render.hpp"
#include "platform/appearance.hpp"
#include "platform/button_press_filter.hpp"
#include "platform/key_release_filter.hpp"
#include "platform/late_click_filter.hpp"
#include "platform/mouse_buttons.hpp"
#include "platform/pinch.hpp"
#include "platform/renderer.hpp"
#include "platform/textures.hpp"

namespace platform {
namespace {

// SDL reports smooth (touchpad) scrolling in fractions of a line; the engine
// wants it in pixels at a nominal line height.
constexpr float kPixelsPerLine = 20.0f;
// The desktop's appearance changes arrive over D-Bus, which does not wake
// SDL; an idle loop looks for them this often.
constexpr Uint32 kAppearancePollMs = 500;

engine::Key map_key(SDL_Keycode k) {
    using engine::Key;
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<Key>(static_cast<int>(Key::Numpad1) + (k - SDLK_KP_1));
    if (k == SDLK_KP_0) return Key::Numpad0;
    switch (k) {
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_SPACE: return Key::Space;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftCtrl;
        case SDLK_RCTRL: return Key::RightCtrl;
        case SDLK_LALT: return Key::LeftAlt;
        case SDLK_RALT: return Key::RightAlt;
        case SDLK_LGUI: return Key::LeftSuper;
        case SDLK_RGUI: return Key::RightSuper;
        default: return Key::Unknown;
    }
}

static_assert(kSdlButtonLeft == SDL_BUTTON_LEFT && kSdlButtonMiddle == SDL_BUTTON_MIDDLE &&
              kSdlButtonRight == SDL_BUTTON_RIGHT);

struct Loop {
    SDL_Window* window = nullptr;
    engine::World& world;
    bool close_sent_this_frame = false;

    // Keys, buttons, the pointer, the wheel, text and the keyboard focus go
    // into the input queue, which hands them to the toolkit and the engine
    // frame by frame in their order; the window's other events are handled
    // at once.
    void handle(const SDL_Event& ev) {
        auto& queue = world.resource<engine::InputQueue>();
        switch (ev.type) {
            case SDL_QUIT: request_close(); break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) request_close();
                if (ev.window.event == SDL_WINDOWEVENT_LEAVE) queue.pointer_inside(false);
                if (ev.window.event == SDL_WINDOWEVENT_ENTER) queue.pointer_inside(true);
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) queue.focus(false);
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) queue.focus(true);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                queue.key(map_key(ev.key.keysym.sym), static_cast<int>(ev.key.keysym.scancode), ev.type == SDL_KEYDOWN,
                          ev.key.repeat != 0);
                break;
            case SDL_TEXTINPUT: queue.text(ev.text.text); break;
            case SDL_MOUSEMOTION:
                queue.pointer_moved({static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)},
                                    {static_cast<float>(ev.motion.xrel), static_cast<float>(ev.motion.yrel)});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const std::optional<engine::MouseButton> button = program_button(ev.button.button);
                if (!button) break;
                // A tap on a touch screen may come with no motion before it:
                // the press carries its place.
                queue.button(*button, ev.type == SDL_MOUSEBUTTONDOWN,
                             {static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
                // Without this the keys go elsewhere until the window manager
                // gets round to activating the window (or never, with none).
                if (ev.type == SDL_MOUSEBUTTONDOWN && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) == 0)
                    SDL_SetWindowInputFocus(window);
                break;
            }
            case SDL_MOUSEWHEEL: {
                float dx = ev.wheel.preciseX;
                float dy = ev.wheel.preciseY;
                if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                    dx = -dx;
                    dy = -dy;
                }
                bool whole =
                    dx == static_cast<float>(static_cast<int>(dx)) && dy == static_cast<float>(static_cast<int>(dy));
                // The toolkit scrolls a step for each event, whatever its size.
                const glm::vec2 steps{static_cast<float>((ev.wheel.x > 0) - (ev.wheel.x < 0)),
                                      static_cast<float>((ev.wheel.y > 0) - (ev.wheel.y < 0))};
                if (whole)
                    queue.wheel({dx, dy}, {0.0f, 0.0f}, steps);
                else
                    queue.wheel({0.0f, 0.0f}, glm::vec2(dx, dy) * kPixelsPerLine, steps);
                break;
            }
            default: break;
        }
    }

    void request_close() {
        // SDL reports one close as both a window event and a quit event.
        if (close_sent_this_frame) return;
        close_sent_this_frame = true;
        world.send(engine::WindowCloseRequested{});
    }

    void set_theme(bool dark) {
        world.resource<engine::Window>().theme = dark ? engine::WindowTheme::Dark : engine::WindowTheme::Light;
        world.send(engine::WindowThemeChanged{dark});
    }

    void update_window() {
        auto& w = world.resource<engine::Window>();
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        w.logical_size = {static_cast<float>(ww), static_cast<float>(wh)};
        w.scale_factor = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
        w.focused = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }
};

}  // namespace

namespace {

// SDL converts the window title for the window manager through the C
// library's character-type locale: in the "C" locale the UTF-8 title lands in
// WM_NAME as Latin-1 and _NET_WM_NAME is never set. Only the character type
// is taken from the environment; numbers keep the "C" locale's decimal point.
void use_utf8_character_type() {
    const char* set = std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (!set || !codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int run(engine::App& app) {
    auto& world = app.world();
    use_utf8_character_type();
    // Without its fonts every text would fall back to the toolkit's tiny
    // bitmap font; better to say what is missing.
    if (const auto family = engine::missing_font_family()) {
        std::fprintf(stderr,
                     "Cannot start: the font family \"%s\" is not installed. Haulvane needs DejaVu Sans and "
                     "DejaVu Sans Mono (Debian package fonts-dejavu-core).\n",
                     family->c_str());
        return 1;
    }
    // Mesa's GL thread takes the driver's own work (vertex processing and
    // triangle setup, all of it on the calling thread with a software
    // renderer) off the main thread, which then sleeps while it waits for
    // the frame instead of spending its CPU there. Other drivers ignore the
    // variable; a user who sets it keeps their choice.
    setenv("mesa_glthread", "true", 0);
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "Cannot open the main window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    auto& win = world.resource<engine::Window>();
    SDL_Window* window = SDL_CreateWindow(win.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          static_cast<int>(win.logical_size.x), static_cast<int>(win.logical_size.y),
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "Cannot open the main window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        std::fprintf(stderr, "Cannot create an OpenGL 3.3 context: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    engine::gui_setup_context(world.resource<engine::GuiState>());
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    {
        Renderer renderer;
        PinchGestures pinch(window, world);
        KeyReleaseFilter key_releases(window);
        ButtonPressFilter button_presses(window);
        // Last, so that it sees first what the filters above queue.
        LateClickFilter late_clicks(window);
        world.resource<engine::GuiState>().feed_from_engine_input = false;
        app.hooks().begin_ui = [](engine::World& w) {
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            // The backend reads the pointer from SDL's global mouse state,
            // which an absolute jump (a tablet, a remote desktop, a touch
            // screen) does not refresh; the motion events carry the true
            // position, so the pointer the program recorded from them wins.
            // Its buttons it reads from the device too, which already knows
            // of presses and releases the input queue still holds; the
            // buttons the queue handed over win likewise.
            const auto& mouse = w.resource<engine::MouseInput>();
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = mouse.inside ? ImVec2(mouse.position.x, mouse.position.y) : ImVec2(-FLT_MAX, -FLT_MAX);
            const auto& buttons = w.resource<engine::MouseButtons>();
            io.MouseDown[0] = buttons.pressed(engine::MouseButton::Left);
            io.MouseDown[1] = buttons.pressed(engine::MouseButton::Right);
            io.MouseDown[2] = buttons.pressed(engine::MouseButton::Middle);
            engine::gui_begin_frame(w);
        };

        Loop loop{window, world};
        Appearance appearance;
        if (auto dark = appearance.initial_dark())
            world.resource<engine::Window>().theme = *dark ? engine::WindowTheme::Dark : engine::WindowTheme::Light;
        std::string applied_title = win.title;
        std::shared_ptr<const engine::ColorImage> applied_icon;
        engine::IdleFrames idle;
        auto last = std::chrono::steady_clock::now();
        const auto start = last;
        for (;;) {
            world.resource<engine::Keyboard>().begin_frame();
            world.resource<engine::MouseButtons>().begin_frame();
            world.resource<engine::MouseInput>().begin_frame();
            world.resource<engine::KeyEvents>().events.clear();
            loop.close_sent_this_frame = false;

            auto& redraw = world.resource<engine::RedrawRequest>();
            auto& queue = world.resource<engine::InputQueue>();
            bool got_event = false;
            SDL_Event ev;
            // Input still queued from earlier frames is this frame's input.
            const bool waits = idle.may_wait(redraw.continuous) && queue.empty();
            if (waits) {
                for (;;) {
                    // Keys held back behind a press wait no longer than their
                    // limit, even when no other event comes.
                    const std::optional<std::uint32_t> check = late_clicks.next_check_ms();
                    if (!check && !appearance.listening()) {
                        if (SDL_WaitEvent(&ev)) {
                            loop.handle(ev);
                            got_event = true;
                        }
                        break;
                    }
                    const Uint32 timeout = static_cast<Uint32>(std::min<std::uint32_t>(
                        check.value_or(kAppearancePollMs), appearance.listening() ? kAppearancePollMs : UINT32_MAX));
                    if (SDL_WaitEventTimeout(&ev, static_cast<int>(timeout))) {
                        loop.handle(ev);
                        got_event = true;
                        break;
                    }
                    if (late_clicks.check_clock() > 0) break;
                    if (appearance.listening()) {
                        if (auto dark = appearance.poll_change()) {
                            loop.set_theme(*dark);
                            got_event = true;
                            break;
                        }
                    }
                }
            }
            late_clicks.check_clock();
            while (SDL_PollEvent(&ev)) {
                loop.handle(ev);
                got_event = true;
            }
            while (auto dark = appearance.poll_change()) {
                loop.set_theme(*dark);
                got_event = true;
            }
            if (engine::hand_over_input(world) > 0) got_event = true;
            const bool animating = redraw.continuous;
            redraw.continuous = false;
            idle.count(got_event, animating);

            loop.update_window();
            auto now = std::chrono::steady_clock::now();
            auto& time = world.resource<engine::Time>();
            // Time spent waiting for input is not frame time: an animation or
            // an eased move that starts after an idle pause must not jump, nor
            // one that starts after a long frame (a file read, a blocking
            // dialog). Once one runs, each frame advances it by the frame's
            // whole length, so that it lasts as long on a slow renderer as on
            // a fast one instead of taking as many frames, each one slow.
            const double since_last = std::chrono::duration<double>(now - last).count();
            time.delta_seconds = waits ? 1.0 / 60.0 : animating ? since_last : std::min(since_last, 0.1);
            time.elapsed_seconds = std::chrono::duration<double>(now - start).count();
            last = now;

            bool keep_running = app.step();

            auto& title = world.resource<engine::Window>().title;
            if (title != applied_title) {
                SDL_SetWindowTitle(window, title.c_str());
                applied_title = title;
            }
            if (const auto& icon = world.resource<engine::Window>().icon; icon != applied_icon) {
                if (icon) set_window_icon(window, *icon);
                applied_icon = icon;
            }
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(window, &dw, &dh);
            renderer.draw(world, {dw, dh});
            // Textures loaded in this pass show from the next one.
            upload_gui_textures(world.resource<engine::GuiState>().textures);
            if (ImDrawData* data = ImGui::GetDrawData()) ImGui_ImplOpenGL3_RenderDrawData(data);
            // As after the 3D view: the swap waits for a threaded driver,
            // which would otherwise carry out the GUI's commands here.
            glFlush();
            SDL_GL_SwapWindow(window);
            if (!keep_running) break;
        }
        release_gui_textures(world.resource<engine::GuiState>().textures);
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace platform
