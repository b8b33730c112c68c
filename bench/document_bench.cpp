// Saving and reading a large project: 10,000 cases across 5 packs, each
// pack with two trucks and a few load bars.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <string>

#include "document/document_store.hpp"
#include "document_store_support.hpp"

namespace {

using namespace docstore_test;

// Builds the same project on each call, since every field follows from the case index i; that lets
// a benchmark compare what it reads back with what it saved. Of each pack's 2,000 cases the 500
// with i % 4 == 3 are waiting and the other 1,500 are placed, so both lists carry rows. The
// 10000.0 in the rate counters is 5 packs times 2,000 cases and has to change together with these
// loops.
std::vector<case_::PackRecord> large_project() {
    std::vector<case_::PackRecord> packs(5);
    for (std::size_t p = 0; p < packs.size(); ++p) {
        auto& pack = packs[p];
        pack.name = "Pack " + std::to_string(p + 1);
        pack.content.trucks = {truck("legacy-0", "Truck 1", -1.3f), truck("legacy-1", "Truck 2", 1.3f)};
        for (std::uint64_t i = 0; i < 2000; ++i) {
            auto c = case_::default_case_record();
            c.category = i % 2 ? "Audio" : "Lighting";
            if (i % 3 == 0) c.preset_name = "Amp rack";
            // Numbers start at 1 and each is used once in a pack: i = 0 gives group 1, i = 7 gives
            // group 2, i = 14 gives group 3. The other cases keep the default record's group.
            if (i % 7 == 0) c.group = i / 7 + 1;
            c.colour = static_cast<case_::CaseColour>(i % case_::kColourCount);
            c.model = i % case_::kModelCount;
            c.position = {static_cast<float>(i % 4) * 0.6f - 1.0f, static_cast<float>(i % 11) - 5.0f,
                          static_cast<float>(i % 3) * 0.9f};
            (i % 4 == 3 ? pack.content.waiting : pack.content.placed).push_back(c);
        }
        // The first value alternates between 0 and 1, the indices of the pack's two trucks; s = 5
        // gives {1, 1, 100}.
        for (std::uint64_t s = 0; s < 8; ++s) pack.content.bars.push_back({s % 2, s % 4, 20 * s});
    }
    return packs;
}

// A figure counts only for a file that opens again with what was saved.
void expect_reads_back(benchmark::State& state, const std::filesystem::path& path,
                       const std::vector<case_::PackRecord>& packs) {
    auto read = open_project(path);
    if (!read) {
        state.SkipWithError(read.error().c_str());
    } else if (read.value() != unselected(packs)) {
        state.SkipWithError("the saved file reads back different packs");
    }
}

// Saves the large project in place, over the same content, with `save`
// (path, packs), which returns its error if any.
template <class Save>
void save_in_place(benchmark::State& state, Save save) {
    TempDir dir;
    const auto path = dir / "large.pack";
    const auto packs = large_project();
    // The file has to exist with its tables before the loop, because RawSaver neither creates a
    // file nor defines a schema. If this fails, the benchmark library does not run the loop body.
    if (write_new_file(path, packs)) state.SkipWithError("cannot create the file");
    for (auto _ : state) {
        if (auto problem = save(path, packs)) state.SkipWithError(problem->c_str());
    }
    // Comes after the loop, when the timer has stopped, so reading and comparing add nothing to
    // the figure.
    expect_reads_back(state, path, packs);
    // kIsRate divides the total by the measured time: 20 iterations in 4 s give 200,000 / 4 =
    // 50,000 cases/s.
    state.counters["cases/s"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SaveInPlace(benchmark::State& state) { save_in_place(state, document_store::save_document); }
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond);

// What saving in place costs at the least: a plain sqlite3 program that
// writes the same rows into the same file, with the same journal and sync
// settings, in one transaction, each statement prepared once and reused.
// It checks nothing and skips the wrapper; the ratio of BM_SaveInPlace to
// this is the overhead of the program's own save.
class RawSaver {
public:
    explicit RawSaver(const std::filesystem::path& path) {
        // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
        // The error is kept in error_, and save() then writes no rows.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail();
    }
    ~RawSaver() {
        // Statements go before the connection, because sqlite3_close refuses to close while one is
        // still unfinalized. Finalizing a null pointer does nothing, so statements that were never
        // prepared need no check.
        for (auto* statement : {packs_, trucks_, cases_, bars_}) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    // A copy would hold the same handles and finalize and close them a second time.
    RawSaver(const RawSaver&) = delete;
    RawSaver& operator=(const RawSaver&) = delete;

    const std::string& error() const { return error_; }

    // Replaces the whole content in one transaction. Helpers record a failure in error_ instead of
    // returning it, so the rest of the current pack still runs its steps before the loop condition
    // stops the work. error_ is never cleared, so after one failure this object reports failure
    // for later saves too.
    bool save(const std::vector<case_::PackRecord>& packs) {
        exec(
            "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN;"
            "DELETE FROM bars; DELETE FROM cases; DELETE FROM trucks; DELETE FROM packs;");
        prepare(packs_, "INSERT INTO packs (id,name) VALUES (?,?)");
        prepare(trucks_,
                "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height,identity) VALUES (?,?,?,?,?,?,?,?,?,?)");
        prepare(cases_,
                "INSERT INTO cases (id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,"
                "casters,colour,x,y,z,rotation_x,rotation_y,rotation_z,rotation_w,model,pack_id) "
                "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        prepare(bars_, "INSERT INTO bars (id,truck_id,track,slot,pack_id) VALUES (?,?,?,?,?)");
        for (std::size_t p = 0; p < packs.size() && error_.empty(); ++p) {
            const auto pack_id = static_cast<sqlite3_int64>(p);
            const auto& content = packs[p].content;
            sqlite3_bind_int64(packs_, 1, pack_id);
            text(packs_, 2, packs[p].name);
            step(packs_);
            for (std::size_t i = 0; i < content.trucks.size(); ++i) {
                const auto& t = content.trucks[i];
                // Restarts at 0 in every pack, so only the id together with pack_id tells two
                // trucks apart.
                sqlite3_bind_int64(trucks_, 1, static_cast<sqlite3_int64>(i));
                text(trucks_, 2, t.name);
                sqlite3_bind_double(trucks_, 3, t.x);
                sqlite3_bind_double(trucks_, 4, t.y);
                sqlite3_bind_double(trucks_, 5, t.z);
                sqlite3_bind_int64(trucks_, 6, pack_id);
                sqlite3_bind_double(trucks_, 7, t.width);
                sqlite3_bind_double(trucks_, 8, t.length);
                sqlite3_bind_double(trucks_, 9, t.height);
                text(trucks_, 10, t.identity);
                step(trucks_);
            }
            // Runs on from the placed list into the waiting one: in this project placed cases get
            // 0 to 1499 and waiting ones 1500 to 1999.
            sqlite3_int64 id = 0;
            for (const auto* list : {&content.placed, &content.waiting}) {
                for (const auto& c : *list) {
                    sqlite3_bind_int64(cases_, 1, id++);
                    sqlite3_bind_int(cases_, 2, list == &content.placed);
                    if (c.group) {
                        const auto group = std::to_string(*c.group);
                        // The text is a local that is gone before step() runs, so SQLite has to
                        // take its own copy.
                        sqlite3_bind_text(cases_, 3, group.data(), static_cast<int>(group.size()), SQLITE_TRANSIENT);
                    } else {
                        // Resetting a statement keeps its bindings, so without an explicit null
                        // this case would be stored with the group of the one before.
                        sqlite3_bind_null(cases_, 3);
                    }
                    if (c.preset_name) {
                        text(cases_, 4, *c.preset_name);
                    } else {
                        sqlite3_bind_null(cases_, 4);
                    }
                    text(cases_, 5, c.category);
                    sqlite3_bind_double(cases_, 6, c.width);
                    sqlite3_bind_double(cases_, 7, c.depth);
                    sqlite3_bind_double(cases_, 8, c.height);
                    sqlite3_bind_int(cases_, 9, c.tipped);
                    sqlite3_bind_int(cases_, 10, c.start_tipped);
                    sqlite3_bind_int(cases_, 11, c.casters);
                    const auto colour = case_::colour_key(c.colour);
                    // No copy is needed here, as colour stays in scope until step() at the end of
                    // the loop body.
                    sqlite3_bind_text(cases_, 12, colour.data(), static_cast<int>(colour.size()), SQLITE_STATIC);
                    sqlite3_bind_double(cases_, 13, c.position.x);
                    sqlite3_bind_double(cases_, 14, c.position.y);
                    sqlite3_bind_double(cases_, 15, c.position.z);
                    sqlite3_bind_double(cases_, 16, c.rotation.x);
                    sqlite3_bind_double(cases_, 17, c.rotation.y);
                    sqlite3_bind_double(cases_, 18, c.rotation.z);
                    sqlite3_bind_double(cases_, 19, c.rotation.w);
                    sqlite3_bind_int64(cases_, 20, static_cast<sqlite3_int64>(c.model));
                    sqlite3_bind_int64(cases_, 21, pack_id);
                    step(cases_);
                }
            }
            for (std::size_t j = 0; j < content.bars.size(); ++j) {
                const auto& bar = content.bars[j];
                sqlite3_bind_int64(bars_, 1, static_cast<sqlite3_int64>(j));
                sqlite3_bind_int64(bars_, 2, static_cast<sqlite3_int64>(bar.truck));
                sqlite3_bind_int64(bars_, 3, static_cast<sqlite3_int64>(bar.track));
                sqlite3_bind_int64(bars_, 4, static_cast<sqlite3_int64>(bar.slot));
                sqlite3_bind_int64(bars_, 5, pack_id);
                step(bars_);
            }
        }
        // A failed COMMIT also sets error_, which is why the result is read only afterwards.
        exec(error_.empty() ? "COMMIT" : "ROLLBACK");
        return error_.empty();
    }

private:
    void fail() {
        // Keeps the first error, the cause; later ones, such as a ROLLBACK with no open
        // transaction, must not replace it.
        if (error_.empty()) error_ = sqlite3_errmsg(db_);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    void prepare(sqlite3_stmt*& statement, const char* sql) {
        // A statement that already exists is kept, so a second save() on the same object reuses
        // it.
        if (!statement && sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) fail();
    }
    // Binds without copying, so the caller's string must stay alive and unchanged until the row is
    // stepped.
    static void text(sqlite3_stmt* statement, int index, const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    }
    // An INSERT returns no rows, so anything but SQLITE_DONE is a failure. The message is taken
    // before the reset, and the reset is needed before the statement can be bound again.
    void step(sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE) fail();
        sqlite3_reset(statement);
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt *packs_ = nullptr, *trucks_ = nullptr, *cases_ = nullptr, *bars_ = nullptr;
    std::string error_;
};

void BM_RawSqliteSave(benchmark::State& state) {
    save_in_place(state, [](const std::filesystem::path& path, const std::vector<case_::PackRecord>& packs) {
        // A connection per save, as the program's save opens one.
        RawSaver saver(path);
        // The message is copied into the result before saver is destroyed. Opening, preparing and
        // closing all fall inside the timed iteration.
        return saver.save(packs) ? std::nullopt : std::optional<std::string>(saver.error());
    });
}
BENCHMARK(BM_RawSqliteSave)->Unit(benchmark::kMillisecond);

void BM_SaveAsNewFile(benchmark::State& state) {
    TempDir dir;
    const auto packs = large_project();
    int n = 0;
    for (auto _ : state) {
        // A new name each time, new0.pack, new1.pack and so on, so no iteration meets an earlier
        // file.
        const auto path = dir / ("new" + std::to_string(n++) + ".pack");
        if (auto problem = write_new_file(path, packs)) state.SkipWithError(problem->c_str());
        // Removing the file is not part of saving, and doing it each time keeps the directory from
        // filling up.
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveAsNewFile)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
    TempDir dir;
    const auto path = dir / "large.pack";
    if (write_new_file(path, large_project())) state.SkipWithError("cannot create the file");
    for (auto _ : state) {
        // The packs are destroyed at the end of each iteration, so freeing them is timed along
        // with the reading.
        auto packs = open_project(path);
        if (!packs) state.SkipWithError(packs.error().c_str());
        benchmark::DoNotOptimize(packs);
    }
    state.counters["cases/s"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

}  // namespace
