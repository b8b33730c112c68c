// Truck drawings: the text primitives, the scale of a truck, the pages
// composed from a small document, the caster symbol, the PDF bytes (parsed
// back here and checked by qpdf) and the export that never overwrites.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bare_gui.hpp"
#include "base/file_io.hpp"
#include "base/name_clip.hpp"
#include "document/packs.hpp"
#include "drawing/drawing.hpp"
#include "support/process.hpp"
#include "support/scene_builders.hpp"

#include <sys/resource.h>
#include <csignal>

namespace drawing_test {

using drawing::DrawingExport;
using drawing::DrawingPage;
using drawing::DrawingScale;
using drawing::PageSize;
using drawing::Rect;
using drawing::Text;

// Pointers into the page's own list, in drawing order. They hold only while that page lives and
// its primitives are not changed, so callers keep the page in a named variable.
std::vector<const Text*> texts(const DrawingPage& page) {
    std::vector<const Text*> out;
    for (const auto& p : page.primitives) {
        if (const auto* t = std::get_if<Text>(&p)) out.push_back(t);
    }
    return out;
}

// Counts the primitives whose variant holds exactly T.
template <class T>
std::size_t count_of(const DrawingPage& page) {
    std::size_t n = 0;
    for (const auto& p : page.primitives) n += std::holds_alternative<T>(p) ? 1 : 0;
    return n;
}

// A case drawn on a page: which plan, its rectangle and its label, if any.
struct DrawnCase {
    // 0 for the left column, 1 for the right one; judged by the rectangle's x alone.
    int plan;
    Rect rect;
    std::string label;
    // This and the size keep their defaults when no label follows the rectangle.
    bool rotated = false;
    float size = 0;
};

// Case rectangles are the only ones with a 0.25 mm outline; a label, when
// drawn, follows its rectangle and caster symbols at once.
std::vector<DrawnCase> drawn_cases(const DrawingPage& page, PageSize size) {
    // Left edge of the right-hand plan: a margin of 10, one column and a gap of 10. A3 is 297 mm
    // wide, so a column is 133.5 and the right one starts at 153.5; on A4 it starts at 110.
    const float column1 = 20.0f + (drawing::page_mm(size).width - 30.0f) / 2.0f;
    std::vector<DrawnCase> out;
    // True from a case rectangle until its label is found or another kind of primitive shows that
    // it has none.
    bool label_next = false;
    for (const auto& p : page.primitives) {
        // 0.25 has an exact float value, so comparing with == is reliable here.
        if (const auto* r = std::get_if<Rect>(&p); r && r->line_width == 0.25f) {
            out.push_back({r->x >= column1 ? 1 : 0, *r, ""});
            label_next = true;
        } else if (const auto* t = std::get_if<Text>(&p); t && label_next) {
            // The text belongs to the rectangle pushed last. Clearing the flag afterwards keeps a
            // later text, such as a footer, from replacing the label.
            out.back().label = t->text;
            out.back().rotated = t->rotated;
            out.back().size = t->size;
            label_next = false;
        } else if (!std::holds_alternative<drawing::Shape>(p)) {
            // Caster symbols may stand between a rectangle and its label, so a Shape leaves the
            // flag alone; any other primitive ends the wait.
            label_next = false;
        }
    }
    return out;
}

// Takes a copy and hands it back renamed. Casters are switched off so that these cases add no
// caster symbols to the page.
case_::CaseRecord named(case_::CaseRecord c, std::string name) {
    c.preset_name = std::move(name);
    c.casters = false;
    return c;
}

// The pack index, the path and the message keep the defaults of DrawingExport.
DrawingExport options(PageSize page, DrawingScale scale, bool labels = true) {
    DrawingExport e;
    e.page = page;
    e.scale = scale;
    e.labels = labels;
    return e;
}

// ---------------------------------------------------------------------------
// Text primitives

TEST(DrawingText, KeepsPrintableAsciiAndTurnsEveryOtherCharacterIntoOneQuestionMark) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Case \xC3\xB8 2", "Case ? 2"},
        {"a\tb\nc", "a?b?c"},
        {"Amp \xF0\x9F\x94\x8A", "Amp ?"},
        {"\xC3\xA9\xC3\xA8\xE2\x82\xAC", "???"},
        {"", ""},
        {"bad \xFF byte", "bad ? byte"},
        {"cut \xE2\x82", "cut ??"},
        {"half \xED\xA0\x80", "half ???"},  // an encoded surrogate is three stray bytes
        {"~ (x) \\ \x7F", "~ (x) \\ ?"},
    };
    // Both ways of pushing a text must give the same result, so each input goes through the two of
    // them onto one page.
    for (const auto& [in, want] : cases) {
        DrawingPage page;
        drawing::push_text(page, 1, 2, 3, in);
        drawing::push_text_owned(page, 1, 2, 3, in);
        ASSERT_EQ(page.primitives.size(), 2u);
        for (const auto& p : page.primitives) {
            const Text& t = std::get<Text>(p);
            EXPECT_EQ(t.text, want) << in;
            // A pushed text starts plain; callers set the flags on the primitive afterwards.
            EXPECT_FALSE(t.bold || t.rotated || t.boxed);
            EXPECT_EQ(t.size, 3.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// Scale

TEST(DrawingScale, ChoosesTheDenominatorAtWhichTheTruckFits) {
    // Width and length are in metres; the denominator is the N of the resulting 1:N.
    struct Row {
        PageSize page;
        DrawingScale scale;
        float width, length;
        unsigned denominator;
    };
    // A plan area is the page less 42 mm at the top and 28 mm at the bottom: 350 mm high on A3,
    // 227 mm on A4. At 1:50 a truck of 13.58 m takes 271.6 mm, which fits A3 but not A4, so A4
    // falls back to 1:100. At 30 m even 1:100 needs 300 mm, and 30000 / 227 = 132.2 is rounded up
    // to 133.
    const std::vector<Row> rows{
        {PageSize::A3, DrawingScale::Scale50, 2.472f, 13.58f, 50},
        {PageSize::A4, DrawingScale::Scale50, 2.472f, 13.58f, 100},
        {PageSize::A3, DrawingScale::Scale100, 2.472f, 13.58f, 100},
        {PageSize::A4, DrawingScale::Scale100, 2.472f, 30.0f, 133},
        {PageSize::A4, DrawingScale::Scale50, 2.472f, 30.0f, 133},
        {PageSize::A4, DrawingScale::Scale50, 2.0f, 11.35f, 50},   // needed exactly 50
        {PageSize::A4, DrawingScale::Scale50, 2.0f, 11.36f, 100},  // needed 51: no scale between
    };
    for (const Row& r : rows) {
        const auto f = drawing::scale_factors(r.width, r.length, r.page, r.scale);
        // The denominator is optional, so the row stops here before it is dereferenced below.
        ASSERT_TRUE(f.denominator) << r.length;
        EXPECT_EQ(*f.denominator, r.denominator) << r.length;
        // The factors are in mm of paper per metre of truck: 1:50 gives 20.
        EXPECT_FLOAT_EQ(f.fx, 1000.0f / static_cast<float>(r.denominator));
        // A true scale is the same along both axes, which lets lengths be measured off the print
        // in either direction.
        EXPECT_EQ(f.fx, f.fy);
    }
    // Easy read has no denominator because the axes are stretched separately: about 36.4 mm per
    // metre across (90 / 2.472) and 16.7 along (227 / 13.58).
    const auto easy = drawing::scale_factors(2.472f, 13.58f, PageSize::A4, DrawingScale::EasyRead);
    EXPECT_FALSE(easy.denominator);
    EXPECT_FLOAT_EQ(easy.fx * 2.472f, 90.0f);
    EXPECT_FLOAT_EQ(easy.fy * 13.58f, 227.0f);
}

// ---------------------------------------------------------------------------
// Composition

// The default truck (2.472 x 13.58 m, floor at 0) with cases at and around
// the split height, one outside the truck and two at the same height.
case_::CaseScene fixture() {
    // The truck is centred on the origin, so it spans x from -1.236 to 1.236 and y from -6.79 to
    // 6.79. The boxes are given as width, depth, height, then x and y of the centre and z of the
    // underside.
    case_::CaseScene scene = case_::default_scene();
    // Placed first although it is the highest, so the expected order cannot come from the order of
    // placing.
    scene.placed.push_back(named(test_scene::box(0.6f, 0.6f, 0.6f, 0.0f, 5.0f, 0.8f), "High"));
    scene.placed.push_back(named(test_scene::box(0.6f, 0.6f, 0.6f, 0.0f, 4.0f, 0.15f), "At split"));
    // A tenth of a millimetre over the split height of 0.15 m: this one moves to the top plan,
    // while a case at exactly 0.15 stays in the floor plan.
    scene.placed.push_back(named(test_scene::box(0.6f, 0.6f, 0.6f, 0.0f, 3.0f, 0.1501f), "Above split"));
    // Its right side reaches x = 1.0 + 0.3 = 1.3, past the wall at 1.236, and neither plan shows
    // it.
    scene.placed.push_back(named(test_scene::box(0.6f, 0.6f, 0.6f, 1.0f, 0.0f, 0.0f), "Sticks out"));
    scene.placed.push_back(named(test_scene::box(1.2f, 0.6f, 0.6f, -0.5f, -5.0f, 0.0f), "First"));
    // A name of nothing but blanks is treated as no name and gets the label "Custom case".
    scene.placed.push_back(named(test_scene::box(0.6f, 0.6f, 0.6f, 0.5f, -4.0f, 0.0f), " \t "));
    // Does not go through named(), so that the preset name stays as the builder leaves it; the
    // casters therefore have to be switched off by hand.
    case_::CaseRecord unnamed = test_scene::box(0.6f, 0.6f, 0.6f, -0.5f, 1.0f, 0.0f);
    unnamed.casters = false;
    scene.placed.push_back(unnamed);
    scene.bars.push_back({0, 0, 10});
    return scene;
}

// Names of a megabyte: every text of the page is their beginning with "...",
// so neither the page nor the PDF grows with them.
TEST(DrawingCompose, HugeNamesAreClippedOnThePage) {
    // 1 << 20 is 1,048,576 characters.
    const std::string huge(1 << 20, 'W');
    case_::CaseScene scene = case_::default_scene();
    scene.truck_set.trucks[0].name = huge;
    scene.placed.push_back(named(test_scene::box(0.6f, 0.6f, 0.6f), huge));
    scene.packs = packs::all_packs(scene);
    scene.packs[0].name = huge;
    const auto pages = drawing::compose_pages(scene, options(PageSize::A3, DrawingScale::EasyRead));
    ASSERT_EQ(pages.size(), 1u);
    // The clipped form is the first kShownCharacters characters followed by three dots.
    const std::string clipped = std::string(name_clip::kShownCharacters, 'W') + "...";
    int clipped_texts = 0;
    for (const Text* t : texts(pages[0])) {
        // Checked on every text of the page, so a place that forgets to clip fails here even if it
        // is not among the four counted below.
        EXPECT_LE(t->text.size(), 200u);
        if (t->text == clipped) ++clipped_texts;
    }
    EXPECT_EQ(clipped_texts, 4) << "the truck's name, the case's label and the pack's name twice";
    // A single unclipped name would add about a megabyte, far beyond this limit.
    EXPECT_LT(drawing::render_pdf(pages, PageSize::A3).size(), 100'000u);
}

// Checks the split into two plans, the order within each and the position on paper, all at 20 mm
// per metre so that the expected numbers can be worked out by hand.
TEST(DrawingCompose, PutsEachCaseInItsPlanInHeightOrderWithItsLabel) {
    const case_::CaseScene scene = fixture();
    const case_::CaseScene before = scene;  // NOLINT(performance-unnecessary-copy-initialization): kept to compare
    const auto pages = drawing::compose_pages(scene, options(PageSize::A3, DrawingScale::Scale50));
    EXPECT_EQ(scene, before);
    ASSERT_EQ(pages.size(), 1u);
    const auto cases = drawn_cases(pages[0], PageSize::A3);
    struct Want {
        int plan;
        std::string label;
        float x, y, w, h;
    };
    // 1:50 on A3: 20 mm per metre; the truck is 49.44 mm wide, centred in
    // its 133.5 mm column; its end at y = +6.79 m is at the top (42 mm).
    const float x0 = 10.0f + (133.5f - 49.44f) / 2.0f;
    // "First" has its left side at x = -0.5 - 0.6 = -1.1, which is 0.136 m from the wall, and its
    // upper side at y = -4.7, which is 11.49 m from the end at 6.79. The three cases on the floor
    // share a height and keep the order they were placed in; "At split" was placed before them but
    // lies higher, so it follows. The right plan is shifted by 143.5 mm, a column and the gap.
    const std::vector<Want> want{
        {0, "First", x0 + 0.136f * 20, 42 + 11.49f * 20, 24, 12},
        {0, "Custom case", x0 + 1.436f * 20, 42 + 10.49f * 20, 12, 12},
        {0, "Custom case", x0 + 0.436f * 20, 42 + 5.49f * 20, 12, 12},
        {0, "At split", x0 + 0.936f * 20, 42 + 2.49f * 20, 12, 12},
        {1, "Above split", x0 + 143.5f + 0.936f * 20, 42 + 3.49f * 20, 12, 12},
        {1, "High", x0 + 143.5f + 0.936f * 20, 42 + 1.49f * 20, 12, 12},
    };
    // Stops the test before the loop could index past the end, and shows at the same time that
    // "Sticks out" is on neither plan.
    ASSERT_EQ(cases.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(cases[i].plan, want[i].plan) << i;
        EXPECT_EQ(cases[i].label, want[i].label) << i;
        EXPECT_NEAR(cases[i].rect.x, want[i].x, 1e-3) << i;
        EXPECT_NEAR(cases[i].rect.y, want[i].y, 1e-3) << i;
        EXPECT_NEAR(cases[i].rect.width, want[i].w, 1e-4) << i;
        EXPECT_NEAR(cases[i].rect.height, want[i].h, 1e-4) << i;
    }
    // The Blue tint; the load bar on track 0 (0.3 m) in the top plan only.
    EXPECT_EQ(cases[0].rect.r, 216);
    EXPECT_EQ(cases[0].rect.g, 221);
    EXPECT_EQ(cases[0].rect.b, 227);
    std::vector<Rect> bars;
    for (const auto& p : pages[0].primitives) {
        // An outline of 0.2 mm tells a load bar from a case, which has 0.25.
        if (const auto* r = std::get_if<Rect>(&p); r && r->line_width == 0.2f) bars.push_back(*r);
    }
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_NEAR(bars[0].x, x0 + 143.5f, 1e-3);
    // The bar's third value, 10, puts its centre 11 steps of 0.0508 m from the truck's lower end,
    // and 0.025 is half of its thickness of 0.05 m. The upper side is then 12.9962 m from the top,
    // which is y = 42 + 259.924 mm.
    EXPECT_NEAR(bars[0].y, 42 + (13.58f - 0.0508f * 11 - 0.025f) * 20, 1e-3);
    EXPECT_NEAR(bars[0].height, 1.0f, 1e-5);
    EXPECT_EQ(bars[0].r, 60);
}

// Pins the texts of a page with an empty truck together with their order, which other tests rely
// on when they pick a text by its index.
TEST(DrawingCompose, PageTextsAndRulers) {
    const case_::CaseScene scene = case_::default_scene();
    const auto page = drawing::compose_pages(scene, options(PageSize::A3, DrawingScale::Scale50))[0];
    std::vector<std::string> all;
    std::vector<std::string> ruler_labels;
    // Ruler labels are the texts of size 2.5; telling them apart by size keeps the two lists
    // independent of how the rulers are interleaved with the rest.
    for (const Text* t : texts(page)) {
        (t->size == 2.5f ? ruler_labels : all).push_back(t->text);
    }
    const std::vector<std::string> want_texts{
        "Truck 1", "Scale 1:50 - Print at 100% / actual size on A3", "Pack 1", "Pack 1", "Generated by", "CORV",
        "ANEL."};
    EXPECT_EQ(all, want_texts);
    const auto ts = texts(page);
    // The first text is the truck's name as the title. The last two are the halves of one mark:
    // both bold, only the second in a box.
    EXPECT_TRUE(ts.front()->bold);
    EXPECT_FLOAT_EQ(ts.front()->size, 10.0f);
    EXPECT_TRUE(ts.back()->bold && ts.back()->boxed);
    EXPECT_TRUE(ts[ts.size() - 2]->bold && !ts[ts.size() - 2]->boxed);
    EXPECT_FLOAT_EQ(ts.back()->y, 408.0f);
    EXPECT_FLOAT_EQ(ts[ts.size() - 3]->y, 408.24f);

    // Per plan: metres 0..13 m, then feet 0' to 40' every 5 feet.
    std::vector<std::string> plan;
    // The truck is 13.58 m long, so the last whole metre is 13. In feet that is 44.55, so the last
    // multiple of five is 40.
    for (int m = 0; m <= 13; ++m) plan.push_back(std::to_string(m) + " m");
    for (int f = 0; f <= 40; f += 5) plan.push_back(std::to_string(f) + "'");
    std::vector<std::string> want_rulers = plan;
    want_rulers.insert(want_rulers.end(), plan.begin(), plan.end());
    EXPECT_EQ(ruler_labels, want_rulers);
    // Ticks: 28 on the metre ruler and 45 on the foot ruler, twice, plus the
    // four ruler lines; nothing else on this page is a Line.
    EXPECT_EQ(count_of<drawing::Line>(page), 2u * (28 + 45 + 2));
    // Depends on the drawing order; std::get throws if the third primitive is no longer a Line.
    const auto& tick = std::get<drawing::Line>(page.primitives[2]);  // after title and outline: the metre ruler
    // The outline starts at 52.03 mm and the ruler runs 3 mm to its left, at 49.03, over the
    // truck's whole length of 13.58 x 20 = 271.6 mm.
    EXPECT_FLOAT_EQ(tick.x1, 10.0f + (133.5f - 49.44f) / 2.0f - 3.0f);
    EXPECT_FLOAT_EQ(tick.y2, 42.0f + 271.6f);
    // The first major label sits 4.5 mm beyond the line on its side.
    const Text* zero = nullptr;
    // Both plans have a "0 m"; the first one belongs to the ruler line read above, so the search
    // stops there.
    for (const Text* t : ts) {
        if (t->text == "0 m") {
            zero = t;
            break;
        }
    }
    ASSERT_NE(zero, nullptr);
    // A text's x is its centre. Three characters of size 2.5 are 4.5 mm wide, so the centre lies
    // half of that, 2.25 mm, beyond the 4.5 mm of clearance.
    EXPECT_FLOAT_EQ(zero->x, tick.x1 - (3 * 2.5f * 0.3f + 4.5f));
}

// The box a primitive covers on the page, in mm from the top left. A text
// is as wide as its characters; its glyphs reach from its cap height above
// the baseline (0.3 x size below its centre) to its descenders below it.
struct Box {
    // Y grows downwards, so top is less than bottom.
    float left, top, right, bottom;
    // The comparisons are strict: boxes that only share an edge do not overlap.
    bool overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// A character is 0.6 x size wide, as in Courier, so half a text is 0.3 x size per character.
// "Truck 1" at size 10 reaches 21 mm to each side; its baseline is 3 mm below the centre, its top
// 7.5 mm above the baseline and its bottom 2.5 mm below it. A text's rotation is not taken into
// account.
Box box_of(const drawing::DrawPrimitive& primitive) {
    if (const auto* t = std::get_if<Text>(&primitive)) {
        const float half = static_cast<float>(t->text.size()) * t->size * 0.3f;
        const float baseline = t->y + 0.3f * t->size;
        return {t->x - half, baseline - 0.75f * t->size, t->x + half, baseline + 0.25f * t->size};
    }
    // The rectangle itself, without the half of the outline that falls outside it.
    if (const auto* r = std::get_if<Rect>(&primitive)) return {r->x, r->y, r->x + r->width, r->y + r->height};
    if (const auto* l = std::get_if<drawing::Line>(&primitive))
        return {std::min(l->x1, l->x2), std::min(l->y1, l->y2), std::max(l->x1, l->x2), std::max(l->y1, l->y2)};
    // Reaches a full width and height to each side of the centre, twice the symbol's own size. It
    // has to stay last, since std::get throws for any other kind of primitive.
    const auto& shape = std::get<drawing::Shape>(primitive);
    return {shape.x - shape.width, shape.y - shape.height, shape.x + shape.width, shape.y + shape.height};
}

// The scale line stays clear of both plan areas, and of everything else
// drawn on the page, on every page size and true scale, for a truck that
// fills its plan's length (30 m), its width (5 m) or neither.
TEST(DrawingCompose, TheScaleLineStaysClearOfThePlansAndTheirRulers) {
    struct Truck {
        float width, length;
    };
    // Each truck presses on a different limit: the long ones make the plan as high as the area,
    // which brings the drawing close to the header and the footer, and the wide ones push the
    // rulers outwards.
    const Truck trucks[] = {{2.472f, 13.58f}, {2.5f, 30.0f}, {5.0f, 1.0f}, {5.0f, 30.0f}, {0.5f, 2.0f}};
    // The index into the names doubles as the PageSize value, so the names must stand in the order
    // of the enumerators; a new page size is then covered without a change here.
    for (std::size_t size = 0; size < drawing::kPageSizeNames.size(); ++size) {
        const auto page_size = static_cast<PageSize>(size);
        const drawing::PageMm mm = drawing::page_mm(page_size);
        const float plan_width = (mm.width - 30.0f) / 2.0f;
        // On A4 these are x from 10 to 100 and from 110 to 200, with y from 42 to 269 for both.
        const Box plans[] = {{10.0f, 42.0f, 10.0f + plan_width, mm.height - 28.0f},
                             {20.0f + plan_width, 42.0f, 20.0f + 2.0f * plan_width, mm.height - 28.0f}};
        for (const DrawingScale scale : {DrawingScale::Scale50, DrawingScale::Scale100}) {
            for (const Truck& truck : trucks) {
                SCOPED_TRACE(std::string(drawing::kPageSizeNames[size]) + " " +
                             std::string(drawing::kScaleNames[static_cast<std::size_t>(scale)]) + " " +
                             std::to_string(truck.width) + " x " + std::to_string(truck.length) + " m");
                // A fresh scene for each combination, so no truck size carries over to the next.
                case_::CaseScene scene = case_::default_scene();
                scene.truck_set.trucks[0].width = truck.width;
                scene.truck_set.trucks[0].length = truck.length;
                const DrawingPage page = drawing::compose_pages(scene, options(page_size, scale))[0];
                // Found by its beginning, because the rest of the text changes with the
                // denominator and the page size.
                const auto line = std::find_if(page.primitives.begin(), page.primitives.end(), [](const auto& p) {
                    const auto* t = std::get_if<Text>(&p);
                    return t && t->text.starts_with("Scale 1:");
                });
                // The line is dereferenced next, so a page without it has to stop the test here.
                ASSERT_NE(line, page.primitives.end());
                const Box scale_box = box_of(*line);
                EXPECT_GE(scale_box.left, 0.0f);
                EXPECT_LE(scale_box.right, mm.width);
                for (const Box& plan : plans) EXPECT_FALSE(scale_box.overlaps(plan));
                for (auto p = page.primitives.begin(); p != page.primitives.end(); ++p) {
                    // Skips the scale line by its position and not by its text, as it would
                    // overlap itself; a second copy of it would still be reported.
                    if (p == line) continue;
                    const Box other = box_of(*p);
                    EXPECT_FALSE(scale_box.overlaps(other))
                        << "primitive " << (p - page.primitives.begin()) << " at " << other.left << ", " << other.top
                        << " to " << other.right << ", " << other.bottom << "; the scale line " << scale_box.top
                        << " to " << scale_box.bottom;
                }
            }
        }
    }
}

// The opposite of a true scale: the truck is stretched to the whole plan area, so neither a ruler
// nor a printed scale would mean anything.
TEST(DrawingCompose, EasyReadFillsThePlansWithoutRulersOrScaleLine) {
    const auto page = drawing::compose_pages(case_::default_scene(), options(PageSize::A4, DrawingScale::EasyRead))[0];
    EXPECT_EQ(count_of<drawing::Line>(page), 0u);
    std::vector<Rect> outlines;
    for (const auto& p : page.primitives) {
        // An outline of 0.5 mm is the truck's own, one in each plan.
        if (const auto* r = std::get_if<Rect>(&p); r && r->line_width == 0.5f) outlines.push_back(*r);
    }
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_FLOAT_EQ(outlines[0].x, 10.0f);
    EXPECT_FLOAT_EQ(outlines[1].x, 110.0f);
    EXPECT_NEAR(outlines[0].width, 90.0f, 1e-4);
    EXPECT_NEAR(outlines[0].height, 227.0f, 1e-4);
    for (const Text* t : texts(page)) EXPECT_EQ(t->text.find("Scale"), std::string::npos);
    // The A4 request at 1:50 for this truck comes out at 1:100.
    const auto scaled = drawing::compose_pages(case_::default_scene(), options(PageSize::A4, DrawingScale::Scale50))[0];
    // Looks for the whole sentence, since it has to name the scale that was used, 1:100, and not
    // the 1:50 that was asked for.
    bool found = false;
    for (const Text* t : texts(scaled)) found = found || t->text == "Scale 1:100 - Print at 100% / actual size on A4";
    EXPECT_TRUE(found);
}

// A label goes into the case less 1.5 mm on each side and takes the direction that allows the
// larger letters. The size is the smallest of three limits: the room across the line / 1.2, the
// room along it / (0.6 x characters), and 6.
TEST(DrawingCompose, TurnsTheLabelOfATallNarrowCase) {
    case_::CaseScene scene = case_::default_scene();
    scene.placed.push_back(named(test_scene::box(0.4f, 3.0f, 0.5f, -0.6f, 0.0f, 0.0f), "Tall narrow"));
    scene.placed.push_back(named(test_scene::box(2.0f, 0.4f, 0.5f, 0.0f, 4.0f, 0.0f), "Wide flat"));
    scene.placed.push_back(named(test_scene::box(0.5f, 0.5f, 0.5f, 0.6f, 0.0f, 0.0f), "Sq"));
    const auto cases =
        drawn_cases(drawing::compose_pages(scene, options(PageSize::A3, DrawingScale::Scale50))[0], PageSize::A3);
    ASSERT_EQ(cases.size(), 3u);
    // 8 x 60 mm: inner box 5 x 57; turned min(5/1.2, 57/6.6, 6) = 4.1667.
    EXPECT_TRUE(cases[0].rotated);
    // "Tall narrow" has 11 characters, hence 11 x 0.6 = 6.6. Upright it would have only 5 mm for
    // its length and come out at 5 / 6.6 = 0.76, so turning it wins clearly.
    EXPECT_NEAR(cases[0].size, 5.0f / 1.2f, 1e-4);
    // 40 x 8 mm: upright min(5/1.2, 37/5.4, 6).
    EXPECT_FALSE(cases[1].rotated);
    // "Wide flat" has 9 characters, hence 5.4. The height of the case sets the limit, because 37 /
    // 5.4 = 6.85 would allow more than 4.17.
    EXPECT_NEAR(cases[1].size, 5.0f / 1.2f, 1e-4);
    // 10 x 10 mm, equal sizes both ways: stays upright.
    EXPECT_FALSE(cases[2].rotated);
    // Labels off: no case label at all.
    const auto bare = drawn_cases(drawing::compose_pages(scene, options(PageSize::A3, DrawingScale::Scale50, false))[0],
                                  PageSize::A3);
    // drawn_cases leaves the label empty when no text follows a rectangle.
    for (const auto& c : bare) EXPECT_EQ(c.label, "");
}

TEST(DrawingCompose, FillsEachColourWithItsPaleTint) {
    // Row i is the tint of the CaseColour with the value i, so the rows have to follow the order
    // of the enumerators.
    const std::vector<std::array<int, 3>> want{{197, 197, 198}, {220, 209, 202}, {223, 224, 226}, {255, 255, 255},
                                               {216, 221, 227}, {224, 211, 233}, {238, 204, 204}, {206, 225, 210},
                                               {247, 221, 200}, {248, 240, 206}};
    case_::CaseScene scene = case_::default_scene();
    for (std::size_t i = 0; i < want.size(); ++i) {
        // One metre apart from y = -6 to 3, so the ten boxes of half a metre neither touch nor
        // leave the truck. They share one height and are therefore drawn in the order of placing,
        // which the index below depends on.
        case_::CaseRecord c = test_scene::box(0.5f, 0.5f, 0.5f, 0.0f, -6.0f + static_cast<float>(i), 0.0f);
        c.colour = static_cast<case_::CaseColour>(i);
        scene.placed.push_back(c);
    }
    const auto cases =
        drawn_cases(drawing::compose_pages(scene, options(PageSize::A3, DrawingScale::EasyRead))[0], PageSize::A3);
    ASSERT_EQ(cases.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // The inner parentheses keep the macro from taking the commas of the template and of the
        // braces for argument separators.
        EXPECT_EQ((std::array<int, 3>{cases[i].rect.r, cases[i].rect.g, cases[i].rect.b}), want[i]) << i;
    }
}

// The pages come from the trucks stored in the chosen pack, one page for each in their order.
TEST(DrawingCompose, DrawsTheChosenPackOnePagePerTruck) {
    case_::CaseScene scene = case_::default_scene();
    case_::PackRecord second{"Tour B", {}};
    second.content.trucks = {test_scene::truck(0, 0, 0, 2.4f, 8.0f, 2.5f, "Van"),
                             test_scene::truck(4, 0, 0, 2.4f, 10.0f, 2.5f, "Trailer")};
    case_::PackRecord empty{"Nothing", {}};
    // The third pack has no trucks at all; the first gets the scene's own trucks just below.
    scene.packs = {case_::PackRecord{"Tour A", {}}, second, empty};
    scene.packs[0].content.trucks = scene.truck_set.trucks;
    const case_::CaseScene before = scene;

    DrawingExport e = options(PageSize::A4, DrawingScale::EasyRead);
    e.pack = 1;
    const auto pages = drawing::compose_pages(scene, e);
    // Drawing a pack other than the first must not switch the scene over to it or change it in any
    // other way.
    EXPECT_EQ(scene, before);
    ASSERT_EQ(pages.size(), 2u);
    // Text 0 is the truck's name and text 1 the pack's. That holds for Easy read only: at a true
    // scale the scale line comes between them.
    EXPECT_EQ(texts(pages[0])[0]->text, "Van");
    EXPECT_EQ(texts(pages[1])[0]->text, "Trailer");
    EXPECT_EQ(texts(pages[1])[1]->text, "Tour B");
    e.pack = 2;
    // A pack without trucks gives no pages, not one blank page.
    EXPECT_TRUE(drawing::compose_pages(scene, e).empty());
    e.pack = 0;
    const auto first = drawing::compose_pages(scene, e);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(texts(first[0])[1]->text, "Tour A");
}

// ---------------------------------------------------------------------------
// Caster symbol

std::vector<drawing::Shape> shapes_of(const case_::CaseRecord& c) {
    case_::CaseScene scene = case_::default_scene();
    scene.placed.push_back(c);
    std::vector<drawing::Shape> out;
    // The pages stay in a variable because the loop walks a list inside them; looping straight
    // over the returned temporary would leave it dangling. 1:50 on A3 means 20 mm per metre, which
    // the caller uses to check distances.
    const auto pages = drawing::compose_pages(scene, options(PageSize::A3, DrawingScale::Scale50));
    for (const auto& p : pages.at(0).primitives) {
        if (const auto* s = std::get_if<drawing::Shape>(&p)) out.push_back(*s);
    }
    return out;
}

TEST(DrawingCasters, ShowOnlyForFlightcasesLyingOnTheirSide) {
    // Seen from above, the casters of a case on its back or side coincide in
    // pairs: at most two symbols for a case turned by quarter turns.
    const glm::quat none{1, 0, 0, 0};
    // A quarter turn about the y axis, which runs along the truck, lays the case on its side.
    const glm::quat on_side = glm::angleAxis(std::numbers::pi_v<float> / 2, glm::vec3(0, 1, 0));
    const float pi = std::numbers::pi_v<float>;
    // The angle is the expected turn of each symbol; it is not looked at in rows that expect no
    // symbol.
    struct Row {
        const char* what;
        float width, depth;
        case_::CaseModel model;
        bool tipped, casters;
        glm::quat rotation;
        std::size_t symbols;
        float angle;
    };
    // The two narrow rows show which measure separates the symbols. On its back a case of 0.1 m
    // width has them merged into one, while a depth of 0.15 m leaves two; on its side it is the
    // depth of 0.15 m that merges them.
    const std::vector<Row> rows{
        {"on its back", 0.6f, 1.22f, case_::kFlightcase, true, true, none, 2, 0.0f},
        {"on its side", 0.6f, 1.22f, case_::kFlightcase, false, true, on_side, 2, pi / 2},
        {"standing", 0.6f, 1.22f, case_::kFlightcase, false, true, none, 0, 0.0f},
        {"no casters", 0.6f, 1.22f, case_::kFlightcase, true, false, none, 0, 0.0f},
        {"truss", 0.6f, 1.22f, case_::kTruss, true, true, none, 0, 0.0f},
        {"narrow on its back", 0.1f, 1.22f, case_::kFlightcase, true, true, none, 1, 0.0f},
        {"shallow on its back", 0.6f, 0.15f, case_::kFlightcase, true, true, none, 2, 0.0f},
        {"shallow on its side", 0.6f, 0.15f, case_::kFlightcase, false, true, on_side, 1, pi / 2},
    };
    for (const Row& r : rows) {
        // Starts from the default record and sets only what the row is about, so the other fields
        // are alike in every row.
        case_::CaseRecord c = case_::default_case_record();
        c.width = r.width;
        c.depth = r.depth;
        c.model = r.model;
        c.tipped = r.tipped;
        c.casters = r.casters;
        c.rotation = r.rotation;
        const auto shapes = shapes_of(c);
        EXPECT_EQ(shapes.size(), r.symbols) << r.what;
        for (const auto& s : shapes) {
            // The symbol measures 0.9 by 2.2 mm on paper for every case here, however wide or deep
            // the case is.
            EXPECT_FLOAT_EQ(s.width, 0.9f) << r.what;
            EXPECT_FLOAT_EQ(s.height, 2.2f) << r.what;
            // Comparing cosine and sine accepts angles that differ by a full turn, which a direct
            // comparison would refuse.
            EXPECT_NEAR(std::cos(s.angle), std::cos(r.angle), 1e-5) << r.what;
            EXPECT_NEAR(std::sin(s.angle), std::sin(r.angle), 1e-5) << r.what;
            // 0.085 m at 20 mm per metre: the top lies 1.7 mm above the symbol's centre.
            EXPECT_NEAR(s.y - s.top_y, 0.085f * 20, 1e-4) << r.what;
        }
    }
}

// The arguments are the centre (10, 20), the wheel's width 1 and height 2, the y of the top (18)
// and the angle. The result is four outlines, of which only the third, the wheel, is closed.
TEST(DrawingCasters, OutlineOfTheSymbol) {
    const auto shape = drawing::caster_shape(10, 20, 1, 2, 18, 0);
    EXPECT_EQ(shape[0].points.size(), 2u);
    EXPECT_EQ(shape[1].points.size(), 4u);
    EXPECT_EQ(shape[2].points.size(), 28u);
    EXPECT_EQ(shape[3].points.size(), 2u);
    EXPECT_FALSE(shape[0].closed || shape[1].closed || shape[3].closed);
    EXPECT_TRUE(shape[2].closed);
    // The plate reaches 0.6 beyond the wheel's half width, so it starts at x = 8.9, at the height
    // of the top.
    EXPECT_FLOAT_EQ(shape[0].points[0].x, 10 - 0.5f - 0.6f);
    EXPECT_FLOAT_EQ(shape[0].points[0].y, 18);
    // The wheel starts at the bottom of its right-hand upper corner arc.
    EXPECT_NEAR(shape[2].points[0].x, 10 + 0.5f - 0.35f, 1e-5);
    EXPECT_NEAR(shape[2].points[0].y, 20 - 1.0f, 1e-5);
    // The rounding may only cut into the 1 by 2 rectangle around (10, 20), never reach outside it.
    for (const auto& p : shape[2].points) {
        EXPECT_LE(std::fabs(p.x - 10), 0.5f + 1e-5);
        EXPECT_LE(std::fabs(p.y - 20), 1.0f + 1e-5);
    }
    // A quarter turn puts the plate to the right of the wheel.
    const auto turned = drawing::caster_shape(10, 20, 1, 2, 18, std::numbers::pi_v<float> / 2);
    // The plate lies 2 above the centre; turned by 90 degrees about (10, 20) it lies 2 to the
    // right, at x = 12.
    for (const auto& p : turned[0].points) EXPECT_NEAR(p.x, 12.0f, 1e-5);
}

// ---------------------------------------------------------------------------
// PDF bytes

struct ParsedPdf {
    std::map<int, std::string> objects;  // number -> body
    // The count given by the cross-reference table, which includes the free entry 0; it is
    // therefore one more than the number of objects.
    int size = 0;
};

// Reads the file back through its cross-reference table, checking that every
// offset points at its object line and that every stream length is right.
ParsedPdf parse_pdf(const std::string& pdf) {
    // Uses EXPECT throughout, because the ASSERT macros return without a value and do not compile
    // in a function that returns one.
    ParsedPdf out;
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    EXPECT_TRUE(pdf.ends_with("\n%%EOF\n"));
    // Searched from the end, where a reader looks for it too. The word and its newline are 10
    // characters, and stoul stops at the newline behind the number.
    const auto sx = pdf.rfind("startxref\n");
    EXPECT_NE(sx, std::string::npos);
    const std::size_t xref = std::stoul(pdf.substr(sx + 10));
    EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    std::istringstream in(pdf.substr(xref + 5));
    int first = -1, count = 0;
    in >> first >> count;
    EXPECT_EQ(first, 0);
    std::string line;
    // The first getline only finishes the line that holds the two numbers; the second one reads
    // the entry of object 0, the head of the free list.
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_EQ(line, "0000000000 65535 f ");
    for (int n = 1; n < count; ++n) {
        std::getline(in, line);
        // An entry must be exactly 20 bytes, because readers jump to entry n by multiplying: 19
        // characters here and the newline that getline took off.
        EXPECT_EQ(line.size(), 19u);
        EXPECT_TRUE(line.ends_with(" 00000 n ")) << line;
        // The first ten digits are the byte offset of the object from the start of the file.
        const std::size_t at = std::stoul(line.substr(0, 10));
        const std::string head = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(at, head.size(), head), 0) << "object " << n << " at " << at;
        const auto end = pdf.find("\nendobj\n", at);
        std::string body = pdf.substr(at + head.size(), end - at - head.size());
        // Only objects with a stream have this marker, which is 10 characters long. What follows
        // it, less the 9 characters of "endstream", has to be as long as /Length says.
        if (const auto s = body.find(">>\nstream\n"); s != std::string::npos) {
            const std::size_t len = std::stoul(body.substr(body.find("/Length ") + 8));
            EXPECT_EQ(body.size() - (s + 10) - 9, len) << "stream " << n;
            EXPECT_TRUE(body.ends_with("endstream"));
        }
        out.objects[n] = body;
    }
    std::getline(in, line);
    EXPECT_EQ(line, "trailer");
    std::getline(in, line);
    // Read straight after the last entry, so a table with more or fewer lines than its count fails
    // here.
    EXPECT_EQ(line, "<< /Size " + std::to_string(count) + " /Root 1 0 R >>");
    out.size = count;
    return out;
}

// Objects 1 to 4 are always the catalog, the page list and the two fonts. Page i, counted from 0,
// then adds object 5 + 2i and its contents as 6 + 2i, which makes 4 + 2 x 2 = 8 objects for two
// pages and a size of 9.
TEST(DrawingPdf, StructureWithNoneOneAndTwoPages) {
    const auto none = parse_pdf(drawing::render_pdf({}, PageSize::A3));
    EXPECT_EQ(none.size, 5);
    EXPECT_EQ(none.objects.at(2), "<< /Type /Pages /Count 0 /Kids [] >>");

    const std::string two_bytes = drawing::render_pdf({DrawingPage{}, DrawingPage{}}, PageSize::A4);
    // The header line is 9 bytes long and nothing stands between it and the first object.
    EXPECT_EQ(two_bytes.find("1 0 obj"), 9u);
    const auto two = parse_pdf(two_bytes);
    EXPECT_EQ(two.size, 9);
    EXPECT_EQ(two.objects.at(1), "<< /Type /Catalog /Pages 2 0 R >>");
    EXPECT_EQ(two.objects.at(2), "<< /Type /Pages /Count 2 /Kids [5 0 R 7 0 R] >>");
    EXPECT_EQ(two.objects.at(3), "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    EXPECT_EQ(two.objects.at(4), "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>");
    EXPECT_EQ(two.objects.at(7),
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.27563 841.88977] /Resources << /Font << /F1 3 0 R "
              "/F2 4 0 R >> >> /Contents 8 0 R >>");
    // A page without primitives still has a contents object, with an empty stream.
    EXPECT_EQ(two.objects.at(8), "<< /Length 0 >>\nstream\nendstream");
}

// Millimetres times 72 / 25.4, printed with five decimals. The last digits show float rounding: 14
// inches are exactly 1008 points, yet Legal gives 1008.00006. The strings pin what is written, so
// a change to the order of the arithmetic can alter them.
TEST(DrawingPdf, MediaBoxOfEachPageSize) {
    const std::vector<std::pair<PageSize, std::string>> rows{{PageSize::A4, "595.27563 841.88977"},
                                                             {PageSize::A3, "841.88977 1190.55127"},
                                                             {PageSize::Letter, "612.00000 792.00000"},
                                                             {PageSize::Legal, "612.00000 1008.00006"},
                                                             {PageSize::Tabloid, "792.00000 1224.00000"}};
    for (const auto& [size, box] : rows) {
        const auto pdf = drawing::render_pdf({DrawingPage{}}, size);
        EXPECT_NE(pdf.find("/MediaBox [0 0 " + box + "]"), std::string::npos) << box;
    }
}

// The page counts mm from the top left and the PDF counts points from the bottom left, so each y
// is taken from the page height, 297 mm on A4, before it is scaled by 72 / 25.4.
TEST(DrawingPdf, OperatorsOfEachPrimitive) {
    DrawingPage page;
    page.primitives.emplace_back(drawing::Line{10, 20, 30, 40, 0.5f});
    page.primitives.emplace_back(Rect{10, 20, 30, 1, 0.2f, 60, 90, 145});
    page.primitives.emplace_back(Rect{0, 0, 1, 1, 0.5f, 255, 255, 255});
    drawing::push_text(page, 100, 100, 2, "Case (A) \\");
    drawing::push_text(page, 100, 100, 2, "Up");
    // The push functions take no flags, so these are set on the primitive just added, before
    // another one is pushed.
    std::get<Text>(page.primitives.back()).rotated = true;
    drawing::push_text(page, 100, 100, 2, "Box");
    std::get<Text>(page.primitives.back()).bold = true;
    std::get<Text>(page.primitives.back()).boxed = true;
    page.primitives.emplace_back(drawing::Shape{50, 50, 1, 2, 48, 0});
    const std::string pdf = drawing::render_pdf({page}, PageSize::A4);
    // Object 6 is the contents stream of the first page.
    const auto body = parse_pdf(pdf).objects.at(6);
    // The line's y of 20 mm becomes (297 - 20) x 2.83465 = 785.1969. A rectangle is given by its
    // lower corner, so 1 mm of height comes off as well: 782.3622. "Case (A) \" has 10 characters,
    // 12 mm at size 2, and starts at 100 - 6 = 94 mm, or 266.4567; its baseline is 0.6 mm below
    // the centre. The box reaches 0.5 mm beyond its text on each side, 4.6 mm in all, or 13.0394.
    const std::vector<std::string> lines{
        "0 G 1.4173 w 28.3465 785.1969 m 85.0394 728.5040 l S\n",
        "0.2353 0.3529 0.5686 rg 0 G 0.5669 w 28.3465 782.3622 85.0394 2.8346 re B\n",
        "1.0000 1.0000 1.0000 rg 0 G 1.4173 w 0.0000 839.0551 2.8346 2.8346 re B\n",
        "0 g BT /F1 5.6693 Tf 1 0 0 1 266.4567 556.7244 Tm (Case \\(A\\) \\\\) Tj ET\n",
        "0 g BT /F1 5.6693 Tf 0 1 -1 0 285.1653 555.0236 Tm (Up) Tj ET\n",
        "0 g 276.9449 555.0236 13.0394 6.8032 re f\n",
        "1 g BT /F2 5.6693 Tf 1 0 0 1 278.3622 556.7244 Tm (Box) Tj ET\n",
        "q 1 g 0.14 G 0.5102 w 1 J 1 j\n",
    };
    for (const auto& l : lines) EXPECT_NE(body.find(l), std::string::npos) << l;
    // The caster: four sub-paths, the wheel closed and filled.
    std::size_t moves = 0;
    // Counts only moves that end their line, as the caster's do; the plain Line above has its move
    // and its stroke on one line and is not counted.
    for (auto at = body.find(" m\n"); at != std::string::npos; at = body.find(" m\n", at + 1)) ++moves;
    EXPECT_EQ(moves, 4u);
    EXPECT_NE(body.find(" l\nh B\n"), std::string::npos);
    // The caster was pushed last, so the stream ends with its Q, which undoes the colour, width
    // and line-end settings made after its q.
    EXPECT_TRUE(body.ends_with("S\nQ\nendstream"));
}

TEST(DrawingPdf, ADegenerateTruckStillGivesValidNumbers) {
    // A truck of no size stretches to infinity at "Easy read"; the file must
    // still hold only PDF numbers.
    case_::CaseScene scene = case_::default_scene();
    scene.truck_set.trucks[0].width = 0.0f;
    // The width of 0 leads to a division by zero and the length is not a number at all, so both
    // kinds of bad value reach the drawing code.
    scene.truck_set.trucks[0].length = std::nanf("");
    for (const DrawingScale scale : {DrawingScale::EasyRead, DrawingScale::Scale50}) {
        const auto pages = drawing::compose_pages(scene, options(PageSize::A4, scale));
        ASSERT_EQ(pages.size(), 1u);
        const std::string pdf = drawing::render_pdf(pages, PageSize::A4);
        // Searches the whole file, texts included, so a truck or pack name containing these
        // letters would fail here too.
        EXPECT_EQ(pdf.find("inf"), std::string::npos);
        EXPECT_EQ(pdf.find("nan"), std::string::npos);
        // Only the checks inside matter; the parsed result is not needed.
        parse_pdf(pdf);
    }
}

// Deletes what an earlier run left under this name, because an export refuses a file that exists.
// Each test has to use a name of its own, as the folder is shared.
std::filesystem::path scratch(const std::string& name) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "haulvane_drawing";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir / name);
    return dir / name;
}

case_::CaseScene two_truck_scene() {
    case_::CaseScene scene = test_scene::two_trucks();
    // The parentheses are there to be escaped in the PDF's text.
    scene.truck_set.trucks[1].name = "Trailer (B)";
    scene.placed.push_back(case_::default_case_record());  // lying, casters shown
    // One character outside ASCII, expected as a single question mark in the file.
    scene.placed.back().preset_name = "Amp rack \xC3\xB8";
    scene.placed.back().position = {0.0f, 4.0f, 0.0f};
    scene.placed.push_back(named(test_scene::box(1.2f, 0.8f, 1.0f, -0.5f, 0.0f, 0.0f), "Lighting desk"));
    scene.placed.back().colour = case_::CaseColour::Red;
    scene.placed.push_back(named(test_scene::box(0.6f, 2.4f, 0.6f, 0.8f, 0.0f, 1.0f), "Truss on top"));
    scene.placed.back().colour = case_::CaseColour::Yellow;
    scene.placed.push_back(named(test_scene::box(2.0f, 1.0f, 1.0f, 5.486f, 4.0f, 0.0f), "Video dolly"));
    scene.placed.back().colour = case_::CaseColour::Green;
    scene.bars.push_back({0, 1, 30});
    return scene;
}

TEST(DrawingPdf, QpdfAcceptsADrawingOfTwoTrucks) {
    // qpdf is an outside program, so a machine without it skips the test and does not fail it.
    if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf not installed";
    for (const DrawingScale scale : {DrawingScale::Scale50, DrawingScale::EasyRead}) {
        DrawingExport e = options(PageSize::A3, scale);
        // Two names, so that both files stay in the folder after the test.
        const auto path = scratch(scale == DrawingScale::EasyRead ? "two_trucks_easy.pdf" : "two_trucks.pdf");
        e.path = path.string();
        const auto pages = drawing::compose_pages(two_truck_scene(), e);
        ASSERT_EQ(pages.size(), 2u);
        // No value means success; otherwise the result holds the message.
        ASSERT_EQ(drawing::export_pdf(e, pages), std::nullopt);
        const auto parsed = parse_pdf(*file_io::read_file(path));
        EXPECT_EQ(parsed.objects.at(2), "<< /Type /Pages /Count 2 /Kids [5 0 R 7 0 R] >>");
        // Object 8 is the contents of the second page, object 6 that of the first.
        EXPECT_NE(parsed.objects.at(8).find("(Trailer \\(B\\)) Tj"), std::string::npos);
        EXPECT_NE(parsed.objects.at(6).find("(Amp rack ?) Tj"), std::string::npos);
        // The quotes keep a path with blanks in one piece, and 2>&1 brings qpdf's error output
        // into the same report.
        FILE* qpdf = ::popen(("qpdf --check '" + path.string() + "' 2>&1").c_str(), "r");
        ASSERT_NE(qpdf, nullptr);
        std::string report;
        char buf[256];
        while (std::fgets(buf, sizeof buf, qpdf)) report += buf;
        // The output was read to its end first; a child still writing into a closed pipe could be
        // stopped and give a wrong status.
        EXPECT_EQ(::pclose(qpdf), 0) << report;
        EXPECT_NE(report.find("No syntax or stream encoding errors found"), std::string::npos) << report;
    }
}

// ---------------------------------------------------------------------------
// Export

// The Export dialog open with `path` typed in.
DrawingExport open_export(const std::filesystem::path& path) {
    DrawingExport e;
    e.open = true;
    e.path = path.string();
    return e;
}

TEST(DrawingExportFile, NeverOverwritesAnExistingFile) {
    // The file below is written in a block of its own, so the stream is flushed and closed before
    // the export meets it.
    const auto path = scratch("existing.pdf");
    { std::ofstream(path) << "keep me"; }
    DrawingExport e = open_export(path);
    EXPECT_FALSE(drawing::export_clicked(e, {DrawingPage{}}));
    EXPECT_EQ(e.message, "Could not save: File exists. Choose a new filename if it already exists.");
    EXPECT_TRUE(e.open);
    // The old content is compared as well, since an export that emptied the file before refusing
    // would give the same message.
    EXPECT_EQ(*file_io::read_file(path), "keep me");

    // A missing folder is reported and not created.
    e.path = (path.parent_path() / "no such folder" / "plan.pdf").string();
    EXPECT_FALSE(drawing::export_clicked(e, {}));
    EXPECT_EQ(e.message, "Could not save: No such file or directory. Choose a new filename if it already exists.");
}

// A write that fails half-way (here: past the file-size limit) removes what
// was written, so the message is the write's error and the same name works
// on the next attempt.
TEST(DrawingExportFile, AFailedWriteLeavesNoFileBehind) {
    const auto path = scratch("limited.pdf");
    std::filesystem::remove(path);
    DrawingExport e = open_export(path);
    // Three empty pages are enough: what counts is that the file is longer than the 512 bytes
    // allowed below, so the write fails after part of it is on disk.
    const std::vector<DrawingPage> pages(3);
    ASSERT_GT(drawing::render_pdf(pages, e.page).size(), 600u);
    // Run in a child because the limit and the signal setting apply to a whole process, and a
    // lowered hard limit cannot normally be raised again. The child works on its own copy of the
    // export, so its message has to come back in the string.
    const std::string outcome = harness::run_in_child([&] {
        // With the signal ignored, a write past the limit returns the error "File too large";
        // otherwise the signal would end the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{512, 512};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        const bool exported = drawing::export_clicked(e, pages);
        return (exported ? std::string("exported ") : std::string("refused ")) + e.message;
    });
    EXPECT_EQ(outcome, "refused Could not save: File too large. Choose a new filename if it already exists.");
    EXPECT_FALSE(std::filesystem::exists(path));
    // The parent has no limit, so the same name has to work now; a partial file left behind would
    // have it refused as existing.
    EXPECT_TRUE(drawing::export_clicked(e, pages));
    EXPECT_EQ(*file_io::read_file(path), drawing::render_pdf(pages, e.page));
}

// An export that dies half-way (here: killed by the file-size limit, as a
// crash or a power cut would stop it) leaves nothing under the drawing's
// name, so the retry under the same name works, and it removes what the dead
// export left beside it.
TEST(DrawingExportFile, AnExportThatDiesMidWriteLeavesNoDrawingUnderItsName) {
    const auto path = scratch("crashed.pdf");
    const auto folder = path.parent_path();
    // Names that begin with the drawing's name and a further dot: the temporary files beside it,
    // never the drawing itself.
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("crashed.pdf.")) names.push_back(name);
        }
        return names;
    };
    // scratch() removes only the exact name, so leftovers of an earlier run are cleared here; they
    // would spoil the count of one below.
    for (const auto& name : leftovers()) std::filesystem::remove(folder / name);
    DrawingExport e = open_export(path);
    const std::vector<DrawingPage> pages(3);
    ASSERT_GT(drawing::render_pdf(pages, e.page).size(), 600u);
    const std::string outcome = harness::run_in_child([&] {
        // Set to the default action, which ends the process, since an ignored signal would be
        // inherited from the parent and turn the death into a plain write error.
        std::signal(SIGXFSZ, SIG_DFL);
        // The default action also dumps core; a limit of 0 keeps that file from being written.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        const rlimit limit{512, 512};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        drawing::export_clicked(e, pages);
        // Reached only if the limit did not kill the child; the assertion below then reports it.
        return std::string("not stopped");
    });
    ASSERT_EQ(outcome, "child died");
    EXPECT_FALSE(std::filesystem::exists(path));
    // Shows that the bytes go into a temporary file first and get the drawing's name only once
    // they are complete.
    EXPECT_EQ(leftovers().size(), 1u) << "the dead export's temporary file";

    EXPECT_TRUE(drawing::export_clicked(e, pages)) << e.message;
    EXPECT_EQ(*file_io::read_file(path), drawing::render_pdf(pages, e.page));
    // The successful export has removed the dead one's file and left none of its own.
    EXPECT_TRUE(leftovers().empty());
}

TEST(DrawingExportFile, WritesTheTrimmedPathAndCloses) {
    const auto path = scratch("drawing.pdf");
    DrawingExport e;
    e.open = true;
    e.message = "old";
    e.path = "  " + path.string() + " \t";
    // An empty list of pages is no error: it gives a valid PDF with a page count of 0.
    EXPECT_TRUE(drawing::export_clicked(e, {}));
    EXPECT_FALSE(e.open);
    EXPECT_TRUE(e.message.empty());
    // The file is found under the path without the blanks and the tab around it.
    EXPECT_EQ(*file_io::read_file(path), drawing::render_pdf({}, e.page));
}

TEST(DrawingExportFile, AcceptsOnlyARealPdfExtension) {
    // The case of the extension does not matter, but a name must stand before it: ".pdf" is a bare
    // name without an extension, and "x.pdf/" ends in a folder with no file name.
    const std::vector<std::pair<std::string, bool>> rows{
        {"plan.pdf", true}, {"plan.PDF", true}, {"a.b.pdf", true},   {"dir/x.Pdf", true},  {"plan", false},
        {".pdf", false},    {"plan.", false},   {"plan.txt", false}, {"plan.pdfx", false}, {"", false},
        {"dir/", false},    {"..", false},      {"dir/.pdf", false}, {"x.pdf/", false},
    };
    for (const auto& [name, ok] : rows) EXPECT_EQ(drawing::has_pdf_file_name(name), ok) << name;
    DrawingExport e;
    e.path = "plan.txt";
    // export_pdf returns this message as it is, without the "Could not save" that a failed write
    // gets.
    EXPECT_EQ(drawing::export_pdf(e, {}), "Use a filename ending in .pdf");
}

// ---------------------------------------------------------------------------
// The Export and Cancel row

TEST(DrawingExportRow, ExportWritesAndCancelOnlyCloses) {
    prefs_test::BareGui gui;
    prefs_test::Scratch dir;
    DrawingExport e;
    e.open = true;
    e.path = (dir.path() / "plan.pdf").string();
    // Collects the answer over several frames, as a click takes more than one and the row reports
    // the export in just one of them.
    bool exported = false;
    ImVec2 export_at, cancel_at;
    const prefs_test::BareGui::Body body = [&] {
        prefs_test::BareGui::host("host", [&] {
            ImGui::Dummy(ImVec2(10, 10));
            // Where the row will start, taken before it is drawn; 8 points further in lies inside
            // its first button, Export.
            const ImVec2 row = ImGui::GetCursorScreenPos();
            export_at = ImVec2(row.x + 8, row.y + 8);
            // The call has to stand left of the ||. On the right it would be skipped once an
            // export had succeeded, and the row would not be drawn in the frames after it.
            exported = drawing::write_drawing_pdf(e, {DrawingPage{}}) || exported;
            // Cancel is the last item the row draws, so the item rectangle read straight after the
            // call is its own.
            cancel_at = ImVec2(ImGui::GetItemRectMin().x + 8, ImGui::GetItemRectMin().y + 8);
        });
    };
    // One frame without input, because the two positions are known only after the row has been
    // laid out.
    gui.frame(body);
    gui.click(body, export_at);
    EXPECT_TRUE(exported);
    EXPECT_FALSE(e.open);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "plan.pdf"));

    // A second export to the same name fails and keeps the dialog open.
    e.open = true;
    // The flag only ever turns true inside the body, so it is reset before each new expectation.
    exported = false;
    gui.click(body, export_at);
    EXPECT_FALSE(exported);
    EXPECT_TRUE(e.open);
    EXPECT_EQ(e.message, "Could not save: File exists. Choose a new filename if it already exists.");

    // The dialog is still open after the refusal, so Cancel is what closes it here.
    gui.click(body, cancel_at);
    EXPECT_FALSE(e.open);
    EXPECT_FALSE(exported);
}

}  // namespace drawing_test
