// Load bars on e-track rails: the rail geometry every other module asks
// about (slots, tracks, bar shapes, decks, support, clearance, picking), the
// move state, the mesh mirror and outlines, and the bar's property controls.
//
// This is the only place that knows the e-track numbers; callers use the
// functions below rather than their own constants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "case_geometry.hpp"
#include "case_records.hpp"
#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "engine/world.hpp"
#include "translation.hpp"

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
    glm::vec2 last_pointer{0.0f};              // UI points, seen by the previous frame of the move
    bool pointer_used = false;                 // the move or the bar gizmo took the pointer this frame
    bool in_progress = false;                  // a move or bar-gizmo drag is under way

    bool moving() const { return state != BarMoveState::Idle; }
};

// ---- e-track geometry (metres, single precision)

inline constexpr float kSlotPitch = 0.0508f;
inline constexpr float kFirstSlotOffset = 0.0508f;  // slot 0 from the door (-Y) end
inline constexpr float kEndAllowance = 0.1016f;     // taken off the length when counting slots
inline constexpr std::size_t kTrackCount = 4;
inline constexpr std::array<float, kTrackCount> kTrackHeights{0.3f, 0.8f, 1.5f, 2.2f};
inline constexpr float kBarDepth = 0.05f;        // along Y
inline constexpr float kBeamThickness = 0.1f;    // along Z
inline constexpr float kDeckLift = 0.05f;        // standing level above the track height
inline constexpr float kTolerance = 0.0001f;

struct BarBox {
    glm::vec3 centre{0.0f};
    glm::vec3 size{0.0f};  // full sizes along X, Y, Z
    bool operator==(const BarBox&) const = default;
};

// The free standing area of one deck, flat at the deck level.
struct BarDeck {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float min_z = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    float max_z = 0.0f;
    bool operator==(const BarDeck&) const = default;
};

// Centre y of a slot.
float slot_y(const case_::TruckRecord& truck, std::uint64_t slot);
// The last slot of a truck of this length (0 for a truck too short for one).
std::uint64_t highest_slot(float length);
// Height of a track above the floor; tracks beyond the last one count as the last.
float track_height(std::uint64_t track);
// Whether a beam on this track fits under the roof.
bool track_usable(const case_::TruckRecord& truck, std::uint64_t track);
// World z that cases on a deck of this track stand at.
float deck_level(const case_::TruckRecord& truck, std::uint64_t track);

// The 0.1 m beam, whatever the other bars are: what picking, validity,
// clearance and the meshes use.
BarBox beam_box(const case_::TruckRecord& truck, const case_::LoadBar& bar);
// Whether another bar on the same truck and track, at another slot, makes
// this bar part of a deck.
bool is_deck_bar(const case_::CaseScene& scene, const case_::LoadBar& bar);
// The obstacle shape: the beam for a deck bar, a full-height barrier otherwise.
BarBox bar_box(const case_::CaseScene& scene, const case_::LoadBar& bar);

// Existing truck, track 0..3, slot within range and beam inside the truck.
// Any bad index yields false.
bool bar_is_valid(const case_::LoadBar& bar, const std::vector<case_::TruckRecord>& trucks);
// The bar position designated by a pointer point on the drag plane; the
// truck index must exist.
case_::LoadBar bar_at_pointer(std::uint64_t truck, float pointer_y, float pointer_z,
                              const std::vector<case_::TruckRecord>& trucks);
// Whether the beam swept from `from` to `to` crosses no placed case.
bool bar_clear_of_cases(const case_::CaseScene& scene, const case_::LoadBar& from, const case_::LoadBar& to);
// Valid, unoccupied and clear positions on one track, ascending by slot.
std::vector<case_::LoadBar> free_slots(const case_::CaseScene& scene, std::uint64_t truck, std::uint64_t track,
                                       std::uint64_t first_slot, std::uint64_t last_slot);
// Whether a bar could stand at `candidate` in place of the bar at `index`
// (none: a new bar): valid, no other bar at that slot, clear of cases.
bool bar_placeable(const case_::CaseScene& scene, const case_::LoadBar& candidate, std::optional<std::uint64_t> index);
// The largest free rectangle of each deck, by truck then track; the
// excluded placed cases never block a deck.
std::vector<BarDeck> deck_surfaces(const case_::CaseScene& scene, const std::vector<std::uint64_t>& excluded);
// Whether a footprint standing on the deck rests on at least two distinct bars.
bool supported_by_bars(const BarDeck& deck, const case_::CaseScene& scene, float centre_x, float centre_y,
                       float bottom_z, float width, float depth);
// Whether the placed case stands on a deck, carried by two of its bars.
bool case_rests_on_bars(const case_::CaseScene& scene, std::uint64_t case_index);
// The bar a pointer ray designates, unless a case is hit in front of it.
std::optional<std::uint64_t> pick_bar(const case_::CaseScene& scene, const case_::Ray& ray);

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
// no case move is active.
BarLines bar_lines(const case_::CaseScene& scene, bool bar_move_active,
                   const std::optional<std::vector<std::uint64_t>>& moving_cases);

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
