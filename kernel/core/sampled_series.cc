/*
 * Keeps a table of samples over time, one row per append: the time, then one value per column.
 * Rows gather in a memory chunk that moves to an anonymous temporary file whenever it fills, so a
 * long series needs only about a chunk of memory. for_each replays the file first and then the
 * rows still in memory, which is the order they were appended, and column collects its result
 * through it.
 */
#include "cellsim/sampled_series.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fmt/core.h>

namespace cellsim {

SampledSeries::SampledSeries(std::vector<Column> columns, size_t chunk_rows)
    : columns_(std::move(columns)), chunk_rows_(chunk_rows > 0 ? chunk_rows : 1) {
    // Each row takes one extra double for its time. clear() in spill keeps this capacity, so
    // append does not reallocate.
    chunk_.reserve(chunk_rows_ * (columns_.size() + 1));
}

SampledSeries::~SampledSeries() {
    if (spool_ != nullptr) std::fclose(spool_);
}

int SampledSeries::find(const std::string& module, const std::string& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].module == module && columns_[i].name == name) return static_cast<int>(i);
    return -1;
}

void SampledSeries::append(double time, const double* values) {
    chunk_.push_back(time);
    for (size_t c = 0; c < columns_.size(); ++c) {
        const double v = values[c];
        chunk_.push_back(v);
        // NaN stays in the stored row but is kept out of the summary, where it would turn sum into
        // NaN for good.
        if (std::isnan(v)) continue;
        Column& col = columns_[c];
        col.min = col.count == 0 ? v : std::min(col.min, v);
        col.max = col.count == 0 ? v : std::max(col.max, v);
        col.sum += v;
        ++col.count;
    }
    ++rows_;
    if (rows_ - spilled_ == chunk_rows_) spill();
}

namespace {

// An anonymous file in TMPDIR (else /tmp), gone when closed: std::tmpfile
// ignores TMPDIR, and a long series is large.
std::FILE* anonymous_temporary_file() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/cellsim-series-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error(fmt::format("sampled series: cannot create a temporary file in {}: {}",
                                             path.substr(0, path.rfind('/')), std::strerror(errno)));
    ::unlink(path.c_str());
    std::FILE* f = ::fdopen(fd, "w+b");
    // The descriptor belongs to the stream only once fdopen succeeds.
    if (f == nullptr) ::close(fd);
    return f;
}

}  // namespace

void SampledSeries::spill() {
    if (spool_ == nullptr) {
        spool_ = anonymous_temporary_file();
        if (spool_ == nullptr) throw std::runtime_error("sampled series: cannot create a temporary file");
    }
    // for_each leaves the position where it stopped reading, so a spill after it must return to
    // the end; a stream open for both also needs this step between a read and a write.
    std::fseek(spool_, 0, SEEK_END);
    if (std::fwrite(chunk_.data(), sizeof(double), chunk_.size(), spool_) != chunk_.size())
        throw std::runtime_error("sampled series: cannot write the temporary file (disk full?)");
    spilled_ = rows_;
    chunk_.clear();
}

void SampledSeries::for_each(const std::function<void(double, const double*)>& fn) const {
    const size_t width = columns_.size() + 1;
    if (spool_ != nullptr && spilled_ > 0) {
        std::vector<double> buf(chunk_rows_ * width);
        std::fflush(spool_);
        std::fseek(spool_, 0, SEEK_SET);
        uint64_t left = spilled_;
        while (left > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk_rows_));
            if (std::fread(buf.data(), sizeof(double), n * width, spool_) != n * width)
                throw std::runtime_error("sampled series: cannot read the temporary file back");
            // buf is refilled by the next read, so fn must copy any values it wants to keep.
            for (size_t r = 0; r < n; ++r) fn(buf[r * width], &buf[r * width + 1]);
            left -= n;
        }
    }
    for (size_t r = 0; r * width < chunk_.size(); ++r) fn(chunk_[r * width], &chunk_[r * width + 1]);
}

std::vector<double> SampledSeries::column(int c) const {
    std::vector<double> out;
    out.reserve(static_cast<size_t>(rows_));
    // A negative c selects the time, so check for the -1 of find before passing it here.
    for_each([&](double t, const double* v) { out.push_back(c < 0 ? t : v[c]); });
    return out;
}

}  // namespace cellsim
