/*
 * Judges whether a packed load could really stand: cases inside trucks, nothing overlapping, bars
 * in place, and each case held up. Records are first turned into axis-aligned world boxes in
 * double precision, and the checks compare those boxes. Because positions are stored as floats,
 * most comparisons widen the tolerance by the float step at the coordinates involved, so a load
 * far from the origin is judged by the precision it has. first_fault runs the checks in a fixed
 * order and reports the first failure; footing decides what carries one case, and footing_kind
 * sorts a standing result into a named class.
 */
#include "support/support_judge.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

namespace support_judge {

namespace {

using case_::CaseRecord;
using case_::PackContent;
using case_::TruckRecord;

struct Point {
    double x = 0.0, y = 0.0;
};

// Positive when b lies to the left of the line from o to a, and 0 when the three are in line. For
// o (0, 0), a (1, 0), b (0, 1) it is 1 * 1 - 0 * 0 = 1. Divided by the length from o to a it is
// b's distance from that line.
double cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull, counter-clockwise, by the monotone chain.
std::vector<Point> hull_of(std::vector<Point> points) {
    // The chain relies on this order, by x and then by y; it also brings equal points together for
    // the removal that follows.
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
                 points.end());
    // One or two points pass through unchanged; depth_inside treats them as a hull without an
    // inside.
    if (points.size() < 3) return points;
    std::vector<Point> hull(2 * points.size());
    std::size_t k = 0;
    // Lower side, left to right. A corner that does not turn strictly left is dropped, so points
    // along an edge do not stay in the hull.
    for (const Point& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0) --k;
        hull[k++] = p;
    }
    // Upper side, back from the last point but one, since the last is already in place. The bound
    // t keeps this pass from removing corners of the lower side.
    for (std::size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0) --k;
        hull[k++] = points[i];
    }
    // The upper pass ends on the starting point again, so its second copy is cut off.
    hull.resize(k - 1);
    return hull;
}

// How far the point lies inside the hull: its distance to the nearest edge,
// negative outside. A hull without an inside (fewer than three corners)
// holds nothing.
double depth_inside(const std::vector<Point>& hull, const Point& p) {
    if (hull.size() < 3) return -std::numeric_limits<double>::infinity();
    double depth = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Point& a = hull[i];
        const Point& b = hull[(i + 1) % hull.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // An edge without length has no direction and would divide by zero.
        if (length <= 0.0) continue;
        // Signed distance of p to the left of a->b.
        depth = std::min(depth, cross(a, b, p) / length);
    }
    return depth;
}

// The float step at the largest of the coordinates.
double step_at(std::initializer_list<double> values) {
    double largest = 0.0;
    for (const double v : values) largest = std::max(largest, std::fabs(v));
    return float_step(largest);
}

bool in_truck(const Box& box, const TruckRecord& t) {
    const double lo[3] = {t.x - t.width / 2.0, t.y - t.length / 2.0, t.z};
    // The cast makes the sum run in double; two floats would be added and rounded in single
    // precision.
    const double hi[3] = {t.x + t.width / 2.0, t.y + t.length / 2.0, static_cast<double>(t.z) + t.height};
    // A wall allows the tolerance beyond it, and positions are stored in
    // single precision: a case snapped exactly that far out lies a rounding
    // (well under a micrometre) past it in double.
    for (int a = 0; a < 3; ++a) {
        const double slack = kTolerance + 1e-6 + step_at({lo[a], hi[a]});
        // Stated as a negated "fits", so a box with a NaN coordinate counts as outside.
        if (!(box.lo[a] >= lo[a] - slack && box.hi[a] <= hi[a] + slack)) return false;
    }
    return true;
}

// Boxes overlap only if they do so on all three axes by more than the tolerance. Neighbours at x
// 0..0.6 and 0.6..1.2 share 0 on x, so they merely touch.
bool interpenetrate(const Box& a, const Box& b) {
    for (int k = 0; k < 3; ++k)
        if (!(std::min(a.hi[k], b.hi[k]) - std::max(a.lo[k], b.lo[k]) >
              kTolerance + step_at({a.lo[k], a.hi[k], b.lo[k], b.hi[k]})))
            return false;
    return true;
}

// The bars of each truck and track at distinct slots.
struct Track {
    std::size_t truck = 0;
    std::uint64_t track = 0;
    std::vector<std::uint64_t> slots;  // ascending, distinct
};

// Groups the bars by truck and track, in the order each pair first appears. Two bars in one slot
// become one here, so a doubled bar cannot pass for the two that a deck needs.
std::vector<Track> tracks_of(const PackContent& pack) {
    std::vector<Track> out;
    for (const case_::LoadBar& bar : pack.bars) {
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const Track& t) { return t.truck == bar.truck && t.track == bar.track; });
        if (it == out.end()) {
            out.push_back({static_cast<std::size_t>(bar.truck), bar.track, {}});
            // Adding an entry may move the vector's storage, so the iterator is taken afresh.
            it = out.end() - 1;
        }
        it->slots.push_back(bar.slot);
    }
    for (Track& t : out) {
        // unique removes only neighbouring duplicates, so the slots must be sorted first.
        std::sort(t.slots.begin(), t.slots.end());
        t.slots.erase(std::unique(t.slots.begin(), t.slots.end()), t.slots.end());
    }
    return out;
}

// Names count from 1: index 0 is "Case 1".
std::string case_name(std::size_t i) { return fmt::format("Case {}", i + 1); }

std::string box_text(const Box& b) {
    return fmt::format("x {:.4f}..{:.4f} y {:.4f}..{:.4f} z {:.4f}..{:.4f}", b.lo[0], b.hi[0], b.lo[1], b.hi[1],
                       b.lo[2], b.hi[2]);
}

}  // namespace

// The distance from the magnitude, rounded to float, to the next float above. At 1 this is about
// 0.00000012; at 9990 it is 1/1024, nearly a millimetre, which is why a fixed tolerance alone
// would not do.
double float_step(double value) {
    const float a = static_cast<float>(std::fabs(value));
    return static_cast<double>(std::nextafter(a, std::numeric_limits<float>::infinity())) - a;
}

// Expects rotations by quarter turns, where each local axis lands on a world axis of its own. A
// tipped case of 0.6 x 0.8 x 1.2 without further rotation measures 0.6 along x, 1.2 along y and
// 0.8 along z.
void world_extents(const CaseRecord& record, double out[3]) {
    // Standing a tipped case on its end turns it a quarter about x, its own
    // y axis to world -z; the turn acts after that.
    const glm::quat tip = glm::angleAxis(-1.5707963267948966f, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::quat q = record.tipped ? record.rotation * tip : record.rotation;
    const double sizes[3] = {record.width, record.depth, record.height};
    out[0] = out[1] = out[2] = 0.0;
    for (int local = 0; local < 3; ++local) {
        glm::vec3 axis(0.0f);
        axis[local] = 1.0f;
        const glm::vec3 w = q * axis;
        // A quarter-turned axis lies along the world axis of its largest
        // component.
        int along = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(w[k]) > std::fabs(w[along])) along = k;
        out[along] += sizes[local];
    }
}

// The position is the centre of the footprint in x and y but the underside in z: at z 0.9 a case
// 0.3 high spans 0.9 to 1.2.
Box world_box(const CaseRecord& record) {
    double e[3];
    world_extents(record, e);
    Box b;
    b.lo[0] = record.position.x - e[0] / 2.0;
    b.hi[0] = record.position.x + e[0] / 2.0;
    b.lo[1] = record.position.y - e[1] / 2.0;
    b.hi[1] = record.position.y + e[1] / 2.0;
    b.lo[2] = record.position.z;
    b.hi[2] = record.position.z + e[2];
    return b;
}

// Gives the middle of the bar, measured from the truck's low-y end; callers add half a bar's depth
// to each side.
double slot_y(const TruckRecord& truck, std::uint64_t slot) {
    return truck.y - truck.length / 2.0 + kFirstSlot + static_cast<double>(slot) * kSlotPitch;
}

// The level at which a case's underside rests on the bars. Track numbers above 3 share the fourth
// height, and first_fault places its beams by the same rule.
double deck_level(const TruckRecord& truck, std::uint64_t track) {
    return truck.z + kTrackHeights[std::min<std::uint64_t>(track, 3)] + kDeckLift;
}

// Tries the floor first, then gathers contacts with case tops and bars, and last asks whether the
// centre lies well enough inside their hull. `why` is filled on each path that ends without
// standing. `index` must be a valid place in `placed`.
Footing footing(const PackContent& pack, std::size_t index) {
    Footing f;
    const Box me = world_box(pack.placed[index]);
    const double bottom = me.lo[2];
    const Point centre{(me.lo[0] + me.hi[0]) / 2.0, (me.lo[1] + me.hi[1]) / 2.0};
    f.centre_x = centre.x;
    f.centre_y = centre.y;
    for (const TruckRecord& t : pack.trucks) {
        // Being level with a floor is not enough; the case must also lie within that same truck. A
        // floor ends the search, so such a footing lists no contacts.
        if (std::fabs(bottom - t.z) <= kTolerance + step_at({bottom, t.z}) && in_truck(me, t)) {
            f.stands = f.on_floor = true;
            return f;
        }
    }
    auto add = [&](double x0, double y0, double x1, double y1, bool bar, std::size_t source) {
        // Cuts the supporting rectangle down to this case's footprint. With the case at x 0..0.6,
        // a support at 0.5..1.1 leaves 0.5..0.6, while one at 0.7..1.3 leaves a width of -0.1,
        // which is no contact.
        const Contact c{std::max(x0, me.lo[0]),
                        std::max(y0, me.lo[1]),
                        std::min(x1, me.hi[0]),
                        std::min(y1, me.hi[1]),
                        bar,
                        source};
        // A sliver of a contact tips the case as if it were not there.
        const double least = kMinContact - kTolerance - step_at({c.min_x, c.max_x, c.min_y, c.max_y});
        if (c.max_x - c.min_x >= least && c.max_y - c.min_y >= least) {
            f.contacts.push_back(c);
        } else if (c.max_x - c.min_x > kTolerance && c.max_y - c.min_y > kTolerance) {
            // Slivers carry nothing and are kept only to explain a failure in the message.
            f.slivers.push_back(c);
        }
    };
    for (std::size_t j = 0; j < pack.placed.size(); ++j) {
        if (j == index) continue;
        const Box other = world_box(pack.placed[j]);
        // Only a top level with this underside can carry it; a higher or lower one is passed over
        // even if it lies within the footprint.
        if (std::fabs(other.hi[2] - bottom) > kTolerance + step_at({bottom})) continue;
        add(other.lo[0], other.lo[1], other.hi[0], other.hi[1], false, j);
    }
    for (const Track& track : tracks_of(pack)) {
        if (track.slots.size() < 2 || track.truck >= pack.trucks.size()) continue;  // a lone bar is a barrier
        const TruckRecord& t = pack.trucks[track.truck];
        if (std::fabs(deck_level(t, track.track) - bottom) > kTolerance + step_at({bottom})) continue;
        for (const std::uint64_t slot : track.slots) {
            const double y = slot_y(t, slot);
            // A bar reaches across the whole width of its truck. The slot serves as its source, as
            // the case index does for a top.
            add(t.x - t.width / 2.0, y - kBarDepth / 2.0, t.x + t.width / 2.0, y + kBarDepth / 2.0, true, slot);
        }
    }
    const auto sliver_note = [&]() {
        std::string note;
        for (const Contact& c : f.slivers)
            note += fmt::format(" (and a sliver {:.1f} x {:.1f} mm of {} {}, which carries nothing)",
                                (c.max_x - c.min_x) * 1000.0, (c.max_y - c.min_y) * 1000.0,
                                c.bar ? "bar slot" : "the top of case", c.bar ? c.source : c.source + 1);
        return note;
    };
    if (f.contacts.empty()) {
        f.why = fmt::format("rests on nothing at z {:.4f}", bottom) + sliver_note();
        return f;
    }
    const bool any_top = std::any_of(f.contacts.begin(), f.contacts.end(), [](const Contact& c) { return !c.bar; });
    std::set<std::size_t> bars;
    for (const Contact& c : f.contacts)
        if (c.bar) bars.insert(c.source);
    // A single bar lets the case tip over it, however well centred. One top beside it is enough to
    // move on to the hull test. `bars` cannot be empty here, as there are contacts and none is a
    // top.
    if (!any_top && bars.size() < 2) {
        f.why = fmt::format("stands on one bar (slot {}) at z {:.4f}", *bars.begin(), bottom) + sliver_note();
        return f;
    }
    // The corners are enough, because the hull of rectangles is the hull of their corners.
    std::vector<Point> corners;
    for (const Contact& c : f.contacts) {
        corners.push_back({c.min_x, c.min_y});
        corners.push_back({c.max_x, c.min_y});
        corners.push_back({c.min_x, c.max_y});
        corners.push_back({c.max_x, c.max_y});
    }
    // A centre on the hull's edge is the tipping point: it must lie inside
    // by a contact's least width, or by half its footprint where the case is
    // too small for that (its contacts can reach no further than its edges).
    const double needed = std::min(kMinContact, std::min(me.size(0), me.size(1)) / 2.0);
    // A case 0.6 wide carried only under its left half has its centre on the hull's edge, at depth
    // 0. A lid 0.5 x 1 m held across its full width at both ends has a hull as large as itself and
    // a depth of 0.25 m.
    const double depth = depth_inside(hull_of(corners), centre);
    if (!(depth >= needed - kCentreSlack - step_at({centre.x, centre.y}))) {
        std::string what;
        for (const Contact& c : f.contacts)
            what += fmt::format(" [{} {}: x {:.4f}..{:.4f} y {:.4f}..{:.4f}]", c.bar ? "bar slot" : "top of case",
                                c.bar ? c.source : c.source + 1, c.min_x, c.max_x, c.min_y, c.max_y);
        const std::string where = depth < 0.0
                                      ? std::string("outside the hull of its contacts")
                                      : fmt::format("{:.2f} mm inside the hull of its contacts, short of {:.1f} mm",
                                                    depth * 1000.0, needed * 1000.0);
        f.why = fmt::format("centre ({:.4f}, {:.4f}) lies {}{}", centre.x, centre.y, where, what) + sliver_note();
        return f;
    }
    f.stands = true;
    return f;
}

// Meant for a footing that stands: one without floor or contacts would fall through to "bridge".
std::string footing_kind(const Footing& f) {
    if (f.on_floor) return "floor";
    // A set, so that the classes below count different cases and not contacts.
    std::set<std::size_t> tops;
    bool bar = false;
    for (const Contact& c : f.contacts) {
        if (c.bar) {
            bar = true;
        } else {
            tops.insert(c.source);
        }
    }
    if (bar) return tops.empty() ? "deck" : "bar+top";
    if (tops.size() >= 3) return "lid";
    if (tops.size() == 1) return "stack";
    // Exactly two tops are left here. The centre over one of the contacts gives "tops"; over the
    // gap between them it gives "bridge".
    const bool over_one = std::any_of(f.contacts.begin(), f.contacts.end(), [&](const Contact& c) {
        return f.centre_x >= c.min_x && f.centre_x <= c.max_x && f.centre_y >= c.min_y && f.centre_y <= c.max_y;
    });
    return over_one ? "tops" : "bridge";
}

// Returns nothing when all checks pass. The order decides which fault is named when there are
// several: a case outside its truck is reported before any overlap, and missing support comes
// last.
std::optional<std::string> first_fault(const PackContent& pack) {
    std::vector<Box> boxes;
    boxes.reserve(pack.placed.size());
    // Boxes keep the order of `placed`, so one index serves both and also gives the case's name.
    for (const CaseRecord& c : pack.placed) boxes.push_back(world_box(c));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const bool held = std::any_of(pack.trucks.begin(), pack.trucks.end(),
                                      [&](const TruckRecord& t) { return in_truck(boxes[i], t); });
        // One truck must hold the whole case; lying partly in each of two does not count.
        if (!held) return case_name(i) + " lies outside every truck: " + box_text(boxes[i]);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (interpenetrate(boxes[i], boxes[j]))
                return fmt::format("Cases {} and {} overlap: {} / {}", i + 1, j + 1, box_text(boxes[i]),
                                   box_text(boxes[j]));
    for (const Track& track : tracks_of(pack)) {
        // Must come before the truck is looked up by this index.
        if (track.truck >= pack.trucks.size()) return fmt::format("a load bar names truck {}", track.truck);
        const TruckRecord& t = pack.trucks[track.truck];
        const double h = kTrackHeights[std::min<std::uint64_t>(track.track, 3)];
        for (const std::uint64_t slot : track.slots) {
            const double y = slot_y(t, slot);
            // The beam is centred on the slot along y and on the track's height along z. It spans
            // the truck's width by construction, so only its y range needs checking against the
            // truck.
            Box beam;
            beam.lo[0] = t.x - t.width / 2.0;
            beam.hi[0] = t.x + t.width / 2.0;
            beam.lo[1] = y - kBarDepth / 2.0;
            beam.hi[1] = y + kBarDepth / 2.0;
            beam.lo[2] = t.z + h - kBeamThickness / 2.0;
            beam.hi[2] = t.z + h + kBeamThickness / 2.0;
            if (beam.lo[1] < t.y - t.length / 2.0 - kTolerance || beam.hi[1] > t.y + t.length / 2.0 + kTolerance)
                return fmt::format("the bar of track {} slot {} lies outside its truck", track.track, slot);
            for (std::size_t i = 0; i < boxes.size(); ++i)
                if (interpenetrate(boxes[i], beam))
                    return fmt::format("{} crosses the beam of track {} slot {}: {}", case_name(i), track.track, slot,
                                       box_text(boxes[i]));
        }
    }
    // Looks at the bars themselves, since tracks_of has already merged equal slots.
    for (std::size_t a = 0; a < pack.bars.size(); ++a)
        for (std::size_t b = a + 1; b < pack.bars.size(); ++b)
            if (pack.bars[a] == pack.bars[b])
                return fmt::format("two bars in track {} slot {}", pack.bars[a].track, pack.bars[a].slot);
    for (std::size_t i = 0; i < pack.placed.size(); ++i) {
        const Footing f = footing(pack, i);
        if (!f.stands) return case_name(i) + " " + f.why + ": " + box_text(boxes[i]);
    }
    return std::nullopt;
}

}  // namespace support_judge
