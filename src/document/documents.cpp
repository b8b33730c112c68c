// Document actions. Menus, keys, the recent list, the prompt and the close
// button only queue an action; `process` carries it out at the end of the
// frame on the main thread, where the native dialogs may block.
//
// The live document is replaced only by a New, Close Project or Open that
// succeeded, and a project file is only ever written whole: in place inside
// one transaction, or, under a new name, into a temporary file beside the
// target that takes the target's name once it is complete.
#include "document/documents.hpp"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "document/packs.hpp"
#include "engine/app.hpp"
#include "engine/render.hpp"

namespace documents {

namespace {

// Whether `content` equals the live pack of `scene` with its selection
// cleared, without copying the scene.
bool same_as_live(const case_::PackContent& content, const case_::CaseScene& scene) {
    auto same_cases = [](const std::vector<case_::CaseRecord>& stored, const std::vector<case_::CaseRecord>& live) {
        if (stored.size() != live.size()) return false;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (stored[i].selected == live[i].selected) {
                if (!(stored[i] == live[i])) return false;
            } else {
                case_::CaseRecord a = stored[i];
                case_::CaseRecord b = live[i];
                a.selected = b.selected = false;
                if (!(a == b)) return false;
            }
        }
        return true;
    };
    return content.trucks == scene.truck_set.trucks && content.bars == scene.bars &&
           same_cases(content.placed, scene.placed) && same_cases(content.waiting, scene.waiting);
}

// How an action ended. Only a failure carries a message for the user.
struct Outcome {
    enum Kind { Done, Cancelled, Failed } kind = Done;
    std::string error;
    bool offer_save_as = false;  // Save As elsewhere is the way on
};
Outcome done() { return {}; }
Outcome cancelled() { return {Outcome::Cancelled, {}}; }
Outcome failed(std::string message) { return {Outcome::Failed, std::move(message)}; }

// Whether writing to `path` is refused (permissions, a read-only file
// system); a path that is missing is no such refusal.
bool write_refused(const std::filesystem::path& path) {
    if (::access(path.c_str(), W_OK) == 0) return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// A failed save in words: which file, what happened, that the file on disk
// is as it was (a save in place is one transaction; a save under a new name
// writes a temporary file that replaces the target only once complete), and
// the way on.
Outcome save_failed(const std::filesystem::path& target, bool in_place, bool existed, const std::string& reason) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string text = "Cannot save " + display_text(target) + ".\n" + reason + "\n\n";
    text += existed ? "The file on disk is as it was before this save" : "No file was written under that name";
    text += "; the project stays open here with all its changes.";
    Outcome out = failed(std::move(text));
    const bool folder_refused = write_refused(folder);
    const bool disk_full = reason.find(document_store::kDiskFullWords) != std::string::npos ||
                           reason.find(std::strerror(ENOSPC)) != std::string::npos;
    if (folder_refused || (in_place && write_refused(target))) {
        // A save in place needs its folder too: SQLite writes its journal there.
        const std::string what = folder_refused ? "Its folder " + display_text(folder) : "The file";
        out.error +=
            "\n" + what + " cannot be written: choose \u201cSave As\u2026\u201d to save the project somewhere else.";
        out.offer_save_as = true;
    } else if (disk_full) {
        out.error +=
            "\nFree some space on that disk and save again, or choose \u201cSave As\u2026\u201d to save the project on "
            "another disk.";
        out.offer_save_as = true;
    }
    return out;
}

struct Context {
    engine::World& world;
    Documents& docs;
    case_::CaseScene& scene;
    const NewDocumentDefaults& defaults;

    engine::DialogProvider* dialogs() const {
        auto* services = world.try_resource<engine::Services>();
        return services ? services->dialogs.get() : nullptr;
    }
};

// Anything at all at `path`, a dangling link included.
bool something_exists(const std::filesystem::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The open project's file is gone when nothing is at its path, or a folder
// took its place: neither can be saved into.
bool project_file_gone(const std::filesystem::path& path) {
    struct stat st;
    if (!something_exists(path)) return true;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The chosen name with the extension "pack"; another extension is dropped.
std::filesystem::path with_project_extension(std::filesystem::path path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ext != ".pack") path.replace_extension(".pack");
    return path;
}

// Writes `packs` as a new file under `target`: into a temporary file beside
// it (a new name, locked while it is written), which then takes the target's
// name; a link at `target` stays and the file it leads to is replaced. On
// failure the temporary file is gone and whatever was at `target` is as it
// was.
document_store::MaybeError write_new_file(const std::filesystem::path& target,
                                          const std::vector<case_::PackRecord>& packs) {
    if (auto invalid = document_store::validate_project(packs)) return invalid;
    // A copy that crashed while saving under this name left its temporary
    // file (as big as the project) and journal; they go now.
    std::string failure;
    const auto replacement = file_io::begin_replacement(target, failure);
    if (!replacement) return failure;

    document_store::MaybeError error;
    {
        auto db = document_store::open_document(replacement->temporary);
        error = db ? document_store::write_document(db.value(), packs, true) : db.error();
    }  // the connection is closed here, before the rename
    if (!error && ::rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0)
        error = "Cannot replace " + display_text(replacement->target) + ": " + std::strerror(errno);
    if (error) ::unlink(replacement->temporary.c_str());
    // Only now, with the connection closed: closing a descriptor of a file
    // drops every lock this process holds on it, SQLite's own included.
    ::close(replacement->fd);
    return error;
}

Outcome new_document(Context& c) {
    case_::CaseScene fresh = case_::default_scene();
    if (c.defaults.truck && !fresh.truck_set.trucks.empty()) {
        case_::TruckRecord& first = fresh.truck_set.trucks.front();
        first.width = c.defaults.truck->width;
        first.length = c.defaults.truck->length;
        first.height = c.defaults.truck->height;
    }
    // The conversion's frame request stays, so the camera frames the new truck.
    load_into_scene(c.docs, packs::all_packs(fresh), std::nullopt, c.scene);
    return done();
}

Outcome open_project(Context& c, const std::optional<std::filesystem::path>& given) {
    std::filesystem::path path;
    if (given) {
        path = *given;
    } else {
        auto* dialogs = c.dialogs();
        // The chooser starts where the current project lies.
        std::optional<std::filesystem::path> folder;
        if (c.docs.current_file) folder = c.docs.current_file->parent_path();
        auto chosen = dialogs ? dialogs->open_file("", kProjectFilter, folder) : std::nullopt;
        if (!chosen) return cancelled();
        path = *chosen;
    }
    // No file may end the program: running out of memory while reading or
    // converting it fails this open, and the open document stays as it was.
    try {
        auto packs = document_store::read_project(path);
        if (!packs) return failed(display_text(path) + "\n" + packs.error());

        auto canonical = file_io::canonical_path(path);
        // Taken after the read: a migration has just rewritten the file.
        auto stamp = document_store::file_stamp(path);
        load_into_scene(c.docs, std::move(packs.value()), canonical ? *canonical : path, c.scene);
        c.docs.current_stamp = stamp;
    } catch (const std::bad_alloc&) {
        return failed(display_text(path) + "\n" + document_store::kTooLarge);
    }
    c.scene.truck_set.frame_request.reset();
    record_recent_project(c.docs, path);
    return done();
}

Outcome save_project(Context& c, bool save_as, const std::string& dialog_title = "") {
    auto packs = packs::all_packs(c.scene);
    if (!save_as && c.docs.current_file) {
        const std::filesystem::path file = *c.docs.current_file;
        // Deleted, moved away or replaced by a folder: there is nothing to
        // save into, and a new file there would not be the one the user
        // meant. Ask where instead.
        const std::string gone = std::string(kNoLongerThere) + " Save it as\u2026";
        if (project_file_gone(file)) return save_project(c, true, gone);
        std::optional<document_store::FileStamp> expected = c.docs.current_stamp;
        for (;;) {
            auto saved = document_store::save_document_unless_changed(file, packs, expected);
            if ((saved.error || saved.changed) && project_file_gone(file)) return save_project(c, true, gone);
            if (saved.changed) {
                // Another program (or another copy of this one) saved it since
                // this program last read or wrote it; replacing would silently
                // drop that work. Ask, and offer another name instead.
                auto* dialogs = c.dialogs();
                if (!dialogs) return cancelled();
                const std::string question = std::string(kChangedElsewhere) + "\n\nReplace " + display_text(file) +
                                             " with this version? Choose No to save it under another name.";
                if (!dialogs->yes_no("Replace project?", question)) return save_project(c, true);
                // Replace what was found when asking; a later change asks again.
                expected = saved.stamp;
                if (!expected) return save_project(c, true, gone);
                continue;
            }
            if (saved.error) return save_failed(file, true, true, *saved.error);
            c.docs.saved = std::move(packs);
            c.docs.current_stamp = saved.stamp;
            record_recent_project(c.docs, file);
            return done();
        }
    }

    auto* dialogs = c.dialogs();
    if (!dialogs) return cancelled();
    const std::string proposed = c.docs.current_file ? c.docs.current_file->filename().string() : "Untitled.pack";
    std::optional<std::filesystem::path> folder;
    if (c.docs.current_file) folder = c.docs.current_file->parent_path();
    auto chosen = dialogs->save_file(dialog_title, kProjectFilter, proposed, folder);
    if (!chosen) return cancelled();

    const std::filesystem::path target = with_project_extension(*chosen);
    const bool existed = something_exists(target);
    if (existed && !dialogs->yes_no("Replace project?", "Replace " + display_text(target) + "?")) {
        return cancelled();
    }

    bool own_file = false;
    if (c.docs.current_file) {
        auto current = file_io::canonical_path(*c.docs.current_file);
        auto chosen_canonical = file_io::canonical_path(target);
        own_file = current && chosen_canonical && *current == *chosen_canonical;
    }
    const auto error = own_file ? document_store::save_document(target, packs) : write_new_file(target, packs);
    if (error) return save_failed(target, own_file, existed, *error);

    auto canonical = file_io::canonical_path(target);
    c.docs.current_file = canonical ? *canonical : target;
    c.docs.current_stamp = document_store::file_stamp(*c.docs.current_file);
    c.docs.saved = std::move(packs);
    record_recent_project(c.docs, target);
    return done();
}

Outcome run(Context& c, const DocumentAction& action) {
    struct Visitor {
        Context& c;
        Outcome operator()(const New&) const { return new_document(c); }
        Outcome operator()(const Close&) const { return new_document(c); }
        Outcome operator()(const Open&) const { return open_project(c, std::nullopt); }
        Outcome operator()(const OpenPath& a) const { return open_project(c, a.path); }
        Outcome operator()(const Save&) const { return save_project(c, false); }
        Outcome operator()(const SaveAs&) const { return save_project(c, true); }
        Outcome operator()(const Quit&) const {
            c.world.send(engine::AppExit{0});
            return done();
        }
    };
    return std::visit(Visitor{c}, action);
}

}  // namespace

std::string display_text(const std::filesystem::path& path) { return utf8::lossy(path.native()); }

bool document_is_modified(const std::vector<case_::PackRecord>& saved, const case_::CaseScene& scene) {
    // The same test as comparing packs::all_packs(scene) with `saved`.
    if (scene.packs.empty()) {
        return saved.size() != 1 || saved[0].name != packs::kImplicitPackName || !same_as_live(saved[0].content, scene);
    }
    if (scene.active_pack >= scene.packs.size()) return packs::all_packs(scene) != saved;
    if (saved.size() != scene.packs.size()) return true;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i].name != scene.packs[i].name) return true;
        const bool same =
            i == scene.active_pack ? same_as_live(saved[i].content, scene) : saved[i].content == scene.packs[i].content;
        if (!same) return true;
    }
    return false;
}

void request_action(Documents& docs, const case_::CaseScene& scene, DocumentAction action) {
    if (docs.pending || docs.waiting) return;
    const bool saves = std::holds_alternative<Save>(action) || std::holds_alternative<SaveAs>(action);
    if (!saves && document_is_modified(docs.saved, scene)) {
        docs.waiting = std::move(action);
    } else {
        docs.pending = std::move(action);
    }
}

void load_into_scene(Documents& docs, std::vector<case_::PackRecord> packs, std::optional<std::filesystem::path> path,
                     case_::CaseScene& scene) {
    // Everything is built before the live document changes, so running out
    // of memory half-way leaves it whole.
    case_::CaseScene fresh = document_store::snapshot_to_scene(packs.front().content);
    fresh.packs = packs;
    fresh.active_pack = 0;
    fresh.pack_mode = false;
    scene = std::move(fresh);
    docs.saved = std::move(packs);
    docs.current_file = std::move(path);
    docs.current_stamp.reset();
    ++docs.load_counter;
}

std::string document_name(const Documents& docs) {
    return docs.current_file ? display_text(docs.current_file->filename()) : "Untitled";
}

std::optional<std::filesystem::path> project_folder(const Documents& docs) {
    if (!docs.current_file) return std::nullopt;
    return docs.current_file->parent_path();
}

std::string window_title(const Documents& docs, const case_::CaseScene& scene) {
    std::string title = document_name(docs);
    if (document_is_modified(docs.saved, scene)) title += " *";
    return title + " \u2014 Haulvane";
}

Replaced process(engine::World& world, ProcessLocal& local, const NewDocumentDefaults& defaults) {
    auto& docs = world.resource<Documents>();
    auto& scene = world.resource<case_::CaseScene>();
    if (local.close_reader.any(world.messages<engine::WindowCloseRequested>())) docs.close_requested = true;

    Replaced replaced = Replaced::Nothing;
    if (docs.pending) {
        const DocumentAction action = std::move(*docs.pending);
        docs.pending.reset();
        Context context{world, docs, scene, defaults};
        const Outcome outcome = run(context, action);
        if (outcome.kind == Outcome::Done) {
            if (std::holds_alternative<New>(action) || std::holds_alternative<Close>(action)) {
                replaced = Replaced::NewDocument;
            } else if (std::holds_alternative<Open>(action) || std::holds_alternative<OpenPath>(action)) {
                replaced = Replaced::OpenedProject;
            }
        }
        if (std::holds_alternative<Save>(action) || std::holds_alternative<SaveAs>(action)) {
            // What waited for this save runs only once the save is done.
            if (outcome.kind == Outcome::Done) {
                ++docs.save_counter;
                if (docs.after_save) docs.pending = std::exchange(docs.after_save, std::nullopt);
            } else {
                docs.after_save.reset();
            }
        }
        if (outcome.kind == Outcome::Failed) {
            docs.error = outcome.error;
            docs.offer_save_as = outcome.offer_save_as;
        }
    }

    if (auto* window = world.try_resource<engine::Window>()) window->title = window_title(docs, scene);
    return replaced;
}

}  // namespace documents
