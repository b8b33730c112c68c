// Truck row layout, current truck, floor picking, clamping and the size
// editor. Everything but the editor is a plain function over the records.
#include "truck.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui.h>

#include "case_geometry.hpp"
#include "tutorial_anchor.hpp"
#include "units.hpp"

namespace truck {
namespace {

// Lays trucks out in a row along x, chooses a truck by ray, step or nearest point, and edits truck
// sizes. A truck's x and y are the centre of its floor and z is the floor height, so edges lie
// half a width or length away. Placed cases are matched to trucks by geometry, which is why a
// layout change needs the truck records from before it. The focus flag narrows the picking
// functions to the current truck.
bool within(float value, float target) { return std::fabs(value - target) <= kInPlaceTolerance; }

constexpr std::uint32_t kAnchorSizeCombo = 16;
constexpr std::uint32_t kAnchorSizeRow = 17;

}  // namespace

// Slots are computed first, then cases shift, then trucks move. The records in `before` must have
// the same order as the scene's trucks, because they are paired by index.
void arrange_trucks(case_::CaseScene& scene, const std::vector<case_::TruckRecord>& before) {
    auto& trucks = scene.truck_set.trucks;
    if (trucks.empty()) return;

    const case_::TruckRecord& first = trucks[0];
    // The first truck anchors the row: its left edge, its end wall at the high y side and its
    // floor are shared by the others.
    float left = first.x - first.width * 0.5f;
    const float end_wall = first.y + first.length * 0.5f;
    const float floor = first.z;

    std::vector<glm::vec3> targets(trucks.size());
    for (std::size_t i = 0; i < trucks.size(); ++i) {
        const case_::TruckRecord& t = trucks[i];
        glm::vec3 target(left + t.width * 0.5f, end_wall - t.length * 0.5f, floor);
        // The next slot starts past this truck's right edge plus the gap. With the first truck at
        // x 0 and 2.4 wide, left goes from -1.2 to 1.2 plus kRowGap.
        left += t.width + kRowGap;
        // Keep exact coordinates for a truck already in its slot, so that
        // re-arranging never nudges anything by float noise.
        if (within(t.x, target.x) && within(t.y, target.y) && within(t.z, target.z)) target = {t.x, t.y, t.z};
        targets[i] = target;
    }

    if (!scene.placed.empty() && !before.empty()) {
        // Both lists come from one scene; a longer `before` is never indexed
        // past the scene's trucks.
        const std::size_t count = std::min(before.size(), trucks.size());
        for (auto& record : scene.placed) {
            for (std::size_t k = 0; k < count; ++k) {
                if (!case_::case_in_truck(record, before[k])) continue;
                // The shift is the truck's own displacement, so the trucks must still hold their
                // old coordinates here.
                record.position += targets[k] - glm::vec3(trucks[k].x, trucks[k].y, trucks[k].z);
                // A case follows one truck at most, even if it tests inside two.
                break;
            }
        }
    }

    for (std::size_t i = 0; i < trucks.size(); ++i) {
        trucks[i].x = targets[i].x;
        trucks[i].y = targets[i].y;
        trucks[i].z = targets[i].z;
    }
}

void rearrange_all_trucks(case_::CaseScene& scene) {
    // Sizes are unchanged here, so a copy of the current records serves as `before`.
    const std::vector<case_::TruckRecord> before = scene.truck_set.trucks;
    arrange_trucks(scene, before);
}

bool case_in_focus_truck(const case_::TruckSet& set, const case_::CaseRecord& record) {
    if (!set.focus_truck) return true;
    // A stale index under focus matches no case.
    if (set.current_truck >= set.trucks.size()) return false;
    return case_::case_in_truck(record, set.trucks[set.current_truck]);
}

std::optional<std::uint64_t> pick_truck(const case_::TruckSet& set, const case_::Ray& ray) {
    std::optional<std::uint64_t> best;
    float best_distance = 0.0f;
    std::size_t first = 0;
    std::size_t last = set.trucks.size();
    if (set.focus_truck) {
        if (set.current_truck >= set.trucks.size()) return std::nullopt;
        first = set.current_truck;
        last = first + 1;
    }
    for (std::size_t i = first; i < last; ++i) {
        const case_::TruckRecord& t = set.trucks[i];
        // The slab hangs below the floor, so its top face is level with t.z.
        const glm::vec3 centre(t.x, t.y, t.z - kPickSlabThickness * 0.5f);
        const glm::vec3 size(t.width, t.length, kPickSlabThickness);
        const auto hit = case_::ray_box_hit(ray, centre, size);
        // The strict comparison keeps the earlier truck on equal distances.
        if (hit && (!best || *hit < best_distance)) {
            best = i;
            best_distance = *hit;
        }
    }
    return best;
}

std::uint64_t cycle_truck(case_::TruckSet& set, std::int64_t step) {
    const auto count = static_cast<std::int64_t>(set.trucks.size());
    if (count == 0) return set.current_truck;
    // The modulo brings a stale index back into range before stepping.
    const auto current = static_cast<std::int64_t>(set.current_truck % set.trucks.size());
    // The remainder of a negative number is negative in C++, so count is added before the last
    // modulo. With 3 trucks, current 0 and step -1 this gives -1, then 2. Reducing step first
    // keeps the sum from overflowing.
    const auto next = static_cast<std::uint64_t>(((current + step % count) % count + count) % count);
    set.current_truck = next;
    set.frame_request = next;
    // The selection follows only if a truck was already selected.
    if (set.selected_truck) set.selected_truck = next;
    return next;
}

std::uint64_t placement_truck(const case_::TruckSet& set, const glm::vec2& point) {
    if (set.focus_truck && set.current_truck < set.trucks.size()) return set.current_truck;
    std::uint64_t chosen = 0;
    float best = std::numeric_limits<float>::infinity();
    for (std::uint64_t i = 0; i < set.trucks.size(); ++i) {
        const case_::TruckRecord& t = set.trucks[i];
        // Distance to the rectangle's edge along x, zero inside: a point 2.0 from the centre of a
        // 2.4 wide truck gives 0.8.
        const float dx = std::max(std::fabs(point.x - t.x) - t.width * 0.5f, 0.0f);
        const float dy = std::max(std::fabs(point.y - t.y) - t.length * 0.5f, 0.0f);
        const float d = dx * dx + dy * dy;
        if (d < best) {
            chosen = i;
            best = d;
        }
    }
    // Index 0 also comes back for an empty list, so callers must check for trucks before indexing.
    return chosen;
}

glm::vec3 nearest_truck(const case_::TruckSet& set, const glm::vec3& position, const glm::vec2& footprint,
                        float height) {
    if (set.trucks.empty()) return position;
    // Without this check a stale focus index would fall through to the nearest of all trucks.
    if (set.focus_truck && set.current_truck >= set.trucks.size()) return position;
    const std::size_t chosen = placement_truck(set, {position.x, position.y});
    const case_::TruckRecord& t = set.trucks[chosen];
    // std::clamp needs its lower bound no higher than its upper one, so a box too large for the
    // truck is returned unmoved.
    if (!(footprint.x <= t.width && footprint.y <= t.length && height <= t.height)) return position;
    // The centre stays half a footprint from each wall. For a truck at x 0, 2.4 wide, and a
    // footprint of 0.8, x is held within -0.8 to 0.8.
    return {std::clamp(position.x, t.x - t.width * 0.5f + footprint.x * 0.5f, t.x + t.width * 0.5f - footprint.x * 0.5f),
            std::clamp(position.y, t.y - t.length * 0.5f + footprint.y * 0.5f, t.y + t.length * 0.5f - footprint.y * 0.5f),
            std::clamp(position.z, t.z, t.z + t.height - height)};
}

void truck_size_editor(std::uint64_t truck_index, const std::optional<case_::TruckPreset>& preset,
                       case_::TruckSize& size) {
    ImGui::PushID("truck_size");
    // The index keeps widget IDs distinct when editors for several trucks are shown.
    ImGui::PushID(static_cast<int>(truck_index));

    // The combo's rectangle is known before it is drawn; once its popup is
    // open the last item is the popup, not the combo.
    const ImVec2 combo_min = ImGui::GetCursorScreenPos();
    const float combo_width = 250.0f;
    const ImVec2 combo_max(combo_min.x + combo_width, combo_min.y + ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(combo_width);
    // Preset names are literals, so their views end in a terminating zero.
    if (ImGui::BeginCombo("##preset", preset ? preset->name.data() : "Custom")) {
        truck_preset_menu(size);
        ImGui::EndCombo();
    }
    tutorial::register_anchor(combo_min, combo_max, {kAnchorSizeCombo});

    // The third argument picks the field: 0 width, 1 length, 2 height.
    truck_size_row("Length", size, 1, kMinLength, kMaxLength);
    truck_size_row("Width", size, 0, kMinWidth, kMaxWidth);
    truck_size_row("Height", size, 2, kMinHeight, kMaxHeight);

    ImGui::PopID();
    ImGui::PopID();
}

void truck_preset_menu(case_::TruckSize& size) {
    for (const case_::TruckPreset& preset : case_::kTruckPresets) {
        if (ImGui::Selectable(preset.name.data(), size == preset.size)) size = preset.size;
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%.3f × %.3f × %.3f m (L × W × H)", static_cast<double>(preset.size.length),
                              static_cast<double>(preset.size.width), static_cast<double>(preset.size.height));
        }
    }
}

void truck_size_row(const char* label, case_::TruckSize& size, int component, float min, float max) {
    float* value = component == 0   ? &size.width
                   : component == 1 ? &size.length
                   : component == 2 ? &size.height
                                    : nullptr;
    // Leaving before PushID keeps the ID stack balanced for an unknown component.
    if (value == nullptr) return;
    ImGui::PushID(label);
    // The group turns label and field into one item, so the rectangle read after EndGroup covers
    // the whole row.
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    // A tiny negative width stretches the field to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    units::length_drag_value("##value", *value, min, max);
    ImGui::EndGroup();
    tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {kAnchorSizeRow});
    ImGui::PopID();
}

}  // namespace truck
