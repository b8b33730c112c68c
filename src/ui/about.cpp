/*
 * Draws a modal window afresh each frame while the caller's flag is set. The host borrows the
 * optional services as raw pointers and runs the content inside the modal, where the closing
 * button and the modal's own response both do no more than clear that flag. Everything is laid out
 * by hand: each item's width is measured first, then the cursor is moved so that the item sits
 * centred in a column of fixed width. The logo's texture is kept in the GUI's memory between
 * frames, so rasterising is not repeated.
 */
#include "ui/about.hpp"

#include <imgui.h>

#include "haulvane_data.hpp"
#include "kit/widgets.hpp"

namespace about {
namespace {

constexpr engine::UiId kLogoCache = engine::ui_id("about::logo_texture");
// The picture is drawn from twice its shown size, so it stays sharp on a
// display of two pixels a point.
constexpr int kRasterWidth = 282;
// Twice 72.9 is 145.8, rounded up to whole pixels.
constexpr int kRasterHeight = 146;

// The logo's texture, made once; none without a rasteriser or when the
// picture cannot be read (the place is kept and the maker's name shown).
engine::TextureHandle logo_texture(engine::GuiState& gui, engine::SvgRasteriser* svg) {
    struct Cache {
        engine::TextureHandle texture;
    };
    // An empty handle is stored as well, so a first attempt that fails, or that has no rasteriser,
    // is not repeated on every frame.
    if (const Cache* cached = gui.memory.get<Cache>(kLogoCache)) return cached->texture;
    Cache cache;
    if (svg) {
        if (auto image = svg->rasterise(haulvane_data::quen_marsh_logo_svg, kRasterWidth, kRasterHeight))
            cache.texture = gui.textures.load(std::string(kLogoUri), std::move(*image));
    }
    gui.memory.insert(kLogoCache, cache);
    return cache.texture;
}

// Moves the cursor so that an item of `width` sits centred in the content.
void centre(float left, float width) {
    // An item 100 points wide starts 150 points right of `left`. One wider than the column gets a
    // negative offset and sticks out equally on both sides.
    ImGui::SetCursorScreenPos(ImVec2(left + (kContentWidth - width) * 0.5f, ImGui::GetCursorScreenPos().y));
}

void centred_text(float left, std::string_view text) {
    // The end pointer is passed along because a string_view need not end in a null character.
    centre(left, ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void logo(engine::GuiState& gui, engine::SvgRasteriser* svg, engine::UriOpener* uris) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + kLogoWidth, min.y + kLogoHeight);
    // The invisible button reserves the logo's place and takes the clicks. The picture and the
    // text go straight to the draw list and are not items, so the hover test below still refers to
    // this button.
    const bool clicked = ImGui::InvisibleButton("maker_logo", ImVec2(kLogoWidth, kLogoHeight));
    const engine::TextureHandle texture = logo_texture(gui, svg);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    if (texture && texture->id) {
        painter->AddImage(texture->id, min, max);
    } else {
        // The alternative text, while the picture is not (or never) uploaded.
        const std::string_view name = kMakerName;
        const ImVec2 size = ImGui::CalcTextSize(name.data(), name.data() + name.size());
        painter->AddText(ImVec2(min.x + (kLogoWidth - size.x) * 0.5f, min.y + (kLogoHeight - size.y) * 0.5f),
                         ImGui::GetColorU32(ImGuiCol_Text), name.data(), name.data() + name.size());
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // Passing the address through "%s" keeps a percent sign in it from being read as a format.
        ImGui::SetTooltip("%s", std::string(kMakerSiteUri).c_str());
    }
    // A site that cannot be opened is not reported.
    if (clicked && uris) uris->open_uri(std::string(kMakerSiteUri));
}

}  // namespace

// Chosen by the preprocessor, so it names the build's target. _WIN32 is defined for 64-bit Windows
// builds too.
std::string_view operating_system_word() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#elif defined(__linux__)
    return "linux";
#else
    return "unknown";
#endif
}

// Each test pairs the GCC and Clang macro with the MSVC one. An x86_64 build run under emulation
// on an ARM machine still answers "x86_64".
std::string_view architecture_word() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#else
    return "unknown";
#endif
}

std::string platform_text() {
    return "Platform: " + std::string(operating_system_word()) + " / " + std::string(architecture_word());
}

engine::ModalDesc about_window_frame(engine::GuiState& gui) {
    engine::ModalDesc desc = widgets::modal_for_id(gui, "about_corvanel");
    desc.frame.inner_margin = 32.0f;
    // Must stay equal to the width that centre() measures against, or the content would sit off
    // centre.
    desc.width = kContentWidth;
    return desc;
}

void about_window(engine::GuiState& gui, engine::SvgRasteriser* svg, engine::UriOpener* uris, bool& about_open) {
    // Taken before anything moves the cursor: every centred line and the logo row are placed from
    // this left edge.
    const float left = ImGui::GetCursorScreenPos().x;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 10.0f));

    {
        const std::string_view heading = "About Corvanel";
        // Centring needs the title's width before it is drawn, so it is measured here in the
        // heading font.
        ImGui::PushFont(gui.font(engine::TextStyle::Heading));
        const float width = ImGui::CalcTextSize(heading.data(), heading.data() + heading.size()).x;
        ImGui::PopFont();
        centre(left, width);
        widgets::modal_heading(gui, heading);
    }
    centred_text(left, kVersionText);
    ImGui::Dummy(ImVec2(0.0f, 12.0f));

    // "a", the logo, "product": a row exactly as wide as its content.
    constexpr float kGap = 12.0f;
    ImGui::PushFont(gui.font(engine::TextStyle::Body));
    const float a_width = ImGui::CalcTextSize("a").x;
    const float product_width = ImGui::CalcTextSize("product").x;
    // With words 8 and 48 points wide the row is 8 + 141 + 48 + 24 = 221 points, so it starts 89.5
    // points into the column.
    const float row_width = a_width + kLogoWidth + product_width + 2.0f * kGap;
    centre(left, row_width);
    const float row_top = ImGui::GetCursorScreenPos().y;
    const float text_top = row_top + (kLogoHeight - ImGui::GetTextLineHeight()) * 0.5f;
    const float row_left = ImGui::GetCursorScreenPos().x;
    ImGui::SetCursorScreenPos(ImVec2(row_left, text_top));
    ImGui::TextUnformatted("a");
    ImGui::SetCursorScreenPos(ImVec2(row_left + a_width + kGap, row_top));
    logo(gui, svg, uris);
    ImGui::SetCursorScreenPos(ImVec2(row_left + a_width + kGap + kLogoWidth + kGap, text_top));
    ImGui::TextUnformatted("product");
    ImGui::PopFont();
    // The last item drawn, "product", ends higher than the logo does, so the cursor is set below
    // the logo by hand. Otherwise the next line would overlap the picture.
    ImGui::SetCursorScreenPos(ImVec2(left, row_top + kLogoHeight + ImGui::GetStyle().ItemSpacing.y));

    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    centred_text(left, platform_text());
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    ImGui::Separator();
    ImGui::PopStyleVar();
    // This spacer has the full content width, unlike the others, which only add height.
    ImGui::Dummy(ImVec2(kContentWidth, 14.0f));
    ImGui::Dummy(ImVec2(0.0f, 18.0f));
    // A button is as wide as its label plus the frame padding on both sides.
    const float close_width = ImGui::CalcTextSize("Close").x + ImGui::GetStyle().FramePadding.x * 2.0f;
    centre(left, close_width);
    if (ImGui::Button("Close")) about_open = false;
    ImGui::PopStyleVar();
}

void about_window_host(engine::GuiState& gui, const engine::Services* services, bool& about_open) {
    if (!about_open) return;
    // Either pointer may be null: without a rasteriser a logo not yet cached shows as the maker's
    // name, and without an opener a click on it does nothing.
    engine::SvgRasteriser* svg = services ? services->svg.get() : nullptr;
    engine::UriOpener* uris = services ? services->uris.get() : nullptr;
    const engine::ModalDesc desc = about_window_frame(gui);
    const engine::ModalResponse response =
        engine::show_modal(gui, desc, [&] { about_window(gui, svg, uris, about_open); });
    if (response.should_close) about_open = false;
}

}  // namespace about
