// The application runtime: resources, entities, deferred commands, messages
// and the ordering of systems.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/app.hpp"
#include "engine/render.hpp"

namespace engine_test {

using engine::App;
using engine::Stage;
using engine::SystemOrder;
using engine::World;

// Resources are keyed by type, one of each. The double and the missing float show that lookup goes
// by the exact type, with no conversion between the two.
TEST(World, ResourcesKeepInsertionOrderAndInitKeepsExisting) {
    World w;
    w.insert_resource(1);
    w.insert_resource(std::string("a"));
    w.init_resource<int>();  // already there: keeps 1
    w.insert_resource(2.5);
    EXPECT_EQ(w.resource<int>(), 1);
    // Three types went in, so init_resource<int> added no second entry for int. A
    // default-constructed int would also have made the value above 0 instead of 1.
    ASSERT_EQ(w.resource_order().size(), 3u);
    EXPECT_EQ(w.resource_order()[0], std::type_index(typeid(int)));
    EXPECT_EQ(w.resource_order()[1], std::type_index(typeid(std::string)));
    EXPECT_EQ(w.resource_order()[2], std::type_index(typeid(double)));
    EXPECT_EQ(w.try_resource<float>(), nullptr);
}

TEST(World, DespawnedEntityIsNotRevivedByItsReusedSlot) {
    World w;
    auto a = w.spawn();
    auto b = w.spawn();
    w.insert(a, 10);
    w.insert(b, 20);
    w.insert(b, 2.0f);
    w.despawn(a);
    auto c = w.spawn();  // takes a's slot with a new generation
    EXPECT_EQ(c.index, a.index);
    EXPECT_FALSE(w.alive(a));
    EXPECT_EQ(w.get<int>(a), nullptr);
    // The slot's former owner held 10; the new entity must start without it, or old components
    // would leak into whatever is spawned next.
    EXPECT_EQ(w.get<int>(c), nullptr);
    EXPECT_EQ(*w.get<int>(b), 20);

    std::vector<int> seen;
    // Only entities holding both types are visited: b has an int and a float, while c has neither.
    w.each<int, float>([&](engine::Entity, int& i, float&) { seen.push_back(i); });
    EXPECT_EQ(seen, std::vector<int>{20});
    EXPECT_EQ(w.entity_count(), 2u);
}

TEST(World, CommandsApplyLater) {
    World w;
    auto e = w.spawn();
    w.commands().insert(e, 5);
    // The spawn happens at once and only the despawn is queued, so two entities exist until
    // apply() brings the count down to 1.
    w.commands().despawn(w.spawn());
    EXPECT_EQ(w.get<int>(e), nullptr);
    w.commands().apply();
    EXPECT_EQ(*w.get<int>(e), 5);
    EXPECT_EQ(w.entity_count(), 1u);
}

struct Ping {
    int n;
};

TEST(Messages, EachReaderSeesEveryMessageOnceAndOldOnesAgeOut) {
    World w;
    // Each reader keeps its own position, so what r1 has read is still unread for r2.
    engine::MessageReader<Ping> r1, r2;
    w.send(Ping{1});
    std::vector<int> got1;
    r1.read(w.messages<Ping>(), [&](const Ping& p) { got1.push_back(p.n); });
    w.end_frame();
    w.send(Ping{2});
    r1.read(w.messages<Ping>(), [&](const Ping& p) { got1.push_back(p.n); });
    EXPECT_EQ(got1, (std::vector<int>{1, 2}));

    // A reader that runs before the sender in the next frame still sees it.
    std::vector<int> got2;
    // Ping 1 has been through one end_frame and Ping 2 through none; both must still be readable.
    r2.read(w.messages<Ping>(), [&](const Ping& p) { got2.push_back(p.n); });
    EXPECT_EQ(got2, (std::vector<int>{1, 2}));

    // By now Ping 2 has passed two end_frame calls and Ping 1 three, so even a reader that never
    // read anything finds nothing.
    w.end_frame();
    w.end_frame();
    engine::MessageReader<Ping> late;
    EXPECT_FALSE(late.any(w.messages<Ping>()));
}

TEST(Schedule, ConstraintsChainsAndRegistrationOrder) {
    App app;
    std::vector<std::string> ran;
    // The name is captured by value because the parameter refers to a temporary that is gone by
    // the time the system runs.
    auto rec = [&](const std::string& n) { return [&ran, n](World&) { ran.push_back(n); }; };
    // "b" is named before it is registered, so constraints can't be resolved at the moment of
    // adding.
    app.add_system(Stage::UiPass, "late", rec("late"), SystemOrder{}.run_after("b"));
    app.add_chain(Stage::UiPass, {{"a", rec("a")}, {"b", rec("b")}, {"c", rec("c")}});
    app.add_system(Stage::UiPass, "first", rec("first"), SystemOrder{}.run_before("a"));
    app.add_system(Stage::Startup, "once", rec("once"));

    // Only "first" is free at the start, then a and b follow. After b both "late" and "c" are
    // free, and "late" wins because it was registered earlier.
    EXPECT_EQ(app.system_order(Stage::UiPass), (std::vector<std::string>{"first", "a", "b", "late", "c"}));
    app.step();
    app.step();
    EXPECT_EQ(ran, (std::vector<std::string>{"once", "first", "a", "b", "late", "c", "first", "a", "b", "late", "c"}));
}

TEST(Schedule, RuntimeMarkersOrderPostUpdate) {
    App app;
    app.add_system(
        Stage::PostUpdate, "grid", [](World&) {},
        SystemOrder{}.run_after(engine::kCameraUpdate).run_after(engine::kPropagateTransforms));
    app.add_system(
        Stage::PostUpdate, "mirror", [](World&) {},
        SystemOrder{}.run_after(engine::kUiOutput).run_before(engine::kPropagateTransforms));
    auto order = app.system_order(Stage::PostUpdate);
    // An absent name gives order.size(), a position behind every present one.
    auto pos = [&](std::string_view n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    EXPECT_LT(pos(engine::kUiOutput), pos("mirror"));
    EXPECT_LT(pos("mirror"), pos(engine::kPropagateTransforms));
    EXPECT_LT(pos(engine::kCameraUpdate), pos("grid"));
}

TEST(Schedule, ARefusalInTheSameFrameKeepsTheRunGoingUntilTheNextExit) {
    App app;
    int exits = 0;
    bool refuse = true;
    app.add_system(Stage::UiPass, "quit", [&](World& w) {
        // The first step sends an exit that "refuse" cancels later in the same frame, so it
        // returns true. The second sends another exit, nothing refuses it, and the step returns
        // false.
        if (exits < 2) w.send(engine::AppExit{});
        ++exits;
    });
    app.add_system(Stage::Last, "refuse", [&](World& w) {
        if (refuse) w.send(engine::AppExitRefused{});
        refuse = false;
    });
    EXPECT_TRUE(app.step());
    EXPECT_FALSE(app.exit_requested());
    EXPECT_FALSE(app.step());
}

TEST(Schedule, ExitMessageEndsTheRunAfterTheLastStage) {
    App app;
    int last_runs = 0;
    app.add_system(Stage::UiPass, "quit", [](World& w) { w.send(engine::AppExit{}); });
    app.add_system(Stage::Last, "last", [&](World&) { last_runs++; });
    EXPECT_FALSE(app.step());
    // The exit was sent in an earlier stage, yet Last still ran: a request doesn't cut its frame
    // short.
    EXPECT_EQ(last_runs, 1);
}

TEST(Schedule, CycleIsABrokenInvariant) {
    App app;
    app.add_system(
        Stage::UiPass, "x", [](World&) {}, SystemOrder{}.run_after("y"));
    app.add_system(
        Stage::UiPass, "y", [](World&) {}, SystemOrder{}.run_after("x"));
    // Adding the systems succeeds; the cycle is found when the order is worked out. EXPECT_DEATH
    // runs the step in a child process, so the abort doesn't end the test run.
    EXPECT_DEATH(app.step(), "cycle in system ordering");
}

// A misspelt name in an ordering constraint stops assembly instead of
// silently dropping the order; a system of another stage is only ignored.
TEST(Schedule, AnUnknownSystemNameInAConstraintIsABrokenInvariant) {
    const auto assemble = [](SystemOrder order) {
        App app;
        app.add_system(Stage::Last, "elsewhere", [](World&) {});
        app.add_system(
            Stage::UiPass, "x", [](World&) {}, std::move(order));
        app.add_system(Stage::UiPass, "y", [](World&) {});
        return app.system_order(Stage::UiPass);
    };
    // The expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(assemble(SystemOrder{}.run_after("yy")), "unknown system: yy \\(by x\\)");
    EXPECT_DEATH(assemble(SystemOrder{}.run_before("nowhere")), "unknown system: nowhere");
    // With the constraint ignored, registration order remains: x, y. The next case reverses it,
    // which shows that a name in the same stage does count.
    EXPECT_EQ(assemble(SystemOrder{}.run_after("elsewhere")), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(assemble(SystemOrder{}.run_after("y")), (std::vector<std::string>{"y", "x"}));
}

TEST(Camera, ProjectsTheViewCentreToTheViewportCentre) {
    World w;
    w.insert_resource(engine::Window{});
    auto e = w.spawn();
    engine::OrthographicCamera cam;
    cam.vertical_extent = 10.0f;
    w.insert(e, cam);
    engine::update_cameras(w);
    // Read back from the world, since update_cameras works on the stored component and not on the
    // local cam.
    auto* c = w.get<engine::OrthographicCamera>(e);
    auto p = c->world_to_viewport(glm::mat4(1.0f), glm::vec3(0.0f));
    ASSERT_TRUE(p);
    // 640, 400 is the middle of a 1280 by 800 viewport, so this depends on the default Window's
    // size.
    EXPECT_FLOAT_EQ(p->x, 640.0f);
    EXPECT_FLOAT_EQ(p->y, 400.0f);
    // With an extent of 10, a point 5 above the centre lies on the top edge: 400 - 5 * (800 / 10)
    // = 0. World y points up while viewport y points down.
    auto top = c->world_to_viewport(glm::mat4(1.0f), glm::vec3(0.0f, 5.0f, 0.0f));
    EXPECT_NEAR(top->y, 0.0f, 1e-3);
}

}  // namespace engine_test
