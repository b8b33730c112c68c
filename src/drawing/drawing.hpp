// Truck drawing export: the export dialog's state and its vocabulary, the
// drawing primitives a page is made of, the composition of one page per
// truck, the caster symbol, and the PDF writer with the export operation.
//
// Pages are composed once as a flat list of primitives in page millimetres
// (origin top-left, y downwards); the PDF writer and the dialog's preview
// both read that same list, so what the preview shows is what is written.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/case_records.hpp"

struct ImDrawList;

namespace engine {
struct GuiState;
struct ModalDesc;
class DialogProvider;
struct Services;
}  // namespace engine

namespace drawing {

enum class PageSize : std::uint8_t { A4 = 0, A3, Letter, Legal, Tabloid };
enum class DrawingScale : std::uint8_t {
    EasyRead = 0,
    Scale50,
    Scale100,
    OneTo50 = Scale50,  // older names, kept for the settings code
    OneTo100 = Scale100,
};

inline constexpr std::array<std::string_view, 5> kPageSizeNames{"A4", "A3", "Letter", "Legal", "Tabloid"};
inline constexpr std::array<std::string_view, 3> kScaleNames{"Easy read (expanded)", "1:50", "1:100"};

// The highest layer split, in metres above the truck floor, that the export
// dialog and the settings offer and the settings file keeps; the lowest is 0.
inline constexpr float kMaxSplit = 30.0f;
// Why a typed split that is no number is refused.
inline constexpr const char* kSplitRefusal = "Use a finite layer split of 0\u201330 m.";

struct DrawingExport {
    std::string path = "haulvane.pdf";
    std::string message;
    std::uint64_t pack = 0;
    float split = 0.15f;
    bool open = false;
    bool labels = true;
    DrawingScale scale = DrawingScale::EasyRead;
    PageSize page = PageSize::A3;
    // The user's documents folder, looked up once as the dialog opens rather
    // than read from disk every frame it stays open.
    std::optional<std::filesystem::path> documents;
};

// Combo-box list bodies: one selectable entry per value.
void page_size_choices(PageSize& page);
void scale_choices(DrawingScale& scale);

// ---- primitives and pages (lengths in page millimetres)

struct Line {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float width = 0;  // stroke width
};

// A caster symbol; its outline is caster_shape of these fields.
struct Shape {
    float x = 0, y = 0;           // the wheel's centre
    float width = 0, height = 0;  // the wheel's size
    float top_y = 0;              // page y of the mounting plate before turning
    float angle = 0;              // turn about (x, y), radians
};

struct Rect {
    float x = 0, y = 0;  // top-left corner
    float width = 0, height = 0;
    float line_width = 0;                    // black outline
    std::uint8_t r = 255, g = 255, b = 255;  // fill
};

// One line of printable ASCII centred at (x, y).
struct Text {
    std::string text;
    float x = 0, y = 0;
    float size = 0;  // nominal font size
    bool bold = false;
    bool rotated = false;  // reads upwards
    bool boxed = false;    // white on a black box
};

using DrawPrimitive = std::variant<Line, Shape, Rect, Text>;

struct DrawingPage {
    std::vector<DrawPrimitive> primitives;  // painting order
};

// Page size in millimetres, portrait.
struct PageMm {
    float width = 0;
    float height = 0;
};
PageMm page_mm(PageSize page);

// Text metric of the drawings (monospaced fonts): a text of n characters and
// size s is n * s * 0.6 wide and 1.2 * s high.
inline constexpr float kCharWidth = 0.6f;

// Append a Text whose characters outside 32..126 each become one "?".
void push_text(DrawingPage& page, float x, float y, float size, std::string_view text);
void push_text_owned(DrawingPage& page, float x, float y, float size, std::string text);

// ---- composition

struct ScaleFactors {
    float fx = 0;                              // mm of page per metre across the truck
    float fy = 0;                              // along it
    std::optional<std::uint32_t> denominator;  // none for EasyRead
};
ScaleFactors scale_factors(float truck_width, float truck_length, PageSize page, DrawingScale scale);

// One page per truck of the pack `options.pack`, from a copy of `scene`.
std::vector<DrawingPage> compose_pages(const case_::CaseScene& scene, const DrawingExport& options);
// The page of truck `truck` of `scene` (already showing the chosen pack).
DrawingPage compose_page(const case_::CaseScene& scene, std::size_t truck, const DrawingExport& options,
                         std::string_view pack_name);

// ---- caster symbol

struct Point {
    float x = 0;
    float y = 0;
};
struct Polyline {
    std::vector<Point> points;
    bool closed = false;  // closed: filled white and outlined; open: stroked
};

// Plate, fork, wheel and axle of a caster symbol.
std::array<Polyline, 4> caster_shape(float x, float y, float width, float height, float top_y, float angle);

// ---- PDF

// The whole PDF 1.4 file of `pages`.
std::string render_pdf(const std::vector<DrawingPage>& pages, PageSize page);

// Whether the final component of `path` ends in a real ".pdf" extension.
bool has_pdf_file_name(std::string_view path);

// Writes `pages` to `options.path` (trimmed) as a new file; never replaces an
// existing file. Returns the message for the dialog, or none on success.
std::optional<std::string> export_pdf(const DrawingExport& options, const std::vector<DrawingPage>& pages);

// What the Export button does to the dialog state: on success the dialog
// closes with no message; on failure it stays open and the message is the
// failure. Returns whether the file was written.
bool export_clicked(DrawingExport& options, const std::vector<DrawingPage>& pages);

// The dialog's last row: "Export" (walkthrough anchor 15) and "Cancel";
// `enter` (Enter pressed for the primary button) exports as a click does.
// Returns true in the frame in which a PDF was written, for the walkthrough
// event of an exported drawing.
bool write_drawing_pdf(DrawingExport& options, const std::vector<DrawingPage>& pages, bool enter = false);

// ---- export dialog

// Opens the dialog on the active pack (Pack mode) or the first one, with no
// message; the path typed before is kept.
void open_export(DrawingExport& options, const case_::CaseScene& scene, const engine::Services* services);

// What the dialog body reads and changes in one frame.
struct ExportDialogContext {
    engine::GuiState& gui;
    DrawingExport& options;
    const case_::CaseScene& scene;
    std::vector<std::string_view> pack_names;
    float content_width = 0;
    float screen_height = 0;
    engine::DialogProvider* dialogs = nullptr;  // none: Browse does nothing
    bool dark = true;                           // palette of the error colour
    // The user's documents folder: a path without a folder is taken as a
    // file in it. None: such a path stays relative to the working folder.
    std::optional<std::filesystem::path> documents;
};

// Makes a relative path in the dialog's field a path in `documents`, so the
// field shows the file that Export writes. Blank and absolute paths stay.
void resolve_export_path(DrawingExport& options, const std::optional<std::filesystem::path>& documents);

// The modal "drawing_export_modal" with the dialog as its body. Returns
// whether the modal asked to close (Escape with no field typing, or a click
// outside).
bool export_modal_host(engine::ModalDesc modal, ExportDialogContext& context);
// The body; returns true in the frame in which a PDF was written.
bool export_dialog(ExportDialogContext& context);
// Pack, split, page, scale and labels, in a horizontally scrolling row.
void options_row_host(ExportDialogContext& context);
void export_options(ExportDialogContext& context);
// The Pack combo-box list: one entry per pack name.
void pack_choices(const std::vector<std::string_view>& names, std::uint64_t& pack);
// The "PDF path" row with its text field and "Browse…".
void browse_button(ExportDialogContext& context);
// What Browse… does: asks for a destination and stores the answer.
void browse_clicked(DrawingExport& options, engine::DialogProvider& dialogs);

// Paints every page full width, one below the other, in the current window.
void paint_drawing_preview(engine::GuiState& gui, PageSize page, const std::vector<DrawingPage>& pages);

}  // namespace drawing
