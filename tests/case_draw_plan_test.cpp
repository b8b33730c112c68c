// The draw plan of the 3D view: which cases are hidden behind their
// neighbours, which are drawn as plain boxes for their size on screen, and
// what the mesh mirror and the outline cache make of it.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/draw_list.hpp"
#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "model/case_records.hpp"
#include "scene/camera.hpp"
#include "scene/case_draw_plan.hpp"
#include "scene/scene_mirror.hpp"
#include "scene/scene_outlines.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"

namespace case_draw_plan_test {

const glm::vec3 kIsometric = glm::normalize(glm::vec3(1.0f, -1.0f, 1.0f));
const glm::vec3 kTop{0.0f, 0.0f, 1.0f};
const glm::vec3 kBottom{0.0f, 0.0f, -1.0f};
const glm::vec3 kFront{0.0f, -1.0f, 0.0f};

// 27 flightcases without casters, cubes of 0.55 m, 0.6 m apart (5 cm gaps), three by three by three on
// the floor of the first truck; case (x, y, z) at index x + 3y + 9z.
case_::CaseScene stack(float pitch = 0.6f) {
    case_::CaseScene scene = case_::default_scene();
    const auto& truck = scene.truck_set.trucks[0];
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                scene.placed.push_back(test_scene::box(0.55f, 0.55f, 0.55f, truck.x + pitch * static_cast<float>(x - 1),
                                                       truck.y + pitch * static_cast<float>(y - 1),
                                                       pitch * static_cast<float>(z)));
    for (auto& r : scene.placed) r.casters = false;
    return scene;
}

constexpr std::size_t at(int x, int y, int z) {
    const int index = x + 3 * y + 9 * z;
    return static_cast<std::size_t>(index);
}

std::vector<std::size_t> hidden_of(const case_::CaseDrawPlan& plan) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < plan.hidden.size(); ++i)
        if (plan.hidden[i]) out.push_back(i);
    return out;
}

std::vector<std::size_t> plan_hidden(const case_::CaseScene& scene, glm::vec3 towards_viewer, bool complex = true,
                                     bool wireframe = false) {
    case_::CaseDrawPlan plan;
    case_::update_draw_plan(plan, scene, complex, wireframe, {}, towards_viewer, 100.0f);
    return hidden_of(plan);
}

// Every case of the stack whose grid place satisfies `keep`.
template <class Keep>
std::vector<std::size_t> where(Keep keep) {
    std::vector<std::size_t> out;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                if (keep(x, y, z)) out.push_back(at(x, y, z));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(CaseDrawPlan, ACaseIsHiddenWhenEverySideTurnedToTheViewerLiesAgainstANeighbour) {
    const case_::CaseScene touching = stack(0.55f);
    const case_::CaseScene gapped = stack();
    const auto inner_iso = where([](int x, int y, int z) { return x < 2 && y > 0 && z < 2; });
    // Isometric: the sides +X, -Y and +Z face the viewer.
    EXPECT_EQ(plan_hidden(touching, kIsometric), inner_iso);
    EXPECT_EQ(plan_hidden(touching, kTop), where([](int, int, int z) { return z < 2; }));
    EXPECT_EQ(plan_hidden(touching, kFront), where([](int, int y, int) { return y > 0; }));
    // The truck floor is translucent: from below the lowest layer shows.
    EXPECT_EQ(plan_hidden(touching, kBottom), where([](int, int, int z) { return z > 0; }));

    // Across the 5 cm gaps only while the view looks across them: seen
    // along a gap, the lines of the cases behind show at its edges.
    EXPECT_EQ(plan_hidden(gapped, kIsometric), inner_iso);
    EXPECT_EQ(plan_hidden(gapped, glm::normalize(glm::vec3(0.5f, -1.0f, 0.8f))), inner_iso);
    EXPECT_TRUE(plan_hidden(gapped, kTop).empty());
    EXPECT_TRUE(plan_hidden(gapped, glm::normalize(glm::vec3(0.2f, -1.0f, 0.8f))).empty());
    // Gaps wider than the cover gap hide nothing.
    EXPECT_TRUE(plan_hidden(stack(0.62f), kIsometric).empty());

    // In wireframe mode nothing covers anything.
    EXPECT_TRUE(plan_hidden(touching, kIsometric, true, true).empty());
    EXPECT_TRUE(plan_hidden(touching, glm::vec3(0.0f)).empty()) << "no camera, no culling";
}

TEST(CaseDrawPlan, OnlyOpaqueSolidNeighboursCoverAndSelectedOrTurnedCasesStayDrawn) {
    const std::size_t centre = at(1, 1, 1);
    struct Case {
        const char* what;
        void (*edit)(case_::CaseScene&);
        bool complex_models;
        bool centre_hidden;
    };
    const Case cases[] = {
        {"as stacked", [](case_::CaseScene&) {}, true, true},
        {"a quarter turn keeps its box",
         [](case_::CaseScene& s) { s.placed[at(1, 1, 1)].rotation = test_scene::turn_z(1); }, true, true},
        {"selected", [](case_::CaseScene& s) { s.placed[at(1, 1, 1)].selected = true; }, true, false},
        {"turned off the axes",
         [](case_::CaseScene& s) { s.placed[at(1, 1, 1)].rotation = glm::angleAxis(0.3f, glm::vec3(0, 0, 1)); }, true,
         false},
        // The wheels of a flightcase on casters leave the foot of the side open.
        {"neighbour on casters", [](case_::CaseScene& s) { s.placed[at(2, 1, 1)].casters = true; }, true, false},
        {"neighbour without casters", [](case_::CaseScene& s) { s.placed[at(2, 1, 1)].casters = false; }, true, true},
        // A set cart is a frame with gaps, unless it is drawn as a box.
        {"set cart neighbour", [](case_::CaseScene& s) { s.placed[at(1, 1, 2)].model = case_::kSetCart; }, true, false},
        {"set cart neighbour, plain boxes", [](case_::CaseScene& s) { s.placed[at(1, 1, 2)].model = case_::kSetCart; },
         false, true},
        // Outside the open group the neighbours are drawn translucent.
        {"open group",
         [](case_::CaseScene& s) {
             s.placed[at(1, 1, 1)].group = 4;
             s.open_group = 4;
         },
         true, false},
    };
    for (const Case& c : cases) {
        case_::CaseScene scene = stack();
        c.edit(scene);
        const auto hidden = plan_hidden(scene, kIsometric, c.complex_models);
        EXPECT_EQ(std::count(hidden.begin(), hidden.end(), centre) == 1, c.centre_hidden) << c.what;
    }
}

TEST(CaseDrawPlan, CoversAreWorkedOutAgainOnlyWhenTheCasesChange) {
    case_::CaseScene scene = stack(0.55f);
    case_::CaseDrawPlan plan;
    case_::update_draw_plan(plan, scene, true, false, {}, kIsometric, 100.0f);
    EXPECT_EQ(plan.cover_passes, 1u);
    case_::update_draw_plan(plan, scene, true, false, {}, kIsometric, 100.0f);
    case_::update_draw_plan(plan, scene, true, false, {}, kTop, 100.0f);
    EXPECT_EQ(plan.cover_passes, 1u) << "a new view direction reuses the covers";
    EXPECT_EQ(hidden_of(plan).size(), 18u);
    scene.placed[at(1, 1, 2)].position.x += 0.2f;  // off the top of the centre
    case_::update_draw_plan(plan, scene, true, false, {}, kTop, 100.0f);
    EXPECT_EQ(plan.cover_passes, 2u);
    EXPECT_FALSE(plan.is_hidden(at(1, 1, 1)));
    // A case of a move in progress is shown translucent and covers nothing;
    // while it moves on, the covers stay as they are.
    std::vector<bool> moving(scene.placed.size(), false);
    moving[at(0, 0, 2)] = true;
    case_::update_draw_plan(plan, scene, true, false, moving, kTop, 100.0f);
    EXPECT_EQ(plan.cover_passes, 3u);
    EXPECT_FALSE(plan.is_hidden(at(0, 0, 1)));
    scene.placed[at(0, 0, 2)].position.y += 0.3f;
    case_::update_draw_plan(plan, scene, true, false, moving, kTop, 100.0f);
    EXPECT_EQ(plan.cover_passes, 3u);
}

// A block of cases standing in rows, `across` by `across` by `high`, 0.55 m
// cubes with 5 cm gaps, starting at the first truck's centre; case
// (x, y, z) at index x + across * (y + across * z).
case_::CaseScene block_of(int across, int high) {
    case_::CaseScene scene = case_::default_scene();
    const auto& truck = scene.truck_set.trucks[0];
    for (int z = 0; z < high; ++z)
        for (int y = 0; y < across; ++y)
            for (int x = 0; x < across; ++x) {
                scene.placed.push_back(test_scene::box(0.55f, 0.55f, 0.55f, truck.x + 0.6f * static_cast<float>(x),
                                                       truck.y + 0.6f * static_cast<float>(y),
                                                       0.6f * static_cast<float>(z)));
                scene.placed.back().casters = false;
            }
    return scene;
}

// The covers and the hidden set a plan made from nothing gives.
void expect_as_from_scratch(const case_::CaseDrawPlan& plan, const case_::CaseScene& scene,
                            const std::vector<bool>& moving, glm::vec3 towards_viewer, float pixels_per_metre,
                            const std::string& what) {
    case_::CaseDrawPlan fresh;
    // The boxed flags keep their hysteresis: start the fresh plan from them.
    fresh.boxed = plan.boxed;
    case_::update_draw_plan(fresh, scene, true, false, moving, towards_viewer, pixels_per_metre);
    ASSERT_EQ(fresh.boxed, plan.boxed) << what;
    EXPECT_TRUE(plan.covers.boxes == fresh.covers.boxes) << what;
    EXPECT_EQ(plan.covers.covered, fresh.covers.covered) << what;
    EXPECT_EQ(plan.covers.touching, fresh.covers.touching) << what;
    EXPECT_EQ(plan.covers.covered, case_::covered_sides(fresh.covers.boxes)) << what;
    EXPECT_EQ(plan.covers.touching, case_::covered_sides(fresh.covers.boxes, 0.0f)) << what;
    EXPECT_EQ(hidden_of(plan), hidden_of(fresh)) << what;
}

TEST(CaseDrawPlan, AnEditWorksOutAgainOnlyTheCoversNearIt) {
    case_::CaseScene scene = block_of(10, 10);
    ASSERT_EQ(scene.placed.size(), 1000u);
    case_::CaseDrawPlan plan;
    case_::update_draw_plan(plan, scene, true, false, {}, kIsometric, 100.0f);
    ASSERT_EQ(plan.full_cover_passes, 1u);
    const auto covered_before = plan.covers.covered;
    const auto touching_before = plan.covers.touching;
    ASSERT_GT(std::count(plan.hidden.begin(), plan.hidden.end(), 1), 500);

    const std::size_t moved = 5 + 10 * (5 + 10 * 5);
    const glm::vec3 from = scene.placed[moved].position;
    struct Edit {
        const char* what;
        void (*apply)(case_::CaseRecord&);
    };
    const Edit edits[] = {
        {"moved a millimetre", [](case_::CaseRecord& r) { r.position.x += 0.001f; }},
        {"moved out of its row", [](case_::CaseRecord& r) { r.position.y += 0.3f; }},
        {"made taller", [](case_::CaseRecord& r) { r.height = 0.58f; }},
        {"made a set cart", [](case_::CaseRecord& r) { r.model = case_::kSetCart; }},
        {"put on casters", [](case_::CaseRecord& r) { r.casters = true; }},
    };
    for (const Edit& edit : edits) {
        case_::CaseScene edited = scene;
        edit.apply(edited.placed[moved]);
        case_::CaseDrawPlan p = plan;
        case_::update_draw_plan(p, edited, true, false, {}, kIsometric, 100.0f);
        EXPECT_EQ(p.full_cover_passes, 1u) << edit.what;
        // Only the cases within reach of its old and new place: the grid's
        // metre cells around it hold a few dozen of the thousand.
        EXPECT_LE(p.covers.recomputed, 80u) << edit.what;
        for (std::size_t i = 0; i < edited.placed.size(); ++i) {
            if (glm::distance(edited.placed[i].position, from) < 2.0f) continue;
            EXPECT_EQ(p.covers.covered[i], covered_before[i]) << edit.what << ", case " << i;
            EXPECT_EQ(p.covers.touching[i], touching_before[i]) << edit.what << ", case " << i;
        }
        expect_as_from_scratch(p, edited, {}, kIsometric, 100.0f, edit.what);
    }

    // A selection changes whether the case may be hidden, not what it covers.
    case_::CaseScene selected = scene;
    selected.placed[moved].selected = true;
    case_::CaseDrawPlan p = plan;
    case_::update_draw_plan(p, selected, true, false, {}, kIsometric, 100.0f);
    EXPECT_EQ(p.covers.recomputed, 1u);
    EXPECT_FALSE(p.is_hidden(moved));
    expect_as_from_scratch(p, selected, {}, kIsometric, 100.0f, "selected");
}

// Whatever the edits, the covers kept from frame to frame are the ones the
// scene's boxes give from nothing: moves, sizes, models, selections, cases
// added and removed anywhere in the list, moves in progress and cases
// boxed for their size.
TEST(CaseDrawPlan, CoversAfterAnyRunOfEditsEqualThoseMadeFromNothing) {
    std::mt19937 random(38);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    case_::CaseScene scene = block_of(6, 4);
    for (std::size_t i = 0; i < scene.placed.size(); i += 7) scene.placed[i].model = case_::kPreRig;
    case_::CaseDrawPlan plan;
    std::vector<bool> moving;
    float pixels_per_metre = 100.0f;
    std::size_t zooms = 0;
    const glm::vec3 views[] = {kIsometric, kTop, kFront, glm::normalize(glm::vec3(0.5f, -1.0f, 0.8f))};
    case_::update_draw_plan(plan, scene, true, false, moving, kIsometric, pixels_per_metre);
    for (int step = 0; step < 300; ++step) {
        auto& placed = scene.placed;
        std::string what;
        switch (pick(9)) {
            case 0:
                what = "moved by a case";
                placed[pick(placed.size())].position +=
                    glm::vec3(0.6f * static_cast<float>(pick(3)) - 0.6f, 0.0f, 0.0f);
                break;
            case 1:
                what = "nudged";
                placed[pick(placed.size())].position.y += chance(0.5) ? 0.02f : -0.02f;
                break;
            case 2:
                what = "resized";
                placed[pick(placed.size())].depth = chance(0.5) ? 0.55f : 0.6f;
                break;
            case 3:
                what = "remodelled";
                placed[pick(placed.size())].model = static_cast<case_::CaseModel>(pick(case_::kModelCount));
                break;
            case 4:
                what = "selected";
                placed[pick(placed.size())].selected ^= true;
                break;
            case 5: {
                what = "added";
                case_::CaseRecord copy = placed[pick(placed.size())];
                copy.position.z += 0.6f;
                const auto at = static_cast<std::ptrdiff_t>(pick(placed.size() + 1));
                placed.insert(placed.begin() + at, copy);
                moving.insert(moving.begin() + std::min(at, static_cast<std::ptrdiff_t>(moving.size())), false);
                break;
            }
            case 6: {
                what = "removed";
                const auto at = static_cast<std::ptrdiff_t>(pick(placed.size()));
                placed.erase(placed.begin() + at);
                if (at < static_cast<std::ptrdiff_t>(moving.size())) moving.erase(moving.begin() + at);
                break;
            }
            case 7:
                what = "moving";
                moving.assign(placed.size(), false);
                if (chance(0.7)) moving[pick(placed.size())] = true;
                break;
            default:
                what = "zoomed";
                // Far enough out, every case is drawn as its box.
                pixels_per_metre = chance(0.5) ? 100.0f : 25.0f;
                ++zooms;
                break;
        }
        moving.resize(placed.size(), false);
        const glm::vec3 view = views[pick(std::size(views))];
        case_::update_draw_plan(plan, scene, true, false, moving, view, pixels_per_metre);
        expect_as_from_scratch(plan, scene, moving, view, pixels_per_metre,
                               "step " + std::to_string(step) + ", " + what);
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_LE(plan.full_cover_passes, 1u + zooms) << "the edits were worked out case by case";
}

TEST(CaseDrawPlan, ASmallCaseOnScreenIsBoxedWithHysteresis) {
    case_::CaseScene scene = case_::default_scene();
    case_::CaseRecord rig = test_scene::box(0.4f, 0.5f, 0.3f);
    rig.model = case_::kPreRig;
    scene.placed = {rig};
    case_::CaseDrawPlan plan;
    // Pixels across the largest side (0.5 m) as the view zooms out and in again.
    const struct {
        float pixels;
        bool boxed;
    } steps[] = {{30, false}, {18, false}, {15, true}, {18, true}, {20, true}, {21, false}, {17, false}, {10, true}};
    for (const auto& s : steps) {
        case_::update_draw_plan(plan, scene, true, false, {}, kIsometric, s.pixels / 0.5f);
        EXPECT_EQ(plan.is_boxed(0), s.boxed) << s.pixels << " pixels";
    }
    case_::update_draw_plan(plan, scene, false, false, {}, kIsometric, 1.0f);
    EXPECT_FALSE(plan.is_boxed(0)) << "with plain boxes for all, nothing is boxed by size";
}

// ---------------------------------------------------------------------------
// What the outlines and the mirror make of the plan

bool same_lines(const std::vector<engine::Line>& a, const std::vector<engine::Line>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].a != b[i].a || a[i].b != b[i].b || a[i].srgba != b[i].srgba) return false;
    return true;
}

// The lines of a block it shows, in order.
std::vector<engine::Line> shown_lines(const engine::LineBlock& block) {
    if (!block.shown) return block.lines;
    std::vector<engine::Line> out;
    for (const engine::LineRange& r : *block.shown)
        out.insert(out.end(), block.lines.begin() + static_cast<std::ptrdiff_t>(r.first),
                   block.lines.begin() + static_cast<std::ptrdiff_t>(r.first + r.count));
    return out;
}

std::vector<engine::Line> cached_plain(const scene::OutlineCache& cache) {
    std::vector<engine::Line> all;
    for (const auto& run : cache.runs) {
        const auto shown = shown_lines(*run.plain);
        all.insert(all.end(), shown.begin(), shown.end());
    }
    return all;
}

// The immediate outlines of the scene without its hidden cases.
std::vector<engine::Line> expected_plain(case_::CaseScene scene, const case_::CaseDrawPlan& plan,
                                         const view::ViewSettings& view) {
    std::vector<case_::CaseRecord> kept;
    for (std::size_t i = 0; i < scene.placed.size(); ++i)
        if (!plan.is_hidden(i)) kept.push_back(scene.placed[i]);
    scene.placed = kept;
    std::vector<engine::Line> plain, selection;
    scene::case_outlines(scene, view, true, plain, selection);
    return plain;
}

TEST(CaseDrawPlan, TheOutlineCacheLeavesOutHiddenCasesAndDrawsBoxedOnesAsBoxes) {
    // Three stacks, so that the cases fill more than one run of the cache.
    case_::CaseScene scene = stack();
    for (float dx : {-1.0f, 1.0f}) {
        for (std::size_t i = 0; i < 27; ++i) {
            case_::CaseRecord r = scene.placed[i];
            r.position.x += dx * 0.7f;
            r.position.y += dx * 3.0f;
            r.model = static_cast<case_::CaseModel>(scene.placed.size() % case_::kModelCount);
            r.casters = r.model == case_::kFlightcase;
            scene.placed.push_back(r);
        }
    }
    ASSERT_GT(scene.placed.size(), scene::kOutlineRunCases);
    view::ViewSettings view;
    case_::CaseDrawPlan plan;
    scene::OutlineCache cache;
    auto check = [&](glm::vec3 towards_viewer, float pixels_per_metre, const std::string& what) -> std::size_t {
        case_::update_draw_plan(plan, scene, true, false, {}, towards_viewer, pixels_per_metre);
        scene::update_outline_cache(cache, scene, view, true, &plan);
        const auto plain = cached_plain(cache);
        EXPECT_TRUE(same_lines(plain, expected_plain(scene, plan, view))) << what;
        for (const auto& run : cache.runs) {
            if (run.plain->lines.empty()) continue;
            EXPECT_TRUE(run.plain->bounded) << what;
            for (const auto& line : run.plain->lines)
                for (const glm::vec3& p : {line.a, line.b})
                    EXPECT_TRUE(glm::all(glm::greaterThanEqual(p, run.plain->bounds_min)) &&
                                glm::all(glm::lessThanEqual(p, run.plain->bounds_max)))
                        << what;
        }
        return plain.size();
    };
    const std::size_t all = check(glm::vec3(0.0f), 1000.0f, "no view");
    EXPECT_LT(check(kIsometric, 1000.0f, "isometric"), all);
    EXPECT_GT(std::count(plan.hidden.begin(), plan.hidden.end(), 1), 0);
    // As the view turns, the cases it hides and shows again keep their
    // lines: they are copied back, not made anew.
    EXPECT_EQ(cache.cases_made, 0u) << "isometric";
    check(kTop, 1000.0f, "top");
    EXPECT_EQ(cache.cases_made, 0u) << "top";
    EXPECT_EQ(check(glm::vec3(0.0f), 1000.0f, "no view again"), all);
    check(kIsometric, 1000.0f, "isometric again");
    check(kFront, 1000.0f, "front");
    EXPECT_EQ(cache.cases_made, 0u) << "front";
    // An edit of a hidden case reaches its lines once the view shows it.
    case_::update_draw_plan(plan, scene, true, false, {}, kIsometric, 1000.0f);
    const auto hidden_now = hidden_of(plan);
    ASSERT_FALSE(hidden_now.empty());
    scene.placed[hidden_now.front()].height = 0.5f;
    check(kIsometric, 1000.0f, "a hidden case made lower");
    check(glm::vec3(0.0f), 1000.0f, "the lower case shown");

    // Boxed: the lines of the plain boxes that complex models off gives.
    case_::update_draw_plan(plan, scene, true, false, {}, glm::vec3(0.0f), 10.0f);
    scene::update_outline_cache(cache, scene, view, true, &plan);
    view::ViewSettings boxes = view;
    boxes.complex_models = false;
    std::vector<engine::Line> plain, selection;
    scene::case_outlines(scene, boxes, true, plain, selection);
    EXPECT_TRUE(same_lines(cached_plain(cache), plain));
}

// As the view turns and the plan hides cases or shows them again, what the
// renderer is given to draw is the immediate outlines of the cases shown,
// while every line block stays as it was: no line is made, moved or
// handed to the renderer again, so it has nothing to upload.
TEST(CaseDrawPlan, AViewThatHidesOrShowsCasesDrawsThemWithoutChangingAnyLineBlock) {
    engine::World world;
    case_::CaseScene& scene = world.insert_resource(block_of(10, 4));
    // After the block, a row of cases a metre apart, which nothing hides:
    // the last runs hold only them.
    for (int i = 0; i < 2 * static_cast<int>(scene::kOutlineRunCases); ++i) {
        case_::CaseRecord r = scene.placed.front();
        const int column = i % 8, row = i / 8;
        r.position += glm::vec3(static_cast<float>(column), -2.0f - static_cast<float>(row), 0.0f);
        scene.placed.push_back(r);
    }
    // Trusses among the flightcases, some of these on casters: cases of
    // different numbers of lines.
    for (std::size_t i = 0; i < scene.placed.size(); i += 3) scene.placed[i].model = case_::kTruss;
    for (std::size_t i = 1; i < scene.placed.size(); i += 7) scene.placed[i].casters = true;
    const view::ViewSettings& view = world.insert_resource(view::ViewSettings{});
    auto& groups = world.insert_resource(engine::LineGroups{});
    auto& plan = world.insert_resource(case_::CaseDrawPlan{});
    // A camera that sees everything, so that no block is left out of view.
    const engine::Entity camera = world.spawn();
    engine::OrthographicCamera ortho;
    ortho.projection = glm::ortho(-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    world.insert(camera, ortho);
    world.insert(camera, engine::GlobalTransform{});
    scene::OutlineCache cache;
    engine::FrameLists lists;
    lists.expand_lines = false;

    // The lines of the frame's runs, in drawing order.
    auto drawn = [&](glm::vec3 towards_viewer) {
        case_::update_draw_plan(plan, scene, true, false, {}, towards_viewer, 1000.0f);
        groups.clear_lines();
        scene::draw_cached(world, cache);
        engine::build_frame(
            world, {800, 800}, [](const engine::MeshHandle&) { return nullptr; }, lists);
        std::vector<engine::Line> lines;
        for (const engine::LineRun& run : lists.line_runs) {
            const engine::Line* from = run.block ? run.block->lines.data() + run.first : run.lines;
            lines.insert(lines.end(), from, from + run.count);
        }
        return lines;
    };
    auto versions = [&] {
        std::vector<std::uint64_t> out;
        for (const auto& run : cache.runs) out.insert(out.end(), {run.plain->version, run.selection->version});
        return out;
    };

    EXPECT_TRUE(same_lines(drawn(glm::vec3(0.0f)), expected_plain(scene, plan, view))) << "no view";
    ASSERT_GT(cache.runs.size(), 4u);
    const auto made = versions();
    const glm::vec3 views[] = {kIsometric, kTop,       glm::normalize(glm::vec3(0.5f, -1.0f, 0.8f)),
                               kFront,     kIsometric, glm::vec3(0.0f)};
    std::size_t turns_that_hid = 0;
    for (const glm::vec3 v : views) {
        const std::string what =
            "towards " + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z);
        std::vector<bool> was_hidden(scene.placed.size());
        for (std::size_t i = 0; i < was_hidden.size(); ++i) was_hidden[i] = plan.is_hidden(i);
        const auto lines = drawn(v);
        turns_that_hid += !hidden_of(plan).empty();
        EXPECT_TRUE(same_lines(lines, expected_plain(scene, plan, view))) << what;
        EXPECT_EQ(versions(), made) << what;
        EXPECT_EQ(cache.cases_made, 0u) << what;
        // Only the runs holding a case hidden or shown again are redone.
        std::size_t runs_changed = 0;
        for (std::size_t first = 0; first < was_hidden.size(); first += scene::kOutlineRunCases) {
            bool changed = false;
            for (std::size_t i = first; i < std::min(was_hidden.size(), first + scene::kOutlineRunCases); ++i)
                changed = changed || was_hidden[i] != plan.is_hidden(i);
            runs_changed += changed;
        }
        EXPECT_EQ(cache.runs_reshown, runs_changed) << what;
    }
    EXPECT_GE(turns_that_hid, 3u);
}

TEST(CaseDrawPlan, TheWholeApplicationHidesCoveredCasesAndBoxesSmallOnes) {
    harness::Harness h;
    h.step(3);
    auto& scene = h.res<case_::CaseScene>();
    scene.placed = stack().placed;
    for (auto& r : scene.placed) r.model = case_::kPreRig;
    h.step(3);
    // The start view is the isometric one.
    std::vector<std::size_t> hidden_entities;
    std::size_t boxed_meshes = 0;
    h.world().each<scene::CaseEntity, engine::Visibility>(
        [&](engine::Entity, const scene::CaseEntity& c, const engine::Visibility& v) {
            if (v == engine::Visibility::Hidden) hidden_entities.push_back(static_cast<std::size_t>(c.index));
        });
    std::sort(hidden_entities.begin(), hidden_entities.end());
    // Pre-rigs have open frames: only plain boxes cover. Zoomed out far
    // enough they are drawn as boxes and then hide each other.
    EXPECT_TRUE(hidden_entities.empty());

    h.world().each<camera::CadCamera>([](engine::Entity, camera::CadCamera& cam) { cam.target_scale *= 8.0f; });
    h.step(40);
    hidden_entities.clear();
    h.world().each<scene::CaseEntity, engine::Visibility>(
        [&](engine::Entity, const scene::CaseEntity& c, const engine::Visibility& v) {
            if (v == engine::Visibility::Hidden) hidden_entities.push_back(static_cast<std::size_t>(c.index));
        });
    h.world().each<scene::CaseEntity, scene::GeometryKey>(
        [&](engine::Entity, const scene::CaseEntity&, const scene::GeometryKey& key) {
            boxed_meshes += key.model == scene::kFullBoxModel;
        });
    std::sort(hidden_entities.begin(), hidden_entities.end());
    EXPECT_EQ(boxed_meshes, 27u);
    EXPECT_EQ(hidden_entities, where([](int x, int y, int z) { return x < 2 && y > 0 && z < 2; }));
    // Their lines are left out too: 12 edges for each case still drawn.
    std::size_t lines = 0;
    for (const auto& block : h.res<engine::LineGroups>().group("default").blocks)
        lines += shown_lines(*block.block).size();
    EXPECT_EQ(lines, 12u * (27u - hidden_entities.size()));
}

// A still frame writes nothing and works nothing out again; every edit of
// what the cases are drawn from still reaches their meshes and lines.
TEST(CaseDrawPlan, AStillFrameKeepsEverythingAndEveryEditStillShows) {
    harness::Harness h;
    h.step(3);
    auto& scene = h.res<case_::CaseScene>();
    scene.placed = stack().placed;
    h.step(40);
    const auto& plan = h.res<case_::CaseDrawPlan>();
    const std::uint64_t settled = plan.version;
    const std::size_t passes = plan.cover_passes;
    h.step(3);
    EXPECT_EQ(plan.version, settled);
    EXPECT_EQ(plan.cover_passes, passes);
    EXPECT_EQ(h.res<scene::CaseMeshCache>().synced_plan_version, plan.cases_version)
        << "the mirror had nothing to write";

    // A turn that changes only the hidden set reaches the visibilities
    // alone: the mirror has nothing else to write.
    auto hidden_entities = [&] {
        std::size_t hidden = 0;
        h.world().each<scene::CaseEntity, engine::Visibility>(
            [&](engine::Entity, const scene::CaseEntity&, const engine::Visibility& v) {
                hidden += v == engine::Visibility::Hidden;
            });
        return hidden;
    };
    ASSERT_GT(hidden_entities(), 0u);
    const std::uint64_t mirrored = h.res<scene::CaseMeshCache>().synced_plan_version;
    h.world().each<camera::CadCamera>([](engine::Entity, camera::CadCamera& cam) {
        cam.rotation = cam.target_rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);  // from the top
    });
    h.step();
    EXPECT_NE(plan.version, settled);
    EXPECT_EQ(hidden_entities(), 0u) << "across the gaps, seen from the top";
    EXPECT_EQ(h.res<scene::CaseMeshCache>().synced_plan_version, mirrored);

    auto entity_of = [&](std::size_t index) {
        engine::Entity found{};
        h.world().each<scene::CaseEntity>([&](engine::Entity e, const scene::CaseEntity& c) {
            if (c.index == index) found = e;
        });
        return found;
    };
    auto material = [&](std::size_t index) { return *h.world().get<engine::StandardMaterial>(entity_of(index)); };
    auto selection_lines = [&] {
        std::size_t lines = 0;
        for (const auto& block : h.res<engine::LineGroups>().group("SelectionOutline").blocks)
            lines += block.block->lines.size();
        return lines;
    };
    const std::size_t top = at(2, 0, 2);  // on the outside, seen from the start view

    scene.placed[top].colour = case_::CaseColour::Red;
    h.step();
    EXPECT_EQ(material(top).base_colour, glm::vec4(case_::colour_rgb(case_::CaseColour::Red), 1.0f));

    scene.placed[top].position.x += 5.0f;
    h.step();
    EXPECT_FLOAT_EQ(h.world().get<engine::Transform>(entity_of(top))->translation.x,
                    scene::case_entity_transform(scene.placed[top]).translation.x);

    const std::size_t selected_before = selection_lines();
    scene.placed[top].selected = true;
    h.step();
    EXPECT_GT(selection_lines(), selected_before) << "a selected case gets its thick outline";

    scene.placed[at(0, 0, 0)].group = 7;
    scene.open_group = 7;
    h.step();
    EXPECT_EQ(material(top).alpha_mode, engine::AlphaMode::Blend) << "outside the open group";
    scene.open_group.reset();
    h.step();
    EXPECT_EQ(material(top).alpha_mode, engine::AlphaMode::Opaque);

    auto& moving = h.world().init_resource<case_::MovingCases>();
    h.res<snapped_move::SnappedMove>().moving = snapped_move::MovingSet{};
    h.res<snapped_move::SnappedMove>().moving->lead = top;
    h.step();
    EXPECT_EQ(moving.indices, std::vector<std::uint64_t>{top});
    EXPECT_EQ(material(top).alpha_mode, engine::AlphaMode::Blend) << "a moving case is shown translucent";
    h.res<snapped_move::SnappedMove>().moving.reset();
    h.step();
    EXPECT_TRUE(moving.indices.empty());
    EXPECT_EQ(material(top).alpha_mode, engine::AlphaMode::Opaque);
}

}  // namespace case_draw_plan_test
