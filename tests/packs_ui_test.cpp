// Packs through the real main UI pass, headless: the pack section's rename
// field, the selector's combo box and popup, the New pack dialog, undo of a
// created pack and the per-document reset of the dialog.
//
// Widgets are found by their toolkit id: the pointer sweeps the window until
// the toolkit reports the widget hovered, so the tests do not depend on the
// exact layout.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "model/case_records.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"

namespace packs_ui_test {

using engine::Key;
using harness::Harness;

constexpr const char* kModal = "new_pack##modal";

ImGuiWindow* shown_window(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active ? w : nullptr;
}

// The pack section's window: the scroll area of the side panel's properties
// region, whose toolkit name carries its parents' ids.
const char* pack_section() {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::string(w->Name).find("case_pane/properties_region") == 0 &&
            std::string(w->Name).find("properties_scroll") != std::string::npos)
            return w->Name;
    }
    return "case_pane";
}

class PacksUi : public ::testing::Test {
protected:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
    }

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    history::History& hist() { return h.res<history::History>(); }

    // The position at which the widget `id` of window `name` is hovered.
    std::optional<ImVec2> locate(const char* name, ImGuiID id) {
        h.step();  // a window that just appeared takes a pass to size itself
        ImGuiWindow* w = shown_window(name);
        if (!w) return std::nullopt;
        const ImVec2 min = w->Pos;
        const ImVec2 max(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
        for (float x = min.x + 12.0f; x < max.x; x += 40.0f) {
            for (float y = min.y + 2.0f; y < max.y; y += 3.0f) {
                h.move_pointer(x, y);
                h.step();
                if (GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    ImGuiID id_in(const char* window, const char* label) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        return w ? w->GetIDNoKeepAlive(label) : 0;
    }
    // Whether the New pack dialog was shown in the last pass.
    bool dialog_shown() { return shown_window(kModal) != nullptr; }
    // Clicks the widget; false when it cannot be found.
    bool click(const char* window, const char* label) { return click_id(window, id_in(window, label)); }
    bool click_id(const char* window, ImGuiID id) {
        auto at = locate(window, id);
        if (!at) return false;
        h.click(at->x, at->y);
        return true;
    }
    // Replaces the text of the active text field.
    void type_over(const char* text) {
        harness::with_ctrl(h, Key::A);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        h.step();
    }
    // The popup of the pack selector's combo box, opened.
    bool open_selector_popup() {
        if (!click("pack_selector", "##pack_combo")) return false;
        return shown_window("##Combo_00") != nullptr;
    }
    ImGuiID popup_entry(int index, const char* name) {
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        return popup ? ImHashStr(name, 0, popup->GetIDNoKeepAlive(index)) : 0;
    }

    Harness h;
};

TEST_F(PacksUi, TheSelectorShowsInPackModeOrWithSeveralPacks) {
    EXPECT_EQ(shown_window("pack_selector"), nullptr);
    scene().pack_mode = true;
    h.step();
    ImGuiWindow* w = shown_window("pack_selector");
    ASSERT_NE(w, nullptr);
    // Right of the Plan/Pack switch in a 1280-point window with the 340-point side panel.
    const float centre = (1280.0f - 340.0f) / 2.0f;
    EXPECT_FLOAT_EQ(w->Pos.x, centre + 90.0f);

    // A narrow window puts it under the switch.
    h.set_display_size(700.0f, 600.0f);
    h.step(2);
    w = shown_window("pack_selector");
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->Pos.y, 56.0f);
}

TEST_F(PacksUi, RenameTrimsAndTestsOtherPacksIgnoringAsciiCase) {
    scene().pack_mode = true;
    h.step();
    ASSERT_TRUE(click(pack_section(), "##pack_name"));
    type_over("  Load-in \t");
    h.tap(Key::Enter);
    ASSERT_EQ(scene().packs.size(), 1u);
    EXPECT_EQ(scene().packs[0].name, "Load-in");
    ASSERT_FALSE(hist().undo.empty());
    EXPECT_EQ(hist().undo.back().label, "Rename pack");

    // Letter case alone, saved with the button.
    ASSERT_TRUE(click(pack_section(), "##pack_name"));
    type_over("LOAD-IN");
    ASSERT_TRUE(click(pack_section(), "Save name"));
    EXPECT_EQ(scene().packs[0].name, "LOAD-IN");

    // Another pack's name in other letter case is taken: Enter changes nothing.
    // Added as the program's own discrete edits are, between two checkpoints.
    history::begin(hist(), scene());
    scene().packs.push_back({"Encore", packs::all_packs(scene())[0].content});
    history::begin(hist(), scene());
    h.step(3);
    ASSERT_EQ(hist().undo.back().label, "Create pack");
    const std::size_t entries = hist().undo.size();
    ASSERT_TRUE(click(pack_section(), "##pack_name"));
    type_over(" encore");
    h.tap(Key::Enter);
    h.step();
    EXPECT_EQ(scene().packs[0].name, "LOAD-IN");
    EXPECT_EQ(hist().undo.size(), entries);
}

TEST_F(PacksUi, CreateFromTheSelectorSwitchBackAndUndo) {
    scene().pack_mode = true;
    case_::CaseRecord placed = case_::default_case_record();
    placed.position = {0.0f, 2.0f, 0.0f};
    placed.tipped = false;
    scene().placed.push_back(placed);
    h.step();
    const auto original = packs::all_packs(scene());

    ASSERT_TRUE(open_selector_popup());
    ASSERT_TRUE(click("##Combo_00", "+ New pack"));
    h.step();
    ASSERT_TRUE(dialog_shown());
    ASSERT_TRUE(click(kModal, "Duplicate current pack"));
    ASSERT_TRUE(click(kModal, "Create pack"));
    h.step();
    EXPECT_FALSE(dialog_shown());

    ASSERT_EQ(scene().packs.size(), 2u);
    EXPECT_EQ(scene().active_pack, 1u);
    EXPECT_EQ(scene().packs[1].name, "Pack 2");
    EXPECT_TRUE(scene().placed.empty());
    ASSERT_EQ(scene().waiting.size(), 1u);
    EXPECT_TRUE(scene().waiting[0].tipped);
    EXPECT_EQ(scene().packs[0], original[0]);
    ASSERT_FALSE(hist().undo.empty());
    EXPECT_EQ(hist().undo.back().label, "Create pack");
    const std::size_t entries = hist().undo.size();

    // Choosing the other pack switches without an entry of its own.
    ASSERT_TRUE(open_selector_popup());
    ASSERT_TRUE(click_id("##Combo_00", popup_entry(0, "Pack 1")));
    EXPECT_EQ(scene().active_pack, 0u);
    EXPECT_EQ(scene().placed.size(), 1u);
    EXPECT_EQ(hist().undo.size(), entries);
    // The active pack again: nothing.
    ASSERT_TRUE(open_selector_popup());
    ASSERT_TRUE(click_id("##Combo_00", popup_entry(0, "Pack 1")));
    EXPECT_EQ(scene().active_pack, 0u);
    EXPECT_EQ(hist().undo.size(), entries);

    harness::with_ctrl(h, Key::Z);
    EXPECT_EQ(packs::all_packs(scene()), original);
    EXPECT_EQ(scene().active_pack, 0u);
    EXPECT_TRUE(scene().pack_mode);
    EXPECT_EQ(hist().redo.back().label, "Create pack");
}

TEST_F(PacksUi, TheDialogFromThePackSectionTypedNamesEnterAndEscape) {
    scene().pack_mode = true;
    h.step();
    ASSERT_TRUE(click(pack_section(), "+ New pack"));
    h.step(2);
    ASSERT_TRUE(dialog_shown());
    // The name field has the keyboard.
    EXPECT_EQ(GImGui->ActiveId, id_in(kModal, "##new_pack_name"));

    type_over(" pack 1 ");
    h.tap(Key::Enter);
    EXPECT_TRUE(dialog_shown());  // taken: Enter creates nothing
    EXPECT_TRUE(scene().packs.empty());

    ASSERT_TRUE(click(kModal, "##new_pack_name"));
    type_over("Encore ");
    h.tap(Key::Enter);
    EXPECT_FALSE(dialog_shown());
    ASSERT_EQ(scene().packs.size(), 2u);
    EXPECT_EQ(scene().packs[1].name, "Encore");
    EXPECT_EQ(scene().active_pack, 1u);
    EXPECT_EQ(packs::all_packs(scene())[1].content, scene().packs[0].content);  // duplicated

    // Escape closes it without a pack.
    ASSERT_TRUE(click(pack_section(), "+ New pack"));
    h.step(2);
    ASSERT_TRUE(dialog_shown());
    h.tap(Key::Escape);
    EXPECT_FALSE(dialog_shown());
    EXPECT_EQ(scene().packs.size(), 2u);

    // Cancel too.
    ASSERT_TRUE(click(pack_section(), "+ New pack"));
    h.step();
    ASSERT_TRUE(click(kModal, "Cancel"));
    h.step();
    EXPECT_FALSE(dialog_shown());
    EXPECT_EQ(scene().packs.size(), 2u);
}

// Each time the dialog opens its proposed name is selected, so that what
// is typed replaces it, the second time as the first.
TEST_F(PacksUi, EveryNewPackDialogSelectsItsProposedName) {
    scene().pack_mode = true;
    h.step();
    for (const char* typed : {"Alpha", "Bravo", "Charlie"}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(click(pack_section(), "+ New pack"));
        h.step(2);
        ASSERT_TRUE(dialog_shown());
        ImGui::GetIO().AddInputCharactersUTF8(typed);
        h.step();
        h.tap(Key::Enter);
        h.step();
        EXPECT_FALSE(dialog_shown());
        EXPECT_EQ(packs::all_packs(scene())[scene().active_pack].name, typed);
    }
}

// The pack selector's combo box cuts a name too long for it with "…", as
// every other cut name is.
TEST_F(PacksUi, TheSelectorCutsALongPackNameWithAnEllipsis) {
    scene().pack_mode = true;
    scene().packs = packs::all_packs(scene());
    scene().packs[0].name = "Plan B subs in rig with the delay towers";
    h.step(2);
    const std::string letters = harness::without_blanks(harness::drawn_letters_of_window("pack_selector"));
    EXPECT_NE(letters.find("Bsubsin"), std::string::npos) << letters;
    EXPECT_NE(letters.find("\u2026"), std::string::npos) << letters;
    EXPECT_EQ(letters.find("towers"), std::string::npos) << letters;
}

TEST_F(PacksUi, ThePackSectionCountsOneInTheSingular) {
    scene().pack_mode = true;
    h.step(2);
    const auto painted = [&] { return harness::without_blanks(harness::drawn_letters_of_window(pack_section())); };
    ASSERT_EQ(scene().truck_set.trucks.size(), 1u);
    const case_::TruckRecord t = scene().truck_set.trucks[0];
    scene().placed = {test_scene::box(0.5f, 0.5f, 0.5f, t.x, t.y, t.z)};
    scene().bars = {case_::LoadBar{}};
    h.step(2);
    for (const char* one : {"1truck", "1caseplaced", "1loadbar"})
        EXPECT_NE(painted().find(one), std::string::npos) << one;
    for (const char* wrong : {"1trucks", "1casesplaced", "1loadbars"})
        EXPECT_EQ(painted().find(wrong), std::string::npos) << painted();

    scene().truck_set.trucks.push_back(scene().truck_set.trucks[0]);
    scene().truck_set.trucks.back().identity = "second";
    scene().placed.push_back(scene().placed[0]);
    scene().bars.push_back(scene().bars[0]);
    h.step(2);
    for (const char* many : {"2trucks", "2casesplaced", "2loadbars"})
        EXPECT_NE(painted().find(many), std::string::npos) << painted();
    scene().placed.clear();
    scene().bars.clear();
    h.step(2);
    for (const char* none : {"0casesplaced", "0loadbars"}) EXPECT_NE(painted().find(none), std::string::npos) << none;
}

TEST_F(PacksUi, ANewDocumentClosesTheDialog) {
    scene().pack_mode = true;
    h.step();
    ASSERT_TRUE(click(pack_section(), "+ New pack"));
    h.step();
    ASSERT_TRUE(dialog_shown());
    h.res<documents::Documents>().load_counter += 1;
    h.step(2);
    EXPECT_FALSE(dialog_shown());
    EXPECT_TRUE(scene().packs.empty());
}

}  // namespace packs_ui_test
