// The CAD camera.
#include "camera.hpp"

#include "engine/render.hpp"
#include "view.hpp"

namespace camera {

// Wires the camera into the app: a start-up system spawns its entity, and a chain of three systems
// gets a place in PostUpdate. That place is after the UI output and before transform propagation,
// so a Transform changed there reaches GlobalTransform in the same frame.
void CameraPlugin::build(engine::App& app) const {
    app.init_resource<view::ViewSettings>();
    app.add_system(engine::Stage::Startup, "camera::setup", setup);
    app.add_chain(engine::Stage::PostUpdate,
                  {{"camera::control_camera", control_camera},
                   {"camera::apply_view_request", apply_view_request},
                   {"camera::animate_camera", animate_camera}},
                  engine::SystemOrder{}.run_after(engine::kUiOutput).run_before(engine::kPropagateTransforms));
}

// Each call spawns another camera entity, so it must run once.
void setup(engine::World& world) {
    auto e = world.spawn();
    world.insert(e, CadCamera{});
    world.insert(e, engine::Transform{});
    world.insert(e, engine::GlobalTransform{});
    world.insert(e, engine::OrthographicCamera{});
}

void control_camera(engine::World&) {}
void apply_view_request(engine::World&) {}
void animate_camera(engine::World&) {}

}  // namespace camera
