// Writing vectorData rows, the bulk of a results file: a sampled series
// gives one row per column per sample, so a long run or a series per cell
// writes millions. Internal to kernel/results.
//
// VectorRows buffers them and inserts each buffer with one statement,
// "INSERT INTO vectorData ... SELECT ... FROM cellsim_vector_rows(?)": the
// rows reach SQLite through a table-valued function over the buffer (an
// eponymous virtual table of the writer's connection, nothing in the file:
// register_vector_rows, which a ResultsDb writer's connection gets at
// open, and a VectorRows on any other at its first flush). A buffer of any size runs one prepared
// statement and one step, without a bound parameter per value: SQLite's
// cost per statement and per binding, most of a row's in single-row or
// multi-row VALUES INSERTs, goes, and what is left is its own per-row work
// (the record, the table's and the index's b-tree).
//
// It also keeps the vector ids its rows refer to, and finish() checks each
// once: the writer switches SQLite's check of every row's foreign key off
// for a write that only adds rows (results_writer.cc), and this is the
// check of vectorData's (write_series, whose vectors are the ones it has
// just inserted, needs none). write_series hands it a chunk of rows column
// by column, so each vector's rows arrive in a run and the index on
// vectorId grows at one place instead of at every vector's end in turn.
//
// Each vector's rows keep their order in rowid (readers order by it); how
// the rows of different vectors interleave is not part of the layout.
#ifndef CELLSIM_RESULTS_VECTOR_ROWS_H
#define CELLSIM_RESULTS_VECTOR_ROWS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "cellsim/sampled_series.h"
#include "results/sqlite_statement.h"

namespace cellsim::results_detail {

// Makes cellsim_vector_rows known to a connection; once per connection
// (again would replace it under the statements of writers still open).
void register_vector_rows(sqlite3* db, const std::string& path);

class VectorRows {
public:
    // Rows buffered before a flush: 96 KiB, past which a longer statement
    // saves nothing measurable.
    static constexpr size_t default_batch_rows = 4096;
    VectorRows(sqlite3* db, const std::string& path, size_t batch_rows = default_batch_rows);
    ~VectorRows() = default;  // rows not flushed are dropped (an exception on the way)
    VectorRows(const VectorRows&) = delete;
    VectorRows& operator=(const VectorRows&) = delete;

    void add(int64_t vector_id, double time, double value) {
        if (vector_id != last_vector_) {
            vectors_.push_back(vector_id);
            last_vector_ = vector_id;
        }
        rows_.push_back(Row{vector_id, time, value});
        if (rows_.size() == batch_rows_) flush();
    }
    // Inserts what is buffered.
    void flush();
    // Inserts what is buffered, then checks that every vector the rows refer
    // to exists (throws if one does not); call before the transaction commits.
    void finish();

    struct Row {
        int64_t vector_id;
        double time, value;  // a NaN is stored as NULL
    };

private:
    sqlite3* db_;
    const std::string& path_;
    size_t batch_rows_;
    std::optional<Statement> insert_;  // prepared at the first flush with rows
    std::vector<Row> rows_;
    std::vector<int64_t> vectors_;  // referred to, each run of rows once
    int64_t last_vector_ = 0;       // vector ids start at 1
};

// How write_series inserts the rows: Batched is what runs write;
// RowByRow, one INSERT per row in sample order, is its reference (the
// same rows, vector by vector, in the same order).
enum class SeriesInsert { Batched, RowByRow };

// Inserts one vector row per column of `series` for run `run_id`, then
// its rows, inside the caller's transaction.
// Its rows refer only to the vector rows it has just inserted: with the
// foreign keys off they need no check of their own.
void write_series(sqlite3* db, const std::string& path, int64_t run_id, const SampledSeries& series,
                  SeriesInsert how = SeriesInsert::Batched);

}  // namespace cellsim::results_detail

#endif
