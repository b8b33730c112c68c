// When a walkthrough is offered and how it starts and stops: the invitation,
// the Help menu entries, the marker file, and the helpers of the inventory
// steps in Pack mode (practice cases, the returned case).
#include <system_error>

#include "base/file_io.hpp"
#include "base/logging.hpp"
#include "engine/gui_widgets.hpp"
#include "kit/widgets.hpp"
#include "tutorial/tutorial.hpp"

namespace tutorial {

namespace {

// Offers a walkthrough, carries out the answer, and supplies the case helpers for the Pack mode
// steps. The Help menu sets the state to Invited along with a track; the modal host then turns a
// button or a key into a start or a return to Off. Accepting, declining and leaving through
// exit_walkthrough all go through mark_offered, which tries to write the marker file. The case
// helpers serve steps 8 to 10 and hand their results on through fields of the Tutorial.
constexpr float kInvitationWidth = 340.0f;

// Replaces a running walkthrough with the question. Its step number stays but is not resumed,
// since accepting starts at the track's first step.
void invite(Tutorial& t, TutorialTrack track) {
    t.state = TutorialState::Invited;
    t.track = track;
}

}  // namespace

InvitationText invitation_text(TutorialTrack track) {
    if (track == TutorialTrack::Vantor)
        return {"Explore Vantor?", "Try extra trucks, alternative packs, exports and custom truck sizes."};
    return {"Take a quick tour?", "Learn the basics as you pack your first truck."};
}

void invitation_card(engine::GuiState& gui, TutorialTrack track) {
    const InvitationText text = invitation_text(track);
    widgets::modal_heading(gui, text.title);
    ImGui::TextWrapped("%.*s", static_cast<int>(text.text.size()), text.text.data());
    ImGui::TextWrapped("%.*s", static_cast<int>(kInvitationLine.size()), kInvitationLine.data());
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

namespace {

void accept_invitation(Tutorial& t) {
    mark_offered(t);
    start_walkthrough(t);
}

}  // namespace

bool invitation_buttons(Tutorial& t) {
    if (ImGui::Button("Start walkthrough")) {
        accept_invitation(t);
        return true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Not now")) {
        not_now(t);
        return true;
    }
    return false;
}

void invitation_modal_host(engine::GuiState& gui, Tutorial& t) {
    // Enter answers "Start walkthrough", Escape "Not now"; a click beside
    // the window does nothing, so the modal's own closing is not used.
    const bool escape = gui.input.consume_key(engine::Key::Escape, engine::Modifiers{});
    // Escape is tested first, so with both keys in one frame the answer is "Not now".
    const bool enter = !escape && widgets::consume_enter(gui);
    engine::ModalDesc desc = widgets::modal_for_id(gui, "tutorial_invitation");
    desc.width = kInvitationWidth;
    const TutorialTrack track = t.track;
    engine::show_modal(gui, desc, [&] {
        invitation_card(gui, track);
        invitation_buttons(t);
    });
    // A button inside the modal may already have answered in this frame; testing for Invited again
    // keeps a key from answering a second time.
    if (escape && t.state == TutorialState::Invited) not_now(t);
    if (enter && t.state == TutorialState::Invited) accept_invitation(t);
}

void not_now(Tutorial& t) {
    mark_offered(t);
    t.state = TutorialState::Off;
}

void exit_walkthrough(Tutorial& t) {
    mark_offered(t);
    t.state = TutorialState::Off;
}

void help_menu_ui(Tutorial& t) {
    if (ImGui::MenuItem("Feature walkthrough\u2026")) invite(t, TutorialTrack::Basics);
    if (ImGui::MenuItem("Vantor walkthrough\u2026")) invite(t, TutorialTrack::Vantor);
    if (t.state != TutorialState::Off && ImGui::MenuItem("Exit tutorial")) exit_walkthrough(t);
}

void mark_offered(const Tutorial& t) {
    if (!t.marker_path) return;
    std::error_code ec;
    // The error_code overload turns a folder that cannot be made into the warning below instead of
    // an exception, and the file write is then skipped.
    std::filesystem::create_directories(t.marker_path->parent_path(), ec);
    std::optional<std::string> error;
    if (ec) {
        error = ec.message();
    } else {
        error = file_io::replace_file(*t.marker_path, "offered\n");
    }
    // The walkthrough goes on; the invitation simply comes back next start.
    if (error) logging::module_logger("tutorial")->warn("Could not save tutorial preference: {}", *error);
}

case_::CaseRecord practice_case() {
    case_::CaseRecord c;
    c.group.reset();
    c.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    c.model = case_::kFlightcase;
    c.category = "Tutorial";
    c.preset_name = "Practice case";
    c.width = 0.6f;
    c.depth = 0.4f;
    c.height = 0.8f;
    c.position = glm::vec3(0.0f);
    c.tipped = false;
    c.start_tipped = false;
    c.casters = true;
    c.selected = false;
    c.colour = case_::CaseColour::Blue;
    return c;
}

bool add_practice_case(Tutorial& t, case_::CaseScene& scene, history::History& history, bool interaction) {
    if (t.state != TutorialState::Running || (t.step != 8 && t.step != 10) || interaction || !scene.pack_mode ||
        t.practice_cases_added)
        return false;
    // Set before the look at the waiting list, so finding cases there also uses up the one
    // attempt. Entering step 8 or a change of document renews it.
    t.practice_cases_added = true;
    if (!scene.waiting.empty()) return false;
    history::begin(history, scene);
    for (int i = 0; i < 3; ++i) scene.waiting.push_back(practice_case());
    history::begin(history, scene);
    return true;
}

// Has to run while the case is still in the placed list and selected. With several selected the
// first in list order is recorded; with none the earlier record is cleared.
void record_removed_case(Tutorial& t, const case_::CaseScene& scene) {
    if (t.state != TutorialState::Running || t.step != 9 || !scene.pack_mode) return;
    t.returned_case.reset();
    for (const case_::CaseRecord& c : scene.placed) {
        if (c.selected) {
            t.returned_case = c;
            return;
        }
    }
}

// Compares what the case is, not where it stands: position, rotation and selection are left out,
// so another spot still counts. Two unedited practice cases match each other.
bool same_recorded_case(const Tutorial& t) {
    if (!t.last_placed_case || !t.returned_case) return false;
    const case_::CaseRecord& a = *t.last_placed_case;
    const case_::CaseRecord& b = *t.returned_case;
    return a.model == b.model && a.preset_name == b.preset_name && a.width == b.width && a.depth == b.depth &&
           a.height == b.height && a.start_tipped == b.start_tipped && a.casters == b.casters && a.colour == b.colour;
}

}  // namespace tutorial
