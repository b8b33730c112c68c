// Number fields that hand over a typed value when the typing is left.
//
// While a field's entry is in progress, what its text reads is kept in the
// window's storage at the end of each frame, under keys made from the
// field's id, with the value the field held and the owner it was typed
// over. An entry that ends while its field is drawn hands over the text's
// number there. One that ended otherwise (a field drawn earlier in the
// frame took the keyboard, the typing was ended for an action, a window
// came to the front, a frame did not draw the field) is handed over from
// what was kept, first thing the next time the field is drawn, and only
// once: so a new entry begun in that frame is one of its own.
#include "engine/number_fields.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

#include <imgui_internal.h>

// What follows reads the toolkit's private state (its text entry, its Tab
// search), laid out as in this version alone; another would build and
// misbehave.
static_assert(IMGUI_VERSION_NUM == 18600, "the number fields are written against Dear ImGui 1.86");

namespace engine {
namespace {

// What the fields drawn now edit, as the EntryOwner scopes around them say.
// The toolkit is used from one thread, and each scope puts back what it
// found.
ImGuiID current_owner = 0;
// Whether the field drawn last refused the text an entry of it ended with,
// in this frame.
bool refused_last = false;

// The typed numbers handed over so far.
std::uint64_t handed_over = 0;

// Where a field's entry is kept, in the storage of the field's window.
struct EntryKeys {
    ImGuiID waiting;    // 1 while the entry kept here is still to be handed over or dropped
    ImGuiID number;     // 1 when the value below is a number to hand over, 2 when the text was refused, else 0
    ImGuiID low;        // the value's bytes 0-3
    ImGuiID high;       // the value's bytes 4-7
    ImGuiID held_low;   // the bytes 0-3 of the value the field held then
    ImGuiID held_high;  // its bytes 4-7
    ImGuiID owner;      // what the entry was typed over (EntryOwner)
};

EntryKeys entry_keys(ImGuiID id) {
    return {ImHashStr("number_field/waiting", 0, id),  ImHashStr("number_field/number", 0, id),
            ImHashStr("number_field/low", 0, id),      ImHashStr("number_field/high", 0, id),
            ImHashStr("number_field/held_low", 0, id), ImHashStr("number_field/held_high", 0, id),
            ImHashStr("number_field/owner", 0, id)};
}

// What an entry's text reads: a number, nothing to change, or a text that is
// no number, which the field refuses. A live field keeps the value its entry
// began with the same way.
struct Reading {
    bool number = false;
    ImGuiDataTypeTempStorage value{};
    bool refused = false;
};

void store_words(ImGuiStorage& storage, ImGuiID low, ImGuiID high, const ImGuiDataTypeTempStorage& value) {
    int words[2] = {0, 0};
    static_assert(sizeof(words) == sizeof(value.Data));
    std::memcpy(words, value.Data, sizeof(words));
    storage.SetInt(low, words[0]);
    storage.SetInt(high, words[1]);
}

ImGuiDataTypeTempStorage stored_words(const ImGuiStorage& storage, ImGuiID low, ImGuiID high) {
    ImGuiDataTypeTempStorage value{};
    const int words[2] = {storage.GetInt(low, 0), storage.GetInt(high, 0)};
    std::memcpy(value.Data, words, sizeof(words));
    return value;
}

void keep(ImGuiStorage& storage, const EntryKeys& keys, const Reading& reading) {
    storage.SetInt(keys.waiting, 1);
    storage.SetInt(keys.number, reading.refused ? 2 : reading.number ? 1 : 0);
    store_words(storage, keys.low, keys.high, reading.value);
}

Reading kept(const ImGuiStorage& storage, const EntryKeys& keys) {
    Reading reading;
    reading.number = storage.GetInt(keys.number, 0) == 1;
    reading.refused = storage.GetInt(keys.number, 0) == 2;
    reading.value = stored_words(storage, keys.low, keys.high);
    return reading;
}

// The entry's text as it stands now. The wide text is the one the toolkit
// keeps up to date in every frame of the entry.
std::string entry_text(const ImGuiInputTextState& state) {
    if (state.TextW.Data == nullptr || state.CurLenW <= 0) return {};
    const ImWchar* begin = state.TextW.Data;
    const ImWchar* end = begin + state.CurLenW;
    std::string text(static_cast<std::size_t>(ImTextCountUtf8BytesFromStr(begin, end)) + 1, '\0');
    const int written = ImTextStrToUtf8(text.data(), static_cast<int>(text.size()), begin, end);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Whether a typed text is one number of the field's type and nothing else:
// blanks around it, and before it one of the toolkit's + (add), * or /
// (multiply or divide the number shown when the entry began). The toolkit
// reads the digits a text begins with and drops the rest, so 2.4722.3
// would be 2.4722 and 14e 14, without a word.
bool one_number(const std::string& text, ImGuiDataType type) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    if (begin < end && (text[begin] == '+' || text[begin] == '*' || text[begin] == '/')) {
        ++begin;
        while (begin < end && blank(text[begin])) ++begin;
    }
    if (begin == end) return false;
    const std::string number = text.substr(begin, end - begin);
    const char* first = number.c_str();
    char* after = nullptr;
    if (type == ImGuiDataType_Float || type == ImGuiDataType_Double) {
        static_cast<void>(std::strtod(first, &after));
    } else {
        // A whole number: a sign and digits, no point and no exponent.
        const char* digits = first + ((*first == '-' || *first == '+') ? 1 : 0);
        if (*digits < '0' || *digits > '9') return false;
        static_cast<void>(std::strtoll(first, &after, 10));
    }
    return after == first + number.size();
}

// Reads the entry's text as the toolkit reads a typed number. The toolkit
// writes a result only when it read one, so the text is read onto two
// different values: a number read leaves both the same.
Reading read_entry(const ImGuiInputTextState& state, ImGuiDataType type, const void* min, const void* max,
                   ImGuiSliderFlags flags) {
    const std::string text = entry_text(state);
    const char* initial = state.InitialTextA.Data != nullptr ? state.InitialTextA.Data : "";
    // Passing through a field leaves it as it was: the text it began with
    // shows the value rounded to the field's format.
    if (text == initial) return {};
    if (!one_number(text, type)) return {false, {}, true};
    const std::size_t size = ImGui::DataTypeGetInfo(type)->Size;
    ImGuiDataTypeTempStorage zero{};
    ImGuiDataTypeTempStorage one{};
    ImGui::DataTypeApplyOpFromText("1", "", type, one.Data, nullptr);
    ImGui::DataTypeApplyOpFromText(text.c_str(), initial, type, zero.Data, nullptr);
    ImGui::DataTypeApplyOpFromText(text.c_str(), initial, type, one.Data, nullptr);
    if (std::memcmp(zero.Data, one.Data, size) != 0) return {};
    Reading reading{true, zero};
    // As the toolkit clamps a typed number.
    if ((flags & ImGuiSliderFlags_AlwaysClamp) != 0 && min != nullptr && max != nullptr &&
        ImGui::DataTypeCompare(type, min, max) < 0)
        ImGui::DataTypeClamp(type, reading.value.Data, min, max);
    return reading;
}

}  // namespace

bool drag_number(const char* label, ImGuiDataType type, void* value, float speed, const void* min, const void* max,
                 const char* format, ImGuiSliderFlags flags, TypedNumber typed) {
    const ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID(label);
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const EntryKeys keys = entry_keys(id);
    const std::size_t size = ImGui::DataTypeGetInfo(type)->Size;
    auto set = [&](const ImGuiDataTypeTempStorage& to) {
        if (std::memcmp(to.Data, value, size) == 0) return false;
        std::memcpy(value, to.Data, size);
        return true;
    };
    // Whether the entry kept for this field was typed over what the field
    // edits now: the same owner, and the value it showed while typing.
    auto same_owner = [&] { return static_cast<ImGuiID>(storage.GetInt(keys.owner, 0)) == current_owner; };
    auto typed_over_this = [&] {
        return same_owner() && std::memcmp(stored_words(storage, keys.held_low, keys.held_high).Data, value, size) == 0;
    };
    bool changed = false;
    refused_last = false;

    // 1. An entry of this field that ended since the field was last drawn
    // (the typing was ended for an action, a field drawn earlier in this
    // frame or a window that came to the front took the keyboard, or frames
    // went by without the field) is handed over now, once, before the field
    // is drawn: a new entry of the same field that begins in this frame then
    // starts from the number handed over, and is an entry of its own. What
    // was typed counts only for what it was typed over: dropped, as Escape
    // would, once the field shows another truck, case, setting, cell or
    // document, or its value was changed by something else meanwhile (an
    // undo).
    const bool was_typing = ImGui::TempInputIsActive(id);
    if (storage.GetInt(keys.waiting, 0) == 1 && !was_typing) {
        const Reading reading = kept(storage, keys);
        if (typed == TypedNumber::OnLeave && reading.number && typed_over_this()) changed = set(reading.value);
        if (changed) ++handed_over;
        // A refused text leaves the value as it was before the entry; a live
        // field has taken the numbers on the way, so it gets that value back.
        if (reading.refused && typed_over_this()) {
            if (typed == TypedNumber::Live) changed = set(reading.value);
            refused_last = true;
        }
        storage.SetInt(keys.waiting, 0);
    }

    Reading before{true, {}};
    std::memcpy(before.value.Data, value, size);
    ImGuiDataTypeTempStorage shown = before.value;
    const bool dragged = ImGui::DragScalar(label, type, shown.Data, speed, min, max, format, flags);
    const bool typing = ImGui::TempInputIsActive(id);
    if (!was_typing && !typing) return (dragged && set(shown)) || changed;

    // 2. An entry that was in progress as the frame began and ends while the
    // field is drawn: by Enter, Escape, a click elsewhere, or Tab.
    const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    // The same field typing from a fresh start (Tab from a field alone in
    // its window lands on it again) ends the entry before.
    const bool began = typing && g.ActiveIdIsJustActivated;
    // Escape reaches the field only while it still types as the frame
    // begins; after Tab it belongs to the next field.
    const bool cancelled = was_typing && !typing && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    if (typed == TypedNumber::Live) {
        // The toolkit's own way, each keystroke's number at once; Escape
        // puts back the value the entry began with, not the number its
        // rounded text reads. A keystroke that leaves a text of no number
        // (14.5. on its way to 14.5.2) changes nothing; an entry that ends
        // on one is refused and gives the value it began with back.
        const bool now_refused = state != nullptr && !began && read_entry(*state, type, min, max, flags).refused;
        const bool ended = was_typing && (!typing || began) && !cancelled;
        if (cancelled) {
            if (typed_over_this()) changed = set(kept(storage, keys).value);
        } else if (ended && (began ? kept(storage, keys).refused : now_refused)) {
            if (typed_over_this()) {
                changed = set(kept(storage, keys).value);
                refused_last = true;
            }
        } else if (dragged && !now_refused) {
            changed = set(shown);
        }
        if (typing && (!was_typing || began)) keep(storage, keys, before);
        if (typing) storage.SetInt(keys.number, now_refused ? 2 : 1);
    } else {
        // Within the entry the toolkit has written each keystroke's number
        // into `shown`; the value waits for the entry's end. Tab leaves a
        // field at once, even when it finds no other field in the window and
        // the same one goes on typing.
        const ImGuiIO& io = ImGui::GetIO();
        const bool tabbed = was_typing && typing && !io.KeyCtrl && !io.KeyAlt &&
                            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), true);
        if (was_typing && (!typing || began || tabbed) && !cancelled) {
            // The text state is the entry's own unless a fresh start has
            // taken it over; what was kept of it last frame reads the same.
            const Reading reading =
                state != nullptr && !began ? read_entry(*state, type, min, max, flags) : kept(storage, keys);
            if (reading.number && same_owner() && set(reading.value)) {
                changed = true;
                ++handed_over;
            }
            if (reading.refused && same_owner()) refused_last = true;
        }
        if (typing && state != nullptr) keep(storage, keys, read_entry(*state, type, min, max, flags));
    }
    if (typing) {
        ImGuiDataTypeTempStorage held{};
        std::memcpy(held.Data, value, size);
        store_words(storage, keys.held_low, keys.held_high, held);
        // An entry belongs to what it began over: one that goes on typing
        // after the field came to show another owner's value (Tab, which
        // leaves the field a frame later) still hands nothing over to it.
        if (!was_typing || began) storage.SetInt(keys.owner, static_cast<int>(current_owner));
    } else {
        storage.SetInt(keys.waiting, 0);
    }
    return changed;
}

bool drag_number(const char* label, float& value, float speed, float min, float max, const char* format,
                 ImGuiSliderFlags flags, TypedNumber typed) {
    return drag_number(label, ImGuiDataType_Float, &value, speed, &min, &max, format, flags, typed);
}

bool typed_text_refused() { return refused_last; }

EntryOwner::EntryOwner(std::uint64_t what) : outer_(current_owner) {
    current_owner = ImHashData(&what, sizeof(what), outer_);
}

EntryOwner::~EntryOwner() { current_owner = outer_; }

bool typing_in_progress() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g != nullptr && g->ActiveId != 0 && g->InputTextState.ID == g->ActiveId;
}

bool focus_on_its_way() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g != nullptr && (g->NavMoveSubmitted || g->NavMoveScoringItems || g->NavActivateId != 0 ||
                            g->NavNextActivateId != 0 || g->NavActivateInputId != 0);
}

bool typing_a_number() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return typing_in_progress() && g->TempInputId == g->ActiveId;
}

std::uint64_t typed_numbers_handed_over() { return handed_over; }

void end_typing() {
    if (typing_in_progress()) ImGui::ClearActiveID();
}

namespace {

bool tab_request(const ImGuiContext& g) {
    return (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0 && (g.NavMoveFlags & ImGuiNavMoveFlags_FocusApi) == 0;
}

// Before the toolkit's new frame: a Tab request of the last frame that
// went past the window's last field, or Shift+Tab past its first, would
// wrap round to the other end; it goes nowhere instead. Forward, the count
// was left at one by the field in focus with no field after it; backward,
// the field in focus stops the search unless it came first, so a search
// still going was not stopped.
//
// The entry it leaves ends there: its value was taken with the Tab, and
// digits typed next would otherwise join the old number.
void keep_tab_within_the_fields() {
    ImGuiContext& g = *GImGui;
    if (!tab_request(g) || !g.NavMoveScoringItems) return;
    bool stopped = false;
    if (g.NavTabbingDir > 0 && g.NavTabbingCounter == 1) {
        g.NavTabbingResultFirst.Clear();
        stopped = true;
    }
    if (g.NavTabbingDir < 0) {
        g.NavMoveResultLocal.Clear();
        g.NavMoveResultOther.Clear();
        stopped = true;
    }
    if (stopped && typing_in_progress()) end_typing();
}

// After it: Tab with nothing in use counts from the focused item. The
// toolkit means by it "the first field of the window", which is right only
// when nothing has the focus. Forward from an item that is no field (a
// button, a check box), which no count includes, it finds nothing; backward
// it would go to the window's last field, so it goes nowhere. The field
// last typed into still holds the text state.
void tab_from_focused_field() {
    ImGuiContext& g = *GImGui;
    if (!tab_request(g) || !g.NavMoveScoringItems || g.ActiveId != 0 || g.NavId == 0) return;
    if (g.NavTabbingDir == 0) g.NavTabbingDir = +1;
    if (g.NavTabbingDir < 0 && g.InputTextState.ID != g.NavId) ImGui::NavMoveRequestCancel();
}

}  // namespace

void new_gui_frame() {
    keep_tab_within_the_fields();
    ImGui::NewFrame();
    tab_from_focused_field();
}

}  // namespace engine
