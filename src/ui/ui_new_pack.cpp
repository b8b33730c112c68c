// The host of the "new_pack" modal: the New pack dialog in the program's
// modal frame, 320 points wide.
#include "ui/ui.hpp"

#include "ui/packs_ui.hpp"

namespace ui {

NewPackModalResponse new_pack_modal_host(engine::GuiState& gui, const engine::ModalDesc& modal, packs::PackUi& pack_ui,
                                         const case_::CaseScene& scene) {
    engine::ModalDesc desc = modal;
    desc.width = 320.0f;
    packs::NewPackReport report;
    const engine::ModalResponse response =
        engine::show_modal(gui, desc, [&] { report = packs::new_pack_dialog(gui, pack_ui, scene); });
    return {report.create, report.cancel, response.should_close};
}

}  // namespace ui
