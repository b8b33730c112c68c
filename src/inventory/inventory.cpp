// The inventory draft: building it from the waiting cases, saving it back as
// one undo step, and the last-stage system that runs the CSV import and
// export the editor asks for.
#include "inventory/inventory.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>

#include <imgui.h>

#include "base/file_io.hpp"
#include "base/text.hpp"
#include "document/document_store.hpp"
#include "document/documents.hpp"
#include "engine/services.hpp"
#include "inventory/inventory_csv.hpp"
#include "kit/tutorial_anchor.hpp"
#include "model/case_geometry.hpp"

namespace inventory {
namespace {

// Adds `quantity` cases like `c` to `rows` as the editor merges them: to
// the first row_equal row, else as a new row. The count stops at the
// largest quantity a row holds.
void fold_into(std::vector<InventoryRow>& rows, const case_::CaseRecord& c, std::uint64_t quantity) {
    for (auto& row : rows) {
        if (!case_::row_equal(row.case_, c)) continue;
        constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
        row.quantity = quantity > kMost - row.quantity ? kMost : row.quantity + quantity;
        return;
    }
    rows.push_back({c, quantity});
}

}  // namespace

std::vector<InventoryRow> build_inventory_rows(const std::vector<case_::CaseRecord>& waiting) {
    std::vector<InventoryRow> rows;
    for (const auto& c : waiting) fold_into(rows, c, 1);
    return rows;
}

std::vector<case_::CaseRecord> expand_inventory_rows(const std::vector<InventoryRow>& rows) {
    std::vector<case_::CaseRecord> out;
    for (const auto& row : rows) {
        case_::CaseRecord c = row.case_;
        if (text::blank(c.category)) c.category = "Uncategorised";
        for (std::uint64_t k = 0; k < row.quantity; ++k) out.push_back(c);
    }
    return out;
}

bool draft_changes_waiting(const std::vector<InventoryRow>& rows, const std::vector<case_::CaseRecord>& waiting) {
    // The rows the saved list would open with, made from the draft's rows
    // without expanding them (a quantity may stand for more cases than
    // there are waiting), against the rows the waiting list opens with:
    // the editor merges equal cases wherever they stand in the list, so an
    // untouched draft of [Rack, Amp, Rack] changes nothing.
    std::vector<InventoryRow> saved;
    for (const auto& row : rows) {
        if (row.quantity == 0) continue;
        case_::CaseRecord c = row.case_;
        if (text::blank(c.category)) c.category = "Uncategorised";
        fold_into(saved, c, row.quantity);
    }
    return saved != build_inventory_rows(waiting);
}

void open_editor(InventoryUi& inventory, const case_::CaseScene& scene, std::size_t current_library) {
    inventory.draft = build_inventory_rows(scene.waiting);
    inventory.library = current_library;
    inventory.search.clear();
    inventory.csv_page = false;
    inventory.status.reset();
    inventory.confirm_discard = false;
}

bool save_inventory(InventoryUi& inventory, case_::CaseScene& scene, history::History& history) {
    if (!inventory.draft) return false;
    const std::vector<InventoryRow> rows = std::move(*inventory.draft);
    inventory.draft.reset();
    // Whatever else changed in this frame gets its own entry, so the
    // inventory's entry holds the inventory alone.
    history::begin(history, scene);
    scene.waiting = expand_inventory_rows(rows);
    history::begin(history, scene);
    return !scene.waiting.empty();
}

void cancel_inventory(InventoryUi& inventory) {
    inventory.draft.reset();
    inventory.confirm_discard = false;
}

void edit_case_inventory_menu_item(InventoryUi& inventory, const case_::CaseScene& scene, std::size_t current_library) {
    // A menu item closes its menu or popup when clicked.
    const bool clicked = ImGui::MenuItem("Edit case inventory\u2026");
    tutorial::register_anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), {3});
    if (clicked) open_editor(inventory, scene, current_library);
}

namespace {

const engine::FileFilter kInventoryFilter{"Inventory CSV", {"csv"}};

static_assert(document_store::kMaxProjectRows == 1'000'000 && document_store::kMaxProjectTextBytes == 64 << 20,
              "kImportTooLarge names these limits");

// The size of the project once `draft` is saved as the live pack's waiting
// cases: the cases the draft adds (`added`) are then copied into every
// other pack's waiting list as well.
document_store::ProjectSize size_after_saving(const case_::CaseScene& scene, const std::vector<InventoryRow>& draft,
                                              const std::vector<InventoryRow>& added) {
    auto rows_size = [](const std::vector<InventoryRow>& rows) {
        document_store::ProjectSize size;
        for (const auto& row : rows) {
            const auto one = document_store::case_size(row.case_);
            // A draft row may hold any quantity; one beyond 2^20 is past
            // the limit by itself, and the cap keeps the products in range.
            const auto n = static_cast<std::int64_t>(std::min<std::uint64_t>(row.quantity, 1u << 20));
            size += {one.rows * n, one.text_bytes * n};
        }
        return size;
    };
    const document_store::ProjectSize imported = rows_size(added);
    case_::PackContent live{scene.truck_set.trucks, scene.placed, {}, scene.bars};
    const std::string_view live_name =
        scene.active_pack < scene.packs.size() ? std::string_view(scene.packs[scene.active_pack].name) : "";
    document_store::ProjectSize size = document_store::pack_size(live_name, live);
    size += rows_size(draft);
    size += imported;
    for (std::size_t i = 0; i < scene.packs.size(); ++i) {
        if (i == scene.active_pack) continue;
        size += document_store::pack_size(scene.packs[i].name, scene.packs[i].content);
        size += imported;
    }
    return size;
}

// More imported cases than this cannot fit whatever they hold: each is a
// row of the live pack and of every other pack. The full measure, names
// included, is taken once the file is read.
std::uint64_t most_imported_cases(const case_::CaseScene& scene, const std::vector<InventoryRow>& draft) {
    const std::int64_t used = size_after_saving(scene, draft, {}).rows;
    if (used >= document_store::kMaxProjectRows) return 0;
    const auto room = static_cast<std::uint64_t>(document_store::kMaxProjectRows - used);
    std::uint64_t packs = 1;
    for (std::size_t i = 0; i < scene.packs.size(); ++i)
        if (i != scene.active_pack) ++packs;
    return room / packs;
}

engine::DialogProvider* dialogs_of(engine::World& world) {
    auto* services = world.try_resource<engine::Services>();
    return services ? services->dialogs.get() : nullptr;
}

void run_import(InventoryUi& inventory, const case_::CaseScene* scene, engine::DialogProvider& dialogs,
                const std::optional<std::filesystem::path>& folder) {
    const auto chosen = dialogs.open_file("", kInventoryFilter, folder);
    if (!chosen) return;
    const case_::CaseScene empty;
    import_csv_file(inventory, scene ? *scene : empty, *chosen);
}

void run_export(InventoryUi& inventory, engine::DialogProvider& dialogs,
                const std::optional<std::filesystem::path>& folder) {
    const auto chosen = dialogs.save_file("", kInventoryFilter, "inventory.csv", folder);
    if (!chosen) return;
    const std::filesystem::path target = inventory_csv::with_csv_extension(*chosen);
    // The file dialog never asks about replacing a file (it could only ask
    // about the name before ".csv" is added); this is the one question.
    std::error_code ec;
    if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found &&
        !dialogs.yes_no("Replace file?", "Replace " + target.string() + "?")) {
        // What an earlier export said would read as this one's outcome.
        inventory.status = "Nothing was exported; " + target.string() + " was left as it was.";
        return;
    }
    if (auto error = file_io::replace_file(target, inventory_csv::write_inventory_csv(*inventory.draft))) {
        inventory.status = "Cannot export CSV: " + *error;
        return;
    }
    ++inventory.csv_exports;
    inventory.status = "Exported waiting inventory to " + target.string();
}

}  // namespace

void import_csv_file(InventoryUi& inventory, const case_::CaseScene& scene, const std::filesystem::path& path) {
    if (!inventory.draft) return;
    // Whatever the file holds, running out of memory on it fails this
    // import alone; the draft and the open document stay as they were.
    try {
        auto bytes = file_io::read_import(path);
        if (!bytes.text) {
            inventory.status = std::move(bytes.error);
            return;
        }
        auto rows = inventory_csv::import_rows(*bytes.text, most_imported_cases(scene, *inventory.draft));
        if (!rows.value) {
            inventory.status = std::move(rows.error);
            return;
        }
        if (!size_after_saving(scene, *inventory.draft, *rows.value).fits()) {
            inventory.status = kImportTooLarge;
            return;
        }
        std::uint64_t total = 0;
        inventory.draft->reserve(inventory.draft->size() + rows.value->size());
        for (auto& row : *rows.value) {
            total += row.quantity;
            inventory.draft->push_back(std::move(row));
        }
        inventory.csv_page = false;
        inventory.status = "Imported " + std::to_string(total) + " waiting cases. Review and Save inventory to apply.";
    } catch (const std::bad_alloc&) {
        inventory.status = "Cannot import " + path.string() + ": there is not enough memory for this file.";
    }
}

void csv_dialog(engine::World& world) {
    auto& inventory = world.resource<InventoryUi>();
    const bool import = inventory.import_requested;
    const bool export_ = inventory.export_requested;
    inventory.import_requested = false;
    inventory.export_requested = false;
    if (!inventory.draft || (!import && !export_)) return;
    auto* dialogs = dialogs_of(world);
    if (!dialogs) return;
    // The choosers start where the project lies, as the project's own do.
    const auto* docs = world.try_resource<documents::Documents>();
    const std::optional<std::filesystem::path> folder = docs ? documents::project_folder(*docs) : std::nullopt;
    if (import) {
        run_import(inventory, world.try_resource<case_::CaseScene>(), *dialogs, folder);
    } else {
        run_export(inventory, *dialogs, folder);
    }
}

}  // namespace inventory
