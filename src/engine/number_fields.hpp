// Number fields whose typed value counts once the typing is left, and the
// Tab key that moves on from the field last used and stays among the
// window's fields.
//
// The toolkit turns a drag value into a text entry on a click, a Ctrl+click,
// a double-click or Tab, and writes every keystroke's number into the value;
// how the entry ends it tells only in the frame it ends in, and when Tab or
// Shift+Tab moves on, the next field may take the entry's text before the
// field that was left is drawn again. A field whose value is checked (a
// case's size against the truck) would judge the 1 of a 12 on its way, and
// one that applies only on Enter would lose what Tab leaves. These fields
// keep the value as it was while the user types and hand over the typed
// number when the entry is left, whichever way it is left; or, for a
// draft's fields, take each keystroke's number as the toolkit does and give
// the old value back exactly on Escape.
#pragma once

#include <cstdint>

#include <imgui.h>

namespace engine {

// What the number fields drawn while it lives edit (a truck, the selected
// cases, a row of a draft) and in which document: scopes nest, and each
// adds to the one around it. A typed number is handed over only to what it
// was typed over; when the field shows something else by the time the entry
// ends, the number is dropped as Escape would drop it.
class EntryOwner {
public:
    explicit EntryOwner(std::uint64_t what);
    ~EntryOwner();
    EntryOwner(const EntryOwner&) = delete;
    EntryOwner& operator=(const EntryOwner&) = delete;

private:
    ImGuiID outer_;
};

// When a typed number reaches the value.
enum class TypedNumber {
    // When the typing is left, for a value that is checked or acted on.
    OnLeave,
    // With each keystroke, as the toolkit does, for a draft's field.
    Live,
};

// ImGui::DragScalar over `value` (of `type`) with the same arguments. A drag
// changes the value as it goes. A typed entry leaves the value as it was
// until it is left: by Enter, Tab, Shift+Tab or a click elsewhere its text
// is read as the toolkit reads a typed number (a leading +, * or / works on
// the number shown when the entry began; ImGuiSliderFlags_AlwaysClamp
// clamps it into [min, max]) and becomes the value once, when the entry
// ends, or when the field is next drawn if the frame it ended in did not
// draw it (a window came to the front, the pass ended early). A new entry
// of the same field is one of its own, begun from the number the last one
// handed over. The number counts only for the owner (EntryOwner) and the
// value it was typed over: when either has changed by the time it is
// handed over, it is dropped. Escape or the text the entry began with
// leave the value exactly as it was, bit for bit. A text that is not one
// number, blanks around it allowed (2.4722.3, 14e, an emptied field), is
// refused: the value stays as it was and typed_text_refused() says so in
// the frame the entry is handed over, for the caller to show why. With
// TypedNumber::Live each keystroke's number goes into the value at once
// instead (clamped the same way), and Escape, or an entry that ends on a
// refused text, puts back, bit for bit, the value the entry began with.
// Returns whether the value changed in this frame.
bool drag_number(const char* label, ImGuiDataType type, void* value, float speed, const void* min, const void* max,
                 const char* format, ImGuiSliderFlags flags = 0, TypedNumber typed = TypedNumber::OnLeave);
// The same over a float; min == max means no limits, as for ImGui::DragFloat.
bool drag_number(const char* label, float& value, float speed, float min, float max, const char* format,
                 ImGuiSliderFlags flags = 0, TypedNumber typed = TypedNumber::OnLeave);

// Whether the drag_number drawn last refused, in this frame, the text an
// entry of it ended with (it is not one number). Its value is as it was
// before that entry.
bool typed_text_refused();

// Whether a field (a number's entry or a text) is being typed into: the
// toolkit's active widget is the text field it keeps the text state for.
bool typing_in_progress();
// Whether what is being typed into is a number field's entry, which leaves
// its value alone until it hands the typed number over.
bool typing_a_number();
// How many typed numbers the fields have handed over (each one that changed
// a value), counted over the whole run: a caller for which each is an edit
// of its own compares the count around the fields it draws.
std::uint64_t typed_numbers_handed_over();
// Whether the keyboard focus is on its way to a widget: Tab asked the
// toolkit for the next field, which takes the focus (and a field's entry)
// only a frame or two later. A widget's id must hold till then, or the
// focus finds nothing to go to.
bool focus_on_its_way();
// Ends the entry of the field being typed into, as a click beside it would:
// the field hands over its typed value the next time it is drawn. An action
// that works on the values (a save, a close) waits for that.
void end_typing();

// ImGui::NewFrame with the program's Tab. Tab and Shift+Tab with no field
// in use go on from the field last used (the focus a click or an ended
// entry leaves) to the next or previous one, as they do from a field that
// types; the toolkit would go to the first field of the window. After a
// click on something that is no field (a button, a check box) they go
// nowhere, and past the window's last field, or before its first, they end
// the entry there (its typed value is taken) and nothing types after them;
// the toolkit would go round to the other end.
void new_gui_frame();

}  // namespace engine
