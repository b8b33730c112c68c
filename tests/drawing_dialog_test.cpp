// The Export PDF dialog driven headless: how it opens and on which pack,
// exporting into a file, refusing an existing one, closing by Escape and by
// a click outside, Browse's answers, and the preview's sheets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "case_.hpp"
#include "drawing.hpp"
#include "support/harness.hpp"
#include "support/painted_text.hpp"
#include "support/scene_builders.hpp"

namespace {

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

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

case_::CaseScene three_pack_scene() {
    case_::CaseScene scene = test_scene::two_trucks();
    scene.packs.resize(3);
    scene.packs[0].name = "Day 1";
    scene.packs[1].name = "Day 2";
    scene.packs[2].name = "Day 3";
    scene.active_pack = 2;
    return scene;
}

}  // namespace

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

TEST(ExportDialog, ExportWritesThePdfAndClosesAndAnExistingFileIsKept) {
    Harness h;
    h.step(2);
    h.res<case_::CaseScene>() = test_scene::two_trucks();
    auto& exp = h.res<drawing::DrawingExport>();
    press_export_shortcut(h);
    const auto target = h.scratch() / "plan.pdf";
    exp.path = "  " + target.string() + " ";
    h.step();
    click_export(h);
    EXPECT_FALSE(exp.open);
    EXPECT_TRUE(exp.message.empty());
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
    h.step();
    const std::string painted = harness::without_blanks(harness::drawn_letters_of_window(kModal));
    EXPECT_NE(painted.find("Couldnotsave"), std::string::npos);

    // Reopening starts with no message.
    h.tap(engine::Key::Escape);
    press_export_shortcut(h);
    EXPECT_TRUE(exp.message.empty());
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
