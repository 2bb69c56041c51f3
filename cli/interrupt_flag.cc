/*
 * Catches SIGINT for the lifetime of an object; the flag and the saved action are file-wide, so
 * only one InterruptFlag may live at a time.
 */
#include "interrupt_flag.h"

#include <csignal>

namespace cellsim::cli {

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");
struct sigaction g_previous;

extern "C" void on_sigint(int) {
    if (g_interrupted.exchange(true)) {
        // Second Ctrl-C: the run did not stop in time; die as usual.
        std::signal(SIGINT, SIG_DFL);
        // SIGINT is blocked inside its own handler, so this one takes effect when the handler
        // returns.
        std::raise(SIGINT);
    }
}

}  // namespace

InterruptFlag::InterruptFlag() {
    g_interrupted = false;
    struct sigaction sa {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &g_previous);
}

InterruptFlag::~InterruptFlag() { sigaction(SIGINT, &g_previous, nullptr); }

const std::atomic<bool>* InterruptFlag::flag() const { return &g_interrupted; }

}  // namespace cellsim::cli
