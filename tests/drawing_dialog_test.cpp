// The Export PDF dialog driven headless: how it opens and on which pack,
// exporting into a file, refusing an existing one, closing by Escape and by
// a click outside, Browse's answers, and the preview's sheets and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "bare_gui.hpp"
#include "base/file_io.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "kit/tutorial_anchor.hpp"
#include "kit/tutorial_events.hpp"
#include "model/case_records.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/scene_builders.hpp"

namespace drawing_dialog_test {

using harness::Harness;

constexpr const char* kModal = "drawing_export_modal##modal";

bool shown(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
}

void press_export_shortcut(Harness& h) {
    h.key_down(engine::Key::LeftCtrl);
    h.key_down(engine::Key::LeftShift);
    h.tap(engine::Key::E);
    h.key_up(engine::Key::LeftShift);
    h.key_up(engine::Key::LeftCtrl);
    h.step();
}

ImRect window_rect(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w ? w->Rect() : ImRect();
}

// The preview's scroll area, a child window of the modal.
ImGuiWindow* preview_window() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (w->Active && std::string(w->Name).find("export_preview") != std::string::npos) return w;
    }
    return nullptr;
}

// "Export" is the first button of the last row, at the modal's bottom left
// inside its margin; "Cancel" follows it.
void click_export(Harness& h) {
    const ImRect modal = window_rect(kModal);
    h.click(modal.Min.x + 16.0f + 10.0f, modal.Max.y - 16.0f - 10.0f);
    h.step();
}

std::string read_file(const std::filesystem::path& path) { return file_io::read_file(path).value_or(std::string()); }

case_::CaseScene three_pack_scene() {
    case_::CaseScene scene = test_scene::two_trucks();
    scene.packs.resize(3);
    scene.packs[0].name = "Day 1";
    scene.packs[1].name = "Day 2";
    scene.packs[2].name = "Day 3";
    scene.active_pack = 2;
    return scene;
}

TEST(ExportDialog, TheShortcutOpensItOnTheActivePackInPackModeOnly) {
    Harness h;
    h.step(2);
    h.res<case_::CaseScene>() = three_pack_scene();
    auto& exp = h.res<drawing::DrawingExport>();
    exp.message = "old failure";
    h.step();
    press_export_shortcut(h);
    ASSERT_TRUE(exp.open);
    EXPECT_EQ(exp.pack, 0u);  // Plan mode
    EXPECT_TRUE(exp.message.empty());
    EXPECT_TRUE(shown(kModal));
    EXPECT_FALSE(shown("case_pane"));  // the dialog ends the pass
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_window(kModal));
    EXPECT_NE(painted.find("ExportPDF"), std::string::npos);
    EXPECT_NE(painted.find("trucks\u00b7onetruckperpage"), std::string::npos);

    h.tap(engine::Key::Escape);
    EXPECT_FALSE(exp.open);
    h.res<case_::CaseScene>().pack_mode = true;
    h.step();
    press_export_shortcut(h);
    ASSERT_TRUE(exp.open);
    EXPECT_EQ(exp.pack, 2u);
    // A pack index past the list is clamped to the last pack.
    exp.pack = 9;
    h.step();
    EXPECT_EQ(exp.pack, 2u);
}

TEST(ExportDialog, TheCountLineNamesOneTruckInTheSingular) {
    Harness h;
    h.step(2);
    ASSERT_EQ(h.res<case_::CaseScene>().truck_set.trucks.size(), 1u);
    press_export_shortcut(h);
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_window(kModal));
    EXPECT_NE(painted.find("1truck\u00b7onetruckperpage"), std::string::npos) << painted;
    EXPECT_EQ(painted.find("All1trucks"), std::string::npos) << painted;
    h.res<case_::CaseScene>() = test_scene::two_trucks();
    h.step();
    EXPECT_NE(harness::without_blanks(harness::drawn_letters_of_window(kModal)).find("All2trucks"), std::string::npos);
}

TEST(ExportDialog, ExportWritesThePdfAndNamesItAndAnExistingFileIsKept) {
    Harness h;
    h.step(2);
    h.res<case_::CaseScene>() = test_scene::two_trucks();
    auto& exp = h.res<drawing::DrawingExport>();
    press_export_shortcut(h);
    const auto target = h.scratch() / "plan.pdf";
    exp.path = "  " + target.string() + " ";
    h.step();
    const auto exported_event = static_cast<std::size_t>(tutorial::TutorialEvent::DrawingExported);
    const auto exports_before = tutorial::event_counts(h.res<engine::GuiState>())[exported_event];
    click_export(h);
    // Done: the dialog closes and leaves no message behind.
    EXPECT_FALSE(exp.open);
    EXPECT_TRUE(exp.message.empty());
    EXPECT_EQ(tutorial::event_counts(h.res<engine::GuiState>())[exported_event], exports_before + 1);
    h.step();
    EXPECT_FALSE(shown(kModal));
    EXPECT_TRUE(shown("case_pane"));
    const std::string pdf = read_file(target);
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);

    // The same name again: refused, the file stays as it was, the dialog open.
    press_export_shortcut(h);
    EXPECT_EQ(exp.path, "  " + target.string() + " ");  // the path survives the closing
    click_export(h);
    EXPECT_TRUE(exp.open);
    EXPECT_EQ(exp.message.rfind("Could not save: ", 0), 0u);
    EXPECT_NE(exp.message.find("Choose a new filename if it already exists."), std::string::npos);
    EXPECT_EQ(read_file(target), pdf);
    EXPECT_EQ(tutorial::event_counts(h.res<engine::GuiState>())[exported_event], exports_before + 1);
    h.step();
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_window(kModal));
    EXPECT_NE(painted.find("Couldnotsave"), std::string::npos);

    // Reopening starts with no message.
    h.tap(engine::Key::Escape);
    press_export_shortcut(h);
    EXPECT_TRUE(exp.message.empty());
}

// How many letters of `text`, from its beginning, were painted one after
// the other somewhere in `painted` (both without blanks).
std::size_t painted_beginning(const std::string& painted, const std::string& text) {
    std::size_t n = text.size();
    while (n > 0 && painted.find(text.substr(0, n)) == std::string::npos) --n;
    return n;
}

// The default "haulvane.pdf", or any name without a folder, means a file in
// the user's documents folder, whatever the working folder is: the field
// shows that path and Export writes there. The documents folder lies in the
// tests' scratch folder, whose depth is the checkout's: the field shows a
// path from its beginning and cuts what does not fit, so the folder part
// is what is sure to be in sight.
TEST(ExportDialog, ANameWithoutAFolderIsAFileInTheDocumentsFolder) {
    Harness h;
    h.step(2);
    h.res<case_::CaseScene>() = test_scene::two_trucks();
    auto& exp = h.res<drawing::DrawingExport>();
    ASSERT_EQ(exp.path, "haulvane.pdf");
    press_export_shortcut(h);
    h.step();
    const auto want = h.documents_dir() / "haulvane.pdf";
    EXPECT_EQ(exp.path, want.string());  // resolved before the export
    const std::string shown = harness::without_blanks(want.string());
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_window(kModal));
    EXPECT_GE(painted_beginning(painted, shown), std::min<std::size_t>(shown.size(), 40)) << painted;
    click_export(h);
    EXPECT_FALSE(exp.open);
    EXPECT_EQ(read_file(want).rfind("%PDF-1.4\n", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "haulvane.pdf"));

    // A name typed into the field, in a sub-folder; a blank field stays blank.
    press_export_shortcut(h);
    exp.path = "plans/day 1.pdf";
    h.step();
    EXPECT_EQ(exp.path, (h.documents_dir() / "plans" / "day 1.pdf").string());
    exp.path = " ";
    h.step();
    EXPECT_EQ(exp.path, " ");
}

TEST(ExportDialog, ABackdropClickAndCancelCloseItWithoutWriting) {
    Harness h;
    h.step(2);
    auto& exp = h.res<drawing::DrawingExport>();
    exp.path = (h.scratch() / "never.pdf").string();
    press_export_shortcut(h);
    ASSERT_TRUE(exp.open);
    h.click(5.0f, 400.0f);
    EXPECT_FALSE(exp.open);
    press_export_shortcut(h);
    const ImRect modal = window_rect(kModal);
    // "Cancel" sits right of "Export" (about 60 points wide plus spacing).
    h.click(modal.Min.x + 16.0f + 60.0f + 8.0f + 20.0f, modal.Max.y - 16.0f - 10.0f);
    EXPECT_FALSE(exp.open);
    EXPECT_FALSE(std::filesystem::exists(h.scratch() / "never.pdf"));
}

TEST(ExportDialog, BrowseProposesANameAndStoresTheChoice) {
    harness::ScriptedDialogs dialogs;
    drawing::DrawingExport exp;
    struct Case {
        std::string path;
        std::optional<std::filesystem::path> answer;
        std::string proposed;
        std::optional<std::string> folder;
        std::string stored;
    };
    const Case cases[] = {
        {"drawing", "/tmp/x/plan", "drawing", std::nullopt, "/tmp/x/plan.pdf"},
        {"", "/tmp/x/plan.txt", "haulvane.pdf", std::nullopt, "/tmp/x/plan.txt"},
        {" /srv/out/a.pdf ", "/tmp/x/b.PDF", "a.pdf", "/srv/out", "/tmp/x/b.PDF"},
        {"/srv/out/a.pdf", std::nullopt, "a.pdf", "/srv/out", "/srv/out/a.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        exp.path = c.path;
        exp.message = "Use a filename ending in .pdf";
        dialogs.file_answers = {c.answer};
        dialogs.calls.clear();
        drawing::browse_clicked(exp, dialogs);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].kind, "save");
        EXPECT_EQ(dialogs.calls[0].title, "Choose PDF export destination");
        EXPECT_EQ(dialogs.calls[0].text, c.proposed);
        EXPECT_EQ(dialogs.calls[0].filter.name, "PDF document");
        EXPECT_EQ(dialogs.calls[0].filter.extensions, std::vector<std::string>{"pdf"});
        EXPECT_EQ(exp.path, c.answer ? c.stored : c.path);
        EXPECT_EQ(exp.message.empty(), c.answer.has_value());  // a cancel changes nothing
    }
    // A stored name without the extension is refused by Export.
    exp.path = "/tmp/x/plan.txt";
    EXPECT_EQ(drawing::export_pdf(exp, {}), std::optional<std::string>("Use a filename ending in .pdf"));
}

TEST(ExportDialog, ThePreviewShowsOneSheetPerTruckAtThePageAspect) {
    Harness h;
    h.step(2);
    h.res<case_::CaseScene>() = test_scene::two_trucks();
    auto& exp = h.res<drawing::DrawingExport>();
    press_export_shortcut(h);
    for (drawing::PageSize page : {drawing::PageSize::A4, drawing::PageSize::Legal, drawing::PageSize::Letter}) {
        exp.page = page;
        h.step(2);
        ImGuiWindow* preview = preview_window();
        ASSERT_NE(preview, nullptr);
        const drawing::PageMm mm = drawing::page_mm(page);
        const float width = preview->ContentSize.x;
        EXPECT_GT(width, 300.0f);
        // Two sheets, 16 points apart (plus the item spacing around the gap).
        const float sheet = width * mm.height / mm.width;
        const float gap = 16.0f + 2.0f * ImGui::GetStyle().ItemSpacing.y;
        EXPECT_NEAR(preview->ContentSize.y, 2.0f * sheet + gap, 2.0f);  // sheets start on whole points
        EXPECT_GT(preview->DrawList->VtxBuffer.Size, 0);
    }
    // The oversize note shows with a true scale.
    exp.scale = drawing::DrawingScale::Scale50;
    h.step();
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_window(kModal));
    EXPECT_NE(painted.find("Oversizetrucksuseasmallertruescale"), std::string::npos);
}

struct Bounds {
    float min_x = 1e9f, min_y = 1e9f, max_x = -1e9f, max_y = -1e9f;
};

// Paints one A4 page holding `text` into a bare window whose content is 420
// points wide (2 points per mm) and returns the vertices after the sheet.
std::vector<ImDrawVert> painted_text(const drawing::Text& text, ImVec2& origin) {
    prefs_test::BareGui bare;
    engine::GuiState gui;  // no fonts installed: the toolkit's default font
    drawing::DrawingPage page;
    page.primitives.emplace_back(text);
    std::vector<ImDrawVert> vertices;
    bare.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(420.0f, 800.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("sheet", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar();
        origin = ImGui::GetCursorScreenPos();
        ImDrawList* list = ImGui::GetWindowDrawList();
        const int first = list->VtxBuffer.Size + 4;  // after the sheet's rectangle
        drawing::paint_drawing_preview(gui, drawing::PageSize::A4, {page});
        for (int i = first; i < list->VtxBuffer.Size; ++i) vertices.push_back(list->VtxBuffer[i]);
        ImGui::End();
    });
    return vertices;
}

Bounds bounds_of(const std::vector<ImDrawVert>& vertices, std::size_t from, std::size_t to) {
    Bounds b;
    for (std::size_t i = from; i < to && i < vertices.size(); ++i) {
        b.min_x = std::min(b.min_x, vertices[i].pos.x);
        b.max_x = std::max(b.max_x, vertices[i].pos.x);
        b.min_y = std::min(b.min_y, vertices[i].pos.y);
        b.max_y = std::max(b.max_y, vertices[i].pos.y);
    }
    return b;
}

TEST(DrawingPreview, ATurnedTextReadsUpwardsAroundItsCentre) {
    drawing::Text text;
    text.text = "ABCDEFGH";
    text.x = 100.0f;
    text.y = 120.0f;
    text.size = 5.0f;  // 10 points on the sheet
    for (bool rotated : {false, true}) {
        SCOPED_TRACE(rotated);
        text.rotated = rotated;
        ImVec2 origin;
        const auto v = painted_text(text, origin);
        ASSERT_EQ(v.size(), 8u * 4u);  // one quad per letter
        const Bounds all = bounds_of(v, 0, v.size());
        const float cx = origin.x + 200.0f, cy = origin.y + 240.0f;
        EXPECT_NEAR((all.min_x + all.max_x) / 2, cx, 3.0f);
        EXPECT_NEAR((all.min_y + all.max_y) / 2, cy, 3.0f);
        const Bounds first = bounds_of(v, 0, 4), last = bounds_of(v, v.size() - 4, v.size());
        if (rotated) {
            EXPECT_GT(all.max_y - all.min_y, all.max_x - all.min_x);
            EXPECT_GT(first.min_y, last.max_y);  // "A" below "H"
        } else {
            EXPECT_GT(all.max_x - all.min_x, all.max_y - all.min_y);
            EXPECT_LT(first.max_x, last.min_x);
        }
    }
}

TEST(DrawingPreview, ABoxedBoldTextIsWhiteOnABlackBoxHalfAMillimetreWider) {
    drawing::Text text;
    text.text = "VANE";
    text.x = 50.0f;
    text.y = 50.0f;
    text.size = 4.0f;
    text.boxed = true;
    text.bold = true;
    ImVec2 origin;
    const auto v = painted_text(text, origin);
    ASSERT_EQ(v.size(), 4u + 3u * 4u * 4u);  // the box, then the text three times
    const Bounds box = bounds_of(v, 0, 4);
    const float hw = 4.0f * 4.0f * 0.3f;  // mm
    EXPECT_NEAR(box.min_x, origin.x + (50.0f - hw - 0.5f) * 2.0f, 0.01f);
    EXPECT_NEAR(box.max_x, origin.x + (50.0f + hw + 0.5f) * 2.0f, 0.01f);
    EXPECT_NEAR(box.max_y - box.min_y, 1.2f * 4.0f * 2.0f, 0.01f);
    EXPECT_EQ(v[0].col, IM_COL32(0, 0, 0, 255));
    EXPECT_EQ(v[4].col, IM_COL32(255, 255, 255, 255));
    // The two extra copies are shifted by 0.025 of the size to either side.
    const float shift = 0.025f * 4.0f * 2.0f;
    EXPECT_NEAR(v[4 + 16].pos.x, v[4].pos.x - shift, 0.001f);
    EXPECT_NEAR(v[4 + 32].pos.x, v[4].pos.x + shift, 0.001f);
}

TEST(ExportDialog, TheCombosShowTheirWholeEntriesAndAMessageMovesNoButton) {
    Harness h;
    h.step(2);
    h.res<case_::CaseScene>() = three_pack_scene();
    h.res<case_::CaseScene>().packs[0].name = "Load-in, Friday evening";
    auto& exp = h.res<drawing::DrawingExport>();
    press_export_shortcut(h);
    h.step();
    // The options row is a scroll area of its own inside the modal.
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_frame());
    EXPECT_NE(painted.find("Easyread(expanded)"), std::string::npos) << painted;
    EXPECT_NE(painted.find("Load-in,Fridayevening"), std::string::npos) << painted;

    const ImRect before = window_rect(kModal);
    exp.message = "Could not save: the folder is gone. Choose a new filename if it already exists.";
    h.step(2);
    const ImRect after = window_rect(kModal);
    EXPECT_FLOAT_EQ(after.Max.y, before.Max.y) << "the buttons at the bottom stay put";
    EXPECT_FLOAT_EQ(after.Min.y, before.Min.y);
}

// Export and Cancel stay inside the window whatever the scale (the true
// scales add a note), the page size and a failure message, in the default
// window and in a small one; the dialog never needs scrolling to reach them.
TEST(ExportDialog, TheButtonRowStaysInsideTheWindowAtEveryScaleAndPage) {
    for (const glm::vec2 screen : {glm::vec2(1280.0f, 800.0f), glm::vec2(900.0f, 650.0f)}) {
        harness::Config config;
        config.display_size = screen;
        Harness h(config);
        h.step(2);
        h.res<case_::CaseScene>() = test_scene::two_trucks();
        auto& exp = h.res<drawing::DrawingExport>();
        press_export_shortcut(h);
        for (const auto scale :
             {drawing::DrawingScale::EasyRead, drawing::DrawingScale::Scale50, drawing::DrawingScale::Scale100}) {
            for (int page = 0; page < 5; ++page) {
                for (const bool failed : {false, true}) {
                    SCOPED_TRACE(std::to_string(screen.x) + " x " + std::to_string(screen.y) + ", scale " +
                                 std::to_string(static_cast<int>(scale)) + ", page " + std::to_string(page) +
                                 (failed ? ", with a message" : ""));
                    exp.scale = scale;
                    exp.page = static_cast<drawing::PageSize>(page);
                    exp.message = failed ? "Could not save: Permission denied. Choose a new filename if it already "
                                           "exists."
                                         : "";
                    h.step(2);
                    ImGuiWindow* modal = ImGui::FindWindowByName(kModal);
                    ASSERT_TRUE(modal && modal->Active);
                    EXPECT_GE(modal->Pos.y, 0.0f);
                    EXPECT_LE(modal->Pos.y + modal->Size.y, screen.y);
                    EXPECT_EQ(modal->ScrollMax.y, 0.0f) << "the dialog scrolls";
                    const auto button = tutorial::current_anchor(15);  // "Export"
                    ASSERT_TRUE(button);
                    EXPECT_LE(button->max_y, modal->Pos.y + modal->Size.y - 8.0f);
                    EXPECT_LE(button->max_y, screen.y);
                }
            }
        }
        // A one-line message moves nothing; the 1:50 note shrinks the preview, not the dialog.
        exp.scale = drawing::DrawingScale::Scale50;
        exp.message.clear();
        h.step(2);
        const ImRect quiet = window_rect(kModal);
        exp.message = "Use a filename ending in .pdf";
        h.step(2);
        EXPECT_FLOAT_EQ(window_rect(kModal).Max.y, quiet.Max.y);
        EXPECT_FLOAT_EQ(window_rect(kModal).Min.y, quiet.Min.y);
    }
}

// At 1:50 on A4 in the default window, a click on Export writes the PDF and
// closes the dialog, with no scrolling of the dialog first.
TEST(ExportDialog, AtOneToFiftyOnA4ExportIsClickedWhereItStands) {
    Harness h;
    h.step(2);
    h.res<case_::CaseScene>() = test_scene::two_trucks();
    auto& exp = h.res<drawing::DrawingExport>();
    press_export_shortcut(h);
    exp.scale = drawing::DrawingScale::Scale50;
    exp.page = drawing::PageSize::A4;
    exp.path = (h.scratch() / "true scale.pdf").string();
    h.step(2);
    const auto button = tutorial::current_anchor(15);
    ASSERT_TRUE(button);
    ASSERT_LE(button->max_y, 800.0f);
    const ImVec2 at((button->min_x + button->max_x) * 0.5f, (button->min_y + button->max_y) * 0.5f);
    h.move_pointer(at.x, at.y);
    h.step();
    h.click(at.x, at.y);
    h.step();
    EXPECT_FALSE(exp.open);
    EXPECT_EQ(read_file(h.scratch() / "true scale.pdf").rfind("%PDF-1.4\n", 0), 0u);
}

}  // namespace drawing_dialog_test
