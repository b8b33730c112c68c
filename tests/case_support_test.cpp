// The support rule on small scenes: floors, tops, bridges and lids, ledges
// too narrow to carry, overhangs, and decks of bars alone or with a case top
// beside them.
#include <cstdint>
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

}  // namespace case_support_test
