// Length display and the length editor.
//
// The imperial flag lives in the GUI context rather than in a global so that
// every widget of a pass reads the same value and two contexts (tests) never
// see each other's. Dear ImGui has no general per-context memory, so a small
// storage block hangs off a context hook of our own and is freed by the same
// hook when the context is destroyed.
#include "base/units.hpp"

#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

namespace units {
namespace {

constexpr ImGuiID kMemoryOwner = 0x48564d45;  // marks our hook among the context's hooks

ImGuiStorage* context_memory(bool create) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return nullptr;
    for (ImGuiContextHook& hook : context->Hooks) {
        if (hook.Owner == kMemoryOwner && hook.Type == ImGuiContextHookType_Shutdown && hook.UserData)
            return static_cast<ImGuiStorage*>(hook.UserData);
    }
    if (!create) return nullptr;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = kMemoryOwner;
    hook.UserData = IM_NEW(ImGuiStorage)();
    hook.Callback = [](ImGuiContext*, ImGuiContextHook* self) {
        IM_DELETE(static_cast<ImGuiStorage*>(self->UserData));
        self->UserData = nullptr;
    };
    ImGui::AddContextHook(context, &hook);
    return static_cast<ImGuiStorage*>(hook.UserData);
}

ImGuiID imperial_key() {
    static const ImGuiID key = ImHashStr("units::imperial_flag");
    return key;
}

}  // namespace

void publish_imperial_flag(bool imperial) {
    if (ImGuiStorage* memory = context_memory(true)) memory->SetBool(imperial_key(), imperial);
}

bool imperial_flag() {
    const ImGuiStorage* memory = context_memory(false);
    return memory ? memory->GetBool(imperial_key(), false) : false;
}

bool length_drag_value(const char* id, float& metres, float min, float max) {
    const bool imperial = imperial_flag();
    const float factor = length_factor(imperial);
    // 0.01 m of change per point of pointer travel in either unit.
    const float speed = 0.01f * factor;
    float shown = metres * factor;
    // Without NoRoundToFormat a drag would snap the stored metres to the
    // displayed decimals; the value must only change by what the user did.
    const ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat;
    const bool changed =
        ImGui::DragFloat(id, &shown, speed, min * factor, max * factor, imperial ? "%.3f ft" : "%.3f m", flags);
    if (changed) metres = shown / factor;
    return changed;
}

std::string case_size_text(float metres, bool imperial) {
    char text[64];
    std::snprintf(text, sizeof text, case_size_format(imperial),
                  static_cast<double>(metres * case_size_factor(imperial)));
    return text;
}

}  // namespace units
