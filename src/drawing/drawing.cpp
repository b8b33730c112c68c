// Truck drawing export: the shared choice lists, the Export and Cancel row,
// page sizes and the text primitives with their reduction to printable ASCII.
#include "drawing/drawing.hpp"

#include <imgui.h>

#include "base/utf8.hpp"
#include "kit/tutorial_anchor.hpp"

namespace drawing {
namespace {

template <class E, std::size_t N>
void choices(const std::array<std::string_view, N>& names, E& value) {
    for (std::size_t i = 0; i < N; ++i) {
        std::string label(names[i]);
        if (ImGui::Selectable(label.c_str(), static_cast<std::size_t>(value) == i)) value = static_cast<E>(i);
    }
}

bool printable(std::string_view text) {
    for (const char c : text) {
        if (c < 32 || c > 126) return false;
    }
    return true;
}

// The fonts of the PDF are used with their standard single-byte encoding, so
// a drawing text holds printable ASCII only: each other character, however
// many bytes it takes, becomes one "?". A byte that is not part of a valid
// sequence counts as one character of its own.
std::string printable_copy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 32 && lead <= 126) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        const std::size_t n = utf8::sequence_length(text, i);
        out.push_back('?');
        i += n > 0 ? n : 1;
    }
    return out;
}

}  // namespace

void page_size_choices(PageSize& page) { choices(kPageSizeNames, page); }
void scale_choices(DrawingScale& scale) { choices(kScaleNames, scale); }

bool write_drawing_pdf(DrawingExport& options, const std::vector<DrawingPage>& pages, bool enter) {
    constexpr std::uint32_t kExportAnchor = 15;
    bool exported = false;
    if (ImGui::Button("Export") || enter) exported = export_clicked(options, pages);
    tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {kExportAnchor});
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) options.open = false;
    return exported;
}

PageMm page_mm(PageSize page) {
    switch (page) {
        case PageSize::A4: return {210.0f, 297.0f};
        case PageSize::A3: return {297.0f, 420.0f};
        case PageSize::Letter: return {215.9f, 279.4f};
        case PageSize::Legal: return {215.9f, 355.6f};
        case PageSize::Tabloid: return {279.4f, 431.8f};
    }
    return {297.0f, 420.0f};
}

void push_text(DrawingPage& page, float x, float y, float size, std::string_view text) {
    Text t;
    t.text = printable_copy(text);
    t.x = x;
    t.y = y;
    t.size = size;
    page.primitives.emplace_back(std::move(t));
}

void push_text_owned(DrawingPage& page, float x, float y, float size, std::string text) {
    Text t;
    // Most labels are plain ASCII already; keep their buffer.
    t.text = printable(text) ? std::move(text) : printable_copy(text);
    t.x = x;
    t.y = y;
    t.size = size;
    page.primitives.emplace_back(std::move(t));
}

}  // namespace drawing
