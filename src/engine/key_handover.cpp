// Handing key transitions to the UI toolkit a frame late where it would
// otherwise miss them.
#include "engine/key_handover.hpp"

#include <algorithm>

#include <imgui.h>

namespace engine {

void KeyHandover::begin_frame(ImGuiIO& io) {
    pressed_this_frame_.clear();
    std::vector<Kept> kept;
    kept.swap(kept_);
    for (const Kept& k : kept) {
        if (k.text.empty())
            give(io, k.transition);
        else
            io.AddInputCharactersUTF8(k.text.c_str());
    }
}

void KeyHandover::handle(ImGuiIO& io, const Transition& t) {
    if (t.down) {
        // Down again before its release was handed over: the toolkit sees
        // one press.
        std::erase_if(kept_, [&](const Kept& k) { return k.text.empty() && k.transition.key == t.key; });
        pressed_this_frame_.push_back(t.key);
        give(io, t);
        return;
    }
    const bool tapped =
        std::find(pressed_this_frame_.begin(), pressed_this_frame_.end(), t.key) != pressed_this_frame_.end();
    // A modifier let go in the frame another key went down waits as well:
    // the toolkit is to see that key's press with the modifier still held,
    // whichever of the two releases comes first.
    const bool modifier_of_a_press =
        t.modifier != Modifier::None &&
        (!kept_.empty() ||
         std::any_of(pressed_this_frame_.begin(), pressed_this_frame_.end(), [&](int key) { return key != t.key; }));
    if (tapped || modifier_of_a_press) {
        kept_.push_back({t, {}});
        return;
    }
    give(io, t);
}

void KeyHandover::text(ImGuiIO& io, const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0') return;
    if (kept_.empty()) {
        io.AddInputCharactersUTF8(utf8);
        return;
    }
    kept_.push_back({{}, utf8});
}

void KeyHandover::clear() {
    pressed_this_frame_.clear();
    kept_.clear();
    modifiers_down_.clear();
}

void KeyHandover::give(ImGuiIO& io, const Transition& t) {
    if (t.key >= 0 && t.key < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[t.key] = t.down;
    if (t.modifier == Modifier::None) return;
    std::erase_if(modifiers_down_, [&](const Transition& m) { return m.key == t.key; });
    if (t.down) modifiers_down_.push_back(t);
    auto held = [&](Modifier m) {
        return std::any_of(modifiers_down_.begin(), modifiers_down_.end(),
                           [&](const Transition& d) { return d.modifier == m; });
    };
    io.KeyShift = held(Modifier::Shift);
    io.KeyCtrl = held(Modifier::Ctrl);
    io.KeyAlt = held(Modifier::Alt);
    io.KeySuper = held(Modifier::Super);
}

}  // namespace engine
