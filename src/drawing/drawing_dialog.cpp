// Truck drawing export: the "Export PDF" modal with its options row, the
// page preview, the path row with Browse… and the Export and Cancel row.
//
// The pages are composed anew every frame from the live document, after the
// options row, so a changed option shows in the preview in the same frame.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>

#include <imgui.h>

#include "base/name_clip.hpp"
#include "base/text.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/number_fields.hpp"
#include "engine/services.hpp"
#include "kit/theme.hpp"
#include "kit/tutorial_events.hpp"
#include "kit/units_ui.hpp"
#include "kit/widgets.hpp"

namespace drawing {
namespace {

// The least room the dialog leaves between itself and the window's top and
// bottom edges.
constexpr float kScreenMargin = 8.0f;

void label(const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine();
}

// Drawing colours are opaque; the preview shows them as the PDF does.
ImU32 opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return IM_COL32(r, g, b, 255); }

struct Mapping {
    ImVec2 origin;
    float scale = 0;
    ImVec2 operator()(float x, float y) const { return ImVec2(origin.x + x * scale, origin.y + y * scale); }
};

// The toolkit lays text out only horizontally; a turned text is laid out
// first and its vertices are then turned about the centre of its box.
void turn_vertices(ImDrawList& painter, int first, ImVec2 centre) {
    for (int i = first; i < painter.VtxBuffer.Size; ++i) {
        ImVec2& p = painter.VtxBuffer[i].pos;
        const float dx = p.x - centre.x;
        const float dy = p.y - centre.y;
        // -90 degrees on screen (y downwards): the text's right points up.
        p = ImVec2(centre.x + dy, centre.y - dx);
    }
}

void paint_text(ImDrawList& painter, ImFont* font, const Mapping& map, const Text& t) {
    const float n = static_cast<float>(t.text.size());
    const float hw = n * t.size * 0.3f;
    if (t.boxed) {
        painter.AddRectFilled(map(t.x - hw - 0.5f, t.y - 0.6f * t.size), map(t.x + hw + 0.5f, t.y + 0.6f * t.size),
                              IM_COL32(0, 0, 0, 255));
    }
    const float font_size = t.size * map.scale;
    if (!font || font_size <= 0.0f || t.text.empty()) return;
    const ImU32 colour = t.boxed ? IM_COL32(255, 255, 255, 255) : IM_COL32(0, 0, 0, 255);
    const ImVec2 centre = map(t.x, t.y);
    const char* begin = t.text.data();
    const char* end = begin + t.text.size();
    const ImVec2 extent = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, begin, end);
    const ImVec2 top_left(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f);
    const float nudge = 0.025f * t.size * map.scale;
    const float offsets[3] = {0.0f, -nudge, nudge};
    const int copies = t.bold ? 3 : 1;
    for (int k = 0; k < copies; ++k) {
        const int first = painter.VtxBuffer.Size;
        painter.AddText(font, font_size, top_left, colour, begin, end);
        if (t.rotated) turn_vertices(painter, first, centre);
        for (int i = first; i < painter.VtxBuffer.Size; ++i) painter.VtxBuffer[i].pos.x += offsets[k];
    }
}

void paint_shape(ImDrawList& painter, const Mapping& map, const Shape& shape) {
    const float stroke = 0.18f * map.scale;
    const ImU32 outline = opaque(35, 35, 35);
    for (const Polyline& line : caster_shape(shape.x, shape.y, shape.width, shape.height, shape.top_y, shape.angle)) {
        std::vector<ImVec2> points;
        points.reserve(line.points.size());
        for (const Point& p : line.points) points.push_back(map(p.x, p.y));
        const int count = static_cast<int>(points.size());
        if (count == 0) continue;
        if (line.closed) painter.AddConvexPolyFilled(points.data(), count, IM_COL32(255, 255, 255, 255));
        if (stroke > 0.0f && count >= 2) {
            painter.AddPolyline(points.data(), count, outline, line.closed ? ImDrawFlags_Closed : ImDrawFlags_None,
                                stroke);
        }
    }
}

void paint_page(ImDrawList& painter, ImFont* font, const Mapping& map, const DrawingPage& page) {
    for (const DrawPrimitive& primitive : page.primitives) {
        if (const auto* line = std::get_if<Line>(&primitive)) {
            painter.AddLine(map(line->x1, line->y1), map(line->x2, line->y2), IM_COL32(0, 0, 0, 255),
                            line->width * map.scale);
        } else if (const auto* rect = std::get_if<Rect>(&primitive)) {
            const ImVec2 a = map(rect->x, rect->y);
            const ImVec2 b = map(rect->x + rect->width, rect->y + rect->height);
            painter.AddRectFilled(a, b, opaque(rect->r, rect->g, rect->b));
            const float stroke = rect->line_width * map.scale;
            if (stroke > 0.0f) painter.AddRect(a, b, IM_COL32(0, 0, 0, 255), 0.0f, ImDrawFlags_None, stroke);
        } else if (const auto* shape = std::get_if<Shape>(&primitive)) {
            paint_shape(painter, map, *shape);
        } else if (const auto* text = std::get_if<Text>(&primitive)) {
            paint_text(painter, font, map, *text);
        }
    }
}

}  // namespace

void open_export(DrawingExport& options, const case_::CaseScene& scene, const engine::Services* services) {
    options.open = true;
    options.documents = services && services->folders ? services->folders->documents() : std::nullopt;
    options.pack = scene.pack_mode ? scene.active_pack : 0;
    options.message.clear();
}

void resolve_export_path(DrawingExport& options, const std::optional<std::filesystem::path>& documents) {
    if (!documents) return;
    const std::string_view path = text::trim_ascii_space(options.path);
    if (path.empty() || std::filesystem::path(std::string(path)).is_absolute()) return;
    options.path = (*documents / std::string(path)).string();
}

void pack_choices(const std::vector<std::string_view>& names, std::uint64_t& pack) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const std::string name = name_clip::shown(names[i]);
        if (ImGui::Selectable(name.c_str(), pack == i)) pack = i;
        ImGui::PopID();
    }
}

// A combo box is at least `width` wide, and wide enough for its longest
// entry: the body text is larger than the boxes were first sized for.
template <class Names>
void combo_width(float width, const Names& names) {
    float widest = 0.0f;
    for (const auto& name : names) {
        const std::string_view text(name);
        widest = std::max(widest, ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
    }
    const float needed = widest + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(std::max(width, std::ceil(needed)));
}

void export_options(ExportDialogContext& c) {
    DrawingExport& o = c.options;
    label("Pack");
    combo_width(100.0f, c.pack_names);
    const std::string pack_name = o.pack < c.pack_names.size() ? name_clip::shown(c.pack_names[o.pack]) : std::string();
    if (ImGui::BeginCombo("##pack", pack_name.c_str())) {
        pack_choices(c.pack_names, o.pack);
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    label("Split");
    ImGui::SetNextItemWidth(90.0f);
    const bool split_changed = units::length_drag_value(c.gui, "##split", o.split, 0.0f, kMaxSplit);
    // A typed split that is no number leaves the split as it was and says
    // why in the dialog's message line, until a split is taken.
    if (engine::typed_text_refused()) {
        o.message = kSplitRefusal;
    } else if (split_changed && o.message == kSplitRefusal) {
        o.message.clear();
    }
    ImGui::SameLine();
    label("Page");
    combo_width(75.0f, kPageSizeNames);
    const std::string page_name(kPageSizeNames[std::min<std::size_t>(static_cast<std::size_t>(o.page), 4)]);
    if (ImGui::BeginCombo("##page", page_name.c_str())) {
        page_size_choices(o.page);
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    label("Scale");
    combo_width(145.0f, kScaleNames);
    const std::string scale_name(kScaleNames[std::min<std::size_t>(static_cast<std::size_t>(o.scale), 2)]);
    if (ImGui::BeginCombo("##scale", scale_name.c_str())) {
        scale_choices(o.scale);
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::Checkbox("Labels", &o.labels);
}

void options_row_host(ExportDialogContext& c) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ImGui::GetFrameHeight() + style.ScrollbarSize + style.ItemSpacing.y;
    if (ImGui::BeginChild("export_options", ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar))
        export_options(c);
    ImGui::EndChild();
}

void browse_clicked(DrawingExport& options, engine::DialogProvider& dialogs) {
    const std::filesystem::path current{std::string(text::trim_ascii_space(options.path))};
    const std::string file_name = current.filename().string();
    const std::string proposed = file_name.empty() ? std::string("haulvane.pdf") : file_name;
    std::optional<std::filesystem::path> folder;
    if (!current.parent_path().empty()) folder = current.parent_path();
    const engine::FileFilter filter{"PDF document", {"pdf"}};
    auto chosen = dialogs.save_file("Choose PDF export destination", filter, proposed, folder);
    if (!chosen) return;
    std::string path = chosen->string();
    const std::string chosen_name = chosen->filename().string();
    if (chosen_name.find('.', 1) == std::string::npos) path += ".pdf";
    options.path = std::move(path);
    options.message.clear();
}

void browse_button(ExportDialogContext& c) {
    label("PDF path");
    ImGui::SetNextItemWidth(std::max(c.content_width - 180.0f, 100.0f));
    // The toolkit edits a fixed buffer; the path is copied in and out.
    std::string& path = c.options.path;
    char buffer[4096];
    const std::size_t n = std::min(path.size(), sizeof buffer - 1);
    std::copy_n(path.data(), n, buffer);
    buffer[n] = '\0';
    if (ImGui::InputText("##pdf_path", buffer, sizeof buffer)) path = buffer;
    // Resolved once the field is left (or before the frame's Export), not
    // while the user is typing in it.
    if (!ImGui::IsItemActive()) resolve_export_path(c.options, c.documents);
    ImGui::SameLine();
    if (ImGui::Button("Browse\u2026") && c.dialogs) browse_clicked(c.options, *c.dialogs);
}

void paint_drawing_preview(engine::GuiState& gui, PageSize page, const std::vector<DrawingPage>& pages) {
    const PageMm size = page_mm(page);
    const float scale = size.width > 0.0f ? ImGui::GetContentRegionAvail().x / size.width : 0.0f;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    ImFont* font = gui.font(engine::TextStyle::Monospace);
    if (!font) font = ImGui::GetFont();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) ImGui::Dummy(ImVec2(0.0f, 16.0f));
        const Mapping map{ImGui::GetCursorScreenPos(), scale};
        const ImVec2 extent(std::max(size.width * scale, 1.0f), std::max(size.height * scale, 1.0f));
        ImGui::Dummy(extent);
        if (!ImGui::IsItemVisible()) continue;  // clipped away by the scroll area
        painter->AddRectFilled(map.origin, ImVec2(map.origin.x + extent.x, map.origin.y + extent.y),
                               IM_COL32(255, 255, 255, 255));
        paint_page(*painter, font, map, pages[i]);
    }
}

bool export_dialog(ExportDialogContext& c) {
    DrawingExport& o = c.options;
    widgets::modal_heading(c.gui, "Export PDF");
    options_row_host(c);
    if (o.scale != DrawingScale::EasyRead) {
        ImFont* small = c.gui.font(engine::TextStyle::Small);
        if (small) ImGui::PushFont(small);
        ImGui::TextUnformatted("Oversize trucks use a smaller true scale to fit; each page states its actual scale.");
        if (small) ImGui::PopFont();
    }
    const std::vector<DrawingPage> pages = compose_pages(c.scene, o);
    if (pages.size() == 1) {
        ImGui::TextUnformatted("1 truck \u00b7 one truck per page");
    } else {
        ImGui::Text("All %zu trucks \u00b7 one truck per page", pages.size());
    }

    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    // The message under the path row has room of one line even when there
    // is none, so one that appears moves nothing; a longer one takes its
    // lines from the preview.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetTextLineHeight();
    float message_room = line;
    if (!o.message.empty()) {
        const float wrap = ImGui::GetContentRegionAvail().x;
        message_room = std::max(line, ImGui::CalcTextSize(o.message.c_str(), nullptr, false, wrap).y);
    }
    // What the dialog lays out below the preview: the 12 points of space,
    // the path row, the message, the separator with its 3 points on either
    // side, the buttons and the window's margin.
    const float frame = ImGui::GetFrameHeight();
    const float spacing = style.ItemSpacing.y;
    const float below = spacing + 12.0f + spacing + frame + spacing + message_room + spacing + 3.0f + spacing +
                        spacing + 3.0f + spacing + frame + style.WindowPadding.y;
    // The preview takes what the options, the scale note and the message
    // leave, so Export and Cancel stay inside the window at every scale
    // and page size.
    const float above = ImGui::GetCursorPosY();
    const float fits = c.screen_height - 2.0f * kScreenMargin - above - below;
    const float preview_height = std::max(std::min(c.screen_height - 320.0f, fits), 100.0f);
    if (ImGui::BeginChild("export_preview", ImVec2(0.0f, preview_height), false)) {
        paint_drawing_preview(c.gui, o.page, pages);
    }
    ImGui::EndChild();

    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    browse_button(c);
    if (!o.message.empty()) {
        const theme::Rgb e = theme::palette(c.dark).error;
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(e.r / 255.0f, e.g / 255.0f, e.b / 255.0f, 1.0f));
        ImGui::TextWrapped("%s", o.message.c_str());
        ImGui::PopStyleColor();
    } else {
        ImGui::Dummy(ImVec2(0.0f, message_room));
    }
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    const bool exported = write_drawing_pdf(o, pages, widgets::consume_enter(c.gui));
    if (exported) tutorial::signal_event(c.gui, tutorial::TutorialEvent::DrawingExported);
    return exported;
}

bool export_modal_host(engine::ModalDesc modal, ExportDialogContext& context) {
    modal.fields_take_escape = true;
    const auto response = engine::show_modal(context.gui, modal, [&] { export_dialog(context); });
    return response.should_close;
}

}  // namespace drawing
