#include "results/vector_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/core.h>

#include "results/results_schema.h"

namespace cellsim::results_detail {

namespace {

// "INSERT INTO vectorData (vectorId, simTime, value) VALUES (?, ?, ?), ..."
// with `rows` rows of positional parameters.
std::string batch_sql(size_t rows) {
    std::string names, one;
    for (const Column& c : vector_data_table.columns) {
        names += (names.empty() ? "" : ", ") + std::string(c.name);
        one += one.empty() ? "?" : ", ?";
    }
    std::string sql = fmt::format("INSERT INTO {} ({}) VALUES ", vector_data_table.name, names);
    for (size_t r = 0; r < rows; ++r) sql += (r == 0 ? "(" : ", (") + one + ")";
    return sql;
}

constexpr int row_params = 3;  // vectorId, simTime, value

}  // namespace

VectorRows::VectorRows(sqlite3* db, const std::string& path, size_t batch_rows)
    : db_(db), path_(path), batch_rows_(std::max<size_t>(batch_rows, 1)) {
    rows_.reserve(batch_rows_);
}

void VectorRows::flush() {
    auto run_batch = [this](Statement& s) {
        int p = 1;
        for (const Row& r : rows_) {
            s.bind(p, r.vector_id).bind(p + 1, r.time).bind(p + 2, r.value);
            p += row_params;
        }
        s.run();
    };
    if (rows_.size() == batch_rows_) {
        if (!batch_) batch_.emplace(db_, path_, batch_sql(batch_rows_));
        run_batch(*batch_);
    } else if (rows_.size() >= min_tail_rows) {
        Statement tail(db_, path_, batch_sql(rows_.size()));
        run_batch(tail);
    } else {
        if (!single_ && !rows_.empty()) single_.emplace(db_, path_, batch_sql(1));
        for (const Row& r : rows_) single_->bind(1, r.vector_id).bind(2, r.time).bind(3, r.value).run();
    }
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
    chunk.reserve(chunk_rows * width);
    VectorRows rows(db, path, VectorRows::batch_for(series.rows() * ids.size()));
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
    rows.finish();
}

}  // namespace cellsim::results_detail
