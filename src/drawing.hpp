// Truck drawing export: the export dialog's state and its vocabulary.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace drawing {

enum class PageSize : std::uint8_t { A4 = 0, A3, Letter, Legal, Tabloid };
enum class DrawingScale : std::uint8_t { EasyRead = 0, OneTo50, OneTo100 };

inline constexpr std::array<std::string_view, 5> kPageSizeNames{"A4", "A3", "Letter", "Legal", "Tabloid"};
inline constexpr std::array<std::string_view, 3> kScaleNames{"Easy read (expanded)", "1:50", "1:100"};

struct DrawingExport {
    std::string path = "haulvane.pdf";
    std::string message;
    std::uint64_t pack = 0;
    float split = 0.15f;
    bool open = false;
    bool labels = true;
    DrawingScale scale = DrawingScale::EasyRead;
    PageSize page = PageSize::A3;
};

// Combo-box list bodies: one selectable entry per value.
void page_size_choices(PageSize& page);
void scale_choices(DrawingScale& scale);

}  // namespace drawing
