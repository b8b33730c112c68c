// Test helpers for the preference modules: a scratch folder and a bare
// headless Dear ImGui context that runs frames around a test's UI code,
// finds widgets by their id and clicks them with the old input API.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "base/file_io.hpp"

namespace prefs_test {

// A fresh folder, removed with the object.
class Scratch {
public:
    Scratch() {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (const char* t = std::getenv("HAULVANE_TEST_TMP"); t && *t) {
            base = t;
            std::filesystem::create_directories(base);
        }
        std::string pattern = (base / "prefs-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::optional<std::string> slurp(const std::filesystem::path& path) { return file_io::read_file(path); }

class BareGui {
public:
    using Body = std::function<void()>;

    BareGui() {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280.0f, 800.0f);
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_Escape] = kEscape;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~BareGui() { ImGui::DestroyContext(context_); }
    BareGui(const BareGui&) = delete;
    BareGui& operator=(const BareGui&) = delete;

    void frame(const Body& body) {
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }
    void frames(const Body& body, int n) {
        for (int i = 0; i < n; ++i) frame(body);
    }

    void pointer(ImVec2 at) { ImGui::GetIO().MousePos = at; }

    // Moves the pointer over the window named `window` from top to bottom
    // until the widget `id` is hovered; none when it never is.
    std::optional<ImVec2> find(const Body& body, const char* window, ImGuiID id, float x_inset = 10.0f) {
        frame(body);
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return std::nullopt;
        const ImRect rect = w->Rect();
        for (float y = rect.Min.y + 1.0f; y < rect.Max.y; y += 2.0f) {
            const ImVec2 at(rect.Min.x + x_inset, y);
            pointer(at);
            frame(body);
            if (GImGui->HoveredId == id) return at;
        }
        return std::nullopt;
    }

    // The id a widget labelled `label` has as a direct item of `window`.
    static ImGuiID id_in(const char* window, const char* label) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        return w ? ImHashStr(label, 0, w->ID) : 0;
    }

    // Presses and releases the left button at `at` over three frames.
    void click(const Body& body, ImVec2 at, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        pointer(at);
        frame(body);
        io.KeyCtrl = ctrl;
        io.MouseDown[0] = true;
        frame(body);
        io.MouseDown[0] = false;
        frame(body);
        io.KeyCtrl = false;
    }

    void type(const Body& body, const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame(body);
    }
    void press_enter(const Body& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[kEnter] = true;
        frame(body);
        io.KeysDown[kEnter] = false;
        frame(body);
    }

    // A plain window at the top left that hosts the body's widgets.
    static void host(const char* name, const Body& body) {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 300.0f));
        ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
        body();
        ImGui::End();
    }

private:
    static constexpr int kEnter = 13;
    static constexpr int kEscape = 27;
    ImGuiContext* context_ = nullptr;
};

}  // namespace prefs_test
