// Random sequences of what a user does around the typed number fields,
// through the real main UI pass and the input queue, checked against a
// model of the fields written here and nowhere else: single clicks into a
// field (the same one or another), digits, Enter, Tab, Shift+Tab, Escape,
// a click beside the fields, Ctrl+S, Ctrl held through two shortcuts, the
// close request, a menu opened by a click and an item chosen in it, an item
// chosen in a list, a check box, each followed at once by a click on a field. The places
// are the Selected truck and Selected case panes, the Settings window's
// truck sizes and layer split, the export dialog's Split and the library
// and inventory editors' rows. Each sequence falls into frames of one event,
// of 1 to 4 or of 1 to 40 events; it ends with a save (Ctrl+S, Done, Save
// library, Save inventory), and the model says what each field, the saved
// project file (read back with the project's reader), settings.json and
// the library database must hold.
//
// The Selected case pane edits a case of a project of two packs, with a
// case of the same kind waiting in the live one, through every field that
// changes a case's kind (its name, model, colour, casters and sizes). In
// the panes of the main window the model also keeps the document's states,
// one for each edit that changed it; after the sequence the live document
// and every file a save wrote must hold the same cases in every pack, the
// undo history one entry per edit, and Ctrl+Z, once per entry, must give
// back each state in turn, the first one bit for bit.
//
// The model's rules: a click on a field, Tab or Shift+Tab begins an entry
// with the field's text selected, so that digits replace it; digits while
// no field types go nowhere. An entry that ends in any way but Escape hands
// its number over once, through the field's range and its check (a case
// must stay in its truck); Escape gives the old value back, and while no
// field types it closes Settings or the export dialog (an editor asks
// first when its draft changed). Tab and Shift+Tab go on from the field
// typing or last used to the next or previous one, and past the last (or
// before the first) end the entry. A document action waits for the entry:
// Ctrl+S saves the typed value, and a second shortcut with Ctrl still held
// (N, O, Q, Shift+S) runs after that save. A click right after a list or a
// menu closed counts where it lands.
//
// Each failure prints its seed, its sequence and the steps it made.
// HAULVANE_FIELDS_SEED sets the seed, HAULVANE_FIELDS_SEQUENCES how many
// sequences run, HAULVANE_FIELDS_SEQUENCE runs one alone, HAULVANE_FIELDS_SHOW
// how many failures are shown in full (10), and HAULVANE_FIELDS_SKIP leaves
// out step kinds (a comma list of the names in kStepNames), to tell one
// fault from another.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "document/history.hpp"
#include "document/packs.hpp"
#include "drawing/drawing.hpp"
#include "engine/gui.hpp"
#include "engine/ui_memory.hpp"
#include "inventory/inventory.hpp"
#include "library/libraries.hpp"
#include "model/case_limits.hpp"
#include "model/case_records.hpp"
#include "support/environment.hpp"
#include "support/gui_probe.hpp"
#include "support/harness.hpp"
#include "support/queued_events.hpp"
#include "support/scene_builders.hpp"
#include "ui/settings.hpp"

namespace fields_random_test {

namespace fs = std::filesystem;
using engine::Key;
using harness::Harness;
using harness::QueuedEvents;

// ---- the run

using harness::from_environment;

constexpr std::uint64_t kDefaultSeed = 20260611;
// The sequences a run makes, as many under the address sanitizer (some
// 20 s in a plain build, 45 s there).
constexpr std::uint64_t kSequences = 400;

// One sequence's random source, from the run's seed and its number.
std::uint64_t sequence_seed(std::uint64_t seed, std::uint64_t sequence) {
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + sequence + 0x2545F4914F6CDD1Dull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
    bool chance(double p) { return uniform(1.0) < p; }
    double uniform(double below) { return std::uniform_real_distribution<double>(0.0, below)(engine_); }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[below(from.size())];
    }

private:
    std::mt19937_64 engine_;
};

// ---- values

using Value = std::variant<float, std::int64_t, std::string>;

std::string shown(const Value& v) {
    if (const float* f = std::get_if<float>(&v)) return fmt::format("{}", *f);
    if (const std::int64_t* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    return "\"" + std::get<std::string>(v) + "\"";
}

// What a place holds: its fields' values in their Tab order, and the
// values its lists set (a case's model, a page size, a row's colour).
struct Snapshot {
    std::vector<Value> values;
    std::vector<int> extras;
    bool operator==(const Snapshot&) const = default;
};

// ---- the places, as the model knows them

enum class Kind : std::uint8_t {
    Checked,  // a number that counts once its entry ends, through the place's check
    Live,     // a draft's number, which takes each keystroke's number
    Count,    // a draft's whole number, the same way
    Text,     // a text, which takes each keystroke
};

struct Field {
    std::string name;
    Kind kind = Kind::Checked;
    float min = 0.0f;  // the shown number's range (equal ends: none)
    float max = 0.0f;
    float factor = 1.0f;              // the shown number per stored unit
    const char* format = "%.3f";      // the text a Checked field's entry begins with
    std::vector<std::string> chunks;  // what is typed into it
    // The most digits its text holds, none when 0: the inventory's columns
    // are as wide as their longest number, so that a longer one would move
    // every cell right of it away from where the test found it.
    std::size_t most_digits = 0;
};

enum class PlaceId : std::uint8_t {
    TruckPane,
    CasePane,
    SettingsTruck,
    SettingsSplit,
    ExportDialog,
    LibraryEditor,
    InventoryEditor,
};

// An item of a list and what choosing it sets.
struct Item {
    std::string label;
    std::vector<std::pair<std::size_t, Value>> fields;
    std::vector<std::pair<std::size_t, int>> extras;
};
struct List {
    std::string name;
    std::vector<Item> items;
};

struct Place {
    PlaceId id;
    const char* name;
    std::vector<Field> fields;
    std::vector<std::string> extras;
    std::vector<List> lists;
    bool main_window = false;  // the menu bar and the document shortcuts work
    // A click beside the fields lands in their own window, which keeps the
    // field last used as the place Tab goes on from; elsewhere (the space
    // under the library table) nothing says where Tab goes, and no Tab
    // follows it until a field is clicked.
    bool beside_keeps_focus = true;
    // The extra a check box of the place toggles, when it has one.
    std::optional<std::size_t> check;
};

const std::vector<std::string> kLengthChunks = {"8", "14", "17", "9.5", "2", "40", "0.5", "1"};
const std::vector<std::string> kWideChunks = {"2", "2.4", "2.7", "3", "1.8", "7", "0.2", "1"};
const std::vector<std::string> kSplitChunks = {"0.5", "1.2", "2", "0.25", "40", "0"};
const std::vector<std::string> kCaseChunks = {"0.45", "0.8", "1.2", "2", "3", "0.2", "5", "1", "0.7"};
const std::vector<std::string> kMillimetreChunks = {"700", "1111", "222", "450", "3", "0"};
const std::vector<std::string> kCountChunks = {"2", "3", "1", "0"};
const std::vector<std::string> kTextChunks = {"14", "7", "22"};

Field length_field(const char* name, float min, float max, const std::vector<std::string>& chunks) {
    return {name, Kind::Checked, min, max, 1.0f, "%.3f", chunks};
}
Field text_field(std::string name) { return {std::move(name), Kind::Text, 0.0f, 0.0f, 1.0f, "", kTextChunks}; }
Field millimetre_field(std::string name) {
    return {std::move(name), Kind::Live, 1.0f, case_limits::kMaxCaseSize * 1000.0f, 1000.0f, "", kMillimetreChunks};
}

// The presets a truck list offers, from the program's table of sizes.
Item preset_item(std::size_t preset, std::size_t length, std::size_t width, std::size_t height) {
    const case_::TruckPreset& p = case_::kTruckPresets[preset];
    return {std::string(p.name), {{length, p.size.length}, {width, p.size.width}, {height, p.size.height}}, {}};
}
List colour_list(std::size_t row) {
    auto item = [row](case_::CaseColour colour) {
        return Item{std::string(case_::colour_label(colour)), {}, {{row, static_cast<int>(colour)}}};
    };
    return {"row " + std::to_string(row + 1) + " Colour", {item(case_::CaseColour(7)), item(case_::CaseColour(2))}};
}

const Place& place(PlaceId id) {
    static const std::vector<Place> places = [] {
        std::vector<Place> out;
        out.push_back(
            {PlaceId::TruckPane,
             "the Selected truck pane",
             {text_field("Truck name"), length_field("Length", 1.0f, 30.0f, kLengthChunks),
              length_field("Width", 0.5f, 5.0f, kWideChunks), length_field("Height", 0.5f, 5.0f, kWideChunks)},
             {},
             {{"the preset list", {preset_item(1, 1, 2, 3), preset_item(4, 1, 2, 3)}}},
             true});
        auto case_size = [](const char* name) {
            return Field{name, Kind::Checked, 0.0f, 0.0f, 1.0f, "%.2f", kCaseChunks};
        };
        auto colour = [](int c) { return Item{std::string(case_::colour_label(case_::CaseColour(c))), {}, {{1, c}}}; };
        Place case_pane{PlaceId::CasePane,
                        "the Selected case pane",
                        {text_field("Name"), case_size("Width"), case_size("Depth"), case_size("Height")},
                        {"model", "colour", "casters"},
                        {{"the Model list", {{"Truss", {}, {{0, 1}}}, {"Set cart", {}, {{0, 3}}}}},
                         {"the Colour list", {colour(7), colour(2)}}},
                        true};
        case_pane.check = 2;
        out.push_back(case_pane);
        out.push_back({PlaceId::SettingsTruck,
                       "the Settings window's truck",
                       {length_field("Truck length", 1.0f, 30.0f, kLengthChunks),
                        length_field("Truck width", 0.5f, 5.0f, kWideChunks),
                        length_field("Truck height", 0.5f, 5.0f, kWideChunks)},
                       {},
                       {{"the Default truck list", {preset_item(2, 0, 1, 2), preset_item(5, 0, 1, 2)}}}});
        out.push_back({PlaceId::SettingsSplit,
                       "the Settings window's layer split",
                       {length_field("Layer split", 0.0f, 30.0f, kSplitChunks)},
                       {"page"},
                       {{"the Page size list", {{"A4", {}, {{0, 0}}}, {"Letter", {}, {{0, 2}}}}}}});
        out.push_back({PlaceId::ExportDialog,
                       "the export dialog",
                       {length_field("Split", 0.0f, 30.0f, kSplitChunks)},
                       {"page"},
                       {{"the Page list", {{"A4", {}, {{0, 0}}}, {"Letter", {}, {{0, 2}}}}}}});
        Place library{PlaceId::LibraryEditor, "the library editor", {}, {}, {}, false, false};
        Place inventory{PlaceId::InventoryEditor, "the inventory editor", {}, {}, {}};
        for (std::size_t row = 0; row < 2; ++row) {
            const std::string r = "row " + std::to_string(row + 1) + " ";
            for (Place* p : {&library, &inventory}) {
                p->fields.push_back(text_field(r + "Name"));
                p->fields.push_back(text_field(r + "Category"));
                if (p == &inventory)
                    p->fields.push_back({r + "Qty", Kind::Count, 1.0f, 10000.0f, 1.0f, "", kCountChunks, 4});
                for (const char* size : {"Width", "Depth", "Height"}) {
                    p->fields.push_back(millimetre_field(r + size));
                    // Three digits at most, so that no size outgrows the 1220 mm
                    // the columns are always wide enough for (see most_digits).
                    if (p == &inventory) p->fields.back().most_digits = 3;
                }
                p->extras.push_back(r + "colour");
                p->lists.push_back(colour_list(row));
            }
        }
        out.push_back(library);
        out.push_back(inventory);
        return out;
    }();
    return places[static_cast<std::size_t>(id)];
}

constexpr PlaceId kPlaces[] = {PlaceId::TruckPane,      PlaceId::CasePane,     PlaceId::SettingsTruck,
                               PlaceId::SettingsSplit,  PlaceId::ExportDialog, PlaceId::LibraryEditor,
                               PlaceId::InventoryEditor};

std::string describe(const Place& p, const Snapshot& s) {
    std::string out;
    const bool named = s.values.size() == p.fields.size();
    for (std::size_t i = 0; i < s.values.size(); ++i)
        out += (i ? ", " : "") + (named ? p.fields[i].name + " " : "") + shown(s.values[i]);
    const bool extras_named = s.extras.size() == p.extras.size();
    for (std::size_t i = 0; i < s.extras.size(); ++i)
        out += "; " + (extras_named ? p.extras[i] + " " : "") + std::to_string(s.extras[i]);
    return out.empty() ? "nothing" : out;
}

// ---- the steps

enum class StepKind : std::uint8_t {
    Click,   // a single click on a number field
    Digits,  // digits typed
    Enter,
    Tab,
    ShiftTab,
    Escape,
    Beside,  // a single click beside the fields
    CtrlS,
    CtrlTwo,  // Ctrl held through S and a second key: N, O, Q or Shift+S
    Close,    // the window's close button, or Ctrl+Q
    Menu,     // View opened by a click, Fit camera to truck chosen, a click on a field
    List,     // a list opened, an item chosen, a click on a field
    Check,    // a click on the place's check box
};
const char* const kStepNames[] = {"click",  "digits",   "enter", "tab",  "shift-tab", "escape", "beside",
                                  "ctrl-s", "ctrl-two", "close", "menu", "list",      "check"};

struct Step {
    StepKind kind = StepKind::Click;
    std::size_t field = 0;  // clicked (also after a list or a menu)
    std::string digits;
    std::size_t list = 0;
    std::size_t item = 0;
    Key second = Key::Unknown;  // CtrlTwo: N, O, Q, or S with Shift
    bool by_key = false;        // Close: Ctrl+Q rather than the close button
};

std::string describe(const Place& p, const Step& s) {
    switch (s.kind) {
        case StepKind::Click: return "click " + p.fields[s.field].name;
        case StepKind::Digits: return "\"" + s.digits + "\"";
        case StepKind::Enter: return "Enter";
        case StepKind::Tab: return "Tab";
        case StepKind::ShiftTab: return "Shift+Tab";
        case StepKind::Escape: return "Escape";
        case StepKind::Beside: return "click beside";
        case StepKind::CtrlS: return "Ctrl+S";
        case StepKind::CtrlTwo:
            return std::string("Ctrl held through S, ") + (s.second == Key::N   ? "N"
                                                           : s.second == Key::O ? "O"
                                                           : s.second == Key::Q ? "Q"
                                                                                : "Shift+S");
        case StepKind::Close: return s.by_key ? "Ctrl+Q" : "the close button";
        case StepKind::Menu: return "View, Fit camera to truck, click " + p.fields[s.field].name;
        case StepKind::List:
            return p.lists[s.list].name + ": " + p.lists[s.list].items[s.item].label + ", click " +
                   p.fields[s.field].name;
        case StepKind::Check: return "click " + p.extras[*p.check];
    }
    return "?";
}

// ---- the model

// A typed text counts only when it is one number from its first character
// to its last: digits typed after the shown text (13.580.5) are refused.
std::optional<float> read_float(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const float v = std::strtof(begin, &end);
    if (end == begin || end != begin + text.size()) return std::nullopt;
    return v;
}
std::optional<std::int64_t> read_whole(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin || end != begin + text.size()) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// Where the sequence left the program.
enum class Outcome : std::uint8_t {
    Running,        // the place is still in front
    Quit,           // the program quit
    Prompted,       // "Save changes?" asks before the quit
    MaybePrompted,  // the document changed and changed back: quit, or the question
    NewDocument,
    Reopened,
    Closed,  // the window or editor closed without saving
    Asked,   // an editor asks "Discard changes?"
    Saved,   // an editor saved and closed
};
const char* const kOutcomeNames[] = {"still open",
                                     "quit",
                                     "Save changes? asked",
                                     "quit or Save changes?",
                                     "a new document",
                                     "reopened",
                                     "closed",
                                     "Discard changes? asked",
                                     "saved"};

// The case pane's case stands on the floor of the default truck, across its
// middle and 4 m from its middle toward the doors; a size is taken when the
// case stays inside the truck (0.1 mm of slack) and is at least 0.3 m.
bool case_size_fits(std::size_t field, float v) {
    if (!std::isfinite(v) || v < 0.3f) return false;
    const case_::TruckSize truck = case_::kDefaultTruckSize;
    const double room = field == 1 ? truck.width / 2.0 : field == 2 ? truck.length / 2.0 - 4.0 : truck.height;
    const double need = field == 3 ? v : v / 2.0;
    return need <= room + 0.0001;
}

class Model {
public:
    Model(const Place& p, const Snapshot& start) : place(p), now(start), original(start), stored(start), saved(start) {
        files["show.pack"] = start;
    }

    const Place& place;
    Snapshot now;       // what the place holds
    Snapshot original;  // what it opened with
    Snapshot stored;    // the library's database, the inventory's waiting cases
    Snapshot saved;     // the document as last saved
    bool changed_since_save = false;
    std::map<std::string, Snapshot> files;  // what each project file holds
    std::string file = "show.pack";
    std::vector<std::string> answers;  // the file dialogs' answers, in order
    Outcome outcome = Outcome::Running;
    // The document's states, one for each edit that changed it, from the
    // one it opened with: what undo gives back, in turn.
    std::vector<Snapshot> states{now};

    struct Entry {
        std::size_t field;
        std::string text;
        bool selected = true;
        bool typed = false;
        Value start;
        std::string initial;  // the text the entry began with
    };
    std::optional<Entry> entry;
    std::optional<std::size_t> focus;  // where Tab goes on from

    bool document_keys() const { return place.main_window; }
    bool done() const { return outcome != Outcome::Running; }

    void apply(const Step& s) {
        switch (s.kind) {
            case StepKind::Click:
                take();
                begin(s.field);
                break;
            case StepKind::Digits: type(s.digits); break;
            case StepKind::Enter:
                if (entry) {
                    take();
                } else {
                    enter_with_nothing_typing();
                }
                break;
            case StepKind::Tab: tab(+1); break;
            case StepKind::ShiftTab: tab(-1); break;
            case StepKind::Escape:
                if (entry) {
                    cancel();
                } else {
                    escape_with_nothing_typing();
                }
                break;
            case StepKind::Beside:
                take();
                if (!place.beside_keeps_focus) focus.reset();
                break;
            case StepKind::CtrlS:
                if (document_keys()) {
                    take();
                    save();
                }
                break;
            case StepKind::CtrlTwo:
                if (document_keys()) {
                    take();
                    save();
                    second_shortcut(s.second);
                } else if (s.second == Key::Q) {
                    close();
                }
                break;
            case StepKind::Close: close(); break;
            case StepKind::Menu:
                take();
                begin(s.field);
                break;
            case StepKind::List:
                take();
                choose(place.lists[s.list].items[s.item]);
                edit_done();
                begin(s.field);
                break;
            case StepKind::Check:
                take();
                now.extras[*place.check] = now.extras[*place.check] == 0 ? 1 : 0;
                changed_since_save = true;
                edit_done();
                // Tab goes nowhere from a check box.
                focus.reset();
                break;
        }
    }

    // What ends the sequence when nothing else did: a save.
    void finish() {
        switch (place.id) {
            case PlaceId::TruckPane:
            case PlaceId::CasePane: apply({StepKind::CtrlS}); break;
            case PlaceId::SettingsTruck:
            case PlaceId::SettingsSplit:
                // Done.
                take();
                outcome = Outcome::Closed;
                break;
            case PlaceId::ExportDialog: break;
            case PlaceId::LibraryEditor:
            case PlaceId::InventoryEditor:
                // Save library, Save inventory.
                take();
                save_draft();
                break;
        }
    }

    // The inventory's saved waiting cases go into the project with Ctrl+S.
    void save_project_after_inventory() {
        files[file] = stored;
        saved = stored;
    }

    bool draft_changed() const { return now != original; }

    enum class Changed : std::uint8_t { No, Yes, Perhaps };
    Changed document_changed() const {
        if (document() != saved) return Changed::Yes;
        return changed_since_save ? Changed::Perhaps : Changed::No;
    }

private:
    const Field& field(std::size_t i) const { return place.fields[i]; }

    const Snapshot& document() const { return place.id == PlaceId::InventoryEditor ? stored : now; }

    // An edit has ended: a number handed over, a text's entry left, an item
    // chosen, a box ticked. One that changed the document is a state undo
    // gives back.
    void edit_done() {
        if (!(now == states.back())) states.push_back(now);
    }

    void set(std::size_t i, const Value& v) {
        if (now.values[i] == v) return;
        now.values[i] = v;
        changed_since_save = true;
    }

    void begin(std::size_t i) {
        std::string initial;
        if (field(i).kind == Kind::Checked) {
            char text[64];
            std::snprintf(text, sizeof text, field(i).format,
                          static_cast<double>(std::get<float>(now.values[i]) * field(i).factor));
            initial = text;
        }
        entry = Entry{i, {}, true, false, now.values[i], initial};
        focus = i;
    }

    void type(const std::string& digits) {
        if (!entry) return;
        entry->text = entry->selected ? digits : entry->text + digits;
        entry->selected = false;
        entry->typed = true;
        const Field& f = field(entry->field);
        switch (f.kind) {
            case Kind::Checked: break;
            case Kind::Text: set(entry->field, entry->text); break;
            case Kind::Live:
                if (const auto v = read_float(entry->text)) {
                    const float shown_number = std::clamp(*v, f.min, f.max);
                    // A cell writes only when its number changed.
                    if (shown_number != std::get<float>(now.values[entry->field]) * f.factor)
                        set(entry->field, shown_number / f.factor);
                }
                break;
            case Kind::Count:
                if (const auto n = read_whole(entry->text))
                    set(entry->field, std::clamp<std::int64_t>(*n, static_cast<std::int64_t>(f.min),
                                                               static_cast<std::int64_t>(f.max)));
                break;
        }
    }

    // The entry ends in any way but Escape.
    void take() {
        if (!entry) return;
        const Field& f = field(entry->field);
        if (f.kind == Kind::Checked && entry->typed && entry->text != entry->initial) {
            if (const auto v = read_float(entry->text)) {
                float metres = *v;
                if (f.min < f.max) metres = std::clamp(metres / f.factor, f.min, f.max);
                const bool fits = place.id != PlaceId::CasePane || case_size_fits(entry->field, metres);
                if (fits) set(entry->field, metres);
            }
        }
        // A live field took the numbers on the way; a refused text gives
        // back the value the entry began with.
        if (entry->typed &&
            ((f.kind == Kind::Live && !read_float(entry->text)) || (f.kind == Kind::Count && !read_whole(entry->text))))
            set(entry->field, entry->start);
        focus = entry->field;
        entry.reset();
        edit_done();
    }

    void cancel() {
        if (!entry) return;
        if (field(entry->field).kind != Kind::Checked) set(entry->field, entry->start);
        focus = entry->field;
        entry.reset();
        edit_done();
    }

    void tab(int direction) {
        const std::optional<std::size_t> from = entry ? std::optional<std::size_t>(entry->field) : focus;
        if (!from) return;
        take();
        const long next = static_cast<long>(*from) + direction;
        if (next >= 0 && next < static_cast<long>(place.fields.size())) begin(static_cast<std::size_t>(next));
    }

    void choose(const Item& item) {
        for (const auto& [i, v] : item.fields) set(i, v);
        for (const auto& [i, v] : item.extras) {
            if (now.extras[i] == v) continue;
            now.extras[i] = v;
            changed_since_save = true;
        }
    }

    void save() {
        files[file] = document();
        saved = document();
        changed_since_save = false;
    }

    void second_shortcut(Key key) {
        if (key == Key::N) outcome = Outcome::NewDocument;
        if (key == Key::Q) outcome = Outcome::Quit;
        if (key == Key::O) {
            answers.push_back(file);
            outcome = Outcome::Reopened;
        }
        if (key == Key::S) {
            file = "other" + std::to_string(answers.size()) + ".pack";
            answers.push_back(file);
            save();
        }
    }

    void close() {
        take();
        switch (place.id) {
            case PlaceId::TruckPane:
            case PlaceId::CasePane: {
                const Changed changed = document_changed();
                outcome = changed == Changed::No    ? Outcome::Quit
                          : changed == Changed::Yes ? Outcome::Prompted
                                                    : Outcome::MaybePrompted;
                break;
            }
            case PlaceId::LibraryEditor:
            case PlaceId::InventoryEditor: outcome = draft_changed() ? Outcome::Asked : Outcome::Quit; break;
            default: outcome = Outcome::Quit; break;
        }
    }

    void escape_with_nothing_typing() {
        switch (place.id) {
            case PlaceId::SettingsTruck:
            case PlaceId::SettingsSplit:
            case PlaceId::ExportDialog: outcome = Outcome::Closed; break;
            case PlaceId::LibraryEditor:
            case PlaceId::InventoryEditor: outcome = draft_changed() ? Outcome::Asked : Outcome::Closed; break;
            default: break;
        }
    }

    // The editors save on Enter, as their Save buttons do.
    void enter_with_nothing_typing() {
        if (place.id == PlaceId::LibraryEditor || place.id == PlaceId::InventoryEditor) save_draft();
    }

    // A library keeps unique case names; a draft that breaks that stays open.
    void save_draft() {
        if (place.id == PlaceId::LibraryEditor) {
            std::set<std::string> names;
            for (std::size_t i = 0; i < place.fields.size(); i += 5)
                if (!names.insert(std::get<std::string>(now.values[i])).second) return;
            stored = now;
        } else {
            stored = waiting_rows(now);
        }
        outcome = Outcome::Saved;
    }

public:
    // The inventory's rows as the waiting cases they stand for, read back
    // into rows: equal neighbours become one row.
    static Snapshot waiting_rows(const Snapshot& rows) {
        Snapshot out;
        const std::size_t width = 6;
        for (std::size_t r = 0; r * width < rows.values.size(); ++r) {
            const std::vector<Value> row(rows.values.begin() + static_cast<long>(r * width),
                                         rows.values.begin() + static_cast<long>((r + 1) * width));
            const int colour = rows.extras[r];
            const std::size_t n = out.extras.size();
            const bool same =
                n > 0 && out.extras[n - 1] == colour && out.values[(n - 1) * width] == row[0] &&
                out.values[(n - 1) * width + 1] == row[1] &&
                std::equal(row.begin() + 3, row.end(), out.values.begin() + static_cast<long>((n - 1) * width + 3));
            if (same) {
                std::get<std::int64_t>(out.values[(n - 1) * width + 2]) += std::get<std::int64_t>(row[2]);
                continue;
            }
            out.values.insert(out.values.end(), row.begin(), row.end());
            out.extras.push_back(colour);
        }
        return out;
    }
};

// ---- the program's side: opening a place, finding it, reading it

case_::CaseScene& scene(Harness& h) { return h.res<case_::CaseScene>(); }

// Saves the document as show.pack from the start, so that Ctrl+S writes a file.
void save_as_show(Harness& h) {
    h.dialogs().file_answers.push_back(h.scratch() / "show.pack");
    documents::request_action(h.res<documents::Documents>(), scene(h), documents::SaveAs{});
    h.step(3);
}

case_::CaseRecord library_row(const char* name) {
    case_::CaseRecord c = libraries::new_library_row();
    c.preset_name = name;
    return c;
}

void open(Harness& h, PlaceId id) {
    // The side panel's properties region as tall as the window allows.
    h.res<engine::GuiState>().memory.insert(engine::ui_id("properties_region_height"), 2000.0f);
    h.step(2);
    switch (id) {
        case PlaceId::TruckPane:
            scene(h).truck_set.selected_truck = 0;
            save_as_show(h);
            break;
        case PlaceId::CasePane: {
            // Two packs of the same two cases: the one the pane edits, placed
            // in both, and one of the same kind, waiting in the live pack and
            // placed toward the closed end in the other.
            case_::CaseScene& s = scene(h);
            const case_::TruckRecord& t = s.truck_set.trucks[0];
            s.placed = {test_scene::box(0.6f, 0.6f, 0.6f, t.x, t.y - 4.0f, t.z)};
            s.placed[0].preset_name = "Amp";
            std::vector<case_::PackRecord> packs = packs::all_packs(s);
            packs.push_back({"Pack 2", packs.front().content});
            case_::CaseRecord second = s.placed[0];
            second.position.y = t.y + 4.0f;
            packs.back().content.placed.push_back(second);
            second.position = {0.0f, 0.0f, 0.0f};
            s.waiting = {second};
            packs.front().content.waiting = {second};
            s.packs = packs;
            s.active_pack = 0;
            s.placed[0].selected = true;
            save_as_show(h);
            break;
        }
        case PlaceId::SettingsTruck:
        case PlaceId::SettingsSplit:
            h.res<settings::Settings>().open = true;
            h.res<settings::Settings>().section =
                id == PlaceId::SettingsTruck ? settings::SettingsSection::NewFiles : settings::SettingsSection::Export;
            break;
        case PlaceId::ExportDialog: h.res<drawing::DrawingExport>().open = true; break;
        case PlaceId::LibraryEditor: {
            // A library stored first, so that the editor edits what the
            // database holds.
            auto& libs = h.res<libraries::Libraries>();
            libraries::open_library_editor(libs, {"Tour kit", {library_row("Amp"), library_row("Desk")}, {}},
                                           std::nullopt);
            EXPECT_TRUE(libraries::save_library_draft(libs)) << libs.error.value_or("");
            for (std::size_t i = 0; i < libs.libraries.size(); ++i)
                if (libs.libraries[i].name == "Tour kit") libraries::open_library_editor(libs, libs.libraries[i], i);
            break;
        }
        case PlaceId::InventoryEditor:
            scene(h).waiting = {library_row("Amp"), library_row("Desk")};
            save_as_show(h);
            inventory::open_editor(h.res<inventory::InventoryUi>(), scene(h), 0);
            break;
    }
    h.step(3);
}

Value name_of(const case_::CaseRecord& c) { return c.preset_name.value_or(""); }

Snapshot library_snapshot(const std::vector<case_::CaseRecord>& cases) {
    Snapshot s;
    for (const case_::CaseRecord& c : cases) {
        s.values.insert(s.values.end(), {name_of(c), c.category, c.width, c.depth, c.height});
        s.extras.push_back(static_cast<int>(c.colour));
    }
    return s;
}

Snapshot inventory_snapshot(const std::vector<inventory::InventoryRow>& rows) {
    Snapshot s;
    for (const inventory::InventoryRow& r : rows) {
        const case_::CaseRecord& c = r.case_;
        s.values.insert(s.values.end(),
                        {name_of(c), c.category, static_cast<std::int64_t>(r.quantity), c.width, c.depth, c.height});
        s.extras.push_back(static_cast<int>(c.colour));
    }
    return s;
}

// Waiting cases as rows of one case each, then equal neighbours as one.
Snapshot waiting_snapshot(const std::vector<case_::CaseRecord>& waiting) {
    std::vector<inventory::InventoryRow> rows;
    rows.reserve(waiting.size());
    for (const case_::CaseRecord& c : waiting) rows.push_back({c, 1});
    return Model::waiting_rows(inventory_snapshot(rows));
}

// A document's values as the place shows them.
Snapshot document_snapshot(PlaceId id, const std::vector<case_::TruckRecord>& trucks,
                           const std::vector<case_::CaseRecord>& placed,
                           const std::vector<case_::CaseRecord>& waiting) {
    Snapshot s;
    if (id == PlaceId::TruckPane && !trucks.empty()) {
        const case_::TruckRecord& t = trucks[0];
        s.values = {t.name, t.length, t.width, t.height};
    }
    if (id == PlaceId::CasePane && !placed.empty()) {
        const case_::CaseRecord& c = placed[0];
        s.values = {name_of(c), c.width, c.depth, c.height};
        s.extras = {static_cast<int>(c.model), static_cast<int>(c.colour), c.casters ? 1 : 0};
    }
    if (id == PlaceId::InventoryEditor) s = waiting_snapshot(waiting);
    return s;
}

// What the place holds now.
Snapshot read_now(Harness& h, PlaceId id) {
    const auto& prefs = h.res<settings::Settings>();
    switch (id) {
        case PlaceId::TruckPane:
        case PlaceId::CasePane:
            return document_snapshot(id, scene(h).truck_set.trucks, scene(h).placed, scene(h).waiting);
        case PlaceId::SettingsTruck: return {{prefs.truck.length, prefs.truck.width, prefs.truck.height}, {}};
        case PlaceId::SettingsSplit: return {{prefs.split}, {static_cast<int>(prefs.page)}};
        case PlaceId::ExportDialog: {
            const auto& e = h.res<drawing::DrawingExport>();
            return {{e.split}, {static_cast<int>(e.page)}};
        }
        case PlaceId::LibraryEditor: {
            const auto& libs = h.res<libraries::Libraries>();
            return libs.draft ? library_snapshot(libs.draft->cases) : Snapshot{};
        }
        case PlaceId::InventoryEditor: {
            const auto& inv = h.res<inventory::InventoryUi>();
            return inv.draft ? inventory_snapshot(*inv.draft) : Snapshot{};
        }
    }
    return {};
}

// What a project file holds, read back with the project's reader.
std::optional<Snapshot> read_file(const fs::path& path, PlaceId id, std::string& error) {
    const auto packs = document_store::read_project(path);
    if (!packs) {
        error = packs.error();
        return std::nullopt;
    }
    const case_::PackContent& content = packs.value().at(0).content;
    return document_snapshot(id, content.trucks, content.placed, content.waiting);
}

// What settings.json holds of the place's values; the values the place
// opened with while there is no file, since nothing is written before a
// setting changes.
Snapshot read_settings_file(Harness& h, PlaceId id, const Snapshot& opened) {
    std::ifstream in(h.roaming_dir() / "settings.json");
    if (!in) return opened;
    const nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
    if (root.is_discarded()) return {{std::string("settings.json unreadable")}, {}};
    if (id == PlaceId::SettingsTruck) {
        const auto& t = root.at("truck");
        return {{t[1].get<float>(), t[0].get<float>(), t[2].get<float>()}, {}};
    }
    int page = -1;
    for (std::size_t i = 0; i < drawing::kPageSizeNames.size(); ++i)
        if (root.at("page").get<std::string>() == drawing::kPageSizeNames[i]) page = static_cast<int>(i);
    return {{root.at("split").get<float>()}, {page}};
}

// The stored library, read back from the application database.
Snapshot read_library(Harness& h) {
    const libraries::Libraries stored = libraries::load_libraries_at_start(h.res<libraries::Libraries>().database_path);
    for (const libraries::CaseLibrary& library : stored.libraries)
        if (library.name == "Tour kit") return library_snapshot(library.cases);
    return {{std::string("no library \"Tour kit\"")}, {}};
}

// ---- the document as a whole

// What makes two cases of one kind, as a user tells them apart: every
// field but where a case stands, how it is turned and whether it is chosen.
using CaseKind = std::tuple<std::string, int, std::string, float, float, float, int, bool, bool>;

std::vector<CaseKind> case_set(const case_::PackContent& content) {
    std::vector<CaseKind> out;
    for (const auto* list : {&content.placed, &content.waiting})
        for (const case_::CaseRecord& c : *list)
            out.emplace_back(c.category, static_cast<int>(c.model), c.preset_name ? "=" + *c.preset_name : "none",
                             c.width, c.depth, c.height, static_cast<int>(c.colour), c.casters, c.start_tipped);
    std::sort(out.begin(), out.end());
    return out;
}

std::string shown(const std::vector<CaseKind>& set) {
    std::string out;
    for (const CaseKind& k : set)
        out += fmt::format("{}{} {}x{}x{} model {} colour {}{}", out.empty() ? "" : ", ", std::get<2>(k),
                           std::get<3>(k), std::get<4>(k), std::get<5>(k), std::get<1>(k), std::get<6>(k),
                           std::get<7>(k) ? " casters" : "");
    return out;
}

// Empty when every pack holds the same cases; otherwise what each holds.
std::string packs_out_of_step(const std::vector<case_::PackRecord>& packs) {
    const bool same = std::all_of(packs.begin(), packs.end(), [&](const case_::PackRecord& p) {
        return case_set(p.content) == case_set(packs.front().content);
    });
    if (same) return {};
    std::string out;
    for (const case_::PackRecord& p : packs) out += "; " + p.name + ": " + shown(case_set(p.content));
    return "packs hold different cases" + out;
}

// ---- finding the places' widgets

// Where the user clicks in a place, found once by the pointer: every
// sequence builds the same windows at the same size.
struct Points {
    std::vector<std::optional<glm::vec2>> fields;  // the number fields
    glm::vec2 beside{0.0f};
    std::vector<glm::vec2> lists;
    std::vector<std::vector<glm::vec2>> items;
    glm::vec2 view_menu{0.0f};
    glm::vec2 fit_camera{0.0f};
    glm::vec2 finish{0.0f};  // Done, Save library, Save inventory
    glm::vec2 check{0.0f};
};

glm::vec2 at(const std::optional<ImVec2>& p, const std::string& what) {
    if (!p) ADD_FAILURE() << "no " << what;
    return p ? glm::vec2(p->x, p->y) : glm::vec2(0.0f);
}

// The centre of a cell of the table of `columns` columns drawn last.
glm::vec2 table_cell(int columns, float header, float row_height, int row, int column) {
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
        const ImGuiTable* table = GImGui->Tables.TryGetMapData(i);
        if (table == nullptr || table->ColumnsCount != columns || table->LastFrameActive != GImGui->FrameCount)
            continue;
        const float top = table->OuterRect.Min.y + header + row_height * static_cast<float>(row);
        return {(table->Columns[column].MinX + table->Columns[column].MaxX) * 0.5f, top + row_height * 0.5f};
    }
    ADD_FAILURE() << "no table of " << columns << " columns";
    return {};
}

// The first window whose name holds `fragment`, as the program draws it.
ImGuiWindow* window(const char* fragment) {
    ImGuiWindow* w = harness::window_named_like(fragment);
    if (!w) ADD_FAILURE() << "no window " << fragment;
    return w;
}

// A point in `w` where no widget is, in the window itself.
glm::vec2 checked_blank(Harness& h, glm::vec2 p, const ImGuiWindow* w, const char* what) {
    h.move_pointer(p.x, p.y);
    h.step();
    if (GImGui->HoveredId != 0 || GImGui->HoveredWindow != w) ADD_FAILURE() << what << " is not blank";
    return p;
}

// Each list's items, the list opened by a click in a harness of its own.
void find_items(PlaceId id, Points& points) {
    const Place& p = place(id);
    for (std::size_t l = 0; l < p.lists.size(); ++l) {
        Harness h;
        open(h, id);
        h.click(points.lists[l].x, points.lists[l].y);
        h.step();
        std::vector<glm::vec2> items;
        for (const Item& item : p.lists[l].items)
            items.push_back(at(harness::find_item(h, "##Combo_", harness::id_in("##Combo_", item.label.c_str())),
                               p.lists[l].name + " item " + item.label));
        points.items.push_back(items);
    }
}

Points survey(PlaceId id) {
    Points points;
    const Place& p = place(id);
    points.fields.resize(p.fields.size());
    Harness h;
    open(h, id);
    auto pane_item = [&](std::initializer_list<harness::IdScope> scopes, const std::string& what) {
        return at(harness::find_item(h, "properties_scroll", harness::id_under("properties_scroll", scopes), 150.0f),
                  what);
    };
    switch (id) {
        case PlaceId::TruckPane:
        case PlaceId::CasePane: {
            const bool truck = id == PlaceId::TruckPane;
            for (std::size_t i = 1; i < 4; ++i) {
                const char* label = p.fields[i].name.c_str();
                points.fields[i] = truck ? pane_item({"truck_size", 0, label, "##value"}, label)
                                         : pane_item({"selection/0", static_cast<int>(i - 1), label, "##value"}, label);
            }
            if (truck) {
                points.lists = {pane_item({"truck_size", 0, "##preset"}, "the preset list")};
            } else {
                points.lists = {pane_item({"selection/0", "Model"}, "the Model list"),
                                pane_item({"selection/0", "Colour"}, "the Colour list")};
                // The box stands at the pane's left edge.
                points.check =
                    at(harness::find_item(h, "properties_scroll",
                                          harness::id_under("properties_scroll", {"selection/0", "Casters"}), 20.0f),
                       "Casters");
            }
            const ImGuiWindow* pane = window("properties_scroll");
            // On the line of the text above the first size row.
            points.beside = checked_blank(h, {pane->Pos.x + pane->Size.x - 20.0f, points.fields[1]->y - 35.0f}, pane,
                                          "beside the sizes");
            points.view_menu = at(harness::menu_button(h, "View"), "the View menu");
            h.click(points.view_menu.x, points.view_menu.y);
            h.step();
            points.fit_camera =
                at(harness::find_item(h, "##Menu_00", harness::id_in("##Menu_00", "Fit camera to truck")),
                   "Fit camera to truck");
            break;
        }
        case PlaceId::SettingsTruck:
        case PlaceId::SettingsSplit: {
            const char* page = id == PlaceId::SettingsTruck ? "settings_page_1" : "settings_page_2";
            const ImGuiWindow* w = window(page);
            const float control = w->Size.x - 200.0f;
            for (std::size_t i = 0; i < p.fields.size(); ++i)
                points.fields[i] =
                    at(harness::find_item(h, page, harness::id_under(page, {p.fields[i].name.c_str(), "##length"}),
                                          control),
                       p.fields[i].name);
            const char* list = id == PlaceId::SettingsTruck ? "Default truck" : "Page size";
            points.lists = {at(harness::find_item(h, page, harness::id_under(page, {list, "##combo"}), control), list)};
            // On the first field's label.
            points.beside = checked_blank(h, {w->Pos.x + 20.0f, points.fields[0]->y}, w, "the label of the first row");
            points.finish = at(
                harness::sweep_for(h, window("user_settings##modal"), harness::id_in("user_settings##modal", "Done")),
                "Done");
            break;
        }
        case PlaceId::ExportDialog: {
            ImGuiWindow* w = window("export_options");
            points.fields[0] = at(harness::sweep_for(h, w, harness::id_in("export_options", "##split")), "Split");
            points.lists = {at(harness::sweep_for(h, w, harness::id_in("export_options", "##page")), "Page")};
            // Right of the options row.
            points.beside =
                checked_blank(h, {w->Pos.x + w->Size.x - 20.0f, points.fields[0]->y}, w, "right of the options");
            break;
        }
        case PlaceId::LibraryEditor:
        case PlaceId::InventoryEditor: {
            const bool library = id == PlaceId::LibraryEditor;
            const int columns = library ? 10 : 11;
            const float header = library ? libraries::kLibraryTableHeaderHeight : 44.0f;
            const float row_height = library ? libraries::kLibraryTableRowHeight : 30.0f;
            const std::size_t per_row = library ? 5 : 6;
            // After Name, Category and Model: the sizes in the library, Qty
            // and the sizes in the inventory.
            constexpr int first_number = 3;
            for (std::size_t i = 0; i < p.fields.size(); ++i) {
                const std::size_t in_row = i % per_row;
                if (in_row < 2) continue;
                points.fields[i] = table_cell(columns, header, row_height, static_cast<int>(i / per_row),
                                              first_number + static_cast<int>(in_row - 2));
            }
            for (int row = 0; row < 2; ++row)
                points.lists.push_back(table_cell(columns, header, row_height, row, library ? 6 : 7));
            // Under the table, in the area it stands in.
            const glm::vec2 under = table_cell(columns, header, row_height, 1, 1) + glm::vec2(0.0f, 80.0f);
            points.beside =
                checked_blank(h, under, window(library ? "cases_scroll" : "inventory_table_scroll"), "under the table");
            const char* modal = library ? "case_library_editor##modal" : "case_inventory_editor##modal";
            points.finish = at(harness::sweep_for(h, window(modal),
                                                  harness::id_in(modal, library ? "Save library" : "Save inventory")),
                               "the save button");
            break;
        }
    }
    find_items(id, points);
    return points;
}

const Points& points(PlaceId id) {
    static std::map<PlaceId, Points> found;
    if (const auto it = found.find(id); it != found.end()) return it->second;
    return found[id] = survey(id);
}

// ---- a sequence

// The events of a run of steps, in parts: a part begins where the user
// waits to see what the part before opened (a list's items, a menu) before
// aiming at it; the close button is pressed once the part before it was
// read. Within a part the events fall into frames as they come.
struct Part {
    QueuedEvents events;
    bool close_after = false;
};

void add_events(std::vector<Part>& parts, const Step& s, const Points& where) {
    using harness::chord;
    using harness::clicked;
    using harness::tapped;
    QueuedEvents& now = parts.back().events;
    const QueuedEvents field =
        s.field < where.fields.size() && where.fields[s.field] ? clicked(*where.fields[s.field]) : QueuedEvents{};
    switch (s.kind) {
        case StepKind::Click: now = now + field; break;
        case StepKind::Digits: now = now + harness::typed(s.digits); break;
        case StepKind::Enter: now = now + tapped(Key::Enter); break;
        case StepKind::Tab: now = now + tapped(Key::Tab); break;
        case StepKind::ShiftTab: now = now + chord({Key::LeftShift}, Key::Tab); break;
        case StepKind::Escape: now = now + tapped(Key::Escape); break;
        case StepKind::Beside: now = now + clicked(where.beside); break;
        case StepKind::CtrlS: now = now + chord({Key::LeftCtrl}, Key::S); break;
        case StepKind::CtrlTwo: {
            const harness::QueuedEvent ctrl_down{harness::QueuedEvent::Kind::Key, Key::LeftCtrl, true, {}, {}};
            const harness::QueuedEvent ctrl_up{harness::QueuedEvent::Kind::Key, Key::LeftCtrl, false, {}, {}};
            const QueuedEvents second = s.second == Key::S ? chord({Key::LeftShift}, Key::S) : tapped(s.second);
            now = now + QueuedEvents{ctrl_down} + tapped(Key::S) + second + QueuedEvents{ctrl_up};
            break;
        }
        case StepKind::Close:
            if (s.by_key) {
                now = now + chord({Key::LeftCtrl}, Key::Q);
            } else {
                parts.back().close_after = true;
                parts.push_back({});
            }
            break;
        case StepKind::Menu:
            now = now + clicked(where.view_menu);
            parts.push_back({clicked(where.fit_camera) + field});
            break;
        case StepKind::List:
            now = now + clicked(where.lists[s.list]);
            parts.push_back({clicked(where.items[s.list][s.item]) + field});
            break;
        case StepKind::Check: now = now + clicked(where.check); break;
    }
}

// The steps a user may take from where the model stands, by weight.
Step next_step(Rng& rng, const Model& m, const std::set<StepKind>& skipped, const Step* before) {
    const Place& p = m.place;
    // A click goes to a field that does not type; a list or a menu ends the
    // entry before its click, which may go to the same field.
    std::vector<std::size_t> numbers;
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < p.fields.size(); ++i) {
        if (p.fields[i].kind == Kind::Text) continue;
        numbers.push_back(i);
        if (!(m.entry && m.entry->field == i)) others.push_back(i);
    }
    struct Weighted {
        StepKind kind;
        double weight;
    };
    // Digits go where something types, and the field's text keeps to its length.
    std::vector<std::string> chunks = kTextChunks;
    if (m.entry) {
        const Field& f = p.fields[m.entry->field];
        chunks.clear();
        for (const std::string& c : f.chunks) {
            const std::size_t length = c.size() + (m.entry->selected ? 0 : m.entry->text.size());
            if (f.most_digits == 0 || length <= f.most_digits) chunks.push_back(c);
        }
    }
    std::vector<Weighted> kinds = {{StepKind::Enter, 1.5}, {StepKind::Escape, 1.0},  {StepKind::Beside, 1.0},
                                   {StepKind::CtrlS, 2.0}, {StepKind::CtrlTwo, 0.6}, {StepKind::Close, 0.3}};
    if (!others.empty()) kinds.push_back({StepKind::Click, 4.0});
    if (!chunks.empty()) kinds.push_back({StepKind::Digits, m.entry ? 6.0 : 1.0});
    if (m.entry || m.focus) kinds.insert(kinds.end(), {{StepKind::Tab, 2.0}, {StepKind::ShiftTab, 1.5}});
    if (p.main_window) kinds.push_back({StepKind::Menu, 0.6});
    if (!p.lists.empty()) kinds.push_back({StepKind::List, 0.8});
    if (p.check) kinds.push_back({StepKind::Check, 0.8});
    // Enter while nothing types in the export dialog exports it.
    if (p.id == PlaceId::ExportDialog && !m.entry)
        std::erase_if(kinds, [](const Weighted& w) { return w.kind == StepKind::Enter; });
    // Escape while nothing types closes the windows: seldom.
    if (!m.entry && !p.main_window)
        for (Weighted& w : kinds)
            if (w.kind == StepKind::Escape) w.weight = 0.3;
    std::erase_if(kinds, [&](const Weighted& w) { return skipped.count(w.kind) > 0; });
    double total = 0.0;
    for (const Weighted& w : kinds) total += w.weight;
    double x = rng.uniform(total);
    // A save is often followed at once by a click: on the field just left,
    // or on another.
    const bool after_save = before && (before->kind == StepKind::CtrlS || before->kind == StepKind::CtrlTwo);
    if (after_save && !others.empty() && !skipped.count(StepKind::Click) && rng.chance(0.5)) x = -1.0;
    StepKind kind = x < 0.0 ? StepKind::Click : kinds.back().kind;
    for (const Weighted& w : kinds) {
        if (x < 0.0) break;
        if (x < w.weight) {
            kind = w.kind;
            break;
        }
        x -= w.weight;
    }
    Step s;
    s.kind = kind;
    s.field = kind == StepKind::Click ? rng.pick(others) : rng.pick(numbers);
    // Often the field just left again, as after a save.
    if (kind == StepKind::Click && m.focus && !m.entry && p.fields[*m.focus].kind != Kind::Text &&
        rng.chance(after_save ? 0.6 : 0.4))
        s.field = *m.focus;
    if (kind == StepKind::Digits) s.digits = rng.pick(chunks);
    if (kind == StepKind::CtrlTwo) s.second = rng.pick(std::vector<Key>{Key::N, Key::O, Key::Q, Key::S});
    if (kind == StepKind::Close) s.by_key = rng.chance(0.5);
    if (kind == StepKind::List) {
        s.list = rng.below(p.lists.size());
        s.item = rng.below(p.lists[s.list].items.size());
    }
    return s;
}

struct FrameKind {
    const char* what;
    std::size_t most;  // events a frame, at most
    double seconds;
};
const FrameKind kFrameKinds[] = {{"one event a frame at 60 a second", 1, 1.0 / 60.0},
                                 {"1 to 4 events a frame at 10 a second", 4, 0.1},
                                 {"1 to 40 events a frame at 5 a second", 40, 0.2}};

struct Tally {
    std::uint64_t sequences = 0;
    std::uint64_t steps = 0;
    std::uint64_t events = 0;
    std::uint64_t undo_checks = 0;  // states given back by a Ctrl+Z and compared
    std::map<std::string, std::uint64_t> places;
    std::map<std::string, std::uint64_t> kinds;
    std::map<std::string, std::uint64_t> outcomes;
};

struct Failure {
    std::uint64_t sequence = 0;
    std::string what;
};

class Sequences {
public:
    Sequences(std::uint64_t seed, std::set<StepKind> skipped) : seed_(seed), skipped_(std::move(skipped)) {}

    void run(std::uint64_t sequence);
    const Tally& tally() const { return tally_; }
    const std::vector<Failure>& failures() const { return failures_; }

private:
    std::uint64_t seed_;
    std::set<StepKind> skipped_;
    Tally tally_;
    std::vector<Failure> failures_;
};

void Sequences::run(std::uint64_t sequence) {
    Rng rng(sequence_seed(seed_, sequence));
    const PlaceId id = kPlaces[rng.below(std::size(kPlaces))];
    const Place& p = place(id);
    const Points& where = points(id);
    const FrameKind& frames = kFrameKinds[rng.below(std::size(kFrameKinds))];

    Harness h;
    open(h, id);
    // The history begins with the place as it opened.
    h.res<history::History>() = {};
    h.step();
    const Snapshot opened = read_now(h, id);
    const std::vector<case_::PackRecord> opened_packs = packs::all_packs(scene(h));
    Model model(p, opened);

    std::vector<Step> steps;
    const std::size_t count = 2 + rng.below(13);
    while (steps.size() < count && !model.done()) {
        steps.push_back(next_step(rng, model, skipped_, steps.empty() ? nullptr : &steps.back()));
        model.apply(steps.back());
    }
    for (const std::string& answer : model.answers) h.dialogs().file_answers.push_back(h.scratch() / answer);

    std::vector<Part> parts(1);
    for (const Step& s : steps) add_events(parts, s, where);
    std::string sizes_text;
    std::size_t event_count = 0;
    for (const Part& part : parts) {
        std::vector<std::size_t> sizes;
        for (std::size_t n = 0; n < part.events.size(); n += sizes.back()) sizes.push_back(1 + rng.below(frames.most));
        for (std::size_t n : sizes) sizes_text += (sizes_text.empty() ? "" : " ") + std::to_string(n);
        if (&part != &parts.back()) sizes_text += " |";
        event_count += part.events.size();
        harness::deliver(h, part.events, sizes, frames.seconds);
        // What the part opened is drawn and shown before the user aims at it.
        if (&part != &parts.back()) harness::deliver(h, {}, {}, frames.seconds);
        if (part.close_after) h.request_close();
    }
    h.step(4);

    std::string said;
    auto describe_steps = [&] {
        std::string out;
        for (const Step& s : steps) out += (out.empty() ? "" : ", ") + describe(p, s);
        return out;
    };
    auto fail = [&](const std::string& what) { said += "\n    " + what; };
    auto expect_same = [&](const std::string& what, const Snapshot& real, const Snapshot& expected) {
        if (!(real == expected))
            fail(what + " holds " + describe(p, real) + "; the model says " + describe(p, expected));
    };

    tally_.sequences += 1;
    tally_.steps += steps.size();
    tally_.events += event_count;
    tally_.places[p.name] += 1;
    for (const Step& s : steps) tally_.kinds[kStepNames[static_cast<int>(s.kind)]] += 1;

    // Where the steps left the program, and what the place holds.
    const auto& docs = h.res<documents::Documents>();
    const bool quit = h.app().exit_requested();
    const bool prompt = docs.waiting && std::holds_alternative<documents::Quit>(*docs.waiting);
    Outcome outcome = model.outcome;
    switch (model.outcome) {
        case Outcome::Running:
        case Outcome::Asked:
            if (quit) fail("the program quit");
            expect_same("the place", read_now(h, id), model.now);
            if (model.outcome == Outcome::Asked) {
                const bool asked = id == PlaceId::LibraryEditor ? h.res<libraries::Libraries>().confirm_discard
                                                                : h.res<inventory::InventoryUi>().confirm_discard;
                if (!asked) fail("nothing asks \"Discard changes?\"");
            }
            break;
        case Outcome::Quit:
            if (!quit) fail("the program did not quit");
            break;
        case Outcome::MaybePrompted: outcome = quit ? Outcome::Quit : Outcome::Prompted; [[fallthrough]];
        case Outcome::Prompted:
            if (!quit && !prompt) fail("nothing asks \"Save changes?\"");
            if (quit && model.outcome == Outcome::Prompted) fail("the program quit without asking \"Save changes?\"");
            break;
        case Outcome::NewDocument:
            if (quit || prompt || docs.current_file) fail("no new document");
            if (!scene(h).truck_set.trucks.empty() &&
                !(scene(h).truck_set.trucks[0].length == h.res<settings::Settings>().truck.length))
                fail("the new document's truck is not the default one");
            break;
        case Outcome::Reopened: {
            if (quit || prompt || docs.current_file != h.scratch() / model.file) fail("the project was not reopened");
            const Snapshot document =
                document_snapshot(id, scene(h).truck_set.trucks, scene(h).placed, scene(h).waiting);
            expect_same("the reopened project", document, model.files[model.file]);
            break;
        }
        case Outcome::Closed:
        case Outcome::Saved: {
            const bool open_now = id == PlaceId::SettingsTruck || id == PlaceId::SettingsSplit
                                      ? h.res<settings::Settings>().open
                                  : id == PlaceId::ExportDialog  ? h.res<drawing::DrawingExport>().open
                                  : id == PlaceId::LibraryEditor ? h.res<libraries::Libraries>().draft.has_value()
                                                                 : h.res<inventory::InventoryUi>().draft.has_value();
            if (open_now) fail(std::string(p.name) + " is still open");
            if (quit) fail("the program quit");
            break;
        }
    }
    tally_.outcomes[kOutcomeNames[static_cast<int>(outcome)]] += 1;

    // The end: a save, where the sequence left the place open.
    std::vector<std::string> finish;
    if (model.outcome == Outcome::Running) {
        model.finish();
        QueuedEvents last;
        if (p.main_window) {
            finish.push_back("Ctrl+S");
            last = harness::chord({Key::LeftCtrl}, Key::S);
        } else if (id != PlaceId::ExportDialog) {
            finish.push_back(id == PlaceId::LibraryEditor     ? "Save library"
                             : id == PlaceId::InventoryEditor ? "Save inventory"
                                                              : "Done");
            last = harness::clicked(where.finish);
        }
        harness::deliver(h, last, {}, frames.seconds);
    }
    if (id == PlaceId::InventoryEditor && model.outcome == Outcome::Saved) {
        finish.push_back("Ctrl+S");
        model.save_project_after_inventory();
        harness::deliver(h, harness::chord({Key::LeftCtrl}, Key::S), {}, frames.seconds);
    }
    if (outcome == Outcome::Prompted && !quit) {
        // Enter answers Save.
        finish.push_back("Enter");
        model.files[model.file] = model.now;
        harness::deliver(h, harness::tapped(Key::Enter), {}, frames.seconds);
        if (!h.app().exit_requested()) fail("the program did not quit after the prompt's Save");
    }
    h.step(4);

    // What was saved, read back.
    switch (id) {
        case PlaceId::TruckPane:
        case PlaceId::CasePane:
        case PlaceId::InventoryEditor:
            for (const auto& [name, expected] : model.files) {
                std::string error;
                const auto saved = read_file(h.scratch() / name, id, error);
                if (!saved) {
                    fail(fmt::format("{} does not read back: {}", name, error));
                } else {
                    expect_same("the file " + name, *saved, expected);
                }
            }
            break;
        case PlaceId::SettingsTruck:
        case PlaceId::SettingsSplit: expect_same("settings.json", read_settings_file(h, id, opened), model.now); break;
        case PlaceId::LibraryEditor: expect_same("the library database", read_library(h), model.stored); break;
        case PlaceId::ExportDialog: break;
    }

    // The document as a whole, where the panes of the main window edited
    // it and the program still runs: every pack of every file a save wrote
    // and of the live document holds the same cases; the history holds one
    // entry per edit, and Ctrl+Z, once per entry, gives back each state the
    // document went through, the first one bit for bit.
    if (p.main_window) {
        for (const auto& [name, expected] : model.files) {
            const auto packs = document_store::read_project(h.scratch() / name);
            if (!packs) continue;  // said above
            if (packs.value().size() != opened_packs.size())
                fail(fmt::format("the file {} holds {} packs", name, packs.value().size()));
            if (const std::string out = packs_out_of_step(packs.value()); !out.empty())
                fail(fmt::format("the file {}: {}", name, out));
        }
    }
    if (p.main_window && model.outcome == Outcome::Running && !h.app().exit_requested()) {
        if (const std::string out = packs_out_of_step(packs::all_packs(scene(h))); !out.empty())
            fail("the live document: " + out);
        const std::size_t edits = model.states.size() - 1;
        const std::size_t entries = h.res<history::History>().undo.size();
        if (entries != edits) fail(fmt::format("the undo history holds {} entries for {} edits", entries, edits));
        for (std::size_t k = edits; k > 0; --k) {
            harness::deliver(h, harness::chord({Key::LeftCtrl}, Key::Z), {}, frames.seconds);
            tally_.undo_checks += 1;
            const std::string what = fmt::format("after Ctrl+Z {} of {}, the document", edits - k + 1, edits);
            expect_same(what, read_now(h, id), model.states[k - 1]);
            if (const std::string out = packs_out_of_step(packs::all_packs(scene(h))); !out.empty())
                fail(fmt::format("{}: {}", what, out));
        }
        if (!(packs::all_packs(scene(h)) == opened_packs))
            fail("undone to its start, the document differs from the one it opened with");
    }

    if (!said.empty()) {
        std::string finish_text;
        for (const std::string& f : finish) finish_text += ", then " + f;
        failures_.push_back(
            {sequence, fmt::format("seed {} sequence {} (HAULVANE_FIELDS_SEED={} HAULVANE_FIELDS_SEQUENCE={}): {}, "
                                   "{} [{}]:\n    {}{}{}",
                                   seed_, sequence, seed_, sequence, p.name, frames.what, sizes_text, describe_steps(),
                                   finish_text, said)});
    }
}

std::string describe(const Tally& t, double seconds) {
    std::string out = fmt::format("{} sequences, {} steps, {} events, {} undo checks in {:.1f} s\n", t.sequences,
                                  t.steps, t.events, t.undo_checks, seconds);
    for (const auto& [name, n] : t.places) out += fmt::format("  {:<36} {:>6}\n", name, n);
    for (const auto& [name, n] : t.kinds) out += fmt::format("  step {:<31} {:>6}\n", name, n);
    for (const auto& [name, n] : t.outcomes) out += fmt::format("  ending {:<29} {:>6}\n", name, n);
    return out;
}

std::set<StepKind> skipped_kinds() {
    std::set<StepKind> out;
    const char* text = std::getenv("HAULVANE_FIELDS_SKIP");
    if (!text) return out;
    const std::string list = std::string(",") + text + ",";
    for (std::size_t k = 0; k < std::size(kStepNames); ++k)
        if (list.find("," + std::string(kStepNames[k]) + ",") != std::string::npos) out.insert(StepKind(k));
    return out;
}

TEST(FieldsRandom, EveryTypedValueEndsWhereTheModelSays) {
    const std::uint64_t seed = from_environment("HAULVANE_FIELDS_SEED").value_or(kDefaultSeed);
    const std::optional<std::uint64_t> only = from_environment("HAULVANE_FIELDS_SEQUENCE");
    const std::uint64_t count = from_environment("HAULVANE_FIELDS_SEQUENCES").value_or(kSequences);

    Sequences sequences(seed, skipped_kinds());
    const auto start = std::chrono::steady_clock::now();
    if (only) {
        sequences.run(*only);
    } else {
        for (std::uint64_t s = 0; s < count; ++s) sequences.run(s);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "seed " << seed << ": " << describe(sequences.tally(), seconds);

    const auto& failures = sequences.failures();
    const std::uint64_t shown_failures = from_environment("HAULVANE_FIELDS_SHOW").value_or(10);
    std::string text;
    for (std::size_t i = 0; i < failures.size() && i < shown_failures; ++i) text += failures[i].what + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << sequences.tally().sequences
                                  << " sequences ended where the model says otherwise:\n"
                                  << text;
}

}  // namespace fields_random_test
