// Adding the selection to a library (the new row, the "Prefab n" numbering,
// the editor it opens), the prefab list rows and the prefab preview: faces
// per model, culling, shading, the fit, the orbit and the paint order; and,
// through the real main UI pass, a prefab made from three selected cases,
// saved, placed again from the catalogue, and removed in the editor.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "bare_gui.hpp"
#include "document/history.hpp"
#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "kit/theme.hpp"
#include "library/catalogue_panel.hpp"
#include "library/libraries.hpp"
#include "library/prefab_editor.hpp"
#include "model/case_records.hpp"
#include "model/models.hpp"
#include "scene/camera.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/scene_builders.hpp"
#include "tutorial/tutorial.hpp"
#include "ui/groups_ui.hpp"

namespace prefab_editor_test {

using case_::CaseRecord;
using libraries::CaseLibrary;
using libraries::Libraries;
using libraries::Prefab;
using prefab_editor::PreviewFaces;
using prefab_editor::PreviewPicture;
using test_scene::box;

Prefab named(const char* name) { return Prefab{name, "", {box(0.5f, 0.5f, 0.5f)}}; }

// A box without casters: six faces.
CaseRecord plain(float w, float d, float h, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    CaseRecord c = box(w, d, h, x, y, z);
    c.casters = false;
    return c;
}

// ---------------------------------------------------------------------------
// Adding the selection to a library

TEST(PrefabNumbering, TheSmallestNumberNoPrefabTakesUnderAsciiFolding) {
    struct Case {
        std::vector<const char*> names;
        const char* expected;
    } cases[] = {
        {{}, "Prefab 1"},
        {{"Prefab 1", "PREFAB 2", "Prefab 4"}, "Prefab 3"},
        {{"prefab 1"}, "Prefab 2"},
        // Same bytes only after folding: another length or a non-ASCII
        // letter does not block the number.
        {{"Prefab 1 ", "Prefab 01", "Préfab 1"}, "Prefab 1"},
        {{"Prefab 2", "Prefab 1", "Prefab 3"}, "Prefab 4"},
    };
    for (const Case& c : cases) {
        std::vector<Prefab> prefabs;
        for (const char* name : c.names) prefabs.push_back(named(name));
        EXPECT_EQ(libraries::next_prefab_name(prefabs), c.expected) << c.names.size();
    }
}

Libraries two_libraries() {
    Libraries libs;
    libs.libraries = {CaseLibrary{"Audio", {}, {named("Prefab 1"), named("PREFAB 2"), named("Prefab 4")}},
                      CaseLibrary{"Video", {}, {}}};
    libs.current = 0;
    libs.error = "an earlier error";
    return libs;
}

TEST(CreatePrefabFromSelection, OpensACopyOfTheCurrentLibraryOnTheNewPrefab) {
    Libraries libs = two_libraries();
    libs.draft = CaseLibrary{"left open", {}, {}};  // replaced
    libs.preview_yaw = 4.0f;
    libs.preview_pitch = -1.0f;
    libs.preview_auto_turn = false;
    libs.pending_prefab_removal = 1;
    Prefab made{"", "", {box(0.6f, 0.6f, 0.6f), box(0.6f, 0.6f, 0.6f, 0.6f)}};
    made.cases[1].tipped = true;

    libraries::create_prefab_from_selection(libs, made);
    ASSERT_TRUE(libs.draft);
    EXPECT_EQ(libs.draft->name, "Audio");
    EXPECT_EQ(libs.editing, std::optional<std::size_t>(0));
    ASSERT_EQ(libs.draft->prefabs.size(), 4u);
    EXPECT_EQ(libs.draft->prefabs[3].name, "Prefab 3");
    EXPECT_EQ(libs.draft->prefabs[3].cases, made.cases);
    EXPECT_EQ(libs.selected_prefab, 3u);
    EXPECT_EQ(libs.editor_tab, libraries::LibraryEditorTab::Prefabs);
    EXPECT_FLOAT_EQ(libs.preview_yaw, 0.6f);
    EXPECT_FLOAT_EQ(libs.preview_pitch, 0.5f);
    EXPECT_TRUE(libs.preview_auto_turn);
    EXPECT_FALSE(libs.pending_prefab_removal);
    // Nothing is stored or forgotten before Save.
    EXPECT_EQ(libs.libraries[0].prefabs.size(), 3u);
    EXPECT_EQ(libs.error, "an earlier error");
}

TEST(CreatePrefabFromSelection, WithoutAnyLibraryANewOneAsksForItsNameOnSave) {
    Libraries libs;
    libraries::create_prefab_from_selection(libs, Prefab{"", "", {box(0.6f, 0.6f, 0.6f)}});
    ASSERT_TRUE(libs.draft);
    EXPECT_EQ(libs.draft->name, "");
    EXPECT_FALSE(libs.editing);
    ASSERT_EQ(libs.draft->prefabs.size(), 1u);
    EXPECT_EQ(libs.draft->prefabs[0].name, "Prefab 1");
    EXPECT_EQ(libs.selected_prefab, 0u);
    EXPECT_EQ(libs.editor_tab, libraries::LibraryEditorTab::Prefabs);
    EXPECT_FALSE(libraries::save_library_draft(libs));
    EXPECT_EQ(libs.error, "Enter a library name.");
    EXPECT_TRUE(libs.libraries.empty());
}

TEST(AddCaseToCurrentLibrary, ARowThatStartsAsTheCaseLiesUnturnedAndUnnamed) {
    Libraries libs = two_libraries();
    libs.current = 1;
    libs.libraries.edit()[1].cases = {box(0.4f, 0.4f, 0.4f)};
    libs.libraries.edit()[1].cases[0].preset_name = "Rack";
    CaseRecord placed = box(0.7f, 1.1f, 0.8f, 3.0f, 4.0f, 0.5f);
    placed.tipped = true;
    placed.start_tipped = false;
    placed.rotation = test_scene::turn_z(1);
    placed.group = 9;
    placed.selected = true;
    placed.category = "Lighting";
    placed.model = case_::kSetCart;
    placed.colour = case_::CaseColour::Red;
    placed.casters = false;

    libraries::add_case_to_current_library(libs, placed);
    ASSERT_TRUE(libs.draft);
    EXPECT_EQ(libs.editing, std::optional<std::size_t>(1));
    EXPECT_EQ(libs.editor_tab, libraries::LibraryEditorTab::Cases);
    ASSERT_EQ(libs.draft->cases.size(), 2u);
    const CaseRecord& row = libs.draft->cases[1];
    EXPECT_EQ(row.preset_name, std::optional<std::string>(""));
    EXPECT_TRUE(row.start_tipped);
    EXPECT_TRUE(row.tipped);
    EXPECT_EQ(row.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(row.position, glm::vec3(0.0f));
    EXPECT_FALSE(row.group);
    EXPECT_FALSE(row.selected);
    EXPECT_EQ(row.category, "Lighting");
    EXPECT_EQ(row.model, case_::kSetCart);
    EXPECT_EQ(row.colour, case_::CaseColour::Red);
    EXPECT_FALSE(row.casters);
    EXPECT_EQ(glm::vec3(row.width, row.depth, row.height), glm::vec3(0.7f, 1.1f, 0.8f));

    // Unnamed, the row keeps Save from storing the library.
    const auto before = libs.libraries;
    EXPECT_FALSE(libraries::save_library_draft(libs));
    EXPECT_EQ(libs.error, "Row 2 needs a unique, non-empty case name.");
    EXPECT_EQ(libs.libraries, before);
}

// ---------------------------------------------------------------------------
// Preview geometry

CaseRecord upright(case_::CaseModel model = case_::kFlightcase, bool casters = false) {
    CaseRecord c = case_::default_case_record();
    c.tipped = false;
    c.model = model;
    c.casters = casters;
    return c;
}

PreviewFaces faces_of(const std::vector<CaseRecord>& cases) {
    PreviewFaces faces;
    prefab_editor::build_prefab_faces(Prefab{"", "", cases}, faces);
    return faces;
}

TEST(PreviewFaces, CountsPerModelAndEveryFaceWoundOutwards) {
    for (case_::CaseModel model = 0; model < case_::kModelCount; ++model) {
        for (bool casters : {false, true}) {
            SCOPED_TRACE(testing::Message() << "model " << model << " casters " << casters);
            CaseRecord c = upright(model, casters);
            c.position = {2.0f, -1.0f, 0.3f};
            const PreviewFaces faces = faces_of({c});
            const std::size_t expected =
                model == case_::kFlightcase ? (casters ? 6u + 4u * 14u : 6u) : models::model_faces(c).size();
            ASSERT_EQ(faces.faces.size(), expected);
            // Wound counter-clockwise from outside: every six faces before
            // the wheels are one box, and each normal points away from it.
            const std::size_t boxes = (model == case_::kFlightcase ? 6u : expected) / 6u;
            for (std::size_t b = 0; b < boxes; ++b) {
                glm::vec3 centre(0.0f);
                for (std::size_t k = 0; k < 6; ++k)
                    for (const glm::vec3& q : faces.corners(faces.faces[b * 6 + k])) centre += q / 24.0f;
                for (std::size_t k = 0; k < 6; ++k) {
                    const auto p = faces.corners(faces.faces[b * 6 + k]);
                    ASSERT_EQ(p.size(), 4u);
                    const glm::vec3 mean = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
                    EXPECT_GT(glm::dot(glm::cross(p[1] - p[0], p[2] - p[0]), mean - centre), 0.0f) << b << k;
                }
            }
        }
    }
    // A shallow case's wheels stand on its centre line across the width.
    CaseRecord shallow = upright(case_::kFlightcase, true);
    shallow.depth = 0.15f;
    const PreviewFaces faces = faces_of({shallow});
    for (std::size_t wheel = 0; wheel < 4; ++wheel) {
        const auto disc = faces.corners(faces.faces[6 + wheel * 14 + 1]);
        float y = 0.0f;
        for (const glm::vec3& q : disc) y += q.y / 12.0f;
        EXPECT_NEAR(y, 0.0f, 1e-6f) << wheel;
    }
}

TEST(PreviewFaces, AWheelIsTwoDiscsAndTwelveTreadQuadsFacingOut) {
    const PreviewFaces faces = faces_of({upright(case_::kFlightcase, true)});
    // The first wheel, at (-a, -b): a = 0.25, b = 0.535.
    const glm::vec3 axle(-0.25f, -0.535f, 0.055f);
    for (std::size_t k = 0; k < 14; ++k) {
        const auto& face = faces.faces[6 + k];
        EXPECT_EQ(face.count, k < 2 ? 12u : 4u);
        EXPECT_EQ(face.colour, glm::vec4(0.12f, 0.13f, 0.15f, 1.0f));
        const auto p = faces.corners(face);
        glm::vec3 mean(0.0f);
        for (const glm::vec3& q : p) mean += q / static_cast<float>(p.size());
        const glm::vec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
        EXPECT_GT(glm::dot(n, mean - axle), 0.0f) << k;
    }
}

TEST(PreviewFaces, ATippedOrTurnedCaseIsPlacedAsItStands) {
    CaseRecord c = upright();
    c.tipped = true;  // stands on its end: 0.6 wide, 0.9 deep, 1.22 high
    c.position = {1.0f, 2.0f, 0.5f};
    const PreviewFaces faces = faces_of({c});
    glm::vec3 low(1e9f), high(-1e9f);
    for (const glm::vec3& p : faces.points) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    EXPECT_NEAR(low.x, 0.7f, 1e-5f);
    EXPECT_NEAR(high.x, 1.3f, 1e-5f);
    EXPECT_NEAR(low.y, 1.55f, 1e-5f);
    EXPECT_NEAR(high.y, 2.45f, 1e-5f);
    EXPECT_NEAR(low.z, 0.5f, 1e-5f);
    EXPECT_NEAR(high.z, 1.72f, 1e-5f);
}

TEST(PreviewFit, TheDefaultCaseAt400By300AndTheDiagonalsFloor) {
    const Prefab one{"", "", {upright()}};
    PreviewFaces faces;
    prefab_editor::build_prefab_faces(one, faces);
    const auto fit = prefab_editor::fit_preview(one, faces, {400.0f, 300.0f});
    EXPECT_NEAR(fit.scale, 260.0f / 1.63046f, 0.01f);  // 159.46 px per metre
    EXPECT_NEAR(fit.centre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(fit.centre.y, 0.0f, 1e-6f);
    EXPECT_NEAR(fit.centre.z, 0.45f, 1e-6f);
    // The box centre lands on the area's centre whatever the angles.
    for (float yaw : {0.6f, 2.0f, -3.0f}) {
        const auto camera = prefab_editor::preview_camera(yaw, 0.5f);
        const glm::vec3 v = glm::vec3(0.0f, 0.0f, 0.45f) - fit.centre;
        EXPECT_NEAR(glm::dot(camera.right, v), 0.0f, 1e-6f);
        EXPECT_NEAR(glm::dot(camera.up, v), 0.0f, 1e-6f);
    }
    // A tiny case counts as 0.01 m across; a tiny area as 1 px.
    const Prefab speck{"", "", {plain(0.001f, 0.001f, 0.001f)}};
    prefab_editor::build_prefab_faces(speck, faces);
    EXPECT_FLOAT_EQ(prefab_editor::fit_preview(speck, faces, {400.0f, 300.0f}).scale, 260.0f / 0.01f);
    EXPECT_FLOAT_EQ(prefab_editor::fit_preview(speck, faces, {30.0f, 300.0f}).scale, 1.0f / 0.01f);
}

PreviewPicture picture_of(const std::vector<CaseRecord>& cases, float yaw, float pitch) {
    const Prefab prefab{"", "", cases};
    PreviewFaces faces;
    prefab_editor::build_prefab_faces(prefab, faces);
    PreviewPicture picture;
    prefab_editor::project_preview(faces, prefab_editor::preview_camera(yaw, pitch),
                                   prefab_editor::fit_preview(prefab, faces, {400.0f, 300.0f}), {200.0f, 150.0f},
                                   picture);
    return picture;
}

TEST(PreviewPicture, AtTheOpeningAnglesABoxShowsItsShadedTopAndTwoSides) {
    struct Case {
        case_::CaseColour colour;
        theme::Rgb top, side;
    } cases[] = {
        {case_::CaseColour::Blue, {95, 114, 138, 255}, {56, 67, 81, 255}},
        {case_::CaseColour::White, {239, 239, 239, 255}, {140, 140, 140, 255}},
    };
    for (const Case& c : cases) {
        CaseRecord record = upright();
        record.colour = c.colour;
        const PreviewPicture picture = picture_of({record}, 0.6f, 0.5f);
        ASSERT_EQ(picture.polygons.size(), 3u);
        // By their mean depth the top (0.216 m) lies just behind the +x side
        // (0.217 m) and the +y side (0.303 m); both sides shade alike.
        std::vector<theme::Rgb> fills;
        for (const auto& p : picture.polygons) fills.push_back(p.fill);
        EXPECT_EQ(fills, (std::vector<theme::Rgb>{c.top, c.side, c.side}));
    }
    // From straight above (the steepest a drag allows) only the top is left
    // of those; from below, the bottom and two sides.
    EXPECT_EQ(picture_of({upright()}, 0.0f, 1.3f).polygons.size(), 2u);  // top and +x
    EXPECT_EQ(picture_of({upright()}, 0.6f, -1.3f).polygons.size(), 3u);
    // Seen exactly side-on, faces parallel to the view are dropped too.
    EXPECT_EQ(picture_of({upright()}, 0.0f, 0.0f).polygons.size(), 1u);
}

TEST(PreviewPicture, AFaceWithoutANormalIsNeverDrawn) {
    // A case without height has top and bottom on one plane and sides of
    // no area: nothing but the top can show, and the sides never.
    CaseRecord flat = plain(0.6f, 0.6f, 0.0f);
    const PreviewPicture picture = picture_of({flat}, 0.6f, 0.5f);
    ASSERT_EQ(picture.polygons.size(), 1u);
    EXPECT_EQ(picture.polygons[0].fill, (theme::Rgb{95, 114, 138, 255}));
}

TEST(PreviewPicture, FarToNearAndFacesOfEqualDepthInPrefabOrder) {
    // Seen along +x, the two cases' front faces lie at one depth.
    CaseRecord red = plain(0.6f, 0.6f, 0.6f, 0.0f, -1.0f);
    red.colour = case_::CaseColour::Red;
    CaseRecord blue = plain(0.6f, 0.6f, 0.6f, 0.0f, 1.0f);
    blue.colour = case_::CaseColour::Blue;
    const theme::Rgb red_fill = prefab_editor::shade_face(glm::vec4(case_::colour_rgb(red.colour), 1.0f), {1, 0, 0});
    for (bool red_first : {true, false}) {
        const auto picture = picture_of(red_first ? std::vector{red, blue} : std::vector{blue, red}, 0.0f, 0.0f);
        ASSERT_EQ(picture.polygons.size(), 2u);
        EXPECT_EQ(picture.polygons[0].depth, picture.polygons[1].depth);
        EXPECT_EQ(picture.polygons[0].fill == red_fill, red_first);
    }
    // A stack of two: every face in ascending depth.
    CaseRecord lower = plain(0.6f, 0.6f, 0.6f);
    CaseRecord upper = plain(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.6f);
    const auto picture = picture_of({upper, lower}, 0.6f, 0.5f);
    for (std::size_t i = 1; i < picture.polygons.size(); ++i)
        EXPECT_LE(picture.polygons[i - 1].depth, picture.polygons[i].depth);
}

// ---------------------------------------------------------------------------
// Orbit

struct Angles {
    float yaw = 0.6f;
    float pitch = 0.5f;
    bool auto_turn = true;
    prefab_editor::PreviewView view(bool pending = false) { return {yaw, pitch, auto_turn, pending}; }
};

TEST(PreviewOrbit, DragTurnsAndClampsThePitchTheAutoTurnStepIsCapped) {
    Angles a;
    EXPECT_FALSE(prefab_editor::orbit_preview(a.view(), true, {10.0f, 20.0f}, 1.0f / 60.0f));
    EXPECT_FLOAT_EQ(a.yaw, 0.7f);
    EXPECT_FLOAT_EQ(a.pitch, 0.7f);  // dragging down raises the view
    a = {};
    prefab_editor::orbit_preview(a.view(), true, {0.0f, -180.0f}, 0.0f);
    EXPECT_FLOAT_EQ(a.pitch, -1.3f);
    prefab_editor::orbit_preview(a.view(), true, {0.0f, -50.0f}, 0.0f);
    EXPECT_FLOAT_EQ(a.pitch, -1.3f);
    prefab_editor::orbit_preview(a.view(), true, {0.0f, 1000.0f}, 0.0f);
    EXPECT_FLOAT_EQ(a.pitch, 1.3f);

    // The auto-turn: 0.35 rad a second, a slow frame counting as 0.1 s; the
    // yaw is never wrapped.
    a = {};
    a.yaw = 100.0f;
    EXPECT_TRUE(prefab_editor::orbit_preview(a.view(), false, {}, 0.5f));
    EXPECT_FLOAT_EQ(a.yaw, 100.035f);
    EXPECT_FLOAT_EQ(a.pitch, 0.5f);
    a = {};
    prefab_editor::orbit_preview(a.view(), false, {}, 0.02f);
    EXPECT_FLOAT_EQ(a.yaw, 0.607f);
    // Off, or while a removal waits for its answer: nothing turns.
    for (bool pending : {false, true}) {
        a = {};
        a.auto_turn = pending;
        EXPECT_FALSE(prefab_editor::orbit_preview(a.view(pending), false, {}, 0.5f));
        EXPECT_FLOAT_EQ(a.yaw, 0.6f);
    }
}

// The preview painted into a bare window; returns how many vertices the
// window's painter received.
int paint_preview(prefs_test::BareGui& bare, engine::GuiState& gui, const Prefab& prefab, Angles& angles) {
    int vertices = 0;
    bare.frame([&] {
        prefs_test::BareGui::host("preview", [&] {
            const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            prefab_editor::draw_prefab_preview(gui, prefab, 300.0f, angles.view(), theme::palette(true));
            vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
        });
    });
    return vertices;
}

TEST(PrefabPreview, AnEmptyPrefabShowsOnlyItsBackgroundAndNeverTurns) {
    prefs_test::BareGui bare;
    engine::GuiState gui;
    Angles angles;
    const int background = paint_preview(bare, gui, Prefab{}, angles);
    EXPECT_GT(background, 0);
    EXPECT_FALSE(gui.repaint);
    EXPECT_FLOAT_EQ(angles.yaw, 0.6f);
    // A drag over it changes nothing either.
    gui.input.pointer_delta = {40.0f, 40.0f};
    bare.pointer(ImVec2(200.0f, 100.0f));
    ImGui::GetIO().MouseDown[0] = true;
    paint_preview(bare, gui, Prefab{}, angles);
    paint_preview(bare, gui, Prefab{}, angles);
    ImGui::GetIO().MouseDown[0] = false;
    EXPECT_FLOAT_EQ(angles.yaw, 0.6f);
    EXPECT_FLOAT_EQ(angles.pitch, 0.5f);

    // With a case the picture is painted and keeps turning.
    gui.input.pointer_delta = {};
    bare.pointer(ImVec2(-100.0f, -100.0f));
    paint_preview(bare, gui, Prefab{}, angles);
    const int pictured = paint_preview(bare, gui, Prefab{"", "", {upright()}}, angles);
    EXPECT_GT(pictured, background);
    EXPECT_TRUE(gui.repaint);
    EXPECT_GT(angles.yaw, 0.6f);
}

// ---------------------------------------------------------------------------
// The prefab list row

TEST(PrefabListRow, TheLabelSelectsTheCrossAsksForRemovalOnly) {
    prefs_test::BareGui bare;
    std::vector<std::string> names{"Riser", "", "Wings"};
    std::size_t selected = 0;
    std::optional<std::size_t> pending;
    const auto body = [&] {
        prefs_test::BareGui::host("list", [&] {
            for (std::size_t i = 0; i < names.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                prefab_editor::prefab_list_row(8.0f, names[i], selected, pending, i);
                ImGui::PopID();
            }
        });
    };
    bare.frame(body);
    bare.frame(body);
    const std::string painted = harness::drawn_letters_of_window("list");
    EXPECT_NE(painted.find("Unnamedprefab"), std::string::npos) << painted;

    ImGuiWindow* list = ImGui::FindWindowByName("list");
    ASSERT_NE(list, nullptr);
    const auto id_in_row = [&](int row, const char* label) {
        return ImHashStr(label, 0, ImHashData(&row, sizeof row, list->ID));
    };
    const auto cross = bare.find(body, "list", id_in_row(1, "\u00d7"), 400.0f - 30.0f);
    ASSERT_TRUE(cross);
    bare.click(body, *cross);
    EXPECT_EQ(pending, std::optional<std::size_t>(1));
    EXPECT_EQ(selected, 0u);
    const auto label = bare.find(body, "list", id_in_row(2, "##prefab_row"));
    ASSERT_TRUE(label);
    bare.click(body, *label);
    EXPECT_EQ(selected, 2u);
    EXPECT_EQ(pending, std::optional<std::size_t>(1));
    EXPECT_EQ(prefab_editor::remove_prefab_question(""), "Remove \u201c\u201d from this library?");
}

// ---------------------------------------------------------------------------
// Through the real main UI pass

ImGuiWindow* shown(std::string_view name) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string_view(w->Name) == name) return w;
    return nullptr;
}

// A shown window whose name starts with `prefix` (child windows carry their
// parent's name and a suffix).
ImGuiWindow* shown_child(std::string_view prefix) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string_view(w->Name).starts_with(prefix)) return w;
    return nullptr;
}

constexpr const char* kEditor = "case_library_editor##modal";

class PrefabUi : public ::testing::Test {
protected:
    void SetUp() override {
        h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
        h.step(2);
        // Three cases in the middle of the default truck, all selected: two
        // side by side on the floor, the third standing turned on the first.
        const case_::TruckRecord t = scene().truck_set.trucks[0];
        CaseRecord turned = box(0.6f, 1.2f, 0.5f, t.x - 0.3f, t.y, t.z + 0.6f);
        turned.rotation = test_scene::turn_z(1);
        turned.colour = case_::CaseColour::Red;
        scene().placed = {box(0.6f, 0.6f, 0.6f, t.x - 0.3f, t.y, t.z), box(0.6f, 0.6f, 0.6f, t.x + 0.3f, t.y, t.z),
                          turned};
        for (auto& c : scene().placed) c.selected = true;
        h.step(30);  // let the camera settle
    }

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    Libraries& libs() { return h.res<Libraries>(); }

    glm::vec2 on_screen(glm::vec3 point) {
        const std::optional<glm::vec2> p = h.on_screen(point);
        EXPECT_TRUE(p.has_value());
        return p.value_or(glm::vec2(-1.0f));
    }

    std::optional<ImVec2> locate(ImGuiWindow* w, ImGuiID id, float x_step = 40.0f) {
        return harness::sweep_for(h, w, id, x_step);
    }
    bool click(ImGuiWindow* w, ImGuiID id) {
        const auto at = locate(w, id);
        if (!at) return false;
        h.click(at->x, at->y);
        h.step();
        return true;
    }

    // Right-click on the selection, then the menu's prefab item.
    void create_prefab() {
        const CaseRecord& c = scene().placed[2];
        const glm::vec2 p = on_screen(c.position + glm::vec3(0.0f, 0.0f, c.height));
        h.click(p.x, p.y, engine::MouseButton::Right);
        h.step(2);
        ImGuiWindow* menu = shown("##selection_context_menu");
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(click(menu, menu->GetIDNoKeepAlive(groups::kPrefabItem)));
    }

    harness::Harness h;
};

TEST_F(PrefabUi, CreatePrefabOpensTheEditorOnItAndSaveStoresItsArrangement) {
    const std::vector<CaseRecord> before = scene().placed;
    const std::size_t stored_prefabs = libs().libraries.at(libs().current).prefabs.size();
    create_prefab();
    if (HasFatalFailure()) return;
    h.step();
    ASSERT_TRUE(libs().draft);
    EXPECT_EQ(libs().editor_tab, libraries::LibraryEditorTab::Prefabs);
    ASSERT_EQ(libs().draft->prefabs.size(), stored_prefabs + 1);
    EXPECT_EQ(libs().selected_prefab, stored_prefabs);
    const Prefab made = libs().draft->prefabs.back();
    EXPECT_EQ(made.name, "Prefab 1");
    ASSERT_EQ(made.cases.size(), 3u);
    EXPECT_EQ(scene().placed, before);  // the scene is not touched
    // The editor shows the new prefab in its list, its name field and the
    // turning preview.
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_frame());
    EXPECT_NE(painted.find("Prefab1"), std::string::npos);
    EXPECT_NE(painted.find("Rotatepreview"), std::string::npos);
    EXPECT_NE(painted.find("Dragtoorbit"), std::string::npos);
    const float yaw = libs().preview_yaw;
    h.step(3);
    EXPECT_GT(libs().preview_yaw, yaw);

    ImGuiWindow* editor = shown(kEditor);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(click(editor, editor->GetIDNoKeepAlive("Save library")));
    EXPECT_FALSE(libs().draft);
    const auto stored = libraries::load_libraries_at_start(libs().database_path);
    ASSERT_LT(libs().current, stored.libraries.size());
    ASSERT_EQ(stored.libraries[libs().current].prefabs.size(), stored_prefabs + 1);
    const Prefab& saved = stored.libraries[libs().current].prefabs.back();
    EXPECT_EQ(saved.name, "Prefab 1");
    ASSERT_EQ(saved.cases.size(), 3u);

    // Placed from the catalogue, the prefab's minimum corner goes onto the
    // truck's floor centre: every case stands as it stood, moved by one and
    // the same offset, turned and coloured as before, in one new group.
    const case_::TruckRecord t = scene().truck_set.trucks[0];
    const glm::vec3 floor(t.x, t.y, t.z);
    // The box around the three cases: x from -0.9 to 0.6 (the turned case is
    // 1.2 across), y from -0.3 to 0.3, z from the floor.
    const glm::vec3 shift(0.9f, 0.3f, 0.0f);
    std::string search;
    const engine::GlobalTransform* camera = nullptr;
    h.world().each<camera::CadCamera>(
        [&](engine::Entity e, camera::CadCamera&) { camera = h.world().get<engine::GlobalTransform>(e); });
    catalogue::CatalogueContext c{h.res<engine::GuiState>(),          scene(), h.res<history::History>(),
                                  h.res<snapped_move::SnappedMove>(), libs(),  search};
    c.camera = camera;
    ASSERT_TRUE(catalogue::place_prefab(c, saved));
    ASSERT_EQ(scene().placed.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        const CaseRecord& placed = scene().placed[3 + i];
        EXPECT_NEAR(glm::length(placed.position - (before[i].position + shift)), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(glm::length(placed.position - (saved.cases[i].position + floor)), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(std::abs(glm::dot(placed.rotation, before[i].rotation)), 1.0f, 1e-6f) << i;
        EXPECT_EQ(placed.colour, before[i].colour);
        EXPECT_EQ(placed.group, scene().placed[3].group);
        EXPECT_TRUE(placed.group);
    }
}

TEST_F(PrefabUi, TheCrossAsksFirstAndRemovePrefabLeavesTheHint) {
    libs().libraries.edit().at(libs().current).prefabs.clear();
    create_prefab();
    if (HasFatalFailure()) return;
    h.step();
    ASSERT_TRUE(libs().draft);
    ImGuiWindow* list = shown_child(std::string(kEditor) + "/prefab_list");
    ASSERT_NE(list, nullptr);
    int row = 0;
    const ImGuiID cross = ImHashStr("\u00d7", 0, ImHashData(&row, sizeof row, list->ID));
    const auto at = locate(list, cross, 6.0f);
    ASSERT_TRUE(at);
    h.click(at->x, at->y);
    h.step();
    EXPECT_EQ(libs().pending_prefab_removal, std::optional<std::size_t>(0));
    ImGuiWindow* confirmation = shown("delete_prefab_confirmation##modal");
    ASSERT_NE(confirmation, nullptr);
    EXPECT_NE(harness::without_blanks(harness::drawn_letters_of_window(confirmation->Name))
                  .find(harness::without_blanks("Remove \u201cPrefab 1\u201d from this library?")),
              std::string::npos);
    // The preview stands still while the question is open.
    const float yaw = libs().preview_yaw;
    h.step(3);
    EXPECT_FLOAT_EQ(libs().preview_yaw, yaw);

    // The editor below keeps out of the way: the press and the release
    // both reach the button.
    ASSERT_TRUE(click(confirmation, confirmation->GetIDNoKeepAlive("Remove prefab")));
    EXPECT_FALSE(libs().pending_prefab_removal);
    ASSERT_TRUE(libs().draft);
    EXPECT_TRUE(libs().draft->prefabs.empty());
    h.step();
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_frame());
    EXPECT_NE(painted.find(harness::without_blanks(prefab_editor::kEmptyPrefabHint)), std::string::npos) << painted;
    EXPECT_NE(painted.find("Noprefabsyet"), std::string::npos);
}

}  // namespace prefab_editor_test
