// Truck drawing export: the shared choice lists.
#include "drawing.hpp"

#include <imgui.h>

namespace drawing {
namespace {

// Entry i stands for the enumerator with value i, so `names` must keep the enum's order: picking
// "Letter", entry 2, stores PageSize::Letter.
template <class E, std::size_t N>
void choices(const std::array<std::string_view, N>& names, E& value) {
    for (std::size_t i = 0; i < N; ++i) {
        // ImGui takes a null-terminated string, which a string_view does not promise.
        std::string label(names[i]);
        if (ImGui::Selectable(label.c_str(), static_cast<std::size_t>(value) == i)) value = static_cast<E>(i);
    }
}

}  // namespace

void page_size_choices(PageSize& page) { choices(kPageSizeNames, page); }
void scale_choices(DrawingScale& scale) { choices(kScaleNames, scale); }

}  // namespace drawing
