// Document actions as the user meets them: the real assembly run headless,
// actions queued by the File menu's rule or the shortcuts, native dialogs
// answered from a script, and the "Save changes?" prompt clicked through
// the toolkit's own layout.
#include <gtest/gtest.h>

#include "support/painted_text.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include <SQLiteCpp/SQLiteCpp.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "document/packs.hpp"
#include "document_store_support.hpp"
#include "engine/render.hpp"
#include "library/libraries.hpp"
#include "model/case_records.hpp"
#include "scene/view.hpp"
#include "support/harness.hpp"
#include "support/process.hpp"
#include "ui/settings.hpp"

namespace documents_test {

namespace fs = std::filesystem;
using documents::Documents;
using engine::Key;

harness::Config no_invitation() {
    harness::Config config;
    config.prepare = [](const fs::path& roaming, const fs::path&) {
        fs::create_directories(roaming / "Haulvane");
        std::ofstream(roaming / "Haulvane" / "tutorial-v1") << "offered\n";
    };
    return config;
}

// One running program with a folder for its project files.
class Session {
public:
    Session() : h(no_invitation()) {
        fs::create_directories(dir());
        h.step();
    }

    harness::Harness h;

    fs::path dir() const { return h.scratch() / "projects"; }
    Documents& docs() { return h.res<Documents>(); }
    case_::CaseScene& scene() { return h.res<case_::CaseScene>(); }
    harness::ScriptedDialogs& dialogs() { return h.dialogs(); }
    std::string title() { return h.res<engine::Window>().title; }
    bool modified() { return documents::document_is_modified(docs().saved, scene()); }

    // An edit of the document: one more waiting case.
    void edit() {
        scene().waiting.push_back(case_::default_case_record());
        h.step();
    }
    // Ctrl (and Shift) with `key`, pressed for one frame; the frame's end
    // has run the action it queued. A prompt it asked for shows from the
    // next frame on.
    bool shortcut(Key key, bool shift = false) {
        h.key_down(Key::LeftCtrl);
        if (shift) h.key_down(Key::LeftShift);
        h.key_down(key);
        const bool running = h.step();
        h.key_up(key);
        if (shift) h.key_up(Key::LeftShift);
        h.key_up(Key::LeftCtrl);
        return running;
    }
    // Queues through the menus' rule; returns whether the program still runs
    // after the frame that carries it out.
    bool request(documents::DocumentAction action) {
        documents::request_action(docs(), scene(), std::move(action));
        return h.step();
    }
    void answer_file(std::optional<fs::path> path) { dialogs().file_answers.push_back(std::move(path)); }

    // The "Save changes?" buttons, found where the toolkit laid them out in
    // the last frame: one row at the bottom of the modal, left to right.
    bool click_prompt(const std::string& label) {
        return click_modal_button("save_changes##modal", {"Save", "Discard", "Cancel"}, label);
    }
    // The same for the buttons of "Unable to complete action".
    bool click_error_button(const std::string& label) {
        return click_modal_button("document_error##modal", {"OK", documents::kSaveAsLabel}, label);
    }
    bool click_modal_button(const char* window, std::initializer_list<const char*> buttons, const std::string& label) {
        h.step();  // a modal that just appeared settles its place in its second frame
        ImGuiWindow* modal = ImGui::FindWindowByName(window);
        if (!modal || !modal->WasActive) {
            ADD_FAILURE() << window << " is not shown";
            return true;
        }
        const ImGuiStyle& style = ImGui::GetStyle();
        float x = modal->DC.CursorStartPos.x;
        const float y = modal->DC.CursorMaxPos.y - ImGui::GetFrameHeight() * 0.5f;
        for (const char* button : buttons) {
            const float width = ImGui::CalcTextSize(button).x + style.FramePadding.x * 2.0f;
            if (label == button) {
                h.move_pointer(x + width * 0.5f, y);
                h.step();
                EXPECT_EQ(GImGui->HoveredId, ImHashStr(button, 0, modal->ID)) << "the pointer misses " << label;
                h.press();
                h.step();
                h.release();
                return h.step();
            }
            x += width + style.ItemSpacing.x;
        }
        ADD_FAILURE() << "no button " << label;
        return true;
    }
    bool prompt_shown() {
        ImGuiWindow* modal = ImGui::FindWindowByName("save_changes##modal");
        return modal && modal->Active;
    }
    // The text painted in the prompt's window in the last frame, blanks
    // excepted (they have no glyph quad).
    std::string prompt_text() { return harness::drawn_letters_of_window("save_changes##modal"); }
};

fs::path real(const fs::path& p) { return fs::canonical(p); }

std::vector<case_::PackRecord> project_with_waiting(int waiting) {
    case_::CaseScene scene = case_::default_scene();
    for (int i = 0; i < waiting; ++i) scene.waiting.push_back(case_::default_case_record());
    return packs::all_packs(scene);
}

void write_project(const fs::path& path, const std::vector<case_::PackRecord>& packs) {
    ASSERT_EQ(docstore_test::write_new_file(path, packs), std::nullopt);
}

std::vector<case_::PackRecord> read_back(const fs::path& path) {
    auto packs = docstore_test::open_project(path);
    EXPECT_TRUE(packs) << path << ": " << (packs ? "" : packs.error());
    return packs ? packs.value() : std::vector<case_::PackRecord>{};
}

std::vector<std::string> temporary_files(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() == ".tmp" || entry.path().string().ends_with("-journal"))
            out.push_back(entry.path().string());
    }
    return out;
}

ino_t inode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

// ---------------------------------------------------------------------------
// The queue rule

TEST(DocumentQueue, OneActionAtATimeAndOnlyChangesWaitForThePrompt) {
    const case_::CaseScene clean = case_::default_scene();
    case_::CaseScene changed = clean;
    changed.waiting.push_back(case_::default_case_record());
    struct Row {
        const char* what;
        const case_::CaseScene& scene;
        std::optional<documents::DocumentAction> pending_before, waiting_before;
        documents::DocumentAction action;
        std::optional<documents::DocumentAction> pending_after, waiting_after;
    };
    const auto path = documents::OpenPath{"/x/show.pack"};
    const Row rows[] = {
        {"New, unchanged", clean, {}, {}, documents::New{}, documents::New{}, {}},
        {"New, changed", changed, {}, {}, documents::New{}, {}, documents::New{}},
        {"Open, changed", changed, {}, {}, documents::Open{}, {}, documents::Open{}},
        {"recent entry, changed", changed, {}, {}, path, {}, path},
        {"Close, changed", changed, {}, {}, documents::Close{}, {}, documents::Close{}},
        {"Quit, changed", changed, {}, {}, documents::Quit{}, {}, documents::Quit{}},
        {"Quit, unchanged", clean, {}, {}, documents::Quit{}, documents::Quit{}, {}},
        {"Save never waits", changed, {}, {}, documents::Save{}, documents::Save{}, {}},
        {"Save As never waits", changed, {}, {}, documents::SaveAs{}, documents::SaveAs{}, {}},
        {"New while Save is pending", clean, documents::Save{}, {}, documents::New{}, documents::Save{}, {}},
        {"Save while New waits", changed, {}, documents::New{}, documents::Save{}, {}, documents::New{}},
    };
    for (const Row& row : rows) {
        Documents docs;
        docs.saved = packs::all_packs(clean);
        docs.pending = row.pending_before;
        docs.waiting = row.waiting_before;
        documents::request_action(docs, row.scene, row.action);
        EXPECT_EQ(docs.pending, row.pending_after) << row.what;
        EXPECT_EQ(docs.waiting, row.waiting_after) << row.what;
    }
}

TEST(DocumentQueue, ModifiedMeansThePackListDiffersNotTheSelection) {
    case_::CaseScene scene = case_::default_scene();
    scene.placed.push_back(case_::default_case_record());
    scene.packs = packs::all_packs(scene);
    scene.packs.push_back({"Pack 2", document_store::scene_to_snapshot(scene)});
    const auto saved = packs::all_packs(scene);

    struct Row {
        const char* what;
        std::function<void(case_::CaseScene&)> change;
        bool modified;
    };
    const Row rows[] = {
        {"nothing", [](auto&) {}, false},
        {"a case selected", [](auto& s) { s.placed[0].selected = true; }, false},
        {"a truck selected, the camera asked to frame",
         [](auto& s) {
             s.truck_set.selected_truck = 0;
             s.truck_set.frame_request = 0;
         },
         false},
        {"a case moved", [](auto& s) { s.placed[0].position.x = 1.0f; }, true},
        {"a selected case moved",
         [](auto& s) {
             s.placed[0].selected = true;
             s.placed[0].position.x = 1.0f;
         },
         true},
        {"a stored pack renamed", [](auto& s) { s.packs[1].name = "Stage B"; }, true},
        {"a stored pack's case removed", [](auto& s) { s.packs[1].content.placed.clear(); }, true},
        {"the live pack's stale stored copy changed", [](auto& s) { s.packs[0].content.placed.clear(); }, false},
        {"a truck resized", [](auto& s) { s.truck_set.trucks[0].length = 12.0f; }, true},
    };
    for (const Row& row : rows) {
        case_::CaseScene live = scene;
        row.change(live);
        EXPECT_EQ(documents::document_is_modified(saved, live), row.modified) << row.what;
        EXPECT_EQ(documents::document_is_modified(saved, live), packs::all_packs(live) != saved) << row.what;
    }
}

// ---------------------------------------------------------------------------
// New and Close Project

TEST(DocumentActions, NewAndCloseStartFromTheDefaultTruckAndLibrary) {
    for (const bool close : {false, true}) {
        Session s;
        auto& libs = s.h.res<libraries::Libraries>();
        libs.libraries.push_back({"Rental", {}, {}});
        libs.libraries.push_back({"Touring", {}, {}});
        const std::size_t touring = libs.libraries.size() - 1;
        libs.current = 0;
        auto& prefs = s.h.res<settings::Settings>();
        prefs.truck = {2.4f, 12.0f, 2.6f};
        prefs.library = "Touring";
        // A document opened from a file, with an edit.
        write_project(s.dir() / "show.pack", project_with_waiting(2));
        ASSERT_TRUE(s.request(documents::OpenPath{s.dir() / "show.pack"}));
        s.edit();
        ASSERT_EQ(s.title(), "show.pack * \u2014 Haulvane");

        if (close) {
            s.request(documents::Close{});
        } else {
            s.shortcut(Key::N);
            s.h.step();
        }
        ASSERT_TRUE(s.prompt_shown());
        s.click_prompt("Discard");

        const auto& truck = s.scene().truck_set.trucks.at(0);
        EXPECT_EQ(truck.width, 2.4f);
        EXPECT_EQ(truck.length, 12.0f);
        EXPECT_EQ(truck.height, 2.6f);
        EXPECT_TRUE(s.scene().waiting.empty());
        EXPECT_EQ(libs.current, touring);
        EXPECT_EQ(s.docs().load_counter, 2u);
        EXPECT_FALSE(s.docs().current_file);
        EXPECT_FALSE(s.modified());
        EXPECT_EQ(s.title(), "Untitled \u2014 Haulvane");
        EXPECT_TRUE(s.dialogs().calls.empty());
        // The untouched file keeps its content.
        EXPECT_EQ(read_back(s.dir() / "show.pack"), project_with_waiting(2));
    }
}

// ---------------------------------------------------------------------------
// Open

TEST(DocumentActions, OpenMigratesFramesAllAndRecordsTheRecentEntry) {
    Session s;
    const auto path = s.dir() / "old.pack";
    docstore_test::make_version_file(
        path, 5,
        "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0),(1,'Truck 2',3,0,0,0);"
        "INSERT INTO cases (id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,"
        "casters,colour,x,y,z,pack_id,model) VALUES (0,1,NULL,NULL,'Audio',0.6,0.8,1.2,0,1,1,'red',0,0,0,0,4);");
    s.answer_file(path);
    ASSERT_TRUE(s.shortcut(Key::O));

    ASSERT_EQ(s.dialogs().calls.size(), 1u);
    EXPECT_EQ(s.dialogs().calls[0].kind, "open");
    EXPECT_EQ(s.dialogs().calls[0].title, "");
    EXPECT_EQ(s.dialogs().calls[0].filter.name, "Haulvane project");
    EXPECT_EQ(s.dialogs().calls[0].filter.extensions, std::vector<std::string>{"pack"});

    EXPECT_FALSE(s.docs().error) << *s.docs().error;
    EXPECT_EQ(s.scene().truck_set.trucks.size(), 2u);
    ASSERT_EQ(s.scene().placed.size(), 1u);
    EXPECT_EQ(s.scene().placed[0].model, 4);
    EXPECT_TRUE(fs::exists(s.dir() / "old.pack.v5.bak"));
    EXPECT_EQ(docstore_test::pragma_integer(path, "user_version"), 8);
    EXPECT_EQ(s.docs().load_counter, 1u);
    EXPECT_EQ(s.docs().current_file, real(path));
    EXPECT_FALSE(s.modified());
    // Every truck framed, not just the first.
    EXPECT_FALSE(s.scene().truck_set.frame_request);
    ASSERT_TRUE(s.h.res<view::ViewSettings>().request);
    EXPECT_TRUE(std::holds_alternative<view::FitAll>(*s.h.res<view::ViewSettings>().request));
    EXPECT_EQ(s.docs().recent, std::vector<fs::path>{real(path)});
    EXPECT_EQ(s.title(), "old.pack \u2014 Haulvane");
}

constexpr const char* kCannotOpen =
    "The file cannot be opened: it does not exist, or it or its folder cannot be read or written (unable to open "
    "database file).";

TEST(DocumentActions, AnOpenErrorShowsThePathAndTheMessageAndKeepsTheDocument) {
    struct Row {
        const char* what;
        std::string name;  // as chosen in the dialog, below the projects folder
        std::function<void(const fs::path&)> make;
        std::string message;
    };
    const Row rows[] = {
        {"a file that does not exist", "gone.pack", [](const fs::path&) {}, kCannotOpen},
        {"reached through a folder and back", "sub/../gone.pack",
         [](const fs::path& p) { fs::create_directories(p.parent_path()); }, kCannotOpen},
        {"another program's database", "other.pack",
         [](const fs::path& p) { docstore_test::exec_sql(p, "CREATE TABLE t(x); PRAGMA user_version=8;"); },
         "This is not a supported Haulvane document."},
        {"a newer version", "newer.pack",
         [](const fs::path& p) {
             docstore_test::exec_sql(p, "CREATE TABLE t(x); PRAGMA application_id=1346454347; PRAGMA user_version=9;");
         },
         "This project was saved by a newer version of Haulvane."},
        {"not a database at all", "notes.pack",
         [](const fs::path& p) { docstore_test::write_bytes(p, std::string(4096, 'x')); },
         "The file is not a database file (file is not a database)."},
    };
    for (const Row& row : rows) {
        Session s;
        s.edit();
        s.docs().saved = packs::all_packs(s.scene());  // an unsaved-free document with a case
        const case_::CaseScene before = s.scene();
        fs::path chosen = s.dir() / row.name;
        if (row.name.find("..") != std::string::npos)
            row.make(s.dir() / "sub" / "x");
        else
            row.make(chosen);

        s.answer_file(chosen);
        ASSERT_TRUE(s.request(documents::Open{}));
        ASSERT_TRUE(s.docs().error) << row.what;
        EXPECT_EQ(*s.docs().error, chosen.string() + "\n" + row.message) << row.what;
        EXPECT_EQ(s.scene(), before) << row.what;
        EXPECT_EQ(s.docs().load_counter, 0u) << row.what;
        EXPECT_FALSE(s.docs().current_file) << row.what;
        EXPECT_TRUE(s.docs().recent.empty()) << row.what;
        EXPECT_FALSE(s.h.res<view::ViewSettings>().request) << row.what << ": nothing opened to frame";

        // A stale recent entry fails the same way.
        if (row.name == "gone.pack") {
            s.docs().error.reset();
            s.request(documents::OpenPath{chosen});
            EXPECT_EQ(*s.docs().error, chosen.string() + "\n" + row.message);
        }
    }
}

// A project of more rows than any show has (a crafted one, or ten million
// cases), or of a few rows with huge texts (megabyte categories), is refused
// with a message; it neither exhausts memory nor ends the program, the open
// document stays, and an old one gets no backup.
TEST(DocumentActions, AProjectTooLargeToOpenIsRefusedAndKeepsTheDocument) {
    auto cases = [](std::int64_t count, const std::string& category) {
        return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < " + std::to_string(count) +
               ") INSERT INTO cases (id,placed,category,width,depth,height,tipped,start_tipped,casters,colour,x,y,z,"
               "pack_id) SELECT i,0," +
               category + ",0.6,0.8,1.2,0,0,1,'red',0,0,0,0 FROM n;";
    };
    const std::int64_t megabyte_texts = document_store::kMaxProjectTextBytes / (1 << 20) + 1;
    const std::pair<const char*, std::string> contents[] = {
        {"too many rows", cases(document_store::kMaxProjectRows, "'Audio'")},
        {"megabyte categories", cases(megabyte_texts, "hex(zeroblob(524288))")},
        {"megabyte preset names",
         cases(megabyte_texts / 2, "'Audio'") + "UPDATE cases SET preset_name=hex(zeroblob(1048576));"},
    };
    for (const auto& [what, content] : contents) {
        for (const int version : {8, 7}) {
            SCOPED_TRACE(what);
            SCOPED_TRACE(version);
            Session s;
            s.edit();
            s.docs().saved = packs::all_packs(s.scene());  // no "Save changes?" prompt
            const case_::CaseScene before = s.scene();
            const auto path = s.dir() / "huge.pack";
            docstore_test::make_version_file(
                path, version,
                std::string("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;") +
                    "INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0);" +
                    (version == 8 ? "UPDATE trucks SET identity='legacy-0';" : "") + content);

            ASSERT_TRUE(s.request(documents::OpenPath{path}));
            EXPECT_EQ(s.docs().error, path.string() + "\nThe project is too large to open.");
            EXPECT_EQ(s.scene(), before);
            EXPECT_EQ(s.docs().load_counter, 0u);
            EXPECT_FALSE(s.docs().current_file);
            EXPECT_EQ(harness::files_below(s.dir()), std::vector<std::string>{"huge.pack"});
        }
    }
}

TEST(DocumentActions, ACancelledOpenDialogChangesNothing) {
    Session s;
    s.answer_file(std::nullopt);
    ASSERT_TRUE(s.shortcut(Key::O));
    EXPECT_EQ(s.dialogs().calls.size(), 1u);
    EXPECT_FALSE(s.docs().error);
    EXPECT_FALSE(s.docs().pending);
    EXPECT_EQ(s.docs().load_counter, 0u);
    EXPECT_FALSE(s.h.res<view::ViewSettings>().request);
}

// ---------------------------------------------------------------------------
// Save and Save As

TEST(DocumentActions, SaveWritesTheOpenFileInPlace) {
    Session s;
    const auto path = s.dir() / "show.pack";
    write_project(path, project_with_waiting(1));
    s.request(documents::OpenPath{path});
    const ino_t before = inode(path);
    s.edit();
    s.edit();
    EXPECT_EQ(s.title(), "show.pack * \u2014 Haulvane");

    ASSERT_TRUE(s.shortcut(Key::S));
    EXPECT_TRUE(s.dialogs().calls.empty());
    EXPECT_FALSE(s.docs().error);
    EXPECT_EQ(read_back(path), project_with_waiting(3));
    EXPECT_EQ(inode(path), before);
    EXPECT_EQ(s.docs().save_counter, 1u);
    EXPECT_EQ(s.docs().load_counter, 1u);
    EXPECT_EQ(s.title(), "show.pack \u2014 Haulvane");
    EXPECT_EQ(s.docs().recent, std::vector<fs::path>{real(path)});
    EXPECT_TRUE(temporary_files(s.dir()).empty());
}

// Another program saving the same file between this program's open and its
// save: Save asks before replacing, and No saves under another name, so the
// other program's cases survive either way the user chooses to keep them.
TEST(DocumentActions, SaveAsksBeforeReplacingAFileAnotherProgramChanged) {
    enum class Answer { Replace, Elsewhere, ElsewhereCancelled };
    for (const Answer answer : {Answer::Replace, Answer::Elsewhere, Answer::ElsewhereCancelled}) {
        Session s;
        const auto path = s.dir() / "show.pack";
        const auto other_path = s.dir() / "mine.pack";
        write_project(path, project_with_waiting(1));
        s.request(documents::OpenPath{path});
        s.edit();

        // The other program: its own connection, 500 cases added, saved.
        ASSERT_EQ(document_store::save_document(path, project_with_waiting(501)), std::nullopt);

        s.dialogs().yes_no_answers.push_back(answer == Answer::Replace);
        if (answer == Answer::Elsewhere) s.answer_file(other_path);
        ASSERT_TRUE(s.shortcut(Key::S));
        ASSERT_FALSE(s.dialogs().calls.empty());
        EXPECT_EQ(s.dialogs().calls[0].kind, "yes_no");
        EXPECT_EQ(s.dialogs().calls[0].text.rfind("The project was changed by another program since it was opened.", 0),
                  0u)
            << s.dialogs().calls[0].text;
        EXPECT_FALSE(s.docs().error);
        switch (answer) {
            case Answer::Replace:
                EXPECT_EQ(s.dialogs().calls.size(), 1u);
                EXPECT_EQ(read_back(path), project_with_waiting(2));
                EXPECT_FALSE(s.modified());
                break;
            case Answer::Elsewhere:
                ASSERT_EQ(s.dialogs().calls.size(), 2u);
                EXPECT_EQ(s.dialogs().calls[1].kind, "save");
                EXPECT_EQ(read_back(path), project_with_waiting(501));
                EXPECT_EQ(read_back(other_path), project_with_waiting(2));
                EXPECT_EQ(s.docs().current_file, real(other_path));
                break;
            case Answer::ElsewhereCancelled:
                EXPECT_EQ(read_back(path), project_with_waiting(501));
                EXPECT_TRUE(s.modified());
                EXPECT_EQ(s.docs().save_counter, 0u);
                break;
        }
        if (answer == Answer::ElsewhereCancelled) continue;
        // This program's own save is no change by another program.
        const std::size_t asked = s.dialogs().calls.size();
        s.edit();
        ASSERT_TRUE(s.shortcut(Key::S));
        EXPECT_EQ(s.dialogs().calls.size(), asked);
        EXPECT_EQ(s.docs().save_counter, 2u);
    }
}

// Another program holds the file's write lock when Save starts, and commits
// its own save while this program waits for the lock: this program's save
// must not go through unasked over what the other one just wrote.
TEST(DocumentActions, SaveAsksWhenAnotherProgramSavesWhileThisSaveWaitsForTheLock) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Yes" : "No");
        Session s;
        const auto path = s.dir() / "show.pack";
        write_project(path, project_with_waiting(1));
        s.request(documents::OpenPath{path});
        s.edit();

        int locked[2];
        ASSERT_EQ(::pipe(locked), 0);
        const pid_t other = ::fork();
        if (other == 0) {
            ::close(locked[0]);
            int code = 1;
            try {
                // The commit waits, as any program's would, while this
                // program's save reads the file's header between its tries
                // for the lock; on a busy machine the read can fall at the
                // moment of the commit.
                SQLite::Database db(path, SQLite::OPEN_READWRITE, 10'000);
                db.exec("BEGIN IMMEDIATE");
                if (::write(locked[1], "x", 1) == 1) {
                    ::usleep(300'000);
                    db.exec("UPDATE packs SET name='Theirs'");
                    db.exec("COMMIT");
                    code = 0;
                }
            } catch (...) {
            }
            ::_exit(code);
        }
        ASSERT_GT(other, 0);
        ::close(locked[1]);
        char byte = 0;
        ASSERT_EQ(::read(locked[0], &byte, 1), 1);
        ::close(locked[0]);

        s.dialogs().yes_no_answers.push_back(replace);
        ASSERT_TRUE(s.shortcut(Key::S));
        int status = -1;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_EQ(status, 0);
        ASSERT_FALSE(s.dialogs().calls.empty());
        EXPECT_EQ(s.dialogs().calls[0].kind, "yes_no");
        EXPECT_EQ(s.dialogs().calls[0].text.rfind(documents::kChangedElsewhere, 0), 0u) << s.dialogs().calls[0].text;
        const auto stored = read_back(path);
        ASSERT_EQ(stored.size(), 1u);
        if (replace) {
            EXPECT_EQ(stored, project_with_waiting(2));
            EXPECT_FALSE(s.modified());
        } else {
            EXPECT_EQ(stored[0].name, "Theirs");  // No, and the Save As dialog cancelled
            EXPECT_TRUE(s.modified());
        }
    }
}

// The open file deleted, or moved away, while the program runs: Save says so
// and asks at once where to save instead.
TEST(DocumentActions, SaveOfAFileNoLongerWhereItWasOpenedGoesStraightToSaveAs) {
    for (const char* what : {"deleted", "moved", "replaced by a folder"}) {
        SCOPED_TRACE(what);
        const std::string how = what;
        Session s;
        const auto path = s.dir() / "show.pack";
        const auto again = s.dir() / "again.pack";
        write_project(path, project_with_waiting(1));
        s.request(documents::OpenPath{path});
        s.edit();
        if (how == "moved") {
            fs::create_directories(s.dir() / "archive");
            fs::rename(path, s.dir() / "archive" / "show.pack");
        } else {
            fs::remove(path);
            if (how == "replaced by a folder") fs::create_directories(path / "inside");
        }

        s.answer_file(again);
        ASSERT_TRUE(s.shortcut(Key::S));
        EXPECT_FALSE(s.docs().error) << s.docs().error.value_or("");
        ASSERT_EQ(s.dialogs().calls.size(), 1u);
        EXPECT_EQ(s.dialogs().calls[0].kind, "save");
        EXPECT_NE(s.dialogs().calls[0].title.find(documents::kNoLongerThere), std::string::npos)
            << s.dialogs().calls[0].title;
        EXPECT_EQ(s.dialogs().calls[0].text, "show.pack");
        EXPECT_EQ(read_back(again), project_with_waiting(2));
        EXPECT_EQ(s.docs().current_file, real(again));
        EXPECT_FALSE(s.modified());
        EXPECT_EQ(fs::exists(path), how == "replaced by a folder");
    }
}

TEST(DocumentActions, SaveAsGivesTheNamePackAndProposesTheCurrentName) {
    struct Row {
        std::string chosen;
        std::string written;
    };
    const Row rows[] = {
        {"plan.txt", "plan.pack"}, {"PLAN.PACK", "PLAN.PACK"}, {"Show.Pack", "Show.Pack"},
        {"tour", "tour.pack"},     {"a.tar.gz", "a.tar.pack"}, {"it's a plan.pack", "it's a plan.pack"},
    };
    Session s;
    s.edit();
    std::string proposed = "Untitled.pack";
    int saves = 0;
    for (const Row& row : rows) {
        s.edit();
        s.answer_file(s.dir() / row.chosen);
        // Save on an untitled document asks too; later Save As.
        ASSERT_TRUE(saves == 0 ? s.shortcut(Key::S) : s.shortcut(Key::S, true));
        ++saves;
        const auto& call = s.dialogs().calls.back();
        EXPECT_EQ(call.kind, "save");
        EXPECT_EQ(call.title, "");
        EXPECT_EQ(call.text, proposed) << row.chosen;
        EXPECT_EQ(call.filter.name, "Haulvane project");

        const fs::path written = s.dir() / row.written;
        EXPECT_FALSE(s.docs().error) << row.chosen << ": " << *s.docs().error;
        ASSERT_TRUE(fs::exists(written)) << row.chosen;
        if (row.chosen != row.written) {
            EXPECT_FALSE(fs::exists(s.dir() / row.chosen)) << row.chosen;
        }
        EXPECT_EQ(docstore_test::pragma_integer(written, "application_id"), 0x5041434B);
        EXPECT_EQ(docstore_test::pragma_integer(written, "user_version"), 8);
        EXPECT_EQ(read_back(written), packs::all_packs(s.scene()));
        EXPECT_EQ(s.docs().current_file, real(written));
        EXPECT_EQ(s.docs().save_counter, static_cast<std::uint64_t>(saves));
        EXPECT_EQ(s.docs().recent.front(), real(written));
        EXPECT_EQ(s.title(), row.written + " \u2014 Haulvane");
        EXPECT_TRUE(temporary_files(s.dir()).empty()) << row.chosen;
        proposed = row.written;
    }
    EXPECT_EQ(s.docs().recent.size(), std::size(rows));
    EXPECT_TRUE(s.dialogs().yes_no_answers.empty());
    for (const auto& call : s.dialogs().calls) EXPECT_NE(call.kind, "yes_no");
}

TEST(DocumentActions, SaveAsOntoAnotherFileAsksBeforeReplacingIt) {
    Session s;
    s.edit();
    const auto other = s.dir() / "other.pack";
    write_project(other, project_with_waiting(5));
    const std::string bytes = docstore_test::file_bytes(other);

    // No: both files as they were, no error, still untitled and modified.
    s.answer_file(s.dir() / "other.txt");
    s.dialogs().yes_no_answers.push_back(false);
    ASSERT_TRUE(s.shortcut(Key::S, true));
    ASSERT_EQ(s.dialogs().calls.size(), 2u);
    EXPECT_EQ(s.dialogs().calls[1].kind, "yes_no");
    EXPECT_EQ(s.dialogs().calls[1].title, "Replace project?");
    EXPECT_EQ(s.dialogs().calls[1].text, "Replace " + other.string() + "?");
    EXPECT_EQ(docstore_test::file_bytes(other), bytes);
    EXPECT_FALSE(s.docs().error);
    EXPECT_FALSE(s.docs().current_file);
    EXPECT_EQ(s.title(), "Untitled * \u2014 Haulvane");
    EXPECT_EQ(s.docs().save_counter, 0u);

    // Yes: replaced whole by this document.
    s.answer_file(other);
    s.dialogs().yes_no_answers.push_back(true);
    ASSERT_TRUE(s.shortcut(Key::S, true));
    EXPECT_EQ(read_back(other), packs::all_packs(s.scene()));
    EXPECT_EQ(s.title(), "other.pack \u2014 Haulvane");
    EXPECT_TRUE(temporary_files(s.dir()).empty());
}

TEST(DocumentActions, SaveAsOntoItsOwnFileByAnotherPathSavesInPlace) {
    Session s;
    const auto path = s.dir() / "show.pack";
    write_project(path, project_with_waiting(1));
    fs::create_directories(s.dir() / "sub");
    fs::create_symlink(path, s.dir() / "link.pack");
    s.request(documents::OpenPath{path});

    for (const fs::path& chosen : {s.dir() / "link.pack", s.dir() / "sub" / ".." / "show.pack"}) {
        s.edit();
        const ino_t before = inode(path);
        s.answer_file(chosen);
        s.dialogs().yes_no_answers.push_back(true);
        ASSERT_TRUE(s.shortcut(Key::S, true));
        EXPECT_FALSE(s.docs().error) << chosen;
        EXPECT_EQ(read_back(path), packs::all_packs(s.scene())) << chosen;
        EXPECT_EQ(inode(path), before) << chosen << ": the file was replaced, not saved in place";
        EXPECT_TRUE(fs::is_symlink(s.dir() / "link.pack"));
        EXPECT_EQ(s.docs().current_file, real(path));
        EXPECT_EQ(s.title(), "show.pack \u2014 Haulvane");
    }
    EXPECT_EQ(s.docs().recent, std::vector<fs::path>{real(path)});
}

// Save As onto a link to another project replaces the file it leads to, so
// the link and the file agree, as a Save in place through the link would.
TEST(DocumentActions, SaveAsOntoALinkReplacesTheFileItLeadsTo) {
    Session s;
    s.edit();
    const auto other = s.dir() / "other.pack";
    const auto link = s.dir() / "link.pack";
    write_project(other, project_with_waiting(5));
    fs::permissions(other, fs::perms(0600));
    fs::create_symlink("other.pack", link);

    s.answer_file(link);
    s.dialogs().yes_no_answers.push_back(true);
    ASSERT_TRUE(s.shortcut(Key::S, true));
    EXPECT_FALSE(s.docs().error) << s.docs().error.value_or("");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(read_back(other), packs::all_packs(s.scene()));
    EXPECT_EQ(fs::status(other).permissions() & fs::perms::mask, fs::perms(0600));
    EXPECT_EQ(s.docs().current_file, real(other));
    EXPECT_TRUE(temporary_files(s.dir()).empty());

    // A link that leads nowhere: refused with its path, and left alone.
    const auto dangling = s.dir() / "dangling.pack";
    fs::create_symlink(s.dir() / "missing" / "x.pack", dangling);
    s.edit();
    s.answer_file(dangling);
    s.dialogs().yes_no_answers.push_back(true);
    ASSERT_TRUE(s.shortcut(Key::S, true));
    ASSERT_TRUE(s.docs().error.has_value());
    EXPECT_NE(s.docs().error->find(dangling.string()), std::string::npos) << *s.docs().error;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dangling)));
    EXPECT_TRUE(s.modified());
}

// A copy of the program that crashed during Save As left its temporary file
// and journal; the next Save As onto that name removes them, but never what
// a running process or a save under another name is writing.
TEST(DocumentActions, SaveAsRemovesTheLeftoversOfCopiesThatNoLongerRun) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string running = std::to_string(::getppid());

    Session s;
    const std::vector<std::string> kept = {
        "plan.pack." + running + ".tmp",
        "plan.pack." + running + ".tmp-journal",
        "other.pack." + dead + ".tmp",
        "plan.pack.x" + dead + ".tmp",
        "plan.pack.notes",
    };
    for (const auto& name : kept) std::ofstream(s.dir() / name) << "keep";
    std::ofstream(s.dir() / ("plan.pack." + dead + ".tmp")) << std::string(100000, 'x');
    std::ofstream(s.dir() / ("plan.pack." + dead + ".tmp-journal")) << "journal";

    s.answer_file(s.dir() / "plan.pack");
    ASSERT_TRUE(s.shortcut(Key::S, true));
    EXPECT_FALSE(s.docs().error);
    auto want = kept;
    want.push_back("plan.pack");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(harness::files_below(s.dir()), want);
}

// In a container the program has the same process id every time it runs, so
// a temporary file named after this process's id is the leftover of an
// earlier run that crashed: it must neither block Save As nor stay.
TEST(DocumentActions, SaveAsIsNotBlockedByTheLeftoverOfAnEarlierRunUnderTheSameProcessId) {
    Session s;
    s.edit();
    const std::string leftover = "plan.pack." + std::to_string(::getpid()) + ".tmp";
    std::ofstream(s.dir() / leftover) << std::string(100000, 'x');
    std::ofstream(s.dir() / (leftover + "-journal")) << "journal";

    s.answer_file(s.dir() / "plan.pack");
    ASSERT_TRUE(s.shortcut(Key::S, true));
    EXPECT_FALSE(s.docs().error) << *s.docs().error;
    EXPECT_EQ(harness::files_below(s.dir()), std::vector<std::string>{"plan.pack"});
    EXPECT_EQ(read_back(s.dir() / "plan.pack"), packs::all_packs(s.scene()));
}

TEST(DocumentActions, AFailedSaveAsLeavesTheTargetAndNoTemporaryFile) {
    struct Row {
        const char* what;
        std::string chosen;
        std::function<void(const fs::path& dir, case_::CaseScene&)> make;
        std::string message;
        std::vector<std::string> files_after;  // below the projects folder
    };
    const Row rows[] = {
        {"the target is a folder",
         "plan.pack",
         [](const fs::path& d, auto&) {
             fs::create_directories(d / "plan.pack");
             std::ofstream(d / "plan.pack" / "keep") << "x";
         },
         "Cannot replace @/plan.pack: Is a directory",
         {"plan.pack/keep"}},
        {"a folder that does not exist",
         "missing/plan.pack",
         [](const fs::path&, auto&) {},
         "Cannot create a temporary file for @/missing/plan.pack: No such file or directory",
         {}},
        {"a document that breaks the format's rules",
         "plan.pack",
         [](const fs::path& d, case_::CaseScene& scene) {
             write_project(d / "plan.pack", project_with_waiting(4));
             scene.truck_set.trucks[0].width = 0.1f;
         },
         "Project must contain trucks with finite coordinates and valid internal dimensions. Truck 1 (\"Truck 1\"): "
         "its inner width is 0.1 m; a truck's is 0.5 to 5 m.",
         {"plan.pack"}},
        // A case beyond the limits (as an import once let one in) is named,
        // so that it can be found and put right.
        {"a case the project cannot hold",
         "plan.pack",
         [](const fs::path&, case_::CaseScene& scene) {
             case_::CaseRecord slip = case_::default_case_record();
             slip.preset_name = "Slip";
             slip.width = 2000.0f;
             scene.waiting.push_back(slip);
         },
         "Invalid case dimensions, coordinates or group identifier. Waiting case 2 (\"Slip\"): its width is 2000 m; "
         "a case measures more than 0 m and at most 1000 m.",
         {}},
    };
    for (const Row& row : rows) {
        Session s;
        s.edit();
        row.make(s.dir(), s.scene());
        std::map<std::string, std::string> before;
        for (const auto& f : harness::files_below(s.dir())) before[f] = docstore_test::file_bytes(s.dir() / f);

        s.answer_file(s.dir() / row.chosen);
        s.dialogs().yes_no_answers.push_back(true);
        ASSERT_TRUE(s.shortcut(Key::S, true));
        ASSERT_TRUE(s.docs().error) << row.what;
        // Each message names the path it is about ("@" is the folder).
        std::string message = row.message;
        if (const auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, s.dir().string());
        const fs::path target = s.dir() / row.chosen;
        EXPECT_EQ(s.docs().error->rfind("Cannot save " + target.string() + ".\n" + message + "\n\n", 0), 0u)
            << *s.docs().error;
        EXPECT_EQ(harness::files_below(s.dir()), row.files_after) << row.what;
        for (const auto& [f, bytes] : before) EXPECT_EQ(docstore_test::file_bytes(s.dir() / f), bytes) << row.what;
        EXPECT_FALSE(s.docs().current_file) << row.what;
        EXPECT_EQ(s.docs().save_counter, 0u) << row.what;
        EXPECT_TRUE(s.modified()) << row.what;
    }
}

// A save that fails because the folder cannot be written names the file,
// says what happened in words and that the file on disk is as it was, and
// offers Save As, which then saves elsewhere. Each row runs in a child
// process as an unprivileged user, for whom file permissions hold.
TEST(DocumentActions, AFailedSaveNamesTheFileSaysWhatWasKeptAndOffersSaveAs) {
    struct Row {
        const char* what;
        bool save_as;       // Save As into the folder instead of Save in place
        const char* words;  // what happened
        const char* kept;
    };
    const Row rows[] = {
        {"Save in place, the folder read-only", false,
         "The file or its folder cannot be written (attempt to write a readonly database).",
         "The file on disk is as it was before this save"},
        {"Save As into a read-only folder", true, "Permission denied", "No file was written under that name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        harness::ScratchDir base(std::filesystem::temp_directory_path());
        ASSERT_EQ(::chmod(base.path().c_str(), 0777), 0);
        // The error, then a line: whether the file stayed, and whether Save
        // As from the error saved elsewhere.
        const std::string outcome = harness::run_in_child([&]() -> std::string {
            ::setenv("HAULVANE_TEST_TMP", base.path().c_str(), 1);
            if (!harness::drop_root()) return "cannot drop root";
            Session s;
            const fs::path locked = s.dir() / "locked";
            fs::create_directories(locked);
            const fs::path file = locked / "show.pack";
            s.answer_file(file);
            if (!s.request(documents::SaveAs{}) || s.docs().error) return "no first save";
            for (int i = 0; i < 3000; ++i) s.scene().waiting.push_back(case_::default_case_record());
            // What the file holds; the bytes of pages it does not use may change.
            const auto before = document_store::read_project(file);
            if (!before) return "unreadable: " + before.error();
            if (::chmod(locked.c_str(), 0555) != 0) return "no chmod";
            if (row.save_as) s.answer_file(locked / "other.pack");
            s.request(row.save_as ? documents::DocumentAction{documents::SaveAs{}} : documents::Save{});
            const std::string error = s.docs().error.value_or("no error");
            const auto after = document_store::read_project(file);
            const bool kept = after && after.value() == before.value() && !fs::exists(locked / "other.pack");
            ::chmod(locked.c_str(), 0755);
            const fs::path elsewhere = s.dir() / "elsewhere.pack";
            s.answer_file(elsewhere);
            s.h.step(2);
            s.click_error_button(documents::kSaveAsLabel);
            const bool saved = fs::exists(elsewhere) && s.docs().current_file == fs::canonical(elsewhere) &&
                               !s.modified() && !s.docs().error;
            return error + "\n" + (kept ? "kept" : "changed") + (saved ? ", saved elsewhere" : ", not saved");
        });
        const std::string folder = "/projects/locked";
        const std::string target = folder + (row.save_as ? "/other.pack.\n" : "/show.pack.\n");
        EXPECT_EQ(outcome.rfind("Cannot save " + base.path().string(), 0), 0u) << outcome;
        EXPECT_NE(outcome.find(target), std::string::npos) << outcome;
        EXPECT_NE(outcome.find(row.words), std::string::npos) << outcome;
        EXPECT_NE(outcome.find(std::string(row.kept) + "; the project stays open here with all its changes.\n"),
                  std::string::npos)
            << outcome;
        EXPECT_NE(outcome.find(folder + " cannot be written: choose \u201cSave As\u2026\u201d"), std::string::npos)
            << outcome;
        EXPECT_TRUE(outcome.ends_with("\nkept, saved elsewhere")) << outcome;
    }
}

TEST(DocumentShortcuts, SaveAsWinsOverSaveInTheSameFrameAndNothingQueuesWhileBusy) {
    Session s;
    // Both pressed in one frame: only Save As runs (once), so one dialog.
    s.h.key_down(Key::LeftCtrl);
    s.h.key_down(Key::S);
    s.h.key_up(Key::S);
    s.h.key_down(Key::LeftShift);
    s.h.key_down(Key::S);
    s.h.step();
    s.h.key_up(Key::S);
    s.h.key_up(Key::LeftShift);
    s.h.key_up(Key::LeftCtrl);
    s.h.step(2);
    ASSERT_EQ(s.dialogs().calls.size(), 1u);
    EXPECT_EQ(s.dialogs().calls[0].kind, "save");

    // While "Save changes?" is on screen, Ctrl+S does nothing; nor while the
    // Settings window is open. (Laid out unseen in its first frame, the
    // question shows in its second.)
    s.edit();
    s.request(documents::New{});
    ASSERT_TRUE(s.docs().waiting);
    s.h.step();
    s.shortcut(Key::S);
    EXPECT_EQ(s.dialogs().calls.size(), 1u);
    EXPECT_FALSE(s.docs().pending);
    s.click_prompt("Cancel");
    s.h.res<settings::Settings>().open = true;
    s.h.step();
    s.shortcut(Key::S);
    EXPECT_EQ(s.dialogs().calls.size(), 1u);
    // Without Ctrl, S is not a document key.
    s.h.res<settings::Settings>().open = false;
    s.h.step();
    s.h.tap(Key::S);
    EXPECT_EQ(s.dialogs().calls.size(), 1u);
}

// ---------------------------------------------------------------------------
// The unsaved-changes prompt

TEST(SaveChangesPrompt, QuitThenSaveThenACancelledDialogKeepsTheProgramRunning) {
    Session s;
    s.edit();
    EXPECT_EQ(s.title(), "Untitled * \u2014 Haulvane");

    s.h.request_close();
    ASSERT_TRUE(s.h.step(3));
    ASSERT_TRUE(s.prompt_shown());
    EXPECT_TRUE(std::holds_alternative<documents::Quit>(*s.docs().waiting));
    EXPECT_EQ(s.prompt_text(), "Savechanges?UntitledSaveDiscardCancel");

    // Save, and the save dialog is cancelled: still running, nothing queued.
    s.answer_file(std::nullopt);
    ASSERT_TRUE(s.click_prompt("Save"));
    ASSERT_EQ(s.dialogs().calls.size(), 1u);
    EXPECT_EQ(s.dialogs().calls[0].text, "Untitled.pack");
    EXPECT_FALSE(s.docs().waiting);
    EXPECT_FALSE(s.docs().pending);
    EXPECT_FALSE(s.docs().after_save);
    EXPECT_FALSE(s.docs().error);
    EXPECT_TRUE(s.h.step(3));
    EXPECT_EQ(s.title(), "Untitled * \u2014 Haulvane");

    // Closing again asks again; saving this time quits in the next frame.
    s.h.request_close();
    ASSERT_TRUE(s.h.step(2));
    ASSERT_TRUE(s.prompt_shown());
    const auto path = s.dir() / "show.pack";
    s.answer_file(path);
    EXPECT_TRUE(s.click_prompt("Save"));
    EXPECT_EQ(read_back(path), packs::all_packs(s.scene()));
    EXPECT_EQ(s.docs().save_counter, 1u);
    EXPECT_EQ(s.title(), "show.pack \u2014 Haulvane");
    EXPECT_FALSE(s.h.step()) << "the quit that waited for the save";
}

TEST(SaveChangesPrompt, AFailedSaveShowsTheErrorAndDoesNotQuit) {
    Session s;
    const auto path = s.dir() / "show.pack";
    write_project(path, project_with_waiting(0));
    s.request(documents::OpenPath{path});
    s.edit();
    // Meanwhile the file was replaced by an older version's.
    fs::remove(path);
    docstore_test::make_version_file(path, 7, "");
    const std::string bytes = docstore_test::file_bytes(path);
    s.dialogs().yes_no_answers.push_back(true);  // replace what the other program wrote

    s.h.request_close();
    s.h.step(3);
    EXPECT_EQ(s.prompt_text(), "Savechanges?show.packSaveDiscardCancel");
    ASSERT_TRUE(s.click_prompt("Save"));
    EXPECT_EQ(s.docs().error, "Cannot save " + path.string() +
                                  ".\nReopen this project to upgrade it before saving.\n\nThe file on disk is as it "
                                  "was before this save; the project stays open here with all its changes.");
    EXPECT_FALSE(s.docs().after_save);
    EXPECT_FALSE(s.docs().pending);
    EXPECT_TRUE(s.h.step(3));
    EXPECT_EQ(docstore_test::file_bytes(path), bytes);
    EXPECT_EQ(s.title(), "show.pack * \u2014 Haulvane");
}

TEST(SaveChangesPrompt, DiscardRunsTheActionAndCancelDropsIt) {
    Session s;
    const auto path = s.dir() / "show.pack";
    write_project(path, project_with_waiting(3));

    // Open Recent on a modified document, then Cancel: nothing opened.
    s.edit();
    s.request(documents::OpenPath{path});
    ASSERT_TRUE(s.prompt_shown());
    s.click_prompt("Cancel");
    s.h.step();
    EXPECT_FALSE(s.prompt_shown());
    EXPECT_EQ(s.docs().load_counter, 0u);
    EXPECT_EQ(s.title(), "Untitled * \u2014 Haulvane");

    // Again, then Discard: opened without saving.
    s.request(documents::OpenPath{path});
    s.click_prompt("Discard");
    EXPECT_EQ(s.docs().load_counter, 1u);
    EXPECT_EQ(s.scene().waiting.size(), 3u);
    EXPECT_EQ(s.title(), "show.pack \u2014 Haulvane");
    EXPECT_TRUE(s.dialogs().calls.empty());

    // Quit on a modified file, then Discard: the program ends, the file as it was.
    s.edit();
    s.h.request_close();
    s.h.step(2);
    EXPECT_FALSE(s.click_prompt("Discard"));
    EXPECT_EQ(read_back(path), project_with_waiting(3));
}

TEST(SaveChangesPrompt, SaveThenOpenOpensOnlyAfterTheSave) {
    Session s;
    const auto first = s.dir() / "first.pack";
    const auto second = s.dir() / "second.pack";
    write_project(first, project_with_waiting(1));
    write_project(second, project_with_waiting(2));
    s.request(documents::OpenPath{first});
    s.edit();
    s.answer_file(second);
    s.shortcut(Key::O);
    s.h.step();
    ASSERT_TRUE(s.prompt_shown());
    s.click_prompt("Save");  // saved in place at the end of this frame
    EXPECT_EQ(read_back(first), project_with_waiting(2));
    EXPECT_TRUE(std::holds_alternative<documents::Open>(*s.docs().pending));
    s.h.step();  // the open dialog, then the second file
    EXPECT_EQ(s.docs().current_file, real(second));
    EXPECT_EQ(s.docs().save_counter, 1u);
    EXPECT_EQ(s.docs().load_counter, 2u);
    EXPECT_EQ(s.docs().recent, (std::vector<fs::path>{real(second), real(first)}));
}

// ---------------------------------------------------------------------------
// The title

TEST(DocumentTitle, FollowsTheFileAndTheUnsavedChanges) {
    Session s;
    EXPECT_EQ(s.title(), "Untitled \u2014 Haulvane");
    s.edit();
    EXPECT_EQ(s.title(), "Untitled * \u2014 Haulvane");
    s.scene().waiting.pop_back();
    s.h.step();
    EXPECT_EQ(s.title(), "Untitled \u2014 Haulvane");

    // A file name that is not UTF-8 opens, with a replacement character in
    // the title; only the recent list refuses it.
    const fs::path odd = s.dir() / "show\xff.pack";
    write_project(odd, project_with_waiting(1));
    s.request(documents::OpenPath{odd});
    EXPECT_EQ(s.docs().load_counter, 1u);
    EXPECT_EQ(s.title(), "show\uFFFD.pack \u2014 Haulvane");
    EXPECT_EQ(s.docs().error,
              "Project opened/saved, but recent projects could not be updated: "
              "This filename cannot be stored in recent projects");
    s.docs().error.reset();
    s.scene().waiting[0].selected = true;
    s.h.step();
    EXPECT_EQ(s.title(), "show\uFFFD.pack \u2014 Haulvane");
    s.scene().waiting[0].colour = case_::CaseColour::Red;
    s.h.step();
    EXPECT_EQ(s.title(), "show\uFFFD.pack * \u2014 Haulvane");
}

}  // namespace documents_test
