// The keys of a desktop over every prompt and the main window, through the
// real main UI pass, headless: Enter chooses a prompt's primary button,
// Escape its Cancel, Delete deletes only in the main window, and Ctrl+Q asks
// to close the window as its close button does. Also the question an editor
// asks before a changed draft is thrown away.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "interaction/tools.hpp"
#include "inventory/inventory.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"

namespace prompt_keys_test {

using engine::Key;
using harness::Harness;

constexpr const char* kSaveChanges = "save_changes##modal";
constexpr const char* kInvitation = "tutorial_invitation##modal";
constexpr const char* kExport = "drawing_export_modal##modal";
constexpr const char* kInventory = "case_inventory_editor##modal";
constexpr const char* kLibrary = "case_library_editor##modal";
constexpr const char* kDiscard = "discard_changes##modal";

bool shown(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
}

// A harness with one selected case in the truck: the document has unsaved
// changes, and a Delete that reached the main window would remove the case.
struct Session {
    Harness h;

    explicit Session(bool invitation = false) : h(config(invitation)) {
        h.step(2);
        const case_::TruckRecord t = scene().truck_set.trucks[0];
        scene().placed = {test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y, t.z)};
        scene().placed[0].selected = true;
        h.step(3);
    }
    static harness::Config config(bool invitation) {
        harness::Config c;
        c.walkthrough_invitation = invitation;
        return c;
    }

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    documents::Documents& docs() { return h.res<documents::Documents>(); }
    libraries::Libraries& libs() { return h.res<libraries::Libraries>(); }
    inventory::InventoryUi& inv() { return h.res<inventory::InventoryUi>(); }
    tutorial::Tutorial& walkthrough() { return h.res<tutorial::Tutorial>(); }

    void with(const std::vector<Key>& modifiers, Key key) {
        for (Key m : modifiers) h.key_down(m);
        h.tap(key);
        for (Key m : modifiers) h.key_up(m);
        h.step();
    }
};

bool waits_for_quit(const documents::Documents& docs) {
    return docs.waiting && std::holds_alternative<documents::Quit>(*docs.waiting);
}

struct Prompt {
    const char* name;
    const char* window;
    bool invitation;  // the session starts with the walkthrough invitation
    std::function<void(Session&)> open;
    std::function<void(Session&)> after_enter;   // the primary button's effect
    std::function<void(Session&)> after_escape;  // Cancel's effect
    // What Ctrl+Q leaves waiting: Quit, or the action the prompt already holds.
    bool quit_waits = true;
    bool enter_closes = true;  // the export dialog may stay to name the file written
};

std::vector<Prompt> prompts() {
    std::vector<Prompt> list;
    list.push_back({"Save changes?", kSaveChanges, false,
                    [](Session& s) {
                        s.with({Key::LeftCtrl}, Key::N);
                        ASSERT_TRUE(s.docs().waiting.has_value());
                        s.h.dialogs().file_answers.push_back(s.h.scratch() / "keys.pack");
                    },
                    [](Session& s) {
                        // Saved first, then the waiting New ran.
                        EXPECT_TRUE(std::filesystem::exists(s.h.scratch() / "keys.pack"));
                        EXPECT_TRUE(s.scene().placed.empty());
                    },
                    [](Session& s) {
                        EXPECT_FALSE(s.docs().waiting.has_value());
                        EXPECT_FALSE(std::filesystem::exists(s.h.scratch() / "keys.pack"));
                        EXPECT_EQ(s.scene().placed.size(), 1u);
                    },
                    false});
    for (const auto track : {tutorial::TutorialTrack::Basics, tutorial::TutorialTrack::Vantor}) {
        list.push_back({track == tutorial::TutorialTrack::Basics ? "basics invitation" : "second invitation",
                        kInvitation, true,
                        [track](Session& s) {
                            s.walkthrough().track = track;
                            s.h.step();
                            ASSERT_EQ(s.walkthrough().state, tutorial::TutorialState::Invited);
                        },
                        [](Session& s) { EXPECT_EQ(s.walkthrough().state, tutorial::TutorialState::Running); },
                        [](Session& s) { EXPECT_EQ(s.walkthrough().state, tutorial::TutorialState::Off); }});
    }
    list.push_back({"export dialog", kExport, false,
                    [](Session& s) {
                        s.h.res<drawing::DrawingExport>().path = (s.h.scratch() / "keys.pdf").string();
                        s.with({Key::LeftCtrl, Key::LeftShift}, Key::E);
                        ASSERT_TRUE(s.h.res<drawing::DrawingExport>().open);
                    },
                    [](Session& s) { EXPECT_TRUE(std::filesystem::exists(s.h.scratch() / "keys.pdf")); },
                    [](Session& s) {
                        EXPECT_FALSE(s.h.res<drawing::DrawingExport>().open);
                        EXPECT_FALSE(std::filesystem::exists(s.h.scratch() / "keys.pdf"));
                    },
                    true, false});
    list.push_back({"inventory editor", kInventory, false,
                    [](Session& s) {
                        inventory::open_editor(s.inv(), s.scene(), 0);
                        s.h.step();
                    },
                    [](Session& s) { EXPECT_FALSE(s.inv().draft.has_value()); },
                    [](Session& s) { EXPECT_FALSE(s.inv().draft.has_value()); }});
    list.push_back({"library editor", kLibrary, false,
                    [](Session& s) {
                        ASSERT_FALSE(s.libs().libraries.empty());
                        libraries::open_library_editor(s.libs(), s.libs().libraries[0], 0);
                        s.h.step();
                    },
                    [](Session& s) {
                        EXPECT_FALSE(s.libs().draft.has_value());
                        EXPECT_FALSE(s.libs().error.has_value());
                    },
                    [](Session& s) { EXPECT_FALSE(s.libs().draft.has_value()); }});
    return list;
}

TEST(PromptKeys, EveryPromptTakesEnterEscapeDeleteAndCtrlQ) {
    for (const Prompt& prompt : prompts()) {
        SCOPED_TRACE(prompt.name);
        {
            SCOPED_TRACE("Enter");
            Session s(prompt.invitation);
            prompt.open(s);
            ASSERT_TRUE(shown(prompt.window));
            s.h.tap(Key::Enter);
            s.h.step();
            prompt.after_enter(s);
            if (prompt.enter_closes) {
                EXPECT_FALSE(shown(prompt.window));
            }
        }
        {
            SCOPED_TRACE("Escape");
            Session s(prompt.invitation);
            prompt.open(s);
            s.h.tap(Key::Escape);
            s.h.step();
            prompt.after_escape(s);
            EXPECT_FALSE(shown(prompt.window));
        }
        {
            SCOPED_TRACE("Delete");
            Session s(prompt.invitation);
            prompt.open(s);
            s.h.tap(Key::Delete);
            s.h.step();
            EXPECT_TRUE(shown(prompt.window));
            EXPECT_EQ(s.scene().placed.size(), 1u);
        }
        {
            SCOPED_TRACE("Ctrl+Q");
            Session s(prompt.invitation);
            prompt.open(s);
            const auto before = s.docs().waiting;
            s.with({Key::LeftCtrl}, Key::Q);
            if (prompt.quit_waits) {
                EXPECT_TRUE(waits_for_quit(s.docs()));
            } else {
                EXPECT_EQ(s.docs().waiting, before);
            }
            EXPECT_TRUE(s.h.step());  // nothing quits while the change is unsaved
        }
    }
}

// Enter presses the primary button of the prompts that have no Cancel to
// share with a document action: "Delete truck", and the "OK" of "Cannot
// delete truck" and of "Unable to complete action".
TEST(PromptKeys, EnterPressesThePrimaryButtonOfTheOtherPrompts) {
    struct Case {
        const char* name;
        const char* window;
        std::function<void(Session&)> open;
        std::function<void(Session&)> after_enter;
    };
    const auto select_truck = [](Session& s) {
        s.scene().placed[0].selected = false;
        s.scene().truck_set.selected_truck = 0;
        s.h.step();
        s.h.tap(Key::Delete);
        s.h.step(2);
    };
    const Case cases[] = {
        {"Delete truck?", "delete_truck##modal",
         [&](Session& s) {
             tools::add_truck(s.scene());
             s.h.step();
             ASSERT_EQ(s.scene().truck_set.trucks.size(), 2u);
             select_truck(s);  // the truck holding the case: it asks
         },
         [](Session& s) {
             EXPECT_EQ(s.scene().truck_set.trucks.size(), 1u);
             EXPECT_TRUE(s.scene().placed.empty());
         }},
        {"Cannot delete truck", "delete_truck_error##modal", select_truck,
         [](Session& s) { EXPECT_EQ(s.scene().truck_set.trucks.size(), 1u); }},
        {"Unable to complete action", "document_error##modal",
         [](Session& s) {
             s.docs().error = "Cannot save keys.pack: the disk is full.";
             s.h.step(2);
         },
         [](Session& s) { EXPECT_FALSE(s.docs().error.has_value()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        c.open(s);
        ASSERT_TRUE(shown(c.window));
        s.h.tap(Key::Enter);
        s.h.step();
        c.after_enter(s);
        s.h.step();
        EXPECT_FALSE(shown(c.window));
    }
}

// Enter while a text field is edited ends the typing; the editor stays.
TEST(PromptKeys, EnterInATextFieldOnlyEndsTheTyping) {
    Session s;
    libraries::open_library_editor(s.libs(), s.libs().libraries.at(0), 0);
    s.h.step();
    const auto at = harness::find_item(s.h, kLibrary, harness::id_in(kLibrary, "##library_name"), 200.0f);
    ASSERT_TRUE(at.has_value());
    s.h.click(at->x, at->y);
    s.h.step();
    ImGui::GetIO().AddInputCharactersUTF8("X");
    s.h.step();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    s.h.tap(Key::Enter);
    s.h.step();
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    ASSERT_TRUE(s.libs().draft.has_value());
    const std::string typed = s.libs().draft->name;
    EXPECT_NE(typed.find('X'), std::string::npos);
    EXPECT_NE(s.libs().libraries[0].name, typed);
    // The next Enter, with no field edited, is "Save library".
    s.h.tap(Key::Enter);
    s.h.step();
    EXPECT_FALSE(s.libs().draft.has_value());
    EXPECT_EQ(s.libs().libraries[0].name, typed);
}

TEST(MainWindowKeys, DeleteDeletesTheSelectionAsBackspaceDoes) {
    for (const Key key : {Key::Delete, Key::Backspace}) {
        SCOPED_TRACE(key == Key::Delete ? "Delete" : "Backspace");
        Session s;
        s.h.tap(key);
        s.h.step();
        EXPECT_TRUE(s.scene().placed.empty());
        s.with({Key::LeftCtrl}, Key::Z);
        EXPECT_EQ(s.scene().placed.size(), 1u);
        // With a modifier held it is not the delete key.
        s.with({Key::LeftShift}, key);
        EXPECT_EQ(s.scene().placed.size(), 1u);
    }
}

TEST(MainWindowKeys, CtrlQAsksToCloseAsTheCloseButtonDoes) {
    struct Case {
        const char* name;
        std::vector<Key> modifiers;
        bool quits;
    };
    const Case cases[] = {
        {"Ctrl+Q", {Key::LeftCtrl}, true},
        {"Ctrl+Shift+Q", {Key::LeftCtrl, Key::LeftShift}, false},
        {"Ctrl+Alt+Q", {Key::LeftCtrl, Key::LeftAlt}, false},
        {"Q", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.with(c.modifiers, Key::Q);
        EXPECT_EQ(waits_for_quit(s.docs()), c.quits);
        EXPECT_EQ(shown(kSaveChanges), c.quits);
    }

    // No unsaved change: the program ends at the end of the frame.
    Session s;
    s.docs().saved = packs::all_packs(s.scene());
    s.h.step();
    s.h.key_down(Key::LeftCtrl);
    s.h.key_down(Key::Q);
    EXPECT_FALSE(s.h.step());
}

// Texts that name keys name this platform's: Ctrl, never Cmd.
TEST(MainWindowKeys, KeyTextsNameCtrlOnly) {
    Session s;
    const auto painted = [](const char* window) {
        return harness::without_blanks(harness::drawn_letters_of_window(window));
    };
    // The New truck card, hovered until it has widened.
    const float middle = s.h.res<engine::GuiState>().screen.height() / 2.0f;
    s.h.move_pointer(30.0f, middle + 56.0f);
    s.h.step(30);
    std::string card;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string(w->Name).find("tool_bar") != std::string::npos) card += painted(w->Name);
    EXPECT_NE(card.find("NewtruckCtrl+Shift+N"), std::string::npos) << card;

    // The selection's context menu.
    s.h.move_pointer(5.0f, 400.0f);
    s.h.step();
    const std::optional<glm::vec2> at = s.h.on_screen(s.scene().placed[0].position + glm::vec3(0.0f, 0.0f, 0.6f));
    ASSERT_TRUE(at.has_value());
    s.h.click(at->x, at->y, engine::MouseButton::Right);
    s.h.step(2);
    const std::string menu = painted("##selection_context_menu");
    EXPECT_NE(menu.find("GroupCtrl+G"), std::string::npos) << menu;
    EXPECT_NE(menu.find("UngroupCtrl+G"), std::string::npos) << menu;

    std::string all = card + menu;
    for (const tutorial::TutorialStep& step : tutorial::steps()) all += std::string(step.text);
    EXPECT_NE(all.find("(Ctrl+Shift+N)"), std::string::npos);
    EXPECT_EQ(all.find("Cmd"), std::string::npos) << all;
}

// Escape or a click beside an editor: an unchanged draft closes at once, a
// changed one asks first; Escape in a text field only ends the typing.
class DiscardQuestion : public testing::TestWithParam<const char*> {
public:
    std::optional<Session> session{std::in_place};
    Session& s = *session;  // a new session takes the same place, so this stays valid
    bool library() const { return std::string(GetParam()) == kLibrary; }
    void open() {
        if (library()) {
            libraries::open_library_editor(s.libs(), s.libs().libraries.at(0), 0);
        } else {
            s.scene().waiting = {case_::default_case_record()};
            s.h.step();
            inventory::open_editor(s.inv(), s.scene(), 0);
        }
        s.h.step();
        ASSERT_TRUE(shown(GetParam()));
    }
    bool open_now() { return library() ? s.libs().draft.has_value() : s.inv().draft.has_value(); }
    void change() {
        if (library()) {
            s.libs().draft->cases.push_back(libraries::new_library_row());
        } else {
            s.inv().draft->push_back({case_::default_case_record(), 33});
        }
        s.h.step();
    }
    void click_beside() {
        ImGuiWindow* w = ImGui::FindWindowByName(GetParam());
        ASSERT_NE(w, nullptr);
        s.h.click(w->Pos.x + w->Size.x * 0.5f, std::min(w->Pos.y + w->Size.y + 4.0f, 796.0f));
        s.h.step();
    }
    void answer(const char* button) {
        const float dx = std::string(button) == "Discard" ? 40.0f : 150.0f;
        const auto at = harness::find_item(s.h, kDiscard, harness::id_in(kDiscard, button), dx);
        ASSERT_TRUE(at.has_value()) << button;
        s.h.click(at->x, at->y);
        s.h.step();
    }
};

TEST_P(DiscardQuestion, AnUnchangedDraftClosesAtOnce) {
    open();
    s.h.tap(Key::Escape);
    s.h.step();
    EXPECT_FALSE(open_now());
    EXPECT_FALSE(shown(kDiscard));
    open();
    click_beside();
    EXPECT_FALSE(open_now());
}

TEST_P(DiscardQuestion, AChangedDraftAsksBeforeItIsThrownAway) {
    const std::vector<libraries::CaseLibrary> stored = s.libs().libraries;
    for (const char* leave : {"Escape", "click beside"}) {
        SCOPED_TRACE(leave);
        open();
        change();
        const bool escape = std::string(leave) == "Escape";
        const auto leave_editor = [&] {
            if (escape) {
                s.h.tap(Key::Escape);
                s.h.step();
            } else {
                click_beside();
            }
        };
        leave_editor();
        ASSERT_TRUE(open_now());
        ASSERT_TRUE(shown(kDiscard));
        // Escape or a click beside the question keeps the draft, as
        // "Keep editing" does.
        leave_editor();
        EXPECT_TRUE(open_now());
        EXPECT_FALSE(shown(kDiscard));
        leave_editor();
        ASSERT_TRUE(shown(kDiscard));
        answer("Keep editing");
        EXPECT_TRUE(open_now());
        EXPECT_FALSE(shown(kDiscard));
        leave_editor();
        answer("Discard");
        EXPECT_FALSE(open_now());
        EXPECT_FALSE(shown(kDiscard));
    }
    // Nothing reached the library or the waiting cases.
    if (library()) {
        EXPECT_EQ(s.libs().libraries, stored);
    } else {
        EXPECT_EQ(s.scene().waiting.size(), 1u);
    }
}

TEST_P(DiscardQuestion, EscapeInATextFieldOnlyEndsTheTyping) {
    open();
    const char* field = library() ? "##library_name" : "##inventory_library_search";
    const char* area = library() ? GetParam() : "inventory_library_side";
    const auto at = harness::find_item(s.h, area, harness::id_in(area, field), library() ? 200.0f : 40.0f);
    ASSERT_TRUE(at.has_value());
    s.h.click(at->x, at->y);
    s.h.step();
    ImGui::GetIO().AddInputCharactersUTF8("Amp");
    s.h.step();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    s.h.tap(Key::Escape);
    s.h.step();
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    EXPECT_TRUE(open_now());
    EXPECT_FALSE(shown(kDiscard));
}

// Closing the window (its close button or Ctrl+Q) over a changed draft asks
// the editor's question first: "Keep editing" keeps the program and the
// draft; "Discard" goes on to quit, through "Save changes?" when the
// document has unsaved changes too.
TEST_P(DiscardQuestion, ACloseRequestAsksBeforeAChangedDraftIsLost) {
    struct Case {
        const char* name;
        bool ctrl_q;
        bool document_changed;
    };
    const Case cases[] = {
        {"close button, document saved", false, false},
        {"Ctrl+Q, document saved", true, false},
        {"close button, document changed", false, true},
        {"Ctrl+Q, document changed", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.emplace();
        open();
        if (!c.document_changed) s.docs().saved = packs::all_packs(s.scene());
        change();
        const auto close = [&] {
            if (c.ctrl_q) {
                s.with({Key::LeftCtrl}, Key::Q);
            } else {
                s.h.request_close();
                s.h.step(2);  // the request is read in the pass after the one it came in
            }
            s.h.step();  // a modal that just appeared settles its place in its second frame
        };
        close();
        ASSERT_TRUE(shown(kDiscard));
        EXPECT_FALSE(s.docs().waiting.has_value());
        EXPECT_FALSE(s.docs().pending.has_value());
        answer("Keep editing");
        EXPECT_TRUE(s.h.step(3));
        EXPECT_TRUE(open_now());
        EXPECT_FALSE(shown(kDiscard));
        EXPECT_FALSE(s.docs().waiting.has_value());

        close();
        ASSERT_TRUE(shown(kDiscard));
        answer("Discard");
        EXPECT_FALSE(open_now());
        if (c.document_changed) {
            // The document's own question follows; its Cancel keeps the program.
            s.h.step();
            ASSERT_TRUE(shown(kSaveChanges));
            s.h.tap(Key::Escape);
            EXPECT_TRUE(s.h.step(3));
            EXPECT_FALSE(shown(kSaveChanges));
            close();
            ASSERT_TRUE(shown(kSaveChanges));
            // What the prompt's "Discard" does (its buttons are tried in the
            // documents tests).
            ASSERT_TRUE(waits_for_quit(s.docs()));
            s.docs().pending = std::exchange(s.docs().waiting, std::nullopt);
        }
        bool running = true;
        for (int i = 0; i < 4 && running; ++i) running = s.h.step();
        EXPECT_FALSE(running);
    }
}

INSTANTIATE_TEST_SUITE_P(BothEditors, DiscardQuestion, testing::Values(kInventory, kLibrary),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param) == kLibrary ? std::string("Library")
                                                                         : std::string("Inventory");
                         });

}  // namespace prompt_keys_test
