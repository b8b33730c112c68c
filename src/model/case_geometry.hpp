// Geometry of cases in the world (case_geometry.cpp): orientations,
// footprints, boxes, mesh transforms, ray hits, and the picking and selection
// rules built on them. Metres, Z up; every turn is a multiple of 90 degrees,
// so a case's world box is exact.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "model/case_records.hpp"

namespace case_ {

// Slack of the containment, overlap, touching and support tests.
inline constexpr float kContainmentTolerance = 0.0001f;

// The fixed -90 degree turn about X that stands a tipped case on its end.
inline const glm::quat kTipTurn{0.70710677f, -0.70710677f, 0.0f, 0.0f};

// A pointer ray; `direction` has unit length, distances along it are metres.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
};

// An axis-aligned box in the world.
struct CaseBox {
    glm::vec3 centre{0.0f};
    glm::vec3 extents{0.0f};  // full sizes along X, Y, Z
};

// An axis-aligned rectangle in the XY plane: a footprint, a top, a contact.
struct Rect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;

    bool operator==(const Rect&) const = default;
};

// What the mesh mirror applies to a case's mesh.
struct CaseTransform {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};
};

// rotation x tip when tipped (the tip acts first), else rotation.
glm::quat case_orientation(const CaseRecord& record);

// Whether two cases belong in one inventory or library row: the same kind of
// case standing the same way (case_orientation compared per component).
bool row_equal(const CaseRecord& a, const CaseRecord& b);

// World extents along X, Y, Z: always a permutation of the three sizes.
glm::vec3 case_footprint(const CaseRecord& record);

// Centre and extents of the case's world box (bottom at position.z).
CaseBox case_box(const CaseRecord& record);

// Whether `upper` stands on `lower`: its bottom at the top of `lower`, and
// their footprints sharing an area more than kContainmentTolerance wide on
// both axes. A case never carries itself.
bool case_carries(const CaseRecord& lower, const CaseRecord& upper);

// The room a flightcase on casters keeps under its body: min(h / 2, 0.14) m,
// none without casters. The casters do not change the world box.
inline constexpr float kMaxCasterLift = 0.14f;
float caster_lift(const CaseRecord& record);

// Whether the case box lies inside the truck's inner box, with
// kContainmentTolerance on every side. Any NaN fails the test.
bool case_in_truck(const CaseRecord& record, const TruckRecord& truck);

CaseTransform case_transform(const CaseRecord& record);

// Slab test of a ray against the box centre +- size / 2. Returns the hit
// distance (0 when the ray starts inside), or none on a miss.
std::optional<float> ray_box_hit(const Ray& ray, const glm::vec3& centre, const glm::vec3& size);

// Whether pointer tools may touch the case: a member of the open group when
// one is open, and inside the current truck in focus mode.
bool pickable(const CaseScene& scene, const CaseRecord& record);

// The nearest placed case hit by the ray, honouring the open group and the
// focus truck; on equal distances the lower index wins.
std::optional<std::uint64_t> pick_case(const CaseScene& scene, const Ray& ray);

bool any_case_selected(const std::vector<CaseRecord>& placed);
std::vector<std::uint64_t> selected_case_indices(const std::vector<CaseRecord>& placed);
std::optional<std::uint64_t> single_selected_case(const std::vector<CaseRecord>& placed);

// Exclusive selection of one placed case (a whole group when none is open);
// none, or a refused case, leaves nothing selected.
void select_case(CaseScene& scene, std::optional<std::uint64_t> index);

// Click on a load bar: exclusive, or a toggle with `additive`.
void toggle_bar_selection(CaseScene& scene, std::uint64_t bar, bool additive);

// A placed case as it goes back to the waiting list: out of its group and
// unselected, otherwise as it was.
CaseRecord returned_to_waiting(const CaseRecord& record);

// Removes the selected load bars and placed cases; in Pack mode the removed
// cases return to the waiting list.
void delete_selection(CaseScene& scene);

}  // namespace case_
