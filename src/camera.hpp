// The orthographic CAD camera: orbit, pan, zoom, presets and framing.
#pragma once

#include "engine/app.hpp"

namespace camera {

// The component of the single camera entity.
struct CadCamera {
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// Adds the camera's systems; keeps a ViewSettings already present.
struct CameraPlugin {
    void build(engine::App& app) const;
};

void setup(engine::World& world);
void control_camera(engine::World& world);
void apply_view_request(engine::World& world);
void animate_camera(engine::World& world);

}  // namespace camera
