/*
 * Runs randomised trials that build sound truck loads, edit them through the real window with keys
 * and pointer, and have the independent judge check what each edit leaves behind. A load builder
 * makes small features near the door end, a layout step slides them along the truck, and the judge
 * throws out a faulty load before any edit is tried on it. The trial loop then picks edits by
 * weight; each one drives the harness frame by frame and returns a record of what was tried. That
 * loop compares the packs before and after, judges the changed ones and updates the tally and the
 * list of failures, which outlive the single trial. All draws of a trial come from its seed and
 * number, so the order of draws is part of what makes a failure repeatable.
 */
#include "support/support_trials.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "document/history.hpp"
#include "document/packs.hpp"
#include "engine/gui.hpp"
#include "engine/input.hpp"
#include "interaction/load_bar.hpp"
#include "interaction/snapped_move/snapped_move.hpp"
#include "interaction/translation.hpp"
#include "kit/status.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "model/groups.hpp"
#include "scene/view.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/support_judge.hpp"
#include "tutorial/tutorial.hpp"

namespace support_trials {

namespace {

using case_::CaseRecord;
using case_::LoadBar;
using case_::PackContent;
using case_::TruckRecord;
using engine::Key;
namespace judge = support_judge;

constexpr double kPitch = judge::kSlotPitch;
// Counted with the judge's own figures, slot 265 lies 0.0508 * 266 = 13.5128 m from the door and
// its bar ends at 13.5378 m, inside 13.58. Slot 266 would reach 13.5636 + 0.025 = 13.5886 m, past
// the end. The number is fixed here, so it has to be changed by hand if the default truck gets
// another length.
constexpr std::uint64_t kHighestSlot = 265;  // of the default 13.58 m truck
// A point over the side panel in the 1280 x 800 window.
constexpr glm::vec2 kOverPanel{1100.0f, 400.0f};

// ---- random numbers

class Rng {
public:
    // The seed fixes the whole stream, and each draw moves it on. A draw added, removed or
    // reordered anywhere in a trial therefore changes all that follows, and a seed noted from an
    // old failure then replays something else. The standard leaves the algorithms of the
    // distributions open, so another standard library may also give other loads for the same seed.
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    // Needs a <= b, as the distribution does; callers working out a bound from the room that is
    // left have to check that room first.
    double uni(double a, double b) { return std::uniform_real_distribution<double>(a, b)(engine_); }
    int range(int a, int b) { return std::uniform_int_distribution<int>(a, b)(engine_); }  // inclusive
    bool chance(double p) { return uni(0.0, 1.0) < p; }
    // Needs a list that is not empty, since the index is drawn from 0 to size - 1; the callers
    // test for that. The result refers into the list, so the list must outlive its use.
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(range(0, static_cast<int>(v.size()) - 1))];
    }
    // A size as catalogues give them: mostly whole centimetres.
    double size(double a, double b) {
        const double v = uni(a, b);
        // Rounding can step outside the range, hence the clamp: with b = 0.437 a draw of 0.436
        // rounds to 0.44 and comes back as 0.437. Without it a case could be wider than the room
        // its caller measured. The clamp needs a <= b.
        return chance(0.6) ? std::clamp(std::round(v * 100.0) / 100.0, a, b) : v;
    }

private:
    std::mt19937_64 engine_;
};

// ---- building sound loads

TruckRecord default_truck() { return case_::default_scene().truck_set.trucks[0]; }

// The truck's y is the middle of its length, so the door end lies half a length below it.
double door(const TruckRecord& t) { return t.y - t.length / 2.0; }
// Tied to the default truck, which is the one the builder and the layout put their loads in.
double slot_y(std::uint64_t slot) { return judge::slot_y(default_truck(), slot); }

// A case whose world extents are (ex, ey, ez), standing with its footprint
// centre at (x, y) and its bottom at z, turned or tipped at random.
CaseRecord make_case(Rng& rng, double ex, double ey, double ez, double x, double y, double z) {
    // The same world box is reached in four ways, so that the program's handling of turned and
    // tipped cases is exercised without the load changing shape. Variant 0 stands upright, 1 is
    // upright with a quarter turn, 2 is tipped and 3 is tipped with a quarter turn. For a box of
    // 0.6 x 1.2 x 0.5, variant 1 stores width 1.2 and depth 0.6, and variant 3 stores height 0.6,
    // width 1.2 and depth 0.5.
    CaseRecord c = case_::default_case_record();
    c.casters = rng.chance(0.5);
    c.colour = static_cast<case_::CaseColour>(rng.range(0, 9));
    c.preset_name.reset();
    c.position = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    const int variant = rng.range(0, 3);
    // A quarter or three quarters of a turn give the same extents but different stored rotations.
    // The turn is drawn even for the variants that do not use it, so each case takes the same
    // number of draws.
    const glm::quat quarter = glm::angleAxis(1.5707964f * (rng.chance(0.5) ? 1.0f : 3.0f), glm::vec3(0, 0, 1));
    c.tipped = c.start_tipped = variant >= 2;
    c.rotation = (variant % 2 == 1) ? quarter : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    switch (variant) {
        case 0: c.width = float(ex), c.depth = float(ey), c.height = float(ez); break;
        case 1: c.width = float(ey), c.depth = float(ex), c.height = float(ez); break;
        case 2: c.width = float(ex), c.height = float(ey), c.depth = float(ez); break;
        default: c.height = float(ex), c.width = float(ey), c.depth = float(ez); break;
    }
    // The extents are measured back by the judge rather than taken on trust. If the turned or
    // tipped case does not come out at the box asked for, it falls back to plain upright, so the
    // callers can place neighbours by ex, ey and ez alone. The 1e-5 leaves room for the rounding
    // from double to float.
    double e[3];
    judge::world_extents(c, e);
    if (std::fabs(e[0] - ex) > 1e-5 || std::fabs(e[1] - ey) > 1e-5 || std::fabs(e[2] - ez) > 1e-5) {
        c.tipped = c.start_tipped = false;
        c.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        c.width = float(ex), c.depth = float(ey), c.height = float(ez);
    }
    return c;
}

// One part of a load, built at the door end of the default truck; the
// layout slides it along the truck (by whole slots when it has bars).
struct Feature {
    // Description for the failure report; the layout appends to it when it groups the cases.
    std::string what;
    std::vector<CaseRecord> cases;
    std::vector<LoadBar> bars;
    bool fixed = false;  // stays where it was built (the first feature only)
    // Covers the cases and the full depth of the bars, so a bar poking out beyond its cases counts
    // towards the room taken. A feature with neither would return the 1e9 start value, which is
    // why the builders put at least one part in.
    double min_y() const {
        double y = 1e9;
        for (const auto& c : cases) y = std::min(y, judge::world_box(c).lo[1]);
        for (const auto& b : bars) y = std::min(y, slot_y(b.slot) - judge::kBarDepth / 2.0);
        return y;
    }
    double max_y() const {
        double y = -1e9;
        for (const auto& c : cases) y = std::max(y, judge::world_box(c).hi[1]);
        for (const auto& b : bars) y = std::max(y, slot_y(b.slot) + judge::kBarDepth / 2.0);
        return y;
    }
};

// Makes one feature at a time in the coordinates of the default truck, close to the door end.
// Positions along the truck matter only within a feature, as the layout slides the whole of it
// afterwards. The builder keeps a reference to the random numbers, so those must outlive it.
// Overlaps and clashes that the random sizes still bring about are left to the judge, which
// discards the load.
class LoadBuilder {
public:
    explicit LoadBuilder(Rng& rng) : rng_(rng), t_(default_truck()) {}

    double left() const { return t_.x - t_.width / 2.0; }
    double right() const { return t_.x + t_.width / 2.0; }
    double start() const { return door(t_) + 0.02; }

    // Floor cases side by side across the truck.
    Feature row() {
        // Gaps are left out half the time, so that cases stand exactly face to face and the
        // overlap tolerance gets tested, not only loads with clear air between cases.
        Feature f;
        const int n = rng_.range(1, 4);
        double x = left() + (rng_.chance(0.5) ? 0.0 : rng_.uni(0.0, 0.2));
        for (int i = 0; i < n; ++i) {
            const double room = right() - x;
            // Ends the row before the room gets smaller than the smallest case; otherwise the
            // upper bound handed to the size draw would fall below its lower bound.
            if (room < 0.3) break;
            const double ex = rng_.size(0.3, std::min(1.2, room));
            const double ey = rng_.size(0.3, 1.2);
            const double ez = rng_.size(0.3, 1.5);
            f.cases.push_back(make_case(rng_, ex, ey, ez, x + ex / 2.0, start() + ey / 2.0, t_.z));
            x += ex + (rng_.chance(0.5) ? 0.0 : rng_.uni(0.0, 0.15));
        }
        f.what = fmt::format("row of {}", f.cases.size());
        return f;
    }

    // An upper case standing off-centre on `lower`, its centre over it.
    std::optional<CaseRecord> on_top(const CaseRecord& lower, double max_top) {
        // Gives nothing when the drawn height would pass max_top. The centre is kept 3 cm inside
        // the lower case's edges, three times the judge's 1 cm margin, so the upper case stands on
        // this one top even where most of it hangs over.
        const judge::Box b = judge::world_box(lower);
        const double ez = rng_.size(0.3, 1.0);
        if (b.hi[2] + ez > max_top) return std::nullopt;
        double ex = rng_.size(0.3, std::min(1.4, double(t_.width)));
        const double ey = rng_.size(0.3, 1.4);
        const double m = 0.03;  // the centre at least this far inside the lower case
        double cx = rng_.uni(b.lo[0] + m, b.hi[0] - m);
        const double cy = rng_.uni(b.lo[1] + m, b.hi[1] - m);
        // Kept inside the truck across: narrowed where the wall is near.
        ex = std::min(ex, 2.0 * std::min(cx - left(), right() - cx));
        // Near a wall the width is cut to twice the distance from the centre to the wall. With the
        // centre 0.1 m from the wall that leaves 0.2 m, below the smallest case, so the centre
        // goes back to the middle of the lower case and the width to 0.3 m. Only x is limited
        // here; an overhang along the truck is allowed for by the feature's own extent.
        if (ex < 0.3) {
            cx = std::clamp((b.lo[0] + b.hi[0]) / 2.0, left() + 0.15, right() - 0.15);
            ex = 0.3;
        }
        return make_case(rng_, ex, ey, ez, cx, cy, b.hi[2]);
    }

    Feature stack() {
        Feature f;
        const double ex = rng_.size(0.5, 1.2), ey = rng_.size(0.5, 1.2), ez = rng_.size(0.3, 1.0);
        const double x = rng_.uni(left() + ex / 2.0, right() - ex / 2.0);
        f.cases.push_back(make_case(rng_, ex, ey, ez, x, start() + 0.7 + ey / 2.0, t_.z));
        // The upper case is made complete before it is added, so the reference to the lower one is
        // no longer in use when the vector grows and may move its elements.
        if (auto up = on_top(f.cases[0], t_.z + t_.height)) f.cases.push_back(*up);
        if (f.cases.size() == 2 && rng_.chance(0.3))
            if (auto up = on_top(f.cases[1], t_.z + t_.height)) f.cases.push_back(*up);
        f.what = fmt::format("stack of {}", f.cases.size());
        return f;
    }

    // Two legs of one height and a lid across the gap between them.
    Feature bridge() {
        // The lid ends exactly at the far sides of its two contacts, so its centre is the middle
        // of their hull whatever the overlaps are. With legs at 0 to 0.5 and 0.9 to 1.4 and
        // overlaps of 0.1 and 0.3, the lid runs from 0.4 to 1.2 and its centre at 0.8 hangs over
        // the gap, over neither leg. This is the load that a rule looking only under the centre
        // would refuse.
        Feature f;
        const bool across = rng_.chance(0.5);
        const double h = rng_.size(0.3, 1.2);
        const double gap = rng_.uni(0.1, 0.7);
        if (across) {
            const double w1 = rng_.size(0.3, 0.7), w2 = rng_.size(0.3, 0.7);
            const double d1 = rng_.size(0.4, 1.0), d2 = rng_.size(0.4, 1.0);
            const double x1 = left() + rng_.uni(0.0, std::max(0.0, t_.width - w1 - gap - w2));
            const double x2 = x1 + w1 + gap;
            const double y = start() + 0.5;
            f.cases.push_back(make_case(rng_, w1, d1, h, x1 + w1 / 2.0, y + d1 / 2.0, t_.z));
            f.cases.push_back(make_case(rng_, w2, d2, h, x2 + w2 / 2.0, y + d2 / 2.0, t_.z));
            // Each overlap is at least 3 cm, since a contact narrower than 1 cm carries nothing
            // and the lid would then rest on one leg.
            const double o1 = rng_.uni(0.03, w1), o2 = rng_.uni(0.03, w2);
            const double lo = x1 + w1 - o1, hi = x2 + o2;
            // Both legs start at the same y, so the shallower one sets the depth they share. The
            // lid's centre stays 3 cm inside that shared depth, which keeps it within the hull in
            // the other direction too.
            const double common = std::min(d1, d2);
            const double dy = rng_.size(0.3, 1.2);
            const double cy = y + rng_.uni(0.03, common - 0.03);
            // The lid's bottom is given as h, not as the floor plus h, so it meets the tops of the
            // legs because the default truck's floor is at z 0. The same holds for the other
            // branch and for the lid on corners.
            f.cases.push_back(
                make_case(rng_, hi - lo, dy, rng_.size(0.3, std::min(1.0, t_.height - h)), (lo + hi) / 2.0, cy, h));
        } else {
            const double d1 = rng_.size(0.3, 0.7), d2 = rng_.size(0.3, 0.7);
            const double w = rng_.size(0.4, 1.2);
            const double x = rng_.uni(left() + w / 2.0, right() - w / 2.0);
            const double y1 = start() + 0.3;
            const double y2 = y1 + d1 + gap;
            f.cases.push_back(make_case(rng_, w, d1, h, x, y1 + d1 / 2.0, t_.z));
            f.cases.push_back(make_case(rng_, w, d2, h, x, y2 + d2 / 2.0, t_.z));
            const double o1 = rng_.uni(0.03, d1), o2 = rng_.uni(0.03, d2);
            const double lo = y1 + d1 - o1, hi = y2 + o2;
            const double lw = rng_.size(0.3, std::min(1.4, double(t_.width)));
            // The lid may hang over the sides of the legs, but the clamp keeps it between the
            // truck walls.
            const double cx =
                std::clamp(x + rng_.uni(-w / 2.0 + 0.03, w / 2.0 - 0.03), left() + lw / 2.0, right() - lw / 2.0);
            f.cases.push_back(
                make_case(rng_, lw, hi - lo, rng_.size(0.3, std::min(1.0, t_.height - h)), cx, (lo + hi) / 2.0, h));
        }
        f.what = across ? "bridge across" : "bridge along";
        return f;
    }

    // Three or four legs of one height and a lid on their corners.
    Feature lid() {
        // The legs stand on a two by two grid, k % 2 giving the column and k / 2 the row. One time
        // in about three a leg is left out, which leaves the lid on three corners.
        Feature f;
        const double h = rng_.size(0.3, 1.0);
        const double w = rng_.size(0.3, 0.6), d = rng_.size(0.3, 0.6);
        const double gx = rng_.uni(0.05, std::min(0.8, t_.width - 2.0 * w)), gy = rng_.uni(0.05, 0.8);
        const double x0 = left() + rng_.uni(0.0, std::max(0.0, t_.width - 2.0 * w - gx));
        const double y0 = start() + 0.4;
        const int skip = rng_.chance(0.3) ? rng_.range(0, 3) : -1;
        for (int k = 0; k < 4; ++k) {
            if (k == skip) continue;
            const int row_index = k / 2;
            const auto column = static_cast<double>(k % 2), row = static_cast<double>(row_index);
            const double x = x0 + column * (w + gx) + w / 2.0;
            const double y = y0 + row * (d + gy) + d / 2.0;
            f.cases.push_back(make_case(rng_, w, d, h, x, y, t_.z));
        }
        // With a leg missing, one edge of the hull cuts across the lid close to its centre, and
        // the overlaps decide on which side. On a lid of 1 x 1 m with overlaps of 0.03 m that edge
        // passes 0.03 / 1.414 = 0.021 m beyond the centre, still more than the 1 cm margin.
        const double ox = rng_.uni(0.03, w), oy = rng_.uni(0.03, d);
        const double lo_x = x0 + w - ox, hi_x = x0 + w + gx + rng_.uni(0.03, w);
        const double lo_y = y0 + d - oy, hi_y = y0 + d + gy + rng_.uni(0.03, d);
        f.cases.push_back(make_case(rng_, std::max(0.3, hi_x - lo_x), std::max(0.3, hi_y - lo_y),
                                    rng_.size(0.3, std::min(1.0, t_.height - h)), (lo_x + hi_x) / 2.0,
                                    (lo_y + hi_y) / 2.0, h));
        f.what = fmt::format("lid on {} corners", skip < 0 ? 4 : 3);
        return f;
    }

    // A case spanning the bars from `a` to `b` (slots), resting on both.
    std::optional<CaseRecord> deck_case(std::uint64_t a, std::uint64_t b, double level, double x_lo, double x_hi,
                                        double min_lo) {
        // The case begins at most 0.25 m before bar a and covers at least 2 cm of it, and ends in
        // the same way around bar b, so both bars count as contacts. `min_lo` is the end of the
        // case before it on the deck.
        const double ya = slot_y(a), yb = slot_y(b);
        const double half = judge::kBarDepth / 2.0;
        const double lo = std::max(min_lo, rng_.uni(ya - half - 0.25, ya + half - 0.02));
        // The previous case can push the start so far that less than 1.5 cm of bar a is left. The
        // case would then come close to the 1 cm below which a contact carries nothing, so the
        // place stays empty.
        if (lo > ya + half - 0.015) return std::nullopt;
        double hi = rng_.uni(yb - half + 0.02, yb + half + 0.25);
        if (hi - lo < 0.3) hi = lo + 0.3;
        if (x_hi - x_lo < 0.3) return std::nullopt;
        const double ex = rng_.size(0.3, std::min(1.4, x_hi - x_lo));
        const double x = rng_.uni(x_lo + ex / 2.0, x_hi - ex / 2.0);
        // The height drawn is at most the room less 5 mm, so 0.31 m of room leaves 0.305 m, just
        // over the smallest case. Less room would turn the bounds of the size draw round.
        const double room = t_.z + t_.height - level;
        if (room < 0.31) return std::nullopt;
        return make_case(rng_, ex, hi - lo, rng_.size(0.3, std::min(1.2, room - 0.005)), x, (lo + hi) / 2.0, level);
    }

    Feature deck() {
        Feature f;
        const auto track = static_cast<std::uint64_t>(rng_.range(0, 3));
        const double level = judge::deck_level(t_, track);
        const int n = rng_.range(2, 6);
        // Bars are 8 to 30 slots apart, that is 0.41 to 1.52 m. Six bars reach slot 5 + 5 * 30 =
        // 155 at the most, well within the truck before the layout slides them.
        std::uint64_t slot = static_cast<std::uint64_t>(rng_.range(2, 5));
        std::vector<std::uint64_t> slots;
        for (int i = 0; i < n; ++i) {
            slots.push_back(slot);
            slot += static_cast<std::uint64_t>(rng_.range(8, 30));
        }
        for (const auto s : slots) f.bars.push_back({0, track, s});
        double last_hi = -1e9;
        // Walks the deck bay by bay, a bay reaching over one or two bar gaps. The next bay begins
        // at the bar where this one ended, so two cases can share one bar, and `last_hi` keeps the
        // later one from starting inside the earlier.
        for (std::size_t i = 0; i + 1 < slots.size();) {
            const std::size_t j = std::min(slots.size() - 1, i + static_cast<std::size_t>(rng_.range(1, 2)));
            if (rng_.chance(0.75)) {
                // Two cases side by side split the bay at one x. Both are held against the same
                // `last_hi`, and the further of their two ends becomes the new one. A bay that
                // gets no case keeps the old end.
                const bool two = rng_.chance(0.3);
                const double split = two ? t_.x + rng_.uni(-0.4, 0.4) : right();
                double hi = last_hi;
                if (auto c = deck_case(slots[i], slots[j], level, left(), split, last_hi)) {
                    f.cases.push_back(*c);
                    hi = judge::world_box(*c).hi[1];
                    // The overhang of a stacked case is not counted in `last_hi`. Should it run
                    // into a case of the next bay, the judge finds the overlap and the whole load
                    // is thrown away.
                    if (rng_.chance(0.2))
                        if (auto up = on_top(*c, t_.z + t_.height)) f.cases.push_back(*up);
                }
                if (two)
                    if (auto c = deck_case(slots[i], slots[j], level, split, right(), last_hi)) {
                        f.cases.push_back(*c);
                        hi = std::max(hi, judge::world_box(*c).hi[1]);
                    }
                last_hi = hi;
            }
            i = j;
        }
        // Floor cases under a deck high enough for them.
        const double under = judge::kTrackHeights[track] - judge::kBeamThickness / 2.0 - 0.005;
        if (under >= 0.3 && rng_.chance(0.6)) {
            double y = slot_y(slots.front());
            for (int k = rng_.range(1, 3); k > 0; --k) {
                const double ey = rng_.size(0.3, 0.9);
                // The floor cases end before the last bar, so they add nothing to the feature's
                // length.
                if (y + ey > slot_y(slots.back())) break;
                const double ex = rng_.size(0.3, 1.2);
                f.cases.push_back(make_case(rng_, ex, ey, rng_.size(0.3, std::min(1.2, under)),
                                            rng_.uni(left() + ex / 2.0, right() - ex / 2.0), y + ey / 2.0, t_.z));
                y += ey + rng_.uni(0.0, 0.3);
            }
        }
        f.what = fmt::format("deck of {} bars on track {} with {} cases", n, track, f.cases.size());
        return f;
    }

    // A case resting on the last bar of a deck and on the top of a floor
    // case as high as the deck, beyond it.
    Feature bar_and_top() {
        // The floor case gets exactly the height of the deck level, so that its top and the bar
        // form one level; were they apart by more than the judge's 0.1 mm, only one of them would
        // carry. Only the two lowest tracks are used, which keeps that case at 0.35 or 0.85 m.
        Feature f;
        const auto track = static_cast<std::uint64_t>(rng_.range(0, 1));
        const double level = judge::deck_level(t_, track);
        const auto a = static_cast<std::uint64_t>(rng_.range(2, 6));
        const auto b = a + static_cast<std::uint64_t>(rng_.range(10, 30));
        f.bars = {{0, track, a}, {0, track, b}};
        // Divides the deck across the truck: the optional ordinary deck case stays on one side of
        // it, the floor case and the case under test on the other, so these cannot meet even
        // though they share bar b.
        const double split = t_.x + rng_.uni(-0.5, 0.3);
        if (rng_.chance(0.5))
            if (auto c = deck_case(a, b, level, left(), split, -1e9)) f.cases.push_back(*c);
        const double yb = slot_y(b);
        const double half = judge::kBarDepth / 2.0;
        const double ped_lo = yb + half + rng_.uni(0.0, 0.4);
        const double ped_ey = rng_.size(0.3, 0.8);
        const double ped_ex = rng_.size(0.3, right() - split);
        const double ped_x = rng_.uni(split + ped_ex / 2.0, right() - ped_ex / 2.0);
        f.cases.push_back(make_case(rng_, ped_ex, ped_ey, level - t_.z, ped_x, ped_lo + ped_ey / 2.0, t_.z));
        // The case covers at least 2 cm of the bar and 3 cm of the floor case's top, both above
        // the 1 cm that a contact needs. It needs no second bar, as the top carries with the one.
        const double lo = rng_.uni(yb - half - 0.15, yb + half - 0.02);
        double hi = rng_.uni(ped_lo + 0.03, ped_lo + ped_ey);
        if (hi - lo < 0.3) hi = lo + 0.3;
        const double ex = rng_.size(0.3, right() - split);
        const double x = std::clamp(ped_x + rng_.uni(-0.2, 0.2), split + ex / 2.0, right() - ex / 2.0);
        f.cases.push_back(make_case(rng_, ex, hi - lo, rng_.size(0.3, 1.0), x, (lo + hi) / 2.0, level));
        f.what = fmt::format("case on bar {} and a top, track {}", b, track);
        return f;
    }

    // The load of the report: bars 10 and 40 on track 0, a red
    // 0.6 x 1.574 x 0.5 m case on them, a 0.6 m cube on the floor 1 m
    // beyond slot 40.
    Feature report_deck() {
        // The two bars are 30 slots apart, 30 * 0.0508 = 1.524 m, and each adds half its 0.05 m
        // depth, so a case of 1.574 m centred between them ends flush with the outer edges of
        // both. Its contacts are therefore the full depth of the bars, with no overhang to blur
        // the result.
        Feature f;
        f.bars = {{0, 0, 10}, {0, 0, 40}};
        CaseRecord red =
            make_case(rng_, 0.6, 1.574, 0.5, t_.x, (slot_y(10) + slot_y(40)) / 2.0, judge::deck_level(t_, 0));
        red.colour = case_::CaseColour::Red;
        f.cases.push_back(red);
        f.cases.push_back(make_case(rng_, 0.6, 0.6, 0.6, t_.x, slot_y(40) + 1.0, t_.z));
        // Keeps the bars at slots 10 and 40 in the first pack; in the other packs the layout
        // slides this feature like the rest.
        f.fixed = true;
        f.what = "the reported deck (bars 10 and 40, case on them, cube beyond)";
        return f;
    }

    // A lone bar: a barrier across the truck.
    Feature lone_bar() {
        Feature f;
        f.bars = {{0, static_cast<std::uint64_t>(rng_.range(0, 3)), 3}};
        f.what = fmt::format("lone bar on track {}", f.bars[0].track);
        return f;
    }

private:
    Rng& rng_;
    TruckRecord t_;
};

// The features laid along the truck with gaps between; those that no
// longer fit are left out.
PackContent lay_out(Rng& rng, std::vector<Feature> features, bool keep_fixed, std::string* what) {
    // Each feature moves as one rigid piece, so what stood in the builder's coordinates still
    // stands, apart from the rounding of the new positions to float. The features are taken by
    // value because they are changed here.
    PackContent pack;
    pack.trucks = {default_truck()};
    const TruckRecord t = pack.trucks[0];
    const double end = t.y + t.length / 2.0;
    double cursor = door(t) + rng.uni(0.0, 0.4);
    std::uint64_t group = 1;
    for (Feature& f : features) {
        double shift = cursor - f.min_y();
        std::int64_t slots = 0;
        // A fixed feature ignores the cursor, so it has to come first or it could land on a
        // feature already laid. The random list puts it at the front for that reason.
        if (keep_fixed && f.fixed) {
            shift = 0.0;
        } else if (!f.bars.empty()) {
            // Bars can only sit in slots, so a feature with bars moves by whole slots, rounded up
            // so that it does not reach back over the one before. A shift of 1.00 m is 19.7 slots,
            // so it becomes 20 slots or 1.016 m, and its cases move by that same 1.016 m to stay
            // on their bars.
            slots = static_cast<std::int64_t>(std::ceil(shift / kPitch));
            shift = static_cast<double>(slots) * kPitch;
        }
        // A feature too long for the rest of the truck is skipped without moving the cursor, so a
        // shorter one later in the list can still take the place.
        if (f.max_y() + shift > end - 0.01) continue;
        bool slotted = true;
        for (const auto& b : f.bars) {
            // Worked out in signed numbers, since a shift towards the door may take a slot below
            // 0, which an unsigned slot could not show. Nothing of the feature is changed until
            // all its bars are known to fit.
            const std::int64_t s = static_cast<std::int64_t>(b.slot) + slots;
            slotted = slotted && s >= 0 && s <= static_cast<std::int64_t>(kHighestSlot);
        }
        if (!slotted) continue;
        for (auto& b : f.bars) b.slot = static_cast<std::uint64_t>(static_cast<std::int64_t>(b.slot) + slots);
        for (auto& c : f.cases) c.position.y = static_cast<float>(c.position.y + shift);
        // A feature as a closed group now and then.
        if (f.cases.size() >= 2 && rng.chance(0.25)) {
            // Group numbers start at 1 in each pack and rise by one for each group, so no two
            // features of a pack share one.
            for (auto& c : f.cases) c.group = group;
            ++group;
            f.what += " (grouped)";
        }
        pack.placed.insert(pack.placed.end(), f.cases.begin(), f.cases.end());
        pack.bars.insert(pack.bars.end(), f.bars.begin(), f.bars.end());
        if (what) *what += (what->empty() ? "" : "; ") + f.what;
        // The extent is taken again after the move, so it already stands in truck coordinates and
        // needs no shift added.
        cursor = f.max_y() + rng.uni(0.1, 1.0);
    }
    return pack;
}

// Stacks and decks each fill two of the nine cases, so they come up twice as often as the other
// kinds. The fixed deck, when it is drawn, goes in before the rest, as the layout needs.
std::vector<Feature> random_features(Rng& rng) {
    LoadBuilder b(rng);
    std::vector<Feature> out;
    if (rng.chance(0.2)) out.push_back(b.report_deck());
    const int n = rng.range(2, 5);
    for (int i = 0; i < n; ++i) {
        switch (rng.range(0, 8)) {
            case 0: out.push_back(b.row()); break;
            case 1: out.push_back(b.stack()); break;
            case 2: out.push_back(b.bridge()); break;
            case 3: out.push_back(b.lid()); break;
            case 4:
            case 5: out.push_back(b.deck()); break;
            case 6: out.push_back(b.bar_and_top()); break;
            case 7: out.push_back(b.lone_bar()); break;
            default: out.push_back(b.stack()); break;
        }
    }
    return out;
}

// ---- the prefabs of the trials' library

libraries::Prefab prefab_of(const char* name, std::vector<CaseRecord> cases) {
    // The prefab is built from a selection, so all the cases are marked as selected first. The
    // list is a copy and the caller's cases keep their state.
    for (auto& c : cases) c.selected = true;
    libraries::Prefab p = groups::prefab_from_selection(cases);
    p.name = name;
    return p;
}

// Draws nothing at random, so the prefabs are the same in each run. The position is the centre of
// the footprint and the bottom of the case.
CaseRecord plain(double w, double d, double h, double x, double y, double z) {
    CaseRecord c = case_::default_case_record();
    c.tipped = c.start_tipped = false;
    c.casters = false;
    c.width = float(w), c.depth = float(d), c.height = float(h);
    c.position = {float(x), float(y), float(z)};
    return c;
}

// Each prefab stands by itself and shows one kind of support. The pair touches face to face at x
// 0.6. The stack's upper case runs from 0.25 to 0.85 over a lower one ending at 0.8. The bridge
// has legs at 0 to 0.4 and 0.8 to 1.2 with the lid's centre at 0.6, over the gap. The lid runs
// from 0.1 to 1.1 and rests 0.3 m on each of its four corners.
std::vector<libraries::Prefab> trial_prefabs() {
    return {
        prefab_of("Pair", {plain(0.6, 0.6, 0.6, 0.3, 0.3, 0.0), plain(0.6, 0.6, 0.6, 0.9, 0.3, 0.0)}),
        prefab_of("Stack", {plain(0.8, 0.8, 0.6, 0.4, 0.4, 0.0), plain(0.6, 0.6, 0.5, 0.55, 0.45, 0.6)}),
        prefab_of("Bridge", {plain(0.4, 0.6, 0.6, 0.2, 0.3, 0.0), plain(0.4, 0.6, 0.6, 1.0, 0.3, 0.0),
                             plain(1.2, 0.6, 0.4, 0.6, 0.3, 0.6)}),
        prefab_of("Lid", {plain(0.4, 0.4, 0.5, 0.2, 0.2, 0.0), plain(0.4, 0.4, 0.5, 1.0, 0.2, 0.0),
                          plain(0.4, 0.4, 0.5, 0.2, 1.0, 0.0), plain(0.4, 0.4, 0.5, 1.0, 1.0, 0.0),
                          plain(1.0, 1.0, 0.4, 0.6, 0.6, 0.5)}),
    };
}

// Indices count from 0 while the reports number cases from 1, hence the default of one added.
std::string list_text(const std::vector<std::uint64_t>& v, std::uint64_t plus = 1) {
    std::string s;
    for (const auto i : v) s += (s.empty() ? "" : ",") + std::to_string(i + plus);
    return s;
}

// Indices past the end of the list are passed over, which lets a caller print two lists of
// different length with one set of indices.
std::string bar_text(const std::vector<LoadBar>& bars, const std::vector<std::uint64_t>& which) {
    std::string s;
    for (const auto i : which)
        if (i < bars.size()) s += fmt::format("{}[t{} s{}]", s.empty() ? "" : ",", bars[i].track, bars[i].slot);
    return s;
}

constexpr std::uint8_t kTop = 4, kFront = 0, kLeft = 2, kIsometric = 6;

const char* view_name(std::uint8_t preset) {
    switch (preset) {
        case kTop: return "Top";
        case kFront: return "Front";
        case kLeft: return "Left";
        default: return "Isometric";
    }
}

}  // namespace

std::uint64_t trial_seed(std::uint64_t seed, std::uint64_t trial) {
    // splitmix64 of the pair: neighbouring trials share nothing.
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + trial + 0x632BE59BD9B4E019ull;
    // The multiplications are meant to wrap at 64 bits. Nothing but the two numbers goes in, so a
    // single trial can draw its stream again without the trials before it.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// What lasts from trial to trial: the harness, the tally, the failures and the places of widgets
// found so far. Its edit methods all follow one course: choose a target, set the selection, put
// the pointer in place, press the keys and return an Edit for the trial loop to judge. They step
// the harness themselves, because input takes effect only when a frame runs.
struct Trials::State {
    explicit State(harness::Harness& harness) : h(harness) {}

    harness::Harness& h;
    Tally tally;
    std::vector<Failure> failures;
    // The view last set here, empty before the first trial. The drag plane and the names in the
    // reports are taken from it, so a view changed by another way would leave it out of step.
    std::optional<std::uint8_t> view;
    std::map<std::string, ImVec2> widget_at;  // found widgets, by role
    // By prefab index: the place of the button and the item id seen there, so that a later visit
    // can tell whether the same button is still under the pointer.
    std::map<std::size_t, std::pair<ImVec2, ImGuiID>> prefab_at;

    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    snapped_move::SnappedMove& move() { return h.res<snapped_move::SnappedMove>(); }
    load_bar::BarMove& bar_move() { return h.res<load_bar::BarMove>(); }

    // ---- the view

    void set_view(std::uint8_t preset) {
        if (view == preset) return;
        harness::show_view(h, preset);
        view = preset;
    }

    // The normal of the plane in which the pointer drags: level in the top and isometric views,
    // upright in the front and left ones. Where z is zero, the pointer sets the height as well,
    // and the targets are chosen to suit.
    glm::vec3 plane_normal() const {
        if (view == kFront) return {0.0f, 1.0f, 0.0f};
        if (view == kLeft) return {1.0f, 0.0f, 0.0f};
        return {0.0f, 0.0f, 1.0f};
    }

    // The pointer's place for a world point, when it shows in the 3D view.
    std::optional<glm::vec2> screen_of(const glm::vec3& p) {
        // Points within 4 points of the viewport's edge count as not showing, so the pointer does
        // not end up on a border between the view and a panel.
        const auto s = h.on_screen(p);
        const auto& vp = h.res<view::ViewSettings>().viewport;
        if (!s || !vp) return std::nullopt;
        if (s->x < vp->min_x + 4 || s->x > vp->max_x - 4 || s->y < vp->min_y + 4 || s->y > vp->max_y - 4)
            return std::nullopt;
        return s;
    }

    // Moves the pointer to the world point in `steps` frames.
    bool point_at(const glm::vec3& p, int steps = 2) {
        const auto to = screen_of(p);
        // Returns false without moving the pointer when the target does not show. Otherwise a
        // frame runs after each part of the way, so that a running move sees a path and not a
        // jump; two steps stop at the half and at the end.
        if (!to) return false;
        const glm::vec2 from = h.res<engine::MouseInput>().position;
        for (int i = 1; i <= steps; ++i) {
            const glm::vec2 q = from + (*to - from) * (static_cast<float>(i) / static_cast<float>(steps));
            h.move_pointer(q.x, q.y);
            h.step();
        }
        return true;
    }

    // Moves the pointer onto the middle of a placed case's box in one frame.
    bool point_at_middle(std::uint64_t i) {
        const judge::Box b = judge::world_box(scene().placed[i]);
        return point_at(
            {float((b.lo[0] + b.hi[0]) / 2), float((b.lo[1] + b.hi[1]) / 2), float((b.lo[2] + b.hi[2]) / 2)}, 1);
    }

    void tap(Key key) { h.tap(key); }

    std::string status_text() {
        const auto* line = status::current_status_line(h.res<engine::GuiState>());
        return line ? line->title + ": " + line->message : std::string("no status");
    }

    // Ends whatever move is still running; true when one was.
    bool escape_if_moving() {
        // Bounded at three presses, so a move that does not give way to Escape cannot hang the
        // run. Both kinds of move are watched, that of cases and that of a bar.
        bool was = false;
        for (int i = 0; i < 3 && (move().moving || bar_move().moving()); ++i) {
            was = true;
            tap(Key::Escape);
        }
        return was;
    }

    // ---- the judge over every pack

    std::optional<std::pair<std::string, std::string>> fault() {
        // Looks at all the packs and not just the open one, because an edit can be carried over to
        // the others and leave a case there without support. Gives the pack's name and the fault.
        const auto all = packs::all_packs(scene());
        for (const auto& p : all)
            if (auto f = judge::first_fault(p.content)) return std::make_pair(p.name, *f);
        return std::nullopt;
    }

    // ---- selection, as a click or a crossing box leaves it

    bool pickable(std::uint64_t i) {
        const auto& s = scene();
        return !s.open_group || s.placed[i].group == s.open_group;
    }
    // The case and, with no group open, the rest of its closed group.
    std::vector<std::uint64_t> unit_of(std::uint64_t i) {
        // The members come in rising order of index, so the first of them need not be the case
        // asked for. With a group open its cases are picked one by one, and the unit is that
        // single case.
        const auto& s = scene();
        std::vector<std::uint64_t> out;
        if (s.open_group || !s.placed[i].group) return {i};
        for (std::uint64_t j = 0; j < s.placed.size(); ++j)
            if (s.placed[j].group == s.placed[i].group) out.push_back(j);
        return out;
    }
    // Replaces the whole selection, that of the truck included, so nothing left from the edit
    // before takes part in the next. The indices must belong to the live pack.
    void select(const std::vector<std::uint64_t>& cases, const std::vector<std::uint64_t>& bars) {
        auto& s = scene();
        for (auto& c : s.placed) c.selected = false;
        for (const auto i : cases) s.placed[i].selected = true;
        s.selected_bars = bars;
        s.truck_set.selected_truck.reset();
    }
    std::optional<std::uint64_t> random_case(Rng& rng) {
        std::vector<std::uint64_t> candidates;
        for (std::uint64_t i = 0; i < scene().placed.size(); ++i)
            if (pickable(i)) candidates.push_back(i);
        if (candidates.empty()) return std::nullopt;
        return rng.pick(candidates);
    }
    // The bars a case stands on, by index into the bar list.
    std::vector<std::uint64_t> bars_under(std::uint64_t i) {
        // The judge names a bar only by its slot, and two bars may share a slot on different
        // tracks. The deck level therefore has to match the bottom of the case too: with bars in
        // slot 40 on tracks 0 and 1, a case at 0.35 m is on the one of track 0 only.
        std::vector<std::uint64_t> out;
        const PackContent pack{scene().truck_set.trucks, scene().placed, {}, scene().bars};
        const judge::Footing f = judge::footing(pack, i);
        for (const auto& c : f.contacts) {
            if (!c.bar) continue;
            for (std::uint64_t b = 0; b < pack.bars.size(); ++b)
                if (pack.bars[b].slot == c.source &&
                    std::fabs(judge::deck_level(pack.trucks[0], pack.bars[b].track) -
                              judge::world_box(pack.placed[i]).lo[2]) <= judge::kTolerance)
                    out.push_back(b);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // The unit of `lead` and, at the chance `more`, that of another case.
    std::vector<std::uint64_t> units_around(Rng& rng, std::uint64_t lead, double more) {
        std::vector<std::uint64_t> cases = unit_of(lead);
        if (rng.chance(more))
            if (const auto other = random_case(rng)) {
                for (const auto i : unit_of(*other)) cases.push_back(i);
                // The second case may belong to the unit already taken, so the list is sorted and
                // doubles are dropped.
                std::sort(cases.begin(), cases.end());
                cases.erase(std::unique(cases.begin(), cases.end()), cases.end());
            }
        return cases;
    }

    // Load bars to take with `cases`: at the chance `on_theirs` some of the
    // bars they stand on (all of them at the chance `all`, else one), or
    // any one bar of the pack. `deck`: every bar under them, two or more.
    struct BarPick {
        std::vector<std::uint64_t> bars;
        bool deck = false;
    };
    // Needs at least one bar in the pack, since the fallback draws an index from the list; the
    // callers check that. The fallback may hit a bar under cases that do not move, which tests
    // whether the program refuses to pull it away.
    BarPick bars_with(Rng& rng, const std::vector<std::uint64_t>& cases, double on_theirs, double all) {
        std::vector<std::uint64_t> under;
        for (const auto i : cases)
            for (const auto b : bars_under(i)) under.push_back(b);
        std::sort(under.begin(), under.end());
        under.erase(std::unique(under.begin(), under.end()), under.end());
        BarPick pick;
        if (!under.empty() && rng.chance(on_theirs)) {
            pick.bars = rng.chance(all) ? under : std::vector<std::uint64_t>{rng.pick(under)};
            // One bar picked out of two differs from the full list, and a single bar is no deck,
            // so neither sets the flag.
            pick.deck = pick.bars == under && under.size() >= 2;
        } else {
            pick.bars = {static_cast<std::uint64_t>(rng.range(0, int(scene().bars.size()) - 1))};
        }
        return pick;
    }

    // ---- where the pointer goes in a move

    // A world point for the pointer: near where the lead stands, on a top,
    // on a deck or anywhere on the floor, on the current drag plane.
    glm::vec3 target_point(Rng& rng, const CaseRecord& lead, std::string& what) {
        const auto& s = scene();
        const TruckRecord t = s.truck_set.trucks[0];
        const judge::Box b = judge::world_box(lead);
        const glm::vec3 centre{float((b.lo[0] + b.hi[0]) / 2.0), float((b.lo[1] + b.hi[1]) / 2.0),
                               float((b.lo[2] + b.hi[2]) / 2.0)};
        const float half_height = float(b.size(2) / 2.0);
        // In a vertical plane the pointer sets the centre's height: a level
        // plus the half height puts the bottom there.
        const float tremor = rng.chance(0.5) ? 0.01f : float(rng.uni(-0.02, 0.03));
        glm::vec3 p = centre;
        // Four choices in ten stay near the lead, two go to a top, two to a deck and two to the
        // floor. Where there is no case, or there are fewer than two bars, the choice drops
        // through to the next branch and at last to the floor, so a target is found for any pack.
        const int choice = rng.range(0, 9);
        if (choice <= 3) {
            const float dx = float(rng.uni(-0.6, 0.6)), dy = float(rng.uni(-0.8, 0.8));
            // Each axis is left at zero three times in ten, so moves straight along or across come
            // up as well as slanting ones.
            p = centre + glm::vec3(rng.chance(0.3) ? 0.0f : dx, rng.chance(0.3) ? 0.0f : dy, 0.0f);
            if (plane_normal().z == 0.0f && rng.chance(0.5)) p.z += float(rng.uni(-0.05, 0.05));
            what = fmt::format("near ({:+.3f}, {:+.3f})", p.x - centre.x, p.y - centre.y);
        } else if (choice <= 5 && !s.placed.empty()) {
            const CaseRecord& other = s.placed[static_cast<std::size_t>(rng.range(0, int(s.placed.size()) - 1))];
            const judge::Box o = judge::world_box(other);
            p = {float(rng.uni(o.lo[0], o.hi[0])), float(rng.uni(o.lo[1], o.hi[1])), float(o.hi[2])};
            // The pointer sets the height of the centre here. For a top at 0.6 m, a case 0.5 m
            // high and a tremor of 0.01 m it goes to 0.86 m, which puts the bottom 1 cm above the
            // top, near enough to test the snapping but not exact.
            if (plane_normal().z == 0.0f) p.z = float(o.hi[2]) + half_height + tremor;
            what = fmt::format("onto a top at z {:.3f}", o.hi[2]);
        } else if (choice <= 7 && s.bars.size() >= 2) {
            const LoadBar& bar = s.bars[static_cast<std::size_t>(rng.range(0, int(s.bars.size()) - 1))];
            const double level = judge::deck_level(t, bar.track);
            p = {float(rng.uni(t.x - 0.9, t.x + 0.9)), float(judge::slot_y(t, bar.slot) + rng.uni(-0.8, 0.8)),
                 float(level)};
            if (plane_normal().z == 0.0f) p.z = float(level) + half_height + tremor;
            what = fmt::format("to the deck level {:.3f} of track {}", level, bar.track);
        } else {
            p = {float(rng.uni(t.x - 1.1, t.x + 1.1)), float(rng.uni(t.y - 6.5, t.y + 6.5)), t.z};
            if (plane_normal().z == 0.0f) p.z = t.z + half_height + tremor;
            what = "onto the floor";
        }
        // The drag plane keeps the coordinate along its normal.
        if (view == kFront) p.y = centre.y;
        if (view == kLeft) p.x = centre.x;
        what += fmt::format(" pointer ({:.3f}, {:.3f}, {:.3f})", p.x, p.y, p.z);
        return p;
    }

    // Back where it began, the moving set (and the bars it carries, in
    // their own slots again) is the load the trial started from, which
    // stood: a move must be placeable there. The status when it is not.
    std::string refused_at_home() {
        // Gives an empty text when no move runs, when the move creates cases and so has no place
        // it came from, when the lead is not exactly where it began, or when the place is
        // accepted. The comparison is exact on purpose: a place a little way off may rightly be
        // refused.
        if (!move().moving || move().moving->creates_cases) return {};
        const snapped_move::MovingSet& m = *move().moving;
        const CaseRecord& now = scene().placed.at(m.lead);
        const bool home =
            now.position == m.origin_position && now.rotation == m.origin_rotation && now.tipped == m.origin_tipped;
        return home && m.blocked ? status_text() : std::string();
    }

    // Turns and tips of a lone lead during a move.
    std::string turns(Rng& rng) {
        static const Key kKeys[] = {Key::A, Key::D, Key::Q, Key::E, Key::W, Key::S};
        std::string keys;
        // Most moves go without a turn. The keys are tapped whether or not the lead has followers,
        // so a set gets them too.
        if (!rng.chance(0.3)) return keys;
        for (int n = rng.range(1, 2); n > 0; --n) {
            const Key k = kKeys[rng.range(0, 5)];
            tap(k);
            keys += static_cast<char>(k);
        }
        return " keys " + keys;
    }

    // Follows the pointer to a target and places: Enter or a click, with
    // Alt (row) or Alt+Shift (flood) held for a fill. Returns the text of
    // what was done; `refused` when the move was still running after it.
    std::string follow_and_place(Rng& rng, bool may_fill, bool& refused, std::string& fill,
                                 std::string* home_refused = nullptr) {
        // A move must already be running, as its lead is read straight away.
        const std::uint64_t lead_index = move().moving->lead;
        std::string out = turns(rng);
        std::string where;
        bool pointed = false;
        // A target may lie outside the view, so up to four are drawn. If none shows, the move is
        // cancelled and counted as refused.
        for (int attempt = 0; attempt < 4 && !pointed; ++attempt)
            pointed = point_at(target_point(rng, scene().placed.at(lead_index), where));
        if (!pointed) {
            refused = true;
            escape_if_moving();
            return out + " (no target on screen)";
        }
        out += " " + where;
        // A target close by can leave the lead exactly where it began, so the check is made again
        // here. A refusal noted earlier is kept, not overwritten.
        if (home_refused && home_refused->empty()) *home_refused = refused_at_home();
        if (may_fill && rng.chance(0.3)) {
            fill = rng.chance(0.5) ? "flood" : "row";
            h.key_down(Key::LeftAlt);
            if (fill == "flood") h.key_down(Key::LeftShift);
            // Two frames with the keys held, so that the fill is taken up before Enter places it.
            h.step(2);
            out += " Alt" + std::string(fill == "flood" ? "+Shift" : "");
        }
        // A click is tried only without a fill; fills are placed with Enter.
        if (fill.empty() && rng.chance(0.3)) {
            const glm::vec2 p = h.res<engine::MouseInput>().position;
            h.click(p.x, p.y);
            out += " click";
        } else {
            tap(Key::Enter);
            out += " Enter";
        }
        if (!fill.empty()) {
            // The keys come up only after the placing, and must come up, or the edits that follow
            // would run with Alt held.
            h.key_up(Key::LeftAlt);
            h.key_up(Key::LeftShift);
            h.step();
        }
        // Has to be read before Escape ends the move, since afterwards a refused move looks like
        // one that was placed. The status is read here for the same reason.
        refused = move().moving.has_value();
        if (refused) out += " (refused: " + status_text() + ")";
        escape_if_moving();
        return out;
    }

    // ---- the edits

    struct Edit {
        // Left empty when the edit did not come about for want of a case, a bar or a pane; the
        // trial loop then passes over it without counting it.
        std::string kind;  // what is counted
        std::string text;  // what was done, for a failure report
        std::string fill;  // "row" or "flood"
        bool with_bars = false;
        bool deck_with_bars = false;  // cases moved with every bar they stand on
        bool refused = false;         // the move was still running after Enter or the click
        std::string home_refused;     // the status of a move refused where it began
        std::string held_fault;       // what a move held where it began changed or refused
        bool group = false;
    };

    // The first difference of the live pack from `placed` and `bars`, in
    // words; empty when they are equal to the bit.
    std::string difference(const std::vector<CaseRecord>& placed, const std::vector<LoadBar>& bars) {
        const auto& s = scene();
        if (s.placed.size() != placed.size()) return fmt::format("{} cases, were {}", s.placed.size(), placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // Compared by index and to the bit. Nine digits in the text are enough to tell any two
            // floats apart, so a shift by one rounding step can be seen in the report.
            if (s.placed[i] == placed[i]) continue;
            const glm::vec3 a = placed[i].position, b = s.placed[i].position;
            return fmt::format("case {} moved from ({:.9g}, {:.9g}, {:.9g}) to ({:.9g}, {:.9g}, {:.9g}){}", i + 1, a.x,
                               a.y, a.z, b.x, b.y, b.z, a == b ? " (or changed otherwise)" : "");
        }
        if (s.bars != bars) {
            // One run of indices as long as the longer list serves both; the printing leaves out
            // what lies past the end of the shorter.
            std::vector<std::uint64_t> all(std::max(bars.size(), s.bars.size()));
            for (std::uint64_t k = 0; k < all.size(); ++k) all[k] = k;
            return "bars now " + bar_text(s.bars, all) + ", were " + bar_text(bars, all);
        }
        return {};
    }

    // M with the pointer held still, then Enter or Escape: the load must be
    // placed as it stood (or given back), to the bit, with no undo entry.
    Edit held_move(Rng& rng) {
        Edit e;
        const auto lead = random_case(rng);
        if (!lead) return e;
        const std::vector<std::uint64_t> cases = units_around(rng, *lead, 0.3);
        std::vector<std::uint64_t> bars;
        if (!scene().bars.empty() && rng.chance(0.5)) bars = bars_with(rng, cases, 0.7, 0.5).bars;
        select(cases, bars);
        const bool escape = rng.chance(0.4);
        e.text = fmt::format("held M cases {} bars {} view {}, then {}", list_text(cases), bar_text(scene().bars, bars),
                             view_name(*view), escape ? "Escape" : "Enter");
        if (!point_at_middle(cases.front())) {
            e.text += " (lead off screen)";
            return e;
        }
        h.step();
        // The state is copied after the pointer is in place and a frame has run, but before M, so
        // any difference found later comes from the move itself.
        const std::vector<CaseRecord> placed = scene().placed;
        const std::vector<LoadBar> bar_list = scene().bars;
        const std::vector<std::uint64_t> bar_selection = scene().selected_bars;
        const std::size_t entries = h.res<history::History>().undo.size();
        tap(Key::M);
        if (!move().moving) return e;
        // Set only once the move runs, so a trial with the lead off screen or no move started is
        // not counted as a held move.
        e.kind = "held";
        if (rng.chance(0.5)) {
            // A hand's tremor of a point and back.
            const glm::vec2 at = h.res<engine::MouseInput>().position;
            h.move_pointer(at.x + 1.0f, at.y);
            h.step();
            h.move_pointer(at.x, at.y);
            e.text += " (a point and back)";
        }
        h.step();
        tap(escape ? Key::Escape : Key::Enter);
        h.step();
        // A move still running after Enter was refused at the very place where the load stood, and
        // one still running after Escape was not given up. Both are faults; the trial loop cancels
        // the move afterwards.
        if (move().moving) {
            e.held_fault = "refused (\"" + status_text() + "\")";
            return e;
        }
        e.held_fault = difference(placed, bar_list);
        if (e.held_fault.empty() && scene().selected_bars != bar_selection)
            e.held_fault =
                "the bar selection " + list_text(scene().selected_bars) + ", was " + list_text(bar_selection);
        // Putting a load back where it was changes nothing, so an entry would make the user undo a
        // step that did nothing.
        if (e.held_fault.empty() && h.res<history::History>().undo.size() != entries)
            e.held_fault = "an undo entry \"" + h.res<history::History>().undo.back().label + "\" was recorded";
        return e;
    }

    Edit move_or_copy(Rng& rng, bool copy) {
        Edit e;
        e.kind = copy ? "C" : "M";
        const auto lead = random_case(rng);
        if (!lead) return e;
        e.group = unit_of(*lead).size() > 1;
        const std::vector<std::uint64_t> cases = units_around(rng, *lead, 0.2);
        std::vector<std::uint64_t> bars;
        // Copies are made of cases alone, so bars are taken along only in a move.
        if (!copy && !scene().bars.empty() && rng.chance(0.4)) {
            const BarPick pick = bars_with(rng, cases, 0.75, 0.6);
            bars = pick.bars;
            e.deck_with_bars = pick.deck;
        }
        e.with_bars = !bars.empty();
        if (e.with_bars) e.kind = "M with bars";
        select(cases, bars);
        e.text = fmt::format("{} cases {} bars {} view {}", copy ? "C" : "M", list_text(cases),
                             bar_text(scene().bars, bars), view_name(*view));
        // The pointer goes to the first case of the list, which may be another member of the group
        // than the one drawn.
        if (!point_at_middle(cases.front())) {
            e.text += " (lead off screen)";
            return e;
        }
        tap(copy ? Key::C : Key::M);
        if (!move().moving) {
            e.text += " (no move started)";
            return e;
        }
        // Fills are tried only on a copy of one case. This has to be read before the move ends,
        // since the moving set is gone after that.
        const bool lone = move().moving->followers.empty();
        if (!copy) {
            // The pointer held still on the lead first: a hand's tremor of a
            // point and back, the set where it began.
            const glm::vec2 at = h.res<engine::MouseInput>().position;
            h.move_pointer(at.x + 1.0f, at.y);
            h.step();
            h.move_pointer(at.x, at.y);
            h.step();
            // The lead should stand exactly at its start here, so a refusal means the program
            // rejects a load that the judge accepted before the trial's edits or after the last
            // one.
            e.home_refused = refused_at_home();
        }
        e.text += follow_and_place(rng, copy && lone, e.refused, e.fill, copy ? nullptr : &e.home_refused);
        return e;
    }

    Edit new_case(Rng& rng) {
        Edit e;
        e.kind = "N";
        select({}, {});
        const TruckRecord t = scene().truck_set.trucks[0];
        // Puts the pointer over the floor in the 3D view before N. If that point does not show,
        // the edit ends with its kind set, so it counts as tried but not as accepted.
        if (!point_at({float(rng.uni(-0.8, 0.8)), float(rng.uni(-5.0, 5.0)), t.z}, 1)) return e;
        tap(Key::N);
        e.text = fmt::format("N view {}", view_name(*view));
        if (!move().moving) {
            e.text += " (no move started)";
            return e;
        }
        e.text += follow_and_place(rng, true, e.refused, e.fill);
        return e;
    }

    // The widget found under the pointer earlier, checked again; found anew
    // by sweeping when the layout moved it.
    // A disabled widget is never hovered: where one was found before, it is
    // taken to be there still (a click on it does nothing).
    std::optional<ImVec2> widget(const std::string& role, const char* window, ImGuiID id, float dx,
                                 bool may_be_disabled) {
        auto it = widget_at.find(role);
        if (it != widget_at.end()) {
            // The remembered place is tried first, as a sweep costs many frames. The pointer has
            // to move and a frame has to run before the hovered id tells anything about that
            // place.
            h.move_pointer(it->second.x, it->second.y);
            h.step();
            if (may_be_disabled || GImGui->HoveredId == id) return it->second;
        }
        const auto at = harness::find_item(h, window, id, dx);
        if (at) widget_at[role] = *at;
        return at;
    }

    Edit size_edit(Rng& rng) {
        Edit e;
        e.kind = "size";
        const auto i = random_case(rng);
        if (!i) return e;
        const std::vector<std::uint64_t> cases = unit_of(*i);
        select(cases, {});
        h.move_pointer(kOverPanel.x, kOverPanel.y);
        h.step(2);
        static const char* const kLabels[] = {"Width", "Depth", "Height"};
        const int axis = rng.range(0, 2);
        // These are the case's own width, depth and height, not its extents in the truck: typing a
        // depth into a tipped case changes how tall it stands. The edit thus reaches both the
        // footprint and the level that others rest on.
        const CaseRecord& c = scene().placed[cases.front()];
        const float now = axis == 0 ? c.width : axis == 1 ? c.depth : c.height;
        // Six times in ten the new size is close to the present one, which tends to shift a
        // support by a little; otherwise it is any size from 0.3 to 1.6 m. Growth and shrinkage
        // are both tried, as either can leave a case above without its support.
        const double value = rng.chance(0.6) ? std::max(0.3, now + rng.uni(-0.3, 0.3)) : rng.uni(0.3, 1.6);
        const std::string typed = fmt::format("{:.2f}", value);
        e.text = fmt::format("size: cases {} {} {:.3f} -> {}", list_text(cases), kLabels[axis], now, typed);
        ImGuiWindow* props = harness::window_named_like("properties_scroll");
        if (!props) return e;
        // Rebuilds the id that the pane gives the field: a scope named after the selected indices,
        // such as selection/2/5, then the axis number, the label and the value field. It has to
        // follow the pane's own nesting step by step. If the two part, the field is not found and
        // the tally shows sizes tried but none accepted.
        std::string key = "selection";
        for (const auto k : case_::selected_case_indices(scene().placed)) key += "/" + std::to_string(k);
        const ImGuiID scope = ImHashData(&axis, sizeof(int), props->GetID(key.c_str()));
        const ImGuiID id = ImHashStr("##value", 0, ImHashStr(kLabels[axis], 0, scope));
        const auto at = widget(std::string("size ") + kLabels[axis], "properties_scroll", id, 120.0f, false);
        if (!at) {
            e.text += " (field not found)";
            return e;
        }
        // Ctrl+click turns the drag field into text, all of it selected.
        h.key_down(Key::LeftCtrl);
        h.step();
        h.click(at->x, at->y);
        h.key_up(Key::LeftCtrl);
        h.step();
        // The characters wait in ImGui's input queue until the next frame, so a step has to come
        // between them and Enter.
        ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
        h.step();
        tap(Key::Enter);
        h.step();
        return e;
    }

    std::optional<std::uint64_t> random_bar(Rng& rng) {
        if (scene().bars.empty()) return std::nullopt;
        return static_cast<std::uint64_t>(rng.range(0, int(scene().bars.size()) - 1));
    }

    // The edit's text with the slot bar `b` ended in.
    Edit ended_at(Edit e, std::uint64_t b) {
        // Relies on the bar keeping its index through the edit; the text goes into the report even
        // when the bar did not move.
        if (b < scene().bars.size())
            e.text += fmt::format(" -> now [t{} s{}]", scene().bars[b].track, scene().bars[b].slot);
        return e;
    }

    // "Move selected" on one bar: it follows the pointer from slot to slot.
    Edit bar_move_edit(Rng& rng) {
        Edit e;
        e.kind = "bar move";
        const auto b = random_bar(rng);
        if (!b) return e;
        select({}, {*b});
        const LoadBar bar = scene().bars[*b];
        const TruckRecord t = scene().truck_set.trucks[0];
        h.move_pointer(kOverPanel.x, kOverPanel.y);
        h.step(2);
        tap(Key::M);
        e.text = fmt::format("bar move: bar {} [t{} s{}] view {}", *b + 1, bar.track, bar.slot, view_name(*view));
        if (!bar_move().moving()) {
            e.text += " (no move started)";
            return e;
        }
        const std::uint64_t track = rng.chance(0.7) ? bar.track : static_cast<std::uint64_t>(rng.range(0, 3));
        const int step = rng.chance(0.5) ? rng.range(-12, 12) : rng.range(-60, 60);
        // The sum is signed, so a step below the door end can be clamped: slot 5 with a step of
        // -12 gives -7 and becomes slot 0. At the far end it stops at slot 265.
        const auto slot = static_cast<std::uint64_t>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(bar.slot) + step, 0, std::int64_t(kHighestSlot)));
        const glm::vec3 p{float(t.x + rng.uni(-0.8, 0.8)), float(judge::slot_y(t, slot)),
                          float(t.z + judge::kTrackHeights[track])};
        e.text += fmt::format(" to [t{} s{}]", track, slot);
        if (!point_at(p, 2)) {
            e.text += " (off screen)";
            escape_if_moving();
            return e;
        }
        h.step();
        tap(Key::Enter);
        // Read before the move is cancelled, as with the moves of cases.
        e.refused = bar_move().moving();
        if (e.refused) e.text += " (refused: " + status_text() + ")";
        escape_if_moving();
        return ended_at(e, *b);
    }

    // The bar's own gizmo: a drag of its handle along the truck or up.
    Edit bar_gizmo_edit(Rng& rng) {
        Edit e;
        e.kind = "bar gizmo";
        const auto b = random_bar(rng);
        if (!b) return e;
        select({}, {*b});
        const LoadBar bar = scene().bars[*b];
        const TruckRecord t = scene().truck_set.trucks[bar.truck];
        h.step(2);
        const auto cam = view::find_view_camera(h.world());
        if (!cam) return e;
        const CaseRecord proxy = load_bar::bar_proxy_record(t, bar);
        const glm::vec3 origin = translation::gizmo_origin(proxy);
        const auto o = h.on_screen(origin);
        const glm::vec3 right = glm::normalize(glm::vec3(cam->transform->matrix[0]));
        const auto r = h.on_screen(origin + right);
        if (!o || !r) return e;
        // Screen points to a metre at the gizmo: the distance on screen between its origin and a
        // point one metre to the camera's right. The handle length is given in points, so dividing
        // by this turns it into metres; at 80 points to the metre a handle of 40 points would be
        // 0.5 m long.
        const float scale = glm::length(*r - *o);
        // Axis 1 is y, along the truck from slot to slot, and axis 2 is z, from track to track. A
        // view that looks straight along an axis may have no handle for it, and the edit then ends
        // without a drag.
        const std::size_t axis = rng.chance(0.7) ? 1 : 2;
        std::optional<translation::Handle> handle;
        for (const auto& hd : translation::handle_screen_points(
                 load_bar::kBarAxes, origin, translation::kHandleLength / scale, *cam->camera, *cam->transform, *o))
            if (hd.axis == axis) handle = hd;
        e.text = fmt::format("bar gizmo: bar {} [t{} s{}] view {} axis {}", *b + 1, bar.track, bar.slot,
                             view_name(*view), axis == 1 ? "y" : "z");
        if (!handle) {
            e.text += " (no handle)";
            return e;
        }
        // Takes hold at seven tenths of the way along the handle, clear of the origin where the
        // handles meet.
        const glm::vec2 grip = handle->start + (handle->end - handle->start) * 0.7f;
        const float points = float(rng.chance(0.5) ? rng.uni(-40.0, 40.0) : rng.uni(-200.0, 200.0));
        const glm::vec2 to = grip + glm::normalize(handle->axis_screen) * points;
        e.text += fmt::format(" by {:.0f} points", points);
        // The pointer rests on the handle for two frames before the press, so that the handle is
        // already hovered when the button goes down.
        h.move_pointer(grip.x, grip.y);
        h.step(2);
        h.press();
        h.step();
        // The drag goes in four parts with a frame after each, so that the gizmo follows it
        // through places in between as it would a hand.
        for (int k = 1; k <= 4; ++k) {
            const glm::vec2 p = grip + (to - grip) * (static_cast<float>(k) / 4.0f);
            h.move_pointer(p.x, p.y);
            h.step();
        }
        h.release();
        h.step(2);
        return ended_at(e, *b);
    }

    // The slot steps and track choices of the properties pane.
    Edit bar_pane_edit(Rng& rng) {
        Edit e;
        const auto b = random_bar(rng);
        if (!b) return e;
        select({}, {*b});
        h.move_pointer(kOverPanel.x, kOverPanel.y);
        h.step(2);
        ImGuiWindow* props = harness::window_named_like("properties_scroll");
        if (!props) return e;
        const LoadBar bar = scene().bars[*b];
        std::string label;
        if (rng.chance(0.75)) {
            e.kind = "slot step";
            // The label is also hashed into the button's id, so it must match the pane's text to
            // the letter, arrows included.
            label = rng.chance(0.5) ? "\u2190 Previous slot" : "Next slot \u2192";
        } else {
            e.kind = "track step";
            label = fmt::format("Track {}", rng.range(1, 4));
        }
        const int clicks = e.kind == "slot step" ? rng.range(1, 6) : 1;
        e.text = fmt::format("pane: bar {} [t{} s{}] \"{}\" x{}", *b + 1, bar.track, bar.slot, label, clicks);
        // At either end of the track a slot button may be disabled, which is why the remembered
        // place is accepted without a hover check.
        const auto at = widget(label, "properties_scroll", props->GetID(label.c_str()), 24.0f, true);
        if (!at) {
            e.text += " (button not found)";
            return e;
        }
        for (int k = 0; k < clicks; ++k) h.click(at->x, at->y);
        h.step();
        return ended_at(e, *b);
    }

    Edit prefab_edit(Rng& rng) {
        Edit e;
        e.kind = "prefab";
        select({}, {});
        // The first library is the one the constructor fills with the trial prefabs.
        const auto& prefabs = h.res<libraries::Libraries>().libraries[0].prefabs;
        const std::size_t k = static_cast<std::size_t>(rng.range(0, int(prefabs.size()) - 1));
        e.text = fmt::format("prefab {} view {}", prefabs[k].name, view_name(*view));
        const auto at = prefab_button(k);
        if (!at) {
            e.text += " (button not found)";
            return e;
        }
        h.click(at->x, at->y);
        h.step();
        if (!move().moving) {
            e.text += " (no move started)";
            return e;
        }
        e.group = true;
        e.text += follow_and_place(rng, false, e.refused, e.fill);
        return e;
    }

    // The button of prefab k in the catalogue, found by its tooltip.
    std::optional<ImVec2> prefab_button(std::size_t k) {
        // Compared without spaces, because the probe returns only the letters that were drawn.
        const auto shown = [&]() {
            ImGuiWindow* tip = harness::window_named_like("##Tooltip");
            return tip && harness::drawn_letters_of_window(tip->Name).find("Placeasagroup") != std::string::npos;
        };
        const auto cached = prefab_at.find(k);
        if (cached != prefab_at.end()) {
            // The tooltip and the id must both agree; the same place may hold another button after
            // the catalogue has scrolled or been laid out anew.
            h.move_pointer(cached->second.first.x, cached->second.first.y);
            h.step(2);
            if (shown() && GImGui->HoveredId == cached->second.second) return cached->second.first;
        }
        ImGuiWindow* w = harness::window_named_like("catalogue_scroll");
        if (!w) return std::nullopt;
        // The prefab buttons come first in the catalogue, one a row: the
        // n-th button that shows the tooltip is prefab n.
        prefab_at.clear();
        ImGuiID last = 0;
        std::size_t found = 0;
        const float x = w->Pos.x + 40.0f;
        // One sweep records the buttons of all the prefabs, not only the one asked for, so later
        // calls seldom sweep again. A button counts when its id differs from the last one seen,
        // and the place kept is 2 points below where it was first met, off its upper edge.
        for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y; y += 4.0f) {
            h.move_pointer(x, y);
            h.step();
            if (!shown() || GImGui->HoveredId == last) continue;
            last = GImGui->HoveredId;
            prefab_at[found++] = {ImVec2(x, y + 2.0f), last};
        }
        const auto again = prefab_at.find(k);
        if (again == prefab_at.end()) return std::nullopt;
        return again->second.first;
    }

    // A deletion: of a case that carries nothing, carried over to the
    // other packs.
    Edit delete_edit(Rng& rng) {
        Edit e;
        e.kind = "delete";
        const auto& s = scene();
        const PackContent live{s.truck_set.trucks, s.placed, {}, s.bars};
        std::vector<std::uint64_t> free;
        // Finds what may be deleted by trying: the unit is left out of a copy of the pack, and if
        // the judge finds no fault in the rest, the case is free to go. Only the live pack is
        // tested in this way; the others are judged after the deletion.
        for (std::uint64_t i = 0; i < s.placed.size(); ++i) {
            if (!pickable(i)) continue;
            const auto unit = unit_of(i);
            PackContent without = live;
            std::vector<CaseRecord> kept;
            for (std::uint64_t j = 0; j < without.placed.size(); ++j)
                if (std::find(unit.begin(), unit.end(), j) == unit.end()) kept.push_back(without.placed[j]);
            without.placed = kept;
            if (!judge::first_fault(without)) free.push_back(i);
        }
        if (free.empty()) return e;
        const auto unit = unit_of(rng.pick(free));
        select(unit, {});
        e.text =
            fmt::format("delete cases {} with {} packs", list_text(unit), std::max<std::size_t>(1, s.packs.size()));
        const TruckRecord t = s.truck_set.trucks[0];
        if (!point_at({t.x, t.y, t.z}, 1)) return e;
        h.step();
        tap(Key::Delete);
        h.step();
        return e;
    }
};

Trials::Trials(harness::Harness& h) : state_(std::make_unique<State>(h)) {
    // The tutorial is switched off and the libraries replaced by one with known prefabs, so the
    // edits meet the same window in each run. The frames at the end let the layout settle before
    // the first widget is looked for.
    h.res<tutorial::Tutorial>().state = tutorial::TutorialState::Off;
    auto& libs = h.res<libraries::Libraries>();
    libraries::CaseLibrary lib;
    lib.name = "Trials";
    lib.prefabs = trial_prefabs();
    libs.libraries = std::vector<libraries::CaseLibrary>{lib};
    libs.current = 0;
    // A properties pane tall enough for every field of a case.
    h.res<engine::GuiState>().memory.insert<float>(engine::ui_id("properties_region_height"), 420.0f);
    h.step(30);
}

// Defined here because destroying the state needs its full type, which is declared only in this
// part of the program.
Trials::~Trials() = default;

const Tally& Trials::tally() const { return state_->tally; }
const std::vector<Failure>& Trials::failures() const { return state_->failures; }

// Returns false as soon as a fault is recorded, since later edits on a broken load would only
// report it again. True also covers a trial in which no sound load was found.
bool Trials::run(std::uint64_t seed, std::uint64_t trial) {
    State& st = *state_;
    harness::Harness& h = st.h;
    Rng rng(trial_seed(seed, trial));
    ++st.tally.trials;

    static const std::uint8_t kViews[] = {kTop, kIsometric, kFront, kLeft, kTop, kIsometric};
    // Sixteen trials in a row share a view, which saves changing it each time. Trial 40 gives 40 /
    // 16 = 2 and so the front view; the top and isometric views stand twice in the list and come
    // up twice as often.
    st.set_view(kViews[(trial / 16) % 6]);
    st.escape_if_moving();

    // A sound load, in one, two or four packs.
    std::string scene_text;
    // About six trials in ten have one pack, two have two packs and two have four.
    const int pack_count = rng.chance(0.6) ? 1 : rng.chance(0.5) ? 2 : 4;
    std::vector<case_::PackRecord> packs;
    for (int attempt = 0; packs.empty() && attempt < 20; ++attempt) {
        const std::vector<Feature> features = random_features(rng);
        for (int p = 0; p < pack_count; ++p) {
            std::vector<Feature> order = features;
            // The further packs hold the same features in another order. Their shuffle has its own
            // engine, seeded from the trial and the pack number, so it takes nothing from the
            // trial's stream.
            if (p > 0) std::shuffle(order.begin(), order.end(), std::mt19937_64(trial_seed(seed, trial) + p));
            std::string text;
            PackContent content = lay_out(rng, order, p == 0, &text);
            // The starting load must stand by the judge's rule, or a fault found later could not
            // be laid at the door of an edit. One faulty pack discards all the packs of the
            // attempt, and the next attempt draws new features.
            if (judge::first_fault(content)) {
                ++st.tally.rejected_scenes;
                packs.clear();
                break;
            }
            if (p == 0) scene_text = text;
            packs.push_back({"Pack " + std::to_string(p + 1), std::move(content)});
        }
    }
    if (packs.empty()) return true;
    case_::CaseScene scene = case_::default_scene();
    // The live load is the first pack's content; the pack list is filled only where there is more
    // than one.
    scene.placed = packs[0].content.placed;
    scene.bars = packs[0].content.bars;
    if (pack_count > 1) scene.packs = packs;
    // One trial in ten opens the group of the first grouped case, if there is one. The edits can
    // then pick only its members, and one at a time.
    if (rng.chance(0.1)) {
        for (const auto& c : scene.placed)
            if (c.group) {
                scene.open_group = c.group;
                scene_text += fmt::format("; group {} open", *c.group);
                break;
            }
    }
    scene_text += fmt::format("; {} pack(s)", pack_count);
    st.scene() = scene;
    // A fresh history, so no undo entry refers to the scene of the trial before.
    h.res<history::History>() = history::History{};
    h.step();

    std::string done;
    const int edits = rng.range(3, 6);
    for (int n = 1; n <= edits; ++n) {
        const auto before = packs::all_packs(st.scene());
        const std::size_t placed_before = st.scene().placed.size();
        const std::vector<CaseRecord> live_before = st.scene().placed;
        State::Edit e;
        // The weights out of 108: move 34, copy 12, new case 8, size 10, bar move 12, pane 4,
        // gizmo 4, prefab 6, delete 10 and held move 8.
        const int r = rng.range(0, 107);
        if (r >= 100) {
            e = st.held_move(rng);
        } else if (r < 34) {
            e = st.move_or_copy(rng, false);
        } else if (r < 46) {
            e = st.move_or_copy(rng, true);
        } else if (r < 54) {
            e = st.new_case(rng);
        } else if (r < 64) {
            e = st.size_edit(rng);
        } else if (r < 76) {
            e = st.bar_move_edit(rng);
        } else if (r < 80) {
            e = st.bar_pane_edit(rng);
        } else if (r < 84) {
            e = st.bar_gizmo_edit(rng);
        } else if (r < 90) {
            e = st.prefab_edit(rng);
        } else {
            e = st.delete_edit(rng);
        }
        // Some edits return while a move is still running. It has to end here, or the packs would
        // be compared in the middle of it and the next edit would begin inside it.
        st.escape_if_moving();
        h.step();
        if (e.kind.empty()) continue;
        ++st.tally.edits;
        ++st.tally.tried[e.kind];
        if (e.deck_with_bars) ++st.tally.tried["deck with its bars"];
        done += fmt::format("\n  {}. {}", n, e.text);
        const auto after = packs::all_packs(st.scene());
        // Checked before the packs are compared: a move refused at its own place leaves them equal
        // once it is cancelled, and the fault would be lost.
        if (!e.held_fault.empty()) {
            st.failures.push_back({seed, trial, n, scene_text, done, "a move held where it began was " + e.held_fault,
                                   "Pack " + std::to_string(st.scene().active_pack + 1)});
            return false;
        }
        if (e.kind == "held") {
            ++st.tally.accepted_kinds[e.kind];
            continue;
        }
        if (!e.home_refused.empty()) {
            st.failures.push_back(
                {seed, trial, n, scene_text, done,
                 "the move is refused where it began (\"" + e.home_refused + "\"), though the load stood there",
                 "Pack " + std::to_string(st.scene().active_pack + 1)});
            return false;
        }
        // An edit that changed nothing leaves the last judgement standing, so it counts neither as
        // accepted nor as a fault.
        if (after == before) continue;
        // A move refused and cancelled that still changed the document is
        // judged all the same, but not counted as a load accepted.
        if (auto f = st.fault()) {
            st.failures.push_back({seed, trial, n, scene_text, done, f->second, f->first});
            return false;
        }
        if (e.refused) {
            ++st.tally.cancelled_yet_changed;
            continue;
        }
        ++st.tally.accepted;
        ++st.tally.accepted_kinds[e.kind];
        // What the accepted edit left standing where: the loads counted.
        const auto& placed = st.scene().placed;
        const PackContent live{st.scene().truck_set.trucks, placed, {}, st.scene().bars};
        bool on_bars = false;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // Compared by index with the live pack before the edit. Only changed or added cases
            // are counted, so the tally shows which kinds of support the edits reached and not
            // what the random loads already held.
            const bool changed = i >= placed_before || i >= live_before.size() || !(placed[i] == live_before[i]);
            if (!changed) continue;
            const judge::Footing f = judge::footing(live, i);
            const std::string kind = judge::footing_kind(f);
            ++st.tally.accepted_kinds["load: " + kind];
            on_bars = on_bars || kind == "deck" || kind == "bar+top";
        }
        if (e.deck_with_bars && on_bars) ++st.tally.accepted_kinds["deck with its bars"];
        if (e.group && (e.kind == "M" || e.kind == "M with bars")) ++st.tally.accepted_kinds["group move"];
        // Asks for two or more new cases: a fill that placed just one did no more than a plain
        // copy.
        if (!e.fill.empty() && placed.size() > placed_before + 1) ++st.tally.accepted_kinds["fill " + e.fill];
        if (e.kind == "delete" && before.size() > 1) ++st.tally.accepted_kinds["carried over to other packs"];
    }
    return true;
}

std::string describe(const Tally& t) {
    std::string s = fmt::format("{} trials, {} edits, {} accepted, {} random loads thrown away\n", t.trials, t.edits,
                                t.accepted, t.rejected_scenes);
    if (t.cancelled_yet_changed)
        s += fmt::format("{} moves refused and cancelled that still changed the document\n", t.cancelled_yet_changed);
    s += "edits tried (accepted):\n";
    // Both maps use the same words as keys, which is how a kind tried finds its accepted count.
    for (const auto& [kind, n] : t.tried) {
        const auto it = t.accepted_kinds.find(kind);
        s += fmt::format("  {:<20} {:>6} ({})\n", kind, n, it == t.accepted_kinds.end() ? 0 : it->second);
    }
    s += "accepted loads:\n";
    // What was never counted as tried, such as the kinds of footing, is listed apart, as there is
    // no number of tries to set beside it.
    for (const auto& [kind, n] : t.accepted_kinds)
        if (!t.tried.count(kind)) s += fmt::format("  {:<28} {:>6}\n", kind, n);
    return s;
}

std::string describe(const Failure& f) {
    return fmt::format(
        "seed {} trial {} edit {} (HAULVANE_SUPPORT_SEED={} HAULVANE_SUPPORT_TRIAL={}):\n  load: {}\n  "
        "edits:{}\n  {}: {}",
        f.seed, f.trial, f.edit, f.seed, f.trial, f.scene, f.edits, f.pack, f.fault);
}

std::string describe(const std::vector<Failure>& failures, std::size_t shown) {
    // Gathers the faults that differ only in their numbers, so that one cause met in many trials
    // shows as one line with a count.
    std::map<std::string, std::size_t> kinds;
    for (const Failure& f : failures) {
        // "Case 3 stands on one bar (slot 40) at z 0.3500: ..." counts as
        // "Case N stands on one bar (slot N) at z N", with what it touched.
        std::string kind;
        // Takes the text up to the first colon and space or the first bracket. Where neither
        // occurs both searches give npos, and the whole text is used.
        const std::string head = f.fault.substr(0, std::min(f.fault.find(": "), f.fault.find(" [")));
        bool number = false;
        for (const char c : head) {
            // The point and the minus sign count as parts of a number, so 0.3500 becomes a single
            // N and not two with a point between. Any run of such signs leaves one N.
            const bool digit = (c >= '0' && c <= '9') || c == '.' || c == '-';
            if (digit && !number) kind += 'N';
            number = digit;
            if (!digit) kind += c;
        }
        if (f.fault.find("[top of case") != std::string::npos) kind += " [tops]";
        if (f.fault.find("[bar slot") != std::string::npos) kind += " [bars]";
        if (f.fault.find("sliver") != std::string::npos) kind += " [a sliver left out]";
        ++kinds[kind];
    }
    std::string s = fmt::format("{} faults\n", failures.size());
    for (const auto& [kind, n] : kinds) s += fmt::format("  {:>5}  {}\n", n, kind);
    // At most `shown` failures are written out in full, while the counts above cover them all.
    for (std::size_t i = 0; i < failures.size() && i < shown; ++i) s += describe(failures[i]) + "\n";
    return s;
}

}  // namespace support_trials
