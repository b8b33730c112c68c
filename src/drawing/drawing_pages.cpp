// Truck drawing export: the composition of one page per truck (bottom and
// top plans, rulers, case labels, load bars, title, scale line, pack name
// and footer) and the caster symbol of flightcases lying on their side.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "base/name_clip.hpp"
#include "base/text.hpp"
#include "document/packs.hpp"
#include "drawing/drawing.hpp"
#include "model/case_geometry.hpp"

namespace drawing {
namespace {

// Page millimetres from the page's top edge; page y grows downward, so every plan starts here and
// extends to larger y.
constexpr float kPlanTop = 42.0f;
// Indexed by a load bar's track and compared with the split height, so the order of the entries
// matters.
constexpr std::array<float, 4> kTrackHeights{0.3f, 0.8f, 1.5f, 2.2f};
constexpr float kSlotPitch = 0.0508f;

// Plan areas of a page: two columns P wide and Q high.
struct PageGeometry {
    float width = 0, height = 0;
    float plan_width = 0, plan_height = 0;
    float bottom = 0;  // B: the reference line of the footer block
};

// The 30 mm taken from the width are the left margin, the gap between the columns and the right
// margin, 10 mm each. A page 297 by 210 gives columns 133.5 wide from x 10 and x 153.5, and plans
// from y 42 to 182, which is B - 18 with B = 200.
PageGeometry geometry(PageSize size) {
    const PageMm mm = page_mm(size);
    return {mm.width, mm.height, (mm.width - 30.0f) / 2.0f, mm.height - 70.0f, mm.height - 10.0f};
}

// Where one plan of the truck lies on the page.
struct PlanMap {
    float x0 = 0;
    // Page millimetres per world metre; the two differ when the plan is stretched to fill its
    // area.
    float fx = 0, fy = 0;
    float left = 0;  // world x of the truck's left wall
    float end = 0;   // world y of the truck's end drawn at the top
    // World y is subtracted from the end because it grows up the page while page y grows down.
    Point map(float wx, float wy) const { return {x0 + (wx - left) * fx, kPlanTop + (end - wy) * fy}; }
};

// An ordering key that sorts floats by their total order (-NaN < -inf <
// ... < -0 < +0 < ... < inf < NaN), so a NaN bottom cannot break the sort.
std::int32_t total_order_key(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    // For a negative value the mask is 0x7FFFFFFF, which flips all bits but the sign, so a larger
    // magnitude gives a smaller key; otherwise the mask is 0. For example -0 becomes -1, just
    // below the 0 of +0.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// Counts bytes, as the PDF writer does when it centres a text, so fitted sizes and drawn positions
// rest on the same count.
std::size_t char_count(const std::string& text) { return text.size(); }

// Solves width = chars * size * kCharWidth for the size. An empty text counts as one character to
// avoid dividing by zero.
float fitted_size(float room, std::size_t chars, float limit) {
    return std::min(room / (static_cast<float>(std::max<std::size_t>(chars, 1)) * kCharWidth), limit);
}

// Valid only directly after a text was pushed: std::get throws if the last primitive is of another
// kind.
Text& last_text(DrawingPage& page) { return std::get<Text>(page.primitives.back()); }

// Maps 0..1 to 190..255, giving a pale fill under the black outlines and labels. The clamp comes
// before the cast because an out-of-range float has no defined uint8_t value.
std::uint8_t tint(float channel) {
    return static_cast<std::uint8_t>(std::min(std::max(190.0f + 65.0f * channel, 0.0f), 255.0f));
}

// Ticks count from the plan's top edge, and d (-1 or 1) picks the side they point to. The metre
// labels use i / 2, so they are right only with a step of 0.5 and an even "every".
void ruler(DrawingPage& page, float x, float d, float step, std::uint32_t every, bool metres, float dl, float fy) {
    page.primitives.emplace_back(Line{x, kPlanTop, x, kPlanTop + dl, 0.2f});
    // The whole steps in the truck's length: 13.6 m at 0.5 m gives 27, so ticks 0 to 27 are drawn,
    // the last at 13.5 m. The negated test below also stops a NaN.
    const float count = std::floor(dl / (fy * step));
    // A degenerate truck gives no ticks rather than an endless loop.
    if (!(count >= 0.0f) || count > 100000.0f) return;
    const auto n = static_cast<std::uint32_t>(count);
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float y = kPlanTop + static_cast<float>(i) * step * fy;
        if (i % every != 0) {
            page.primitives.emplace_back(Line{x, y, x + d * 1.5f, y, 0.15f});
            continue;
        }
        page.primitives.emplace_back(Line{x, y, x + d * 3.0f, y, 0.25f});
        std::string label = metres ? std::to_string(i / 2) + " m" : std::to_string(i) + "'";
        const auto m = static_cast<float>(label.size());
        // Text is centred on its x, so half the label's width is added to keep its near edge 4.5
        // mm from the ruler line, clear of the 3 mm tick. "10 m" is centred at 7.5 mm.
        push_text_owned(page, x + d * (m * 2.5f * 0.3f + 4.5f), y, 2.5f, std::move(label));
    }
}

void case_label(DrawingPage& page, const case_::CaseRecord& record, float cx, float cy, float rw, float rh) {
    std::string text = "Custom case";
    if (record.preset_name && !text::trim_name(*record.preset_name).empty())
        text = name_clip::shown(*record.preset_name, name_clip::kShownCharacters, "...");
    // Pushed with size 0 first, then sized from the text as the page holds it.
    push_text_owned(page, cx, cy, 0.0f, std::move(text));
    Text& label = last_text(page);
    const auto n = static_cast<float>(std::max<std::size_t>(char_count(label.text), 1));
    // Leaves 1.5 mm free on each side; the 0.1 floor keeps the size positive for a tiny case.
    const float bw = rw - 3.0f > 0.1f ? rw - 3.0f : 0.1f;
    const float bh = rh - 3.0f > 0.1f ? rh - 3.0f : 0.1f;
    const float upright = std::min({bh / 1.2f, bw / (n * kCharWidth), 6.0f});
    const float turned = std::min({bw / 1.2f, bh / (n * kCharWidth), 6.0f});
    // The margin keeps the label upright when both directions fit equally, as in a square or when
    // both reach the 6 mm limit, rather than letting rounding decide.
    if (turned > upright + 0.01f) {
        label.size = turned;
        label.rotated = true;
    } else {
        label.size = upright;
    }
}

void caster_symbols(DrawingPage& page, const case_::CaseRecord& record, const glm::quat& q, const PlanMap& map) {
    const float c = case_::caster_lift(record);
    // Clamped at zero so that in a very narrow case the corners meet on the centre line instead of
    // crossing over.
    const float a = std::fmax(record.width / 2.0f - 0.05f, 0.0f);
    const float e = std::fmax(record.depth / 2.0f - 0.075f, 0.0f);
    const float z = 0.055f - record.height / 2.0f;
    const std::array<glm::vec3, 4> corners{glm::vec3(-a, -e, z), glm::vec3(a, -e, z), glm::vec3(-a, e, z),
                                           glm::vec3(a, e, z)};
    // The direction the case's underside faces in the world. If it is mostly horizontal the symbol
    // turns to match: down (0, -1) points down the page and gives angle 0, down (1, 0) gives -90
    // degrees and points right.
    const glm::vec3 down = q * glm::vec3(0.0f, 0.0f, -1.0f);
    const float angle = down.x * down.x + down.y * down.y > 0.5f
                            ? std::atan2(-down.y, down.x) - std::numbers::pi_v<float> / 2.0f
                            : 0.0f;
    std::array<Point, 4> accepted;
    std::size_t count = 0;
    for (const glm::vec3& corner : corners) {
        const glm::vec3 turned = q * corner;
        const Point p = map.map(turned.x + record.position.x, turned.y + record.position.y);
        bool repeat = false;
        for (std::size_t k = 0; k < count; ++k) {
            const float dx = p.x - accepted[k].x;
            const float dy = p.y - accepted[k].y;
            // Within 0.01 mm on the page. On a case lying on its side, casters above one another
            // land on the same point and are drawn once.
            if (dx * dx + dy * dy < 0.0001f) repeat = true;
        }
        if (repeat) continue;
        accepted[count++] = p;
        // The wheel centre sits 0.055 above the case's bottom, so the body's underside, at the
        // lift c, is c - 0.055 away from it.
        page.primitives.emplace_back(
            Shape{p.x, p.y, 0.045f * map.fx, 0.11f * map.fy, p.y - (c - 0.055f) * map.fy, angle});
    }
}

void draw_case(DrawingPage& page, const case_::CaseRecord& record, const PlanMap& map, bool labels) {
    const glm::quat q = case_::case_orientation(record);
    glm::vec3 extents = case_::case_footprint(record);
    float cx = record.position.x;
    float cy = record.position.y;
    const bool on_casters = record.model == case_::kFlightcase && record.casters;
    if (on_casters) {
        // Only the body is drawn; the wheels below it are the caster symbols.
        const float c = case_::caster_lift(record);
        case_::CaseRecord body = record;
        body.height = record.height - c;
        extents = case_::case_footprint(body);
        // Taking c off the bottom moves the body's centre by c / 2 along the case's own up axis.
        // With height 1 and c 0.15 the body spans -0.35 to 0.5, centred at 0.075. An upright case
        // gets no shift in plan.
        const glm::vec3 shift = q * glm::vec3(0.0f, 0.0f, c / 2.0f);
        cx += shift.x;
        cy += shift.y;
    }
    const Point corner = map.map(cx - extents.x / 2.0f, cy + extents.y / 2.0f);
    const float rw = extents.x * map.fx;
    const float rh = extents.y * map.fy;
    const glm::vec3 rgb = case_::colour_rgb(record.colour);
    page.primitives.emplace_back(Rect{corner.x, corner.y, rw, rh, 0.25f, tint(rgb.r), tint(rgb.g), tint(rgb.b)});
    // True when the case's up axis leans more than 60 degrees from vertical, upside down included.
    // The symbols go over the body, and the label over both.
    if (on_casters && (q * glm::vec3(0.0f, 0.0f, 1.0f)).z < 0.5f) caster_symbols(page, record, q, map);
    if (labels) case_label(page, record, corner.x + rw / 2.0f, corner.y + rh / 2.0f, rw, rh);
}

void footer(DrawingPage& page, const PageGeometry& g) {
    // The factors 12, 4 and 5 are the lengths of the three texts below and must change with them.
    const float w_generated = 12.0f * 2.4f * kCharWidth;
    const float w_first = 4.0f * 3.2f * kCharWidth;
    const float w_second = 5.0f * 3.2f * kCharWidth;
    const float block = w_generated + w_first + w_second + 3.0f;
    float x = (g.width - block) / 2.0f;
    // The extra 0.24 puts both sizes on one baseline, as the writer sets it 0.3 * size below y:
    // 0.72 + 0.24 = 0.96 = 0.3 * 3.2.
    push_text(page, x + w_generated / 2.0f, g.bottom - 2.0f + 0.24f, 2.4f, "Generated by");
    x += w_generated + 2.0f;
    push_text(page, x + w_first / 2.0f, g.bottom - 2.0f, 3.2f, "CORV");
    last_text(page).bold = true;
    x += w_first + 0.5f;
    push_text(page, x + w_second / 2.0f, g.bottom - 2.0f, 3.2f, "ANEL.");
    last_text(page).bold = true;
    last_text(page).boxed = true;
}

}  // namespace

// Easy-read stretches each axis on its own and returns no denominator, which makes compose_page
// omit the rulers and the scale line.
ScaleFactors scale_factors(float truck_width, float truck_length, PageSize page, DrawingScale scale) {
    const PageGeometry g = geometry(page);
    if (scale == DrawingScale::EasyRead) return {g.plan_width / truck_width, g.plan_height / truck_length, {}};
    // Truck millimetres per plan millimetre on the tighter axis, rounded up so the truck fits. A
    // truck 2.45 by 13.6 on a plan 133.5 by 140 needs 98, which becomes 1:100, or 10 mm per metre.
    float needed = std::ceil(std::max(truck_width * 1000.0f / g.plan_width, truck_length * 1000.0f / g.plan_height));
    // A NaN or absurd size must not overflow the denominator.
    if (!(needed <= 1.0e9f)) needed = 1.0e9f;
    const auto fit = static_cast<std::uint32_t>(std::max(needed, 0.0f));
    std::uint32_t n = std::max<std::uint32_t>(fit, 100);
    // Falls back to 1:100 or smaller when 1:50 does not fit: a need of 43 gives 50, but 58 gives
    // 100.
    if (scale == DrawingScale::Scale50 && fit <= 50) n = 50;
    const float f = 1000.0f / static_cast<float>(n);
    return {f, f, n};
}

// The truck index is not checked and must be in range. Primitives are painted in the order they
// are added, so later ones cover earlier ones.
DrawingPage compose_page(const case_::CaseScene& scene, std::size_t truck, const DrawingExport& options,
                         std::string_view pack_name) {
    const PageGeometry g = geometry(options.page);
    const case_::TruckRecord& t = scene.truck_set.trucks[truck];
    DrawingPage page;

    push_text(page, g.width / 2.0f, 30.0f, 0.0f, name_clip::shown(t.name, name_clip::kShownCharacters, "..."));
    last_text(page).size = fitted_size(g.width - 40.0f, char_count(last_text(page).text), 10.0f);
    last_text(page).bold = true;

    const ScaleFactors f = scale_factors(t.width, t.length, options.page, options.scale);
    const float dw = t.width * f.fx;
    const float dl = t.length * f.fy;

    std::vector<std::pair<std::size_t, const case_::CaseRecord*>> cases;
    for (std::size_t i = 0; i < scene.placed.size(); ++i) {
        if (case_::case_in_truck(scene.placed[i], t)) cases.emplace_back(i, &scene.placed[i]);
    }
    // Lowest first, so higher cases paint over those beneath; the stable sort keeps scene order at
    // equal heights.
    std::stable_sort(cases.begin(), cases.end(), [](const auto& l, const auto& r) {
        return total_order_key(l.second->position.z) < total_order_key(r.second->position.z);
    });

    for (int p = 0; p < 2; ++p) {
        const bool top = p == 1;
        PlanMap map;
        map.x0 = 10.0f + static_cast<float>(p) * (g.plan_width + 10.0f) + (g.plan_width - dw) / 2.0f;
        map.fx = f.fx;
        map.fy = f.fy;
        map.left = t.x - t.width / 2.0f;
        map.end = t.y + t.length / 2.0f;

        page.primitives.emplace_back(Rect{map.x0, kPlanTop, dw, dl, 0.5f, 255, 255, 255});
        if (f.denominator) {
            ruler(page, map.x0 - 3.0f, -1.0f, 0.5f, 2, true, dl, f.fy);
            ruler(page, map.x0 + dw + 3.0f, 1.0f, 0.3048f, 5, false, dl, f.fy);
        }
        for (const auto& [index, record] : cases) {
            (void)index;
            // Exactly one of the two plans takes each case; one exactly at the split goes to the
            // bottom plan.
            if ((record->position.z - t.z > options.split) != top) continue;
            draw_case(page, *record, map, options.labels);
        }
        for (const case_::LoadBar& bar : scene.bars) {
            // A bar on a rail this program does not know has no height to
            // sort it by; it is left out rather than guessed.
            if (bar.truck != truck || bar.track >= kTrackHeights.size()) continue;
            if ((kTrackHeights[bar.track] > options.split) != top) continue;
            // The bar's centre lies slot + 1 pitches from the end drawn at the bottom, and 0.025
            // more reaches its upper edge. Slot 0 in a 13.6 m truck at 10 mm per metre gives y =
            // 42 + 135.242.
            const float y = kPlanTop + (t.length - kSlotPitch * static_cast<float>(bar.slot + 1) - 0.025f) * f.fy;
            page.primitives.emplace_back(Rect{map.x0, y, dw, 0.05f * f.fy, 0.2f, 60, 90, 145});
        }
    }

    if (f.denominator) {
        // In the band between the plan areas (they end at B - 18) and the
        // pack name below them, so a truck that fills its plan's length
        // keeps its end and its rulers clear of the text.
        push_text_owned(
            page, g.width / 2.0f, g.bottom - 15.0f, 3.0f,
            "Scale 1:" + std::to_string(*f.denominator) + " - Print at 100% / actual size on " +
                std::string(kPageSizeNames[static_cast<std::size_t>(options.page) % kPageSizeNames.size()]));
    }

    for (const float y : {14.0f, g.bottom - 10.0f}) {
        push_text(page, g.width / 2.0f, y, 0.0f, name_clip::shown(pack_name, name_clip::kShownCharacters, "..."));
        last_text(page).size = fitted_size(g.width - 20.0f, char_count(last_text(page).text), 4.5f);
    }
    footer(page, g);
    return page;
}

std::vector<DrawingPage> compose_pages(const case_::CaseScene& scene, const DrawingExport& options) {
    // Switching packs changes the scene, so it is done on a copy and the caller's active pack
    // stays as it was.
    case_::CaseScene copy = scene;
    if (options.pack != copy.active_pack) packs::switch_pack(copy, options.pack);
    const std::vector<std::string_view> names = packs::pack_names(copy.packs);
    // The dialog keeps the index in range; should it not, the pages name the
    // pack that is drawn.
    const std::size_t named = options.pack < names.size()       ? options.pack
                              : copy.active_pack < names.size() ? copy.active_pack
                                                                : 0;
    std::vector<DrawingPage> pages;
    pages.reserve(copy.truck_set.trucks.size());
    for (std::size_t t = 0; t < copy.truck_set.trucks.size(); ++t) {
        pages.push_back(compose_page(copy, t, options, names[named]));
    }
    return pages;
}

// Built upright around (x, y) and turned at the end. The order matters to the writer: the closed
// wheel outline is filled and covers the bracket lines behind it, and the axle line goes on top.
std::array<Polyline, 4> caster_shape(float x, float y, float width, float height, float top_y, float angle) {
    const float k = width / 2.0f;
    const float m = height / 2.0f;
    std::array<Polyline, 4> out;
    out[0] = {{{x - k - 0.6f, top_y}, {x + k + 0.6f, top_y}}, false};
    out[1] = {{{x - k - 0.35f, top_y}, {x - k - 0.35f, y}, {x + k + 0.35f, y}, {x + k + 0.35f, top_y}}, false};
    const float r = 0.7f * std::fmin(k, m);
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    // Corner centres lie r inside the edges, clockwise from the upper right. Each arc adds 7
    // points, 28 in all, and joining one arc to the next draws the straight sides.
    const std::array<Point, 4> centres{Point{x + k - r, y - (m - r)}, Point{x + k - r, y + m - r},
                                       Point{x - (k - r), y + m - r}, Point{x - (k - r), y - (m - r)}};
    const std::array<float, 4> starts{-quarter, 0.0f, quarter, 2.0f * quarter};
    out[2].closed = true;
    out[2].points.reserve(28);
    for (std::size_t arc = 0; arc < 4; ++arc) {
        for (int j = 0; j <= 6; ++j) {
            const float phi = starts[arc] + static_cast<float>(j) * quarter / 6.0f;
            out[2].points.push_back({centres[arc].x + r * std::cos(phi), centres[arc].y + r * std::sin(phi)});
        }
    }
    out[3] = {{{x - 0.55f * k, y}, {x + 0.55f * k, y}}, false};
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    for (Polyline& line : out) {
        for (Point& p : line.points) {
            const float dx = p.x - x;
            const float dy = p.y - y;
            // With y pointing down, a positive angle turns clockwise on the page.
            p = {x + dx * cs - dy * sn, y + dx * sn + dy * cs};
        }
    }
    return out;
}

}  // namespace drawing
