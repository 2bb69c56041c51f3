// Time series sampled during a run: every `interval` simulated seconds one
// row of values, one per column (the models' counters, read by name, and
// the kernel's counts). Rows are spilled to an anonymous temporary file in
// chunks, so a run of any length keeps one chunk in memory; the results
// database writer and the steady-state analysis read them back in order.
//
//   SampledSeries s({{"net.queue", "newcall_drop"}, ...});
//   s.append(100.0, values);          // values: one per column
//   s.for_each([](double t, const double* v) { ... });
//
// Not safe for concurrent readers (one file position).
#ifndef CELLSIM_SAMPLED_SERIES_H
#define CELLSIM_SAMPLED_SERIES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kernel/api/kernel_export.h"

namespace cellsim {

// The per-cell columns of a series sampled with RunOptions::cell_series, of
// the cell controller's module: "Cell <index>.<name>" for each cell, these
// four in this order. Calls are those in the cell at the sample; drops
// count from the start of the run, like the controller's newcall_drop and
// handover_drop, whose totals over the cells they are.
inline constexpr const char* cell_series_names[] = {"Class 0 Calls (calls)", "Other-Class Calls (calls)",
                                                    "New-Call Drops (calls)", "Handover Drops (calls)"};
// The largest grid's cells.
inline constexpr size_t cell_series_max_cells = 256;

class CELLSIM_EXPORT SampledSeries {
public:
    struct Column {
        std::string module;
        std::string name;
        uint64_t count = 0;                // values that are numbers
        double min = 0, max = 0, sum = 0;  // over those values
    };

    // `chunk_rows`: rows kept in memory before they go to the file.
    explicit SampledSeries(std::vector<Column> columns, size_t chunk_rows = 4096);
    ~SampledSeries();
    SampledSeries(const SampledSeries&) = delete;
    SampledSeries& operator=(const SampledSeries&) = delete;

    void append(double time, const double* values);

    const std::vector<Column>& columns() const { return columns_; }
    // Index of module:name, or -1.
    int find(const std::string& module, const std::string& name) const;
    uint64_t rows() const { return rows_; }

    // Every row in order: its time and one value per column.
    void for_each(const std::function<void(double time, const double* values)>& fn) const;
    // One column (or the times, column -1) as a whole, for the analysis.
    std::vector<double> column(int c) const;

private:
    void spill();

    std::vector<Column> columns_;
    size_t chunk_rows_;
    std::vector<double> chunk_;  // rows of 1 + columns doubles
    std::FILE* spool_ = nullptr;
    uint64_t rows_ = 0, spilled_ = 0;
};

}  // namespace cellsim

#endif
