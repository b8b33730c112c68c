// The mesh mirror: case entities follow the placed list by index, meshes are
// rebuilt only when their inputs change, tints follow their rules in order,
// truck surfaces follow their trucks' numbers, and wireframe mode writes only
// the visibilities that change.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "model/case_records.hpp"
#include "scene/case_draw_plan.hpp"
#include "scene/scene_mirror.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "support/scene_builders.hpp"

namespace scene_mirror_test {

using case_::CaseRecord;
using case_::CaseScene;
using engine::AlphaMode;
using engine::Entity;
using engine::Mesh;
using engine::StandardMaterial;
using engine::Transform;
using engine::Visibility;
using scene::CaseEntity;
using scene::GeometryKey;
using test_scene::box;

// Takes the record by value, so the caller's own record stays unchanged and whatever box() set,
// such as the size and position, carries over into the returned copy.
CaseRecord coloured(CaseRecord r, case_::CaseModel model, case_::CaseColour colour) {
    r.model = model;
    r.colour = colour;
    return r;
}

// The tolerance is absolute and very tight because some expected alphas are tiny: 0.0042 and
// 0.000504 must not pass for one another.
void expect_rgba_near(const glm::vec4& actual, const glm::vec4& expected, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << " component " << i;
}

// A world holding just what the mirror reads, stepped the way the
// post-update stage runs it.
struct Mirror : ::testing::Test {
    // The world must be declared before the three references below, because members are
    // initialised in declaration order and the references bind to resources inserted into it.
    // Tests edit the scene, view and move through them, and the next pass picks the edits up.
    engine::World world;
    CaseScene& scene = world.insert_resource(case_::default_scene());
    view::ViewSettings& view = world.insert_resource(view::ViewSettings{});
    snapped_move::SnappedMove& move = world.insert_resource(snapped_move::SnappedMove{});

    // The order matters. Moving cases are marked before sync_meshes chooses tints, so an existing
    // case changes tint in the same pass. Queued commands are applied last, so a test that needs a
    // new case fully settled, with its tint and visibility, runs two passes.
    void pass(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            scene::sync_surfaces(world);
            snapped_move::mark_moving_cases(world);
            scene::sync_meshes(world);
            scene::sync_wireframe(world);
            world.commands().apply();
        }
    }

    // Case entities by the index they show.
    std::map<std::uint64_t, Entity> cases() {
        // The map is ordered by index, so loops over it visit the cases in the order of
        // scene.placed. emplace refuses a second entity with the same index, and that refusal
        // fails the test.
        std::map<std::uint64_t, Entity> out;
        world.each<CaseEntity>([&](Entity e, const CaseEntity& c) {
            EXPECT_TRUE(out.emplace(c.index, e).second) << "two entities for case " << c.index;
        });
        return out;
    }
    // The address identifies a mesh only while something still owns it, since a freed address may
    // be used again. The entity must have a Mesh component, as the result of get is dereferenced
    // unchecked.
    const engine::MeshData* mesh_of(Entity e) { return world.get<Mesh>(e)->data.get(); }
    const StandardMaterial& material_of(Entity e) { return *world.get<StandardMaterial>(e); }
    // The order of the result is whatever the world's iteration gives, so callers sort it or
    // recognise a surface by its stored truck numbers.
    std::vector<Entity> surfaces() {
        std::vector<Entity> out;
        world.each<scene::TruckSurface>([&](Entity e, const scene::TruckSurface&) { out.push_back(e); });
        return out;
    }
};

// Entities are tied to positions in the list, not to particular cases. After the middle case goes,
// entity 1 has to take over everything of old case 2: key, mesh, place and colour.
TEST_F(Mirror, DeletingACaseFromTheMiddleShiftsTheLaterCasesOntoTheEarlierEntities) {
    scene.placed = {coloured(box(1, 1, 1, 0, 0, 0), case_::kTruss, case_::CaseColour::Red),
                    coloured(box(1.2f, 0.8f, 1, 0, 2, 0), case_::kSetCart, case_::CaseColour::Green),
                    coloured(box(1, 1, 1, 0, 4, 0), case_::kTruss, case_::CaseColour::Yellow)};
    pass(2);
    auto before = cases();
    ASSERT_EQ(before.size(), 3u);
    // Cases 0 and 2 are both trusses of 1 × 1 × 1, so mesh0 and mesh2 are one address, while the
    // set cart's mesh1 differs.
    const auto* mesh0 = mesh_of(before[0]);
    const auto* mesh1 = mesh_of(before[1]);
    const auto* mesh2 = mesh_of(before[2]);

    scene.placed.erase(scene.placed.begin() + 1);
    pass();
    auto after = cases();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_FALSE(world.alive(before[2])) << "the entity of the last index goes";
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);

    EXPECT_EQ(mesh_of(after[0]), mesh0) << "unchanged key, no rebuild";
    EXPECT_NE(mesh_of(after[1]), mesh1) << "set cart -> truss: rebuilt";
    EXPECT_EQ(mesh_of(after[1]), mesh2) << "the same model and size as the other trusses: their shared mesh";
    EXPECT_EQ(mesh0, mesh2);
    // One box has 6 faces of 2 triangles with 3 vertices each, which makes 36.
    EXPECT_EQ(mesh_of(after[1])->positions.size(), 36u);
    EXPECT_EQ(world.get<GeometryKey>(after[1])->model, case_::kTruss);
    EXPECT_EQ(world.get<Transform>(after[1])->translation, glm::vec3(0, 4, 0)) << "takes the old case 2's place";
    expect_rgba_near(material_of(after[1]).base_colour, glm::vec4(case_::colour_rgb(case_::CaseColour::Yellow), 1),
                     "takes its colour");
}

// Runs each edit on a flightcase and on a pre-rig, because the mesh address alone cannot reveal a
// rebuild for both. The entity must survive every edit, and its key and transform must match what
// the edited record gives.
TEST_F(Mirror, MeshesAreRebuiltOnlyWhenTheirKeyChanges) {
    struct Edit {
        const char* what;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*apply)(CaseRecord&);
        // True when the edited value is part of the geometry key. Placement, tipping, colour,
        // selection and group are not, so those edits must leave the mesh alone.
        bool rebuilt;
    };
    const Edit edits[] = {
        {"move", [](CaseRecord& r) { r.position += glm::vec3(0.5f, 0.25f, 0.1f); }, false},
        {"turn", [](CaseRecord& r) { r.rotation = test_scene::turn_z(1); }, false},
        {"tip", [](CaseRecord& r) { r.tipped = !r.tipped; }, false},
        {"colour", [](CaseRecord& r) { r.colour = case_::CaseColour::Orange; }, false},
        {"select and group", [](CaseRecord& r) { r.selected = true, r.group = 7; }, false},
        {"width", [](CaseRecord& r) { r.width += 0.001f; }, true},
        {"depth", [](CaseRecord& r) { r.depth += 0.001f; }, true},
        {"height", [](CaseRecord& r) { r.height += 0.001f; }, true},
        {"casters", [](CaseRecord& r) { r.casters = !r.casters; }, true},
        {"model", [](CaseRecord& r) { r.model = case_::kVideoDolly; }, true},
    };
    // Ten edits on two models give twenty runs.
    for (const auto& edit : edits) {
        for (case_::CaseModel model : {case_::kFlightcase, case_::kPreRig}) {
            scene.placed = {coloured(box(0.8f, 1.2f, 1.5f), model, case_::CaseColour::Blue)};
            pass(2);
            const Entity e = cases().at(0);
            const auto handle = world.get<Mesh>(e)->data;  // held, so its address stays unique
            edit.apply(scene.placed[0]);
            pass();
            const Entity now = cases().at(0);
            EXPECT_EQ(now, e) << edit.what;
            // Plain boxes all share the unit cube, so only their key shows a rebuild.
            const bool new_handle = edit.rebuilt && scene.placed[0].model != case_::kFlightcase;
            // The expected result uses the model after the edit. A wider flightcase keeps the same
            // handle because its size is not in the mesh, whereas the "model" edit turns the
            // flightcase into a video dolly and so must bring a new handle.
            EXPECT_EQ(world.get<Mesh>(now)->data != handle, new_handle) << edit.what << ", model " << model;
            // This is the check that catches a stale key on a flightcase, where the handle stays
            // the same either way.
            EXPECT_EQ(*world.get<GeometryKey>(now), scene::geometry_key(scene.placed[0])) << edit.what;
            EXPECT_EQ(*world.get<Transform>(now), scene::case_entity_transform(scene.placed[0])) << edit.what;
            // An empty list removes the entity, so the next run starts with a new one and inherits
            // nothing from this edit.
            scene.placed.clear();
            pass();
        }
    }
}

TEST_F(Mirror, ComplexModelsOffShowsEveryCaseAsOneFullBoxAndOnAgainRestoresTheModels) {
    // One case of every model is added in model order, so a case's index equals its model number.
    // The checks below rely on that.
    for (case_::CaseModel m = 0; m < case_::kModelCount; ++m)
        scene.placed.push_back(
            coloured(box(0.6f, 1.2f, 2.0f, 0, 2.0f * static_cast<float>(m)), m, case_::CaseColour::Grey));
    pass(2);
    std::vector<std::size_t> vertices;
    for (auto [i, e] : cases()) vertices.push_back(mesh_of(e)->positions.size());
    // Each box contributes 36 vertices, so the last three models are built of nine, eleven and ten
    // boxes.
    EXPECT_EQ(vertices, (std::vector<std::size_t>{36, 36, 9 * 36, 11 * 36, 10 * 36}));

    view.complex_models = false;
    pass();
    for (auto [i, e] : cases()) {
        // With complex models off the key itself names the truss, the plain full box, whatever
        // model the record holds. Switching the setting therefore changes the keys of the other
        // models, and that is what triggers their rebuild.
        EXPECT_EQ(world.get<GeometryKey>(e)->model, case_::kTruss) << i;
        EXPECT_EQ(mesh_of(e)->positions.size(), 36u) << i;
        EXPECT_EQ(world.get<Transform>(e)->scale, glm::vec3(1.0f)) << "a model mesh carries its own size, " << i;
    }
    // The addresses are noted after the switch, so that a further pass with nothing changed can be
    // shown to keep the same meshes.
    std::vector<const engine::MeshData*> boxes;
    for (auto [i, e] : cases()) boxes.push_back(mesh_of(e));
    pass();
    std::size_t k = 0;
    for (auto [i, e] : cases()) EXPECT_EQ(mesh_of(e), boxes[k++]) << "built once, " << i;

    view.complex_models = true;
    pass();
    // The records kept their models all along; only the keys had been replaced, so index and model
    // agree again.
    for (auto [i, e] : cases()) EXPECT_EQ(world.get<GeometryKey>(e)->model, i) << i;
    EXPECT_EQ(mesh_of(cases().at(3))->positions.size(), 11u * 36u);
}

// Cases 0 and 1 are alike. Cases 2, 3 and 4 each differ from them in just one input of the key:
// casters, height and model. A shared mesh would show that this input had been left out of the
// comparison.
TEST_F(Mirror, CasesOfOneModelAndSizeShareOneMeshUntilTheLastOneGoes) {
    scene.placed = {coloured(box(0.6f, 0.8f, 1.0f, 0, 0, 0), case_::kSetCart, case_::CaseColour::Red),
                    coloured(box(0.6f, 0.8f, 1.0f, 0, 2, 0), case_::kSetCart, case_::CaseColour::Green),
                    coloured(box(0.6f, 0.8f, 1.0f, 0, 4, 0), case_::kSetCart, case_::CaseColour::Blue),
                    coloured(box(0.6f, 0.8f, 1.1f, 0, 6, 0), case_::kSetCart, case_::CaseColour::Blue),
                    coloured(box(0.6f, 0.8f, 1.0f, 0, 8, 0), case_::kVideoDolly, case_::CaseColour::Blue)};
    scene.placed[2].casters = !scene.placed[2].casters;
    pass(2);
    auto e = cases();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(mesh_of(e[0]), mesh_of(e[1])) << "same model, size and casters";
    EXPECT_NE(mesh_of(e[0]), mesh_of(e[2])) << "casters differ";
    EXPECT_NE(mesh_of(e[0]), mesh_of(e[3])) << "height differs";
    EXPECT_NE(mesh_of(e[0]), mesh_of(e[4])) << "model differs";
    EXPECT_NE(mesh_of(e[2]), mesh_of(e[3]));

    // The shared mesh lives while one case shows it, and a later case of the
    // kind is given a fresh one once none does.
    std::weak_ptr<const engine::MeshData> shared = world.get<Mesh>(e[0])->data;
    // The count is stored now because the mesh it describes is gone by the time it is compared at
    // the end.
    const std::size_t vertices = mesh_of(e[0])->positions.size();
    // Old case 1 moves to index 0, and its key equals the one entity 0 already has, so the shared
    // mesh keeps an owner.
    scene.placed.erase(scene.placed.begin());
    pass();
    EXPECT_FALSE(shared.expired()) << "case 1 still shows it";
    // What remains is the case with the other caster setting, the taller one and the video dolly,
    // so no case matches the shared key any more.
    scene.placed.erase(scene.placed.begin());
    pass();
    // A weak pointer expires only when the last owning pointer is gone. The check therefore also
    // proves that whatever lets cases share meshes does not itself keep an unused one alive.
    EXPECT_TRUE(shared.expired());
    scene.placed.push_back(coloured(box(0.6f, 0.8f, 1.0f, 0, 10, 0), case_::kSetCart, case_::CaseColour::Red));
    pass();
    EXPECT_EQ(mesh_of(cases().at(3))->positions.size(), vertices);
}

// NaN is unequal to itself, so a stored key with a NaN width cannot equal the newly computed one,
// even though the record has not changed.
TEST_F(Mirror, ACaseWithANaNSizeIsRebuiltEveryPass) {
    scene.placed = {
        coloured(box(std::numeric_limits<float>::quiet_NaN(), 1, 1), case_::kTruss, case_::CaseColour::Blue)};
    pass(2);
    const Entity e = cases().at(0);
    // Owning the old mesh keeps its address occupied, so a rebuilt mesh cannot happen to get the
    // same one.
    const auto held = world.get<Mesh>(e)->data;
    pass();
    EXPECT_NE(world.get<Mesh>(e)->data, held);
}

// The rows fix this order: a case outside the focused truck is dimmed; otherwise a pre-rig is
// opaque; otherwise a case outside the open group fades to alpha 0.12; otherwise a moving case
// gets 0.45; what is left is opaque. Rows that meet several conditions at once pin down which rule
// comes first.
TEST(CaseTint, TheFirstRuleThatAppliesWins) {
    const glm::vec3 blue = case_::colour_rgb(case_::CaseColour::Blue);  // (0.40, 0.48, 0.58)
    const glm::vec4 opaque(blue, 1.0f);
    // Dimming multiplies the colour by 0.35 as well as lowering alpha: 0.40, 0.48 and 0.58 become
    // 0.14, 0.168 and 0.203. Fading for a group or a move changes alpha alone.
    const glm::vec4 dimmed(0.14f, 0.168f, 0.203f, 0.12f);
    struct Row {
        const char* what;
        bool focus;
        bool outside_truck;
        std::optional<std::uint64_t> open_group;
        std::optional<std::uint64_t> group;
        case_::CaseModel model;
        bool moving;
        glm::vec4 colour;
        AlphaMode mode;
    };
    const Row rows[] = {
        {"plain", false, false, {}, {}, case_::kFlightcase, false, opaque, AlphaMode::Opaque},
        {"outside a truck, focus off", false, true, {}, {}, case_::kFlightcase, false, opaque, AlphaMode::Opaque},
        {"inside the focused truck", true, false, {}, {}, case_::kFlightcase, false, opaque, AlphaMode::Opaque},
        {"outside the focused truck", true, true, {}, {}, case_::kFlightcase, false, dimmed, AlphaMode::Blend},
        {"dimming beats group and move", true, true, 3, 5, case_::kSetCart, true, dimmed, AlphaMode::Blend},
        {"pre-rig outside the focus is dimmed", true, true, {}, {}, case_::kPreRig, false, dimmed, AlphaMode::Blend},
        {"pre-rig moving", false, false, {}, {}, case_::kPreRig, true, opaque, AlphaMode::Opaque},
        {"pre-rig outside the group", false, false, 3, {}, case_::kPreRig, false, opaque, AlphaMode::Opaque},
        {"ungrouped outside the open group",
         false,
         false,
         3,
         {},
         case_::kTruss,
         false,
         {blue, 0.12f},
         AlphaMode::Blend},
        {"other group", false, false, 3, 4, case_::kTruss, false, {blue, 0.12f}, AlphaMode::Blend},
        {"moving outside the group", false, false, 3, 4, case_::kVideoDolly, true, {blue, 0.12f}, AlphaMode::Blend},
        {"moving inside the group", false, false, 3, 3, case_::kVideoDolly, true, {blue, 0.45f}, AlphaMode::Blend},
        {"in the open group", false, false, 3, 3, case_::kTruss, false, opaque, AlphaMode::Opaque},
        {"moving", false, false, {}, {}, case_::kFlightcase, true, {blue, 0.45f}, AlphaMode::Blend},
    };
    for (const auto& row : rows) {
        // A new scene for each row keeps the focus and group settings of one row out of the next.
        CaseScene scene = case_::default_scene();
        scene.truck_set.focus_truck = row.focus;
        scene.open_group = row.open_group;
        // The default truck is 2.472 m wide about x = 0, so its side lies at 1.236 m and a case at
        // x = 10 is well outside.
        CaseRecord r =
            coloured(box(0.6f, 0.6f, 0.6f, row.outside_truck ? 10.0f : 0.0f), row.model, case_::CaseColour::Blue);
        r.group = row.group;
        const scene::CaseTint tint = scene::case_tint(scene, r, row.moving);
        expect_rgba_near(tint.srgba, row.colour, row.what);
        EXPECT_EQ(tint.alpha_mode, row.mode) << row.what;
    }
}

// The new lead has no entity yet when the moving cases are marked, so it appears with its plain
// colour. Case 0 already has one and is tinted in the very same pass.
TEST_F(Mirror, ANewCaseStartsUntintedAndTheMovingSetIsTintedFromTheNextPass) {
    scene.placed = {coloured(box(1, 1, 1, 0, -3), case_::kTruss, case_::CaseColour::Red),
                    coloured(box(1, 1, 1, 0, 0), case_::kTruss, case_::CaseColour::Red)};
    pass(2);
    scene.placed.push_back(coloured(box(1, 1, 1, 0, 3), case_::kTruss, case_::CaseColour::Red));
    move.moving = snapped_move::MovingSet{};
    move.moving->lead = 2;
    // The follower's offset is its position relative to the lead: case 0 at y = −3 minus the lead
    // at y = 3 gives −6. The index 17 lies past the end of the three cases and must simply be
    // passed over.
    move.moving->followers = {{0, glm::vec3(0, -6, 0)}, {17, glm::vec3(0)}};  // 17: stale
    pass();
    auto c = cases();
    ASSERT_EQ(c.size(), 3u);
    const glm::vec3 red = case_::colour_rgb(case_::CaseColour::Red);
    expect_rgba_near(material_of(c[0]).base_colour, {red, 0.45f}, "another moving case");
    expect_rgba_near(material_of(c[1]).base_colour, {red, 1.0f}, "not moving");
    expect_rgba_near(material_of(c[2]).base_colour, {red, 1.0f}, "the new lead case, untinted this pass");
    EXPECT_EQ(material_of(c[2]).alpha_mode, AlphaMode::Opaque);
    EXPECT_TRUE(material_of(c[2]).unlit);
    EXPECT_TRUE(material_of(c[2]).cull_back_faces);
    pass();
    expect_rgba_near(material_of(c[2]).base_colour, {red, 0.45f}, "the lead case, a pass later");
    EXPECT_EQ(material_of(c[2]).alpha_mode, AlphaMode::Blend);

    // Ending the move must bring back both the colour's full alpha and the opaque mode, and a
    // single pass is enough since every case now has its entity.
    move = {};
    pass();
    for (auto [i, e] : cases()) EXPECT_EQ(material_of(e).alpha_mode, AlphaMode::Opaque) << i;
}

// A missing material may cost the case its tint but nothing else. The position and the model are
// both edited, so the transform update and the mesh rebuild are each put to the test.
TEST_F(Mirror, ACaseEntityWithoutMaterialKeepsItsTransformAndMesh) {
    scene.placed = {coloured(box(1, 1, 1), case_::kTruss, case_::CaseColour::Red)};
    pass(2);
    const Entity e = cases().at(0);
    world.remove<StandardMaterial>(e);
    scene.placed[0].position.x = 2.0f;
    scene.placed[0].model = case_::kSetCart;
    pass();
    // The incomplete entity is still the one for index 0; no second one is spawned beside it.
    EXPECT_EQ(cases().size(), 1u);
    EXPECT_EQ(world.get<Transform>(e)->translation.x, 2.0f);
    EXPECT_EQ(world.get<GeometryKey>(e)->model, case_::kSetCart);
}

// ---------------------------------------------------------------------------
// Truck surfaces

TEST_F(Mirror, TheDefaultTruckGetsAFloorSlabAndAnEndWall) {
    // One pass is enough here, because the surfaces are queued and the commands are applied before
    // the pass ends.
    pass();
    auto s = surfaces();
    ASSERT_EQ(s.size(), 2u);
    // Sorting by height puts the floor slab, just below zero, first and the wall, centred 1.468 m
    // up, second.
    std::sort(s.begin(), s.end(), [&](Entity a, Entity b) {
        return world.get<Transform>(a)->translation.z < world.get<Transform>(b)->translation.z;
    });
    // Measures the extent of the mesh's own vertices, leaving the transform out. The limits start
    // inverted, so the first vertex replaces both.
    const auto bounds = [&](Entity e) {
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (const auto& p : world.get<Mesh>(e)->data->positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
        return hi - lo;
    };
    const auto near = [](glm::vec3 a, glm::vec3 b) {
        return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(1e-5f)));
    };
    EXPECT_TRUE(near(bounds(s[0]), {2.472f, 13.58f, 0.002f}));
    // A slab 2 mm thick centred at −0.002 spans −0.003 to −0.001, so its top stays 1 mm under the
    // floor level on which cases stand.
    EXPECT_TRUE(near(world.get<Transform>(s[0])->translation, {0, 0, -0.002f}));
    EXPECT_TRUE(near(bounds(s[1]), {2.472f, 0.002f, 2.936f}));
    // Half the length of 13.58 is 6.79, and 2 mm more gives 6.792, which leaves a 1 mm gap between
    // the truck's end and the near side of the wall. The height is half of 2.936.
    EXPECT_TRUE(near(world.get<Transform>(s[1])->translation, {0, 6.792f, 1.468f}));
    // Both surfaces have to be visible from inside and outside the truck, hence double-sided and
    // without back-face culling.
    for (Entity e : s) {
        const auto& m = material_of(e);
        expect_rgba_near(m.base_colour, {0.48f, 0.72f, 0.82f, 0.035f}, "surface");
        EXPECT_EQ(m.alpha_mode, AlphaMode::Blend);
        EXPECT_TRUE(m.unlit);
        EXPECT_TRUE(m.double_sided);
        EXPECT_FALSE(m.cull_back_faces);
        EXPECT_EQ(*world.get<scene::TruckSurface>(e), scene::truck_surface(scene.truck_set.trucks[0]));
    }
}

TEST_F(Mirror, SurfacesFollowTheirTrucksNumbersExactly) {
    scene.truck_set.trucks.push_back(test_scene::truck(5.486f, 2.79f, 0, 2.5f, 8, 2.45f, "Truck 2"));
    pass();
    ASSERT_EQ(surfaces().size(), 4u);
    // Truck 1 stands at exactly x = 0 and truck 2 at 5.486, so an exact comparison is enough to
    // tell their surfaces apart.
    std::vector<Entity> first_truck;
    for (Entity e : surfaces())
        if (world.get<scene::TruckSurface>(e)->x == 0.0f) first_truck.push_back(e);

    // Near 8 a float can step by about 0.000001, so adding 0.0001 really changes the stored
    // length. A comparison with a tolerance could miss it.
    scene.truck_set.trucks[1].length += 0.0001f;  // any change at all
    pass();
    EXPECT_EQ(surfaces().size(), 4u) << "the old pair goes and a new one comes in the same pass";
    for (Entity e : first_truck) EXPECT_TRUE(world.alive(e)) << "the unchanged truck keeps its surfaces";
    // Every surface must match one of the present trucks, which rules out a leftover with the old
    // length that the count of four would not reveal.
    for (Entity e : surfaces())
        EXPECT_TRUE(*world.get<scene::TruckSurface>(e) == scene::truck_surface(scene.truck_set.trucks[0]) ||
                    *world.get<scene::TruckSurface>(e) == scene::truck_surface(scene.truck_set.trucks[1]));

    // The second pass makes sure that the duplicate does not add a pair later on either.
    scene.truck_set.trucks.push_back(scene.truck_set.trucks[0]);  // equal in all six numbers
    pass(2);
    EXPECT_EQ(surfaces().size(), 4u) << "identical trucks share one pair";

    // This removes truck 2 and the duplicate together. The shared pair must stay, because the
    // first truck still matches it.
    scene.truck_set.trucks.resize(1);
    pass();
    EXPECT_EQ(surfaces().size(), 2u);
    for (Entity e : first_truck) EXPECT_TRUE(world.alive(e));

    // The pair is replaced in each pass, but the old one goes as the new one comes, so the count
    // stays at two and surfaces do not pile up.
    scene.truck_set.trucks[0].z = std::numeric_limits<float>::quiet_NaN();
    pass();
    const auto nan_pair = surfaces();
    pass();
    for (Entity e : nan_pair) EXPECT_FALSE(world.alive(e)) << "a NaN truck matches nothing, not even itself";
    EXPECT_EQ(surfaces().size(), 2u);
}

// Truck 2 is the current one throughout. The trucks' numbers stay the same from row to row, so the
// colours have to be updated on surfaces that already exist.
TEST_F(Mirror, SurfaceColoursDimOutsideTheFocusedTruckAndFadeWhileAGroupIsOpen) {
    scene.truck_set.trucks.push_back(test_scene::truck(5.486f, 2.79f, 0, 2.5f, 8, 2.45f, "Truck 2"));
    struct Row {
        bool focus;
        bool group_open;
        glm::vec4 current;
        glm::vec4 other;
    };
    const glm::vec4 plain(0.48f, 0.72f, 0.82f, 0.035f);
    // A fade takes alpha from 0.035 to 0.035 × 0.12 = 0.0042. Being outside the focus does the
    // same and also scales the colour by 0.35, so 0.48 becomes 0.168. Both together multiply alpha
    // twice: 0.0042 × 0.12 = 0.000504.
    const Row rows[] = {
        {false, false, plain, plain},
        {false, true, {0.48f, 0.72f, 0.82f, 0.0042f}, {0.48f, 0.72f, 0.82f, 0.0042f}},
        {true, false, plain, {0.168f, 0.252f, 0.287f, 0.0042f}},
        {true, true, {0.48f, 0.72f, 0.82f, 0.0042f}, {0.168f, 0.252f, 0.287f, 0.000504f}},
    };
    for (const auto& row : rows) {
        scene.truck_set.focus_truck = row.focus;
        scene.open_group = row.group_open ? std::optional<std::uint64_t>(1) : std::nullopt;
        scene.truck_set.current_truck = 1;
        pass();
        for (Entity e : surfaces()) {
            const bool current = world.get<scene::TruckSurface>(e)->x != 0.0f;
            expect_rgba_near(material_of(e).base_colour, current ? row.current : row.other,
                             std::string(current ? "current" : "other") + (row.focus ? " focus" : "") +
                                 (row.group_open ? " group" : ""));
            EXPECT_EQ(material_of(e).alpha_mode, AlphaMode::Blend);
        }
    }
}

// ---------------------------------------------------------------------------
// Wireframe

TEST_F(Mirror, WireframeHidesEveryMeshEntityAndWritesOnlyWhatChanges) {
    scene.placed = {coloured(box(1, 1, 1), case_::kTruss, case_::CaseColour::Red),
                    coloured(box(1, 1, 1, 0, 2), case_::kFlightcase, case_::CaseColour::Red)};
    pass(2);
    // A mesh entity the mirror knows nothing of, as the load-bar mirror makes.
    const Entity bar = world.spawn();
    world.insert(bar, Mesh{std::make_shared<const engine::MeshData>(engine::box_mesh(glm::vec3(1)))});
    const Entity no_mesh = world.spawn();
    world.insert(no_mesh, Transform{});
    // Two cases, the default truck's floor and wall, and the bar. The entity with only a transform
    // is not counted.
    const std::size_t meshes = 2 + 2 + 1;

    // The return value is the number of visibilities written. The test gave the bar no Visibility
    // of its own, and even so there is nothing to write for it.
    EXPECT_EQ(scene::apply_wireframe(world, false), 0u) << "nothing to change";
    EXPECT_EQ(scene::apply_wireframe(world, true), meshes);
    world.each<Mesh>([&](Entity e, const Mesh&) { EXPECT_EQ(*world.get<Visibility>(e), Visibility::Hidden); });
    // An entity without a mesh must not be given a Visibility as a side effect.
    EXPECT_EQ(world.get<Visibility>(no_mesh), nullptr);
    EXPECT_EQ(scene::apply_wireframe(world, true), 0u);

    // Only the bar now differs from the wanted state, so just one write is expected.
    world.insert(bar, Visibility::Inherited);  // someone showed it again
    EXPECT_EQ(scene::apply_wireframe(world, true), 1u);
    EXPECT_EQ(scene::apply_wireframe(world, false), meshes);
    world.each<Mesh>([&](Entity e, const Mesh&) { EXPECT_EQ(*world.get<Visibility>(e), Visibility::Inherited); });
    EXPECT_EQ(scene::apply_wireframe(world, false), 0u);

    // From here the mode comes from the view settings through sync_wireframe. The added case gets
    // its entity when the first pass applies its commands, after the wireframe step has run, so
    // the second pass is the one sure to hide it.
    view.wireframe = true;
    scene.placed.push_back(coloured(box(1, 1, 1, 0, 4), case_::kTruss, case_::CaseColour::Red));
    pass(2);
    world.each<Mesh>([&](Entity e, const Mesh&) { EXPECT_EQ(*world.get<Visibility>(e), Visibility::Hidden); });
}

// ---------------------------------------------------------------------------
// In the assembled application

TEST(MirrorInTheApplication, EveryFrameFollowsTheDocument) {
    harness::Harness h;
    h.step();
    // The reference is kept across the steps, so the edits below go straight into the document
    // that the application's own schedule mirrors.
    auto& scene = h.res<CaseScene>();
    for (int i = 0; i < 4; ++i) scene.placed.push_back(box(0.6f, 0.6f, 0.6f, 0, static_cast<float>(i)));
    scene.truck_set.trucks.push_back(test_scene::truck(5.486f, 2.79f, 0, 2.5f, 8, 2.45f, "Truck 2"));
    h.step();
    EXPECT_EQ(h.world().count<CaseEntity>(), 4u);
    // Two different trucks with a floor and a wall each.
    EXPECT_EQ(h.world().count<scene::TruckSurface>(), 4u);

    // The deletion and the switch to wireframe fall in the same frame. No case is added, so one
    // step has to be enough for both.
    scene.placed.erase(scene.placed.begin() + 1);
    h.res<view::ViewSettings>().wireframe = true;
    h.step();
    EXPECT_EQ(h.world().count<CaseEntity>(), 3u);
    h.world().each<Mesh>([&](Entity e, const Mesh&) {
        const auto* v = h.world().get<Visibility>(e);
        // The pointer is tested first, so a mesh entity without a Visibility fails the check
        // instead of being read through null.
        EXPECT_TRUE(v && *v == Visibility::Hidden);
    });
}

}  // namespace scene_mirror_test
