#include "results/vector_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/core.h>

#include "results/results_schema.h"

namespace cellsim::results_detail {

namespace {

// The buffer a flush hands to cellsim_vector_rows.
struct RowSpan {
    const VectorRows::Row* begin;
    const VectorRows::Row* end;
};
constexpr const char* rows_table = "cellsim_vector_rows";
constexpr const char* rows_pointer_type = "cellsim_vector_rows.RowSpan";

// The table-valued function cellsim_vector_rows(span): the span's rows as
// (vectorId, simTime, value), in order. The span is its hidden column
// "source"; without it the function yields nothing.
struct RowsCursor {
    sqlite3_vtab_cursor base;  // first: SQLite's view of the cursor
    const VectorRows::Row* begin;
    const VectorRows::Row* at;
    const VectorRows::Row* end;
};
enum RowsColumn { col_vector_id, col_sim_time, col_value, col_source };

int rows_connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** vtab, char**) {
    const int rc = sqlite3_declare_vtab(db,
                                        "CREATE TABLE x(vectorId INTEGER, simTime REAL, value REAL, source HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    // Only this connection's own statements may use it, never a view or
    // trigger of a file.
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    auto* t = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!t) return SQLITE_NOMEM;
    *t = sqlite3_vtab{};
    *vtab = t;
    return SQLITE_OK;
}

int rows_disconnect(sqlite3_vtab* vtab) {
    sqlite3_free(vtab);
    return SQLITE_OK;
}

// Usable only with the span given (an equality on "source").
int rows_best_index(sqlite3_vtab*, sqlite3_index_info* info) {
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn == col_source && c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.usable) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->estimatedCost = 1;
            info->estimatedRows = static_cast<sqlite3_int64>(VectorRows::default_batch_rows);
            return SQLITE_OK;
        }
    }
    return SQLITE_CONSTRAINT;
}

int rows_open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    auto* c = static_cast<RowsCursor*>(sqlite3_malloc(sizeof(RowsCursor)));
    if (!c) return SQLITE_NOMEM;
    *c = RowsCursor{};
    *cursor = &c->base;
    return SQLITE_OK;
}

int rows_close(sqlite3_vtab_cursor* cursor) {
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int rows_filter(sqlite3_vtab_cursor* cursor, int, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<RowsCursor*>(cursor);
    const auto* span = argc == 1 ? static_cast<const RowSpan*>(sqlite3_value_pointer(argv[0], rows_pointer_type))
                                 : nullptr;
    c->begin = c->at = span ? span->begin : nullptr;
    c->end = span ? span->end : nullptr;
    return SQLITE_OK;
}

int rows_next(sqlite3_vtab_cursor* cursor) {
    ++reinterpret_cast<RowsCursor*>(cursor)->at;
    return SQLITE_OK;
}

int rows_eof(sqlite3_vtab_cursor* cursor) {
    const auto* c = reinterpret_cast<const RowsCursor*>(cursor);
    return c->at == c->end;
}

void result_real(sqlite3_context* ctx, double v) {
    if (std::isnan(v)) sqlite3_result_null(ctx);  // as Statement::bind
    else sqlite3_result_double(ctx, v);
}

int rows_column(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int column) {
    const VectorRows::Row& r = *reinterpret_cast<const RowsCursor*>(cursor)->at;
    switch (column) {
        case col_vector_id: sqlite3_result_int64(ctx, r.vector_id); break;
        case col_sim_time: result_real(ctx, r.time); break;
        case col_value: result_real(ctx, r.value); break;
        default: sqlite3_result_null(ctx); break;
    }
    return SQLITE_OK;
}

int rows_rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    const auto* c = reinterpret_cast<const RowsCursor*>(cursor);
    *rowid = c->at - c->begin;
    return SQLITE_OK;
}

// Eponymous only (no xCreate): the function exists by its name on the
// connection that registered it and is never a table of the file.
const sqlite3_module rows_module = [] {
    sqlite3_module m{};
    m.xConnect = rows_connect;
    m.xBestIndex = rows_best_index;
    m.xDisconnect = rows_disconnect;
    m.xOpen = rows_open;
    m.xClose = rows_close;
    m.xFilter = rows_filter;
    m.xNext = rows_next;
    m.xEof = rows_eof;
    m.xColumn = rows_column;
    m.xRowid = rows_rowid;
    return m;
}();

// "INSERT INTO vectorData (vectorId, simTime, value) SELECT vectorId,
// simTime, value FROM cellsim_vector_rows(?)"
std::string insert_rows_sql() {
    std::string names;
    for (const Column& c : vector_data_table.columns) names += (names.empty() ? "" : ", ") + std::string(c.name);
    return fmt::format("INSERT INTO {0} ({1}) SELECT {1} FROM {2}(?)", vector_data_table.name, names, rows_table);
}

}  // namespace

void register_vector_rows(sqlite3* db, const std::string& path) {
    if (sqlite3_create_module_v2(db, rows_table, &rows_module, nullptr, nullptr) != SQLITE_OK)
        throw_sqlite(db, path, "register cellsim_vector_rows");
}

VectorRows::VectorRows(sqlite3* db, const std::string& path, size_t batch_rows)
    : db_(db), path_(path), batch_rows_(std::max<size_t>(batch_rows, 1)) {
    rows_.reserve(batch_rows_);
}

void VectorRows::flush() {
    if (rows_.empty()) return;
    if (!insert_) {
        const std::string sql = insert_rows_sql();
        // A connection without the function gets it here, once.
        try {
            insert_.emplace(db_, path_, sql);
        } catch (const std::runtime_error&) {
            register_vector_rows(db_, path_);
            insert_.emplace(db_, path_, sql);
        }
    }
    RowSpan span{rows_.data(), rows_.data() + rows_.size()};
    insert_->bind_pointer(1, &span, rows_pointer_type).run();
    rows_.clear();
}

void VectorRows::finish() {
    flush();
    if (vectors_.empty()) return;
    Statement exists(db_, path_, "SELECT count(*) FROM vector WHERE vectorId = ?");
    for (int64_t id : vectors_) {
        exists.bind(1, id).step();
        const bool found = exists.int64(0) == 1;
        exists.reset();
        if (!found)
            throw std::runtime_error(fmt::format(
                "results database {}: vectorData rows refer to vector {}, which does not exist", path_, id));
    }
}

namespace {

// The series' vector rows: count, and min, max and sum over the values
// that are numbers (none: NULL).
std::vector<int64_t> insert_vectors(sqlite3* db, const std::string& path, int64_t run_id, const SampledSeries& series) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Statement ins_vec(db, path, insert_sql(vector_table));
    std::vector<int64_t> ids;
    for (const SampledSeries::Column& c : series.columns()) {
        ins_vec.bind(":runId", run_id)
            .bind(":moduleName", c.module)
            .bind(":vectorName", c.name)
            .bind(":count", static_cast<int64_t>(series.rows()))
            .bind(":min", c.count > 0 ? c.min : nan)
            .bind(":max", c.count > 0 ? c.max : nan)
            .bind(":sum", c.sum)
            .run();
        ids.push_back(sqlite3_last_insert_rowid(db));
    }
    return ids;
}

// Rows buffered before they go out column by column: 8 MiB of values
// whatever the width, and at least one row. Within a chunk each vector's
// rows append to the end of the vectorId index; a series that fits in one
// chunk (2^20 values: 20 000 samples of 52 columns) is all appends, and a
// longer one inserts into the index's middle once per chunk and vector.
constexpr size_t chunk_values = size_t{1} << 20;

}  // namespace

void write_series(sqlite3* db, const std::string& path, int64_t run_id, const SampledSeries& series, SeriesInsert how) {
    const std::vector<int64_t> ids = insert_vectors(db, path, run_id, series);
    if (ids.empty()) return;
    if (how == SeriesInsert::RowByRow) {
        Statement ins_data(db, path, insert_sql(vector_data_table));
        series.for_each([&](double t, const double* v) {
            for (size_t c = 0; c < ids.size(); ++c)
                ins_data.bind(":vectorId", ids[c]).bind(":simTime", t).bind(":value", v[c]).run();
        });
        return;
    }
    const size_t width = ids.size() + 1;
    const size_t chunk_rows = std::max<size_t>(1, chunk_values / width);
    std::vector<double> chunk;  // rows of time, then one value per column
    chunk.reserve(std::min<uint64_t>(chunk_rows, series.rows()) * width);
    VectorRows rows(db, path);
    auto drain = [&] {
        const size_t n = chunk.size() / width;
        for (size_t c = 0; c < ids.size(); ++c)
            for (size_t r = 0; r < n; ++r) rows.add(ids[c], chunk[r * width], chunk[r * width + 1 + c]);
        chunk.clear();
    };
    series.for_each([&](double t, const double* v) {
        chunk.push_back(t);
        chunk.insert(chunk.end(), v, v + ids.size());
        if (chunk.size() == chunk_rows * width) drain();
    });
    drain();
    rows.flush();  // the vectors are those inserted above
}

}  // namespace cellsim::results_detail
