// The case library editor: a modal window over a draft copy of one library,
// with its name, the Cases tab (the library table and "Add case"), the
// Prefabs tab, the error line and Save / Cancel; the checks a draft passes
// before it is stored; and the "Remove prefab?" confirmation's outcome.
//
// Nothing the editor shows touches the library list or the database until
// Save has checked a copy of the draft and the save succeeded; a failed
// write puts the list and the current library back as they were.
#include <algorithm>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <set>
#include <unordered_set>

#include <locale.h>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "engine/gui_widgets.hpp"
#include "kit/theme.hpp"
#include "kit/units_ui.hpp"
#include "kit/widgets.hpp"
#include "library/libraries.hpp"
#include "library/prefab_editor.hpp"

namespace libraries {

namespace {

constexpr const char* kEditorId = "case_library_editor";
constexpr const char* kConfirmationId = "delete_prefab_confirmation";

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The C library's Unicode case tables, whatever locale the process runs in.
locale_t unicode_locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

std::string row_message(std::size_t row, const char* rule) { return "Row " + std::to_string(row) + rule; }

// `text` trimmed as text::trim_name trims it; a text with nothing to trim,
// as nearly every row of a large library, is left where it is.
void trim_in_place(std::string& text) {
    const std::string_view kept = text::trim_name(text);
    if (kept.size() != text.size()) text = std::string(kept);
}

void error_line(const std::string& text, bool dark) {
    const theme::Rgb& e = theme::palette(dark).error;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(e.r / 255.0f, e.g / 255.0f, e.b / 255.0f, 1.0f));
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// A size cell's refusal of a typed text that is no number, shown in the
// error line while the editor stays open, until Save says how it went. It
// lasts no longer: the libraries' own error outlives the editor.
struct SizeRefusal {
    std::string text;
    std::uint64_t pass = 0;  // the last pass that showed it
};
constexpr engine::UiId kSizeRefusalId = engine::ui_id("library_size_refusal");

// The refusal to show in this pass, if the editor showed it in the last.
const std::string* size_refusal(engine::GuiState& gui) {
    SizeRefusal* refusal = gui.memory.get<SizeRefusal>(kSizeRefusalId);
    if (refusal == nullptr) return nullptr;
    if (refusal->pass + 1 < gui.pass) {
        gui.memory.remove<SizeRefusal>(kSizeRefusalId);
        return nullptr;
    }
    refusal->pass = gui.pass;
    return &refusal->text;
}

// A separator with 6 points of space above and below.
void spaced_separator() {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    ImGui::Separator();
    ImGui::PopStyleVar();
}

// The scroll area of the library table: as high as the table with as many
// rows as its body shows at most, and the sideways scroll bar under it,
// whatever the number of rows, so "Add case" keeps its place.
float cases_scroll_height(float body_height) {
    return library_table_height(std::numeric_limits<std::size_t>::max() / 2, body_height) +
           ImGui::GetStyle().ScrollbarSize;
}

// The height of the Cases tab, the scroll area and "Add case" under it: the
// height both tabs take.
float tab_body_height(float body_height) {
    const float cases = cases_scroll_height(body_height) + ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeight();
    return std::max(cases, body_height);
}

// Returns the reason a size cell refused a typed text, if one did.
std::optional<std::string> cases_tab(CaseLibrary& draft, float body_height, bool imperial) {
    std::optional<std::size_t> pending_removal;
    const float height = cases_scroll_height(body_height);
    ImGui::BeginChild("cases_scroll", ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar);
    std::optional<std::string> refusal = library_table(draft.cases, body_height, pending_removal, imperial);
    ImGui::EndChild();
    // Every row painted in this frame edited the record it showed; only now
    // does the removed one leave.
    if (pending_removal && *pending_removal < draft.cases.size())
        draft.cases.erase(draft.cases.begin() + static_cast<std::ptrdiff_t>(*pending_removal));
    if (ImGui::Button("Add case")) draft.cases.push_back(new_library_row());
    return refusal;
}

// The list of the draft's prefabs on the left and, on the right, the panel
// of the selected one.
void prefabs_tab(Libraries& libs, engine::GuiState& gui, float body_height, bool removal_pending, bool dark) {
    CaseLibrary& draft = *libs.draft;
    libs.selected_prefab = draft.prefabs.empty() ? 0 : std::min(libs.selected_prefab, draft.prefabs.size() - 1);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float available = ImGui::GetContentRegionAvail().x;
    const float list_width = (available - spacing) * 0.2f;
    ImGui::BeginChild("prefab_list", ImVec2(list_width, body_height), false);
    if (draft.prefabs.empty()) {
        ImGui::TextDisabled("No prefabs yet");
    }
    for (std::size_t i = 0; i < draft.prefabs.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        prefab_editor::prefab_list_row(spacing, draft.prefabs[i].name, libs.selected_prefab,
                                       libs.pending_prefab_removal, i);
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::SameLine(0.0f, spacing);
    prefab_editor::PreviewView view{libs.preview_yaw, libs.preview_pitch, libs.preview_auto_turn, removal_pending};
    prefab_editor::prefab_editor_panel(gui, available, list_width, spacing, body_height, draft.prefabs,
                                       libs.selected_prefab, view, theme::palette(dark));
}

void close_editor(Libraries& libs) {
    libs.draft.reset();
    libs.editing.reset();
    libs.confirm_discard = false;
}

}  // namespace

bool draft_changed(const Libraries& libs) {
    if (!libs.draft) return false;
    if (libs.editing && *libs.editing < libs.libraries.size()) return *libs.draft != libs.libraries[*libs.editing];
    return *libs.draft != CaseLibrary{};
}

std::string unicode_lower(std::string_view text) {
    // Plain ASCII, nearly every name, lowers the same without the tables.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    out.reserve(text.size());
    const locale_t locale = unicode_locale();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = utf8::decode(text, i);
        if (!c) {
            out += text[i++];
            continue;
        }
        char32_t lower = *c;
        if (locale != static_cast<locale_t>(nullptr)) {
            lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(*c), locale));
        } else if (*c >= 'A' && *c <= 'Z') {
            lower = *c - 'A' + 'a';
        }
        append_utf8(out, lower);
    }
    return out;
}

case_::CaseRecord new_library_row() {
    case_::CaseRecord c = case_::default_case_record();
    c.preset_name = std::string();
    c.category = "Uncategorised";
    c.model = 0;
    c.width = 0.6f;
    c.depth = 1.22f;
    c.height = 0.9f;
    c.colour = case_::CaseColour::Blue;
    c.tipped = c.start_tipped = c.casters = true;
    c.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    c.position = glm::vec3(0.0f);
    c.group.reset();
    c.selected = false;
    return c;
}

void open_library_editor(Libraries& libs, CaseLibrary draft, std::optional<std::size_t> editing) {
    reset_editor_state(libs);
    libs.draft = std::move(draft);
    libs.editing = editing;
}

DraftCheck validate_library_draft(const CaseLibrary& draft, const std::vector<CaseLibrary>& libraries,
                                  std::optional<std::size_t> editing) {
    DraftCheck check;
    CaseLibrary& out = check.cleaned;
    out = draft;

    out.name = std::string(text::trim_name(draft.name));
    if (out.name.empty()) {
        check.error = "Enter a library name.";
        return check;
    }
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (editing && *editing == i) continue;
        if (text::equal_ignoring_ascii_case(libraries[i].name, out.name)) {
            check.error = "A library with this name already exists.";
            return check;
        }
    }

    std::set<std::string> prefab_names;
    for (Prefab& prefab : out.prefabs) {
        prefab.name = std::string(text::trim_name(prefab.name));
        prefab.description = std::string(text::trim_name(prefab.description));
        if (prefab.name.empty() || !prefab_names.insert(unicode_lower(prefab.name)).second) {
            check.error = "Each prefab needs a unique, non-empty name.";
            return check;
        }
        if (prefab.cases.empty()) {
            check.error = "A prefab must contain cases.";
            return check;
        }
    }

    std::unordered_set<std::string> case_names;
    case_names.reserve(out.cases.size());
    for (std::size_t i = 0; i < out.cases.size(); ++i) {
        case_::CaseRecord& c = out.cases[i];
        const std::size_t row = i + 1;
        std::string& name = c.preset_name ? *c.preset_name : c.preset_name.emplace();
        trim_in_place(name);
        if (name.empty() || !case_names.insert(unicode_lower(name)).second) {
            check.error = row_message(row, " needs a unique, non-empty case name.");
            return check;
        }
        const bool finite = std::isfinite(c.width) && std::isfinite(c.depth) && std::isfinite(c.height);
        if (!finite || std::min({c.width, c.depth, c.height}) <= 0.0f) {
            check.error = row_message(row, kRowSizeRule);
            return check;
        }
        trim_in_place(c.category);
        if (c.category.empty()) c.category = "Uncategorised";
        c.tipped = c.start_tipped;
        c.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    return check;
}

bool save_library_draft(Libraries& libs) {
    if (!libs.draft) return false;
    DraftCheck check = validate_library_draft(*libs.draft, libs.libraries, libs.editing);
    if (check.error) {
        libs.error = std::move(check.error);
        return false;
    }
    // What a failed write puts back: the one library the cleaned copy took
    // the place of (a failed save leaves the rest of the list as it was).
    const std::size_t backup_current = libs.current;
    const bool replacing = libs.editing && *libs.editing < libs.libraries.size();
    if (replacing) {
        std::swap(libs.libraries.edit()[*libs.editing], check.cleaned);
        libs.current = *libs.editing;
        const std::string& renamed = libs.libraries[*libs.editing].name;
        if (renamed != check.cleaned.name) libs.renaming = {check.cleaned.name, renamed};
    } else {
        libs.libraries.push_back(std::move(check.cleaned));
        libs.current = libs.libraries.size() - 1;
    }
    auto failure = save_libraries(libs);
    libs.renaming.reset();
    if (failure) {
        if (replacing) {
            std::swap(libs.libraries.edit()[*libs.editing], check.cleaned);
        } else {
            libs.libraries.edit().pop_back();
        }
        libs.current = backup_current;
        libs.error = std::move(failure);
        return false;
    }
    libs.draft.reset();
    libs.editing.reset();
    libs.error.reset();
    return true;
}

void finish_prefab_removal(Libraries& libs, bool remove) {
    const std::optional<std::size_t> pending = libs.pending_prefab_removal;
    libs.pending_prefab_removal.reset();
    if (!remove || !pending || !libs.draft || *pending >= libs.draft->prefabs.size()) return;
    auto& prefabs = libs.draft->prefabs;
    prefabs.erase(prefabs.begin() + static_cast<std::ptrdiff_t>(*pending));
    if (libs.selected_prefab > *pending) libs.selected_prefab -= 1;
    libs.selected_prefab = prefabs.empty() ? 0 : std::min(libs.selected_prefab, prefabs.size() - 1);
}

bool case_library_editor_window(Libraries& libs, engine::GuiState& gui, bool dark) {
    if (!libs.draft) return false;
    const bool removal_pending = libs.pending_prefab_removal.has_value();
    const bool asking = libs.confirm_discard && !removal_pending;
    engine::ModalDesc desc = widgets::modal_for_id(gui, kEditorId);
    desc.width = std::clamp(gui.screen.width() - 48.0f, 280.0f, 1600.0f);
    desc.covered = removal_pending || asking;  // the confirmation above takes the clicks
    const float body_height = std::clamp(gui.screen.height() - 250.0f, 160.0f, 700.0f);
    // Escape in a text field ends that edit, as it does in any field; it
    // does not throw away the whole draft.
    desc.fields_take_escape = true;
    // Enter saves, as "Save library" does.
    const bool enter = !removal_pending && !asking && widgets::consume_enter(gui);

    bool save = false;
    bool cancel = false;
    const engine::ModalResponse response = engine::show_modal(gui, desc, [&] {
        CaseLibrary& draft = *libs.draft;
        widgets::modal_heading(gui, "Case library");
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Library name");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-FLT_MIN);
        widgets::name_input("##library_name", draft.name);

        const auto tab_label = [&](const char* label, LibraryEditorTab tab) {
            if (ImGui::Selectable(label, libs.editor_tab == tab, 0, ImGui::CalcTextSize(label))) libs.editor_tab = tab;
        };
        tab_label("Cases", LibraryEditorTab::Cases);
        ImGui::SameLine();
        tab_label("Prefabs", LibraryEditorTab::Prefabs);
        spaced_separator();

        // Both tabs take the height of the Cases tab with a full table, and
        // the error line has room of one line even when there is none, so
        // the window keeps its size and place while it is open.
        ImGui::BeginDisabled(removal_pending);
        ImGui::BeginGroup();
        if (libs.editor_tab == LibraryEditorTab::Cases) {
            if (auto refusal = cases_tab(draft, body_height, units::imperial_flag(gui)))
                gui.memory.insert(kSizeRefusalId, SizeRefusal{std::move(*refusal), gui.pass});
        } else {
            prefabs_tab(libs, gui, body_height, removal_pending, dark);
        }
        ImGui::EndGroup();
        ImGui::EndDisabled();
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        const float rest = tab_body_height(body_height) - ImGui::GetItemRectSize().y - spacing;
        if (rest > 0.0f) ImGui::Dummy(ImVec2(0.0f, rest));

        if (const std::string* refusal = size_refusal(gui)) {
            error_line(*refusal, dark);
        } else if (libs.error) {
            error_line(*libs.error, dark);
        } else {
            ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight()));
        }
        spaced_separator();
        ImGui::BeginDisabled(removal_pending);
        save = ImGui::Button("Save library");
        ImGui::SameLine();
        cancel = ImGui::Button("Cancel");
        ImGui::EndDisabled();
    });

    // The confirmation sits above the editor; the editor's own Escape then
    // belongs to it.
    if (libs.pending_prefab_removal) {
        if (!libs.draft || *libs.pending_prefab_removal >= libs.draft->prefabs.size()) {
            libs.pending_prefab_removal.reset();
        } else {
            const Prefab& prefab = libs.draft->prefabs[*libs.pending_prefab_removal];
            bool remove = false;
            bool keep = false;
            engine::ModalDesc confirmation_desc = widgets::modal_for_id(gui, kConfirmationId);
            confirmation_desc.width = prefab_editor::kConfirmationWidth;
            const engine::ModalResponse confirmation = engine::show_modal(
                gui, confirmation_desc, [&] { prefab_editor::remove_prefab_confirmation(gui, prefab, remove, keep); });
            if (remove) {
                finish_prefab_removal(libs, true);
            } else if (keep || confirmation.should_close || (removal_pending && response.should_close)) {
                finish_prefab_removal(libs, false);
            }
        }
    }

    if (asking) {
        // The editor's Escape, taken before the question saw it, is the question's.
        const widgets::DiscardAnswer answer =
            widgets::discard_changes_modal_host(gui, "The changes to this case library are not saved.");
        if (answer.discard) {
            close_editor(libs);
        } else if (answer.keep || response.should_close) {
            libs.confirm_discard = false;
        }
        return true;
    }
    if (!removal_pending) {
        if (save || enter) {
            gui.memory.remove<SizeRefusal>(kSizeRefusalId);
            save_library_draft(libs);
        } else if (cancel) {
            close_editor(libs);
        } else if (response.should_close) {
            // Escape or a click beside the editor asks first when Save
            // would store something; an unchanged draft closes at once.
            if (draft_changed(libs)) {
                libs.confirm_discard = true;
            } else {
                close_editor(libs);
            }
        }
    }
    return true;
}

}  // namespace libraries
