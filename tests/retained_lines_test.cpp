// Retained line blocks: their place among a group's immediate lines in the
// draw lists, and the case outline cache that keeps one block per group,
// whose lines must always equal what the immediate-mode outlines give while
// only changed cases are made anew.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/draw_list.hpp"
#include "engine/render.hpp"
#include "model/case_records.hpp"
#include "scene/scene_outlines.hpp"
#include "scene/startup_scene.hpp"
#include "scene/view.hpp"
#include "support/scene_builders.hpp"

namespace retained_lines_test {

using engine::Line;
using engine::LineBlock;

// Stamps a version after the lines are in, as a block's lines count as changed only when its
// version does. The bounds are not fitted here, so a block from this helper is drawn wherever it
// lies.
std::shared_ptr<LineBlock> block_of(std::vector<Line> lines) {
    auto b = std::make_shared<LineBlock>();
    b->lines = std::move(lines);
    b->version = LineBlock::next_version();
    return b;
}

// The line is 2 m long and its height y doubles as its name: the tests read y back from a run to
// tell which line it holds.
Line line_at(float y, glm::vec4 colour = glm::vec4(1.0f)) { return {{-1, y, 0}, {1, y, 0}, colour}; }

// A camera looking down at the origin: 20 m across 800 pixels.
struct BlockFrame : ::testing::Test {
    engine::World world;
    engine::FrameLists lists;
    BlockFrame() {
        world.insert_resource(engine::LineGroups{});
        const engine::Entity camera = world.spawn();
        engine::OrthographicCamera ortho;
        ortho.vertical_extent = 10.0f;
        ortho.near_plane = 0.1f;
        ortho.far_plane = 100.0f;
        world.insert(camera, ortho);
        // The pose goes in twice: nothing in this fixture derives the global transform from the
        // local one, so it is set by hand.
        const auto pose = engine::Transform::looking_at({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
        world.insert(camera, pose);
        world.insert(camera, engine::GlobalTransform{pose.matrix()});
        world.insert_resource(engine::Window{"", {800.0f, 400.0f}});
        // Runs last, once the camera and the window are both in the world. A 10 m vertical extent
        // in an 800 by 400 window gives 20 m across, which is 40 pixels a metre.
        engine::update_cameras(world);
    }
    // Uses the same size as the window, so the pixel widths hold. The world has no meshes, so the
    // bounds lookup can answer null. The lists are reused from build to build, as a renderer
    // would.
    void build() {
        engine::build_frame(
            world, {800, 400}, [](const engine::MeshHandle&) { return nullptr; }, lists);
    }
};

TEST_F(BlockFrame, BlocksAreDrawnWhereTheyWereSubmittedAmongTheImmediateLines) {
    auto& groups = world.resource<engine::LineGroups>();
    groups.group("thick").config.width = 4.0f;
    // Looked up after creating both: creating a group may move the others.
    auto& plain = groups.group("default");
    // Both groups exist by now, so this lookup creates nothing and the reference to the default
    // group stays valid.
    auto& thick = groups.group("thick");
    plain.lines.push_back(line_at(0));
    const auto first = block_of({line_at(1), line_at(2)});
    // A block remembers how many immediate lines came before it. This one gets 1, and the two
    // added after the next line get 2.
    plain.add_block(first);
    plain.lines.push_back(line_at(3));
    plain.add_block(block_of({}));  // an empty block makes no run
    plain.add_block(block_of({line_at(4)}));
    // One block may be submitted to several groups. The width belongs to the group, so the same
    // lines are drawn here 4 pixels wide.
    thick.add_block(first);

    build();
    ASSERT_EQ(lists.line_runs.size(), 5u);
    const auto& r = lists.line_runs;
    EXPECT_TRUE(!r[0].block && r[0].count == 1 && r[0].lines[0].a.y == 0.0f);
    EXPECT_TRUE(r[1].block == first.get() && r[1].count == 2);
    EXPECT_TRUE(!r[2].block && r[2].count == 1 && r[2].lines[0].a.y == 3.0f);
    EXPECT_TRUE(r[3].block && r[3].count == 1);
    EXPECT_TRUE(r[4].block == first.get() && r[4].width_px == 4.0f);

    // Expanded on the CPU the blocks give the quads their lines would give
    // as immediate lines, in the same order.
    const auto with_blocks = lists.line_vertices;
    // Clears what was submitted but keeps the groups and their settings. The comparison below
    // needs that, since the thick lines must come out 4 pixels wide again.
    groups.clear_lines();
    EXPECT_TRUE(plain.blocks.empty()) << "blocks are submitted anew each frame, like lines";
    // The heights follow the order of the runs above, so equal vertices prove equal order too.
    // With the two thick lines that makes 7 lines, or 28 vertices at 4 a quad.
    for (float y : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) plain.lines.push_back(line_at(y));
    thick.lines = {line_at(1), line_at(2)};
    build();
    // Must stop the test on a mismatch, because the loop indexes both arrays by the first one's
    // size.
    ASSERT_EQ(with_blocks.size(), lists.line_vertices.size());
    for (std::size_t i = 0; i < with_blocks.size(); ++i) {
        EXPECT_EQ(with_blocks[i].clip, lists.line_vertices[i].clip) << i;
        EXPECT_EQ(with_blocks[i].rgba, lists.line_vertices[i].rgba) << i;
    }

    // A renderer that expands lines itself gets the runs only.
    lists.expand_lines = false;
    build();
    EXPECT_TRUE(lists.line_vertices.empty());
    // All lines are immediate now, with no block to split them, so each of the two groups gives a
    // single run.
    EXPECT_EQ(lists.line_runs.size(), 2u);
}

TEST_F(BlockFrame, ABlockSubmittedPastTheEndOfItsGroupsLinesComesLast) {
    auto& plain = world.resource<engine::LineGroups>().group("default");
    plain.add_block(block_of({line_at(1)}));
    // Overwrites the count of 0 that the submission recorded. A position past the end must neither
    // lose the block nor read beyond the lines.
    plain.blocks.back().after = 5;  // more than there are lines
    plain.lines.push_back(line_at(0));
    build();
    ASSERT_EQ(lists.line_runs.size(), 2u);
    EXPECT_FALSE(lists.line_runs[0].block);
    EXPECT_TRUE(lists.line_runs[1].block);
}

TEST_F(BlockFrame, ABoundedBlockWhollyOutOfViewIsSkipped) {
    // The view spans x from -10 to 10 and y from -5 to 5; a 2-pixel line
    // reaches 1 pixel (0.025 m) beyond its ends and sides.
    auto vertical = [](float x) { return Line{{x, -1, 0}, {x, 1, 0}, glm::vec4(1.0f)}; };
    // The bounds are taken from the lines, so they are fitted only after the lines are in the
    // block.
    auto bounded = [](std::vector<Line> lines) {
        auto b = block_of(std::move(lines));
        b->fit_bounds();
        return b;
    };
    // Half the line's width is 0.025 m, so this one reaches in to 9.995 and is kept. The next
    // reaches only 10.075, and the one above the view 5.075, so both are skipped.
    const auto edge = bounded({vertical(10.02f)});
    const auto right = bounded({vertical(10.1f)});
    const auto above = bounded({{{0, 5.1f, 0}, {1, 5.1f, 0}, glm::vec4(1.0f)}});
    // Neither line is in view, but the box around both runs from -12 to 12 and crosses it. The
    // check is on the whole block, not line by line, so it is kept.
    const auto across = bounded({vertical(-12.0f), vertical(12.0f)});
    // Lies exactly where the skipped block on the right does. Without bounds there is nothing to
    // judge by, so it is drawn.
    const auto unbounded = block_of({vertical(10.1f)});
    auto& plain = world.resource<engine::LineGroups>().group("default");
    for (const auto& b : {edge, right, above, across, unbounded}) plain.add_block(b);
    build();
    std::vector<const LineBlock*> drawn;
    for (const auto& run : lists.line_runs) drawn.push_back(run.block);
    EXPECT_EQ(drawn, (std::vector<const LineBlock*>{edge.get(), across.get(), unbounded.get()}));
}

// ---------------------------------------------------------------------------
// The case outline cache

struct Cache : ::testing::Test {
    case_::CaseScene scene = test_scene::two_trucks();
    view::ViewSettings view;
    scene::OutlineCache cache;
    bool dark = true;

    Cache() {
        // Model, casters and colour cycle at their own rates to vary the cases. They stand 0.8 m
        // apart from y = -5 to 3.8, and their index is what the tests edit them by.
        for (int i = 0; i < 12; ++i) {
            case_::CaseRecord r = test_scene::box(0.6f, 0.6f, 0.6f, 0.0f, -5.0f + 0.8f * static_cast<float>(i));
            r.model = static_cast<case_::CaseModel>(i % case_::kModelCount);
            r.casters = i % 2 == 0;
            r.colour = static_cast<case_::CaseColour>(i % case_::kColourCount);
            scene.placed.push_back(r);
        }
    }

    // The cache's blocks hold exactly what the immediate outlines give.
    void expect_same_as_immediate(const std::string& what) {
        // Updates the cache itself, so the count of cases made that a test reads afterwards is the
        // count for this call. A second call without an edit would set it to 0.
        scene::update_outline_cache(cache, scene, view, dark);
        std::vector<Line> plain, selection;
        scene::case_outlines(scene, view, dark, plain, selection);
        auto same = [](const std::vector<Line>& a, const std::vector<Line>& b) {
            // Sizes first, since the loop reads both lists by one index. The values are compared
            // exactly, so a NaN coordinate would count as a difference.
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (a[i].a != b[i].a || a[i].b != b[i].b || a[i].srgba != b[i].srgba) return false;
            return true;
        };
        EXPECT_TRUE(same(cached_plain(), plain)) << what << ": " << cached_plain().size() << " vs " << plain.size();
        EXPECT_TRUE(same(cached_selection(), selection)) << what;
    }

    // The lines of every run, in run order.
    std::vector<Line> cached(std::shared_ptr<LineBlock> scene::OutlineCache::Run::*block) const {
        // The cache may spread the cases over several runs while the immediate outlines fill one
        // list, so the runs are joined before comparing. The member pointer picks the plain or the
        // selection block.
        std::vector<Line> all;
        for (const auto& run : cache.runs)
            all.insert(all.end(), ((run.*block)->lines).begin(), (run.*block)->lines.end());
        return all;
    }
    std::vector<Line> cached_plain() const { return cached(&scene::OutlineCache::Run::plain); }
    std::vector<Line> cached_selection() const { return cached(&scene::OutlineCache::Run::selection); }
};

TEST_F(Cache, HoldsWhatTheImmediateOutlinesGiveAndRemakesOnlyChangedCases) {
    expect_same_as_immediate("first");
    EXPECT_EQ(cache.cases_made, scene.placed.size());

    struct Step {
        const char* what;
        void (*edit)(case_::CaseScene&, view::ViewSettings&);
        std::size_t made;
    };
    // The edits add up, as the scene is not reset between steps: 12 cases become 13 with the
    // addition and 12 again after the deletion. Cached cases are matched by their place in the
    // list, which is why deleting the second remakes the 11 behind it.
    const Step steps[] = {
        {"nothing", [](case_::CaseScene&, view::ViewSettings&) {}, 0},
        {"a move", [](case_::CaseScene& s, view::ViewSettings&) { s.placed[3].position.x += 0.25f; }, 1},
        {"a turn",
         [](case_::CaseScene& s, view::ViewSettings&) {
             s.placed[4].rotation = glm::angleAxis(0.5f, glm::vec3(0, 0, 1));
         },
         1},
        {"a selection", [](case_::CaseScene& s, view::ViewSettings&) { s.placed[5].selected = true; }, 1},
        {"casters off", [](case_::CaseScene& s, view::ViewSettings&) { s.placed[0].casters = false; }, 1},
        {"another model", [](case_::CaseScene& s, view::ViewSettings&) { s.placed[7].model = case_::kSetCart; }, 1},
        {"a case added", [](case_::CaseScene& s, view::ViewSettings&) { s.placed.push_back(s.placed[2]); }, 1},
        {"a case deleted", [](case_::CaseScene& s, view::ViewSettings&) { s.placed.erase(s.placed.begin() + 1); },
         11},  // every later case moved up one place
        {"an open group",
         [](case_::CaseScene& s, view::ViewSettings&) {
             s.placed[2].group = 9;
             s.open_group = 9;
         },
         11},  // all but the case in the group are dimmed
        {"wireframe",
         [](case_::CaseScene& s, view::ViewSettings& v) {
             // Closing the group alone would undim 11 cases. Wireframe changes the remaining one
             // as well, hence 12.
             s.open_group.reset();
             v.wireframe = true;
         },
         12},
    };
    for (const Step& step : steps) {
        step.edit(scene, view);
        expect_same_as_immediate(step.what);
        EXPECT_EQ(cache.cases_made, step.made) << step.what;
    }
    // Plain boxes: every case but the trusses, already drawn as boxes.
    view.complex_models = false;
    expect_same_as_immediate("plain boxes");
    std::size_t trusses = 0;
    // Counted from the scene as it now stands, because the steps above have changed a model and
    // added and removed cases.
    for (const auto& c : scene.placed) trusses += c.model == case_::kTruss;
    EXPECT_EQ(cache.cases_made, scene.placed.size() - trusses);
    dark = false;
    expect_same_as_immediate("light theme");
}

TEST_F(Cache, AChangeThatKeepsTheNumberOfLinesIsAnInPlaceRewriteOfItsRange) {
    scene::update_outline_cache(cache, scene, view, dark);
    ASSERT_EQ(cache.runs.size(), 1u);
    // A plain pointer, kept to see whether the cache swaps the block for a new one. The cache
    // still owns it.
    const LineBlock* block = cache.runs[0].plain.get();
    const std::uint64_t version = block->version;

    scene.placed[6].position.y += 0.1f;
    scene::update_outline_cache(cache, scene, view, dark);
    EXPECT_EQ(cache.runs[0].plain.get(), block) << "the same block, changed in place";
    EXPECT_NE(block->version, version);
    // The base version says which earlier contents the dirty range applies to: a copy of that
    // version needs only the lines of case 6 replaced to be up to date.
    EXPECT_EQ(block->base_version, version);
    const auto& entry = cache.entries[6];
    EXPECT_EQ(block->dirty_first, entry.plain_first);
    EXPECT_EQ(block->dirty_count, entry.plain_count);
    expect_same_as_immediate("after the move");

    // A different number of lines (a flightcase's casters gone) rebuilds
    // the whole block.
    const std::uint64_t before = block->version;
    // The premise of this step: the case must be of a model whose casters add lines, or removing
    // them would not change the count.
    ASSERT_EQ(scene.placed[0].model, case_::kFlightcase);
    scene.placed[0].casters = false;
    scene::update_outline_cache(cache, scene, view, dark);
    EXPECT_NE(block->version, before);
    // Zero means there is no earlier version to patch. The later lines have shifted, so a dirty
    // range would not be enough.
    EXPECT_EQ(block->base_version, 0u);
    expect_same_as_immediate("after the casters");

    // Nothing changed: the version stays, so nothing is uploaded again.
    const std::uint64_t settled = block->version;
    scene::update_outline_cache(cache, scene, view, dark);
    EXPECT_EQ(block->version, settled);
}

// NaN is unequal even to itself, so the comparison with the cached record finds a change each
// time. The second update therefore makes 1 case, not 0, while the other 11 are reused.
TEST_F(Cache, ACaseWithANaNSizeIsMadeAnewEveryTime) {
    scene.placed[2].width = std::numeric_limits<float>::quiet_NaN();
    scene::update_outline_cache(cache, scene, view, dark);
    scene::update_outline_cache(cache, scene, view, dark);
    EXPECT_EQ(cache.cases_made, 1u);
}

TEST(CachedOutlineSystem, SubmitsBothBlocksAfterTheTruckLines) {
    engine::World world;
    auto& scene = world.insert_resource(test_scene::two_trucks());
    scene.placed = {test_scene::box(0.6f, 0.6f, 0.6f)};
    scene.placed[0].selected = true;
    world.insert_resource(view::ViewSettings{});
    auto& groups = world.insert_resource(engine::LineGroups{});
    scene::OutlineCache cache;
    scene::draw_trucks(world);
    // Kept as a number before the blocks are submitted. Groups are looked up afresh from here on,
    // since creating one may move the others.
    const std::size_t truck_lines = groups.group("default").lines.size();
    scene::draw_cached(world, cache);
    ASSERT_EQ(groups.group("default").blocks.size(), 1u);
    EXPECT_EQ(groups.group("default").blocks[0].after, truck_lines);
    EXPECT_EQ(groups.group("default").blocks[0].block, cache.runs[0].plain);
    ASSERT_EQ(groups.group(kSelectionOutline).blocks.size(), 1u);
    // The one selected case is a box, and its selection outline has a line for each of the 12
    // edges.
    EXPECT_EQ(groups.group(kSelectionOutline).blocks[0].block->lines.size(), 12u);
}

}  // namespace retained_lines_test
