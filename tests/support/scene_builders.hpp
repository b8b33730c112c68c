// Small builders for cases, trucks and scenes, shared by the geometry tests
// and benchmarks so that each test shows only the values it is about.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "model/case_geometry.hpp"
#include "model/case_records.hpp"

namespace test_scene {

// A quarter turn (or several) about Z, as the placement tools make them.
inline glm::quat turn_z(int quarters) {
    return glm::angleAxis(static_cast<float>(quarters) * 1.5707964f, glm::vec3(0.0f, 0.0f, 1.0f));
}

// An untipped case of the given size standing at (x, y, z).
inline case_::CaseRecord box(float w, float d, float h, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    case_::CaseRecord record;
    record.width = w;
    record.depth = d;
    record.height = h;
    record.tipped = false;
    record.position = {x, y, z};
    return record;
}

inline case_::CaseRecord grouped(case_::CaseRecord record, std::uint64_t group) {
    record.group = group;
    return record;
}

inline case_::TruckRecord truck(float x, float y, float z, float w, float l, float h, std::string name = "T") {
    case_::TruckRecord t;
    t.identity = name;
    t.name = std::move(name);
    t.x = x;
    t.y = y;
    t.z = z;
    t.width = w;
    t.length = l;
    t.height = h;
    return t;
}

// The empty document with a second 2.5 x 8 x 2.45 truck standing off to the
// right (where the row puts it), so that "inside truck 0" and "inside
// truck 1" are both easy to build.
inline case_::CaseScene two_trucks() {
    case_::CaseScene scene = case_::default_scene();
    scene.truck_set.trucks.push_back(truck(5.486f, 2.79f, 0.0f, 2.5f, 8.0f, 2.45f, "Truck 2"));
    return scene;
}

// Two Megacubes: the first at the origin, the second ("Truck 2") in its row
// slot along X but 9,990 m along Y, holding a lid 0.5 x 1 m on two bases
// 0.6 m square that it overlaps by 9 mm along Y each: ledges that carry it
// there, where a float step is a millimetre, and would not near the origin.
// Cases 1 and 2 are the bases, case 3 the lid.
inline case_::CaseScene bridge_on_ledges() {
    case_::CaseScene scene = case_::default_scene();
    const float x = 5.472f, y = 9990.0f, ledge = 0.009f;
    scene.truck_set.trucks.push_back(truck(x, y, 0.0f, 2.472f, 13.58f, 2.936f, "Truck 2"));
    scene.placed = {box(0.6f, 0.6f, 0.9f, x, y - 0.8f + ledge), box(0.6f, 0.6f, 0.9f, x, y + 0.8f - ledge),
                    box(0.5f, 1.0f, 0.3f, x, y, 0.0f)};
    const case_::CaseBox base = case_::case_box(scene.placed[0]);
    scene.placed[2].position.z = base.centre.z + base.extents.z * 0.5f;
    return scene;
}

// A ray straight down onto (x, y) from 10 m up.
inline case_::Ray down_at(float x, float y) { return {{x, y, 10.0f}, {0.0f, 0.0f, -1.0f}}; }

}  // namespace test_scene
