// Truck names on the floor and case names on the faces of the cases.
//
// The glyphs are the GUI toolkit's own quads on its font atlas, laid out
// once per name and frame, placed in the world, projected into GUI points
// and painted as meshes on the background layer, under every window.
#include "scene/scene_labels.hpp"
#include "base/name_clip.hpp"
#include "model/case_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui.h>
#include <imgui_internal.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "base/text.hpp"
#include "engine/gui_widgets.hpp"
#include "kit/theme.hpp"
#include "model/models.hpp"
#include "model/truck.hpp"
#include "scene/scene_outlines.hpp"
#include "scene/view.hpp"

namespace scene {

using view::ViewProjector;
using view::ViewSettings;

namespace {

// min that ignores a NaN on either side.
float min_of_numbers(float a, float b) {
    // With a NaN on both sides the second test hands back the other NaN, so the result is a number
    // whenever one of the two is. The tests come first because std::min compares with <, which is
    // false for a NaN and would make the answer depend on the order of the arguments.
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Unlike `finite`, this lets infinities through: the occluder grid drops a box with a NaN but
// keeps an infinite one on a list of its own.
template <class V>
bool has_nan(const V& v) {
    for (int i = 0; i < V::length(); ++i)
        if (std::isnan(v[i])) return true;
    return false;
}

ImU32 im_colour(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Unpacks with the toolkit's own shift constants, so the channels come out right whichever order
// the toolkit was built to pack them in.
Rgba8 rgba8(const ImVec4& c) {
    const ImU32 u = ImGui::ColorConvertFloat4ToU32(c);
    return {static_cast<std::uint8_t>(u >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(u >> IM_COL32_G_SHIFT),
            static_cast<std::uint8_t>(u >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(u >> IM_COL32_A_SHIFT)};
}

// The face table: outward normal, text right and text up, in the box's axes.
struct FaceAxes {
    // In every row of the table u cross v equals n, so text laid along u and v reads the right way
    // round from outside the box. A row that breaks this would show its text mirrored.
    glm::vec3 n, u, v;
};
// The position in this table is stored in NameFace as the number of the face, so reordering the
// rows renumbers the faces. On the four upright sides text stands along the box's +Z; on top and
// bottom its up direction is +Y.
constexpr std::array<FaceAxes, 6> kFaces{{
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
}};

// The length of the box along an axis. The table's axes have a single non-zero component, so this
// picks one side of the box whatever the sign: axis (0, -1, 0) with size (1.2, 0.8, 1.0) gives
// 0.8.
float reach(glm::vec3 axis, glm::vec3 size) {
    return std::abs(axis.x) * size.x + std::abs(axis.y) * size.y + std::abs(axis.z) * size.z;
}

// The name font: the largest proportional face on the atlas, scaled to the
// name size when laid out.
const ImFont* name_font(const engine::GuiState& gui) {
    // Null tells both painters to skip the names for this frame. The atlas is tested here because
    // `paint_meshes` reads its texture without a test of its own.
    const ImFont* font = gui.font(engine::TextStyle::Heading);
    if (!font || !font->IsLoaded() || !font->ContainerAtlas) return nullptr;
    return font;
}

// Projects every vertex of a row; none when one of them does not project.
bool project_row(const ViewProjector& projector, const std::vector<glm::vec3>& world, std::vector<glm::vec2>& out) {
    // On success out[i] is the projection of world[i], so indices into the row's vertices hold for
    // the screen points too. On failure `out` is left partly filled, and the callers skip the row.
    out.clear();
    out.reserve(world.size());
    for (const glm::vec3& p : world) {
        const auto at = projector.project(p);
        if (!at) return false;
        out.push_back(*at);
    }
    return true;
}

NameMesh row_mesh(const TextRow& row, std::vector<glm::vec2> positions, std::vector<std::uint32_t> indices,
                  Rgba8 colour) {
    // Positions and indices are taken over, but the texture coordinates are copied, since the row
    // may belong to a cached layout that is used again. `positions` must hold one point per vertex
    // of the row, in the same order, because painting reads both lists with the same index.
    NameMesh mesh;
    mesh.positions = std::move(positions);
    mesh.uvs.reserve(row.vertices.size());
    for (const TextVertex& v : row.vertices) mesh.uvs.push_back(v.uv);
    mesh.indices = std::move(indices);
    mesh.colour = colour;
    return mesh;
}

// Paints the meshes with the font atlas on the background layer, clipped to
// the area the panels leave for the 3D view. Every triangle gets vertices of
// its own, so that a mesh can be split into pieces the toolkit's 16-bit
// indices can address.
void paint_meshes(engine::GuiState& gui, const ImFont& font, const std::vector<NameMesh>& meshes) {
    if (meshes.empty()) return;
    ImDrawList* list = engine::painter(engine::Layer{engine::LayerKind::Background});
    if (!list) return;
    const engine::UiRect& area = gui.available;
    // Passing false replaces the clip rectangle in force instead of intersecting with it, so the
    // free area alone bounds the names.
    list->PushClipRect(ImVec2(engine::round_to_32nd(area.min_x), engine::round_to_32nd(area.min_y)),
                       ImVec2(engine::round_to_32nd(area.max_x), engine::round_to_32nd(area.max_y)), false);
    // The glyph quads carry coordinates on the font atlas, so its texture has to be current before
    // any vertices are reserved. This push and the clip rectangle are undone in reverse order at
    // the end, as other drawing shares the list.
    list->PushTextureID(font.ContainerAtlas->TexID);
    constexpr std::size_t kTrianglesPerPiece = 20000;  // 60,000 vertices
    const bool large_meshes = (list->Flags & ImDrawListFlags_AllowVtxOffset) != 0;
    for (const NameMesh& mesh : meshes) {
        const ImU32 colour = im_colour(mesh.colour);
        const std::size_t triangles = mesh.indices.size() / 3;
        // A mesh of 45,000 triangles goes out as pieces of 20,000, 20,000 and 5,000. The break
        // below ends this mesh alone: with 10,000 vertices already in a list without offsets, a
        // full piece would reach 70,000 and is dropped, yet a smaller mesh after it may still fit.
        for (std::size_t first = 0; first < triangles; first += kTrianglesPerPiece) {
            const std::size_t count = std::min(kTrianglesPerPiece, triangles - first);
            const auto vertices = static_cast<int>(count * 3);
            // Without the renderer's vertex offsets a draw list holds 65,536
            // vertices at most; what does not fit is left out.
            if (sizeof(ImDrawIdx) == 2 && !large_meshes && list->_VtxCurrentIdx + count * 3 > 65535) break;
            // The reservation has to equal what the loop writes: each PrimVtx call adds one vertex
            // and one index. Reserving piece by piece also gives the toolkit the chance to start a
            // new vertex offset before its 16-bit indices run out.
            list->PrimReserve(vertices, vertices);
            for (std::size_t k = first * 3; k < (first + count) * 3; ++k) {
                // Relies on the index being below the length of both lists. For case names,
                // triangles that break this were left out while the mesh was made; truck names use
                // the indices `layout_text` produced together with the vertices.
                const std::uint32_t i = mesh.indices[k];
                list->PrimVtx(ImVec2(mesh.positions[i].x, mesh.positions[i].y), ImVec2(mesh.uvs[i].x, mesh.uvs[i].y),
                              colour);
            }
        }
    }
    list->PopTextureID();
    list->PopClipRect();
}

}  // namespace

// Fades in premultiplied form and converts back, rounding at each step as 8-bit channels would. If
// kNameFade were 0.5, a channel of 200 at alpha 100 would go to 78 premultiplied, then 39, with
// alpha 50, and return as 199: the colour stays almost the same while the alpha halves.
Rgba8 faded(Rgba8 c) {
    auto premultiplied = [&](std::uint8_t v) { return std::round(static_cast<float>(v) * c.a / 255.0f); };
    const float a = std::round(static_cast<float>(c.a) * kNameFade);
    // An alpha that rounds to nothing would be a division by zero in `channel`, so fully
    // transparent black is returned first.
    if (a <= 0.0f) return {0, 0, 0, 0};
    auto channel = [&](std::uint8_t v) {
        const float p = std::round(premultiplied(v) * kNameFade);
        return static_cast<std::uint8_t>(std::clamp(std::round(p * 255.0f / a), 0.0f, 255.0f));
    };
    return {channel(c.r), channel(c.g), channel(c.b), static_cast<std::uint8_t>(a)};
}

// ---------------------------------------------------------------------------
// Text layout

TextLayout layout_text(const ImFont& font, std::string_view text, float size) {
    // One walk over the text with a pen that moves right. Coordinates have y running down, and
    // each row's vertices are relative to the row's own origin, which whoever places the text must
    // add.
    TextLayout layout;
    // Glyph metrics are in the font's own size: a 32-point font laid out at 16 gives a scale of
    // 0.5, so an advance of 18 moves the pen by 9. A font without a size is taken unscaled instead
    // of dividing by zero.
    const float scale = font.FontSize > 0.0f ? size / font.FontSize : 1.0f;
    const float line_height = size;
    // There is at least one row from the start, so `rows.back()` below is valid, and an empty text
    // comes out with width 0 and the height of one line.
    layout.rows.emplace_back();
    float pen = 0.0f;
    const char* p = text.data();
    const char* end = p + text.size();
    auto finish_row = [&] { layout.width = std::max(layout.width, pen); };
    while (p < end) {
        unsigned int cp = 0;
        // Moves on by at least one byte whatever the decoder reports, so malformed text cannot
        // hold the loop in place.
        p += std::max(ImTextCharFromUtf8(&cp, p, end), 1);
        if (cp == '\n') {
            finish_row();
            pen = 0.0f;
            TextRow next;
            // The row count is read before the new row is added: the second row sees a count of 1
            // and starts one line height down.
            next.origin = {0.0f, static_cast<float>(layout.rows.size()) * line_height};
            layout.rows.push_back(std::move(next));
            continue;
        }
        // Skipped without moving the pen, so a carriage return followed by a newline makes one
        // line break and no stray glyph.
        if (cp == '\r') continue;
        // Must come before the cast to ImWchar: where that type has 16 bits, a larger code point
        // would be cut down to some unrelated character.
        if (cp > IM_UNICODE_CODEPOINT_MAX) cp = IM_UNICODE_CODEPOINT_INVALID;
        const ImFontGlyph* glyph = font.FindGlyph(static_cast<ImWchar>(cp));
        if (!glyph) continue;
        // A glyph without a picture, such as a space, adds no quad but still moves the pen below.
        if (glyph->Visible) {
            TextRow& row = layout.rows.back();
            // Indices count from the start of the row. The second visible glyph has base 4, so its
            // two triangles are 4, 5, 6 and 4, 6, 7.
            const auto base = static_cast<std::uint32_t>(row.vertices.size());
            const float x0 = pen + glyph->X0 * scale, x1 = pen + glyph->X1 * scale;
            const float y0 = glyph->Y0 * scale, y1 = glyph->Y1 * scale;
            row.vertices.push_back({{x0, y0}, {glyph->U0, glyph->V0}});
            row.vertices.push_back({{x1, y0}, {glyph->U1, glyph->V0}});
            row.vertices.push_back({{x1, y1}, {glyph->U1, glyph->V1}});
            row.vertices.push_back({{x0, y1}, {glyph->U0, glyph->V1}});
            for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) row.indices.push_back(base + k);
        }
        pen += glyph->AdvanceX * scale;
    }
    finish_row();
    layout.height = static_cast<float>(layout.rows.size()) * line_height;
    return layout;
}

// ---------------------------------------------------------------------------
// Case names

std::vector<LabelBox> label_boxes(const case_::CaseRecord& record, bool complex_models) {
    const case_::CaseModel kind = shown_kind(record, complex_models);
    const glm::quat orientation = case_::case_orientation(record);
    std::vector<LabelBox> boxes;
    if (kind == case_::kFlightcase) {
        // The box is the body above the casters. With a height of 1.0 and a lift of 0.2 its centre
        // is at 0.6 and its height is 0.8, so it spans 0.2 to 1.0.
        const float lift = case_::caster_lift(record);
        boxes.push_back({case_point(record, {0.0f, 0.0f, (record.height + lift) * 0.5f}),
                         orientation,
                         {record.width, record.depth, record.height - lift}});
        return boxes;
    }
    // `model_parts` gets a copy whose model is the kind being shown, which may differ from the
    // recorded one. The parts are then placed with the unchanged record, a part's own rotation
    // being applied before that of the case.
    case_::CaseRecord shown = record;
    shown.model = kind;
    for (const models::ModelPart& part : models::model_parts(shown))
        boxes.push_back({case_point(record, part.centre), orientation * part.rotation, part.size});
    return boxes;
}

// Ties go to the later box: volumes 2, 3, 3 give index 2. The choice decides which box of a case
// carries its name, so the order of the parts matters when sizes are equal. An empty list gives
// none.
std::optional<std::size_t> largest_label_box(const std::vector<LabelBox>& boxes) {
    std::optional<std::size_t> best;
    float best_volume = 0.0f;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const float volume = boxes[i].size.x * boxes[i].size.y * boxes[i].size.z;
        if (!best || volume >= best_volume) {
            best = i;
            best_volume = volume;
        }
    }
    return best;
}

// An absent name and a blank one both fall back to kNoPresetName. The result is a view, not a
// copy, so the record has to stay alive and unchanged while it is in use.
std::string_view case_name_text(const case_::CaseRecord& record) {
    if (record.preset_name && !text::blank(*record.preset_name)) return *record.preset_name;
    return kNoPresetName;
}

// Near-black text on white and yellow cases, white text on the others. Fading comes last, so an
// inactive case keeps the same choice of dark or light.
Rgba8 case_name_colour(const case_::CaseRecord& record, bool active) {
    const bool light_case = record.colour == case_::CaseColour::White || record.colour == case_::CaseColour::Yellow;
    const Rgba8 colour = light_case ? Rgba8{25, 25, 25, 255} : Rgba8{255, 255, 255, 255};
    return active ? colour : faded(colour);
}

std::vector<NameFace> name_faces(const LabelBox& box, glm::vec2 text_size, glm::vec3 towards_viewer) {
    std::vector<NameFace> faces;
    for (std::size_t f = 0; f < kFaces.size(); ++f) {
        const FaceAxes& axes = kFaces[f];
        const glm::vec3 normal = box.rotation * axes.n;
        // Written as a negated comparison so that a NaN in the rotation or the view direction also
        // skips the face.
        if (!(glm::dot(normal, towards_viewer) > kFacingThreshold)) continue;
        // Half the box's length along the normal leads from its centre to the face; kCaseNameLift
        // then holds the text off the surface, so that the two do not share a plane.
        const float lift = reach(axes.n, box.size) * 0.5f + kCaseNameLift;
        const float width = reach(axes.u, box.size);
        const float height = reach(axes.v, box.size);
        // Metres per layout unit, the smallest of three limits. Were the shares 0.8 and 0.5, a 100
        // by 20 text on a face of 2 m by 1 m would get min(1.6 / 100, 0.5 / 20) = 0.016 before the
        // cap. Raising the text size to at least 1 keeps an empty name from dividing by zero.
        float scale = min_of_numbers(kCaseNameWidthShare * width / std::max(text_size.x, 1.0f),
                                     kCaseNameHeightShare * height / std::max(text_size.y, 1.0f));
        scale = min_of_numbers(scale, kMaxCaseNameScale);
        faces.push_back(
            {static_cast<int>(f), box.centre + normal * lift, box.rotation * axes.u, box.rotation * axes.v, scale});
    }
    return faces;
}

// ---------------------------------------------------------------------------
// Occlusion

LabelOccluders::LabelOccluders(const std::vector<std::vector<LabelBox>>& boxes, const case_::CaseScene& scene,
                               glm::vec3 towards_viewer)
    : towards_viewer_(towards_viewer) {
    // Two directions across the view: a ray towards the viewer can only pass
    // through a box whose silhouette on them holds the ray's origin.
    const glm::vec3 helper = std::abs(towards_viewer.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    // A zero or non-finite direction has no cross product that can be normalised, so the axes then
    // keep their initial values. Otherwise they are at right angles to the view: for a viewer
    // towards (0, -1, 0), across_x_ is (1, 0, 0) and across_y_ is (0, 0, 1).
    if (finite(towards_viewer) && glm::length(glm::cross(towards_viewer, helper)) > 0.0f) {
        across_x_ = glm::normalize(glm::cross(helper, towards_viewer));
        across_y_ = glm::cross(towards_viewer, across_x_);
    }

    // boxes[i] must belong to placed[i]; should the lists differ in length, the surplus of the
    // longer one is ignored.
    const std::size_t cases = std::min(boxes.size(), scene.placed.size());
    glm::vec2 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    std::size_t bounded = 0;
    for (std::size_t i = 0; i < cases; ++i) {
        // A case that fails this test adds no box, so it hides no names, even though its own name
        // may still be drawn.
        if (!truck::case_in_focus_truck(scene.truck_set, scene.placed[i])) continue;
        for (const LabelBox& b : boxes[i]) {
            // The exact test misses a box with a NaN anywhere, whatever the ray.
            if (has_nan(b.centre) || has_nan(b.size) ||
                has_nan(glm::vec4(b.rotation.x, b.rotation.y, b.rotation.z, b.rotation.w)))
                continue;
            Box box;
            box.centre = b.centre;
            // The inverse rotation and the view direction in the box's frame are worked out once
            // here. All rays share one direction, so a test has to turn just the ray's origin.
            box.inverse = glm::inverse(b.rotation);
            box.size = b.size;
            box.direction = box.inverse * towards_viewer;
            // The silhouette from the eight corners, widened by a margin well
            // above the rounding of the exact test, so that it never rejects
            // a ray the exact test would count as a hit.
            const glm::mat3 turn = glm::mat3_cast(b.rotation);
            glm::vec2 mn(std::numeric_limits<float>::infinity()), mx(-std::numeric_limits<float>::infinity());
            // The greatest coordinate towards the viewer, which makes it the box's nearest point
            // to the eye despite the name. If the corners lie between 2 and 3 along the view,
            // `far` is 3, and a ray starting at 3.5 is already in front of the whole box.
            float far = -std::numeric_limits<float>::infinity();
            // Starting at 1 gives the margin a floor of 0.0001. A corner coordinate of 20 raises
            // it to 0.002, in step with the rounding error of larger numbers.
            float magnitude = 1.0f;
            for (int c = 0; c < 8; ++c) {
                // The three low bits of `c` choose the sign on each axis: c = 5 is the corner at
                // +x, -y, +z.
                const glm::vec3 corner =
                    b.centre + turn * (0.5f * b.size * glm::vec3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1));
                const glm::vec2 across(glm::dot(corner, across_x_), glm::dot(corner, across_y_));
                mn = glm::min(mn, across);
                mx = glm::max(mx, across);
                far = std::max(far, glm::dot(corner, towards_viewer));
                magnitude = std::max({magnitude, std::abs(corner.x), std::abs(corner.y), std::abs(corner.z)});
            }
            const float margin = 1e-4f * magnitude;
            box.min = mn - margin;
            box.max = mx + margin;
            box.far = far + margin;
            // Whatever enters the grid has to be finite: its bounds are turned into cell numbers,
            // the entries are sorted by `far`, and a single infinite bound would make the whole
            // extent infinite.
            box.bounded = std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) &&
                          std::isfinite(box.max.y) && std::isfinite(box.far);
            if (box.bounded) {
                lo = glm::min(lo, box.min);
                hi = glm::max(hi, box.max);
                bounded++;
            } else {
                // An infinite size: tried by every ray.
                unbounded_.push_back(static_cast<std::uint32_t>(boxes_.size()));
            }
            // Added after its index was noted above, so an entry of unbounded_ refers to this very
            // box. Such boxes stay in boxes_ but are passed over in both grid passes below.
            boxes_.push_back(box);
        }
    }
    // The grid then stays without columns, which `hides` and `may_hide` look for before they touch
    // any cell.
    if (bounded == 0) return;

    // About one cell per box, over the silhouettes' extent.
    const glm::vec2 extent = hi - lo;
    const float area = std::max(extent.x, 1e-6f) * std::max(extent.y, 1e-6f);
    // For 100 boxes over 20 m by 5 m the cell is sqrt(100 / 100) = 1 m, giving 21 columns and 6
    // rows. The lower limits keep flat or tiny extents from producing a cell of no size.
    cell_ = std::max(std::sqrt(area / static_cast<float>(bounded)), 1e-4f);
    constexpr std::size_t kMaxCellsPerSide = 2048;
    columns_ = std::min(static_cast<std::size_t>(extent.x / cell_) + 1, kMaxCellsPerSide);
    rows_ = std::min(static_cast<std::size_t>(extent.y / cell_) + 1, kMaxCellsPerSide);
    // Has an effect when a side was capped: an extent of 1000 m with 0.1 m cells would need 10,001
    // columns, gets 2048, and the cell grows to about 0.49 m. Without this the capped grid would
    // end short of the silhouettes.
    cell_ = std::max({cell_, extent.x / static_cast<float>(columns_), extent.y / static_cast<float>(rows_)});
    grid_min_ = lo;

    // The ranges include both ends. Clamping matters at the upper edge, where a bound exactly on
    // the extent can come out one past the last cell.
    auto cell_range = [&](const Box& b, std::size_t& c0, std::size_t& c1, std::size_t& r0, std::size_t& r1) {
        auto column = [&](float v, std::size_t n) {
            const float c = std::floor(v / cell_);
            return static_cast<std::size_t>(std::clamp(c, 0.0f, static_cast<float>(n - 1)));
        };
        c0 = column(b.min.x - grid_min_.x, columns_);
        c1 = column(b.max.x - grid_min_.x, columns_);
        r0 = column(b.min.y - grid_min_.y, rows_);
        r1 = column(b.max.y - grid_min_.y, rows_);
    };
    // All cells share one flat list, filled in two passes. Counts are stored one place to the
    // right, so that summing them gives the starts: counts of 2, 0 and 3 become 0, 2, 2, 5, and
    // the third cell owns entries 2 to 4. A box is listed in every cell its silhouette reaches.
    cell_start_.assign(columns_ * rows_ + 1, 0);
    for (const Box& b : boxes_) {
        if (!b.bounded) continue;
        std::size_t c0, c1, r0, r1;
        cell_range(b, c0, c1, r0, r1);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c) cell_start_[r * columns_ + c + 1]++;
    }
    for (std::size_t k = 1; k < cell_start_.size(); ++k) cell_start_[k] += cell_start_[k - 1];
    cell_boxes_.resize(cell_start_.back());
    // A copy of the starts serves as the write position of each cell, since cell_start_ itself
    // must stay intact for lookups. The pass below has to visit exactly the cells the counting
    // pass did, or entries would spill into a neighbouring cell.
    std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (!boxes_[i].bounded) continue;
        std::size_t c0, c1, r0, r1;
        cell_range(boxes_[i], c0, c1, r0, r1);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                cell_boxes_[fill[r * columns_ + c]++] = static_cast<std::uint32_t>(i);
    }
    // Nearest to the viewer first: a ray stops looking at the first box that
    // lies wholly behind its origin, since all after it do too.
    for (std::size_t cell = 0; cell + 1 < cell_start_.size(); ++cell)
        std::sort(cell_boxes_.begin() + cell_start_[cell], cell_boxes_.begin() + cell_start_[cell + 1],
                  [&](std::uint32_t a, std::uint32_t b) { return boxes_[a].far > boxes_[b].far; });
}

bool LabelOccluders::hit(const Box& box, glm::vec3 origin, glm::vec2 across) const {
    // The cheap test comes first and turns away rays that pass beside the box. The widened
    // silhouette can let a near miss through, which the slab test then settles.
    if (across.x < box.min.x || across.x > box.max.x || across.y < box.min.y || across.y > box.max.y) return false;
    // The exact slab test in the box's own frame.
    const case_::Ray ray{box.inverse * (origin - box.centre), box.direction};
    return case_::ray_box_hit(ray, glm::vec3(0.0f), box.size).has_value();
}

bool LabelOccluders::hides(glm::vec3 origin) const {
    const glm::vec2 across(glm::dot(origin, across_x_), glm::dot(origin, across_y_));
    const float along = glm::dot(origin, towards_viewer_);
    // Infinite boxes are missing from the grid, so they are tried before any of the early exits
    // below.
    for (std::uint32_t i : unbounded_) {
        const Box& box = boxes_[i];
        const case_::Ray ray{box.inverse * (origin - box.centre), box.direction};
        if (case_::ray_box_hit(ray, glm::vec3(0.0f), box.size)) return true;
    }
    // The finiteness test also protects the casts further down, since converting a NaN or an
    // infinity to an integer is undefined.
    if (columns_ == 0 || !std::isfinite(across.x) || !std::isfinite(across.y)) return false;
    const glm::vec2 local = (across - grid_min_) / cell_;
    // Has to precede the casts, which cut towards zero: a position of -0.3 would otherwise land in
    // column 0. Beyond the grid there is no silhouette, so nothing there can hide the point.
    if (local.x < 0.0f || local.y < 0.0f) return false;
    const auto c = static_cast<std::size_t>(local.x), r = static_cast<std::size_t>(local.y);
    if (c >= columns_ || r >= rows_) return false;
    const std::size_t cell = r * columns_ + c;
    for (std::uint32_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
        const Box& box = boxes_[cell_boxes_[k]];
        // Sound because of the order within a cell: once the origin is nearer the viewer than this
        // box's nearest point, the remaining boxes lie behind it as well.
        if (along > box.far) break;
        if (hit(box, origin, across)) return true;
    }
    return false;
}

// The same three products that `hides` forms for a ray's origin, so bounds gathered from these
// coordinates can be handed to `may_hide`.
glm::vec3 LabelOccluders::view_coordinates(glm::vec3 point) const {
    return {glm::dot(point, across_x_), glm::dot(point, across_y_), glm::dot(point, towards_viewer_)};
}

// A quick test for a whole rectangle of ray origins. False promises that `hides` would be false
// for each of them, while true means just that they need testing one by one. `along` has to be the
// smallest value among the origins, the one farthest from the viewer.
bool LabelOccluders::may_hide(glm::vec2 min, glm::vec2 max, float along) const {
    if (!unbounded_.empty()) return true;
    if (columns_ == 0) return false;
    // Bounds that are not finite cannot rule anything out, so the answer falls on the side of
    // testing.
    if (!std::isfinite(min.x) || !std::isfinite(min.y) || !std::isfinite(max.x) || !std::isfinite(max.y) ||
        !std::isfinite(along))
        return true;
    const glm::vec2 lo = (min - grid_min_) / cell_;
    const glm::vec2 hi = (max - grid_min_) / cell_;
    // Points off the grid are hidden by nothing (`hides` gives up on them).
    if (hi.x < 0.0f || hi.y < 0.0f || lo.x >= static_cast<float>(columns_) || lo.y >= static_cast<float>(rows_))
        return false;
    auto index = [](float v, std::size_t n) {
        return static_cast<std::size_t>(std::clamp(std::floor(v), 0.0f, static_cast<float>(n - 1)));
    };
    const std::size_t c0 = index(lo.x, columns_), c1 = index(hi.x, columns_);
    const std::size_t r0 = index(lo.y, rows_), r1 = index(hi.y, rows_);
    for (std::size_t r = r0; r <= r1; ++r) {
        for (std::size_t c = c0; c <= c1; ++c) {
            const std::size_t cell = r * columns_ + c;
            for (std::uint32_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
                const Box& box = boxes_[cell_boxes_[k]];
                // Leaves this cell's list alone; the other cells under the rectangle still have to
                // be searched.
                if (along > box.far) break;
                // Touching edges count as overlap: a row from 1 to 2 and a box from 2 to 3 give
                // true, which costs some exact tests but loses no hit.
                if (max.x >= box.min.x && min.x <= box.max.x && max.y >= box.min.y && min.y <= box.max.y) return true;
            }
        }
    }
    return false;
}

// Nothing is tested here; the work happens as the range is walked. The indices and points are
// spans, so their storage must outlive the range, while the occluders are kept alive by shared
// ownership.
VisibleTriangles::VisibleTriangles(std::span<const std::uint32_t> indices, std::span<const glm::vec3> points,
                                   std::shared_ptr<const LabelOccluders> occluders)
    : indices_(indices), points_(points), occluders_(std::move(occluders)) {}

void VisibleTriangles::iterator::advance() {
    // Assumed finished until a visible triangle is found, so running out of indices needs no
    // handling of its own.
    done_ = true;
    if (!owner_) return;
    const auto& indices = owner_->indices_;
    const auto& points = owner_->points_;
    // Steps over whole triples, so one or two leftover indices at the end are ignored.
    while (next_ + 3 <= indices.size()) {
        const Triangle t{indices[next_], indices[next_ + 1], indices[next_ + 2]};
        next_ += 3;
        if (t[0] >= points.size() || t[1] >= points.size() || t[2] >= points.size()) continue;
        const glm::vec3 d = owner_->occluders_ ? owner_->occluders_->towards_viewer() : glm::vec3(0.0f);
        // One ray per triangle, from its centroid moved slightly towards the viewer, decides for
        // the whole triangle. The two halves of a glyph can therefore differ at the edge of an
        // occluder. Without occluders the offset is zero and every triangle with valid indices
        // passes.
        const glm::vec3 origin = (points[t[0]] + points[t[1]] + points[t[2]]) / 3.0f + kOcclusionRayOffset * d;
        if (owner_->occluders_ && owner_->occluders_->hides(origin)) continue;
        current_ = t;
        done_ = false;
        return;
    }
}

VisibleTriangles visible_label_triangles(std::span<const std::uint32_t> indices, std::span<const glm::vec3> points,
                                         const std::vector<std::vector<LabelBox>>& boxes, const case_::CaseScene& scene,
                                         glm::vec3 towards_viewer) {
    // Builds the occluders afresh on every call. When many rows share a scene and a view, build
    // them once and use the overload below, as `case_name_meshes` does.
    return VisibleTriangles(indices, points, std::make_shared<const LabelOccluders>(boxes, scene, towards_viewer));
}

VisibleTriangles visible_label_triangles(std::span<const std::uint32_t> indices, std::span<const glm::vec3> points,
                                         std::shared_ptr<const LabelOccluders> occluders) {
    return VisibleTriangles(indices, points, std::move(occluders));
}

const TextLayout& NameLayouts::get(const ImFont& f, std::string_view text) {
    // Layouts hold one font's metrics and atlas coordinates, so a different font empties the
    // cache. The returned reference points into that cache and must not be kept across a call with
    // another font.
    if (font != &f) {
        by_text.clear();
        font = &f;
    }
    auto it = by_text.find(std::string(text));
    if (it == by_text.end()) it = by_text.emplace(std::string(text), layout_text(f, text)).first;
    return it->second;
}

namespace {

// Whether a name of `text_size` points on the face is large enough to read
// and not wholly outside the view. A face that cannot be projected is left
// to the exact path.
bool worth_painting(const ViewProjector& projector, const NameFace& face, glm::vec2 text_size,
                    const NameCulling& culling) {
    // With neither a least height nor a view to clip to there is nothing to test, and both
    // projections are saved.
    if (!(culling.min_height > 0.0f) && !culling.view) return true;
    const auto centre = projector.project(face.centre);
    // A point one text height above the centre, so the distance between the two on screen is the
    // height at which the name would be painted, foreshortening included.
    const auto top = projector.project(face.centre + face.up * (face.scale * text_size.y));
    if (!centre || !top) return true;
    if (glm::distance(*centre, *top) < culling.min_height) return false;
    if (!culling.view) return true;
    // The text's rectangle, widened by its height for glyphs that reach past
    // their advance.
    const float half_w = face.scale * (0.5f * text_size.x + text_size.y);
    // Half the height plus one full height to spare. A 100 by 20 text at scale 0.01 is tested as
    // 0.7 m by 0.3 m to each side of the centre instead of 0.5 m by 0.1 m.
    const float half_h = face.scale * 1.5f * text_size.y;
    glm::vec2 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    for (const float sx : {-1.0f, 1.0f}) {
        for (const float sy : {-1.0f, 1.0f}) {
            const auto at = projector.project(face.centre + face.right * (sx * half_w) + face.up * (sy * half_h));
            if (!at) return true;
            lo = glm::min(lo, *at);
            hi = glm::max(hi, *at);
        }
    }
    const engine::UiRect& view = *culling.view;
    return hi.x >= view.min_x && hi.y >= view.min_y && lo.x <= view.max_x && lo.y <= view.max_y;
}

// Whether any name on the box could pass worth_painting, whatever its text:
// tested before the text is looked up and laid out, which most names of a
// large scene seen whole never need. On every face a name stands at most
// kCaseNameHeightShare of the face's height tall and is at most
// kCaseNameWidthShare of its width wide, so everything worth_painting
// measures lies within a reach of the box's centre that the box's largest
// side bounds. Leaves out only what worth_painting would leave out too.
bool name_may_show(const ViewProjector& projector, const LabelBox& box, const NameCulling& culling) {
    if (!(culling.min_height > 0.0f) && !culling.view) return true;
    // The largest number of points a metre can cover on screen. No direction stretches further, so
    // lengths in metres times this figure are upper bounds, which keeps this test from rejecting a
    // name `worth_painting` would accept.
    const std::optional<float> stretch = projector.max_points_per_metre();
    const float side = std::max({box.size.x, box.size.y, box.size.z});
    if (!stretch || !std::isfinite(side)) return true;
    // A little to spare for the rounding of the projections worth_painting makes.
    const float points_per_metre = *stretch * 1.001f;
    // If the height share were 0.5, a box with a largest side of 0.4 m at 30 points per metre
    // could carry a name of at most 6 points; a least height above that rejects it here.
    if (kCaseNameHeightShare * side * points_per_metre < culling.min_height) return false;
    if (!culling.view) return true;
    const auto centre = projector.project(box.centre);
    if (!centre) return true;
    // From the box's centre to a face's centre, then to a corner of the text
    // rectangle as worth_painting widens it: half its width plus its height
    // across, one and a half times its height up.
    const float across = 0.5f * kCaseNameWidthShare * side + kCaseNameHeightShare * side;
    const float up = 1.5f * kCaseNameHeightShare * side;
    // The radius of a circle on screen around the projected centre that contains the text on any
    // face: out to the face, off its surface, then to the farthest corner of the widened text.
    const float reach = (0.5f * side + kCaseNameLift + std::hypot(across, up)) * points_per_metre;
    const engine::UiRect& view = *culling.view;
    return centre->x + reach >= view.min_x && centre->y + reach >= view.min_y && centre->x - reach <= view.max_x &&
           centre->y - reach <= view.max_y;
}

}  // namespace

std::vector<NameMesh> case_name_meshes(const ImFont& font, const case_::CaseScene& scene,
                                       const ViewProjector& projector, glm::vec3 towards_viewer, bool complex_models) {
    NameLayouts layouts;
    return case_name_meshes(font, scene, projector, towards_viewer, complex_models, layouts, {});
}

std::vector<NameMesh> case_name_meshes(const ImFont& font, const case_::CaseScene& scene,
                                       const ViewProjector& projector, glm::vec3 towards_viewer, bool complex_models,
                                       NameLayouts& layouts, const NameCulling& culling) {
    // Boxes are made for every placed case, including those whose names are culled later, because
    // any of them can still stand in front of another name.
    std::vector<std::vector<LabelBox>> boxes;
    boxes.reserve(scene.placed.size());
    for (const auto& record : scene.placed) boxes.push_back(label_boxes(record, complex_models));
    // Made only once a name is to be painted: a view of names all too small
    // needs none.
    std::shared_ptr<const LabelOccluders> occluders;

    std::vector<NameMesh> meshes;
    std::vector<glm::vec3> world;
    std::vector<glm::vec2> screen;
    for (std::size_t i = 0; i < scene.placed.size(); ++i) {
        const case_::CaseRecord& record = scene.placed[i];
        const auto largest = largest_label_box(boxes[i]);
        // The order saves work: the bound needs no text, the layout comes next, and the occluders
        // wait until a face has passed `worth_painting`.
        if (!largest || !name_may_show(projector, boxes[i][*largest], culling)) continue;
        const TextLayout& layout = layouts.get(font, name_clip::shown(case_name_text(record)));
        const glm::vec2 text_size(layout.width, layout.height);
        const Rgba8 colour = case_name_colour(record, case_active(scene, record));
        for (const NameFace& face : name_faces(boxes[i][*largest], text_size, towards_viewer)) {
            if (!worth_painting(projector, face, text_size, culling)) continue;
            if (!occluders) occluders = std::make_shared<const LabelOccluders>(boxes, scene, towards_viewer);
            for (const TextRow& row : layout.rows) {
                if (row.indices.empty()) continue;
                world.clear();
                for (const TextVertex& v : row.vertices) {
                    // Shifts the text so that its middle falls on the centre of the face. In a
                    // layout 100 wide, x = 0 becomes -50, which at scale 0.01 is half a metre to
                    // the left. The up direction is subtracted below because layout y runs down.
                    const float tx = v.position.x + row.origin.x - layout.width * 0.5f;
                    const float ty = v.position.y + row.origin.y - layout.height * 0.5f;
                    world.push_back(face.centre + face.scale * (face.right * tx - face.up * ty));
                }
                if (!project_row(projector, world, screen)) continue;
                // The row's extent in view coordinates, where its glyphs'
                // rays start: when no box can stand in front of it, every
                // triangle shows and none needs its own test.
                glm::vec2 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
                // Keeps the smallest value, the vertex farthest from the viewer, as that is the
                // one the most boxes can stand in front of. A triangle's centroid lies within the
                // bounds of its vertices, so these bounds hold for the ray origins too.
                float along = std::numeric_limits<float>::infinity();
                for (const glm::vec3& p : world) {
                    const glm::vec3 v = occluders->view_coordinates(p + kOcclusionRayOffset * towards_viewer);
                    lo = glm::min(lo, glm::vec2(v));
                    hi = glm::max(hi, glm::vec2(v));
                    along = std::min(along, v.z);
                }
                // Widens the bounds in step with the size of the coordinates, so that rounding in
                // a centroid cannot place a ray's origin outside the area that was checked.
                const float margin = 1e-4f * std::max({1.0f, std::abs(lo.x), std::abs(lo.y), std::abs(hi.x),
                                                       std::abs(hi.y), std::abs(along)});
                std::vector<std::uint32_t> visible;
                if (!occluders->may_hide(lo - margin, hi + margin, along - margin)) {
                    visible = row.indices;
                    // As the exact path does: a triangle naming a vertex that
                    // is not there is left out.
                    if (std::any_of(visible.begin(), visible.end(),
                                    [&](std::uint32_t k) { return k >= world.size(); }) ||
                        visible.size() % 3 != 0) {
                        visible.clear();
                        for (const Triangle& t : visible_label_triangles(row.indices, world, nullptr))
                            visible.insert(visible.end(), t.begin(), t.end());
                    }
                } else {
                    visible.reserve(row.indices.size());
                    for (const Triangle& t : visible_label_triangles(row.indices, world, occluders))
                        visible.insert(visible.end(), t.begin(), t.end());
                }
                if (visible.empty()) continue;
                // The screen points are copied, as the buffer serves the next row again; the index
                // list belongs to this row and is moved.
                meshes.push_back(row_mesh(row, screen, std::move(visible), colour));
            }
        }
    }
    return meshes;
}

namespace {

// The last painting of the case names and what it was made from.
struct CaseNameCache {
    std::vector<case_::CaseRecord> placed;
    case_::TruckSet truck_set;
    std::optional<std::uint64_t> open_group;
    glm::mat4 camera_world{0.0f};
    glm::mat4 projection{0.0f};
    glm::vec2 viewport{0.0f};
    engine::UiRect area;
    bool complex_models = true;
    const ImFont* font = nullptr;
    bool valid = false;
    std::vector<NameMesh> meshes;
    // Kept apart from the meshes: when the camera moves, the names are placed and projected again,
    // but their texts need no new layout while the font stays the same.
    NameLayouts layouts;

    // Whatever the meshes depend on has to be compared here and also stored by `paint_case_names`
    // after a rebuild; an input left out of either place would leave old names on screen or
    // rebuild them every frame. The comparisons are exact, with the long lists last so that a
    // cheap difference ends the test early.
    bool matches(const case_::CaseScene& scene, const engine::OrthographicCamera& camera,
                 const engine::GlobalTransform& transform, bool complex, const ImFont* f,
                 const engine::UiRect& free_area) const {
        return valid && f == font && free_area == area && complex == complex_models &&
               camera_world == transform.matrix && projection == camera.projection &&
               viewport == camera.viewport_size && open_group == scene.open_group &&
               truck_set.focus_truck == scene.truck_set.focus_truck &&
               truck_set.current_truck == scene.truck_set.current_truck && truck_set.trucks == scene.truck_set.trucks &&
               placed == scene.placed;
    }
};

}  // namespace

void paint_case_names(engine::GuiState& gui, const case_::CaseScene& scene, const engine::OrthographicCamera& camera,
                      const engine::GlobalTransform& transform, const ViewSettings& view_settings) {
    // Has to come first, since the drawing below needs a toolkit context and a frame in progress.
    if (!gui.in_frame || !ImGui::GetCurrentContext()) return;
    const ViewProjector projector(camera, transform);
    if (!projector.has_target()) return;
    const ImFont* font = name_font(gui);
    if (!font) return;
    auto& cache = gui.memory.get_or_insert<CaseNameCache>(engine::ui_id("case_names"));
    // The cached meshes are in screen points, already projected and culled, so a changed camera,
    // viewport or free area calls for a rebuild just as a changed case does.
    if (!cache.matches(scene, camera, transform, view_settings.complex_models, font, gui.available)) {
        const engine::UiRect& area = gui.available;
        const NameCulling culling{kMinReadableNameHeight, area};
        cache.meshes = case_name_meshes(*font, scene, projector, transform.back(), view_settings.complex_models,
                                        cache.layouts, culling);
        cache.area = area;
        cache.placed = scene.placed;
        cache.truck_set = scene.truck_set;
        cache.open_group = scene.open_group;
        cache.camera_world = transform.matrix;
        cache.projection = camera.projection;
        cache.viewport = camera.viewport_size;
        cache.complex_models = view_settings.complex_models;
        cache.font = font;
        cache.valid = true;
    }
    // Runs on a cache hit as well, because the toolkit's draw lists start empty in each frame.
    paint_meshes(gui, *font, cache.meshes);
}

NameColours current_name_colours() {
    const Rgba8 text = rgba8(ImGui::GetStyle().Colors[ImGuiCol_Text]);
    // The toolkit's style has no warning colour and no dark-mode flag; the
    // theme's palettes are told apart by their text, light on the dark one.
    const float luminance = 0.2126f * text.r + 0.7152f * text.g + 0.0722f * text.b;
    // The weights add up to 1, so luminance stays on the 0 to 255 scale and 127.5 is its middle. A
    // text colour of 230, 230, 230 gives 230 and selects the palette for `true`.
    const theme::Rgb warning = theme::palette(luminance > 127.5f).warning;
    return {text, {warning.r, warning.g, warning.b, warning.a}};
}

// ---------------------------------------------------------------------------
// Truck names

std::vector<NameMesh> truck_name_meshes(const ImFont& font, const case_::CaseScene& scene,
                                        const view::ViewProjector& projector, const NameColours& colours) {
    const auto& set = scene.truck_set;
    std::vector<NameMesh> meshes;
    std::vector<glm::vec3> world;
    std::vector<glm::vec2> screen;
    for (std::size_t i = 0; i < set.trucks.size(); ++i) {
        const case_::TruckRecord& t = set.trucks[i];
        Rgba8 colour = set.selected_truck == i ? colours.warning : colours.text;
        // Fades every truck name while a group is open, and otherwise the names of trucks other
        // than the current one while focus is on. The selected truck's warning colour is faded by
        // the same rule.
        if (scene.open_group || (set.focus_truck && i != set.current_truck)) colour = faded(colour);
        const TextLayout layout = layout_text(font, name_clip::shown(t.name));
        const float w = layout.width;
        // Fits the name to kTruckNameWidth and caps it for short names. If that width were 2 m, a
        // layout 400 wide would get a scale of 0.005. An empty name counts as 1 wide, which avoids
        // a division by zero.
        const float s = min_of_numbers(kTruckNameWidth / std::max(w, 1.0f), kMaxTruckNameScale);
        // Flat on the floor, centred on the truck's axis, reading along +X
        // with its lines running away from the open end.
        const float front = t.y - t.length * 0.5f - kTruckNameGap;
        for (const TextRow& row : layout.rows) {
            if (row.indices.empty()) continue;
            world.clear();
            for (const TextVertex& v : row.vertices)
                world.push_back({t.x + (v.position.x + row.origin.x - w * 0.5f) * s,
                                 front - (v.position.y + row.origin.y) * s, t.z + kTruckNameLift});
            if (!project_row(projector, world, screen)) continue;
            // The row's indices are used whole: truck names get no occlusion test here, unlike
            // case names.
            meshes.push_back(row_mesh(row, screen, row.indices, colour));
        }
    }
    return meshes;
}

void paint_truck_names(engine::GuiState& gui, const case_::CaseScene& scene, const engine::OrthographicCamera& camera,
                       const engine::GlobalTransform& transform) {
    if (!gui.in_frame || !ImGui::GetCurrentContext()) return;
    const view::ViewProjector projector(camera, transform);
    if (!projector.has_target()) return;
    const ImFont* font = name_font(gui);
    if (!font) return;
    // Laid out and projected anew on every call, so a changed name, selection or theme colour
    // shows at once without a cache to keep in step.
    paint_meshes(gui, *font, truck_name_meshes(*font, scene, projector, current_name_colours()));
}

}  // namespace scene
