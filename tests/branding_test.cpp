// The product logo: its compiled-in picture, the texture registry the
// platform uploads from, the cached logo texture, the watermark in the corner
// of the 3D view, the brand image of the menu bar and the window icon.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "engine/gui.hpp"
#include "engine/textures.hpp"
#include "haulvane_data.hpp"
#include "kit/branding.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "ui/settings.hpp"

namespace branding_test {

using harness::Harness;

// A made-up texture id, as a renderer would give one.
const ImTextureID kUploaded = reinterpret_cast<ImTextureID>(std::intptr_t{0x51});  // NOLINT(performance-no-int-to-ptr)

// Stands in for the platform: every texture gets the same fake id.
void fake_upload(engine::GuiState& gui) {
    // The same id goes to each texture that sync asks to upload, so textured_quads can find an
    // uploaded picture but cannot tell two textures apart. The release callback does nothing, as
    // no real texture stands behind the id.
    gui.textures.sync([](const engine::Texture&) { return kUploaded; }, [](ImTextureID) {});
}

// One drawn image: its bounds on screen, the clip rectangle of its draw command and the vertex
// colour that tints it.
struct Quad {
    ImRect rect;
    ImVec4 clip;
    ImU32 colour = 0;
};

// The quads drawn with the fake texture in a draw list of the last pass
// (none without a list: nothing was ever painted on it).
std::vector<Quad> textured_quads(const ImDrawList* list) {
    std::vector<Quad> out;
    if (!list) return out;
    // Position in the index buffer where the current command starts. It has to move past commands
    // with other textures too, or the indices read for a later match would belong to the wrong
    // command.
    unsigned int first = 0;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.TextureId == kUploaded) {
            // An image is two triangles, so six indices make one quad. Several images can share
            // one command when texture and clip agree, hence the inner loop; a remainder of fewer
            // than six indices is left out.
            for (unsigned int i = first; i + 6 <= first + cmd.ElemCount; i += 6) {
                // The rectangle starts inside out, with its minimum at FLT_MAX and its maximum at
                // -FLT_MAX, so the first vertex added sets both corners.
                Quad q{ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX), cmd.ClipRect, 0};
                for (unsigned int k = 0; k < 6; ++k) {
                    // Indices count from the command's own VtxOffset, not from the start of the
                    // vertex buffer.
                    const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[i + k]];
                    q.rect.Add(v.pos);
                    // The last of the six vertices decides the colour, which is enough for an
                    // image with one tint over the whole quad.
                    q.colour = v.col;
                }
                out.push_back(q);
            }
        }
        first += cmd.ElemCount;
    }
    return out;
}

// Slot 0 of a viewport is Dear ImGui's background list. Reading the slot directly does not create
// the list, so it can be null, which textured_quads accepts.
const ImDrawList* background_list() { return GImGui->Viewports[0]->DrawLists[0]; }
const ImDrawList* menu_bar_list() { return ImGui::FindWindowByName("##MainMenuBar")->DrawList; }

TEST(Logo, ThePictureIs64By64RgbaWithAShapeOnATransparentGround) {
    const auto& data = haulvane_data::logo_rgba;
    ASSERT_EQ(data.size(), 64u * 64u * 4u);
    std::size_t opaque = 0, clear = 0;
    // Starts at byte 3 and steps by 4 to read just the alpha bytes. More than 1024 of the 4096
    // pixels must be opaque and more than 512 fully clear.
    for (std::size_t i = 3; i < data.size(); i += 4) {
        opaque += data[i] == 255;
        clear += data[i] == 0;
    }
    EXPECT_GT(opaque, 64u * 64u / 4u);
    EXPECT_GT(clear, 64u * 64u / 8u);
    // Pixel numbers of the four corners, row by row: 0 and 63 in the first row, 4032 and 4095 in
    // the last. Times 4 plus 3 gives the alpha byte.
    for (std::size_t corner : {0u, 63u, 63u * 64u, 64u * 64u - 1u}) EXPECT_EQ(data[corner * 4 + 3], 0) << corner;
}

TEST(Logo, TransparentPixelsLoseTheirColourAndTheOthersKeepIt) {
    const std::vector<unsigned char> rgba = {
        200, 10,  30,  0,    // transparent, with colour bytes that must not show
        12,  34,  56,  255,  // opaque
        90,  80,  70,  128,  // half covered: the toolkit blends unmultiplied colour
        255, 255, 255, 1,    // nearly transparent
    };
    // A 2 by 3 image needs 24 bytes and gets 16, so the last two pixels have to be filled in as
    // zeros.
    const engine::ColorImage image = branding::to_color_image(rgba, 2, 3);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    const std::vector<std::uint8_t> expect = {0,   0,   0,   0, 12, 34, 56, 255, 90, 80, 70, 128,
                                              255, 255, 255, 1, 0,  0,  0,  0,   0,  0,  0,  0};
    EXPECT_EQ(image.rgba, expect) << "missing bytes are transparent pixels";
}

TEST(GuiTextures, UploadedOnceAndFreedWhenTheLastHandleGoes) {
    engine::Textures textures;
    std::vector<std::string> uploaded;
    std::vector<ImTextureID> released;
    // Ids count up from 1, so they also show the upload order: "a" gets 1 and "b" gets 2. Zero is
    // avoided because a null id means not uploaded.
    std::intptr_t next = 1;
    auto upload = [&](const engine::Texture& t) {
        uploaded.push_back(t.name);
        return reinterpret_cast<ImTextureID>(next++);  // NOLINT(performance-no-int-to-ptr): a made-up id
    };
    auto release = [&](ImTextureID id) { released.push_back(id); };

    engine::TextureHandle a = textures.load("a", branding::to_color_image({}, 1, 1));
    engine::TextureHandle b = textures.load("b", branding::to_color_image({}, 1, 1));
    EXPECT_EQ(a->id, nullptr);
    textures.sync(upload, release);
    // The second sync has nothing new to do; a repeated upload would show up as extra names in the
    // list.
    textures.sync(upload, release);
    EXPECT_EQ(uploaded, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a->id, reinterpret_cast<ImTextureID>(1));
    // The id is copied while a handle still exists, since it is needed for the comparison after
    // the last one is gone.
    const ImTextureID b_id = b->id;

    engine::TextureHandle b_copy = b;
    b.reset();
    textures.sync(upload, release);
    EXPECT_TRUE(released.empty()) << "a copy still holds it";
    b_copy.reset();
    textures.sync(upload, release);
    textures.sync(upload, release);
    EXPECT_EQ(released, std::vector<ImTextureID>{b_id});

    // Unlike sync, release_all also frees textures that are still held: "a" joins "b" in the
    // released list and its id goes back to null, while its handle stays usable. The load count
    // does not go down.
    textures.release_all(release);
    EXPECT_EQ(released.size(), 2u);
    EXPECT_EQ(a->id, nullptr);
    EXPECT_EQ(textures.loads(), 2u);
}

TEST(Logo, TheTextureIsLoadedOncePerGuiContext) {
    engine::GuiState gui;
    engine::TextureHandle first = branding::logo_texture(gui);
    engine::TextureHandle second = branding::logo_texture(gui);
    EXPECT_EQ(first, second);
    EXPECT_EQ(gui.textures.loads(), 1u);
    EXPECT_EQ(first->name, "Corvanel");
    EXPECT_EQ(first->image.width, 64);
    EXPECT_EQ(first->image.rgba, branding::to_color_image(haulvane_data::logo_rgba, 64, 64).rgba);
    EXPECT_TRUE(first->options.linear);
    EXPECT_TRUE(first->options.clamp_to_edge);
    // A second GuiState has its own texture registry, so its logo must be a different texture and
    // not one shared through a global.
    engine::GuiState other;
    EXPECT_NE(branding::logo_texture(other), first);
}

TEST(Logo, PaintedFaintlyInTheCornerOfTheFreeAreaOnceUploaded) {
    Harness h;
    h.step(2);
    EXPECT_TRUE(textured_quads(background_list()).empty()) << "nothing to draw before the upload";
    fake_upload(h.res<engine::GuiState>());
    // The id given by the upload is used when the next pass draws, so one more step is needed
    // before quads can be found.
    h.step();
    const auto& vp = h.res<view::ViewSettings>().viewport;
    ASSERT_TRUE(vp.has_value());
    const auto quads = textured_quads(background_list());
    ASSERT_EQ(quads.size(), 1u);
    // The logo is 64 points wide with a margin of 16 to the right and lower edges, so it runs from
    // 80 to 16 points before each edge. At max_x = 940 that is 860 to 924.
    EXPECT_FLOAT_EQ(quads[0].rect.Min.x, vp->max_x - 80.0f);
    EXPECT_FLOAT_EQ(quads[0].rect.Min.y, vp->max_y - 80.0f);
    EXPECT_FLOAT_EQ(quads[0].rect.Max.x, vp->max_x - 16.0f);
    EXPECT_FLOAT_EQ(quads[0].rect.Max.y, vp->max_y - 16.0f);
    EXPECT_EQ(quads[0].clip.x, vp->min_x);
    EXPECT_EQ(quads[0].clip.y, vp->min_y);
    EXPECT_EQ(quads[0].clip.z, vp->max_x);
    EXPECT_EQ(quads[0].clip.w, vp->max_y);
    EXPECT_EQ(quads[0].colour, IM_COL32(255, 255, 255, 70));
    EXPECT_EQ(h.res<engine::GuiState>().textures.loads(), 1u) << "the menu bar and the view share it";

    // No logo in a pass that a modal window ends early.
    h.res<settings::Settings>().open = true;
    h.step();
    EXPECT_TRUE(textured_quads(background_list()).empty());
}

TEST(Logo, AViewLowerOrNarrowerThan96PointsShowsNone) {
    struct Case {
        engine::UiRect area;
        bool shown;
    };
    // The limit of 96 is the 64 point logo plus 16 on both sides. Heights 124 - 28 = 96 and 123 -
    // 28 = 95 fall on either side of it, as do widths 96 and 95.5.
    for (const Case& c : {Case{{0, 28, 940, 124}, true}, Case{{0, 28, 940, 123}, false}, Case{{10, 28, 106, 700}, true},
                          Case{{10, 28, 105.5f, 700}, false}}) {
        const auto rect = branding::logo_rect(c.area);
        EXPECT_EQ(rect.has_value(), c.shown) << c.area.width() << " x " << c.area.height();
    }
    // The same through the UI pass: the free area is what the bars leave.
    for (float free_height : {95.0f, 96.0f}) {
        harness::Config config;
        config.display_size = {1280.0f, 800.0f};
        Harness h(config);
        h.step(2);
        const auto vp = *h.res<view::ViewSettings>().viewport;
        // Takes the old free height out of the window height and puts the wanted one in, so the
        // bars keep their share. If 700 points were free, the bars take 100 and the window becomes
        // 195 or 196 high.
        h.set_display_size(1280.0f, 800.0f - (vp.max_y - vp.min_y) + free_height);
        fake_upload(h.res<engine::GuiState>());
        h.step(2);
        const auto now = *h.res<view::ViewSettings>().viewport;
        // Guards the assumption that the bars keep their height when the window shrinks; without
        // it the quad count below would be checked at some other height.
        ASSERT_FLOAT_EQ(now.max_y - now.min_y, free_height);
        EXPECT_EQ(textured_quads(background_list()).size(), free_height >= 96.0f ? 1u : 0u) << free_height;
    }
}

TEST(Logo, TheMenuBarStartsWithTheBrandImage) {
    Harness h;
    h.step(2);
    fake_upload(h.res<engine::GuiState>());
    h.step();
    const ImRect bar = ImGui::FindWindowByName("##MainMenuBar")->Rect();
    const auto quads = textured_quads(menu_bar_list());
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].rect.GetWidth(), 24.0f);
    EXPECT_FLOAT_EQ(quads[0].rect.GetHeight(), 24.0f);
    EXPECT_LT(quads[0].rect.Min.x, bar.Min.x + 12.0f);
    EXPECT_NEAR(quads[0].rect.GetCenter().y, bar.GetCenter().y, 1.0f);

    // Its hover text, and the File menu to its right.
    h.move_pointer(quads[0].rect.GetCenter().x, quads[0].rect.GetCenter().y);
    h.step(2);
    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tip, nullptr);
    // Dear ImGui keeps a window object after it was last shown, so finding the tooltip is not
    // enough: Active tells that it was submitted in this pass.
    EXPECT_TRUE(tip->Active);
    // Menu bar items are hashed under the "##menubar" id that Dear ImGui pushes inside the window,
    // so the id of File takes two steps to rebuild.
    const ImGuiID bar_id = ImHashStr("##menubar", 0, ImGui::FindWindowByName("##MainMenuBar")->ID);
    const ImGuiID file = ImHashStr("File", 0, bar_id);
    std::optional<float> file_x;
    // Sweeps from the left in steps of 2 points and stops at the first hit, so file_x lies within
    // one step of the left edge of the File entry.
    for (float x = 1.0f; x < 200.0f && !file_x; x += 2.0f) {
        h.move_pointer(x, bar.GetCenter().y);
        h.step();
        if (GImGui->HoveredId == file) file_x = x;
    }
    ASSERT_TRUE(file_x);
    EXPECT_GT(*file_x, quads[0].rect.Max.x);
}

TEST(Logo, TheWindowIconIsTheLogo) {
    Harness h;
    // The icon is set by a system during the first frame, so it is still null on a freshly built
    // application.
    EXPECT_EQ(h.res<engine::Window>().icon, nullptr);
    h.step();
    const auto icon = h.res<engine::Window>().icon;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 64);
    EXPECT_EQ(icon->height, 64);
    EXPECT_EQ(icon->rgba, branding::to_color_image(haulvane_data::logo_rgba, 64, 64).rgba);
}

}  // namespace branding_test
