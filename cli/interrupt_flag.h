// Ctrl-C during a run: the first SIGINT sets a flag the kernel polls, so
// the run ends cleanly and what it recorded is written; a second one
// kills the process as usual.
#ifndef CELLSIM_CLI_INTERRUPT_FLAG_H
#define CELLSIM_CLI_INTERRUPT_FLAG_H

#include <atomic>

namespace cellsim::cli {

class InterruptFlag {
public:
    InterruptFlag();   // installs the SIGINT handler
    ~InterruptFlag();  // restores the previous one
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

    const std::atomic<bool>* flag() const;
};

}  // namespace cellsim::cli

#endif
