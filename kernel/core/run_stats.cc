// Statistics and scalars written by the running process.
#include <fmt/core.h>

#include "core/run.h"

namespace cellsim::core {

namespace {
// A handle from another run or made up by hand does not pass: its check
// word must be the one its index and run serial make.
constexpr int32_t check_word(int32_t index, uint32_t serial) {
    return static_cast<int32_t>((static_cast<uint32_t>(index) * 2654435761u) ^ serial ^ 0x51a7u);
}
}  // namespace

StatHandle Run::stat_reg(const char* name, int /*index*/, int /*type*/) {
    if (current_ == nullptr || name == nullptr) {
        report_error(name == nullptr ? "prim_stat_reg: null name" : "prim_stat_reg called outside a process");
        return StatHandle{-1, 0, 0, 0};
    }
    const int32_t i = stats_.reg(current_->index, current_->path, name);
    return StatHandle{i, static_cast<int32_t>(serial_), check_word(i, serial_), 0};
}

void Run::stat_write(StatHandle h, double value) {
    const bool ours = h.run == static_cast<int32_t>(serial_) && h.check == check_word(h.index, serial_);
    Statistic* s = ours ? stats_.at(h.index) : nullptr;
    if (s == nullptr) {
        report_error("prim_stat_write: not a statistic handle of this run");
        return;
    }
    s->write(now_, value);
}

void Run::scalar_write(const char* name, double value) {
    if (current_ == nullptr || name == nullptr) {
        report_error(name == nullptr ? "prim_stat_scalar_write: null name"
                                     : "prim_stat_scalar_write called outside a process");
        return;
    }
    stats_.scalar(current_->path, name, value, false);
}

}  // namespace cellsim::core
