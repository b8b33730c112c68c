// The case field editors: which resizes of the selected cases are kept and
// the messages of the ones that are not, the metres and feet of the
// dimension row, and the rows and choice lists driven through a bare
// headless GUI context.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include "kit/case_editors.hpp"
#include "model/case_geometry.hpp"
#include "model/case_support.hpp"
#include "support/painted_text.hpp"

#include "bare_gui.hpp"
#include "kit/model_choices.hpp"
#include "model/case_records.hpp"
#include "model/models.hpp"
#include "support/scene_builders.hpp"

namespace case_field_editors_test {

using case_::CaseRecord;
using case_::CaseScene;
using case_::DimensionError;
using prefs_test::BareGui;
using test_scene::box;

// Takes and returns the record by value, so a call can sit straight inside the list given to
// with_cases.
CaseRecord selected(CaseRecord record) {
    record.selected = true;
    return record;
}

// Replaces only the placed cases; the trucks, bars and settings stay those of the scene handed in,
// or of the default scene when none is given.
CaseScene with_cases(std::vector<CaseRecord> placed, CaseScene scene = case_::default_scene()) {
    scene.placed = std::move(placed);
    return scene;
}

// ---------------------------------------------------------------------------
// The checks. The default truck spans x -1.236..1.236, y -6.79..6.79 and
// z 0..2.936.

TEST(CaseDimension, KeepsAResizeOnlyWhenEveryCaseStillFits) {
    // Both values need a row of their own: a comparison with NaN is false, so a bare "less than
    // 0.30" would let it through, and infinity passes a lower limit as well.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CaseRecord tipped = box(0.6f, 1.22f, 0.9f);
    tipped.tipped = true;  // stands 1.22 m high: its depth is its world height
    struct Row {
        const char* what;
        CaseScene scene;
        // Indices count from 0 while the messages count from 1, so a selection of {1} is reported
        // as Case 2.
        std::vector<std::uint64_t> selection;
        const char* label;
        // 0 is the width, 1 the depth and 2 the height; the label is passed separately and only
        // words the message.
        int axis;
        float value;
        std::optional<std::string> message;  // none: the change is kept
    };
    // A resize keeps the position, which is the middle of the footprint, so half of a growth in
    // width goes to each side. The case at x 0.936 with width 0.6 just reaches the wall at 1.236;
    // at 0.7 it would reach 1.286. Cases at x -0.3 and 0.3 touch at 0 and overlap by 0.1 once both
    // are 0.7 wide. With centres at -0.35 and 0.29995, widening the first puts its face at 0 and
    // the other's at -0.00005, which the tolerance still lets pass.
    const Row rows[] = {
        {"below the smallest dimension",
         with_cases({box(0.6f, 0.6f, 0.6f)}),
         {0},
         "Width",
         0,
         0.29f,
         "Width unchanged: Enter a finite dimension of at least 0.30 m."},
        {"the smallest dimension itself", with_cases({box(0.6f, 0.6f, 0.6f)}), {0}, "Width", 0, 0.3f, std::nullopt},
        {"not a number",
         with_cases({box(0.6f, 0.6f, 0.6f)}),
         {0},
         "Height",
         2,
         nan,
         "Height unchanged: Enter a finite dimension of at least 0.30 m."},
        {"infinite",
         with_cases({box(0.6f, 0.6f, 0.6f)}),
         {0},
         "Depth",
         1,
         inf,
         "Depth unchanged: Enter a finite dimension of at least 0.30 m."},
        {"widened through the side wall, numbered from 1",
         with_cases({box(0.6f, 0.6f, 0.6f, -0.5f, -3.0f), box(0.6f, 0.6f, 0.6f, 0.936f)}),
         {1},
         "Width",
         0,
         0.7f,
         "Width unchanged: Case 2 would extend outside the truck."},
        {"taller than the truck",
         with_cases({box(0.6f, 0.6f, 0.6f)}),
         {0},
         "Height",
         2,
         3.0f,
         "Height unchanged: Case 1 would extend outside the truck."},
        {"the world box decides: a tipped case's depth is its height",
         with_cases({tipped}),
         {0},
         "Depth",
         1,
         3.0f,
         "Depth unchanged: Case 1 would extend outside the truck."},
        {"any truck will do",
         with_cases({box(0.6f, 0.6f, 0.6f, 5.486f, 2.79f)}, test_scene::two_trucks()),
         {0},
         "Width",
         0,
         2.0f,
         std::nullopt},
        {"two selected side by side, both widened: the lower number first",
         with_cases({box(0.6f, 0.6f, 0.6f, -0.3f), box(0.6f, 0.6f, 0.6f, 0.3f)}),
         {0, 1},
         "Width",
         0,
         0.7f,
         "Width unchanged: Cases 1 and 2 would overlap."},
        {"an unselected case with a lower number is named second",
         with_cases({box(0.6f, 0.6f, 0.6f, 0.3f), box(0.6f, 0.6f, 0.6f, 0.0f, 3.0f), box(0.6f, 0.6f, 0.6f, -0.3f)}),
         {2},
         "Width",
         0,
         0.7f,
         "Width unchanged: Cases 3 and 1 would overlap."},
        {"touching after the change is no overlap",
         with_cases({box(0.6f, 0.6f, 0.6f, -0.35f), box(0.6f, 0.6f, 0.6f, 0.3f)}),
         {0},
         "Width",
         0,
         0.7f,
         std::nullopt},
        {"a penetration within the tolerance is no overlap",
         with_cases({box(0.6f, 0.6f, 0.6f, -0.35f), box(0.6f, 0.6f, 0.6f, 0.29995f)}),
         {0},
         "Width",
         0,
         0.7f,
         std::nullopt},
        {"a penetration of 0.0002 m on every axis is an overlap",
         with_cases({box(0.5f, 0.6f, 0.6f), box(0.6f, 0.6f, 0.6f, 0.5998f, 0.5998f, 0.5998f)}),
         {0},
         "Width",
         0,
         0.6f,
         "Width unchanged: Cases 1 and 2 would overlap."},
        {"growing the bottom case of a stack into the one on it",
         with_cases({box(0.6f, 0.6f, 0.9f), box(0.6f, 0.6f, 0.9f, 0.0f, 0.0f, 0.9f)}),
         {0},
         "Height",
         2,
         1.0f,
         "Height unchanged: Cases 1 and 2 would overlap."},
        {"a stack's cases resized together keep clear of each other",
         with_cases({box(0.6f, 0.6f, 0.9f), box(0.6f, 0.6f, 0.9f, 0.0f, 0.0f, 0.9f)}),
         {0, 1},
         "Width",
         0,
         1.0f,
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CaseScene scene = row.scene;
        const CaseScene before = scene;
        // Starts from a stale message with a foreign index, so a refusal has to replace both parts
        // and a kept change has to clear them; an empty start would prove neither.
        std::optional<DimensionError> error = DimensionError{{7}, "an earlier message"};
        const bool applied = case_::apply_case_dimension(scene, row.label, row.axis, row.value, row.selection, error);
        if (row.message) {
            EXPECT_FALSE(applied);
            // Compares the whole scene, so a resize of several cases that fails on one of them
            // must not leave the others changed.
            EXPECT_EQ(scene, before) << "a refused change leaves every case as it was";
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message, *row.message);
            // The error carries the whole selection, not the cases named in its message: where
            // cases 3 and 1 would overlap, only index 2 was selected and only that is expected.
            EXPECT_EQ(error->case_indices, row.selection);
            continue;
        }
        EXPECT_TRUE(applied);
        EXPECT_FALSE(error) << "a kept change clears the earlier message";
        // Stops here if the count is off, since the loop below indexes both lists with the same i.
        ASSERT_EQ(scene.placed.size(), before.placed.size());
        for (std::size_t i = 0; i < scene.placed.size(); ++i) {
            // The expected record is the old one with a single field overwritten. Comparing full
            // records therefore also proves that position, rotation and the other two dimensions
            // stay, and that unselected cases are untouched.
            CaseRecord want = before.placed[i];
            if (std::find(row.selection.begin(), row.selection.end(), i) != row.selection.end()) {
                (row.axis == 0 ? want.width : row.axis == 1 ? want.depth : want.height) = row.value;
            }
            EXPECT_EQ(scene.placed[i], want) << "case " << i;
        }
    }
}

// With the support rule handed in, a resize may not leave a case that rested
// standing on nothing: neither the resized case itself (a case on a deck made
// shallower than the gap between its bars) nor a case standing on it (a rack
// lowered under another).
TEST(CaseDimension, RefusesAResizeThatLeavesARestingCaseWithoutSupport) {
    // Five cases far down the truck, so that the cases of each row are cases
    // 6 and 7 as the pane numbers them.
    auto after_five = [](std::vector<CaseRecord> cases) {
        std::vector<CaseRecord> placed;
        placed.reserve(5 + cases.size());
        // The cubes stand at x -0.8, -0.4, 0, 0.4 and 0.8, face to face, which is no overlap, and
        // reach from -1.0 to 1.0, inside the walls. At y 6 they are clear of the cases added after
        // them.
        for (int i = 0; i < 5; ++i) placed.push_back(box(0.4f, 0.4f, 0.4f, -0.8f + 0.4f * i, 6.0f));
        // The cases go behind the five, so the first one gets index 5 and the message number 6.
        placed.insert(placed.end(), cases.begin(), cases.end());
        return with_cases(placed);
    };
    // A deck on track 0 (standing level 0.35 m) of two bars 0.508 m apart,
    // centred at y = -5.9772.
    auto on_deck = [&](CaseRecord c) {
        // The bottom is put exactly at the standing level and the middle halfway between the bars,
        // so each bar lies 0.254 m from the centre. A case must reach further than that both ways
        // to stand on the two of them.
        c.position = {0.0f, -5.9772f, 0.35f};
        CaseScene scene = after_five({c});
        scene.bars = {{0, 0, 10}, {0, 0, 20}};
        return scene;
    };
    // The same deck over a case on the floor between its bars.
    auto under_deck = [&](CaseRecord c) {
        // The same spot on the floor: a case here rests on the floor, and the question is only
        // whether it grows sideways into a bar.
        c.position = {0.0f, -5.9772f, 0.0f};
        CaseScene scene = after_five({c});
        scene.bars = {{0, 0, 10}, {0, 0, 20}};
        return scene;
    };
    CaseRecord turned = box(0.6f, 0.8f, 0.9f);
    // After a quarter turn the width lies along y. Width and depth are swapped below to match, so
    // the case still covers 0.8 m along the truck, and it is the width row that can pull it off
    // the bars.
    turned.rotation = test_scene::turn_z(1);  // its width runs along the truck
    turned.width = 0.8f;
    turned.depth = 0.6f;
    CaseRecord tipped = box(0.6f, 0.9f, 0.8f);
    // Tipping lays the 0.8 m height along y and stands the 0.9 m depth upright, so here the height
    // row decides whether the bars are still reached.
    tipped.tipped = true;                                         // its height runs along the truck
    CaseRecord lifted = box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 1.0f);  // put in the air with the gizmo

    struct Row {
        const char* what;
        CaseScene scene;
        // One index rather than a list: 5 is the first case after the five fillers, 6 the one
        // standing on it.
        std::uint64_t resized;
        const char* label;
        int axis;
        float value;
        std::optional<std::string> message;
    };
    // For a stack, the centre of the upper case has to stay over the lower one: narrowed from 1.2
    // to 0.6 m the lower case covers x -0.3 to 0.3, which loses a centre at 0.45 and keeps one at
    // 0.1. On the deck a depth of 0.3 reaches 0.15 m from the middle and misses bars 0.254 m away,
    // while 0.6 reaches 0.3 m and still spans both. Under the deck the same sum is turned round:
    // 0.6 runs into the bars and 0.4 stays between them.
    const std::vector<Row> rows = {
        {"a rack lowered from 0.85 to 0.50 m under a 6U rack",
         after_five({box(0.6f, 0.6f, 0.85f), box(0.6f, 0.6f, 0.4f, 0.0f, 0.0f, 0.85f)}), 5, "Height", 2, 0.5f,
         "Height unchanged: Case 7 would be left without support."},
        {"a case narrowed from under the centre of the one on it",
         after_five({box(1.2f, 0.6f, 0.6f), box(0.6f, 0.6f, 0.4f, 0.45f, 0.0f, 0.6f)}), 5, "Width", 0, 0.6f,
         "Width unchanged: Case 7 would be left without support."},
        {"a case made shallower from under the centre of the one on it",
         after_five({box(0.6f, 1.2f, 0.6f), box(0.6f, 0.6f, 0.4f, 0.0f, 0.45f, 0.6f)}), 5, "Depth", 1, 0.6f,
         "Depth unchanged: Case 7 would be left without support."},
        {"a case on a deck made shallower than its bars", on_deck(box(0.6f, 0.8f, 0.9f)), 5, "Depth", 1, 0.3f,
         "Depth unchanged: Case 6 would be left without support."},
        {"a case on a deck, turned, made narrower than its bars", on_deck(turned), 5, "Width", 0, 0.3f,
         "Width unchanged: Case 6 would be left without support."},
        {"a case on a deck, tipped, made lower than its bars", on_deck(tipped), 5, "Height", 2, 0.3f,
         "Height unchanged: Case 6 would be left without support."},
        {"a case under a deck made deeper into the beams of its bars", under_deck(box(0.6f, 0.3f, 0.3f)), 5, "Depth", 1,
         0.6f, "Depth unchanged: Case 6 and load bar 1 would overlap."},
        // What stays allowed.
        {"a case under a deck made deeper between its bars", under_deck(box(0.6f, 0.3f, 0.3f)), 5, "Depth", 1, 0.4f,
         std::nullopt},
        {"the top case of a stack lowered",
         after_five({box(0.6f, 0.6f, 0.85f), box(0.6f, 0.6f, 0.4f, 0.0f, 0.0f, 0.85f)}), 6, "Height", 2, 0.3f,
         std::nullopt},
        {"a case narrowed while the centre of the one on it stays over it",
         after_five({box(1.2f, 0.6f, 0.6f), box(0.6f, 0.6f, 0.4f, 0.1f, 0.0f, 0.6f)}), 5, "Width", 0, 0.6f,
         std::nullopt},
        {"a case on a deck made shallower but still across both bars", on_deck(box(0.6f, 0.8f, 0.9f)), 5, "Depth", 1,
         0.6f, std::nullopt},
        {"a case already in the air", after_five({lifted}), 5, "Height", 2, 0.4f, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CaseScene scene = row.scene;
        const CaseScene before = scene;
        // Every fixture case rests to begin with (but the lifted one), so a
        // kept resize is not kept only because nothing rested.
        for (std::uint64_t i = 0; i < before.placed.size(); ++i) {
            // The lifted case is recognised by its position, which no other fixture case shares. A
            // new row with a case at x 0, y 0, z 1.0 would skip this check without notice.
            if (before.placed[i].position == lifted.position) continue;
            ASSERT_TRUE(case_support::case_rests(before, i)) << "case " << i + 1;
        }
        std::optional<DimensionError> error;
        const bool applied = case_::apply_case_dimension(scene, row.label, row.axis, row.value, {row.resized}, error);
        if (row.message) {
            EXPECT_FALSE(applied);
            EXPECT_EQ(scene, before);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message, *row.message);
        } else {
            EXPECT_TRUE(applied);
            // The message is read only when the expectation fails, and then the error holds a
            // value, so the dereference never meets an empty one.
            EXPECT_FALSE(error) << error->message;
            // case_dimension returns an optional, and comparing it with a plain float is true only
            // if it holds that value; a missing dimension would fail here too.
            EXPECT_EQ(case_::case_dimension(scene.placed[row.resized], row.axis), row.value);
        }
    }
}

TEST(CaseDimension, IndicesOutsideThePlacedCasesAreIgnored) {
    CaseScene scene = with_cases({box(0.6f, 0.6f, 0.6f)});
    std::optional<DimensionError> error;
    // Index 5 is past the single case and is skipped, and 0 given twice does no harm because the
    // width is set to the value, not increased by it.
    EXPECT_TRUE(case_::apply_case_dimension(scene, "Width", 0, 0.8f, {5, 0, 0}, error));
    EXPECT_EQ(scene.placed[0].width, 0.8f);
    EXPECT_FALSE(case_::apply_case_dimension(scene, "Width", 3, 0.5f, {0}, error)) << "no such axis";
    // The whole record is compared with a fresh 0.8 m box, so the refused call for axis 3 has
    // written to none of the three dimensions.
    EXPECT_EQ(scene.placed[0], box(0.8f, 0.6f, 0.6f));
}

TEST(CaseDimension, MixedWhenAnySelectedCaseDiffersFromTheFirst) {
    // The second width differs from the first by 0.000005 m, half the tolerance, and the third by
    // 0.01 m. The depths agree, and the heights differ only in the last case.
    const std::vector<CaseRecord> placed{box(0.6f, 1.0f, 0.9f), box(0.600005f, 1.0f, 0.9f), box(0.61f, 1.0f, 0.5f)};
    EXPECT_FALSE(case_::dimension_mixed(placed, {0, 1}, 0)) << "within 0.00001 m";
    EXPECT_TRUE(case_::dimension_mixed(placed, {0, 1, 2}, 0));
    EXPECT_FALSE(case_::dimension_mixed(placed, {0, 1, 2}, 1));
    EXPECT_TRUE(case_::dimension_mixed(placed, {1, 2}, 2));
    EXPECT_FALSE(case_::dimension_mixed(placed, {2}, 0)) << "one case is never mixed";
}

// ---------------------------------------------------------------------------
// The widgets in a bare GUI context

std::string painted_text() { return harness::drawn_letters_of_frame(); }
using harness::without_blanks;

// Blanks are taken out of the wanted text so that messages can be written here as they read. A
// label and its value are searched for as one run, such as Width0.60, which ties the number to its
// row.
bool painted(std::string_view part) {
    return painted_text().find(without_blanks(std::string(part))) != std::string::npos;
}

ImVec2 centre(const ImRect& r) { return r.GetCenter(); }

// The three dimension rows of the selected cases as the properties pane
// shows them, with the pending message as a line below.
struct DimensionRows {
    BareGui gui;
    CaseScene scene;
    std::optional<DimensionError> error;
    bool imperial = false;
    // Screen rectangles of the rows as last drawn, indexed by axis. They are filled by draw, which
    // is why the constructor runs a frame: the first click needs a place to aim at.
    ImRect rows[3];

    explicit DimensionRows(CaseScene s) : scene(std::move(s)) { gui.frame(fn()); }

    // The returned body holds a pointer to this object, so it must be used while the object lives
    // and stays where it is; the tests ask for a new one for each frame.
    BareGui::Body fn() {
        return [this] { BareGui::host("host", [this] { draw(); }); };
    }
    void draw() {
        static const char* const kLabels[] = {"Width", "Depth", "Height"};
        // Read again in each frame, so a test may change the selected flags or add cases between
        // frames and the rows follow.
        const std::vector<std::uint64_t> chosen = case_::selected_case_indices(scene.placed);
        for (int axis = 0; axis < 3; ++axis) {
            // The row shows the first selected case, or 0 with nothing selected. The loop keeps
            // the axis within 0 to 2, so the optional holds a value.
            float value = chosen.empty() ? 0.0f : *case_::case_dimension(scene.placed[chosen.front()], axis);
            const bool mixed = case_::dimension_mixed(scene.placed, chosen, axis);
            // value is a local copy for display that is lost after the row; a change lasts only
            // because the editor writes it to the chosen cases in scene.
            case_::case_dimension_editor(kLabels[axis], value, imperial, mixed, error, scene, axis, chosen);
            // ImGui reports the rectangle of the last item, so this has to follow the editor
            // directly, before anything else is drawn.
            rows[axis] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        }
        // Drawn after the rows, so a message set by an edit is painted in the same frame.
        if (error) {
            ImGui::PushTextWrapPos(0.0f);
            // The message goes through "%s" because TextColored takes a format, and a percent sign
            // in the message would otherwise be read as one.
            ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s", error->message.c_str());
            ImGui::PopTextWrapPos();
        }
    }
    // Ctrl+click turns a row's drag value into a text field holding the
    // number as shown, all of it selected so that typing replaces it.
    std::string start_typing(int axis) {
        gui.click(fn(), centre(rows[axis]), true);
        // ImGui keeps the text a field opened with, in order to restore it on cancel. The pointer
        // is null if no field has ever been opened, and the empty string then makes the caller's
        // comparison fail instead of crashing.
        return GImGui->InputTextState.InitialTextA.Data ? GImGui->InputTextState.InitialTextA.Data : "";
    }
    void press_escape() {
        ImGuiIO& io = ImGui::GetIO();
        // The key is held for one frame and released in the next, so that ImGui sees a full press
        // and a later call counts as a new one.
        io.KeysDown[27] = true;
        gui.frame(fn());
        io.KeysDown[27] = false;
        gui.frame(fn());
    }
    float width(std::size_t i) const { return scene.placed[i].width; }
};

TEST(DimensionRow, ShowsMetresOrFeetAndStoresMetres) {
    struct Row {
        bool imperial;
        const char* shown;
        const char* typed;
        float stored;         // the width after the edit
        const char* message;  // or the line shown instead
    };
    // 0.6 m divided by 0.3048 is 1.9685 ft, shown as 1.97, and one typed foot is stored as 0.3048
    // m. The refused rows expect the old 0.6 back.
    const Row rows[] = {
        {false, "0.60", "0.45", 0.45f, nullptr},
        {true, "1.97", "1", 0.3048f, nullptr},
        {false, "0.60", "0.29", 0.6f, "Width unchanged: Enter a finite dimension of at least 0.30 m."},
        // 0.98 ft is 0.2987 m: the limit is checked, and named, in metres.
        {true, "1.97", "0.98", 0.6f, "Width unchanged: Enter a finite dimension of at least 0.30 m."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.imperial ? "imperial " : "metric ") + row.typed);
        DimensionRows pane(with_cases({selected(box(0.6f, 1.22f, 0.9f))}));
        pane.imperial = row.imperial;
        // The constructor has already drawn a frame in metres, so another is needed before the
        // text on screen follows the imperial flag.
        pane.gui.frame(pane.fn());
        EXPECT_TRUE(painted(std::string("Width") + row.shown)) << painted_text();
        EXPECT_EQ(pane.start_typing(0), row.shown);
        pane.gui.type(pane.fn(), row.typed);
        pane.gui.press_enter(pane.fn());
        // A small tolerance, because a value typed in feet goes through a conversion before it is
        // stored.
        EXPECT_NEAR(pane.width(0), row.stored, 1e-6f);
        if (row.message) {
            EXPECT_TRUE(painted(row.message)) << painted_text();
        } else {
            EXPECT_FALSE(pane.error);
        }
        EXPECT_EQ(pane.scene.placed[0].depth, 1.22f) << "only the edited row's dimension changes";
    }
}

TEST(DimensionRow, MixedValuesShowMixedAndATypedValueGoesToEveryCase) {
    // At 0.7 m wide the two selected cases cover x -0.95 to -0.25 and 0.25 to 0.95, so the common
    // width is neither an overlap nor outside the truck and the edit can succeed.
    DimensionRows pane(with_cases({selected(box(0.6f, 1.0f, 0.9f, -0.6f)), selected(box(0.8f, 1.0f, 0.9f, 0.6f)),
                                   box(0.5f, 0.5f, 0.5f, 0.0f, 4.0f)}));
    pane.gui.frame(pane.fn());
    EXPECT_TRUE(painted("WidthMixed")) << painted_text();
    EXPECT_TRUE(painted("Depth1.00")) << painted_text();
    // With differing widths the field opens on the word itself; it is selected, so the typed
    // number replaces it.
    EXPECT_EQ(pane.start_typing(0), "Mixed");
    pane.gui.type(pane.fn(), "0.7");
    pane.gui.press_enter(pane.fn());
    EXPECT_EQ(pane.width(0), 0.7f);
    EXPECT_EQ(pane.width(1), 0.7f);
    EXPECT_EQ(pane.width(2), 0.5f) << "an unselected case keeps its width";
    // Both widths agree now, so the row has to go back from the word to a number.
    pane.gui.frame(pane.fn());
    EXPECT_TRUE(painted("Width0.70")) << painted_text();
}

TEST(DimensionRow, ATypedNumberCountsOnlyOnceConfirmed) {
    // Typing 12 passes through 1, which would fit; neither may touch the case
    // before the entry is confirmed, and the rejected 12 leaves it as it was.
    DimensionRows pane(with_cases({selected(box(0.6f, 1.0f, 0.9f))}));
    pane.start_typing(0);
    pane.gui.type(pane.fn(), "1");
    EXPECT_EQ(pane.width(0), 0.6f);
    EXPECT_FALSE(pane.error);
    // The first character replaced the selected text, so this one is added behind it and the entry
    // reads 12, far wider than the 2.472 m truck.
    pane.gui.type(pane.fn(), "2");
    EXPECT_FALSE(pane.error) << "no message while the user is still typing";
    pane.gui.press_enter(pane.fn());
    EXPECT_EQ(pane.width(0), 0.6f);
    ASSERT_TRUE(pane.error);
    EXPECT_EQ(pane.error->message, "Width unchanged: Case 1 would extend outside the truck.");
    EXPECT_TRUE(painted("Width0.60")) << "the row shows the real width again: " << painted_text();
    EXPECT_TRUE(painted("Width unchanged: Case 1 would extend outside the truck.")) << painted_text();

    // Escape abandons the entry, also over a mixed value that has no number
    // to return to.
    pane.scene.placed.push_back(selected(box(0.8f, 1.0f, 0.9f, 0.0f, 3.0f)));
    // The refused entry left its message in place, and the check after Escape needs to start
    // without one.
    pane.error.reset();
    // Draws the row as mixed, now that two selected cases are 0.6 and 0.8 m wide, before it is
    // clicked.
    pane.gui.frame(pane.fn());
    pane.start_typing(0);
    pane.gui.type(pane.fn(), "1");
    pane.press_escape();
    EXPECT_EQ(pane.width(0), 0.6f);
    EXPECT_EQ(pane.width(1), 0.8f);
    EXPECT_FALSE(pane.error);

    // Leaving the field by clicking elsewhere confirms it.
    pane.start_typing(2);
    pane.gui.type(pane.fn(), "0.5");
    // A point away from the three rows; the click takes the focus from the field, which confirms
    // the entry for both selected cases.
    pane.gui.click(pane.fn(), ImVec2(200.0f, 280.0f));
    EXPECT_EQ(pane.scene.placed[0].height, 0.5f);
    EXPECT_EQ(pane.scene.placed[1].height, 0.5f);
}

TEST(DimensionRow, ADragResizesAtOnceAndStopsAtTheWall) {
    // 0.01 m per point; the case stands 0.336 m from the side wall.
    DimensionRows pane(with_cases({selected(box(0.6f, 1.0f, 0.9f, 0.6f))}));
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 start = centre(pane.rows[0]);
    // dx counts from the point where the button went down, not from the previous move: the second
    // call moves on from 20 to 80 points.
    auto drag_to = [&](float dx) {
        io.MousePos = ImVec2(start.x + dx, start.y);
        pane.gui.frame(pane.fn());
    };
    pane.gui.pointer(start);
    // The pointer rests on the row for a frame and the press gets its own frame before the first
    // move, so the movement is taken as a drag of this row.
    pane.gui.frame(pane.fn());
    io.MouseDown[0] = true;
    pane.gui.frame(pane.fn());
    // 20 points add 0.2 m to the starting 0.6, which puts the right face at 1.0 m, still short of
    // the wall at 1.236.
    drag_to(20.0f);
    EXPECT_NEAR(pane.width(0), 0.8f, 1e-6f) << "applied while the drag goes on";
    EXPECT_FALSE(pane.error);
    drag_to(80.0f);
    // The width stays at the last one accepted; it is not stretched to the largest that fits. At
    // 1.4 m the face would lie at 1.3 m.
    EXPECT_NEAR(pane.width(0), 0.8f, 1e-6f) << "1.4 m would reach through the wall";
    ASSERT_TRUE(pane.error);
    EXPECT_EQ(pane.error->message, "Width unchanged: Case 1 would extend outside the truck.");
    io.MouseDown[0] = false;
    pane.gui.frame(pane.fn());
}

// A colour combo box built around the colour list as the case rows build it,
// and two model combo boxes of neighbouring rows.
struct ChoiceRows {
    BareGui gui;
    case_::CaseColour colour = case_::CaseColour::Blue;
    case_::CaseModel models[2] = {case_::kFlightcase, case_::kSetCart};
    // The colour box comes first, then the two model boxes in row order; open takes an index into
    // this array.
    ImRect combos[3];

    ChoiceRows() { gui.frame(fn()); }

    BareGui::Body fn() {
        return [this] { BareGui::host("host", [this] { draw(); }); };
    }
    void draw() {
        // The pushed ids keep the "##colour" box apart from others with the same label; each push
        // needs its pop, also while the list is closed.
        ImGui::PushID("library_colour");
        ImGui::PushID(0);
        ImGui::SetNextItemWidth(-FLT_MIN);
        // Copied to a string that lives until the combo has been drawn, because BeginCombo wants a
        // terminated C string.
        const std::string label(case_::colour_label(colour));
        // The corner is noted before the combo is drawn, since with the list open the last item
        // may no longer be the box itself.
        const ImVec2 top = ImGui::GetCursorScreenPos();
        // EndCombo may be called only when BeginCombo returned true. The flag lets the list grow
        // as tall as it can, so that its entries can be read and clicked without scrolling.
        if (ImGui::BeginCombo("##colour", label.c_str(), ImGuiComboFlags_HeightLargest)) {
            case_::case_colour_choices(colour);
            ImGui::EndCombo();
        }
        ImGui::PopID();
        ImGui::PopID();
        combos[0] = ImRect(top, ImVec2(top.x + 200.0f, top.y + ImGui::GetFrameHeight()));
        for (std::uint64_t row = 0; row < 2; ++row) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            // The row number is part of the id, so two boxes with the same name keep separate
            // lists.
            models::model_combo(models[row], {"library_model", row});
            combos[row + 1] = ImRect(at, ImVec2(at.x + 200.0f, at.y + ImGui::GetFrameHeight()));
        }
    }
    // Opens combo k and returns the text of the frame that shows its list;
    // a popup settles its place in the frame after it opens.
    std::string open(int k) {
        gui.click(fn(), centre(combos[k]));
        gui.frame(fn());
        return painted_text();
    }
    // Entry k of the open list.
    ImVec2 entry(int k) const {
        // ImGui names a combo's popup window by its nesting depth, so an outermost list has this
        // name whichever box opened it.
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        EXPECT_NE(popup, nullptr);
        // The expectation records a failure but does not leave the function, and the asserting
        // form cannot be used in one that returns a value; hence the separate return before the
        // pointer is used.
        if (popup == nullptr) return {};
        // Entries follow each other at one text line plus the vertical item spacing. Entry 7 is
        // aimed at 7 such steps below the first, 10 points in and half a line down.
        const float pitch = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        return {popup->DC.CursorStartPos.x + 10,
                popup->DC.CursorStartPos.y + static_cast<float>(k) * pitch + ImGui::GetTextLineHeight() / 2};
    }
};

TEST(ChoiceLists, ChoosingAnEntrySetsTheColourOrTheModel) {
    ChoiceRows rows;
    EXPECT_TRUE(
        painted("Blue"
                "Flightcase"
                "Setcart"))
        << painted_text();

    const std::string colours = without_blanks(rows.open(0));
    std::string in_order;
    // The labels are joined in the order of the enum values, so the search finds them only if the
    // list shows every colour, in that order and with nothing between.
    for (std::size_t i = 0; i < case_::kColourCount; ++i)
        in_order += case_::colour_label(static_cast<case_::CaseColour>(i));
    EXPECT_NE(colours.find(in_order), std::string::npos) << colours;
    rows.gui.click(rows.fn(), rows.entry(7));
    EXPECT_EQ(rows.colour, case_::CaseColour::Green);
    // Ties the place in the list to the enum's number: entry 7, counted from 0, must be the colour
    // with value 7.
    EXPECT_EQ(static_cast<int>(rows.colour), 7);

    // The second row's combo box opens its own list; the first row keeps its model.
    const std::string kinds = without_blanks(rows.open(2));
    EXPECT_NE(kinds.find("FlightcaseTrussPre-rig/HUDSetcartVideopaneldolly"), std::string::npos) << kinds;
    // Counted from 0, entry 4 is the fifth kind in the text checked above, the video panel dolly.
    rows.gui.click(rows.fn(), rows.entry(4));
    EXPECT_EQ(rows.models[1], case_::kVideoDolly);
    EXPECT_EQ(rows.models[0], case_::kFlightcase);
    // A box writes its label before its list handles the click, so a new choice is seen on the box
    // only in the next frame.
    rows.gui.frame(rows.fn());
    EXPECT_TRUE(
        painted("Green"
                "Flightcase"
                "Videopaneldolly"))
        << painted_text();
}

}  // namespace case_field_editors_test
