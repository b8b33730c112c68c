// The support rule on small scenes: floors, tops, bridges and lids, ledges
// too narrow to carry, overhangs, and decks of bars alone or with a case top
// beside them.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/case_records.hpp"
#include "model/case_support.hpp"
#include "model/load_bar_rules.hpp"
#include "support/scene_builders.hpp"

namespace case_support_test {

using case_::CaseRecord;
using case_support::Failure;
using test_scene::box;

TEST(CaseSupport, ABoxRestsWhenItsContactsSurroundItsCentre) {
    const case_::CaseScene empty = [] {
        case_::CaseScene s = case_::default_scene();
        s.placed.clear();
        s.bars.clear();
        return s;
    }();
    const case_::TruckRecord& t = empty.truck_set.trucks[0];
    const float y10 = load_bar::slot_y(t, 10);
    const float y11 = load_bar::slot_y(t, 11);
    const float deck = load_bar::deck_level(t, 0);
    struct Row {
        const char* what;
        std::vector<CaseRecord> below;
        std::vector<case_::LoadBar> bars;
        CaseRecord box;
        Failure expected;
    };
    const Row rows[] = {
        {"on the floor", {}, {}, box(0.6f, 0.6f, 0.6f), Failure::None},
        {"in the air", {}, {}, box(0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.1f), Failure::NoContact},
        {"on a top under its centre",
         {box(0.6f, 0.6f, 0.6f)},
         {},
         box(0.4f, 0.4f, 0.4f, 0.1f, 0.0f, 0.6f),
         Failure::None},
        {"overhanging with its centre past the top",
         {box(0.6f, 0.6f, 0.6f)},
         {},
         box(0.6f, 0.6f, 0.4f, 0.4f, 0.0f, 0.6f),
         Failure::CentreOutside},
        {"a bridge over a gap",
         {box(0.4f, 0.6f, 0.6f, -0.5f), box(0.4f, 0.6f, 0.6f, 0.5f)},
         {},
         box(1.2f, 0.6f, 0.2f, 0.0f, 0.0f, 0.6f),
         Failure::None},
        // The lid touches each post along a 0.2 mm ledge only.
        {"a lid on two ledges 0.2 mm wide",
         {box(0.4f, 0.6f, 0.6f, -0.5f), box(0.4f, 0.6f, 0.6f, 0.5f)},
         {},
         box(0.6004f, 0.6f, 0.2f, 0.0f, 0.0f, 0.6f),
         Failure::NoContact},
        {"a lid on two ledges a centimetre wide",
         {box(0.4f, 0.6f, 0.6f, -0.5f), box(0.4f, 0.6f, 0.6f, 0.5f)},
         {},
         box(0.62f, 0.6f, 0.2f, 0.0f, 0.0f, 0.6f),
         Failure::None},
        {"a lid on one centimetre ledge and one 0.2 mm ledge",
         {box(0.4f, 0.6f, 0.6f, -0.5f), box(0.4f, 0.6f, 0.6f, 0.5f)},
         {},
         box(0.6102f, 0.6f, 0.2f, -0.0049f, 0.0f, 0.6f),
         Failure::CentreOutside},
        {"on one bar of a deck", {}, {{0, 0, 10}, {0, 0, 40}}, box(0.6f, 0.2f, 0.3f, 0.0f, y10, deck), Failure::OneBar},
        {"a long case on two bars at its door end",
         {},
         {{0, 0, 10}, {0, 0, 11}},
         box(0.6f, 1.574f, 0.5f, 0.0f, y10 - 0.02f + 0.787f, deck),
         Failure::CentreOutside},
        {"between two bars of a deck",
         {},
         {{0, 0, 10}, {0, 0, 11}},
         box(0.6f, 0.2f, 0.3f, 0.0f, (y10 + y11) * 0.5f, deck),
         Failure::None},
        // A bar on one side and the top of a case standing level with the
        // deck on the other, the centre in the gap between them.
        {"on a bar and a case top beside it",
         {box(0.6f, 0.6f, deck, 0.0f, y10 - 0.35f)},
         {{0, 0, 10}, {0, 0, 40}},
         box(0.6f, 0.2f, 0.3f, 0.0f, y10 - 0.04f, deck),
         Failure::None},
    };
    for (const Row& row : rows) {
        case_::CaseScene scene = empty;
        scene.placed = row.below;
        scene.placed.push_back(row.box);
        scene.bars = row.bars;
        const std::uint64_t index = scene.placed.size() - 1;
        const CaseRecord& r = scene.placed[index];
        EXPECT_EQ(case_support::box_rests(scene, {index}, r.position, case_::case_footprint(r)), row.expected)
            << row.what;
        EXPECT_EQ(case_support::case_rests(scene, index), row.expected == Failure::None) << row.what;
    }
}

// A centre on the edge of its contacts is the tipping point: it must lie a
// centimetre inside them, on a single top, on a deck past its outer bar and
// over the gap of a bridge alike.
TEST(CaseSupport, ACentreMustLieACentimetreInsideItsContacts) {
    case_::CaseScene empty = case_::default_scene();
    empty.placed.clear();
    const case_::TruckRecord& t = empty.truck_set.trucks[0];
    const float y10 = load_bar::slot_y(t, 10);
    const float y40 = load_bar::slot_y(t, 40);
    const float deck = load_bar::deck_level(t, 0);
    struct Support {
        const char* what;
        std::vector<CaseRecord> below;
        std::vector<case_::LoadBar> bars;
        // The case whose centre lies `inside` metres within the contacts' edge.
        CaseRecord (*standing)(float inside, float y10, float y40, float deck);
    };
    const Support supports[] = {
        // Over the +X edge of a 0.6 m cube's top.
        {"a top's edge",
         {box(0.6f, 0.6f, 0.6f)},
         {},
         [](float inside, float, float, float) { return box(0.6f, 0.4f, 0.3f, 0.3f - inside, 0.0f, 0.6f); }},
        // From 20 mm short of bar 10 out past bar 40, the centre over bar 40.
        {"a deck's outer bar",
         {},
         {{0, 0, 10}, {0, 0, 40}},
         [](float inside, float low, float high, float level) {
             const float centre = high + load_bar::kBarDepth * 0.5f - inside;
             const float from = low - 0.02f;
             return box(0.6f, 2.0f * (centre - from), 0.3f, 0.0f, centre, level);
         }},
        // A lid over the gap between two posts, overhanging their far side.
        {"a bridge's hull",
         {box(0.4f, 0.6f, 0.6f, -0.5f), box(0.4f, 0.6f, 0.6f, 0.5f)},
         {},
         [](float inside, float, float, float) { return box(1.2f, 0.6f, 0.2f, 0.0f, 0.3f - inside, 0.6f); }},
    };
    const struct {
        float inside;
        Failure expected;
    } centres[] = {
        {0.0f, Failure::CentreOutside}, {0.005f, Failure::CentreOutside}, {0.0099f, Failure::CentreOutside},
        {0.010f, Failure::None},        {0.015f, Failure::None},
    };
    for (const Support& support : supports) {
        for (const auto& centre : centres) {
            SCOPED_TRACE(std::string(support.what) + ", " + std::to_string(centre.inside * 1000.0f) + " mm inside");
            case_::CaseScene scene = empty;
            scene.placed = support.below;
            scene.placed.push_back(support.standing(centre.inside, y10, y40, deck));
            scene.bars = support.bars;
            const std::uint64_t index = scene.placed.size() - 1;
            const CaseRecord& r = scene.placed[index];
            EXPECT_EQ(case_support::box_rests(scene, {index}, r.position, case_::case_footprint(r)), centre.expected);
        }
    }
    // Over the corner four cubes share the centre is carried; over the edge
    // two cubes share, 5 mm from their far side, it is not.
    {
        case_::CaseScene tops = empty;
        tops.placed = {box(0.6f, 0.6f, 0.6f, -0.3f, -0.3f), box(0.6f, 0.6f, 0.6f, 0.3f, -0.3f),
                       box(0.6f, 0.6f, 0.6f, -0.3f, 0.3f), box(0.6f, 0.6f, 0.6f, 0.3f, 0.3f),
                       box(0.4f, 0.4f, 0.3f, 0.0f, 0.0f, 0.6f)};
        EXPECT_TRUE(case_support::case_rests(tops, 4));
        tops.placed = {box(0.6f, 0.6f, 0.6f, -0.3f), box(0.6f, 0.6f, 0.6f, 0.3f),
                       box(0.4f, 0.4f, 0.3f, 0.0f, 0.295f, 0.6f)};
        EXPECT_FALSE(case_support::case_rests(tops, 2));
    }
    // A case too small to keep its centre a centimetre from its own edges
    // rests wholly on a top, and not with its centre 4 mm from the top's
    // edge (on a contact 11.5 mm wide).
    case_::CaseScene scene = empty;
    scene.placed = {box(0.6f, 0.6f, 0.6f), box(0.015f, 0.015f, 0.1f, 0.0f, 0.0f, 0.6f)};
    EXPECT_TRUE(case_support::case_rests(scene, 1));
    scene.placed[1].position.x = 0.296f;
    EXPECT_FALSE(case_support::case_rests(scene, 1));
}

}  // namespace case_support_test
