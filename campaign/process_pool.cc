#include "campaign/process_pool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

namespace cellsim::campaign {
namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Only async-signal-safe calls between fork and exec. The errno of a failed
// exec goes to `shared_errno` (a child in the parent's memory) or else down
// `report_fd`; `in_fd` (when not -1) becomes its standard input.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, int err_fd, int report_fd,
                             volatile int* shared_errno, pid_t parent, bool own_group, bool die_with_parent, int out_fd,
                             bool search_path, int in_fd) {
    if (die_with_parent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);  // the parent died before prctl took hold
    }
    if (own_group) setpgid(0, 0);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT}) sigaction(s, &dfl, nullptr);
    // Any other handler of the parent's must not run here, in its memory.
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction old {};
        if (s == SIGKILL || s == SIGSTOP || sigaction(s, nullptr, &old) != 0) continue;
        if (!(old.sa_flags & SA_SIGINFO) && (old.sa_handler == SIG_DFL || old.sa_handler == SIG_IGN)) continue;
        sigaction(s, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        if (in_fd < 0) dup2(devnull, 0);
        if (out_fd < 0) dup2(devnull, 1);
    }
    if (in_fd >= 0) dup2(in_fd, 0);
    if (out_fd >= 0) dup2(out_fd, 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    if (search_path) execvpe(argv[0], argv, envp ? envp : environ);
    else execve(argv[0], argv, envp ? envp : environ);
    int e = errno;
    if (shared_errno) {
        *shared_errno = e;
    } else {
        ssize_t w = write(report_fd, &e, sizeof e);
        (void)w;
    }
    _exit(127);
}

struct Spawned {
    pid_t pid = -1;
    int spawn_errno = 0;
    bool open_failed = false;  // spawn_errno is that of creating the standard error's file
};

// What the child of spawn_shared needs, read from the parent's memory.
struct ChildStart {
    char* const* argv;
    char* const* envp;
    const char* err_path;  // nullptr: standard error inherited
    pid_t parent;
    volatile int exec_errno = 0;
    volatile int open_errno = 0;  // the standard error's file could not be created
};

// The worker creates its standard error's file itself: creating a file is
// much of what starting a worker costs (the file system's search for a
// free inode), and it is then the worker's time, not the sweep's.
int start_shared_child(void* arg) {
    auto* c = static_cast<ChildStart*>(arg);
    int err_fd = -1;
    if (c->err_path) {
        err_fd = open(c->err_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (err_fd < 0) {
            c->open_errno = errno;
            _exit(127);
        }
        // Above the standard descriptors, which exec_child sets from it.
        if (err_fd < 3) err_fd = fcntl(err_fd, F_DUPFD_CLOEXEC, 3);
    }
    exec_child(c->argv, c->envp, err_fd, -1, &c->exec_errno, c->parent, true, true, -1, false, -1);
}

// A worker of the pool, started without copying the parent's page tables:
// the child runs in the parent's memory, on a stack of its own, with the
// parent's thread stopped until it has called exec (as vfork does), and
// every signal blocked until it has put back the default handlers. A sweep
// of many short runs starts them at a cost that does not grow with the
// memory the sweep holds.
Spawned spawn(const std::vector<std::string>& args, int err_fd, int out_fd, bool own_group, bool die_with_parent,
              bool search_path, int in_fd = -1, const std::vector<std::string>& env = {});

// The environment with `env`'s NAME=VALUE entries in place of the
// inherited ones of their names; empty when `env` is: the inherited one.
// Built before the child starts (it only reads it).
std::vector<char*> environment_with(const std::vector<std::string>& env) {
    std::vector<char*> out;
    if (env.empty()) return out;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
            const size_t eq = v.find('=');
            return entry.substr(0, entry.find('=')) == std::string_view(v).substr(0, eq);
        });
        if (!replaced) out.push_back(*e);
    }
    for (const std::string& v : env) out.push_back(const_cast<char*>(v.c_str()));
    out.push_back(nullptr);
    return out;
}

// `err_path`: the file the worker's standard error goes to ("" : the
// sweep's own).
Spawned spawn_shared(const std::vector<std::string>& args, const std::string& err_path,
                     const std::vector<std::string>& env) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps its own record of each thread's stack and
    // cannot follow a child on a stack of the parent's heap: the checked
    // build starts workers by fork, the same child with the same outcome.
    int err_fd = -1;
    if (!err_path.empty()) {
        err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (err_fd < 0) return {-1, errno, true};
    }
    Spawned forked = spawn(args, err_fd, -1, true, true, false, -1, env);
    if (err_fd >= 0) close(err_fd);
    return forked;
#endif
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp = environment_with(env);
    ChildStart c{argv.data(), envp.empty() ? nullptr : envp.data(), err_path.empty() ? nullptr : err_path.c_str(),
                 getpid()};
    constexpr size_t stack_bytes = 256 * 1024;
    static thread_local std::vector<char> stack(stack_bytes);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t pid = clone(start_shared_child, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &c);
    const int clone_errno = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) return {-1, clone_errno};
    setpgid(pid, pid);  // both sides, so a kill of the group right away finds it
    if (c.open_errno != 0 || c.exec_errno != 0) {
        waitpid(pid, nullptr, 0);
        return c.open_errno != 0 ? Spawned{-1, c.open_errno, true} : Spawned{-1, c.exec_errno};
    }
    return {pid, 0};
}

Spawned spawn(const std::vector<std::string>& args, int err_fd, int out_fd, bool own_group, bool die_with_parent,
              bool search_path, int in_fd, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp = environment_with(env);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        close(report[0]);
        close(report[1]);
        return {-1, e};
    }
    if (pid == 0)
        exec_child(argv.data(), envp.empty() ? nullptr : envp.data(), err_fd, report[1], nullptr, parent, own_group,
                   die_with_parent, out_fd, search_path, in_fd);
    if (own_group) setpgid(pid, pid);  // both sides, so a kill of the group right away finds it
    close(report[1]);
    int e = 0;
    ssize_t n;
    do n = read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        waitpid(pid, nullptr, 0);
        return {-1, e};
    }
    return {pid, 0};
}

JobOutcome outcome_of(int status, bool timed_out, double seconds) {
    JobOutcome o;
    o.seconds = seconds;
    // The timeout flag wins over the wait status, and `code` stays 0: a zero code alone does not
    // mean success.
    if (timed_out) {
        o.kind = JobOutcome::Kind::TimedOut;
    } else if (WIFEXITED(status)) {
        o.kind = JobOutcome::Kind::Exited;
        o.code = WEXITSTATUS(status);
    } else {
        o.kind = JobOutcome::Kind::Signaled;
        o.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return o;
}

// "cannot create run-3.err in /c.runs/local: Permission denied"
std::string cannot_create(const std::string& path, int error) {
    // "out/run.err" gives the directory "out", "run.err" gives "." and "/run.err" gives "/".
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return fmt::format("cannot create {} in {}: {}", path.substr(slash == std::string::npos ? 0 : slash + 1), dir,
                       std::strerror(error));
}

// A child that has been started and not yet reaped. `pid` is also its process group, `pidfd` is -1
// when none could be opened, and `timed_out` means the kill was sent but the child still has to be
// waited for.
struct Running {
    size_t id;
    pid_t pid;
    int pidfd;
    Clock::time_point start;
    double timeout_s;
    bool timed_out = false;
};

// One run_pool call: the workers running, started and reaped in turn.
class Pool {
public:
    Pool(int jobs, const PoolCallbacks& cb) : jobs_(std::max(jobs, 1)), cb_(cb) {}

    bool run() {
        for (;;) {
            if (cb_.interrupt && cb_.interrupt->load()) {
                kill_all();
                if (cb_.tick) cb_.tick(0);
                return false;
            }
            changed_ = false;
            start_jobs();
            if (running_.empty()) break;
            wait();
            reap();
            if (cb_.tick && (changed_ || since(last_tick_) >= cb_.tick_s)) {
                cb_.tick(running_.size());
                last_tick_ = Clock::now();
            }
        }
        if (cb_.tick) cb_.tick(running_.size());
        return true;
    }

private:
    void ended(size_t id, const JobOutcome& o) {
        changed_ = true;
        if (cb_.done && !cb_.done(id, o)) launching_ = false;
    }

    // Fills the free slots.
    void start_jobs() {
        while (launching_ && static_cast<int>(running_.size()) < jobs_) {
            std::optional<Job> job = cb_.next ? cb_.next() : std::nullopt;
            if (!job) break;
            size_t id = next_id_++;
            Spawned s = job->argv.empty() ? Spawned{-1, ENOENT} : spawn_shared(job->argv, job->stderr_path, job->env);
            changed_ = true;
            if (s.pid < 0) {
                JobOutcome o;
                o.kind = JobOutcome::Kind::SpawnFailed;
                o.code = s.spawn_errno;
                // A worker that cannot write its files beside its standard
                // error would fail with nothing to say why: not started.
                if (s.open_failed) o.why = cannot_create(job->stderr_path, s.spawn_errno);
                ended(id, o);
                continue;
            }
            int pidfd = static_cast<int>(syscall(SYS_pidfd_open, s.pid, 0));
            running_.push_back({id, s.pid, pidfd, Clock::now(), job->timeout_s});
        }
    }

    // Sleeps until a worker ends, a deadline passes or it is time to tick.
    void wait() {
        double wait_s = cb_.tick_s > 0 ? cb_.tick_s : 0.5;
        bool have_fds = true;
        std::vector<pollfd> fds;
        for (const Running& r : running_) {
            if (r.timeout_s > 0 && !r.timed_out) wait_s = std::min(wait_s, r.timeout_s - since(r.start));
            if (r.pidfd < 0) have_fds = false;
            fds.push_back({r.pidfd, POLLIN, 0});
        }
        if (!have_fds) wait_s = std::min(wait_s, 0.005);
        int ms = std::max(0, static_cast<int>(wait_s * 1000.0 + 0.999));
        if (poll(fds.data(), fds.size(), ms) < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Collects the workers that ended; kills those past their time limit.
    void reap() {
        for (size_t i = 0; i < running_.size();) {
            Running& r = running_[i];
            int status = 0;
            pid_t w = waitpid(r.pid, &status, WNOHANG);
            if (w == r.pid) {
                if (r.pidfd >= 0) close(r.pidfd);
                JobOutcome o = outcome_of(status, r.timed_out, since(r.start));
                size_t id = r.id;
                running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
                ended(id, o);
                continue;
            }
            if (r.timeout_s > 0 && !r.timed_out && since(r.start) >= r.timeout_s) {
                r.timed_out = true;
                kill(-r.pid, SIGKILL);
            }
            ++i;
        }
    }

    void kill_all() {
        for (Running& r : running_) kill(-r.pid, SIGKILL);
        for (Running& r : running_) {
            waitpid(r.pid, nullptr, 0);
            if (r.pidfd >= 0) close(r.pidfd);
        }
        running_.clear();
    }

    const int jobs_;
    const PoolCallbacks& cb_;
    std::vector<Running> running_;
    size_t next_id_ = 0;
    bool launching_ = true;
    bool changed_ = false;
    Clock::time_point last_tick_ = Clock::now();
};

}  // namespace

bool run_pool(int jobs, const PoolCallbacks& cb) { return Pool(jobs, cb).run(); }

JobOutcome run_command(const std::vector<std::string>& argv, std::string* out, std::string* err,
                       const std::string* in) {
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 || (in && pipe2(in_pipe, O_CLOEXEC) != 0)) {
        JobOutcome o;
        o.kind = JobOutcome::Kind::SpawnFailed;
        o.code = errno;
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) close(fd);
        return o;
    }
    Clock::time_point start = Clock::now();
    Spawned s = spawn(argv, err_pipe[1], out_pipe[1], false, false, true, in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (in) close(in_pipe[0]);
    // The input is fed as the command reads it, beside its output, so a
    // command that writes before it has read everything cannot block us.
    // A command that stops reading ends the input: EPIPE, not SIGPIPE.
    int in_fd = in ? in_pipe[1] : -1;
    size_t fed = 0;
    if (in_fd >= 0 && (s.pid < 0 || in->empty())) {
        close(in_fd);
        in_fd = -1;
    }
    struct sigaction ignore {
    }, kept{};
    ignore.sa_handler = SIG_IGN;
    if (in_fd >= 0) {
        fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
        sigaction(SIGPIPE, &ignore, &kept);
    }
    const bool feeding = in_fd >= 0;
    std::string out_text, err_text;
    if (s.pid >= 0) {
        pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
        int open_fds = 2;
        char buf[4096];
        while (open_fds > 0) {
            if (poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int k = 0; k < 2; ++k) {
                pollfd& f = fds[k];
                if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = read(f.fd, buf, sizeof buf);
                if (n > 0) (k == 0 ? out_text : err_text).append(buf, static_cast<size_t>(n));
                else if (n == 0 || errno != EINTR) {
                    f.fd = -1;
                    --open_fds;
                }
            }
            if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR))) {
                ssize_t n = write(fds[2].fd, in->data() + fed, in->size() - fed);
                if (n > 0) fed += static_cast<size_t>(n);
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || fed == in->size()) {
                    close(fds[2].fd);
                    fds[2].fd = in_fd = -1;
                }
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (feeding) sigaction(SIGPIPE, &kept, nullptr);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (out) *out = std::move(out_text);
    if (err) *err = std::move(err_text);
    if (s.pid < 0) {
        JobOutcome o;
        o.kind = JobOutcome::Kind::SpawnFailed;
        o.code = s.spawn_errno;
        return o;
    }
    int status = 0;
    while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {}
    return outcome_of(status, false, since(start));
}

int available_cores() {
    cpu_set_t set;
    // The affinity mask comes first because it can be narrower than the machine, for example under
    // taskset. The count of online processors is the fallback.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::string describe(const JobOutcome& o) {
    switch (o.kind) {
        case JobOutcome::Kind::Exited: return fmt::format("exit status {}", o.code);
        case JobOutcome::Kind::Signaled: return fmt::format("signal {} ({})", o.code, strsignal(o.code));
        case JobOutcome::Kind::TimedOut: return fmt::format("time limit exceeded after {:.1f} s", o.seconds);
        case JobOutcome::Kind::SpawnFailed:
            return fmt::format("could not start: {}", o.why.empty() ? std::strerror(o.code) : o.why);
    }
    return "?";
}

std::string failure_status(const JobOutcome& o) {
    switch (o.kind) {
        case JobOutcome::Kind::TimedOut: return "timeout";
        case JobOutcome::Kind::Signaled: {
            int s = o.code;
            // Signals outside this list, SIGKILL among them, are reported as "signal", even when
            // the kernel sent them for lack of memory.
            bool crash = s == SIGSEGV || s == SIGABRT || s == SIGBUS || s == SIGFPE || s == SIGILL || s == SIGTRAP;
            return crash ? "crashed" : "signal";
        }
        default: return "error";
    }
}

}  // namespace cellsim::campaign
