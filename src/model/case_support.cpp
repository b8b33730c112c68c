#include "model/case_support.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace case_support {

using case_::CaseBox;
using case_::CaseScene;
using case_::LoadBar;
using case_::Rect;
using case_::TruckRecord;

float float_step(float value) {
    const float a = std::fabs(value);
    return std::nextafter(a, std::numeric_limits<float>::infinity()) - a;
}

float level_tolerance(float a, float b) { return kTolerance + 2.0f * float_step(std::max(std::fabs(a), std::fabs(b))); }

float across_slack(float x, float y) { return 2.0f * float_step(std::max(std::fabs(x), std::fabs(y))); }

Rect footprint_of(const glm::vec3& position, const glm::vec3& extents) {
    return {position.x - extents.x * 0.5f, position.y - extents.y * 0.5f, position.x + extents.x * 0.5f,
            position.y + extents.y * 0.5f};
}

Rect top_of(const CaseBox& box) { return footprint_of(box.centre, box.extents); }

bool box_in_truck(const TruckRecord& truck, const glm::vec3& position, const glm::vec3& extents) {
    // A NaN on either side makes a comparison false, so such a box lies in no truck.
    return position.x - extents.x * 0.5f >= truck.x - truck.width * 0.5f - kTolerance &&
           position.y - extents.y * 0.5f >= truck.y - truck.length * 0.5f - kTolerance &&
           position.z >= truck.z - kTolerance &&
           position.x + extents.x * 0.5f <= truck.x + truck.width * 0.5f + kTolerance &&
           position.y + extents.y * 0.5f <= truck.y + truck.length * 0.5f + kTolerance &&
           position.z + extents.z <= truck.z + truck.height + kTolerance;
}

bool on_floor(const std::vector<TruckRecord>& trucks, const glm::vec3& position, const glm::vec3& extents) {
    for (const TruckRecord& t : trucks)
        if (std::fabs(position.z - t.z) <= level_tolerance(position.z, t.z) && box_in_truck(t, position, extents))
            return true;
    return false;
}

namespace {

bool wide_enough(const Rect& r) {
    const float least = kMinContact - kTolerance -
                        across_slack(std::max(std::fabs(r.min_x), std::fabs(r.max_x)),
                                     std::max(std::fabs(r.min_y), std::fabs(r.max_y)));
    return r.max_x - r.min_x >= least && r.max_y - r.min_y >= least;
}

// Whether `p` lies inside the rectangle by `margin` at least.
bool holds(const Rect& r, const glm::vec2& p, float margin) {
    const float in = margin - kCentreSlack - across_slack(p.x, p.y);
    return p.x >= r.min_x + in && p.x <= r.max_x - in && p.y >= r.min_y + in && p.y <= r.max_y - in;
}

// Whether `r` comes within `reach` of `p` on both axes.
bool near(const Rect& r, const glm::vec2& p, float reach) {
    return r.max_x >= p.x - reach && r.min_x <= p.x + reach && r.max_y >= p.y - reach && r.min_y <= p.y + reach;
}

Rect overlap(const Rect& a, const Rect& b) {
    return {std::max(a.min_x, b.min_x), std::max(a.min_y, b.min_y), std::min(a.max_x, b.max_x),
            std::min(a.max_y, b.max_y)};
}

}  // namespace

std::optional<Rect> contact(const Rect& footprint, float bottom, const Rect& top, float level) {
    if (!(std::fabs(level - bottom) <= level_tolerance(level, bottom))) return std::nullopt;
    const Rect r = overlap(footprint, top);
    if (!wide_enough(r)) return std::nullopt;
    return r;
}

float centre_margin(const glm::vec3& extents) { return std::min(kMinContact, std::min(extents.x, extents.y) * 0.5f); }

bool in_hull(const glm::vec2& p, std::span<const Rect> rects, float margin) {
    for (const Rect& r : rects)
        if (holds(r, p, margin)) return true;
    if (rects.size() < 2) return false;
    std::vector<glm::dvec2> pts;
    pts.reserve(rects.size() * 4);
    for (const Rect& r : rects) {
        pts.emplace_back(r.min_x, r.min_y);
        pts.emplace_back(r.max_x, r.min_y);
        pts.emplace_back(r.min_x, r.max_y);
        pts.emplace_back(r.max_x, r.max_y);
    }
    std::sort(pts.begin(), pts.end(),
              [](const glm::dvec2& a, const glm::dvec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const glm::dvec2& o, const glm::dvec2& a, const glm::dvec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // Andrew's monotone chain; collinear points are dropped.
    std::vector<glm::dvec2> hull(pts.size() * 2);
    std::size_t k = 0;
    for (const auto& q : pts) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], q) <= 0.0) --k;
        hull[k++] = q;
    }
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0.0) --k;
        hull[k++] = pts[i];
    }
    hull.resize(k - 1);  // counter-clockwise, the first point not repeated
    if (hull.size() < 3) {
        // All corners on one line: the contacts have no inside to hold the
        // point by any margin.
        return false;
    }
    // Inside a convex hull by the margin: at least that far to the left of
    // every edge, counter-clockwise.
    const glm::dvec2 q(p.x, p.y);
    const double in =
        static_cast<double>(margin) - static_cast<double>(kCentreSlack) - static_cast<double>(across_slack(p.x, p.y));
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const glm::dvec2& a = hull[i];
        const glm::dvec2& b = hull[(i + 1) % hull.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (cross(a, b, q) < in * length) return false;
    }
    return true;
}

// ---- contacts

Contacts::Contacts(const glm::vec3& position, const glm::vec3& extents)
    : footprint_(footprint_of(position, extents)),
      bottom_(position.z),
      centre_(position.x, position.y),
      margin_(centre_margin(extents)) {}

void Contacts::keep(const Rect& contact) {
    if (count_ < inline_.size()) {
        inline_[count_++] = contact;
        return;
    }
    if (more_.empty()) more_.assign(inline_.begin(), inline_.end());
    more_.push_back(contact);
    ++count_;
}

void Contacts::add_top(const CaseBox& box) { add_top(top_of(box), top_level(box)); }

void Contacts::add_top(const Rect& top, float level) {
    if (const auto c = contact(footprint_, bottom_, top, level)) add_top_contact(*c);
}

void Contacts::add_top_contact(const Rect& contact) {
    if (!wide_enough(contact)) return;
    ++tops_;
    keep(contact);
    // Most tops under a wide footprint lie well away from its centre.
    if (centre_held_ || !near(contact, centre_, margin_ + kCentreSlack + across_slack(centre_.x, centre_.y))) return;
    centre_held_ = holds(contact, centre_, margin_) || square_held(contact);
}

bool Contacts::square_held(const Rect& contact) {
    // A centre on the edge or corner the tops of a row or a stack share
    // (the common case on a load of equal cases) lies in no one top by the
    // margin, but the tops hold the square of half side `margin_` around
    // it when each of its corners lies in one of them: that square, and
    // the circle of the margin within it, is then inside their hull.
    for (unsigned k = 0; k < 4; ++k) {
        const auto bit = static_cast<std::uint8_t>(1u << k);
        const glm::vec2 corner(centre_.x + ((k & 1u) != 0 ? margin_ : -margin_),
                               centre_.y + ((k & 2u) != 0 ? margin_ : -margin_));
        if ((corners_ & bit) == 0 && holds(contact, corner, 0.0f)) corners_ = static_cast<std::uint8_t>(corners_ | bit);
    }
    return corners_ == 0xF;
}

void Contacts::add_deck(const load_bar::DeckSupport& deck) {
    if (!(std::fabs(deck.area.min_z - bottom_) <= level_tolerance(deck.area.min_z, bottom_))) return;
    // A case on a deck lies across it within the bars' span. The deck's free
    // area is no bound here: a case that crosses the deck level elsewhere on
    // the deck takes nothing from the bars under this one (and one in its
    // way would overlap it, which the fit tests refuse).
    if (!(footprint_.min_x >= deck.span_min_x - kTolerance && footprint_.max_x <= deck.span_max_x + kTolerance)) return;
    for (const float y : deck.bar_y) {
        const Rect strip{deck.span_min_x, y - load_bar::kBarDepth * 0.5f, deck.span_max_x,
                         y + load_bar::kBarDepth * 0.5f};
        const Rect r = overlap(footprint_, strip);
        if (!wide_enough(r)) continue;
        ++bars_;
        keep(r);
    }
}

Failure Contacts::verdict() const {
    if (centre_held_) return Failure::None;
    if (count_ == 0) return Failure::NoContact;
    if (tops_ == 0 && bars_ < 2) return Failure::OneBar;
    const std::span<const Rect> all =
        more_.empty() ? std::span<const Rect>(inline_.data(), count_) : std::span<const Rect>(more_);
    return in_hull(centre_, all, margin_) ? Failure::None : Failure::CentreOutside;
}

bool bars_carry(const load_bar::DeckSupport& deck, const glm::vec3& position, const glm::vec3& extents) {
    Contacts contacts(position, extents);
    contacts.add_deck(deck);
    return contacts.verdict() == Failure::None;
}

// ---- judged on a whole scene

Failure box_rests(const std::vector<TruckRecord>& trucks, const std::vector<LoadBar>& bars,
                  const std::vector<case_::CaseRecord>& placed, const std::vector<bool>& skip,
                  const glm::vec3& position, const glm::vec3& extents) {
    if (on_floor(trucks, position, extents)) return Failure::None;
    Contacts contacts(position, extents);
    for (std::uint64_t i = 0; i < placed.size() && !contacts.centre_held(); ++i)
        if (!(i < skip.size() && skip[i])) contacts.add_top(case_::case_box(placed[i]));
    if (contacts.centre_held()) return Failure::None;
    if (!bars.empty()) {
        for (const load_bar::DeckSupport& deck :
             load_bar::deck_supports(trucks, bars, load_bar::deck_crossings(trucks, placed, skip)))
            contacts.add_deck(deck);
    }
    return contacts.verdict();
}

Failure box_rests(const CaseScene& scene, const std::vector<std::uint64_t>& excluded, const glm::vec3& position,
                  const glm::vec3& extents) {
    std::vector<bool> skip(scene.placed.size(), false);
    for (const std::uint64_t i : excluded)
        if (i < skip.size()) skip[i] = true;
    return box_rests(scene.truck_set.trucks, scene.bars, scene.placed, skip, position, extents);
}

bool case_rests(const CaseScene& scene, std::uint64_t index) {
    if (index >= scene.placed.size()) return false;
    const case_::CaseRecord& record = scene.placed[index];
    return box_rests(scene, {index}, record.position, case_::case_footprint(record)) == Failure::None;
}

std::optional<std::uint64_t> first_case_left_unsupported(const CaseScene& before, const CaseScene& after,
                                                         const std::vector<std::uint64_t>& candidates) {
    for (const std::uint64_t i : candidates) {
        if (i >= before.placed.size() || i >= after.placed.size()) continue;
        if (case_rests(before, i) && !case_rests(after, i)) return i;
    }
    return std::nullopt;
}

std::vector<std::uint64_t> cases_on_bars(const CaseScene& scene, const std::vector<std::uint64_t>& bars) {
    std::vector<std::uint64_t> out;
    const auto& trucks = scene.truck_set.trucks;
    for (const std::uint64_t b : bars) {
        if (b >= scene.bars.size()) continue;
        const LoadBar& bar = scene.bars[b];
        if (bar.truck >= trucks.size() || !load_bar::is_deck_bar(scene, bar)) continue;
        const TruckRecord& t = trucks[bar.truck];
        const float level = load_bar::deck_level(t, bar.track);
        const float y = load_bar::slot_y(t, bar.slot);
        const Rect strip{t.x - t.width * 0.5f, y - load_bar::kBarDepth * 0.5f, t.x + t.width * 0.5f,
                         y + load_bar::kBarDepth * 0.5f};
        for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
            const case_::CaseRecord& c = scene.placed[i];
            if (contact(footprint_of(c.position, case_::case_footprint(c)), c.position.z, strip, level))
                out.push_back(i);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::uint64_t> cases_at_bar_level(const CaseScene& scene, const LoadBar& bar) {
    std::vector<std::uint64_t> out;
    const auto& trucks = scene.truck_set.trucks;
    if (bar.truck >= trucks.size()) return out;
    const TruckRecord& truck = trucks[bar.truck];
    const float level = load_bar::deck_level(truck, bar.track);
    for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
        const case_::CaseRecord& c = scene.placed[i];
        if (std::fabs(c.position.z - level) <= level_tolerance(c.position.z, level) && case_::case_in_truck(c, truck))
            out.push_back(i);
    }
    return out;
}

namespace {

// The cases a bar leaving `from` for `to` can touch: those at the deck level
// of either track.
std::vector<std::uint64_t> bar_move_candidates(const CaseScene& scene, const std::optional<LoadBar>& from,
                                               const LoadBar& to) {
    std::vector<std::uint64_t> out = cases_at_bar_level(scene, to);
    if (from && (from->truck != to.truck || from->track != to.track)) {
        const std::vector<std::uint64_t> more = cases_at_bar_level(scene, *from);
        out.insert(out.end(), more.begin(), more.end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

}  // namespace

std::optional<std::uint64_t> case_stranded_by_bar(CaseScene& scene, std::uint64_t index, const LoadBar& to) {
    if (index >= scene.bars.size()) return std::nullopt;
    const LoadBar from = scene.bars[index];
    if (from == to) return std::nullopt;
    const std::vector<std::uint64_t> candidates = bar_move_candidates(scene, from, to);
    if (candidates.empty()) return std::nullopt;
    std::vector<bool> rested;
    rested.reserve(candidates.size());
    for (const std::uint64_t i : candidates) rested.push_back(case_rests(scene, i));
    // The trial is this scene with the one bar moved: copying the whole
    // document (every pack) for it would cost more than all the tests.
    struct Restore {
        LoadBar& slot;
        LoadBar value;
        ~Restore() { slot = value; }
    } restore{scene.bars[index], from};
    scene.bars[index] = to;
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (rested[k] && !case_rests(scene, candidates[k])) return candidates[k];
    return std::nullopt;
}

std::optional<std::uint64_t> case_stranded_by_bar_move(const CaseScene& before, const CaseScene& after,
                                                       std::uint64_t index) {
    if (index >= after.bars.size() || before.placed.size() != after.placed.size()) return std::nullopt;
    const std::optional<LoadBar> from =
        index < before.bars.size() ? std::optional<LoadBar>(before.bars[index]) : std::nullopt;
    if (from == after.bars[index] && before.bars.size() == after.bars.size()) return std::nullopt;
    return first_case_left_unsupported(before, after, bar_move_candidates(after, from, after.bars[index]));
}

}  // namespace case_support
