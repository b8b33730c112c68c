// Adding and moving load bars: the bar move that follows the pointer from
// slot to slot, and the bar gizmo that drags a selected bar along the
// truck or from track to track. Neither writes history: the tool action
// takes a checkpoint before the move and the main UI pass commits after it,
// so a move is one undo entry and a cancelled one none.
#include "interaction/load_bar.hpp"

#include <algorithm>

#include <imgui.h>
#include <glm/geometric.hpp>

#include "engine/render.hpp"
#include "kit/status.hpp"
#include "model/case_geometry.hpp"
#include "model/case_support.hpp"
#include "scene/view.hpp"

namespace load_bar {

using case_::CaseScene;
using case_::LoadBar;
using case_::TruckRecord;

namespace {

bool key_pressed(const engine::InputFrame& input, engine::Key key) {
    return std::any_of(input.keys.begin(), input.keys.end(),
                       [key](const engine::KeyEvent& e) { return e.pressed && !e.consumed && e.key == key; });
}

bool any_modifier(const engine::Modifiers& m) { return m.alt || m.ctrl || m.shift || m.command; }

// The position of the bar's own truck whose projected ends or middle lie
// nearest to the pointer; the bar's own track is searched first so that it
// keeps ties.
std::optional<LoadBar> nearest_candidate(const CaseScene& scene, const LoadBar& bar,
                                         const view::ViewProjector& projector, glm::vec2 pointer) {
    const auto& trucks = scene.truck_set.trucks;
    const TruckRecord& t = trucks[bar.truck];
    std::vector<std::uint64_t> tracks;
    if (bar.track < kTrackCount) tracks.push_back(bar.track);
    for (std::uint64_t track = 0; track < kTrackCount; ++track)
        if (track != bar.track) tracks.push_back(track);

    const std::uint64_t top = highest_slot(t.length);
    const float xs[3] = {t.x - t.width / 2.0f, t.x, t.x + t.width / 2.0f};
    std::optional<LoadBar> best;
    float best_distance = 0.0f;
    for (const std::uint64_t track : tracks) {
        if (!bar_is_valid({bar.truck, track, 0}, trucks)) continue;
        const float z = t.z + track_height(track);
        for (std::uint64_t slot = 0; slot <= top; ++slot) {
            const LoadBar candidate{bar.truck, track, slot};
            const float y = slot_y(t, slot);
            for (const float x : xs) {
                const auto p = projector.project({x, y, z});
                if (!p) continue;
                const glm::vec2 d = *p - pointer;
                const float distance = glm::dot(d, d);
                if (!best || distance < best_distance - 0.01f) {
                    best = candidate;
                    best_distance = distance;
                }
            }
        }
    }
    return best;
}

void end_move(BarMove& move) {
    move.snapshot.reset();
    move.state = BarMoveState::Idle;
    move.in_progress = false;
    move.strands_case = false;
}

void move_frame(BarMove& move, engine::GuiState& gui, CaseScene& scene, const engine::OrthographicCamera* camera,
                const engine::GlobalTransform* transform, bool window_focused) {
    move.pointer_used = true;
    move.in_progress = true;
    const engine::InputFrame& input = gui.input;
    if (!window_focused || key_pressed(input, engine::Key::Escape) ||
        input.button(engine::MouseButton::Right).pressed) {
        if (move.snapshot) scene = std::move(*move.snapshot);
        end_move(move);
        return;
    }
    // The document lost the bar under the move (it cannot, short of a
    // reset from outside): nothing is left to move.
    if (move.bar >= scene.bars.size() || scene.bars[move.bar].truck >= scene.truck_set.trucks.size()) {
        end_move(move);
        return;
    }

    const std::optional<glm::vec2> pointer =
        input.pointer_inside ? std::optional<glm::vec2>(input.pointer) : std::nullopt;
    const bool moved = move.state == BarMoveState::Moving || (pointer && *pointer != move.last_pointer);
    if (!gui.wants_pointer && pointer && moved && camera && transform) {
        const view::ViewProjector projector(*camera, *transform);
        if (projector.has_target()) {
            LoadBar& bar = scene.bars[move.bar];
            if (const auto target = nearest_candidate(scene, bar, projector, *pointer))
                bar = resolve_bar_target(scene, bar, *target);
        }
    }
    // A pointer over a panel is not remembered: the toolkit may report it
    // there for one frame after a jump into the view, and the search must
    // still run once it is seen in the view.
    const bool seen = pointer && !gui.wants_pointer;
    move.state = seen ? BarMoveState::MovingWithPointer : BarMoveState::Moving;
    if (seen) move.last_pointer = *pointer;

    // A slot that takes a deck from under a case is blocked like an occupied
    // one: placed there, the bar would leave that case standing on nothing.
    move.strands_case =
        move.snapshot && case_support::case_stranded_by_bar_move(*move.snapshot, scene, move.bar).has_value();
    const bool placeable = bar_placeable(scene, scene.bars[move.bar], move.bar) && !move.strands_case;
    const bool click =
        !gui.wants_pointer && input.button(engine::MouseButton::Left).pressed && !any_modifier(input.modifiers);
    const bool asked =
        gui.pass != move.start_pass && !gui.wants_keyboard && (key_pressed(input, engine::Key::Enter) || click);
    if (asked && placeable) {
        end_move(move);
        return;
    }
    status::set_status_hint(gui, kMoveTitle, placeable ? kReadyMessage : kBlockedMessage, kMoveHint);
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
}

void gizmo_frame(BarMove& move, engine::GuiState& gui, CaseScene& scene, const engine::OrthographicCamera* camera,
                 const engine::GlobalTransform* transform, bool window_focused, translation::TranslationGizmo& gizmo) {
    // Since no move runs, in_progress from the last frame means the gizmo's
    // drag is this bar's (and not a case's).
    const bool bar_drag = move.in_progress && gizmo.busy();
    move.pointer_used = false;
    move.in_progress = false;
    const auto& trucks = scene.truck_set.trucks;
    const bool one_bar = scene.selected_bars.size() == 1 && !case_::any_case_selected(scene.placed);
    // A drag whose bar stopped being the selection is still run once, with
    // the proxy unselected, so that the gizmo puts the bar back.
    const bool lost = bar_drag && (!one_bar || scene.selected_bars.front() != move.bar);
    const std::uint64_t index = lost ? move.bar : (one_bar ? scene.selected_bars.front() : scene.bars.size());
    if (index >= scene.bars.size() || scene.bars[index].truck >= trucks.size()) {
        if (lost) gizmo.state = translation::DragState::Idle;
        return;
    }

    const LoadBar at_start = scene.bars[index];
    const TruckRecord& t = trucks[at_start.truck];
    case_::CaseRecord proxy = bar_proxy_record(t, at_start);
    proxy.selected = !lost;
    const glm::vec3 own = proxy.position;
    const translation::DragRule slot_by_slot = [&](const case_::CaseRecord&, glm::vec3 dragged) {
        const LoadBar target = bar_at_pointer(at_start.truck, dragged.y, dragged.z + kBeamThickness / 2.0f, trucks);
        const LoadBar result = resolve_bar_target(scene, at_start, target);
        if (bar_placeable(scene, result, index) && !case_support::case_stranded_by_bar(scene, index, result))
            return bar_proxy_record(t, result).position;
        return own;
    };
    const bool was_busy = gizmo.busy();
    translation::gizmo_frame(gizmo, gui, proxy, kBarAxes, slot_by_slot, camera, transform, window_focused);
    if (!was_busy && gizmo.busy()) move.bar = index;
    // Written back only when the gizmo moved the proxy, so that merely
    // selecting a bar never rewrites it.
    if (proxy.position != own)
        scene.bars[index] =
            bar_at_pointer(at_start.truck, proxy.position.y, proxy.position.z + kBeamThickness / 2.0f, trucks);
    move.in_progress = gizmo.busy();
    move.pointer_used = gizmo.active;
}

}  // namespace

bool add_load_bar(BarMove& move, CaseScene& scene, bool new_bar, std::uint64_t start_pass) {
    CaseScene snapshot = scene;
    std::uint64_t index = 0;
    if (new_bar) {
        const auto& set = scene.truck_set;
        if (set.current_truck >= set.trucks.size()) return false;
        const std::uint64_t truck = set.current_truck;
        const std::uint64_t top = highest_slot(set.trucks[truck].length);
        std::optional<LoadBar> found;
        for (std::uint64_t track = 0; track < kTrackCount && !found; ++track) {
            const std::vector<LoadBar> free = free_slots(scene, truck, track, 0, top);
            if (!free.empty()) found = free.front();
        }
        if (!found) return false;
        scene.bars.push_back(*found);
        index = scene.bars.size() - 1;
    } else {
        if (scene.selected_bars.size() != 1 || case_::any_case_selected(scene.placed)) return false;
        index = scene.selected_bars.front();
        if (index >= scene.bars.size()) return false;
    }
    for (auto& record : scene.placed) record.selected = false;
    scene.truck_set.selected_truck.reset();
    scene.selected_bars = {index};
    // A move already running is taken over as it stands: its snapshot goes.
    move = BarMove{};
    move.snapshot = std::move(snapshot);
    move.bar = index;
    move.start_pass = start_pass;
    move.state = BarMoveState::Moving;
    move.pointer_used = true;
    move.in_progress = true;
    return true;
}

LoadBar resolve_bar_target(const CaseScene& scene, const LoadBar& current, const LoadBar& target) {
    const LoadBar switched{current.truck, target.track, current.slot};
    if (bar_clear_of_cases(scene, switched, switched)) {
        LoadBar last = switched;
        while (last.slot != target.slot) {
            LoadBar next = last;
            next.slot = target.slot > last.slot ? last.slot + 1 : last.slot - 1;
            if (!bar_clear_of_cases(scene, last, next)) break;
            last = next;
        }
        return last;
    }
    if (bar_clear_of_cases(scene, target, target)) return target;
    return current;
}

case_::CaseRecord bar_proxy_record(const TruckRecord& truck, const LoadBar& bar) {
    case_::CaseRecord proxy;
    proxy.category = "Uncategorised";
    proxy.preset_name.reset();
    proxy.group.reset();
    proxy.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    proxy.model = case_::kFlightcase;
    proxy.colour = case_::CaseColour::Blue;
    proxy.tipped = false;
    proxy.start_tipped = true;
    proxy.casters = false;
    proxy.selected = true;
    proxy.width = truck.width;
    proxy.depth = kBarDepth;
    proxy.height = kBeamThickness;
    proxy.position = {truck.x, slot_y(truck, bar.slot), truck.z + track_height(bar.track) - kBeamThickness / 2.0f};
    return proxy;
}

void bar_move_frame(BarMove& move, engine::GuiState& gui, CaseScene& scene, const engine::OrthographicCamera* camera,
                    const engine::GlobalTransform* transform, bool window_focused,
                    translation::TranslationGizmo& gizmo) {
    if (move.moving()) {
        move_frame(move, gui, scene, camera, transform, window_focused);
    } else {
        gizmo_frame(move, gui, scene, camera, transform, window_focused, gizmo);
    }
}

}  // namespace load_bar
