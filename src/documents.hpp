// Project documents as the user handles them: the document actions, the
// unsaved-changes test, the window title and the recent projects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "case_.hpp"
#include "engine/input.hpp"
#include "engine/world.hpp"

namespace documents {

struct New {};
struct Open {};
struct OpenPath {
    std::filesystem::path path;
};
struct Save {};
struct SaveAs {};
struct Close {};
struct Quit {};
using DocumentAction = std::variant<New, Open, OpenPath, Save, SaveAs, Close, Quit>;

struct Documents {
    std::vector<case_::PackRecord> saved;  // the pack list as last loaded or saved
    std::optional<std::filesystem::path> current_file;
    std::optional<std::filesystem::path> database_path;
    std::vector<std::filesystem::path> recent;
    std::optional<std::string> error;
    std::optional<DocumentAction> pending;
    std::optional<DocumentAction> waiting;     // waits for the "Save changes?" answer
    std::optional<DocumentAction> after_save;
    std::uint64_t load_counter = 0;
    std::uint64_t save_counter = 0;
    bool close_requested = false;
};

// Whether the live document differs from the one last loaded or saved.
bool is_modified(const Documents& docs, const case_::CaseScene& scene);
// The one rule by which document actions are queued.
void request_action(Documents& docs, const case_::CaseScene& scene, DocumentAction action);
// The main window's title for the current document.
std::string window_title(const Documents& docs, const case_::CaseScene& scene);

struct RecentResult {
    std::vector<std::filesystem::path> paths;
    std::optional<std::string> error;
};
RecentResult load_recent_projects(const Documents& docs);

// Last-stage system: records a close request, runs the pending action and
// sets the window title.
struct ProcessLocal {
    engine::MessageReader<engine::WindowCloseRequested> close_reader;
};
void process(engine::World& world, ProcessLocal& local);

}  // namespace documents
