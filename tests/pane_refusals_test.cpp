// The refusals of the Selected case and Selected truck panes, through the
// real main UI pass and the input queue: a size refused when Tab left it
// stays while the next sizes are typed and taken, goes when that size is
// taken, its field begins a new entry or the selection changes, and shows
// inside the pane's visible part as soon as it is made.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/gui.hpp"
#include "engine/ui_memory.hpp"
#include "model/case_records.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/queued_events.hpp"
#include "support/scene_builders.hpp"

namespace pane_refusals_test {

using engine::Key;
using harness::clicked;
using harness::Harness;
using harness::QueuedEvents;
using harness::tapped;
using harness::typed;

constexpr const char* kWidthRefusal = "Width unchanged: Case 1 would extend outside the truck.";
constexpr const char* kDepthRefusal = "Depth unchanged: Case 1 would extend outside the truck.";
constexpr const char* kTruckRefusal = "Case 1 would be outside this truck. Move it before resizing.";

case_::CaseScene& scene(Harness& h) { return h.res<case_::CaseScene>(); }

// ---- finding the fields

using Scope = harness::IdScope;

// Where the widget is, found by sweeping the pointer down the pane 150
// points inside its left edge until the toolkit reports it hovered, and
// kept for panes of the same place and size.
glm::vec2 where(Harness& h, std::initializer_list<Scope> scopes) {
    static std::map<std::string, glm::vec2> found;
    const ImGuiWindow* pane = harness::window_named_like("properties_scroll");
    if (pane == nullptr) {
        ADD_FAILURE() << "no pane";
        return {};
    }
    std::string key = std::to_string(pane->Pos.x) + "," + std::to_string(pane->Pos.y) + "," +
                      std::to_string(pane->Size.x) + "," + std::to_string(pane->Size.y);
    for (const Scope& s : scopes)
        key += "/" + (std::holds_alternative<int>(s) ? std::to_string(std::get<int>(s)) : std::get<const char*>(s));
    if (const auto it = found.find(key); it != found.end()) return it->second;
    const ImGuiID id = harness::id_under("properties_scroll", scopes);
    if (const auto at = harness::find_item(h, "properties_scroll", id, 150.0f)) return found[key] = {at->x, at->y};
    ADD_FAILURE() << "no such field in the pane: " << key;
    return {};
}

glm::vec2 case_field(Harness& h, const char* label) {
    const int axis = std::string(label) == "Width" ? 0 : std::string(label) == "Depth" ? 1 : 2;
    return where(h, {"selection/0", axis, label, "##value"});
}
glm::vec2 truck_field(Harness& h, const char* label) { return where(h, {"truck_size", 0, label, "##value"}); }

// ---- the places

// The properties region as tall as the window allows, so that what these
// tests read is whether a refusal is kept, not whether it was scrolled to.
void tall_properties(Harness& h) {
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
}

// One 0.6 m case selected in the middle of the truck, 2.472 m wide.
void one_selected_case(Harness& h) {
    h.step(2);
    const case_::TruckRecord& t = scene(h).truck_set.trucks[0];
    scene(h).placed = {test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y - 4.0f, t.z)};
    scene(h).placed[0].selected = true;
    h.step(2);
}

// The truck selected, with a case standing 0.4 m inside its doors: any
// shorter length cuts it off, a narrower or higher truck still holds it.
void truck_with_a_case_at_the_doors(Harness& h) {
    h.step(2);
    const case_::TruckRecord& t = scene(h).truck_set.trucks[0];
    scene(h).placed = {test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y - t.length / 2.0f + 0.4f, t.z)};
    scene(h).truck_set.selected_truck = 0;
    h.step(2);
}

// ---- reading the pane

// The pane's glyphs of `text`, in order; empty when it was not painted.
std::vector<harness::DrawnGlyph> glyphs_of(const std::string& text) {
    const ImGuiWindow* pane = harness::window_named_like("properties_scroll");
    if (pane == nullptr) return {};
    const std::vector<harness::DrawnGlyph> all = harness::drawn_glyphs(*pane->DrawList);
    const std::string letters = harness::without_blanks(text);
    for (std::size_t start = 0; start + letters.size() <= all.size(); ++start) {
        bool match = true;
        for (std::size_t k = 0; k < letters.size() && match; ++k)
            match = all[start + k].codepoint == static_cast<char32_t>(static_cast<unsigned char>(letters[k]));
        if (match)
            return {all.begin() + static_cast<std::ptrdiff_t>(start),
                    all.begin() + static_cast<std::ptrdiff_t>(start + letters.size())};
    }
    return {};
}

bool shown(const char* text) { return !glyphs_of(text).empty(); }

// Whether every glyph of `text` lies inside the part of the pane's scroll
// area that is on screen.
bool in_view(const char* text) {
    const ImGuiWindow* pane = harness::window_named_like("properties_scroll");
    const std::vector<harness::DrawnGlyph> glyphs = glyphs_of(text);
    if (pane == nullptr || glyphs.empty()) return false;
    const ImRect clip = pane->InnerClipRect;
    for (const harness::DrawnGlyph& g : glyphs)
        if (g.min_y < clip.Min.y || g.max_y > clip.Max.y) return false;
    return true;
}

// The first case's size and the refusals shown under it.
std::string case_text(Harness& h) {
    const case_::CaseRecord& c = scene(h).placed[0];
    std::string out = std::to_string(c.width).substr(0, 5) + " " + std::to_string(c.depth).substr(0, 5) + " " +
                      std::to_string(c.height).substr(0, 5);
    for (const char* refusal : {kWidthRefusal, kDepthRefusal})
        if (shown(refusal)) out += std::string(", ") + refusal;
    return out;
}

std::string truck_text(Harness& h) {
    const case_::TruckRecord& t = scene(h).truck_set.trucks[0];
    std::string out = std::to_string(t.length).substr(0, 5) + " " + std::to_string(t.width).substr(0, 5) + " " +
                      std::to_string(t.height).substr(0, 5);
    if (shown(kTruckRefusal)) out += std::string(", ") + kTruckRefusal;
    return out;
}

// One event a frame, and each step's events (a click, a typed number, a
// key) in one frame.
struct Delivery {
    const char* what;
    bool steps_in_one_frame;
};
constexpr Delivery kDeliveries[] = {{"one event a frame", false}, {"a step's events in one frame", true}};

void deliver_steps(Harness& h, const std::vector<QueuedEvents>& steps, const Delivery& delivery) {
    QueuedEvents all;
    std::vector<std::size_t> sizes;
    for (const QueuedEvents& step : steps) {
        all = all + step;
        if (delivery.steps_in_one_frame) {
            sizes.push_back(step.size());
        } else {
            sizes.insert(sizes.end(), step.size(), 1);
        }
    }
    harness::deliver(h, all, sizes);
}

// ---- the case pane

struct Sequence {
    const char* what;
    // The steps after the pane is open; each names its fields when it is made.
    std::vector<QueuedEvents> (*steps)(Harness&);
    // A change made between the steps and the reading, if any.
    void (*then)(Harness&);
    std::string expected;
};

std::vector<QueuedEvents> width_refused_by_tab(Harness& h) {
    return {clicked(case_field(h, "Width")), typed("3"), tapped(Key::Tab)};
}

const Sequence kCaseSequences[] = {
    {"Width 3, Tab, Depth 0.75, Enter: the Width refusal stays",
     [](Harness& h) {
         auto steps = width_refused_by_tab(h);
         steps.insert(steps.end(), {typed("0.75"), tapped(Key::Enter)});
         return steps;
     },
     nullptr, std::string("0.600 0.750 0.600, ") + kWidthRefusal},
    {"Width 3, Tab, Depth 0.75, Tab, Height 0.5, Enter: the Width refusal stays",
     [](Harness& h) {
         auto steps = width_refused_by_tab(h);
         steps.insert(steps.end(), {typed("0.75"), tapped(Key::Tab), typed("0.5"), tapped(Key::Enter)});
         return steps;
     },
     nullptr, std::string("0.600 0.750 0.500, ") + kWidthRefusal},
    {"Width 3, Tab, Depth 20, Enter: both refusals show",
     [](Harness& h) {
         auto steps = width_refused_by_tab(h);
         steps.insert(steps.end(), {typed("20"), tapped(Key::Enter)});
         return steps;
     },
     nullptr, std::string("0.600 0.600 0.600, ") + kWidthRefusal + ", " + kDepthRefusal},
    {"Width 3, Tab, then Width clicked and 0.7 Enter: taken, the refusal goes",
     [](Harness& h) {
         auto steps = width_refused_by_tab(h);
         steps.insert(steps.end(), {clicked(case_field(h, "Width")), typed("0.7"), tapped(Key::Enter)});
         return steps;
     },
     nullptr, "0.700 0.600 0.600"},
    {"Width 3, Enter, then Width clicked: typing it again takes the refusal away",
     [](Harness& h) {
         return std::vector<QueuedEvents>{clicked(case_field(h, "Width")), typed("3"), tapped(Key::Enter),
                                          clicked(case_field(h, "Width"))};
     },
     nullptr, "0.600 0.600 0.600"},
    {"Width 3, Tab, Depth 20, Enter, then Depth clicked: only the Depth refusal goes",
     [](Harness& h) {
         auto steps = width_refused_by_tab(h);
         steps.insert(steps.end(), {typed("20"), tapped(Key::Enter), clicked(case_field(h, "Depth"))});
         return steps;
     },
     nullptr, std::string("0.600 0.600 0.600, ") + kWidthRefusal},
    {"Width 3, Enter, then nothing selected and the case again: another selection drops it",
     [](Harness& h) {
         return std::vector<QueuedEvents>{clicked(case_field(h, "Width")), typed("3"), tapped(Key::Enter)};
     },
     [](Harness& h) {
         scene(h).placed[0].selected = false;
         h.step(2);
         scene(h).placed[0].selected = true;
         h.step(2);
     },
     "0.600 0.600 0.600"},
};

TEST(PaneRefusals, ACaseSizeRefusalStaysUntilThatSizeIsTakenTypedAgainOrTheSelectionChanges) {
    for (const Sequence& sequence : kCaseSequences) {
        for (const Delivery& delivery : kDeliveries) {
            SCOPED_TRACE(std::string(sequence.what) + ", " + delivery.what);
            Harness h;
            tall_properties(h);
            one_selected_case(h);
            deliver_steps(h, sequence.steps(h), delivery);
            if (sequence.then) sequence.then(h);
            EXPECT_EQ(case_text(h), sequence.expected);
        }
    }
}

// ---- the truck pane

const Sequence kTruckSequences[] = {
    {"Length 9.5, Tab, 2.4, Tab, 2.8, Enter: the Length refusal stays",
     [](Harness& h) {
         return std::vector<QueuedEvents>{clicked(truck_field(h, "Length")),
                                          typed("9.5"),
                                          tapped(Key::Tab),
                                          typed("2.4"),
                                          tapped(Key::Tab),
                                          typed("2.8"),
                                          tapped(Key::Enter)};
     },
     nullptr, std::string("13.58 2.400 2.800, ") + kTruckRefusal},
    {"Length 9.5, Tab, Width 2.4, Enter, then Length 14 Enter: taken, the refusal goes",
     [](Harness& h) {
         return std::vector<QueuedEvents>{
             clicked(truck_field(h, "Length")), typed("9.5"), tapped(Key::Tab),  typed("2.4"), tapped(Key::Enter),
             clicked(truck_field(h, "Length")), typed("14"),  tapped(Key::Enter)};
     },
     nullptr, "14.00 2.400 2.936"},
    {"Length 9.5, Enter, then Length clicked: typing it again takes the refusal away",
     [](Harness& h) {
         return std::vector<QueuedEvents>{clicked(truck_field(h, "Length")), typed("9.5"), tapped(Key::Enter),
                                          clicked(truck_field(h, "Length"))};
     },
     nullptr, "13.58 2.472 2.936"},
    {"Length 9.5, Enter, then a case selected and the truck again: another selection drops it",
     [](Harness& h) {
         return std::vector<QueuedEvents>{clicked(truck_field(h, "Length")), typed("9.5"), tapped(Key::Enter)};
     },
     [](Harness& h) {
         scene(h).truck_set.selected_truck.reset();
         scene(h).placed[0].selected = true;
         h.step(2);
         scene(h).placed[0].selected = false;
         scene(h).truck_set.selected_truck = 0;
         h.step(2);
     },
     "13.58 2.472 2.936"},
};

TEST(PaneRefusals, ATruckSizeRefusalStaysUntilThatSizeIsTakenTypedAgainOrTheSelectionChanges) {
    for (const Sequence& sequence : kTruckSequences) {
        for (const Delivery& delivery : kDeliveries) {
            SCOPED_TRACE(std::string(sequence.what) + ", " + delivery.what);
            Harness h;
            tall_properties(h);
            truck_with_a_case_at_the_doors(h);
            deliver_steps(h, sequence.steps(h), delivery);
            if (sequence.then) sequence.then(h);
            EXPECT_EQ(truck_text(h), sequence.expected);
        }
    }
}

// ---- in view

TEST(PaneRefusals, ARefusalShowsInsideThePanesVisiblePartAtCommonWindowSizes) {
    for (const glm::vec2 size : {glm::vec2(1280.0f, 800.0f), glm::vec2(1600.0f, 1000.0f)}) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        {
            harness::Config config;
            config.display_size = size;
            Harness h(config);
            one_selected_case(h);
            harness::deliver(h, clicked(case_field(h, "Width")) + typed("3") + tapped(Key::Enter), {});
            EXPECT_EQ(scene(h).placed[0].width, 0.6f);
            EXPECT_TRUE(in_view(kWidthRefusal)) << harness::drawn_letters_of_window("properties_scroll");
            // Brought into view once: scrolled back up by the user, the pane
            // stays there while the refusal stays.
            const ImGuiWindow* pane = harness::window_named_like("properties_scroll");
            const float revealed = pane->Scroll.y;
            h.move_pointer(pane->Pos.x + 40.0f, pane->Pos.y + 40.0f);
            h.step();
            h.scroll_lines(5.0f);
            h.step(5);
            pane = harness::window_named_like("properties_scroll");
            if (revealed > 0.0f) {
                EXPECT_LT(pane->Scroll.y, revealed);
            }
        }
        {
            harness::Config config;
            config.display_size = size;
            Harness h(config);
            truck_with_a_case_at_the_doors(h);
            harness::deliver(h, clicked(truck_field(h, "Length")) + typed("9.5") + tapped(Key::Enter), {});
            EXPECT_TRUE(in_view(kTruckRefusal)) << harness::drawn_letters_of_window("properties_scroll");
        }
    }
}

}  // namespace pane_refusals_test
