// Truck drawing export: the PDF 1.4 writer (standard Courier fonts, plain
// content streams, one page per truck) and the export that creates the
// file new, never replacing one that exists.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "drawing/drawing.hpp"

#include "base/file_io.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace drawing {
namespace {

constexpr float kPointsPerMm = 2.8346457f;

// Fixed-point numbers in the C locale whatever the process locale is. A
// value that is not finite (a truck of zero size stretched to fit) has no
// PDF form; it is written as 0 so the file stays readable.
void number(std::string& out, float v, int decimals) {
    if (!std::isfinite(v)) v = 0.0f;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, res.ptr);
}

void num(std::string& out, float v) {
    number(out, v, 4);
    out.push_back(' ');
}

void integer(std::string& out, std::size_t v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

struct Writer {
    float page_height;
    std::string& out;

    float px(float x) const { return x * kPointsPerMm; }
    float py(float y) const { return (page_height - y) * kPointsPerMm; }

    void operator()(const Line& l) {
        out += "0 G ";
        num(out, l.width * kPointsPerMm);
        out += "w ";
        num(out, px(l.x1));
        num(out, py(l.y1));
        out += "m ";
        num(out, px(l.x2));
        num(out, py(l.y2));
        out += "l S\n";
    }

    void operator()(const Rect& r) {
        num(out, static_cast<float>(r.r) / 255.0f);
        num(out, static_cast<float>(r.g) / 255.0f);
        num(out, static_cast<float>(r.b) / 255.0f);
        out += "rg 0 G ";
        num(out, r.line_width * kPointsPerMm);
        out += "w ";
        num(out, px(r.x));
        num(out, (page_height - r.y - r.height) * kPointsPerMm);
        num(out, r.width * kPointsPerMm);
        num(out, r.height * kPointsPerMm);
        out += "re B\n";
    }

    void operator()(const Shape& s) {
        out += "q 1 g 0.14 G ";
        num(out, 0.18f * kPointsPerMm);
        out += "w 1 J 1 j\n";
        for (const Polyline& line : caster_shape(s.x, s.y, s.width, s.height, s.top_y, s.angle)) {
            for (std::size_t i = 0; i < line.points.size(); ++i) {
                num(out, px(line.points[i].x));
                num(out, py(line.points[i].y));
                out += i == 0 ? "m\n" : "l\n";
            }
            out += line.closed ? "h B\n" : "S\n";
        }
        out += "Q\n";
    }

    void operator()(const Text& t) {
        std::string escaped;
        escaped.reserve(t.text.size());
        for (const char c : t.text) {
            if (c == '\\' || c == '(' || c == ')') escaped.push_back('\\');
            escaped.push_back(c);
        }
        const float hw = static_cast<float>(t.text.size()) * t.size * 0.3f;
        if (t.boxed) {
            out += "0 g ";
            num(out, (t.x - hw - 0.5f) * kPointsPerMm);
            num(out, (page_height - t.y - 0.6f * t.size) * kPointsPerMm);
            num(out, (2.0f * hw + 1.0f) * kPointsPerMm);
            num(out, 1.2f * t.size * kPointsPerMm);
            out += "re f\n";
        }
        out += t.boxed ? "1 g BT /" : "0 g BT /";
        out += t.bold ? "F2 " : "F1 ";
        num(out, t.size * kPointsPerMm);
        if (t.rotated) {
            out += "Tf 0 1 -1 0 ";
            num(out, (t.x + 0.3f * t.size) * kPointsPerMm);
            num(out, (page_height - t.y - hw) * kPointsPerMm);
        } else {
            out += "Tf 1 0 0 1 ";
            num(out, (t.x - hw) * kPointsPerMm);
            num(out, (page_height - t.y - 0.3f * t.size) * kPointsPerMm);
        }
        out += "Tm (";
        out += escaped;
        out += ") Tj ET\n";
    }
};

std::string save_failure(int error) {
    return "Could not save: " + std::string(std::strerror(error)) + ". Choose a new filename if it already exists.";
}

}  // namespace

std::string render_pdf(const std::vector<DrawingPage>& pages, PageSize page) {
    const PageMm mm = page_mm(page);
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        integer(out, offsets.size());
        out += " 0 obj\n";
        out += body;
        out += "\nendobj\n";
    };

    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) kids += ' ';
        integer(kids, 5 + 2 * i);
        kids += " 0 R";
    }
    std::string catalog = "<< /Type /Pages /Count ";
    integer(catalog, pages.size());
    object(catalog + " /Kids [" + kids + "] >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>");

    std::string media;
    number(media, mm.width * kPointsPerMm, 5);
    media += ' ';
    number(media, mm.height * kPointsPerMm, 5);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + media +
                           "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents ";
        integer(body, 6 + 2 * i);
        object(body + " 0 R >>");

        std::string content;
        Writer writer{mm.height, content};
        for (const DrawPrimitive& primitive : pages[i].primitives) std::visit(writer, primitive);
        std::string stream = "<< /Length ";
        integer(stream, content.size());
        stream += " >>\nstream\n";
        stream += content;
        stream += "endstream";
        object(stream);
    }

    const std::size_t xref = out.size();
    out += "xref\n0 ";
    integer(out, offsets.size() + 1);
    out += "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size ";
    integer(out, offsets.size() + 1);
    out += " /Root 1 0 R >>\nstartxref\n";
    integer(out, xref);
    out += "\n%%EOF\n";
    return out;
}

bool has_pdf_file_name(std::string_view path) {
    const std::string name = std::filesystem::path(std::string(path)).filename().string();
    if (name.empty() || name == "..") return false;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (ext.size() != 3) return false;
    const char* want = "pdf";
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = ext[i] >= 'A' && ext[i] <= 'Z' ? static_cast<char>(ext[i] - 'A' + 'a') : ext[i];
        if (c != want[i]) return false;
    }
    return true;
}

std::optional<std::string> export_pdf(const DrawingExport& options, const std::vector<DrawingPage>& pages) {
    const std::string path(text::trim_ascii_space(options.path));
    if (!has_pdf_file_name(path)) return "Use a filename ending in .pdf";

    // Built before the file is created, so that nothing is left on disk
    // when building fails.
    const std::string bytes = render_pdf(pages, options.page);

    // The drawing is always a new file; an existing one is never truncated
    // or replaced. It is written beside its name first, so an export that
    // crashes leaves no partial drawing under the name to block the retry.
    if (const int error = file_io::create_new_file(path, bytes)) return save_failure(error);
    return std::nullopt;
}

bool export_clicked(DrawingExport& options, const std::vector<DrawingPage>& pages) {
    if (auto failure = export_pdf(options, pages)) {
        options.message = std::move(*failure);
        return false;
    }
    // The task is done: the dialog closes. The field showed the file's full
    // name before the export, so the user knows where the drawing went.
    options.message.clear();
    options.open = false;
    return true;
}

}  // namespace drawing
