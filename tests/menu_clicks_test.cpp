// Menus and lists through the real main UI pass and the input queue: a
// click on a menu's title after an entry of a menu was chosen opens that
// menu, whatever kind of entry it was and however late the click comes;
// and Escape closes the open menu or list, one level at a time, leaving
// the next click to count where it lands.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "document/history.hpp"
#include "engine/gui.hpp"
#include "engine/ui_memory.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "scene/view.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/pane_probe.hpp"
#include "support/queued_events.hpp"
#include "support/scene_builders.hpp"
#include "ui/settings.hpp"
#include "ui/ui.hpp"

namespace menu_clicks_test {

using engine::Key;
using harness::clicked;
using harness::Harness;
using harness::QueuedEvents;
using harness::tapped;

case_::CaseScene& scene(Harness& h) { return h.res<case_::CaseScene>(); }

using harness::found;
using harness::in_pane;
using harness::menu_bar_button;
using harness::menu_id;

// What is open, bottom first: the menu bar's menus by title, any other
// popup by its window's name.
std::string open_popups() {
    std::string out;
    for (const ImGuiPopupData& p : GImGui->OpenPopupStack) {
        if (!out.empty()) out += " > ";
        std::string name = p.Window ? p.Window->Name : "?";
        for (const char* title : {"File", "Edit", "View", "Help", "Case libraries", "Inventory"})
            if (p.PopupId == menu_id(title)) name = title;
        out += name;
    }
    return out.empty() ? "nothing" : out;
}

// The Cases section's three-dot button.
glm::vec2 case_options_button(Harness& h) {
    ImGuiWindow* pane = harness::window_named_like("case_pane");
    if (!pane) {
        ADD_FAILURE() << "no side panel";
        return glm::vec2(0.0f);
    }
    const ImGuiID id = pane->GetID("##case_options");
    const float x = pane->WorkRect.Max.x - 12.0f;
    for (float y = pane->Pos.y; y < pane->Pos.y + pane->Size.y; y += 4.0f) {
        h.move_pointer(x, y);
        h.step();
        if (GImGui->HoveredId == id) return {x, y};
    }
    ADD_FAILURE() << "no Case options button";
    return glm::vec2(0.0f);
}

// The popup opened last.
ImGuiWindow* top_popup() { return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window; }

// Opens `submenu` of the popup on top by hovering its title, found by the
// pointer unless its place is known from an earlier run; keeps the place.
void hover_submenu(Harness& h, const char* submenu, std::optional<glm::vec2>* known = nullptr) {
    if (known && *known) {
        h.move_pointer((*known)->x, (*known)->y);
    } else {
        ImGuiWindow* w = top_popup();
        ASSERT_NE(w, nullptr);
        const auto at = harness::sweep_for(h, w, w->GetID(submenu), 24.0f);
        ASSERT_TRUE(at) << submenu;
        if (known) *known = glm::vec2(at->x, at->y);
    }
    h.step(3);  // a submenu opens on hover
}

// The entry `label` of the popup on top, found by the pointer; under the
// number `pushed` where the popup's entries are numbered.
glm::vec2 entry_of_top(Harness& h, const char* label, int pushed = -1) {
    ImGuiWindow* w = top_popup();
    if (!w) {
        ADD_FAILURE() << "nothing open for " << label;
        return glm::vec2(0.0f);
    }
    const ImGuiID scope = pushed < 0 ? w->ID : ImHashData(&pushed, sizeof pushed, w->ID);
    const auto at = harness::sweep_for(h, w, ImHashStr(label, 0, scope), 24.0f);
    if (!at) ADD_FAILURE() << "no entry " << label << " in " << w->Name;
    return at ? glm::vec2(at->x, at->y) : glm::vec2(0.0f);
}

// Two libraries, so that Switch library offers a choice.
void two_libraries(Harness& h) {
    auto& libs = h.res<libraries::Libraries>();
    libs.libraries = {libraries::CaseLibrary{"Audio", {}, {}}, libraries::CaseLibrary{"Lights", {}, {}}};
    libs.current = 0;
    ASSERT_EQ(libraries::save_libraries(libs), std::nullopt);
    h.step(2);
}

// Where the menu bar's titles are: the bar is laid out alike in every
// harness, and a sweep over it while a menu is open would open the others.
struct Titles {
    glm::vec2 edit{0.0f};
    glm::vec2 view{0.0f};
    glm::vec2 help{0.0f};
    glm::vec2 of(std::string_view title) const {
        if (title == "Edit") return edit;
        return title == "View" ? view : help;
    }
};
// Found once, before a test makes a harness of its own: a harness made
// while another one lives takes the toolkit's current context from it.
const Titles& titles() {
    static const Titles found = [] {
        Harness h;
        h.step(4);
        return Titles{menu_bar_button(h, "Edit"), menu_bar_button(h, "View"), menu_bar_button(h, "Help")};
    }();
    return found;
}

// An entry of a menu: how the menu is opened (and the harness prepared),
// the submenu the entry stands in, if any, and the entry's label.
struct Entry {
    const char* kind;
    std::function<void(Harness&)> open;
    const char* submenu;
    std::string label;
    int pushed = -1;  // the number the entry's label stands under, if any
};

void open_bar_menu(Harness& h, const char* title) {
    h.step(4);
    harness::deliver(h, clicked(titles().of(title)), {});
    ASSERT_EQ(open_popups(), title);
}

std::vector<Entry> entries() {
    const auto view = [](Harness& h) { open_bar_menu(h, "View"); };
    std::vector<Entry> out;
    for (const char* toggle :
         {"Focus current truck     F", "Grid lines", "Complex models", "Wireframe mode", "Case names on faces"})
        out.push_back({"View toggle", view, nullptr, toggle});
    for (const char* mode : {"System", "Light", "Dark"}) out.push_back({"View radio", view, "Theme", mode});
    for (const std::string_view preset : view::kPresetNames)
        out.push_back({"View submenu entry", view, "Camera orientation", std::string(preset)});
    for (const char* action : {"Fit camera to truck", "Fit camera to all"})
        out.push_back({"View action", view, nullptr, action});
    // The Edit menu with a step to undo.
    out.push_back({"Edit action",
                   [](Harness& h) {
                       auto& history = h.res<history::History>();
                       history::begin(history, scene(h));
                       scene(h).truck_set.trucks[0].length += 1.0f;
                       history::commit(history, scene(h), false);
                       open_bar_menu(h, "Edit");
                   },
                   nullptr, ""});
    // The Cases section's options popup and its Switch library submenu.
    out.push_back({"Case options submenu entry",
                   [](Harness& h) {
                       two_libraries(h);
                       harness::deliver(h, clicked(case_options_button(h)), {});
                   },
                   "Switch library", "Lights", 1});
    return out;
}

TEST(MenuClicks, AClickOnAMenuTitleAfterAnyEntryOpensThatMenu) {
    titles();
    int runs = 0;
    for (const Entry& entry : entries()) {
        // The menus are laid out alike in every run: the first run finds
        // the entry by the pointer, the others go straight to it.
        std::optional<glm::vec2> submenu_at;
        std::optional<glm::vec2> entry_at;
        for (const char* title : {"View", "Help"}) {
            for (const std::size_t later : {0, 2, 60}) {
                SCOPED_TRACE(
                    fmt::format("{} \"{}\", then {} {} frame(s) later", entry.kind, entry.label, title, later));
                Harness h;
                entry.open(h);
                if (entry.submenu) hover_submenu(h, entry.submenu, &submenu_at);
                if (HasFatalFailure()) return;
                const std::string label =
                    entry.label.empty() ? std::string(ui::undo_entry_text(h.res<history::History>())) : entry.label;
                if (!entry_at) entry_at = entry_of_top(h, label.c_str(), entry.pushed);
                const glm::vec2 at = *entry_at;
                const glm::vec2 title_at = titles().of(title);
                // The pointer comes onto the title a frame before its
                // click, as a real one does, unless all comes at once.
                std::vector<std::size_t> sizes;
                if (later == 0) {
                    sizes = {7};
                } else {
                    sizes.assign(later - 1, 0);
                    sizes.front() = 3;
                    sizes.push_back(1);
                    sizes.push_back(3);
                }
                const QueuedEvents onto_title{{harness::QueuedEvent::Kind::Move, Key::Unknown, false, {}, title_at}};
                harness::deliver(h, clicked(at) + onto_title + clicked(title_at), sizes);
                EXPECT_EQ(open_popups(), title);
                ++runs;
            }
        }
    }
    std::printf("entries chosen, each then a click on a title: %d\n", runs);
}

}  // namespace menu_clicks_test

namespace menu_clicks_test {

// The truck selected, its pane shown as tall as the window allows.
void truck_in_pane(Harness& h) {
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
    h.step(2);
    scene(h).truck_set.selected_truck = 0;
    h.step(2);
}

// A case in the first truck, selected and inside its open group, its pane
// shown: the group stays open through an Escape that closes a list.
void grouped_case_in_pane(Harness& h) {
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
    h.step(2);
    const case_::TruckRecord& t = scene(h).truck_set.trucks[0];
    scene(h).placed = {test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y - 4.0f, t.z)};
    scene(h).placed[0].group = 7;
    scene(h).placed[0].selected = true;
    scene(h).open_group = 7;
    h.step(2);
}

// The Settings window shown on its New files page, and its first list
// (the truck preset) opened.
void settings_list(Harness& h) {
    h.step(2);
    h.res<settings::Settings>().open = true;
    h.res<settings::Settings>().section = settings::SettingsSection::NewFiles;
    h.step(2);
    ImGuiWindow* page = harness::window_named_like("settings_page_");
    ASSERT_NE(page, nullptr);
    const ImRect r = page->ContentRegionRect;
    // The controls fill the last column of the page.
    const float x = r.Min.x + std::max(r.GetWidth(), settings::kMinPageWidth) - settings::kControlWidth * 0.6f;
    for (float y = page->InnerRect.Min.y + 1.0f; y < page->InnerRect.Max.y; y += 3.0f) {
        h.move_pointer(x, y);
        h.step();
        if (GImGui->HoveredId != 0) {
            harness::deliver(h, clicked({x, y + 3.0f}), {});
            return;
        }
    }
    FAIL() << "no list on the Settings window's page";
}

// A popup or list to open, and what the rest of the program should show
// once Escape has closed it. Behind a window that keeps the menu bar from
// being drawn, no click on it follows.
struct Popup {
    const char* what;
    std::function<void(Harness&)> open;
    std::function<std::string(Harness&)> rest;
    bool bar_shown = true;
};

std::string nothing_else(Harness&) { return ""; }

std::vector<Popup> popups() {
    const auto truck_kept = [](Harness& h) {
        const case_::TruckRecord& t = scene(h).truck_set.trucks[0];
        return fmt::format("truck {} selected, {} x {} x {}", scene(h).truck_set.selected_truck.value_or(99), t.length,
                           t.width, t.height);
    };
    const auto group_kept = [](Harness& h) {
        const case_::CaseRecord& c = scene(h).placed[0];
        return fmt::format("group {}, {}, {}, {}", scene(h).open_group.value_or(0),
                           c.selected ? "selected" : "not selected", case_::colour_label(c.colour), c.model);
    };
    return {
        {"the View menu", [](Harness& h) { open_bar_menu(h, "View"); }, nothing_else},
        {"View > Theme",
         [](Harness& h) {
             open_bar_menu(h, "View");
             hover_submenu(h, "Theme");
         },
         nothing_else},
        {
            "the Cases panel's options menu",
            [](Harness& h) {
                two_libraries(h);
                harness::deliver(h, clicked(case_options_button(h)), {});
            },
            [](Harness& h) { return fmt::format("library {}", h.res<libraries::Libraries>().current); },
        },
        {
            "the options menu's Switch library",
            [](Harness& h) {
                two_libraries(h);
                harness::deliver(h, clicked(case_options_button(h)), {});
                hover_submenu(h, "Switch library");
            },
            [](Harness& h) { return fmt::format("library {}", h.res<libraries::Libraries>().current); },
        },
        {"the truck's preset list",
         [](Harness& h) {
             truck_in_pane(h);
             harness::deliver(h, clicked(in_pane(h, {"truck_size", 0, "##preset"})), {});
         },
         truck_kept},
        {"a case's colour list",
         [](Harness& h) {
             grouped_case_in_pane(h);
             harness::deliver(h, clicked(in_pane(h, {"selection/0", "Colour"})), {});
         },
         group_kept},
        {"a case's model list",
         [](Harness& h) {
             grouped_case_in_pane(h);
             harness::deliver(h, clicked(in_pane(h, {"selection/0", "Model"})), {});
         },
         group_kept},
        {"a list of the Settings window", settings_list,
         [](Harness& h) {
             const settings::Settings& prefs = h.res<settings::Settings>();
             return fmt::format("Settings {}, truck {}", prefs.open ? "shown" : "closed", prefs.truck.length);
         },
         false},
    };
}

TEST(PopupEscape, EscapeClosesTheOpenMenuOrListOneLevelAtATimeAndTheNextClickCounts) {
    titles();
    for (const Popup& popup : popups()) {
        // Each Escape and the click waiting for the frames before it, or all
        // of them read at once.
        for (const bool at_once : {false, true}) {
            SCOPED_TRACE(fmt::format("{}, {}", popup.what, at_once ? "read at once" : "read as they come"));
            Harness h;
            popup.open(h);
            if (HasFatalFailure()) return;
            const int levels = GImGui->OpenPopupStack.Size;
            ASSERT_GE(levels, 1) << "nothing opened";
            const std::string before = popup.rest(h);
            const QueuedEvents click_on_view = popup.bar_shown ? clicked(titles().view) : QueuedEvents{};
            if (at_once) {
                QueuedEvents events;
                for (int i = 0; i < levels; ++i) events = events + tapped(Key::Escape);
                events = events + click_on_view;
                harness::deliver(h, events, {events.size()});
            } else {
                std::string opened = open_popups();
                for (int i = 1; i <= levels; ++i) {
                    harness::deliver(h, tapped(Key::Escape), {});
                    // One level closes, the ones under it stay.
                    const std::size_t cut = opened.rfind(" > ");
                    opened = cut == std::string::npos ? "nothing" : opened.substr(0, cut);
                    EXPECT_EQ(open_popups(), opened) << "after Escape number " << i;
                }
                EXPECT_EQ(popup.rest(h), before);
                if (!click_on_view.empty()) harness::deliver(h, click_on_view, {});
            }
            EXPECT_EQ(open_popups(), popup.bar_shown ? "View" : "nothing");
            EXPECT_EQ(popup.rest(h), before);
        }
    }
}

}  // namespace menu_clicks_test
