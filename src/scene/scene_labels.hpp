// Names painted into the 3D view through the GUI toolkit: every truck's name
// lying flat on the floor in front of its open end, and every placed case's
// name on the faces of the case that face the camera, hidden glyph triangle
// by glyph triangle where other cases stand in front of it.
//
// Both painters are called by the main UI at the end of a full pass. They
// only read the scene; the glyph meshes are built from the font atlas and
// projected with the camera into GUI points. The case names' meshes are kept
// until a case, the trucks' focus or the camera changes, and each text's
// layout for as long as the font stays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/gui.hpp"
#include "engine/render.hpp"
#include "engine/world.hpp"
#include "model/case_records.hpp"
#include "scene/view.hpp"

struct ImFont;

namespace view {
struct ViewSettings;
}  // namespace view

namespace scene {

inline constexpr float kNameFontSize = 48.0f;         // points, no wrapping
inline constexpr float kCaseNameWidthShare = 0.8f;    // of the face width
inline constexpr float kCaseNameHeightShare = 0.3f;   // of the face height
inline constexpr float kMaxCaseNameScale = 0.004f;    // metres per point
inline constexpr float kCaseNameLift = 0.001f;        // off the face
inline constexpr float kFacingThreshold = 0.01f;      // dot product a face must exceed
inline constexpr float kOcclusionRayOffset = 0.002f;  // towards the viewer
inline constexpr float kNameFade = 0.12f;
// The painter leaves out a case name whose text is less tall than this on
// screen (GUI points): too small to read. Nor does it paint one wholly
// outside the view's free area.
inline constexpr float kMinReadableNameHeight = 3.0f;
inline constexpr std::string_view kNoPresetName = "Custom case";

// 8-bit sRGB with straight alpha, as the GUI toolkit blends it.
struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba8&) const = default;
};

// The faded colour: each of its premultiplied channels × 0.12, rounded,
// handed back with straight alpha.
Rgba8 faded(Rgba8 colour);

// ---- text layout

struct TextVertex {
    glm::vec2 position{0.0f};  // points, from the row's origin, y down
    glm::vec2 uv{0.0f};        // on the font atlas, normalised
};

// One row of laid-out text: a glyph quad (four vertices, two triangles) per
// visible glyph.
struct TextRow {
    glm::vec2 origin{0.0f};  // of the row in the layout, points
    std::vector<TextVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
};

struct TextLayout {
    std::vector<TextRow> rows;  // one per line of the text
    float width = 0.0f;         // of the widest row, points
    float height = 0.0f;        // of all rows, points
};

// Lays the text out left-aligned in the font at `size` points, a row per
// line, without wrapping.
TextLayout layout_text(const ImFont& font, std::string_view text, float size = kNameFontSize);

// A painted mesh: GUI points, atlas coordinates and triangles.
struct NameMesh {
    std::vector<glm::vec2> positions;
    std::vector<glm::vec2> uvs;
    std::vector<std::uint32_t> indices;
    Rgba8 colour;
};

// ---- case names

// A box placed in the world.
struct LabelBox {
    glm::vec3 centre{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 size{0.0f};
    bool operator==(const LabelBox&) const = default;
};

// The boxes a case's name may lie on and that hide the names behind them:
// the parts of its shown model, or a flightcase's body above its casters.
std::vector<LabelBox> label_boxes(const case_::CaseRecord& record, bool complex_models);

// The box of largest volume; the later one on a tie; none without boxes.
std::optional<std::size_t> largest_label_box(const std::vector<LabelBox>& boxes);

// The preset name when it has a character that is not white space (kept as
// stored), else "Custom case".
std::string_view case_name_text(const case_::CaseRecord& record);

// White, or near black on a white or yellow case; faded when not active.
Rgba8 case_name_colour(const case_::CaseRecord& record, bool active);

// Where a name lies on one face of its box.
struct NameFace {
    int face = 0;            // into the face table: +X, −X, +Y, −Y, +Z, −Z
    glm::vec3 centre{0.0f};  // lifted off the face
    glm::vec3 right{0.0f};   // world direction of the text's +x
    glm::vec3 up{0.0f};      // world direction of the text's up
    float scale = 0.0f;      // metres per point
};

// The faces of the box turned towards the viewer, in face-table order, with
// the name of the given laid-out size fitted to each.
std::vector<NameFace> name_faces(const LabelBox& box, glm::vec2 text_size, glm::vec3 towards_viewer);

// The label boxes of the cases that can hide a name (those in the focused
// truck, or all outside focus mode), prepared for one viewing direction.
class LabelOccluders {
public:
    LabelOccluders(const std::vector<std::vector<LabelBox>>& boxes, const case_::CaseScene& scene,
                   glm::vec3 towards_viewer);
    // Whether the ray from `origin` towards the viewer hits any of the boxes.
    bool hides(glm::vec3 origin) const;
    // False when no ray from a point whose coordinates across the view lie
    // in [min, max] and whose reach towards the viewer is at least `along`
    // can hit a box: the points of a name none of whose glyphs can be hidden.
    bool may_hide(glm::vec2 min, glm::vec2 max, float along) const;
    // A point's coordinates across the view and its reach towards the viewer.
    glm::vec3 view_coordinates(glm::vec3 point) const;
    glm::vec3 towards_viewer() const { return towards_viewer_; }

private:
    struct Box {
        glm::vec3 centre;
        glm::quat inverse;  // turns world directions into the box's frame
        glm::vec3 size;
        glm::vec3 direction;  // towards the viewer, in the box's frame
        glm::vec2 min, max;   // silhouette across the viewing direction, with a margin
        float far = 0.0f;     // farthest reach towards the viewer, with a margin
        bool bounded = true;  // the silhouette is finite
    };
    bool hit(const Box& box, glm::vec3 origin, glm::vec2 across) const;

    glm::vec3 towards_viewer_{0.0f, 0.0f, 1.0f};
    glm::vec3 across_x_{1.0f, 0.0f, 0.0f};
    glm::vec3 across_y_{0.0f, 1.0f, 0.0f};
    std::vector<Box> boxes_;
    // A grid over the silhouettes: the boxes whose silhouette overlaps each
    // cell, so that a ray tests only the boxes it can pass through.
    glm::vec2 grid_min_{0.0f};
    float cell_ = 1.0f;
    std::size_t columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> cell_start_;  // columns_ × rows_ + 1 offsets into cell_boxes_
    std::vector<std::uint32_t> cell_boxes_;
    std::vector<std::uint32_t> unbounded_;  // boxes without a finite silhouette: tested by every ray
};

using Triangle = std::array<std::uint32_t, 3>;

// The triangles of one text row that no occluder hides, in their order,
// yielded one by one as the sequence is walked. A triangle is hidden when the
// ray from its centroid (lifted towards the viewer) hits a box; a triangle
// naming a vertex that is not there is left out.
class VisibleTriangles {
public:
    VisibleTriangles(std::span<const std::uint32_t> indices, std::span<const glm::vec3> points,
                     std::shared_ptr<const LabelOccluders> occluders);

    class iterator {
    public:
        using value_type = Triangle;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        Triangle operator*() const { return current_; }
        iterator& operator++() {
            advance();
            return *this;
        }
        void operator++(int) { advance(); }
        bool operator==(std::default_sentinel_t) const { return done_; }

    private:
        friend class VisibleTriangles;
        explicit iterator(const VisibleTriangles* owner) : owner_(owner) { advance(); }
        void advance();
        const VisibleTriangles* owner_ = nullptr;
        std::size_t next_ = 0;
        Triangle current_{};
        bool done_ = true;
    };

    iterator begin() const { return iterator(this); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::span<const std::uint32_t> indices_;
    std::span<const glm::vec3> points_;
    std::shared_ptr<const LabelOccluders> occluders_;
};

// As above, with the occluders made from the label boxes of every placed
// case, the scene and the unit vector towards the viewer.
VisibleTriangles visible_label_triangles(std::span<const std::uint32_t> indices, std::span<const glm::vec3> points,
                                         const std::vector<std::vector<LabelBox>>& boxes, const case_::CaseScene& scene,
                                         glm::vec3 towards_viewer);
VisibleTriangles visible_label_triangles(std::span<const std::uint32_t> indices, std::span<const glm::vec3> points,
                                         std::shared_ptr<const LabelOccluders> occluders);

// Every case name of the scene as painted meshes, in case, face and row
// order. The glyph triangles are tested against the other cases only where a
// box can stand in front of the name.
std::vector<NameMesh> case_name_meshes(const ImFont& font, const case_::CaseScene& scene,
                                       const view::ViewProjector& projector, glm::vec3 towards_viewer,
                                       bool complex_models);

// Text layouts by text, kept from frame to frame.
struct NameLayouts {
    const ImFont* font = nullptr;
    std::unordered_map<std::string, TextLayout> by_text;

    const TextLayout& get(const ImFont& font, std::string_view text);
};

// Which names the painter leaves out: those less tall on screen than
// `min_height` points, and with a `view` those wholly outside it.
struct NameCulling {
    float min_height = 0.0f;
    std::optional<engine::UiRect> view;
};

std::vector<NameMesh> case_name_meshes(const ImFont& font, const case_::CaseScene& scene,
                                       const view::ViewProjector& projector, glm::vec3 towards_viewer,
                                       bool complex_models, NameLayouts& layouts, const NameCulling& culling);

// Paints the case names on a background layer clipped to the view's free
// area. Called only while "Case names on faces" is on.
void paint_case_names(engine::GuiState& gui, const case_::CaseScene& scene, const engine::OrthographicCamera& camera,
                      const engine::GlobalTransform& transform, const view::ViewSettings& view_settings);

// The toolkit's text colour and the theme's warning colour for the visuals
// the GUI shows now.
struct NameColours {
    Rgba8 text;
    Rgba8 warning;
};
NameColours current_name_colours();

inline constexpr float kTruckNameWidth = 4.0f;       // metres: no name is laid wider
inline constexpr float kMaxTruckNameScale = 0.008f;  // metres per point: nor larger
inline constexpr float kTruckNameGap = 0.6f;         // beyond the open end
inline constexpr float kTruckNameLift = 0.01f;       // above the floor

// Every truck name of the scene as painted meshes, in truck and row order.
std::vector<NameMesh> truck_name_meshes(const ImFont& font, const case_::CaseScene& scene,
                                        const view::ViewProjector& projector, const NameColours& colours);

// Paints the truck names on a background layer clipped to the view's free
// area.
void paint_truck_names(engine::GuiState& gui, const case_::CaseScene& scene, const engine::OrthographicCamera& camera,
                       const engine::GlobalTransform& transform);

}  // namespace scene
