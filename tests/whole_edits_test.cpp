// An edit is whole before anything looks at the document: a number typed
// into the case pane and handed over is one undo entry of its own and has
// reached every pack (each pack plans the same cases) before a save that
// follows writes the file or another entry begins; a shortcut pressed
// behind a question waits its turn or goes to the question by what the
// user saw, not by how the events fell into frames. Through the real main
// UI pass and the input queue, the files read back with the project's
// reader.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "engine/gui.hpp"
#include "engine/input.hpp"
#include "engine/input_queue.hpp"
#include "engine/number_fields.hpp"
#include "engine/ui_memory.hpp"
#include "model/case_records.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/queued_events.hpp"
#include "support/scene_builders.hpp"

namespace whole_edits_test {

namespace fs = std::filesystem;
using engine::Key;
using harness::chord;
using harness::clicked;
using harness::Harness;
using harness::QueuedEvents;
using harness::tapped;
using harness::typed;

case_::CaseScene& scene(Harness& h) { return h.res<case_::CaseScene>(); }

std::string number(float v) { return fmt::format("{}", v); }

// Where a widget of the side panel is, found by the pointer once and kept:
// every test builds the same window at the same size.
glm::vec2 where(Harness& h, std::initializer_list<harness::IdScope> scopes, const std::string& key) {
    static std::map<std::string, glm::vec2> found;
    if (const auto it = found.find(key); it != found.end()) return it->second;
    const auto p = harness::find_item(h, "properties_scroll", harness::id_under("properties_scroll", scopes), 150.0f);
    if (!p) {
        ADD_FAILURE() << "no " << key;
        return {};
    }
    return found[key] = {p->x, p->y};
}

// ---- a project of two packs holding the same three cases

// Case 3 of three standing in a row across the truck, selected, in a
// project of two packs that hold the same cases, saved as show.pack.
fs::path two_packs_case_three(Harness& h) {
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
    h.step(2);
    case_::CaseScene& s = scene(h);
    const case_::TruckRecord& t = s.truck_set.trucks[0];
    s.placed = {test_scene::box(0.9f, 0.9f, 0.9f, t.x - 0.6f, t.y - 4.0f, t.z),
                test_scene::box(0.9f, 0.9f, 0.9f, t.x + 0.6f, t.y - 4.0f, t.z),
                test_scene::box(0.9f, 0.9f, 0.9f, t.x, t.y - 2.0f, t.z)};
    std::vector<case_::PackRecord> packs = packs::all_packs(s);
    packs.push_back({"Pack 2", packs.front().content});
    s.packs = packs;
    s.active_pack = 0;
    s.placed[2].selected = true;
    fs::path file = h.scratch() / "show.pack";
    h.dialogs().file_answers.push_back(file);
    documents::request_action(h.res<documents::Documents>(), s, documents::SaveAs{});
    h.step(3);
    EXPECT_TRUE(fs::exists(file));
    return file;
}

glm::vec2 case_field(Harness& h, const char* label) {
    const int axis = std::string(label) == "Width" ? 0 : std::string(label) == "Depth" ? 1 : 2;
    return where(h, {"selection/2", axis, label, "##value"}, std::string("case 3 ") + label);
}

// What makes a case of one kind, written here from what a user tells
// cases apart by: everything but where it stands and whether it is chosen.
using Kind = std::tuple<std::string, int, std::string, float, float, float, int, bool, bool>;
Kind kind_of(const case_::CaseRecord& c) {
    return {c.category,
            static_cast<int>(c.model),
            c.preset_name ? "=" + *c.preset_name : std::string("none"),
            c.width,
            c.depth,
            c.height,
            static_cast<int>(c.colour),
            c.casters,
            c.start_tipped};
}
std::vector<Kind> case_set(const case_::PackContent& content) {
    std::vector<Kind> out;
    for (const auto* list : {&content.placed, &content.waiting})
        for (const case_::CaseRecord& c : *list) out.push_back(kind_of(c));
    std::sort(out.begin(), out.end());
    return out;
}
std::string shown(const std::vector<Kind>& set) {
    std::string out;
    for (const Kind& k : set)
        out += (out.empty() ? "" : ", ") + number(std::get<3>(k)) + "x" + number(std::get<4>(k)) + "x" +
               number(std::get<5>(k));
    return out;
}

// "" when every pack holds the same cases, else what each holds.
std::string packs_out_of_step(const std::vector<case_::PackRecord>& packs) {
    bool same = true;
    for (const case_::PackRecord& p : packs) same = same && case_set(p.content) == case_set(packs.front().content);
    if (same) return "";
    std::string out;
    for (const case_::PackRecord& p : packs) out += p.name + " holds " + shown(case_set(p.content)) + "; ";
    return out;
}

std::string file_out_of_step(const fs::path& file) {
    const auto packs = document_store::read_project(file);
    if (!packs) return "unreadable: " + packs.error();
    if (packs.value().size() != 2) return fmt::format("{} packs", packs.value().size());
    return packs_out_of_step(packs.value());
}

float saved_width_of_case_three(const fs::path& file) {
    const auto packs = document_store::read_project(file);
    return packs ? packs.value().at(0).content.placed.at(2).width : -1.0f;
}

struct Ending {
    const char* what;
    QueuedEvents (*events)(Harness&);
};

// A size typed and saved at once, and right after the save a second entry
// of the same field or of the next one: the file holds the first number in
// every pack, and each number is an undo entry of its own.
TEST(WholeEdits, ASizeSavedAtOnceIsInEveryPackOfTheFileAndEachEntryIsOneUndoStep) {
    struct Second {
        const char* what;
        const char* field;
    };
    const Second seconds[] = {{"the same field", "Width"}, {"the next field", "Depth"}};
    const Ending endings[] = {
        {"Tab", [](Harness&) { return tapped(Key::Tab); }},
        {"Enter", [](Harness&) { return tapped(Key::Enter); }},
        {"a click on Height", [](Harness& h) { return clicked(case_field(h, "Height")); }},
    };
    for (const Second& second : seconds) {
        for (const Ending& ending : endings) {
            for (const bool at_once : {false, true}) {
                SCOPED_TRACE(fmt::format("then {}, \"0.7\", {}, {}", second.what, ending.what,
                                         at_once ? "all at once" : "one event a frame"));
                Harness h;
                const fs::path file = two_packs_case_three(h);
                const std::vector<case_::PackRecord> start = packs::all_packs(scene(h));
                const QueuedEvents events = clicked(case_field(h, "Width")) + typed("0.5") +
                                            chord({Key::LeftCtrl}, Key::S) + clicked(case_field(h, second.field)) +
                                            typed("0.7") + ending.events(h);
                harness::deliver(h, events,
                                 at_once ? std::vector<std::size_t>{events.size()} : std::vector<std::size_t>{});

                EXPECT_EQ(saved_width_of_case_three(file), 0.5f);
                EXPECT_EQ(file_out_of_step(file), "") << "the file the save wrote";
                const case_::CaseRecord& c = scene(h).placed.at(2);
                EXPECT_EQ(number(c.width) + " " + number(c.depth),
                          std::string(second.field) == "Width" ? "0.7 0.9" : "0.5 0.7");
                EXPECT_EQ(packs_out_of_step(packs::all_packs(scene(h))), "") << "the live document";

                // Escape ends the entry Tab or the click began; then one Ctrl+Z
                // for each number.
                harness::deliver(h, tapped(Key::Escape), {});
                const auto& undo = h.res<history::History>().undo;
                EXPECT_EQ(undo.size(), 2u);
                harness::deliver(h, chord({Key::LeftCtrl}, Key::Z), {});
                EXPECT_EQ(number(scene(h).placed.at(2).width) + " " + number(scene(h).placed.at(2).depth), "0.5 0.9");
                EXPECT_EQ(packs_out_of_step(packs::all_packs(scene(h))), "") << "after one Ctrl+Z";
                harness::deliver(h, chord({Key::LeftCtrl}, Key::Z), {});
                EXPECT_TRUE(packs::all_packs(scene(h)) == start) << "two Ctrl+Z give back the project as it was";
            }
        }
    }
}

// ---- a second shortcut behind a question

QueuedEvents ctrl(bool down) { return {{harness::QueuedEvent::Kind::Key, Key::LeftCtrl, down, {}, {}}}; }

// Whether "Save changes?" was painted in the last frame: laid out unseen in
// its first frame, it shows from its second on.
bool question_painted() {
    const ImGuiWindow* w = ImGui::FindWindowByName("save_changes##modal");
    return w != nullptr && w->Active && !w->Hidden;
}

glm::vec2 prompt_button(Harness& h, const char* label) {
    const auto p = harness::sweep_for(h, harness::window_named_like("save_changes##modal"),
                                      harness::id_in("save_changes##modal", label));
    if (!p) ADD_FAILURE() << "no " << label;
    return p ? glm::vec2(p->x, p->y) : glm::vec2(0.0f);
}

// Length typed into the selected truck, then Ctrl held through N and a
// second key: pressed before "Save changes?" is on screen it waits its
// turn and goes once the question is answered; pressed while the question
// is on screen it goes to the question, which takes no shortcut. However
// the events fall into frames.
TEST(WholeEdits, ASecondShortcutBehindAQuestionWaitsOrGoesToItByWhatIsOnScreen) {
    struct Row {
        const char* what;
        Key second;
        bool before;  // pressed before the question is on screen
        const char* expected;
    };
    const Row rows[] = {
        {"N then Q, Q before the question shows", Key::Q, true, "quit"},
        {"N then Q, Q while the question shows", Key::Q, false, "a new document, no save asked"},
        {"N then S, S before the question shows", Key::S, true, "a new document saved as after.pack"},
        {"N then S, S while the question shows", Key::S, false, "a new document, no save asked"},
    };
    for (const Row& row : rows) {
        for (const bool at_once : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (at_once ? ", all at once" : ", one event a frame"));
            Harness h;
            h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
            h.step(2);
            scene(h).truck_set.selected_truck = 0;
            h.step(2);
            const glm::vec2 length = where(h, {"truck_size", 0, "Length", "##value"}, "the truck's Length");
            h.dialogs().file_answers.push_back(h.scratch() / "after.pack");
            auto sizes = [&](const QueuedEvents& e) {
                return at_once ? std::vector<std::size_t>{e.size()} : std::vector<std::size_t>{};
            };

            const QueuedEvents first = clicked(length) + typed("14") + ctrl(true) + tapped(Key::N);
            const QueuedEvents second = tapped(row.second) + ctrl(false);
            if (row.before) {
                const QueuedEvents all = first + second;
                harness::deliver(h, all, sizes(all));
            } else {
                harness::deliver(h, first, sizes(first));
                for (int i = 0; i < 20 && !question_painted(); ++i) h.step();
                ASSERT_TRUE(question_painted()) << "\"Save changes?\" never showed";
                harness::deliver(h, second, sizes(second));
            }
            for (int i = 0; i < 20 && !question_painted(); ++i) h.step();
            ASSERT_TRUE(question_painted()) << "\"Save changes?\" is not on screen";
            harness::deliver(h, clicked(prompt_button(h, "Discard")), {});
            h.step(4);

            const auto& docs = h.res<documents::Documents>();
            const auto& calls = h.dialogs().calls;
            const bool save_asked = std::any_of(
                calls.begin(), calls.end(), [](const harness::ScriptedDialogs::Call& c) { return c.kind == "save"; });
            std::string outcome;
            if (h.app().exit_requested()) {
                outcome = "quit";
            } else if (docs.waiting) {
                outcome = "a question waits";
            } else if (docs.current_file && docs.current_file->filename() == "after.pack") {
                outcome = "a new document saved as after.pack";
            } else if (!docs.current_file) {
                outcome = save_asked ? "a new document, a save asked" : "a new document, no save asked";
            } else {
                outcome = "the project stays open";
            }
            EXPECT_EQ(outcome, row.expected);
            if (std::string(row.expected).find("saved") != std::string::npos) {
                EXPECT_TRUE(fs::exists(h.scratch() / "after.pack"));
            }
        }
    }
}

// A question that stands behind another window (the walkthrough's
// invitation in front of an error) is not one the user has yet to see come:
// a close request goes at once, as it went before the question was asked.
TEST(WholeEdits, ACloseRequestWithAQuestionBehindTheInvitationClosesTheWindow) {
    harness::Config config;
    config.walkthrough_invitation = true;
    Harness h(config);
    h.step(3);
    h.res<documents::Documents>().error = "The project could not be saved.";
    h.step(3);
    h.request_close();
    for (int i = 0; i < 10 && h.step(); ++i) {
    }
    EXPECT_TRUE(h.app().exit_requested());
}

// ---- what a typed number counts for

// The selected truck's pane in a project of two packs whose trucks differ
// in length.
glm::vec2 two_packs_truck(Harness& h) {
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
    h.step(2);
    case_::CaseScene& s = scene(h);
    std::vector<case_::PackRecord> packs = packs::all_packs(s);
    packs.push_back({"Pack 2", packs.front().content});
    packs.back().content.trucks.at(0).length = 10.0f;
    s.packs = packs;
    s.truck_set.selected_truck = 0;
    h.step(2);
    return where(h, {"truck_size", 0, "Length", "##value"}, "the truck's Length");
}

// A number typed over one pack's or document's truck is dropped when,
// by the time the entry ends, the same field shows another one: the field
// still types as the frame begins and hands over within it.
TEST(WholeEdits, ANumberTypedOverOneTruckIsNotHandedToTheTruckTheFieldShowsWhenItEnds) {
    struct Change {
        const char* what;
        void (*change)(Harness&);
    };
    const Change changes[] = {
        {"another pack made live",
         [](Harness& h) {
             packs::switch_pack(scene(h), 1);
             scene(h).truck_set.selected_truck = 0;
         }},
        {"another document opened",
         [](Harness& h) {
             std::vector<case_::PackRecord> packs = {packs::all_packs(scene(h)).at(1)};
             documents::load_into_scene(h.res<documents::Documents>(), packs, h.scratch() / "other.pack", scene(h));
             scene(h).truck_set.selected_truck = 0;
         }},
    };
    const Ending endings[] = {
        {"Enter", [](Harness&) { return tapped(Key::Enter); }},
        {"Tab", [](Harness&) { return tapped(Key::Tab); }},
    };
    for (const Change& change : changes) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(change.what) + " while Length types, then " + ending.what);
            Harness h;
            const glm::vec2 length = two_packs_truck(h);
            harness::deliver(h, clicked(length) + typed("14"), {});
            ASSERT_TRUE(engine::typing_in_progress());
            change.change(h);
            harness::deliver(h, ending.events(h), {});
            EXPECT_EQ(number(scene(h).truck_set.trucks.at(0).length), "10");
            for (const case_::PackRecord& p : packs::all_packs(scene(h)))
                EXPECT_NE(number(p.content.trucks.at(0).length), "14") << p.name;
        }
    }
}

// ---- every kind of field, committed in the pass its edit ends

// Finds `label` anywhere in the side panel's properties region.
glm::vec2 pane_widget(Harness& h, std::initializer_list<harness::IdScope> scopes, const std::string& key) {
    static std::map<std::string, glm::vec2> found;
    if (const auto it = found.find(key); it != found.end()) return it->second;
    const auto p = harness::sweep_for(h, harness::window_named_like("properties_scroll"),
                                      harness::id_under("properties_scroll", scopes), 20.0f);
    if (!p) {
        ADD_FAILURE() << "no " << key;
        return {};
    }
    return found[key] = {p->x, p->y};
}

// Feeds the events through the input queue and runs frames until the last
// one was taken, and no further.
void feed(Harness& h, const QueuedEvents& events) {
    glm::vec2 pointer = h.res<engine::MouseInput>().position;
    for (const harness::QueuedEvent& e : events) {
        switch (e.kind) {
            case harness::QueuedEvent::Kind::Key: h.queue_key(e.key, e.down); break;
            case harness::QueuedEvent::Kind::Text: h.queue_text(e.text); break;
            case harness::QueuedEvent::Kind::Move:
                h.queue().pointer_moved(e.at, e.at - pointer);
                pointer = e.at;
                break;
            case harness::QueuedEvent::Kind::Button: h.queue().button(engine::MouseButton::Left, e.down, e.at); break;
        }
        // One event a frame, as a hand gives them.
        h.step();
    }
    for (int i = 0; i < 100 && !h.queue().empty(); ++i) h.step();
}

// Each edit of the panes, ended as a user ends it: once the frame that
// takes its last event has run, the edit is an undo entry of its own and
// every pack holds the same cases, before any later frame.
TEST(WholeEdits, EveryKindOfFieldIsAnUndoEntryByTheEndOfThePassItsEditEndsIn) {
    struct Row {
        const char* what;
        void (*open)(Harness&);
        QueuedEvents (*edit)(Harness&);
    };
    auto case_pane = [](Harness& h) {
        two_packs_case_three(h);
        h.step(2);
    };
    auto truck_pane = [](Harness& h) {
        two_packs_truck(h);
        h.step(2);
    };
    auto bar_pane = [](Harness& h) {
        h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
        h.step(2);
        scene(h).bars = {case_::LoadBar{0, 0, 40}};
        scene(h).selected_bars = {0};
        h.step(3);
    };
    const Row rows[] = {
        {"a case's Width typed, Enter", case_pane,
         [](Harness& h) { return clicked(case_field(h, "Width")) + typed("0.5") + tapped(Key::Enter); }},
        {"a case's Depth typed, a click on Height", case_pane,
         [](Harness& h) { return clicked(case_field(h, "Depth")) + typed("0.7") + clicked(case_field(h, "Height")); }},
        {"a case's Name typed, Enter", case_pane,
         [](Harness& h) {
             return clicked(pane_widget(h, {"selection/2", "##name"}, "case 3 Name")) + typed("Amp") +
                    tapped(Key::Enter);
         }},
        {"a case's Model chosen", case_pane,
         [](Harness& h) {
             const glm::vec2 combo = pane_widget(h, {"selection/2", "Model"}, "case 3 Model");
             harness::deliver(h, clicked(combo), {});
             const auto item = harness::find_item(h, "##Combo_", harness::id_in("##Combo_", "Truss"));
             return clicked(item ? glm::vec2(item->x, item->y) : glm::vec2(0.0f));
         }},
        {"a case's Colour chosen", case_pane,
         [](Harness& h) {
             const glm::vec2 combo = pane_widget(h, {"selection/2", "Colour"}, "case 3 Colour");
             harness::deliver(h, clicked(combo), {});
             const auto item = harness::find_item(h, "##Combo_", harness::id_in("##Combo_", "Green"));
             return clicked(item ? glm::vec2(item->x, item->y) : glm::vec2(0.0f));
         }},
        {"a case's Casters ticked", case_pane,
         [](Harness& h) {
             return clicked(pane_widget(h, {"selection/2", "Casters"}, "case 3 Casters"));
         }},
        {"a truck's Length typed, Tab", truck_pane,
         [](Harness& h) {
             return clicked(where(h, {"truck_size", 0, "Length", "##value"}, "the truck's Length")) + typed("12") +
                    tapped(Key::Tab);
         }},
        {"a truck's name typed, Enter", truck_pane,
         [](Harness& h) {
             return clicked(pane_widget(h, {0, "##truck_name"}, "the truck's name")) + typed("Rig") +
                    tapped(Key::Enter);
         }},
        {"a load bar's Track 2 chosen", bar_pane,
         [](Harness& h) { return clicked(pane_widget(h, {"Track 2"}, "Track 2")); }},
        {"a load bar's Next slot", bar_pane,
         [](Harness& h) { return clicked(pane_widget(h, {"Next slot \u2192"}, "Next slot")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Harness h;
        row.open(h);
        h.res<history::History>() = {};
        h.step();
        const std::vector<case_::PackRecord> start = packs::all_packs(scene(h));
        const QueuedEvents events = row.edit(h);
        feed(h, events);
        EXPECT_FALSE(packs::all_packs(scene(h)) == start) << "the edit changed nothing";
        const auto& history = h.res<history::History>();
        EXPECT_EQ(history.undo.size(), 1u) << "undo entries once the edit ended";
        EXPECT_EQ(packs_out_of_step(packs::all_packs(scene(h))), "");
    }
}

}  // namespace whole_edits_test
