// Box conventions, obstacle data, movement units and the whole-set test of
// the snapped move.
//
// The obstacles are built once per frame and every candidate of every
// search is tested against them, so the tests stay plain comparisons over
// precomputed boxes, and the case boxes are reached through a grid: a fit
// test looks at the cases near it, not at every case of the document.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "interaction/snapped_move/snapped_move_geometry.hpp"
#include "model/case_geometry.hpp"
#include "model/case_support.hpp"
#include "model/groups.hpp"
#include "model/truck.hpp"

namespace snapped_move {

using case_::CaseBox;
using case_::CaseRecord;
using case_::CaseScene;
using case_::TruckRecord;

namespace {

// Most cells a grid may have; a document spread far apart gets larger cells
// rather than a huge table.
constexpr std::uint64_t kMaxGridCells = 1u << 16;

bool finite(const CaseBox& box) {
    return std::isfinite(box.centre.x) && std::isfinite(box.centre.y) && std::isfinite(box.extents.x) &&
           std::isfinite(box.extents.y);
}

BoxGrid build_grid(const std::vector<CaseBox>& boxes) {
    BoxGrid grid;
    glm::vec2 lo(std::numeric_limits<float>::max());
    glm::vec2 hi(std::numeric_limits<float>::lowest());
    float min_z = std::numeric_limits<float>::max();
    float max_z = std::numeric_limits<float>::lowest();
    double span_sum = 0.0;
    std::size_t finite_count = 0;
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        const CaseBox& b = boxes[i];
        if (!finite(b)) {
            grid.loose.push_back(i);
            continue;
        }
        lo = glm::min(lo, glm::vec2(b.centre.x - b.extents.x * 0.5f, b.centre.y - b.extents.y * 0.5f));
        hi = glm::max(hi, glm::vec2(b.centre.x + b.extents.x * 0.5f, b.centre.y + b.extents.y * 0.5f));
        min_z = std::min(min_z, b.centre.z - b.extents.z * 0.5f);
        max_z = std::max(max_z, b.centre.z + b.extents.z * 0.5f);
        span_sum += std::max(b.extents.x, b.extents.y);
        ++finite_count;
    }
    if (finite_count == 0) return grid;
    // About one case per cell along its longer side keeps the entries per box
    // at two to four and the boxes per cell small.
    float cell = std::clamp(static_cast<float>(span_sum / static_cast<double>(finite_count)), 0.25f, 4.0f);
    const glm::vec2 span = hi - lo;
    auto cells = [&](float size) {
        return (std::floor(static_cast<double>(span.x) / size) + 1.0) *
               (std::floor(static_cast<double>(span.y) / size) + 1.0);
    };
    for (int doubling = 0; doubling < 160 && std::isfinite(cell) && !(cells(cell) <= kMaxGridCells); ++doubling)
        cell *= 2.0f;
    if (!std::isfinite(span.x) || !std::isfinite(span.y) || !std::isfinite(cell) || !(cells(cell) <= kMaxGridCells)) {
        // Boxes spread beyond what floats can span: every query looks at all.
        grid.loose.clear();
        for (std::uint32_t i = 0; i < boxes.size(); ++i) grid.loose.push_back(i);
        return grid;
    }
    grid.origin = lo;
    grid.cell = cell;
    grid.nx = static_cast<std::uint32_t>(std::floor(span.x / cell)) + 1;
    grid.ny = static_cast<std::uint32_t>(std::floor(span.y / cell)) + 1;
    grid.min_z = min_z;
    grid.max_z = max_z;

    // Cell ranges once per box, then a counting sort into the cells.
    struct Range {
        std::uint32_t x0, x1, y0, y1;
    };
    std::vector<Range> ranges(boxes.size(), Range{1, 0, 1, 0});
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(grid.nx) * grid.ny + 1, 0);
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        const CaseBox& b = boxes[i];
        if (!finite(b)) continue;
        Range& r = ranges[i];
        r.x0 = grid_cell(b.centre.x - b.extents.x * 0.5f, grid.origin.x, grid.cell, grid.nx);
        r.x1 = grid_cell(b.centre.x + b.extents.x * 0.5f, grid.origin.x, grid.cell, grid.nx);
        r.y0 = grid_cell(b.centre.y - b.extents.y * 0.5f, grid.origin.y, grid.cell, grid.ny);
        r.y1 = grid_cell(b.centre.y + b.extents.y * 0.5f, grid.origin.y, grid.cell, grid.ny);
        for (std::uint32_t y = r.y0; y <= r.y1; ++y)
            for (std::uint32_t x = r.x0; x <= r.x1; ++x) ++counts[static_cast<std::size_t>(y) * grid.nx + x + 1];
    }
    grid.first_x.resize(boxes.size(), 0);
    grid.first_y.resize(boxes.size(), 0);
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        grid.first_x[i] = ranges[i].x0;
        grid.first_y[i] = ranges[i].y0;
    }
    for (std::size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
    grid.starts = counts;
    grid.items.resize(counts.back());
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        const Range& r = ranges[i];
        for (std::uint32_t y = r.y0; y <= r.y1; ++y)
            for (std::uint32_t x = r.x0; x <= r.x1; ++x)
                grid.items[counts[static_cast<std::size_t>(y) * grid.nx + x]++] = i;
    }
    // The same cells again, each sorted by the height of its boxes' tops,
    // for the support test: it wants the tops at one level only, and a cell
    // under a tall load holds every layer of it.
    grid.by_top = grid.items;
    grid.top_levels.resize(grid.by_top.size());
    for (std::size_t c = 0; c + 1 < grid.starts.size(); ++c) {
        const auto first = grid.by_top.begin() + grid.starts[c];
        const auto last = grid.by_top.begin() + grid.starts[c + 1];
        std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
            const float ta = boxes[a].centre.z + boxes[a].extents.z * 0.5f;
            const float tb = boxes[b].centre.z + boxes[b].extents.z * 0.5f;
            return ta < tb || (ta == tb && a < b);
        });
    }
    for (std::size_t k = 0; k < grid.by_top.size(); ++k) {
        const CaseBox& b = boxes[grid.by_top[k]];
        grid.top_levels[k] = b.centre.z + b.extents.z * 0.5f;
    }
    return grid;
}

using case_support::footprint_of;
using case_support::top_level;
using case_support::top_of;

}  // namespace

std::uint32_t grid_cell(float value, float origin, float cell, std::uint32_t count) {
    const float c = std::floor((value - origin) / cell);
    if (!(c > 0.0f)) return 0;
    if (c >= static_cast<float>(count - 1)) return count - 1;
    return static_cast<std::uint32_t>(c);
}

void cases_near(const Obstacles& obstacles, const CaseBox& box, float margin, std::vector<std::uint32_t>& out) {
    out.clear();
    for_each_case_near(obstacles, box, margin, [&](std::uint32_t i) {
        out.push_back(i);
        return false;
    });
    std::sort(out.begin(), out.end());
}

// ---- box conventions

CaseBox box_at(const glm::vec3& position, const glm::vec3& extents) {
    return {{position.x, position.y, position.z + extents.z * 0.5f}, extents};
}

bool boxes_collide(const glm::vec3& centre_a, const glm::vec3& size_a, const glm::vec3& centre_b,
                   const glm::vec3& size_b) {
    // Written so that a NaN on either side gives no collision on that axis.
    return std::fabs(centre_a.x - centre_b.x) < (size_a.x + size_b.x) * 0.5f - kTolerance &&
           std::fabs(centre_a.y - centre_b.y) < (size_a.y + size_b.y) * 0.5f - kTolerance &&
           std::fabs(centre_a.z - centre_b.z) < (size_a.z + size_b.z) * 0.5f - kTolerance;
}

bool box_in_truck(const TruckRecord& truck, const glm::vec3& position, const glm::vec3& extents) {
    return case_support::box_in_truck(truck, position, extents);
}

std::optional<std::uint64_t> containing_truck(const CaseScene& scene, const glm::vec3& position,
                                              const glm::vec3& extents) {
    const auto& trucks = scene.truck_set.trucks;
    for (std::uint64_t t = 0; t < trucks.size(); ++t)
        if (box_in_truck(trucks[t], position, extents)) return t;
    return std::nullopt;
}

bool footprint_over_rect(float x, float y, float ex, float ey, const Rect& rect) {
    return x + ex * 0.5f > rect.min_x + kTolerance && x - ex * 0.5f < rect.max_x - kTolerance &&
           y + ey * 0.5f > rect.min_y + kTolerance && y - ey * 0.5f < rect.max_y - kTolerance;
}

bool deck_blocks(const load_bar::DeckSupport& deck, const glm::vec3& position, const glm::vec3& extents) {
    const Rect rect{deck.area.min_x, deck.area.min_y, deck.area.max_x, deck.area.max_y};
    if (!footprint_over_rect(position.x, position.y, extents.x, extents.y, rect)) return false;
    const float level = deck.area.min_z;
    const float bottom = position.z;
    const float top = position.z + extents.z;
    // A box standing at the level is not the deck's to refuse: whether its
    // bars, the tops beside them or both carry it is the support rule's,
    // which every placement asks.
    return bottom < level - kTolerance && top > level + kTolerance;
}

std::uint64_t snap_truck(const CaseScene& scene, float x, float y) {
    return truck::placement_truck(scene.truck_set, {x, y});
}

bool collides_with_cases(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents) {
    const CaseBox box = box_at(position, extents);
    bool hit = false;
    for_each_case_near(obstacles, box, 0.0f, [&](std::uint32_t i) {
        const CaseBox& other = obstacles.case_boxes[i];
        if (boxes_collide(box.centre, box.extents, other.centre, other.extents)) hit = true;
        return hit;
    });
    return hit;
}

// ---- snap context

std::string support_surface_label(const SupportSurface& surface) {
    switch (surface.kind) {
        case SupportSurface::Kind::Case: return "Case " + std::to_string(surface.index + 1);
        case SupportSurface::Kind::Truck: return "Truck";
        case SupportSurface::Kind::LoadBar: return "Load bar " + std::to_string(surface.index + 1);
        case SupportSurface::Kind::DetectedFloor: return "Detected floor";
    }
    return "Truck";
}

namespace {

// The decks the scene's bars form, blocked by the obstacles' crossings: as
// support, and their free areas for the deck rule.
void make_decks(Obstacles& o, const CaseScene& scene) {
    o.supports = load_bar::deck_supports(scene.truck_set.trucks, scene.bars, o.crossings);
    o.decks.clear();
    for (const load_bar::DeckSupport& deck : o.supports)
        if (deck.free) o.decks.push_back(deck.area);
}

}  // namespace

Obstacles collect_obstacles(const CaseScene& scene, const std::vector<std::uint64_t>& excluded) {
    Obstacles o;
    o.document = &scene;
    std::vector<bool> marked(scene.placed.size(), false);
    for (const std::uint64_t index : excluded) {
        if (index >= scene.placed.size()) {
            // A caller's broken invariant: testing against the wrong set of
            // cases would let a case be placed into another.
            std::fprintf(stderr, "snapped_move::collect_obstacles: placed-case index %llu out of range\n",
                         static_cast<unsigned long long>(index));
            std::abort();
        }
        marked[index] = true;
    }
    o.case_boxes.reserve(scene.placed.size());
    o.case_indices.reserve(scene.placed.size());
    for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
        if (marked[i]) continue;
        o.case_boxes.push_back(case_::case_box(scene.placed[i]));
        o.case_indices.push_back(i);
    }
    o.bar_boxes.reserve(scene.bars.size());
    for (const auto& bar : scene.bars) {
        const load_bar::BarBox b = load_bar::bar_box(scene, bar);
        o.bar_boxes.push_back({b.centre, b.size});
    }
    // Without two bars there is no deck, and no case need be looked at for one.
    if (scene.bars.size() >= 2) {
        o.crossings = load_bar::deck_crossings(scene, excluded);
        make_decks(o, scene);
    }
    o.grid = build_grid(o.case_boxes);
    return o;
}

std::vector<CaseBox> other_case_boxes(const CaseScene& scene, const std::vector<std::uint64_t>& excluded) {
    std::vector<CaseBox> out;
    out.reserve(scene.placed.size() + scene.bars.size());
    for (std::uint64_t i = 0; i < scene.placed.size(); ++i) {
        if (std::find(excluded.begin(), excluded.end(), i) != excluded.end()) continue;
        out.push_back(case_::case_box(scene.placed[i]));
    }
    for (const auto& bar : scene.bars) {
        const load_bar::BarBox b = load_bar::bar_box(scene, bar);
        out.push_back({b.centre, b.size});
    }
    return out;
}

std::vector<MovementUnit> movement_units(std::uint64_t lead, const std::vector<Follower>& followers,
                                         const CaseScene& scene) {
    std::vector<MovementUnit> units;
    std::vector<std::uint64_t> handled;
    const glm::vec3 lead_position = scene.placed.at(lead).position;
    auto visit = [&](std::uint64_t index, const glm::vec3& offset) {
        const CaseRecord& record = scene.placed.at(index);
        if (!scene.open_group && record.group) {
            const std::uint64_t id = *record.group;
            if (std::find(handled.begin(), handled.end(), id) != handled.end()) return;
            handled.push_back(id);
            std::vector<std::uint64_t> members;
            if (scene.placed[lead].group == id) members.push_back(lead);
            for (const Follower& f : followers)
                if (scene.placed.at(f.index).group == id) members.push_back(f.index);
            MovementUnit unit{groups::group_bounds(scene.placed, members), {}};
            unit.offset = unit.record.position - lead_position;
            units.push_back(std::move(unit));
            return;
        }
        units.push_back({record, offset});
    };
    visit(lead, glm::vec3(0.0f));
    for (const Follower& f : followers) visit(f.index, f.offset);
    return units;
}

SnapContext collect_snap_context(std::uint64_t lead, const std::vector<Follower>& followers, const CaseScene& scene) {
    SnapContext context;
    context.document = &scene;
    std::vector<std::uint64_t> excluded{lead};
    for (const Follower& f : followers) excluded.push_back(f.index);
    context.obstacles = collect_obstacles(scene, excluded);
    for (const MovementUnit& unit : movement_units(lead, followers, scene))
        context.units.push_back({case_::case_footprint(unit.record), unit.offset});
    context.case_boxes.push_back({case_::case_footprint(scene.placed[lead]), glm::vec3(0.0f)});
    context.case_indices.push_back(lead);
    for (const Follower& f : followers) {
        context.case_boxes.push_back({case_::case_footprint(scene.placed[f.index]), f.offset});
        context.case_indices.push_back(f.index);
    }
    // The moving cases keep their places among themselves, so where one
    // stands on another does not depend on where the set goes. It is judged
    // where the cases stand, not at their offsets from the lead: far from the
    // origin a lid rests on its base to the rounding of positions there, which
    // the rule allows there and not at the small offsets.
    const auto& boxes = context.case_boxes;
    const glm::vec3 origin = scene.placed[lead].position;
    context.set_contacts.resize(boxes.size());
    context.carried_in_set.resize(boxes.size(), false);
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const glm::vec3 at = origin + boxes[k].offset;
        const Rect footprint = footprint_of(at, boxes[k].extents);
        case_support::Contacts contacts(at, boxes[k].extents);
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            if (j == k) continue;
            const CaseBox other = box_at(origin + boxes[j].offset, boxes[j].extents);
            if (const auto c = case_support::contact(footprint, at.z, top_of(other), top_level(other))) {
                context.set_contacts[k].push_back(
                    {c->min_x - origin.x, c->min_y - origin.y, c->max_x - origin.x, c->max_y - origin.y});
                contacts.add_top_contact(*c);
            }
        }
        context.carried_in_set[k] = contacts.verdict() == case_support::Failure::None;
    }
    return context;
}

void carry_bars(SnapContext& context, const std::vector<case_::LoadBar>& bars, const glm::vec3& origin) {
    context.carried_bars = bars;
    context.bars_origin = origin;
    if (bars.empty()) return;
    const CaseScene& scene = *context.document;
    // Wherever the carried bars go they may form a deck; what crosses it
    // was gathered with the obstacles unless the scene had no deck then.
    if (context.obstacles.crossings.by_truck.empty())
        context.obstacles.crossings = load_bar::deck_crossings(scene, context.case_indices);
    // A bar left in place beside a carried one is a beam of their deck, not
    // a wall across the truck: the carried bar comes back with the move.
    std::vector<case_::LoadBar> all = scene.bars;
    all.insert(all.end(), bars.begin(), bars.end());
    const auto& trucks = scene.truck_set.trucks;
    context.obstacles.bar_boxes.clear();
    for (const case_::LoadBar& bar : scene.bars) {
        const bool deck = std::any_of(all.begin(), all.end(), [&](const case_::LoadBar& other) {
            return other.truck == bar.truck && other.track == bar.track && other.slot != bar.slot;
        });
        const load_bar::BarBox b = deck ? load_bar::beam_box(trucks[bar.truck], bar) : load_bar::bar_box(scene, bar);
        context.obstacles.bar_boxes.push_back({b.centre, b.size});
    }
}

void keep_origin_off_decks(SnapContext& context, const glm::vec3& origin) {
    const CaseScene& scene = *context.document;
    if (scene.bars.size() < 2) return;
    // The moving cases where they stood, as plain boxes: only their place
    // and size count.
    std::vector<CaseRecord> at_origin;
    for (const OffsetBox& box : context.case_boxes) {
        CaseRecord r;
        r.tipped = false;
        r.width = box.extents.x;
        r.depth = box.extents.y;
        r.height = box.extents.z;
        r.position = origin + box.offset;
        at_origin.push_back(r);
    }
    Obstacles& o = context.obstacles;
    const load_bar::DeckCrossings held = load_bar::deck_crossings(scene.truck_set.trucks, at_origin, {});
    for (std::size_t t = 0; t < o.crossings.by_truck.size() && t < held.by_truck.size(); ++t)
        for (std::size_t track = 0; track < load_bar::kTrackCount; ++track)
            o.crossings.by_truck[t][track].insert(o.crossings.by_truck[t][track].end(), held.by_truck[t][track].begin(),
                                                  held.by_truck[t][track].end());
    make_decks(o, scene);
}

std::optional<std::vector<load_bar::DeckSupport>> carried_decks(const SnapContext& context, const glm::vec3& lead) {
    if (context.carried_bars.empty()) return std::nullopt;
    const CaseScene& scene = *context.document;
    std::vector<case_::LoadBar> bars = scene.bars;
    for (const case_::LoadBar& bar : context.carried_bars)
        if (const auto moved = moved_bar(scene.truck_set.trucks, bar, lead - context.bars_origin))
            bars.push_back(*moved);
    return load_bar::deck_supports(scene.truck_set.trucks, bars, context.obstacles.crossings);
}

bool moving_set_fits(const SnapContext& context, float x, float y, float z) {
    const glm::vec3 lead(x, y, z);
    for (const OffsetBox& unit : context.units)
        if (!containing_truck(*context.document, lead + unit.offset, unit.extents)) return false;
    // Bars and decks meet the cases themselves, not a group's bounding box:
    // a group of a case on a deck and one on the floor beside it stands
    // across the deck level without any of its cases crossing it.
    for (const OffsetBox& box : context.case_boxes) {
        const glm::vec3 p = lead + box.offset;
        if (blocked_by_bars(context.obstacles, p, box.extents)) return false;
        if (collides_with_cases(context.obstacles, p, box.extents)) return false;
    }
    return true;
}

case_support::Failure box_support(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents,
                                  const ExtraSupport& extra) {
    const CaseScene& scene = *obstacles.document;
    if (case_support::on_floor(scene.truck_set.trucks, position, extents)) return case_support::Failure::None;
    case_support::Contacts contacts(position, extents);
    for (const Rect& r : extra.contacts) contacts.add_top_contact(r);
    for (const CaseBox& b : extra.tops) contacts.add_top(b);
    // Only the tops at the bottom level: the grid finds them by a binary
    // search, and none at all for the many positions a search rejects in
    // the air above every case.
    if (!contacts.centre_held()) {
        const CaseBox area = box_at(position, glm::vec3(extents.x, extents.y, 0.0f));
        for_each_top_near(obstacles, area, position.z, [&](std::uint32_t i) {
            contacts.add_top(obstacles.case_boxes[i]);
            return contacts.centre_held();
        });
    }
    if (contacts.centre_held()) return case_support::Failure::None;
    for (const load_bar::DeckSupport& deck : extra.decks ? *extra.decks : obstacles.supports) contacts.add_deck(deck);
    return contacts.verdict();
}

bool box_supported(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents) {
    return box_support(obstacles, position, extents) == case_support::Failure::None;
}

bool box_supported(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents,
                   const std::vector<CaseBox>& extra_tops) {
    ExtraSupport extra;
    extra.tops = extra_tops;
    return box_support(obstacles, position, extents, extra) == case_support::Failure::None;
}

std::optional<Unsupported> first_unsupported_in_set(const SnapContext& context, float x, float y, float z) {
    const glm::vec3 lead(x, y, z);
    std::optional<std::vector<load_bar::DeckSupport>> decks;  // as the carried bars make them, when needed
    bool decks_made = false;
    std::vector<Rect> in_set;
    for (std::size_t k = 0; k < context.case_boxes.size(); ++k) {
        if (k < context.carried_in_set.size() && context.carried_in_set[k]) continue;
        if (!decks_made) {
            decks_made = true;
            decks = carried_decks(context, lead);
        }
        const OffsetBox& box = context.case_boxes[k];
        in_set.clear();
        if (k < context.set_contacts.size()) {
            for (const Rect& r : context.set_contacts[k])
                in_set.push_back({r.min_x + x, r.min_y + y, r.max_x + x, r.max_y + y});
        }
        ExtraSupport extra;
        extra.contacts = in_set;
        if (decks) extra.decks = &*decks;
        const case_support::Failure why = box_support(context.obstacles, lead + box.offset, box.extents, extra);
        if (why != case_support::Failure::None)
            return Unsupported{k < context.case_indices.size() ? context.case_indices[k] : 0, why};
    }
    return std::nullopt;
}

bool moving_set_supported(const SnapContext& context, float x, float y, float z) {
    return !first_unsupported_in_set(context, x, y, z).has_value();
}

std::vector<std::uint64_t> cases_resting_on(const CaseScene& scene, const std::vector<std::uint64_t>& moving) {
    std::vector<bool> is_moving(scene.placed.size(), false);
    for (const std::uint64_t i : moving) is_moving.at(i) = true;
    const Obstacles all = collect_obstacles(scene, {});
    std::vector<std::uint64_t> out;
    for (const std::uint64_t m : moving) {
        const CaseBox below = case_::case_box(scene.placed[m]);
        for_each_case_near(all, below, 0.0f, [&](std::uint32_t i) {
            const std::uint64_t index = all.case_indices[i];
            if (is_moving[index] || std::find(out.begin(), out.end(), index) != out.end()) return false;
            const CaseBox& b = all.case_boxes[i];
            const glm::vec3 bottom = b.centre - glm::vec3(0.0f, 0.0f, b.extents.z * 0.5f);
            if (!case_support::contact(footprint_of(bottom, b.extents), bottom.z, top_of(below), top_level(below)))
                return false;
            if (box_supported(all, bottom, b.extents)) out.push_back(index);
            return false;
        });
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::uint64_t> first_left_unsupported(const SnapContext& context, const glm::vec3& lead,
                                                    const std::vector<std::uint64_t>& resting) {
    if (resting.empty()) return std::nullopt;
    std::vector<CaseBox> moving;
    moving.reserve(context.case_boxes.size());
    for (const OffsetBox& box : context.case_boxes) moving.push_back(box_at(lead + box.offset, box.extents));
    const std::optional<std::vector<load_bar::DeckSupport>> decks = carried_decks(context, lead);
    ExtraSupport extra;
    extra.tops = moving;
    if (decks) extra.decks = &*decks;
    const CaseScene& scene = *context.obstacles.document;
    for (const std::uint64_t index : resting) {
        const CaseRecord& record = scene.placed.at(index);
        if (box_support(context.obstacles, record.position, case_::case_footprint(record), extra) !=
            case_support::Failure::None)
            return index;
    }
    return std::nullopt;
}

std::optional<case_::LoadBar> moved_bar(const std::vector<TruckRecord>& trucks, const case_::LoadBar& bar,
                                        const glm::vec3& delta) {
    if (bar.truck >= trucks.size()) return std::nullopt;
    const TruckRecord& own = trucks[bar.truck];
    const glm::vec3 point =
        glm::vec3(own.x, load_bar::slot_y(own, bar.slot), own.z + load_bar::track_height(bar.track)) + delta;
    for (std::uint64_t i = 0; i < trucks.size(); ++i) {
        const TruckRecord& t = trucks[i];
        if (point.x >= t.x - t.width * 0.5f - kTolerance && point.x <= t.x + t.width * 0.5f + kTolerance &&
            point.y >= t.y - t.length * 0.5f - kTolerance && point.y <= t.y + t.length * 0.5f + kTolerance &&
            point.z >= t.z - kTolerance && point.z <= t.z + t.height + kTolerance)
            return load_bar::bar_at_pointer(i, point.y, point.z, trucks);
    }
    return std::nullopt;
}

bool moving_set_placeable(const SnapContext& context, float x, float y, float z) {
    // The support test first: it is a few comparisons per unit, while the
    // collision test looks at every case near every moving case, and most
    // positions a search rejects are in the air.
    return moving_set_supported(context, x, y, z) && moving_set_fits(context, x, y, z);
}

bool blocked_by_bars(const Obstacles& obstacles, const glm::vec3& position, const glm::vec3& extents) {
    const CaseBox box = box_at(position, extents);
    for (const CaseBox& bar : obstacles.bar_boxes)
        if (boxes_collide(box.centre, box.extents, bar.centre, bar.extents)) return true;
    for (const auto& deck : obstacles.supports)
        if (deck_blocks(deck, position, extents)) return true;
    return false;
}

}  // namespace snapped_move
