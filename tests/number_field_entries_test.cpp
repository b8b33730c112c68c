// A number field's entries where the toolkit itself ends one and begins
// the next within a frame: the toolkit starts the same field's entry
// afresh (its text the value shown, all of it selected) while the field
// types. The entry before ends there: what it read is handed over, and
// the fresh entry is one of its own.
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "bare_gui.hpp"
#include "engine/number_fields.hpp"

namespace number_field_entries_test {

using prefs_test::BareGui;

// The toolkit's state as it begins a field's entry anew in this frame,
// before the field is drawn: the field made active again, and its text
// state that of a new entry over `text`, all of it selected.
void start_afresh(ImGuiID id, const char* text) {
    ImGuiContext& g = *GImGui;
    ImGui::ClearActiveID();
    ImGui::SetActiveID(id, ImGui::GetCurrentWindow());
    g.TempInputId = id;
    ImGuiInputTextState& state = g.InputTextState;
    const int length = static_cast<int>(std::strlen(text));
    state.InitialTextA.resize(length + 1);
    std::memcpy(state.InitialTextA.Data, text, static_cast<std::size_t>(length) + 1);
    state.TextA.resize(length + 1);
    std::memcpy(state.TextA.Data, text, static_cast<std::size_t>(length) + 1);
    state.TextW.resize(length + 1);
    state.CurLenW = ImTextStrFromUtf8(state.TextW.Data, length + 1, text, nullptr);
    state.CurLenA = length;
    state.TextAIsValid = true;
    state.SelectAll();
}

TEST(NumberFieldEntries, AnEntryTheToolkitStartsAfreshHandsOverWhatWasTypedBefore) {
    BareGui gui;
    float value = 1.0f;
    bool afresh = false;
    ImGuiID id = 0;
    const BareGui::Body body = [&] {
        BareGui::host("entries", [&] {
            id = ImGui::GetID("##length");
            if (afresh) start_afresh(id, "1.000");
            engine::drag_number("##length", value, 0.01f, 0.0f, 0.0f, "%.3f");
        });
    };
    gui.frame(body);
    const auto at = gui.find(body, "entries", id);
    ASSERT_TRUE(at);
    gui.click(body, *at, true);  // Ctrl+click types into a number field
    ASSERT_TRUE(engine::typing_in_progress());
    gui.type(body, "5");
    EXPECT_EQ(value, 1.0f) << "the typed number waits for the entry's end";

    afresh = true;
    gui.frame(body);
    afresh = false;
    EXPECT_EQ(value, 5.0f) << "the entry before the fresh one is handed over";
    ASSERT_TRUE(engine::typing_in_progress());

    // The fresh entry, left as it began, changes nothing; typed, it counts.
    gui.press_enter(body);
    EXPECT_EQ(value, 5.0f);
}

}  // namespace number_field_entries_test
