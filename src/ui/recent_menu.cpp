// The File > Open Recent submenu: the recent projects, newest first, each
// shown whole where it fits and cut in its middle where it does not; and
// whether the recent projects may be read and written at all.
#include "ui/recent_menu.hpp"

#include <sys/stat.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "base/name_clip.hpp"
#include "base/utf8.hpp"

namespace ui {

namespace {

// A menu entry showing `text` exactly (a label passed to the toolkit would
// lose everything from a "##" in a file name on), hit and highlighted across
// the menu's width like the toolkit's own entries.
bool text_menu_entry(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(begin, end, false);
    const ImGuiSelectableFlags flags = ImGuiSelectableFlags_SelectOnRelease | ImGuiSelectableFlags_SetNavIdOnHover |
                                       ImGuiSelectableFlags_SpanAvailWidth;
    const bool clicked = ImGui::Selectable("##recent_entry", false, flags, ImVec2(size.x, 0.0f));
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), begin, end);
    return clicked;
}

// The byte where the character ending at `end` starts.
std::size_t character_start(const std::string& text, std::size_t end) {
    std::size_t at = end;
    while (at > 0 && (static_cast<unsigned char>(text[--at]) & 0xC0) == 0x80) {
    }
    return at;
}

// A path as the menu shows it: whole when it is of a readable length, else
// its beginning and its end (the file's name) with an ellipsis between, so
// a huge stored path neither slows the menu nor draws across the window.
// A path still wider than `room` points with `suffix` after it gives up
// letters of its beginning, then of its end's start, so the file's name
// stays in sight inside the menu.
std::string shown_path(const std::string& text, const std::string& suffix, float room) {
    constexpr std::size_t kHead = 40;
    constexpr std::size_t kTail = 80;
    constexpr std::size_t kFewestHead = 16;
    constexpr std::size_t kFewestTail = 12;
    if (name_clip::shown(text, kHead + kTail) == text) return text + suffix;
    std::size_t start = text.size();
    for (std::size_t characters = 0; start > 0 && characters < kTail;) {
        --start;
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++characters;
    }
    std::string head(name_clip::editable(text, kHead));
    std::string tail = text.substr(start);
    std::size_t head_characters = kHead, tail_characters = kTail;
    auto joined = [&] { return head + "\u2026" + tail + suffix; };
    std::string out = joined();
    while (ImGui::CalcTextSize(out.c_str(), out.c_str() + out.size()).x > room) {
        if (head_characters > kFewestHead) {
            head.resize(character_start(head, head.size()));
            --head_characters;
        } else if (tail_characters > kFewestTail) {
            std::size_t next = 1;
            while (next < tail.size() && (static_cast<unsigned char>(tail[next]) & 0xC0) == 0x80) ++next;
            tail.erase(0, next);
            --tail_characters;
        } else {
            break;
        }
        out = joined();
    }
    return out;
}

bool unavailable(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0;
}

}  // namespace

void open_recent_menu(documents::Documents& docs, const case_::CaseScene& scene) {
    if (docs.recent.empty()) {
        ImGui::TextDisabled("No recent projects");
    } else {
        for (std::size_t i = 0; i < docs.recent.size(); ++i) {
            const std::filesystem::path& path = docs.recent[i];
            // Half the window leaves the submenu room beside its parent menu.
            const std::string text =
                shown_path(documents::display_text(path), unavailable(path) ? " (unavailable)" : "",
                           ImGui::GetMainViewport()->Size.x * 0.5f);
            ImGui::PushID(static_cast<int>(i));
            if (text_menu_entry(text)) documents::request_action(docs, scene, documents::OpenPath{path});
            ImGui::PopID();
        }
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
    ImGui::Separator();
    ImGui::PopStyleVar();
    // A refused application database is not written to, so there is nothing to clear it with.
    if (ImGui::MenuItem("Clear Recent Projects", nullptr, false, !docs.recent.empty() && !docs.database_refused))
        documents::clear_recent_projects(docs);
}

void follow_application_database(documents::Documents& docs, const libraries::Libraries& libs) {
    // The libraries' start-up is the one that checks the whole file.
    if (libs.damaged && libs.error) documents::give_up_recent_projects(docs, *libs.error);
    // A file it refused for another reason it also promised to leave as it
    // was; only a lock of another program's may lift later in the run.
    docs.database_refused = !libs.database_available && !libs.retry_load && !libs.database_path.empty();
    // An accepted file gets the recent projects' table at once, as a start
    // that found it missing always made it; at start, or after a retry.
    if (libs.database_available) documents::make_recent_table(docs);
}

}  // namespace ui
