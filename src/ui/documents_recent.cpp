// Recent projects: the twenty files last opened or saved, kept in the
// recent_projects table of the application database and in `Documents`, and
// the File > Open Recent submenu that lists them.
#include <sys/stat.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "document/documents.hpp"
#include "kit/name_clip.hpp"

namespace documents {

namespace {

constexpr const char* kRecordPrefix = "Project opened/saved, but recent projects could not be updated: ";

// opened_at grows strictly from row to row, so two recordings within one
// second still keep their order.
constexpr const char* kRecordStatement =
    "INSERT OR REPLACE INTO recent_projects(path,opened_at) VALUES (?, MAX(CAST(strftime('%s','now') AS INTEGER), "
    "COALESCE((SELECT MAX(opened_at)+1 FROM recent_projects),0)))";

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

document_store::Result<SQLite::Database> open_recent_db(const Documents& docs) {
    if (!docs.database_path) return document_store::Error{"Cannot locate application data directory"};
    const auto folder = docs.database_path->parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return document_store::Error{ec.message()};
    }
    try {
        SQLite::Database db(*docs.database_path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                            document_store::kBusyTimeoutMs);
        db.exec("CREATE TABLE IF NOT EXISTS recent_projects (path TEXT PRIMARY KEY, opened_at INTEGER NOT NULL);");
        return db;
    } catch (const std::exception& e) {
        return document_store::Error{e.what()};
    }
}

RecentResult load_recent_projects(const Documents& docs) {
    auto db = open_recent_db(docs);
    if (!db) return {{}, db.error()};
    RecentResult result;
    try {
        SQLite::Statement query(db.value(),
                                "SELECT path FROM recent_projects ORDER BY opened_at DESC, rowid DESC LIMIT 20");
        while (query.executeStep()) result.paths.emplace_back(query.getColumn(0).getString());
    } catch (const std::exception& e) {
        return {{}, std::string(e.what())};
    }
    return result;
}

void record_recent_project(Documents& docs, const std::filesystem::path& path) {
    auto fail = [&docs](const std::string& message) { docs.error = kRecordPrefix + message; };

    std::string why;
    const auto resolved = file_io::canonical_path(path, &why);
    if (!resolved) return fail(why);
    const std::string text = resolved->string();
    if (!utf8::valid(text)) return fail("This filename cannot be stored in recent projects");

    auto db = open_recent_db(docs);
    if (!db) return fail(db.error());
    try {
        db.value().exec("BEGIN DEFERRED");
        try {
            SQLite::Statement insert(db.value(), kRecordStatement);
            insert.bind(1, text);
            insert.exec();
            db.value().exec(
                "DELETE FROM recent_projects WHERE path NOT IN "
                "(SELECT path FROM recent_projects ORDER BY opened_at DESC LIMIT 20)");
            db.value().exec("COMMIT");
        } catch (...) {
            try {
                db.value().exec("ROLLBACK");
            } catch (const std::exception&) {
                // A failed COMMIT may have ended the transaction already.
            }
            throw;
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    auto list = load_recent_projects(docs);
    if (list.error) return fail(*list.error);
    docs.recent = std::move(list.paths);
}

void clear_recent_projects(Documents& docs) {
    auto db = open_recent_db(docs);
    if (!db) {
        docs.error = db.error();
        return;
    }
    try {
        db.value().exec("DELETE FROM recent_projects");
        docs.recent.clear();
    } catch (const std::exception& e) {
        docs.error = e.what();
    }
}

void open_recent_menu(Documents& docs, const case_::CaseScene& scene) {
    if (docs.recent.empty()) {
        ImGui::TextDisabled("No recent projects");
    } else {
        for (std::size_t i = 0; i < docs.recent.size(); ++i) {
            const std::filesystem::path& path = docs.recent[i];
            // Half the window leaves the submenu room beside its parent menu.
            const std::string text = shown_path(display_text(path), unavailable(path) ? " (unavailable)" : "",
                                                ImGui::GetMainViewport()->Size.x * 0.5f);
            ImGui::PushID(static_cast<int>(i));
            if (text_menu_entry(text)) request_action(docs, scene, OpenPath{path});
            ImGui::PopID();
        }
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
    ImGui::Separator();
    ImGui::PopStyleVar();
    if (ImGui::MenuItem("Clear Recent Projects", nullptr, false, !docs.recent.empty())) clear_recent_projects(docs);
}

}  // namespace documents
