// Key transitions handed to the UI toolkit: a chord tapped within one frame
// reaches a real text field with its modifier.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/key_handover.hpp"
#include "support/painted_text.hpp"

namespace key_handover_test {

using engine::KeyHandover;
using Modifier = KeyHandover::Modifier;

constexpr int kA = 4;
constexpr int kLeftCtrl = 224;
constexpr KeyHandover::Transition ctrl_down{kLeftCtrl, true, Modifier::Ctrl};
constexpr KeyHandover::Transition ctrl_up{kLeftCtrl, false, Modifier::Ctrl};
constexpr KeyHandover::Transition a_down{kA, true, Modifier::None};
constexpr KeyHandover::Transition a_up{kA, false, Modifier::None};

class TextField : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = harness::create_bare_gui_context(400, 300);
        ImGui::GetIO().KeyMap[ImGuiKey_A] = kA;
        frame({}, true);  // the field takes the keyboard
        frame({});
        ASSERT_NE(ImGui::GetInputTextState(field_id_), nullptr);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // One frame: the kept transitions of the last one, then `events` and
    // the text typed after them, then the field.
    void frame(const std::vector<KeyHandover::Transition>& events, bool focus = false, const char* typed = nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        keys_.begin_frame(io);
        for (const auto& t : events) keys_.handle(io, t);
        keys_.text(io, typed);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("pane");
        if (focus) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##name", text_, sizeof text_);
        field_id_ = ImGui::GetItemID();
        ImGui::End();
        ImGui::Render();
    }
    bool all_selected() {
        const ImGuiInputTextState* state = ImGui::GetInputTextState(field_id_);
        return state && state->HasSelection() && state->GetSelectionStart() == 0 &&
               state->GetSelectionEnd() == static_cast<int>(std::string(text_).size());
    }

    ImGuiContext* context_ = nullptr;
    KeyHandover keys_;
    char text_[32] = "Camera case";
    ImGuiID field_id_ = 0;
};

TEST_F(TextField, ACtrlATappedWithinAFrameSelectsTheWholeText) {
    struct Row {
        const char* what;
        std::vector<std::vector<KeyHandover::Transition>> frames;  // the last one holds the tap of A
        bool selects;
    };
    const Row rows[] = {
        {"all four in one frame", {{ctrl_down, a_down, a_up, ctrl_up}}, true},
        {"Ctrl down a frame earlier, released with the tap", {{ctrl_down}, {a_down, a_up, ctrl_up}}, true},
        {"Ctrl down a frame earlier, released before A", {{ctrl_down}, {a_down, ctrl_up, a_up}}, true},
        {"Ctrl released before A, all in one frame", {{ctrl_down, a_down, ctrl_up, a_up}}, true},
        {"A tapped alone", {{a_down, a_up}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const auto& events : row.frames) frame(events);
        EXPECT_EQ(all_selected(), row.selects);
        EXPECT_EQ(std::string(text_), "Camera case") << "no letter typed";
        // The kept releases arrive in the next frame: nothing stays down.
        frame({});
        const ImGuiIO& io = ImGui::GetIO();
        EXPECT_FALSE(io.KeysDown[kA]);
        EXPECT_FALSE(io.KeysDown[kLeftCtrl]);
        EXPECT_FALSE(io.KeyCtrl);
        // Clear the selection for the next row: a click elsewhere in the text.
        ImGui::GetInputTextState(field_id_)->ClearSelection();
    }
}

// Ctrl+A and the new name typed over the selection, all before the toolkit
// looks: the letters come after Ctrl's release, and the toolkit, which drops
// letters while it sees Ctrl held, gets them only once it has that release.
TEST_F(TextField, LettersTypedRightAfterATappedCtrlAReplaceTheSelection) {
    struct Row {
        const char* what;
        std::vector<std::vector<KeyHandover::Transition>> frames;  // the letters come with the last one
    };
    const Row rows[] = {
        {"all in one frame", {{ctrl_down, a_down, a_up, ctrl_up}}},
        {"Ctrl down a frame earlier", {{ctrl_down}, {a_down, a_up, ctrl_up}}},
        {"Ctrl released before A", {{ctrl_down, a_down, ctrl_up, a_up}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::snprintf(text_, sizeof text_, "Camera case");
        frame({}, true);
        frame({});
        for (std::size_t i = 0; i + 1 < row.frames.size(); ++i) frame(row.frames[i]);
        frame(row.frames.back(), false, "Tour Kit");
        frame({});
        EXPECT_EQ(std::string(text_), "Tour Kit");
    }
    // Nothing kept: the letters go in at once.
    frame({a_down}, false, "s");
    EXPECT_EQ(std::string(text_), "Tour Kits");
    frame({a_up});
}

// A modifier released on its own, or before the next key goes down, is no
// part of a chord: it is handed over at once.
TEST(KeyHandover, AModifierReleaseWaitsOnlyBehindAKeptRelease) {
    ImGuiContext* context = harness::create_bare_gui_context(400, 300);
    ImGuiIO& io = ImGui::GetIO();
    KeyHandover keys;
    keys.begin_frame(io);
    keys.handle(io, ctrl_down);
    EXPECT_TRUE(io.KeyCtrl);
    keys.begin_frame(io);
    keys.handle(io, ctrl_up);
    EXPECT_FALSE(io.KeyCtrl) << "released alone";
    keys.handle(io, ctrl_down);
    keys.begin_frame(io);
    keys.handle(io, ctrl_up);
    keys.handle(io, a_down);
    keys.handle(io, a_up);
    EXPECT_FALSE(io.KeyCtrl) << "released before the tap";
    EXPECT_TRUE(io.KeysDown[kA]);
    keys.begin_frame(io);
    EXPECT_FALSE(io.KeysDown[kA]);
    ImGui::DestroyContext(context);
}

}  // namespace key_handover_test
