// Load bars on e-track rails: the move state, the mesh mirror and outlines,
// and the bar's property controls. The rail geometry itself (slots, tracks,
// bar shapes, decks, support, clearance, picking) is in load_bar_rules.hpp,
// which code that only asks about the rails includes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "engine/world.hpp"
#include "interaction/translation.hpp"
#include "model/case_records.hpp"
#include "model/load_bar_rules.hpp"

namespace load_bar {

enum class BarMoveState : std::uint32_t {
    Moving = 0,             // no pointer position remembered yet
    MovingWithPointer = 1,  // last_pointer holds the previous frame's pointer
    Idle = 2,
};

// A load-bar move: the bar follows the pointer from slot to slot until a
// click or Enter places it; Escape, a secondary press or losing the window's
// focus puts the whole document back as it was.
struct BarMove {
    std::optional<case_::CaseScene> snapshot;  // the document before the move; present while it runs
    std::uint64_t bar = 0;                     // index into CaseScene::bars of the moved or dragged bar
    std::uint64_t start_pass = 0;              // UI pass of the start: its click or Enter never places
    BarMoveState state = BarMoveState::Idle;
    glm::vec2 last_pointer{0.0f};  // UI points, seen by the previous frame of the move
    bool pointer_used = false;     // the move or the bar gizmo took the pointer this frame
    bool in_progress = false;      // a move or bar-gizmo drag is under way
    bool strands_case = false;     // where the moved bar is now, it would take a deck from under a case

    bool moving() const { return state != BarMoveState::Idle; }
};

// ---- adding and moving (load_bar_move.cpp)

inline constexpr const char* kMoveTitle = "Load bar";
inline constexpr const char* kReadyMessage = "Ready to place";
inline constexpr const char* kBlockedMessage = "Slot blocked";
inline constexpr const char* kMoveHint = "Move to an e-track slot | Click/Enter: place | Escape: cancel";
inline constexpr std::size_t kBarAxes[] = {1, 2};  // along the truck, and up and down

// Begins a bar move: `new_bar` adds a bar in the first free slot of the
// current truck (tracks 0 to 3 in turn) and moves it; otherwise the single
// selected bar is moved, when no placed case is selected. The caller takes
// the history checkpoint before. Returns whether a move began.
bool add_load_bar(BarMove& move, case_::CaseScene& scene, bool new_bar, std::uint64_t start_pass);

// Where a bar at `current` ends up when asked to go to `target`: it changes
// track at its present slot when that is clear and slides towards the
// target slot until a case is in the way; otherwise it jumps to a clear
// target, or stays.
case_::LoadBar resolve_bar_target(const case_::CaseScene& scene, const case_::LoadBar& current,
                                  const case_::LoadBar& target);

// The selected bar dressed as a case record whose box is the bar's beam.
case_::CaseRecord bar_proxy_record(const case_::TruckRecord& truck, const case_::LoadBar& bar);

// One frame of the running bar move, or of the bar gizmo when no move runs
// and exactly one bar (and no case) is selected.
void bar_move_frame(BarMove& move, engine::GuiState& gui, case_::CaseScene& scene,
                    const engine::OrthographicCamera* camera, const engine::GlobalTransform* transform,
                    bool window_focused, translation::TranslationGizmo& gizmo);

// ---- mirror and line drawing

// The index into CaseScene::bars of the bar an entity shows.
struct BarEntity {
    std::uint64_t index = 0;
};

struct BarAssets {
    engine::MeshHandle mesh;
    engine::StandardMaterial material;
    engine::StandardMaterial dimmed_material;
};

inline constexpr glm::vec3 kBarColour{0.0627451f, 0.1882353f, 0.5294118f};
inline constexpr glm::vec3 kOutlineColour{0.235294f, 0.392157f, 0.764706f};
inline constexpr glm::vec3 kEndBlockColour{0.470588f, 0.588235f, 0.764706f};
inline constexpr glm::vec3 kPlaceableColour{1.0f, 0.862745f, 0.156863f};
inline constexpr glm::vec3 kBlockedColour{1.0f, 0.313726f, 0.313726f};
inline constexpr glm::vec4 kDeckGridColour{0.45f, 0.75f, 0.95f, 0.18f};
inline constexpr glm::vec3 kOwnTrackColour{0.431373f, 0.823529f, 0.882353f};
inline constexpr glm::vec3 kOtherTrackColour{0.411765f, 0.490196f, 0.568627f};
inline constexpr glm::vec3 kSlotMarkerColour{0.313726f, 0.941176f, 0.921569f};
inline constexpr float kGroupOpenAlpha = 0.12f;

BarAssets make_assets();
engine::Transform bar_transform(const case_::TruckRecord& truck, const case_::LoadBar& bar);

// Lines of one frame: `plain` for the default group, `selection` for the
// selection outline group.
struct BarLines {
    std::vector<engine::Line> plain;
    std::vector<engine::Line> selection;
};
// `moving_cases`: the placed cases of an active snapped move, or none when
// no case move is active. `stranding_bar`: a moved bar whose slot would take
// a deck from under a case, outlined as blocked though the slot is free.
BarLines bar_lines(const case_::CaseScene& scene, bool bar_move_active,
                   const std::optional<std::vector<std::uint64_t>>& moving_cases,
                   std::optional<std::uint64_t> stranding_bar = std::nullopt);

// Post-update systems.
void sync_meshes(engine::World& world);
void draw(engine::World& world);

// ---- properties

// The track row and the slot row of the selected bar; `enabled` false draws
// them dimmed and inert. An accepted move is written into scene.bars[index].
void bar_properties(bool enabled, case_::LoadBar bar, std::uint64_t index, case_::CaseScene& scene);
void bar_track_choices(const case_::LoadBar& bar, std::uint64_t index, case_::CaseScene& scene);
void bar_slot_buttons(const case_::LoadBar& bar, std::uint64_t index, case_::CaseScene& scene);

}  // namespace load_bar
