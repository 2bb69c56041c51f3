// `cellsim run` as a user or a campaign worker starts it: a fresh process,
// a new results file, the wall time from the spawn to the exit. Two
// `cellsim` binaries (two builds, or one build twice to see the noise)
// alternate run by run, each case N times; the table gives the fastest and
// the median run, the median CPU time and page faults of the process, and
// the ratio old over new. With --free-sync LIB (bench_free_sync, which
// makes fsync and fdatasync free) every case is also run with that
// preload, so the disk's syncs can be told from the process's own cost;
// real results are never written that way.
//
//   bench_run_start --old CELLSIM --new CELLSIM [--reps N] [--dir DIR] [--free-sync LIB]
//
// Pin it to one core (taskset -c K): the runs inherit it. The machine's
// load average is printed before and after.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Case {
    std::string label;
    std::vector<std::string> args;  // after "cellsim run"; --out is added
    bool console_file;              // the run writes <out>.console
};

struct Setting {
    std::string label;
    std::string binary;
    bool free_sync;
};

struct Sample {
    double wall = 0, cpu = 0;
    long faults = 0;
};

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Sample run_once(const Setting& s, const Case& c, const std::string& out, const std::string& free_sync_lib) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".console"}) fs::remove(out + suffix);
    std::vector<std::string> args{s.binary, "run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--out");
    args.push_back(out);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) env.emplace_back(*e);
    if (s.free_sync) env.push_back("LD_PRELOAD=" + free_sync_lib);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) {
        std::fprintf(stderr, "bench_run_start: cannot start %s: %s\n", argv[0], std::strerror(err));
        std::exit(1);
    }
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {}
    Sample r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_run_start: %s run failed (status %d) on case \"%s\"\n", s.binary.c_str(), status,
                     c.label.c_str());
        std::exit(1);
    }
    r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
    r.faults = ru.ru_minflt + ru.ru_majflt;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string old_bin, new_bin, free_sync_lib;
    std::string dir = fs::temp_directory_path().string();
    int reps = 11;
    for (int i = 1; i < argc; ++i) {
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bench_run_start: %s needs a value\n", argv[i]);
                std::exit(2);
            }
            return argv[++i];
        };
        if (std::strcmp(argv[i], "--old") == 0) old_bin = value();
        else if (std::strcmp(argv[i], "--new") == 0) new_bin = value();
        else if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(value().c_str()));
        else if (std::strcmp(argv[i], "--dir") == 0) dir = value();
        else if (std::strcmp(argv[i], "--free-sync") == 0) free_sync_lib = fs::absolute(value()).string();
        else {
            std::fprintf(stderr,
                         "usage: bench_run_start --old CELLSIM --new CELLSIM [--reps N] [--dir DIR] "
                         "[--free-sync LIB]\n");
            return 2;
        }
    }
    if (old_bin.empty() || new_bin.empty()) {
        std::fprintf(stderr, "bench_run_start: --old and --new name the two cellsim binaries\n");
        return 2;
    }
    const std::string src = CELLSIM_SOURCE_DIR;
    const std::string frozen = src + "/tests/fixtures/golden/tarq.toml";
    const std::vector<Case> cases{
        {"frozen default (2 h), no console", {frozen, "--console", "none", "--quiet"}, false},
        {"frozen default (2 h), console file", {frozen, "--quiet"}, true},
        {"frozen default for 1 s (fixed cost)", {frozen, "--duration", "1", "--console", "none", "--quiet"}, false},
        {"scenarios/tarq.toml as run-default.sh", {src + "/scenarios/tarq.toml"}, true},
    };
    std::vector<Setting> settings{{"old", old_bin, false}, {"new", new_bin, false}};
    if (!free_sync_lib.empty()) {
        settings.push_back({"old, syncs free", old_bin, true});
        settings.push_back({"new, syncs free", new_bin, true});
    }
    const fs::path work = fs::path(dir) / ("run-start-bench-" + std::to_string(getpid()));
    fs::create_directories(work);

    std::printf("load average before: %s\n", load_average().c_str());
    std::printf("old: %s\nnew: %s\n%d runs of each, alternating\n\n", old_bin.c_str(), new_bin.c_str(), reps);
    std::printf("%-40s %-16s %9s %9s %9s %7s\n", "case", "setting", "best s", "median s", "cpu s", "faults");
    for (const Case& c : cases) {
        std::vector<std::vector<Sample>> samples(settings.size());
        std::vector<std::string> consoles(settings.size());
        for (int r = 0; r < reps; ++r)
            for (size_t k = 0; k < settings.size(); ++k) {
                const std::string out = (work / ("r" + std::to_string(k) + ".db")).string();
                samples[k].push_back(run_once(settings[k], c, out, free_sync_lib));
                if (c.console_file && r == 0) consoles[k] = read_file(out + ".console");
            }
        std::vector<double> med(settings.size()), best(settings.size());
        for (size_t k = 0; k < settings.size(); ++k) {
            std::vector<double> wall, cpu, faults;
            for (const Sample& s : samples[k]) {
                wall.push_back(s.wall);
                cpu.push_back(s.cpu);
                faults.push_back(static_cast<double>(s.faults));
            }
            med[k] = median(wall);
            best[k] = *std::min_element(wall.begin(), wall.end());
            std::printf("%-40s %-16s %9.4f %9.4f %9.4f %7.0f\n", k == 0 ? c.label.c_str() : "",
                        settings[k].label.c_str(), best[k], med[k], median(cpu), median(faults));
        }
        for (size_t k = 0; k + 1 < settings.size(); k += 2)
            std::printf("%-40s %-16s old/new: %.2fx median, %.2fx best\n", "", settings[k + 1].label.c_str(),
                        med[k] / med[k + 1], best[k] / best[k + 1]);
        for (size_t k = 1; k < settings.size(); ++k)
            if (c.console_file && consoles[k] != consoles[0]) {
                std::fprintf(stderr, "bench_run_start: case \"%s\": the console of %s differs from %s's\n",
                             c.label.c_str(), settings[k].label.c_str(), settings[0].label.c_str());
                return 1;
            }
    }
    std::printf("\nload average after: %s\n", load_average().c_str());
    fs::remove_all(work);
    return 0;
}
