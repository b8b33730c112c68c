// Project documents: reading the packs of a version-8 file and validating
// pack lists, both those read from a file and those about to be written.
//
// SQLite keeps whatever value kind a row was given, whatever its column
// says, so every column is checked for its kind before it is used: a file
// from outside may hold text where a number belongs.
#include "document/document_store.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include <SQLiteCpp/SQLiteCpp.h>

#include <fmt/format.h>

#include "base/name_clip.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "model/case_limits.hpp"
#include "model/load_bar_rules.hpp"
#include "model/truck_limits.hpp"

namespace document_store {
namespace {

using case_::CaseRecord;
using case_::LoadBar;
using case_::PackContent;
using case_::PackRecord;
using case_::TruckRecord;

constexpr const char* kTruckRule = "Project must contain trucks with finite coordinates and valid internal dimensions.";
constexpr const char* kIdentityRule = "Truck identities must be nonempty and unique within each pack.";
constexpr const char* kCaseRule = "Invalid case dimensions, coordinates or group identifier.";
constexpr const char* kBarRule = "Invalid load bar reference or position.";
constexpr const char* kPackNameRule = "Pack names must be non-empty and unique.";

// A row that cannot become a record; the message is the user's.
struct Refused {
    std::string message;
};

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (auto& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return lower;
}

// Group ids are stored as decimal text: an optional "+", then digits. The
// messages are those users of earlier versions saw for the same mistakes.
std::uint64_t parse_group(std::string_view text) {
    if (text.empty()) throw Refused{"cannot parse integer from empty string"};
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty()) throw Refused{"invalid digit found in string"};
    }
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char ch : digits) {
        if (ch < '0' || ch > '9') throw Refused{"invalid digit found in string"};
        const auto digit = static_cast<std::uint64_t>(ch - '0');
        if (value > (kMax - digit) / 10) throw Refused{"number too large to fit in target type"};
        value = value * 10 + digit;
    }
    return value;
}

// Narrows a stored REAL to a record's f32 the way IEEE arithmetic does:
// values beyond the f32 range become infinite (and then fail validation).
float narrow(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Reads the columns of one result row by index, checking each value's kind.
class Row {
public:
    Row(const SQLite::Statement& statement, const char* table) : statement_(statement), table_(table) {}

    std::int64_t integer(int index) const {
        const auto column = statement_.getColumn(index);
        if (!column.isInteger()) refuse(index);
        return column.getInt64();
    }

    std::uint64_t unsigned_integer(int index) const {
        const auto value = integer(index);
        if (value < 0) refuse(index);
        return static_cast<std::uint64_t>(value);
    }

    bool flag(int index) const {
        const auto value = integer(index);
        if (value != 0 && value != 1) refuse(index);
        return value == 1;
    }

    float real(int index) const { return narrow(stored_real(index)); }

    // A number as the file holds it, before narrowing.
    double stored_real(int index) const {
        const auto column = statement_.getColumn(index);
        if (!column.isFloat() && !column.isInteger()) refuse(index);
        return column.getDouble();
    }

    std::string text(int index) const {
        const auto column = statement_.getColumn(index);
        if (!column.isText()) refuse(index);
        auto value = column.getString();
        if (!utf8::valid(value)) refuse(index);
        return value;
    }

    std::optional<std::string> optional_text(int index) const {
        if (statement_.getColumn(index).isNull()) return std::nullopt;
        return text(index);
    }

    [[noreturn]] void refuse(int index) const {
        throw Refused{std::string("Invalid value in ") + table_ + "." + statement_.getColumnName(index)};
    }

private:
    const SQLite::Statement& statement_;
    const char* table_;
};

// The values a refusal for a range names, as the file holds them (a value
// beyond single precision reads as infinite, yet the file holds a number),
// with the row's id, so that the row can be found in the file and mended.
struct StoredTruck {
    double x = 0, y = 0, z = 0, width = 0, length = 0, height = 0;
};
struct StoredCase {
    std::string id;
    double width = 0, depth = 0, height = 0;
    std::array<double, 3> position{};
    std::array<double, 4> rotation{};  // x, y, z, w
    std::string group;
};
struct StoredPack {
    std::vector<StoredTruck> trucks;
    std::vector<StoredCase> placed, waiting;
};

std::vector<TruckRecord> read_trucks(SQLite::Database& db, std::int64_t pack_id, std::vector<StoredTruck>& stored) {
    SQLite::Statement query(
        db, "SELECT id,name,x,y,z,width,length,height,identity FROM trucks WHERE pack_id=? ORDER BY id");
    query.bind(1, pack_id);
    const Row row(query, "trucks");
    std::vector<TruckRecord> trucks;
    while (query.executeStep()) {
        const auto id = query.getColumn(0);
        if (!id.isInteger() || id.getInt64() != static_cast<std::int64_t>(trucks.size())) {
            throw Refused{"Invalid truck ordering"};
        }
        TruckRecord truck;
        truck.name = row.text(1);
        truck.x = row.real(2);
        truck.y = row.real(3);
        truck.z = row.real(4);
        truck.width = row.real(5);
        truck.length = row.real(6);
        truck.height = row.real(7);
        truck.identity = row.text(8);
        trucks.push_back(std::move(truck));
        stored.push_back({row.stored_real(2), row.stored_real(3), row.stored_real(4), row.stored_real(5),
                          row.stored_real(6), row.stored_real(7)});
    }
    return trucks;
}

void read_cases(SQLite::Database& db, std::int64_t pack_id, PackContent& content, StoredPack& stored) {
    SQLite::Statement query(
        db,
        "SELECT placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,casters,"
        "colour,x,y,z,rotation_x,rotation_y,rotation_z,rotation_w,model,substr(quote(id),1,24) FROM cases "
        "WHERE pack_id=? ORDER BY id");
    query.bind(1, pack_id);
    const Row row(query, "cases");
    while (query.executeStep()) {
        CaseRecord c;
        const auto colour_column = query.getColumn(10);
        const auto colour =
            colour_column.isText() ? case_::case_colour_from_key(colour_column.getString()) : std::nullopt;
        if (!colour) throw Refused{"Invalid case colour"};
        c.colour = *colour;

        const auto model = row.unsigned_integer(18);
        if (model >= case_::kModelCount) row.refuse(18);
        c.model = model;

        StoredCase kept;
        if (const auto group = row.optional_text(1)) {
            c.group = parse_group(*group);
            // Only the largest group is refused; the text is kept for naming it.
            if (c.group == std::numeric_limits<std::uint64_t>::max()) kept.group = *group;
        }
        c.preset_name = row.optional_text(2);
        c.category = row.text(3);
        c.width = row.real(4);
        c.depth = row.real(5);
        c.height = row.real(6);
        c.tipped = row.flag(7);
        c.start_tipped = row.flag(8);
        c.casters = row.flag(9);
        c.position = {row.real(11), row.real(12), row.real(13)};
        c.rotation.x = row.real(14);
        c.rotation.y = row.real(15);
        c.rotation.z = row.real(16);
        c.rotation.w = row.real(17);
        c.selected = false;
        kept.id = utf8::lossy(query.getColumn(19).getString());  // the id as SQL writes it, cut short
        kept.width = row.stored_real(4);
        kept.depth = row.stored_real(5);
        kept.height = row.stored_real(6);
        kept.position = {row.stored_real(11), row.stored_real(12), row.stored_real(13)};
        kept.rotation = {row.stored_real(14), row.stored_real(15), row.stored_real(16), row.stored_real(17)};

        if (row.flag(0)) {
            content.placed.push_back(std::move(c));
            stored.placed.push_back(std::move(kept));
        } else {
            content.waiting.push_back(std::move(c));
            stored.waiting.push_back(std::move(kept));
        }
    }
}

std::vector<LoadBar> read_bars(SQLite::Database& db, std::int64_t pack_id, std::size_t truck_count) {
    SQLite::Statement query(db, "SELECT truck_id,track,slot FROM bars WHERE pack_id=? ORDER BY id");
    query.bind(1, pack_id);
    const Row row(query, "bars");
    std::vector<LoadBar> bars;
    while (query.executeStep()) {
        LoadBar bar;
        bar.truck = row.unsigned_integer(0);
        bar.track = row.unsigned_integer(1);
        bar.slot = row.unsigned_integer(2);
        if (bar.track >= load_bar::kTrackCount || bar.truck >= truck_count) throw Refused{"Invalid load bar"};
        bars.push_back(bar);
    }
    return bars;
}

// The first truck of a pack beyond the truck limits.
std::optional<std::pair<std::size_t, truck_limits::Fault>> first_truck_fault(const PackContent& content) {
    for (std::size_t i = 0; i < content.trucks.size(); ++i) {
        if (const auto fault = truck_limits::truck_fault(content.trucks[i])) return std::pair(i, *fault);
    }
    return std::nullopt;
}

// The first case of a pack beyond the case limits, placed cases first.
struct CaseFault {
    bool placed = true;
    std::size_t index = 0;
    case_limits::Fault fault{};
};
std::optional<CaseFault> first_case_fault(const PackContent& content) {
    for (const bool placed : {true, false}) {
        const auto& cases = placed ? content.placed : content.waiting;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (const auto fault = case_limits::case_fault(cases[i], placed)) return CaseFault{placed, i, *fault};
        }
    }
    return std::nullopt;
}

// A case named as the user finds it: its place in the placed or waiting
// list (numbered from 1, as every other message numbers cases), its name,
// and its pack when the project has more than one.
std::string named_case(const PackRecord& pack, bool several_packs, const CaseRecord& c, bool placed,
                       std::size_t index) {
    std::string text = fmt::format("{} case {} ({})", placed ? "Placed" : "Waiting", index + 1,
                                   c.preset_name ? "\"" + name_clip::shown(*c.preset_name) + "\"" : "Custom case");
    if (several_packs) text += " of pack \"" + name_clip::shown(pack.name) + "\"";
    return text;
}

// What is wrong with the case, in words.
std::string fault_words(const CaseRecord& c, bool placed, case_limits::Fault fault) {
    using case_limits::Fault;
    const auto size = [](const char* what, float value) {
        return fmt::format("its {} is {} m; a case measures more than 0 m and at most {} m", what, value,
                           case_limits::kMaxCaseSize);
    };
    const auto& p = c.position;
    const auto& q = c.rotation;
    switch (fault) {
        case Fault::Width: return size("width", c.width);
        case Fault::Depth: return size("depth", c.depth);
        case Fault::Height: return size("height", c.height);
        case Fault::Position:
            if (!placed) return fmt::format("its position {}, {}, {} m is not finite", p.x, p.y, p.z);
            return fmt::format("it stands at {}, {}, {} m; a placed case stands within {} m of the origin", p.x, p.y,
                               p.z, case_limits::kMaxCoordinate);
        case Fault::Rotation:
            return fmt::format("its rotation {}, {}, {}, {} is not a unit quaternion", q.x, q.y, q.z, q.w);
        case Fault::Group: return fmt::format("its group identifier {} is kept back for new groups", *c.group);
    }
    return {};
}

// A truck named as the user finds it: its place in the row (numbered from
// 1), its name, and its pack when the project has more than one.
std::string named_truck(const PackRecord& pack, bool several_packs, const TruckRecord& t, std::size_t index) {
    std::string text = fmt::format("Truck {} (\"{}\")", index + 1, name_clip::shown(t.name));
    if (several_packs) text += " of pack \"" + name_clip::shown(pack.name) + "\"";
    return text;
}

// What is wrong with the truck, in words.
std::string truck_fault_words(const TruckRecord& t, truck_limits::Fault fault) {
    using truck_limits::Fault;
    const auto size = [](const char* what, float value, float low, float high) {
        return fmt::format("its inner {} is {} m; a truck's is {} to {} m", what, value, low, high);
    };
    switch (fault) {
        case Fault::Position:
            return fmt::format("it stands at {}, {}, {} m; a truck stands within {} m of the origin", t.x, t.y, t.z,
                               truck_limits::kMaxCoordinate);
        case Fault::Width: return size("width", t.width, truck_limits::kMinWidth, truck_limits::kMaxWidth);
        case Fault::Length: return size("length", t.length, truck_limits::kMinLength, truck_limits::kMaxLength);
        case Fault::Height: return size("height", t.height, truck_limits::kMinHeight, truck_limits::kMaxHeight);
    }
    return {};
}

// A stored number in words: a value the program wrote (a single-precision
// one widened) as it was in the record, any other as the file holds it.
std::string stored_number(double value) {
    const float narrowed = narrow(value);
    if (static_cast<double>(narrowed) == value) return fmt::format("{}", narrowed);
    return fmt::format("{}", value);
}

// The pack a refusal is about, as the user finds it in the pack list: its
// place (numbered from 1) and its name.
std::string named_pack(SQLite::Database& db, std::int64_t pack_id) {
    std::string text = fmt::format("pack {}", pack_id + 1);
    SQLite::Statement query(db, "SELECT name FROM packs WHERE id=?");
    query.bind(1, pack_id);
    if (query.executeStep() && query.getColumn(0).isText()) {
        text += " (\"" + name_clip::shown(utf8::lossy(query.getColumn(0).getString())) + "\")";
    }
    return text;
}

// Why a truck read from the file is refused: which truck, which column and
// value, and the limit.
std::string stored_truck_words(const std::string& pack, const TruckRecord& t, const StoredTruck& kept,
                               std::size_t index, truck_limits::Fault fault) {
    using truck_limits::Fault;
    std::string column;
    double value = 0;
    std::string limit;
    switch (fault) {
        case Fault::Position: {
            const std::array<std::pair<const char*, float>, 3> axes{{{"x", t.x}, {"y", t.y}, {"z", t.z}}};
            const std::array<double, 3> stored{kept.x, kept.y, kept.z};
            std::size_t axis = 0;
            while (axis + 1 < axes.size() && case_limits::coordinate_ok(axes[axis].second)) ++axis;
            column = axes[axis].first;
            value = stored[axis];
            limit = fmt::format("a truck stands within {} m of the origin", truck_limits::kMaxCoordinate);
            break;
        }
        case Fault::Width:
            column = "width";
            value = kept.width;
            limit =
                fmt::format("a truck's inner width is {} to {} m", truck_limits::kMinWidth, truck_limits::kMaxWidth);
            break;
        case Fault::Length:
            column = "length";
            value = kept.length;
            limit =
                fmt::format("a truck's inner length is {} to {} m", truck_limits::kMinLength, truck_limits::kMaxLength);
            break;
        case Fault::Height:
            column = "height";
            value = kept.height;
            limit =
                fmt::format("a truck's inner height is {} to {} m", truck_limits::kMinHeight, truck_limits::kMaxHeight);
            break;
    }
    return fmt::format("Truck {} (\"{}\") of {}: trucks.{} of row id {} is {} m; {}.", index + 1,
                       name_clip::shown(t.name), pack, column, index, stored_number(value), limit);
}

// Why a case read from the file is refused: which case, which column and
// value, and the limit.
std::string stored_case_words(const std::string& pack, const CaseRecord& c, const StoredCase& kept, bool placed,
                              std::size_t index, case_limits::Fault fault) {
    using case_limits::Fault;
    std::string which =
        fmt::format("{} case {} ({}) of {}", placed ? "Placed" : "Waiting", index + 1,
                    c.preset_name ? "\"" + name_clip::shown(*c.preset_name) + "\"" : "Custom case", pack);
    const auto value_of = [&kept](const char* column, const std::string& value, const std::string& limit) {
        return fmt::format(": cases.{} of row id {} is {}; {}.", column, kept.id, value, limit);
    };
    const auto size = [&](const char* column, double value) {
        return value_of(column, stored_number(value) + " m",
                        fmt::format("a case measures more than 0 m and at most {} m", case_limits::kMaxCaseSize));
    };
    switch (fault) {
        case Fault::Width: return which + size("width", kept.width);
        case Fault::Depth: return which + size("depth", kept.depth);
        case Fault::Height: return which + size("height", kept.height);
        case Fault::Position: {
            constexpr std::array<const char*, 3> kColumns{"x", "y", "z"};
            const std::array<float, 3> read{c.position.x, c.position.y, c.position.z};
            std::size_t axis = 0;
            const auto ok = [placed](float v) { return placed ? case_limits::coordinate_ok(v) : std::isfinite(v); };
            while (axis + 1 < read.size() && ok(read[axis])) ++axis;
            const std::string limit =
                placed ? fmt::format("a placed case stands within {} m of the origin", case_limits::kMaxCoordinate)
                       : fmt::format("a waiting case's coordinates are at most {} m from the origin",
                                     std::numeric_limits<float>::max());
            return which + value_of(kColumns[axis], stored_number(kept.position[axis]) + " m", limit);
        }
        case Fault::Rotation: {
            const auto& q = c.rotation;
            std::string limit =
                fmt::format("a rotation's parts are finite and the sum of their squares is within {} of 1",
                            case_limits::kRotationTolerance);
            const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
            if (std::isfinite(squared)) limit += fmt::format(" (here {})", squared);
            const auto& r = kept.rotation;
            return which + fmt::format(
                               ": cases.rotation_x, rotation_y, rotation_z, rotation_w of row id {} are {}, "
                               "{}, {}, {}; {}.",
                               kept.id, stored_number(r[0]), stored_number(r[1]), stored_number(r[2]),
                               stored_number(r[3]), limit);
        }
        case Fault::Group:
            return which + value_of("group_id", kept.group,
                                    fmt::format("a group identifier is at most {} (the largest is kept back for "
                                                "new groups)",
                                                std::numeric_limits<std::uint64_t>::max() - 1));
    }
    return which;
}

// What a pack read from the file breaks, in detail where the rule is one of
// the ranges: the rule's own words first, then the truck or the case, its
// pack, the column, the value the file holds and the limit.
std::string refusal_in_detail(SQLite::Database& db, std::int64_t pack_id, const PackContent& content,
                              const StoredPack& stored, const std::string& rule) {
    if (rule == kTruckRule) {
        if (const auto found = first_truck_fault(content)) {
            const auto i = found->first;
            return rule + " " +
                   stored_truck_words(named_pack(db, pack_id), content.trucks[i], stored.trucks[i], i, found->second);
        }
    } else if (rule == kCaseRule) {
        if (const auto found = first_case_fault(content)) {
            const auto& cases = found->placed ? content.placed : content.waiting;
            const auto& kept = found->placed ? stored.placed : stored.waiting;
            return rule + " " +
                   stored_case_words(named_pack(db, pack_id), cases[found->index], kept[found->index], found->placed,
                                     found->index, found->fault);
        }
    }
    return rule;
}

// Rows whose pack_id names no pack. The writer replaces every table whole, so
// a save would delete them without a word; such a file is not opened, and
// the message says which rows they are (a few groups at most, trucks with
// their names).
MaybeError rows_of_no_pack(SQLite::Database& db) {
    struct Table {
        const char* table;
        const char* one;
        const char* many;
        const char* names;
    };
    constexpr Table kTables[] = {
        {"trucks", "truck", "trucks", "substr(group_concat(name, ', '),1,120)"},
        {"cases", "case", "cases", "NULL"},
        {"bars", "load bar", "load bars", "NULL"},
    };
    constexpr int kListed = 5;
    std::string list;
    int groups = 0;
    for (const Table& t : kTables) {
        SQLite::Statement query(
            db, std::string("SELECT substr(quote(pack_id),1,40), count(*), ") + t.names + " FROM " + t.table +
                    " WHERE pack_id NOT IN (SELECT id FROM packs) GROUP BY pack_id ORDER BY pack_id");
        while (query.executeStep()) {
            if (++groups > kListed) continue;
            const auto count = query.getColumn(1).getInt64();
            list += "\n" + std::to_string(count) + " " + (count == 1 ? t.one : t.many) + " of pack " +
                    utf8::lossy(query.getColumn(0).getString());
            if (!query.getColumn(2).isNull()) list += ": " + utf8::lossy(query.getColumn(2).getString());
        }
    }
    if (groups == 0) return std::nullopt;
    if (groups > kListed) list += "\nand " + std::to_string(groups - kListed) + " more";
    return "The project holds rows of packs that do not exist, which saving would delete:" + list;
}

}  // namespace

MaybeError check_project_size(SQLite::Database& db) {
    // Files before packs existed have no packs table.
    const bool has_packs = db.tableExists("packs");
    std::int64_t rows = 0;
    for (const char* table : {"packs", "trucks", "cases", "bars"}) {
        if (std::string_view(table) == "packs" && !has_packs) continue;
        rows += db.execAndGet(std::string("SELECT count(*) FROM ") + table).getInt64();
        if (rows > kMaxProjectRows) return kTooLarge;
    }
    // The bytes of the texts the reader keeps, counted before any is read
    // (files before version 8 have no truck identities yet).
    const bool has_identities =
        db.execAndGet("SELECT count(*) FROM pragma_table_info('trucks') WHERE name='identity'").getInt64() > 0;
    const std::string sums[] = {
        has_packs ? "SELECT total(length(CAST(name AS BLOB))) FROM packs" : "",
        std::string("SELECT total(length(CAST(name AS BLOB)))") +
            (has_identities ? " + total(length(CAST(identity AS BLOB)))" : "") + " FROM trucks",
        "SELECT total(length(CAST(preset_name AS BLOB))) + total(length(CAST(category AS BLOB))) FROM cases",
    };
    double text = 0.0;
    for (const std::string& sum : sums) {
        if (sum.empty()) continue;
        text += db.execAndGet(sum).getDouble();
        if (text > static_cast<double>(kMaxProjectTextBytes)) return kTooLarge;
    }
    return std::nullopt;
}

ProjectSize case_size(const CaseRecord& record) {
    const auto preset = record.preset_name ? record.preset_name->size() : 0;
    return {1, static_cast<std::int64_t>(preset + record.category.size())};
}

ProjectSize pack_size(std::string_view name, const PackContent& content) {
    ProjectSize size{1, static_cast<std::int64_t>(name.size())};
    for (const auto& truck : content.trucks)
        size += {1, static_cast<std::int64_t>(truck.name.size() + truck.identity.size())};
    for (const auto* cases : {&content.placed, &content.waiting}) {
        for (const auto& c : *cases) size += case_size(c);
    }
    size.rows += static_cast<std::int64_t>(content.bars.size());
    return size;
}

MaybeError validate_pack(const PackContent& content) {
    if (content.trucks.empty()) return kTruckRule;

    std::unordered_set<std::string_view> identities;
    for (const auto& truck : content.trucks) {
        if (truck.identity.empty() || !identities.insert(truck.identity).second) return kIdentityRule;
    }
    if (first_truck_fault(content)) return kTruckRule;
    if (first_case_fault(content)) return kCaseRule;
    for (const auto& bar : content.bars) {
        if (!load_bar::bar_is_valid(bar, content.trucks)) return kBarRule;
    }
    return std::nullopt;
}

MaybeError validate_project(const std::vector<PackRecord>& packs) {
    if (packs.empty()) return "Project must contain a pack.";
    std::unordered_set<std::string> names;
    for (const auto& pack : packs) {
        if (text::blank(pack.name) || !names.insert(ascii_lower(pack.name)).second) return kPackNameRule;
        auto problem = validate_pack(pack.content);
        if (!problem) continue;
        // A save refused for a truck or a case says which one and why, so that
        // it can be put right; the rule's own words stay first. (Reading
        // checks each pack on its own as it is read, and names the row and
        // column in the file instead: see refusal_in_detail.)
        if (*problem == kTruckRule) {
            if (const auto found = first_truck_fault(pack.content)) {
                const auto& t = pack.content.trucks[found->first];
                return std::string(kTruckRule) + " " + named_truck(pack, packs.size() > 1, t, found->first) + ": " +
                       truck_fault_words(t, found->second) + ".";
            }
        }
        if (*problem == kCaseRule) {
            if (const auto found = first_case_fault(pack.content)) {
                const auto& c = found->placed ? pack.content.placed[found->index] : pack.content.waiting[found->index];
                return std::string(kCaseRule) + " " +
                       named_case(pack, packs.size() > 1, c, found->placed, found->index) + ": " +
                       fault_words(c, found->placed, found->fault) + ".";
            }
        }
        return problem;
    }
    return std::nullopt;
}

Result<PackContent> load_pack(SQLite::Database& db, std::int64_t pack_id) {
    try {
        PackContent content;
        StoredPack stored;
        content.trucks = read_trucks(db, pack_id, stored.trucks);
        read_cases(db, pack_id, content, stored);
        content.bars = read_bars(db, pack_id, content.trucks.size());
        if (auto problem = validate_pack(content)) {
            return Error{refusal_in_detail(db, pack_id, content, stored, *problem)};
        }
        return content;
    } catch (const Refused& refused) {
        return Error{refused.message};
    } catch (const SQLite::Exception& e) {
        return Error{failure_in_words(e)};
    } catch (const std::bad_alloc&) {
        return Error{kTooLarge};
    }
}

Result<std::vector<PackRecord>> load_project(SQLite::Database& db) {
    try {
        SQLite::Statement query(db, "SELECT id,name FROM packs ORDER BY id");
        if (auto problem = check_project_size(db)) return Error{*problem};
        const Row row(query, "packs");
        std::vector<PackRecord> packs;
        while (query.executeStep()) {
            const auto id = query.getColumn(0);
            if (!id.isInteger() || id.getInt64() != static_cast<std::int64_t>(packs.size())) {
                return Error{"Invalid pack ordering."};
            }
            PackRecord pack;
            pack.name = row.text(1);
            auto content = load_pack(db, id.getInt64());
            if (!content) return Error{"Cannot read project: " + content.error()};
            pack.content = std::move(content.value());
            packs.push_back(std::move(pack));
        }
        if (auto orphans = rows_of_no_pack(db)) return Error{*orphans};
        if (auto problem = validate_project(packs)) return Error{*problem};
        return packs;
    } catch (const Refused& refused) {
        return Error{refused.message};
    } catch (const SQLite::Exception& e) {
        return Error{failure_in_words(e)};
    } catch (const std::bad_alloc&) {
        return Error{kTooLarge};
    }
}

}  // namespace document_store
