// The Settings window: a sidebar of four sections and a page of rows, each a
// label with its explanation on the left and one control on the right.
//
// There is no Apply and no Cancel: every control writes straight into the
// live value it edits (Settings, Theme or the view flags), and the main UI
// saves the settings right after the window is drawn, so a change reaches the
// settings file in the frame it is made. The window keeps no copy of anything.
#include <algorithm>
#include <cstdint>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "base/name_clip.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "engine/gui_widgets.hpp"
#include "engine/number_fields.hpp"
#include "kit/theme.hpp"
#include "kit/units_ui.hpp"
#include "library/libraries.hpp"
#include "model/truck.hpp"
#include "model/truck_limits.hpp"
#include "scene/view.hpp"
#include "ui/settings.hpp"

namespace settings {
namespace {

ImU32 colour(theme::Rgb c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Extra room before the next widget, on top of the usual item spacing.
void space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

// One line of text at any size: the fonts are baked at a few sizes only, and
// the toolkit scales the nearest one.
void sized_text(ImFont* font, float size, std::string_view text, ImU32 col) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const char* end = text.data() + text.size();
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), end);
    ImGui::Dummy(extent);
    ImGui::GetWindowDrawList()->AddText(font, size, at, col, text.data(), end);
}

// Text wrapped at `wrap_width` from the cursor. Shown as it is: no format
// string, no hidden "##" part, since some of it (library names, system error
// texts) comes from outside the program.
void wrapped_text(std::string_view text, ImU32 col, float wrap_width) {
    ImGui::PushStyleColor(ImGuiCol_Text, col);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// A selectable entry showing `text` exactly as it is.
bool plain_selectable(std::string_view text, bool selected) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const char* end = text.data() + text.size();
    const ImVec2 size = ImGui::CalcTextSize(text.data(), end, false);
    const bool clicked = ImGui::Selectable("##entry", selected, 0, ImVec2(size.x, 0.0f));
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), end);
    return clicked;
}

template <class T>
struct Option {
    const char* text;
    T value;
};

// One button per option side by side, filling the control cell; the button
// of the current value is drawn selected. A click on another sets its value.
template <class T, std::size_t N>
void segmented_choice(T& value, const Option<T> (&options)[N], const theme::Palette& p) {
    const float width = (kControlWidth - 4.0f * static_cast<float>(N - 1)) / static_cast<float>(N);
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) ImGui::SameLine(0.0f, 4.0f);
        const bool selected = value == options[i].value;
        if (selected) {
            ImGui::PushStyleColor(ImGuiCol_Button, colour(p.selection_fill));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(p.selection_fill));
            ImGui::PushStyleColor(ImGuiCol_Border, colour(p.selection_stroke.colour));
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, p.selection_stroke.width);
        }
        const bool clicked = ImGui::Button(options[i].text, ImVec2(width, kControlHeight));
        if (selected) {
            ImGui::PopStyleVar();
            ImGui::PopStyleColor(3);
        }
        if (clicked && !selected) value = options[i].value;
    }
}

void on_off(bool& flag, const theme::Palette& p) {
    static const Option<bool> kOnOff[] = {{"On", true}, {"Off", false}};
    segmented_choice(flag, kOnOff, p);
}

// ---- rows

struct RowText {
    const char* label;
    const char* description;
};

void row_label(const RowText& row, float width, const theme::Palette& p) {
    wrapped_text(row.label, ImGui::GetColorU32(ImGuiCol_Text), width);
    space(4.0f);
    wrapped_text(row.description, colour(p.weak_text), width);
}

// The control cell: controls are 232 × 32 here, and every row has an id of
// its own so that the state of equal controls in different rows stays apart.
template <class Control>
void row_control(const RowText& row, Control&& control) {
    ImGui::PushID(row.label);
    ImGui::PushItemWidth(kControlWidth);
    const float pad_y = std::max(0.0f, (kControlHeight - ImGui::GetFontSize()) * 0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad_y));
    control();
    ImGui::PopStyleVar();
    ImGui::PopItemWidth();
    ImGui::PopID();
}

// A grid row: the label cell `label_width` wide, 24 points, the control
// cell; at least 76 points high (more when a long text needs it), 12 points
// to the next row.
template <class Control>
void settings_row(const RowText& row, float label_width, const theme::Palette& p, Control&& control) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    row_label(row, label_width, p);
    ImGui::EndGroup();
    float bottom = std::max(origin.y + kRowHeight, ImGui::GetItemRectMax().y);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + label_width + kColumnGap, origin.y));
    ImGui::BeginGroup();
    row_control(row, control);
    ImGui::EndGroup();
    bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    ImGui::SetCursorScreenPos(ImVec2(origin.x, bottom + kRowGap));
}

void appearance_control(theme::Theme& theme, const theme::Palette& p) {
    static const Option<theme::ThemeMode> kModes[] = {
        {"System", theme::ThemeMode::System}, {"Light", theme::ThemeMode::Light}, {"Dark", theme::ThemeMode::Dark}};
    const theme::ThemeMode before = theme.mode;
    segmented_choice(theme.mode, kModes, p);
    if (theme.mode != before) theme::save_theme(theme);
    if (theme.error) wrapped_text(*theme.error, colour(p.error), kControlWidth);
}

// A length field's refusal of a typed text that is no number: shown under
// that field until it is used again, or until it was not drawn in a pass
// (the window closed, another section showed). One field types at a time,
// so one is kept.
struct LengthRefusal {
    ImGuiID field = 0;
    std::string text;
    std::uint64_t pass = 0;  // the last pass that drew its field
};
constexpr engine::UiId kLengthRefusalId = engine::ui_id("settings_length_refusal");

void length_control(engine::GuiState& gui, const theme::Palette& p, const char* refusal, float& metres, float min,
                    float max) {
    units::length_drag_value(gui, "##length", metres, min, max);
    const ImGuiID field = ImGui::GetItemID();
    const LengthRefusal* kept = gui.memory.get<LengthRefusal>(kLengthRefusalId);
    const bool stale = kept != nullptr && kept->field == field && kept->pass + 1 < gui.pass;
    if (engine::typed_text_refused()) {
        gui.memory.insert(kLengthRefusalId, LengthRefusal{field, refusal, gui.pass});
    } else if (kept != nullptr && kept->field == field && (stale || ImGui::IsItemActivated())) {
        gui.memory.remove<LengthRefusal>(kLengthRefusalId);
    }
    LengthRefusal* shown = gui.memory.get<LengthRefusal>(kLengthRefusalId);
    if (shown != nullptr && shown->field == field) {
        shown->pass = gui.pass;
        wrapped_text(shown->text, colour(p.error), kControlWidth);
    }
}

void truck_preset_choices(case_::TruckSize& size) {
    for (const case_::TruckPreset& preset : case_::kTruckPresets) {
        if (ImGui::Selectable(preset.name.data(), size == preset.size)) size = preset.size;
    }
}

void truck_preset_combo(Settings& s) {
    if (engine::combo_with_ellipsis("##combo", truck_preset_text(s.truck))) {
        truck_preset_choices(s.truck);
        ImGui::EndCombo();
    }
}

void default_library_choices(std::string& name, const libraries::Libraries& libs) {
    if (plain_selectable("Last used", name.empty())) name.clear();
    for (std::size_t i = 0; i < libs.libraries.size(); ++i) {
        const std::string& library = libs.libraries[i].name;
        ImGui::PushID(static_cast<int>(i));
        if (plain_selectable(name_clip::shown(library), name == library)) name = library;
        ImGui::PopID();
    }
}

void default_library_combo(Settings& s, const libraries::Libraries& libs) {
    if (engine::combo_with_ellipsis("##combo", name_clip::shown(default_library_text(s)))) {
        default_library_choices(s.library, libs);
        ImGui::EndCombo();
    }
}

void page_size_combo(Settings& s) {
    const std::string text(drawing::kPageSizeNames[std::min<std::size_t>(static_cast<std::size_t>(s.page), 4)]);
    if (ImGui::BeginCombo("##combo", text.c_str())) {
        drawing::page_size_choices(s.page);
        ImGui::EndCombo();
    }
}

void scale_combo(Settings& s) {
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(s.scale), 2);
    if (engine::combo_with_ellipsis("##combo", drawing::kScaleNames[index])) {
        drawing::scale_choices(s.scale);
        ImGui::EndCombo();
    }
}

// The rows of each section, in order.
void section_rows(engine::GuiState& gui, float label_width, Settings& s, view::ViewSettings& view, theme::Theme& theme,
                  const libraries::Libraries& libs, const theme::Palette& p) {
    auto row = [&](const RowText& text, auto&& control) { settings_row(text, label_width, p, control); };
    auto length = [&gui, &p](float& metres, float min, float max, const char* refusal = truck::kSizeRangeMessage) {
        return [&gui, &p, &metres, min, max, refusal] { length_control(gui, p, refusal, metres, min, max); };
    };
    switch (s.section) {
        case SettingsSection::General:
            row({"Appearance", "Use a light or dark interface, or follow your device\u2019s appearance."},
                [&] { appearance_control(theme, p); });
            row({"Preferred units", "Metric uses metres and millimetres. Imperial uses feet and inches."}, [&] {
                static const Option<bool> kUnits[] = {{"Metric", false}, {"Imperial", true}};
                segmented_choice(s.imperial, kUnits, p);
                // Every length of this pass shows the new unit at once.
                units::publish_imperial_flag(gui, s.imperial);
            });
            break;
        case SettingsSection::NewFiles:
            row({"Default truck", "The first truck in every new file. Existing projects keep their trucks."},
                [&] { truck_preset_combo(s); });
            row({"Truck length", "Usable internal length, from the bulkhead to the rear doors."},
                length(s.truck.length, truck_limits::kMinLength, truck_limits::kMaxLength));
            row({"Truck width", "Usable internal width between the truck\u2019s sides."},
                length(s.truck.width, truck_limits::kMinWidth, truck_limits::kMaxWidth));
            row({"Truck height", "Clearance from the load floor to the truck\u2019s ceiling."},
                length(s.truck.height, truck_limits::kMinHeight, truck_limits::kMaxHeight));
            row({"Default case library",
                 "Open new files with this library selected. Last used keeps your current library."},
                [&] { default_library_combo(s, libs); });
            break;
        case SettingsSection::Export:
            row({"Page size", "Paper size for each truck drawing. All pages use portrait orientation."},
                [&] { page_size_combo(s); });
            row({"Drawing scale",
                 "Easy read fills the page. Fixed scales preserve proportions and print at actual size."},
                [&] { scale_combo(s); });
            row({"Case labels", "Include case names in the exported truck plans."}, [&] { on_off(s.labels, p); });
            row({"Layer split", "Height above the truck floor where cases move from the bottom plan to the top plan."},
                length(s.split, 0.0f, drawing::kMaxSplit, drawing::kSplitRefusal));
            break;
        case SettingsSection::View:
            row({"Focus current truck", "Dim other trucks and restrict selection to the truck you\u2019re working on."},
                [&] { on_off(view.focus_truck, p); });
            row({"Grid lines", "Show the ground grid to help judge distances and positions."},
                [&] { on_off(view.grid_lines, p); });
            row({"Complex models", "Show detailed case shapes. Turn off to see their full packing boxes."},
                [&] { on_off(view.complex_models, p); });
            row({"Wireframe mode", "Hide solid surfaces to inspect the outlines of your load."},
                [&] { on_off(view.wireframe, p); });
            row({"Case names on faces", "Draw case names directly on their surfaces in the 3D view."},
                [&] { on_off(view.case_names, p); });
            break;
    }
}

const SectionInfo& section_info(SettingsSection section) {
    for (const SectionInfo& info : kSections)
        if (info.section == section) return info;
    return kSections.front();
}

bool section_button(engine::GuiState& gui, const SectionInfo& info, bool current, const theme::Palette& p) {
    const std::string id(info.name);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(kSectionButtonWidth, kSectionButtonHeight));
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();
    const ImVec2 max(min.x + kSectionButtonWidth, min.y + kSectionButtonHeight);
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (current) {
        list->AddRectFilled(min, max, colour(p.selection_fill), p.inactive.rounding);
        list->AddRect(min, max, colour(p.selection_stroke.colour), p.inactive.rounding, 0, p.selection_stroke.width);
    } else if (hovered || held) {
        const theme::WidgetVisuals& v = held ? p.active : p.hovered;
        list->AddRectFilled(min, max, colour(v.weak_fill), v.rounding);
        list->AddRect(min, max, colour(v.background.colour), v.rounding, 0, v.background.width);
    }
    ImFont* font = gui.font(engine::TextStyle::Small);
    const float size = 14.0f;
    list->AddText(font, size, ImVec2(min.x + 12.0f, min.y + (kSectionButtonHeight - size) * 0.5f),
                  ImGui::GetColorU32(ImGuiCol_Text), info.name.data(), info.name.data() + info.name.size());
    return clicked;
}

void settings_sidebar(engine::GuiState& gui, float body_height, Settings& s, const theme::Palette& p) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, colour(p.faint_background));
    ImGui::BeginChild(
        "settings_sidebar", ImVec2(kSidebarWidth, body_height), false,
        ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    for (const SectionInfo& info : kSections) {
        if (section_button(gui, info, s.section == info.section, p)) s.section = info.section;
        space(4.0f);
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

void settings_page(engine::GuiState& gui, float width, float body_height, Settings& s, view::ViewSettings& view,
                   theme::Theme& theme, const libraries::Libraries& libs, const theme::Palette& p) {
    // One scroll area per section, so each keeps its own scroll position.
    const std::string id = "settings_page_" + std::to_string(static_cast<int>(s.section));
    // Scroll bars only where the page does not fit.
    ImGui::BeginChild(id.c_str(), ImVec2(width, body_height), false, ImGuiWindowFlags_HorizontalScrollbar);
    // Narrow pages scroll sideways rather than squeezing the rows. The rows
    // leave room for the vertical scroll bar even while it is hidden, so
    // the bar showing up never makes them wider than the page.
    const ImGuiWindow* area = ImGui::GetCurrentWindow();
    const float bar = area->ScrollbarY ? 0.0f : ImGui::GetStyle().ScrollbarSize;
    const float page = std::max(ImGui::GetContentRegionAvail().x - bar, kMinPageWidth);
    const float label_width = page - kControlWidth - kColumnGap;
    const SectionInfo& info = section_info(s.section);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);

    sized_text(gui.font(engine::TextStyle::Heading), 20.0f, info.name, text);
    space(4.0f);
    wrapped_text(info.description, colour(p.weak_text), page);
    space(16.0f);
    ImGui::Separator();
    space(16.0f);

    section_rows(gui, label_width, s, view, theme, libs, p);

    if (s.section == SettingsSection::NewFiles && default_library_missing(s, libs)) {
        wrapped_text("Your chosen library is unavailable. New files will use the first available library.",
                     colour(p.warning), page);
    } else if (s.section == SettingsSection::Export) {
        wrapped_text("You can change these options for each export. Oversized trucks use a smaller scale to fit.",
                     colour(p.weak_text), page);
    }
    ImGui::Dummy(ImVec2(page, 0.0f));
    ImGui::EndChild();
}

}  // namespace

std::string_view truck_preset_text(const case_::TruckSize& size) {
    if (auto index = case_::truck_preset_index(size)) return case_::kTruckPresets[*index].name;
    return "Custom truck";
}

std::string_view default_library_text(const Settings& settings) {
    return settings.library.empty() ? std::string_view("Last used") : std::string_view(settings.library);
}

bool default_library_missing(const Settings& settings, const libraries::Libraries& libs) {
    if (settings.library.empty()) return false;
    return std::none_of(libs.libraries.begin(), libs.libraries.end(),
                        [&](const libraries::CaseLibrary& l) { return l.name == settings.library; });
}

void settings_modal(engine::GuiState& gui, float width, float body_height, Settings& s, view::ViewSettings& view,
                    theme::Theme& theme, const libraries::Libraries& libs) {
    const theme::Palette& p = theme::palette(theme.dark);
    const ImGuiStyle& style = ImGui::GetStyle();

    // Header: the title on the left, "Done" at the right end of the row.
    const ImVec2 header = ImGui::GetCursorPos();
    const float row_height = ImGui::GetFrameHeight();
    const float title_size = 22.0f;
    ImGui::SetCursorPos(ImVec2(header.x, header.y + std::max(0.0f, (row_height - title_size) * 0.5f)));
    sized_text(gui.font(engine::TextStyle::Heading), title_size, "Settings", ImGui::GetColorU32(ImGuiCol_Text));
    const float done_width = ImGui::CalcTextSize("Done").x + style.FramePadding.x * 2.0f;
    ImGui::SetCursorPos(ImVec2(header.x + width - done_width, header.y));
    if (ImGui::Button("Done")) s.open = false;

    space(14.0f);
    ImGui::Separator();
    space(8.0f);

    settings_sidebar(gui, body_height, s, p);
    ImGui::SameLine(0.0f, kSidebarGap);
    settings_page(gui, width - kSidebarWidth - kSidebarGap, body_height, s, view, theme, libs, p);

    space(8.0f);
    ImGui::Separator();
    space(6.0f);

    if (s.error) {
        wrapped_text(*s.error, colour(p.error), width);
    } else {
        wrapped_text("Changes save automatically and apply across your projects.", colour(p.weak_text), width);
    }
}

}  // namespace settings
