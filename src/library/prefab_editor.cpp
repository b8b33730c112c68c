// The Prefabs tab's rows, panel and confirmation, and the prefab preview.
//
// The preview repaints every frame while it turns, so the face and picture
// lists keep their capacity from one frame to the next (their content is
// rebuilt each time) and a face's corners are transformed with one matrix
// per case.
#include "library/prefab_editor.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <numbers>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "engine/gui_widgets.hpp"
#include "kit/widgets.hpp"
#include "model/case_geometry.hpp"
#include "model/models.hpp"
#include "scene/scene_outlines.hpp"

namespace prefab_editor {
namespace {

using case_::CaseRecord;

// Unit vector of (-0.3, -0.4, 0.85): the light comes from above, a little
// towards -x and -y.
const glm::vec3 kLight{-0.304212f, -0.405616f, 0.861934f};

// Half the width of a caster wheel, as the case outlines draw it.
constexpr float kWheelHalfWidth = scene::kWheelWidth * 0.5f;
// Corners per wheel rim, 30 degrees apart. The rim arrays, the disc faces and the tread loop all
// take their size from this number.
constexpr int kWheelCorners = 12;

// The model-space points of a case, turned and moved to where it stands.
struct Placement {
    // A pure rotation, so lengths and the winding of a face survive placing. project_preview
    // relies on that winding to tell front from back.
    glm::mat3 turn{1.0f};
    glm::vec3 origin{0.0f};  // where the model's origin lands

    glm::vec3 place(const glm::vec3& p) const { return origin + turn * p; }
};

// The record's position is the middle of the underside of the turned case, so its centre lies half
// the footprint's height above it. The origin is then found by stepping back from the centre along
// the turned height axis. With no turn and a footprint as high as the case, both halves cancel and
// the origin lands on the position itself.
Placement placement(const CaseRecord& record) {
    const glm::mat3 turn = glm::mat3_cast(case_::case_orientation(record));
    const glm::vec3 world = case_::case_footprint(record);
    const glm::vec3 centre(record.position.x, record.position.y, record.position.z + world.z * 0.5f);
    // C + q(p - (0, 0, h / 2)) = (C - q(0, 0, h / 2)) + q p
    return {turn, centre - turn * glm::vec3(0.0f, 0.0f, record.height * 0.5f)};
}

// Copies the corners to the end of the shared point list and records where they begin. The start
// index must be read before the insert. Faces hold an index and a count rather than a pointer,
// because the list may move in memory as it grows. The corner order is kept, since it decides
// which side is the front.
void add_face(PreviewFaces& out, std::span<const glm::vec3> placed, const glm::vec4& colour) {
    const auto first = static_cast<std::uint32_t>(out.points.size());
    out.points.insert(out.points.end(), placed.begin(), placed.end());
    out.faces.push_back({first, static_cast<std::uint32_t>(placed.size()), colour});
}

// Places model-space points, widening the bounds of everything placed.
template <std::size_t N>
std::array<glm::vec3, N> place_all(PreviewFaces& out, const Placement& at, const std::array<glm::vec3, N>& model) {
    std::array<glm::vec3, N> placed;
    for (std::size_t i = 0; i < N; ++i) {
        placed[i] = at.place(model[i]);
        // The bounds grow here and not in add_face, so a wheel's rim corner counts once although
        // several faces use it.
        out.low = glm::min(out.low, placed[i]);
        out.high = glm::max(out.high, placed[i]);
    }
    return placed;
}

// The placed corners are a temporary that lives until the end of this call, which is long enough
// because add_face copies them.
void append_face(PreviewFaces& out, const Placement& at, const models::ModelFace& face, const glm::vec4& colour) {
    add_face(out, place_all(out, at, face), colour);
}

// Built on the first call and shared by every wheel afterwards. The points run from the first axis
// towards the second: corner 0 is (radius, 0) and corner 3, at 90 degrees, is (0, radius) up to
// rounding.
const std::array<glm::vec2, kWheelCorners>& wheel_circle() {
    static const std::array<glm::vec2, kWheelCorners> circle = [] {
        std::array<glm::vec2, kWheelCorners> c{};
        for (int i = 0; i < kWheelCorners; ++i) {
            const double angle = 2.0 * std::numbers::pi * i / kWheelCorners;
            c[static_cast<std::size_t>(i)] = {static_cast<float>(scene::kWheelRadius * std::cos(angle)),
                                              static_cast<float>(scene::kWheelRadius * std::sin(angle))};
        }
        return c;
    }();
    return circle;
}

// A wheel whose axle runs along model x through (x, y, radius): its outer
// discs and the twelve quads of its tread. Each rim corner is placed once
// and shared by the faces that meet there.
void append_wheel(PreviewFaces& out, const Placement& at, float x, float y) {
    const auto& circle = wheel_circle();
    std::array<glm::vec3, kWheelCorners> model_a;
    std::array<glm::vec3, kWheelCorners> model_b;
    for (std::size_t i = 0; i < circle.size(); ++i) {
        // The circle's first axis becomes model y and its second model z. Raising it by the radius
        // puts the lowest rim corner at z = 0, the underside of the case.
        model_a[i] = {x - kWheelHalfWidth, y + circle[i].x, scene::kWheelRadius + circle[i].y};
        model_b[i] = {x + kWheelHalfWidth, y + circle[i].x, scene::kWheelRadius + circle[i].y};
    }
    const auto a = place_all(out, at, model_a);
    const auto b = place_all(out, at, model_b);
    std::array<glm::vec3, kWheelCorners> a_reversed;
    // Running from y towards z, the rim is counter-clockwise seen from +x, which suits disc b.
    // Disc a looks towards -x and needs the opposite order, or project_preview would drop it when
    // it faces the viewer.
    std::reverse_copy(a.begin(), a.end(), a_reversed.begin());
    add_face(out, a_reversed, kWheelColour);
    add_face(out, b, kWheelColour);
    for (std::size_t i = 0; i < circle.size(); ++i) {
        // The remainder closes the ring: after corner 11 comes corner 0. The order a[i], a[j],
        // b[j], b[i] makes the quad's normal point away from the axle.
        const std::size_t j = (i + 1) % circle.size();
        const std::array<glm::vec3, 4> tread{a[i], a[j], b[j], b[i]};
        add_face(out, tread, kWheelColour);
    }
}

// The case height includes the casters, so the body fills only the part from the lift up to the
// full height. With a lift of 0.1 and a height of 0.5, the box is 0.4 high and centred at 0.3,
// reaching from 0.1 to 0.5.
void append_flightcase(PreviewFaces& out, const Placement& at, const CaseRecord& record, const glm::vec4& colour) {
    const float w = record.width;
    const float d = record.depth;
    const float h = record.height;
    const float k = case_::caster_lift(record);
    const models::ModelPart body{glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, (k + h) * 0.5f),
                                 glm::vec3(w, d, h - k)};
    for (const models::ModelFace& face : models::box_faces(body)) append_face(out, at, face, colour);
    if (!record.casters) return;
    // On a case narrower than twice the inset the offset would turn negative and swap the left and
    // right wheels. At zero they meet on the middle line instead. The depth below is treated
    // alike.
    const float a = std::max(w * 0.5f - scene::kCasterInsetX, 0.0f);
    const float b = std::max(d * 0.5f - scene::kCasterInsetY, 0.0f);
    for (const glm::vec2 wheel : {glm::vec2(-a, -b), glm::vec2(a, -b), glm::vec2(-a, b), glm::vec2(a, b)})
        append_wheel(out, at, wheel.x, wheel.y);
}

// Floats in the order of their total order, as signed integers.
std::int32_t total_order_key(float value) {
    // The arithmetic shift gives all ones for a negative float and zero otherwise, so the mask
    // flips the lower 31 bits of negatives alone. Their magnitude bits grow as the value falls,
    // and the flip reverses that: -2 becomes 0xBFFFFFFF and -1 becomes 0xC07FFFFF, which as signed
    // integers stand in the right order.
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

ImU32 packed(const theme::Rgb& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Text clipped to a rectangle, shown exactly as given (a "##" in a name is
// text, not an id).
void text_in(const ImRect& rect, std::string_view text, ImVec2 align) {
    ImGui::RenderTextClippedEx(ImGui::GetWindowDrawList(), rect.Min, rect.Max, text.data(), text.data() + text.size(),
                               nullptr, align, &rect);
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry

void append_case_faces(const CaseRecord& record, PreviewFaces& out) {
    const Placement at = placement(record);
    const glm::vec4 colour(case_::colour_rgb(record.colour), 1.0f);
    // This model is assembled here from a body and wheels; the others get their finished faces
    // from the models module. Both routes end in append_face or append_wheel, so the bounds are
    // kept either way.
    if (record.model == case_::kFlightcase) {
        append_flightcase(out, at, record, colour);
        return;
    }
    for (const models::ModelFace& face : models::model_faces(record)) append_face(out, at, face, colour);
}

void build_prefab_faces(const libraries::Prefab& prefab, PreviewFaces& out) {
    // Without this the faces and bounds of the previous frame would remain, as the caller reuses
    // the same lists.
    out.clear();
    for (const CaseRecord& record : prefab.cases) append_case_faces(record, out);
}

// Chooses the centre and the scale from the box around both the placed points and the case
// footprints. The scale uses the box's diagonal, so the picture fits at every angle and does not
// change size while it turns. In an area of 400 by 300 with a diagonal of 2, it is (300 - 40) / 2
// = 130 points per unit, leaving a margin of 20 on each side.
PreviewFit fit_preview(const libraries::Prefab& prefab, const PreviewFaces& faces, glm::vec2 area) {
    glm::vec3 low = faces.low;
    glm::vec3 high = faces.high;
    for (const CaseRecord& record : prefab.cases) {
        const glm::vec3 world = case_::case_footprint(record);
        const glm::vec3 bottom(record.position.x - world.x * 0.5f, record.position.y - world.y * 0.5f,
                               record.position.z);
        low = glm::min(low, bottom);
        high = glm::max(high, bottom + world);
    }
    PreviewFit fit;
    // With no case and no point, nothing has widened the bounds and they describe no box, so the
    // default fit is returned.
    if (prefab.cases.empty() && faces.points.empty()) return fit;
    fit.centre = (low + high) * 0.5f;
    const float diagonal = glm::length(high - low);
    // The lower limits keep the scale positive in a tiny area and prevent a division by zero when
    // the box has no extent.
    fit.scale = std::max(std::min(area.x, area.y) - 40.0f, 1.0f) / std::max(diagonal, 0.01f);
    return fit;
}

// Builds three perpendicular unit vectors: towards the viewer, to the right and up on the screen.
// At yaw 0 and pitch 0 the viewer is on +x, with +y to the right and +z up. The right vector has
// no z part, so the horizon stays level at every pitch.
PreviewCamera preview_camera(float yaw, float pitch) {
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    return {{cp * cy, cp * sy, sp}, {-sy, cy, 0.0f}, {-sp * cy, -sp * sy, cp}};
}

// Expects a unit normal. A face turned away from the light keeps 55 percent of its colour and one
// facing it gets all of it: a channel of 0.5 gives 70 or 127. The clamp comes before the cast
// because converting a float outside the byte range is undefined.
theme::Rgb shade_face(const glm::vec4& colour, const glm::vec3& normal) {
    const float f = 0.55f + 0.45f * std::max(glm::dot(normal, kLight), 0.0f);
    const auto channel = [f](float c) { return static_cast<std::uint8_t>(std::clamp(c * f * 255.0f, 0.0f, 255.0f)); };
    return {channel(colour.r), channel(colour.g), channel(colour.b), 255};
}

// Turns the faces into flat polygons without perspective, drops those facing away and sorts the
// rest from far to near. Drawn in that order, nearer faces cover farther ones, so no depth buffer
// is needed.
void project_preview(const PreviewFaces& faces, const PreviewCamera& camera, const PreviewFit& fit,
                     glm::vec2 area_centre, PreviewPicture& out) {
    out.clear();
    const glm::vec3& d = camera.towards_viewer;
    for (const PreviewFace& face : faces.faces) {
        const auto corners = faces.corners(face);
        if (corners.size() < 3) continue;
        // Facing away (or without area) already before the normal is scaled
        // to unit length: most faces drop here.
        glm::vec3 n = glm::cross(corners[1] - corners[0], corners[2] - corners[0]);
        // Written as a negated comparison so that a normal containing NaN is dropped too.
        if (!(glm::dot(d, n) > 0.0f)) continue;
        const float inverse = 1.0f / glm::length(n);
        // A normal too short to measure gives an infinite inverse and one whose length overflows
        // gives zero. Neither can be scaled to unit length, so the face is left out.
        if (!(std::isfinite(inverse) && inverse > 0.0f)) continue;
        n *= inverse;
        if (!(glm::dot(d, n) > 0.0f)) continue;

        PreviewPolygon polygon;
        polygon.first = static_cast<std::uint32_t>(out.points.size());
        polygon.count = face.count;
        float depth = 0.0f;
        for (const glm::vec3& p : corners) {
            const glm::vec3 v = p - fit.centre;
            // Measured along the direction to the viewer, so a larger depth is nearer. At least
            // three corners are certain here, which makes the division for the mean valid.
            depth += glm::dot(d, v);
            // Screen y grows downwards while the camera's up vector points up, hence the minus
            // sign in the second coordinate.
            out.points.emplace_back(area_centre.x + fit.scale * glm::dot(camera.right, v),
                                    area_centre.y - fit.scale * glm::dot(camera.up, v));
        }
        polygon.depth = depth / static_cast<float>(corners.size());
        polygon.fill = shade_face(face.colour, n);
        out.polygons.push_back(polygon);
    }
    // A stable radix sort on the depth's total order: the build
    // order of equal depths stays, and nothing is compared.
    const std::size_t n = out.polygons.size();
    // The three work lists keep their capacity between calls. Old contents do no harm: keys and
    // order are filled just below, and each pass writes swap_order completely before it is read.
    thread_local std::vector<std::uint32_t> keys;
    thread_local std::vector<std::uint32_t> order;
    thread_local std::vector<std::uint32_t> swap_order;
    keys.resize(n);
    order.resize(n);
    swap_order.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Flipping the sign bit turns the signed order into an unsigned one, which the digit
        // passes need. A depth of -1 becomes 0x407FFFFF and a depth of 1 becomes 0xBF800000, so
        // the farther one sorts first.
        keys[i] = static_cast<std::uint32_t>(total_order_key(out.polygons[i].depth)) ^ 0x80000000u;
        order[i] = static_cast<std::uint32_t>(i);
    }
    constexpr std::uint32_t kDigit = 0x7FFu;  // three passes of 11 bits
    // The lowest digit goes first, and each later pass keeps the order the earlier ones made among
    // equal digits. The last pass has only the 10 remaining bits of the 32.
    for (const int shift : {0, 11, 22}) {
        std::array<std::uint32_t, kDigit + 2> start{};
        // Counts go one slot too high, so that after the running sum start[d] is the first place
        // for digit d. For digits 5, 2, 5 the sum leaves start[2] = 0 and start[5] = 1: the 2 goes
        // to place 0 and the fives to places 1 and 2.
        for (std::size_t i = 0; i < n; ++i) ++start[((keys[order[i]] >> shift) & kDigit) + 1];
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        // Walking in the current order and advancing the place after each use keeps equal digits
        // in sequence. The passes depend on this.
        for (std::size_t i = 0; i < n; ++i) swap_order[start[(keys[order[i]] >> shift) & kDigit]++] = order[i];
        order.swap(swap_order);
    }
    thread_local std::vector<PreviewPolygon> sorted;
    sorted.clear();
    // Only the polygon records move. Their points stay where they are, since each polygon finds
    // its own through its first index.
    for (const std::uint32_t i : order) sorted.push_back(out.polygons[i]);
    out.polygons.swap(sorted);
}

// A drag takes precedence over the automatic turn. The result is true only when the automatic turn
// advanced, telling the caller to ask for another frame; a drag returns false.
bool orbit_preview(PreviewView view, bool dragged, glm::vec2 pointer_delta, float time_step) {
    if (dragged) {
        view.yaw += pointer_delta.x * kOrbitPerPoint;
        // The limit stops the camera from tipping over the top or bottom of the prefab.
        view.pitch = std::clamp(view.pitch + pointer_delta.y * kOrbitPerPoint, -kPitchLimit, kPitchLimit);
        return false;
    }
    // The preview also holds still while a removal is waiting for its answer.
    if (!view.auto_turn || view.removal_pending) return false;
    // The capped time step prevents a jump in the angle after a long gap between frames.
    view.yaw += std::min(time_step, kAutoTurnLongestStep) * kAutoTurnSpeed;
    return true;
}

// Takes 64 points off the body for the controls above, but never goes below 80: a body of 400
// gives 336, one of 100 gives 80. The panel uses the same function to make room for the result.
float preview_height(float body_height) { return std::max(body_height - 64.0f, 80.0f); }

void draw_prefab_preview(engine::GuiState& gui, const libraries::Prefab& prefab, float body_height, PreviewView view,
                         const theme::Palette& palette) {
    // The invisible button does not accept a size of zero, so the width is kept at 1 or more;
    // preview_height already has its own minimum.
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), preview_height(body_height));
    ImGui::InvisibleButton("prefab_preview", size);
    // The button stays active while the mouse is held, so an orbit continues when the pointer
    // leaves the preview.
    const bool dragged = ImGui::IsItemActive();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->PushClipRect(min, max, true);
    painter->AddRectFilled(min, max, packed(palette.extreme_background), 5.0f);
    // An empty prefab shows just the background. The clip rectangle must be popped on this way out
    // too, and no repaint is requested.
    if (prefab.cases.empty()) {
        painter->PopClipRect();
        return;
    }

    // The pointer's own motion of the frame: the toolkit's position can lag
    // behind a pointer that jumps (a tablet, a remote desktop).
    if (orbit_preview(view, dragged, gui.input.pointer_delta, ImGui::GetIO().DeltaTime)) gui.repaint = true;

    // Rebuilt in every frame; only the lists' capacity is kept.
    thread_local PreviewFaces faces;
    thread_local PreviewPicture picture;
    build_prefab_faces(prefab, faces);
    const PreviewFit fit = fit_preview(prefab, faces, {size.x, size.y});
    const glm::vec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    project_preview(faces, preview_camera(view.yaw, view.pitch), fit, centre, picture);

    // The outline smooths every edge, so the fills go without the toolkit's
    // feathered rim, which would double their cost.
    const ImU32 outline = packed(palette.weak_text);
    // The flags belong to the window's draw list, which later widgets share, so each change below
    // is undone. The outline is drawn with the original flags.
    const ImDrawListFlags flags = painter->Flags;
    for (const PreviewPolygon& polygon : picture.polygons) {
        const ImVec2* points = picture.points.data() + polygon.first;
        const int count = static_cast<int>(polygon.count);
        painter->Flags = flags & ~ImDrawListFlags_AntiAliasedFill;
        painter->AddConvexPolyFilled(points, count, packed(polygon.fill));
        painter->Flags = flags;
        painter->AddPolyline(points, count, outline, ImDrawFlags_Closed, 1.0f);
    }
    painter->Flags = flags;
    painter->PopClipRect();
}

// ---------------------------------------------------------------------------
// The Prefabs tab's content

std::string prefab_list_label(const std::string& name) { return name.empty() ? "Unnamed prefab" : name; }

// Draws one row. Both of its widget ids are the same for every index, so the caller must push a
// different id around each row. Clicks only store an index; the list of prefabs is not changed
// here.
void prefab_list_row(float spacing, const std::string& name, std::size_t& selected_prefab,
                     std::optional<std::size_t>& pending_prefab_removal, std::size_t index) {
    // The row leaves room for the "×" and a few points to spare.
    const float width = std::max(ImGui::GetContentRegionAvail().x - kListRowHeight - spacing, 1.0f);
    if (ImGui::Selectable("##prefab_row", selected_prefab == index, 0, ImVec2(width, kListRowHeight)))
        selected_prefab = index;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The rectangle is that of the last item, so it has to be read before the button is added. The
    // name is painted over the selectable rather than passed as its label.
    ImRect label(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    label.Min.x += style.FramePadding.x;
    label.Max.x -= style.FramePadding.x;
    text_in(label, engine::fit_text(prefab_list_label(name), label.GetWidth()), ImVec2(0.0f, 0.5f));
    ImGui::SameLine(0.0f, spacing);
    if (ImGui::Button("\u00d7", ImVec2(kRemoveButtonWidth, kListRowHeight))) pending_prefab_removal = index;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove prefab");
}

void empty_prefab_hint(float width, float height) {
    // Read before the dummy item, which reserves the space and moves the cursor on. The text is
    // painted into that space afterwards.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)));
    // Centred line by line, wrapped where the panel is narrower than the text.
    ImFont* font = ImGui::GetFont();
    const float font_size = ImGui::GetFontSize();
    const std::string_view text = kEmptyPrefabHint;
    std::vector<std::string_view> lines;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end) {
        const char* wrap = font->CalcWordWrapPositionA(1.0f, begin, end, std::max(width, 1.0f));
        // Where not even one character fits, the wrap position may not advance. Taking one byte
        // anyway keeps the loop from running forever.
        if (wrap == begin) wrap = begin + 1;
        lines.emplace_back(begin, static_cast<std::size_t>(wrap - begin));
        begin = wrap;
        while (begin < end && *begin == ' ') ++begin;
    }
    const float line_height = ImGui::GetTextLineHeight();
    // Centres the block as a whole: three lines of 20 in a height of 200 start 70 below the
    // origin.
    float y = origin.y + (height - line_height * static_cast<float>(lines.size())) * 0.5f;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    for (std::string_view line : lines) {
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        // Measured after the trailing spaces are cut off, as they would push the line left of the
        // middle.
        const float w = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, line.data(), line.data() + line.size()).x;
        painter->AddText(font, font_size, ImVec2(origin.x + (width - w) * 0.5f, y), colour, line.data(),
                         line.data() + line.size());
        y += line_height;
    }
}

void prefab_name_field(std::string& name, std::size_t index) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Name");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::PushID("prefab_name");
    // The index is part of the id, so selecting another prefab gives a different text field and
    // the toolkit does not carry the editing state over from the previous one.
    ImGui::PushID(static_cast<int>(index));
    widgets::name_input("##field", name);
    ImGui::PopID();
    ImGui::PopID();
}

void prefab_editor_panel(engine::GuiState& gui, float tab_width, float list_width, float spacing, float body_height,
                         std::vector<libraries::Prefab>& prefabs, std::size_t selected_prefab, PreviewView view,
                         const theme::Palette& palette) {
    const float width = std::max(tab_width - list_width - spacing, 1.0f);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    // Covers an empty list as well as an index with no prefab behind it. The child window must be
    // ended on this path too.
    if (selected_prefab >= prefabs.size()) {
        ImGui::BeginChild("prefab_panel", ImVec2(width, body_height), false, kFlags);
        empty_prefab_hint(ImGui::GetContentRegionAvail().x, body_height);
        ImGui::EndChild();
        return;
    }
    const float rows = 2.0f * ImGui::GetFrameHeightWithSpacing();
    // The panel grows past the body height when the two control rows and the smallest preview need
    // more. With rows of 60 in total and a body of 120, the preview takes 80 and the panel becomes
    // 140 high.
    ImGui::BeginChild("prefab_panel", ImVec2(width, std::max(body_height, rows + preview_height(body_height))), false,
                      kFlags);
    libraries::Prefab& prefab = prefabs[selected_prefab];
    prefab_name_field(prefab.name, selected_prefab);
    // Comes before the preview is drawn, so a click takes effect in the same frame.
    ImGui::Checkbox("Rotate preview", &view.auto_turn);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("Drag to orbit");
    draw_prefab_preview(gui, prefab, body_height, view, palette);
    ImGui::EndChild();
}

std::string remove_prefab_question(const std::string& name) {
    return "Remove \u201c" + name + "\u201d from this library?";
}

// The flags are only ever set to true here, so the caller has to start them as false.
void remove_prefab_buttons(bool& remove_clicked, bool& cancel_clicked) {
    if (ImGui::Button("Remove prefab")) remove_clicked = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) cancel_clicked = true;
}

void remove_prefab_confirmation(engine::GuiState& gui, const libraries::Prefab& prefab, bool& remove_clicked,
                                bool& cancel_clicked) {
    widgets::modal_heading(gui, "Remove prefab?");
    // The question is passed as an argument and not as the format, so a percent sign in a prefab's
    // name is shown as it is.
    ImGui::TextWrapped("%s", remove_prefab_question(prefab.name).c_str());
    remove_prefab_buttons(remove_clicked, cancel_clicked);
}

}  // namespace prefab_editor
