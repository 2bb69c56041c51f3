/*
 * Starts a program as a child process and collects what it writes to its two output streams,
 * together with how it ended. run_cellsim only supplies the path of the binary; run_program forks,
 * redirects and executes, then polls both pipes until each reaches its end, sending the signals
 * its RunSpec asks for on the way. The child is reaped only after that, so the output is complete
 * when the status is read. The two file helpers prepare a test's directory and read back what a
 * run left there.
 */
#include "run_cellsim.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace cellsim_test {

namespace fs = std::filesystem;

Outcome run_cellsim(const std::vector<std::string>& args, const RunSpec& spec) {
    return run_program(CELLSIM_EXE, args, spec);
}

Outcome run_program(const std::string& program, const std::vector<std::string>& args, const RunSpec& spec) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        int devnull = open("/dev/null", O_RDONLY);
        // Standard input is empty, so a program that reads it sees the end at once instead of
        // waiting.
        dup2(devnull, 0);
        // An ignored signal stays ignored across execv, so the default is restored for the SIGINT
        // that may be sent later.
        signal(SIGINT, SIG_DFL);
        if (spec.own_group) setpgid(0, 0);  // so that a timeout ends its children too
        // _exit skips the exit handlers and buffered output copied from the test process. The
        // caller sees 126 for a bad directory and 127 for a program that could not be started.
        if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        std::string exe = program;
        argv.push_back(exe.data());
        // argv holds pointers into these strings, so the copy must live until execv.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (spec.own_group) setpgid(pid, pid);  // as the child does: whichever runs first
    // While the parent held a write end open, its reads would never see the end of the output.
    close(out_pipe[1]);
    close(err_pipe[1]);

    Outcome o;
    auto start = std::chrono::steady_clock::now();
    bool interrupted = false, killed = false;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool want_interrupt = (spec.interrupt_after_s >= 0 && elapsed >= spec.interrupt_after_s) ||
                              (!spec.interrupt_when_err.empty() &&
                               o.err.find(spec.interrupt_when_err) != std::string::npos);
        if (!interrupted && want_interrupt) {
            kill(pid, SIGINT);
            interrupted = true;
        }
        if (!killed && elapsed > spec.timeout_s) {
            kill(spec.own_group ? -pid : pid, SIGKILL);
            killed = true;
            ADD_FAILURE() << program << " timed out after " << spec.timeout_s << " s";
        }
        // The wait is at most 20 ms, so the interrupt and timeout checks above still run when the
        // child is silent.
        if (poll(fds, 2, 20) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? o.out : o.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A child killed on timeout by SIGKILL (9) gives 137.
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return o;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Whatever an earlier use of the name left is deleted, so tests that run at the same time need
// different names.
std::string fresh_dir(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / ("cellsim_cli_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

}  // namespace cellsim_test
