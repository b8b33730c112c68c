// What makes case names cheap at scale without changing what is painted:
// the occluder grid's test for a whole row of glyphs never clears a row a box
// could hide a glyph of, the painter leaves out names too small to read and
// names outside the view, and its kept meshes follow the scene and camera.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <glm/gtc/matrix_transform.hpp>

#include "bare_gui.hpp"
#include "engine/render.hpp"
#include "model/case_records.hpp"
#include "scene/camera.hpp"
#include "scene/scene_labels.hpp"
#include "scene/view.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"

namespace name_culling_test {

using case_::CaseRecord;
using test_scene::box;

TEST(RowOcclusion, ARowClearedAsAWholeHasNoGlyphPointABoxHides) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    case_::CaseScene scene = case_::default_scene();
    std::vector<std::vector<scene::LabelBox>> boxes;
    for (int i = 0; i < 80; ++i) {
        CaseRecord c = box(0.2f + 0.4f * (unit(rng) + 1.0f), 0.2f + 0.4f * (unit(rng) + 1.0f), 0.4f, unit(rng),
                           unit(rng) * 6.0f, (unit(rng) + 1.0f) * 0.8f);
        c.rotation = test_scene::turn_z(i % 4);
        c.model = static_cast<case_::CaseModel>(i % 5);
        scene.placed.push_back(c);
        boxes.push_back(scene::label_boxes(c, true));
    }
    for (glm::vec3 d : {glm::vec3{0, 0, 1}, glm::vec3{1, -1, 1}, glm::vec3{-0.3f, 0.2f, -1}}) {
        d = glm::normalize(d);
        const scene::LabelOccluders occluders(boxes, scene, d);
        int cleared = 0, held = 0;
        for (int k = 0; k < 400; ++k) {
            // A small patch of points, as the glyphs of a row are.
            const glm::vec3 centre{unit(rng) * 1.5f, unit(rng) * 7.0f, (unit(rng) + 1.0f) * 1.2f};
            std::vector<glm::vec3> points;
            points.reserve(12);
            for (int p = 0; p < 12; ++p) points.push_back(centre + 0.08f * glm::vec3(unit(rng), unit(rng), unit(rng)));
            glm::vec2 lo(1e30f), hi(-1e30f);
            float along = 1e30f;
            for (const auto& p : points) {
                const glm::vec3 v = occluders.view_coordinates(p);
                lo = glm::min(lo, glm::vec2(v));
                hi = glm::max(hi, glm::vec2(v));
                along = std::min(along, v.z);
            }
            if (occluders.may_hide(lo, hi, along)) {
                ++held;
                continue;
            }
            ++cleared;
            for (const auto& p : points) ASSERT_FALSE(occluders.hides(p)) << k;
        }
        EXPECT_GT(cleared, 20) << "the fixture must have rows that nothing hides";
        EXPECT_GT(held, 20) << "and rows that something may hide";
    }
}

// A camera looking down from above at the origin, `metres` across the
// 1000 points of its viewport's width.
struct TopCamera {
    engine::OrthographicCamera camera;
    engine::GlobalTransform transform;
    explicit TopCamera(float metres) {
        camera.viewport_size = {1000.0f, 800.0f};
        const float h = 0.5f * metres;
        camera.projection = glm::ortho(-h, h, -0.8f * h, 0.8f * h, 0.1f, 200.0f);
        transform.matrix = engine::Transform::looking_at({0, 0, 50}, {0, 0, 0}, {0, 1, 0}).matrix();
    }
    view::ViewProjector projector() const { return {camera, transform}; }
};

struct Painter : ::testing::Test {
    prefs_test::BareGui gui;
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    case_::CaseScene scene = test_scene::two_trucks();
    scene::NameLayouts layouts;

    std::size_t names(const TopCamera& top, const scene::NameCulling& culling) {
        return scene::case_name_meshes(font, scene, top.projector(), top.transform.back(), true, layouts, culling)
            .size();
    }
};

TEST_F(Painter, LeavesOutNamesTooSmallToReadAndNamesOutsideTheView) {
    CaseRecord amp = box(0.6f, 0.6f, 0.6f);
    amp.preset_name = "Amp";
    CaseRecord far = amp;
    far.position = {40.0f, 0.0f, 0.0f};
    scene.placed = {amp, far};
    const engine::UiRect window{0.0f, 0.0f, 1000.0f, 800.0f};
    const scene::NameCulling painter{scene::kMinReadableNameHeight, window};

    // The name on the top face is 0.6 m × 0.3 / its height across: from a
    // 10 m wide view it stands about 18 points tall.
    EXPECT_EQ(names(TopCamera(10.0f), {}), 2u) << "nothing culled: both tops";
    EXPECT_EQ(names(TopCamera(10.0f), painter), 1u) << "the far case lies outside the window";
    EXPECT_EQ(names(TopCamera(100.0f), {0.0f, window}), 2u) << "both in view";
    EXPECT_EQ(names(TopCamera(100.0f), painter), 0u) << "under two points tall: unreadable";
    EXPECT_EQ(names(TopCamera(50.0f), painter), 1u) << "3.6 points tall; the far case still outside";

    // The view is the painter's free area: a name under a side panel is out.
    const scene::NameCulling left_half{0.0f, engine::UiRect{0.0f, 0.0f, 400.0f, 800.0f}};
    scene.placed = {amp};
    EXPECT_EQ(names(TopCamera(10.0f), left_half), 0u);
    scene.placed[0].position.x = -2.0f;
    EXPECT_EQ(names(TopCamera(10.0f), left_half), 1u);
}

TEST_F(Painter, KeepsEachTextsLayoutForItsFont) {
    CaseRecord a = box(0.6f, 0.6f, 0.6f);
    a.preset_name = "Amp";
    CaseRecord b = a;
    b.position.x = 1.0f;
    CaseRecord c = a;
    c.preset_name.reset();
    scene.placed = {a, b, c};
    names(TopCamera(10.0f), {});
    EXPECT_EQ(layouts.by_text.size(), 2u) << "\"Amp\" and \"Custom case\"";
    EXPECT_EQ(layouts.by_text.at("Amp").width, scene::layout_text(font, "Amp").width);
}

TEST_F(Painter, LooksUpAndLaysOutOnlyTheNamesItMayPaint) {
    CaseRecord amp = box(0.6f, 0.6f, 0.6f);
    amp.preset_name = "Amp";
    CaseRecord far = amp;
    far.preset_name = "Far away";
    far.position = {40.0f, 0.0f, 0.0f};
    CaseRecord tiny = box(0.05f, 0.05f, 0.05f, 1.0f, 0.0f, 0.0f);
    tiny.preset_name = "Tiny";
    CaseRecord edge = amp;  // half in view: its name shows in part
    edge.preset_name = "Edge";
    edge.position = {5.0f, 0.0f, 0.0f};
    scene.placed = {amp, far, tiny, edge};
    const scene::NameCulling painter{scene::kMinReadableNameHeight, engine::UiRect{0.0f, 0.0f, 1000.0f, 800.0f}};
    EXPECT_EQ(names(TopCamera(10.0f), painter), 2u);
    EXPECT_EQ(layouts.by_text.size(), 2u);
    EXPECT_TRUE(layouts.by_text.contains("Amp"));
    EXPECT_TRUE(layouts.by_text.contains("Edge"));
}

TEST(NamesInTheView, TheKeptPaintingFollowsTheCasesAndTheCamera) {
    harness::Harness h;
    CaseRecord amp = box(0.6f, 1.2f, 0.9f);
    amp.preset_name = "Amp";
    h.res<case_::CaseScene>().placed = {amp};
    h.res<view::ViewSettings>().case_names = true;
    h.step(3);
    const engine::UiRect viewport = *h.res<view::ViewSettings>().viewport;
    const std::size_t short_name = harness::background_text_vertices(viewport);
    h.step();
    EXPECT_EQ(harness::background_text_vertices(viewport), short_name) << "painted again from what was kept";

    h.res<case_::CaseScene>().placed[0].preset_name = "Amplifier";
    h.step();
    const std::size_t long_name = harness::background_text_vertices(viewport);
    EXPECT_GT(long_name, short_name) << "a renamed case";

    h.res<case_::CaseScene>().placed[0].position.x = 500.0f;
    h.step();
    const std::size_t away = harness::background_text_vertices(viewport);
    EXPECT_LT(away, short_name) << "a case moved out of the view";

    h.res<case_::CaseScene>().placed[0].position.x = 0.0f;
    h.step();
    EXPECT_EQ(harness::background_text_vertices(viewport), long_name);

    // The camera zoomed far out: the case's name is too small to read.
    h.world().each<camera::CadCamera, engine::OrthographicCamera>(
        [](engine::Entity, camera::CadCamera& cad, engine::OrthographicCamera& ortho) {
            cad.target_scale = cad.scale = 200.0f;
            ortho.scale = 200.0f;
        });
    h.step(2);
    EXPECT_EQ(harness::background_text_vertices(viewport), away);
}

}  // namespace name_culling_test
