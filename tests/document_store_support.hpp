// Helpers for the project-document tests and benchmarks: a scratch folder,
// sample pack lists, fixture files made from SQL, and a readable dump of a
// database's whole content for comparing files.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "document/document_store.hpp"
#include "model/case_records.hpp"

namespace docstore_test {

// A fresh folder under the system's temporary folder, removed with its
// content at the end of the test.
class TempDir {
public:
    TempDir() {
        static std::atomic<unsigned> counter{0};
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("haulvane-docstore-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(counter++) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string file_bytes(const std::filesystem::path& path) {
    return file_io::read_file(path).value_or(std::string());
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs SQL on a plain connection (no foreign keys, no defences), creating
// the file when needed: fixtures may hold what the program never writes.
inline void exec_sql(const std::filesystem::path& path, const std::string& sql) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
}

// A file of schema version `version` as that version of the program left
// it: the schema steps 1..version, the header, then the given rows.
inline void make_version_file(const std::filesystem::path& path, int version, const std::string& rows) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (int step = 1; step <= version; ++step) {
        db.exec(std::string(document_store::schema_steps()[static_cast<std::size_t>(step - 1)]));
    }
    db.exec("PRAGMA application_id=" + std::to_string(document_store::kApplicationId));
    db.exec("PRAGMA user_version=" + std::to_string(version));
    db.exec(rows);
}

// Writes `packs` into a new file the way Save As does: an empty file,
// opened and written fresh.
inline document_store::MaybeError write_new_file(const std::filesystem::path& path,
                                                 const std::vector<case_::PackRecord>& packs) {
    { std::ofstream create(path, std::ios::binary); }
    auto db = document_store::open_document(path);
    if (!db) return db.error();
    return document_store::write_document(db.value(), packs, true);
}

// The Open action's use of the module: header, then a plain read or a
// migration.
inline document_store::Result<std::vector<case_::PackRecord>> open_project(const std::filesystem::path& path) {
    return document_store::read_project(path);
}

inline std::int64_t pragma_integer(const std::filesystem::path& path, const std::string& pragma) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA " + pragma).getInt64();
}

// Header values, schema and every row of every table, as text.
inline std::string dump(const std::filesystem::path& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    std::ostringstream out;
    out << "application_id=" << db.execAndGet("PRAGMA application_id").getInt64()
        << " user_version=" << db.execAndGet("PRAGMA user_version").getInt64() << "\n";
    SQLite::Statement schema(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    std::vector<std::string> tables;
    while (schema.executeStep()) {
        out << schema.getColumn(0).getString() << " " << schema.getColumn(1).getString() << ": "
            << schema.getColumn(2).getString() << "\n";
        if (schema.getColumn(0).getString() == "table") tables.push_back(schema.getColumn(1).getString());
    }
    for (const auto& table : tables) {
        SQLite::Statement rows(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        while (rows.executeStep()) {
            out << table << ":";
            for (int i = 0; i < rows.getColumnCount(); ++i) {
                const auto column = rows.getColumn(i);
                out << " " << column.getType() << "/" << (column.isNull() ? "NULL" : column.getString());
            }
            out << "\n";
        }
    }
    return out.str();
}

inline case_::TruckRecord truck(std::string identity, std::string name, float x, float width = 2.472f,
                                float length = 13.58f, float height = 2.936f) {
    case_::TruckRecord t;
    t.identity = std::move(identity);
    t.name = std::move(name);
    t.x = x;
    t.width = width;
    t.length = length;
    t.height = height;
    return t;
}

// A pack list that uses every field: several packs, trucks of several
// sizes, placed and waiting cases with groups, rotations, presets, every
// colour and model, and load bars on every track.
inline std::vector<case_::PackRecord> sample_packs() {
    using case_::CaseColour;
    std::vector<case_::PackRecord> packs(3);
    packs[0].name = "Pack 1";
    packs[1].name = "Festival (alt)";
    packs[2].name = "Ünïcödé – B";

    auto& a = packs[0].content;
    a.trucks = {truck("legacy-0", "Truck 1", -1.5f),
                truck("3f2b0c9e-1d2a-4c1b-9a55-0f0e7d3c2b1a", "Truck 2", 1.5f, 2.5f, 8.0f, 2.45f)};
    for (int i = 0; i < 12; ++i) {
        auto c = case_::default_case_record();
        c.colour = static_cast<CaseColour>(i % 10);
        c.model = static_cast<case_::CaseModel>(i % 5);
        c.width = 0.5f + 0.01f * static_cast<float>(i);
        c.position = {-1.5f + 0.1f * static_cast<float>(i), -6.0f + 0.7f * static_cast<float>(i),
                      0.25f * static_cast<float>(i % 3)};
        c.tipped = i % 2 == 0;
        c.start_tipped = i % 3 == 0;
        c.casters = i % 4 != 0;
        if (i % 3 == 1) c.group = static_cast<std::uint64_t>(i / 3 + 1);
        if (i % 2 == 1) c.preset_name = "Amp rack " + std::to_string(i);
        if (i % 4 == 2) c.rotation = glm::quat(0.70710678f, 0.0f, 0.0f, 0.70710678f);
        if (i % 4 == 3) c.rotation = glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
        c.category = i < 6 ? "Audio" : "Lighting";
        c.selected = i % 5 == 0;  // never stored
        a.placed.push_back(c);
    }
    for (int i = 0; i < 4; ++i) {
        auto c = case_::default_case_record();
        c.category = "Backline";
        c.preset_name = i == 0 ? std::optional<std::string>("") : std::nullopt;
        c.group = i == 1 ? std::optional<std::uint64_t>(std::numeric_limits<std::uint64_t>::max() - 1) : std::nullopt;
        c.selected = i == 2;
        a.waiting.push_back(c);
    }
    a.bars = {{0, 0, 0}, {0, 1, 40}, {0, 2, 265}, {0, 3, 100}, {1, 0, 3}, {1, 2, 150}};

    auto& b = packs[1].content;
    b.trucks = {truck("legacy-0", "Truck 1", 0.0f)};
    b.trucks[0].z = 0.5f;
    b.waiting = a.placed;

    auto& c = packs[2].content;
    c.trucks = {truck("legacy-0", "Lorry", 0.0f, 0.5f, 30.0f, 5.0f)};
    auto single = case_::default_case_record();
    single.position = {0.0f, 14.0f, 0.0f};
    c.placed = {single};
    c.bars = {{0, 3, 588}};
    return packs;
}

// `packs` as they read back from a file: nothing selected.
inline std::vector<case_::PackRecord> unselected(std::vector<case_::PackRecord> packs) {
    for (auto& pack : packs) {
        for (auto& c : pack.content.placed) c.selected = false;
        for (auto& c : pack.content.waiting) c.selected = false;
    }
    return packs;
}

}  // namespace docstore_test
