/*
 * Runs headless Chromium as a child process, once per page, and returns the page's DOM with its
 * console messages, or leaves a PNG. The constructor picks the executable and probes it, and a
 * failure there ends up in why_. open() and screenshot() add only their own flags and share
 * load(), which does the run under a new profile. load() does not look at why_, so callers check
 * available() first.
 */
#include "chromium.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "run_cellsim.h"

namespace cellsim_test {

namespace fs = std::filesystem;

namespace {

// Empty PATH entries are skipped, since joining one with the name would give a path relative to
// the working directory.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path p = fs::path(dir) / name;
        if (!dir.empty() && access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "";
}

// Console lines look like `[...:INFO:CONSOLE:12] "text", source: file:///... (12)`.
std::vector<std::string> console_lines(const std::string& err) {
    std::vector<std::string> out;
    std::stringstream lines(err);
    std::string line;
    while (std::getline(lines, line))
        if (line.find(":CONSOLE") != std::string::npos) out.push_back(line);
    return out;
}

}  // namespace

Chromium::Chromium() {
    // A non-empty CELLSIM_CHROMIUM wins over PATH. It is not checked here: a wrong path fails the
    // probe below, with no fallback to PATH.
    if (const char* named = std::getenv("CELLSIM_CHROMIUM"); named && *named) exe_ = named;
    for (const char* name : {"chromium", "chromium-browser"})
        if (exe_.empty()) exe_ = find_on_path(name);
    if (exe_.empty()) {
        why_ = "no chromium on PATH and CELLSIM_CHROMIUM unset (scripts/test.sh installs Debian's chromium)";
        return;
    }
    const fs::path blank = fs::path(testing::TempDir()) /
                           ("cellsim_report_blank_" + std::to_string(getpid()) + ".html");
    // The temporary stream closes at the end of this statement, so the page is on disk before the
    // browser starts.
    std::ofstream(blank) << "<!DOCTYPE html><html><body>ready</body></html>";
    RunSpec spec;
    spec.timeout_s = 60;
    spec.own_group = true;  // the browser's helper processes go with it
    std::vector<std::string> args = flags("probe");
    args.push_back("--dump-dom");
    args.push_back("file://" + blank.string());
    // Status 0 alone is not enough: "ready" in the output shows that the page was loaded and
    // dumped.
    const Outcome o = run_program(exe_, args, spec);
    if (o.status != 0 || o.out.find("ready") == std::string::npos)
        why_ = exe_ + " cannot start (status " + std::to_string(o.status) + "): " + o.err.substr(0, 400);
}

std::vector<std::string> Chromium::flags(const std::string& profile) const {
    // Per test process: ctest runs the tests side by side.
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("cellsim_chromium_" + std::to_string(getpid()) + "_" + profile);
    // Process ids are reused, so a profile left by an earlier process could carry this name.
    fs::remove_all(dir);
    std::vector<std::string> f = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--user-data-dir=" + dir.string(), "--enable-logging=stderr", "--v=0",
                                  // Lets the page's asynchronous rendering finish before the dump.
                                  "--virtual-time-budget=20000"};
    if (geteuid() == 0) f.push_back("--no-sandbox");
    return f;
}

Outcome Chromium::load(const std::string& html_path, std::vector<std::string> extra) {
    // The counter gives each load its own directory: in process 4242 the second load uses
    // cellsim_chromium_4242_2.
    std::vector<std::string> args = flags(std::to_string(++profiles_));
    args.insert(args.end(), extra.begin(), extra.end());
    // fs::absolute needs no existing file, so a "#..." ending passes through into the URL.
    args.push_back("file://" + fs::absolute(html_path).string());
    RunSpec spec;
    spec.timeout_s = 120;
    spec.own_group = true;  // the browser's helper processes go with it
    const Outcome o = run_program(exe_, args, spec);
    // A failed run is recorded but still returned, so callers may get incomplete output.
    EXPECT_EQ(o.status, 0) << o.err;
    return o;
}

Page Chromium::open(const std::string& html_path, const std::vector<std::string>& extra) {
    std::vector<std::string> flags = extra;
    flags.push_back("--dump-dom");
    const Outcome o = load(html_path, flags);
    // The DOM comes on stdout, the console on stderr because of --enable-logging=stderr.
    return {o.out, console_lines(o.err)};
}

void Chromium::screenshot(const std::string& html_path, const std::string& png_path, int width, int height,
                          double scale) {
    // The window size is in CSS pixels: 600 by 400 at scale 2 gives a PNG of 1200 by 800.
    std::vector<std::string> extra = {"--hide-scrollbars",
                                      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                      "--screenshot=" + fs::absolute(png_path).string()};
    if (scale != 1) extra.push_back("--force-device-scale-factor=" + std::to_string(scale));
    const Outcome o = load(html_path, extra);
    EXPECT_TRUE(fs::exists(png_path)) << o.err;
}

}  // namespace cellsim_test
