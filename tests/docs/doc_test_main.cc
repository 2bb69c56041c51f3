// Runs the marked blocks of one document of one language in a scratch
// directory (doc_blocks.h says how blocks are marked).
//
//   doc_test_runner DOC LANG SCRATCH SOURCE_DIR CELLSIM_DIR
//
// LANG sh starts a fresh SCRATCH (a copy of the shipped scenarios/ in it, as
// in a checkout) and runs the shell blocks in document order; python and r
// then run that document's Python or R blocks in the same directory, with
// the first of /usr/bin's and PATH's interpreter that has every package the
// blocks use, and exit 77 (skipped) where none has. Every block must exit
// with status 0, and one followed by an output block must print what it
// quotes.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "doc_blocks.h"

namespace fs = std::filesystem;
using cellsim::doctest::DocBlock;

namespace {

constexpr int kSkipped = 77;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int exit_status(int raw) { return raw == -1 ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Runs a command quietly; its exit status.
int quiet(const std::string& command) { return exit_status(std::system((command + " >/dev/null 2>&1").c_str())); }

bool on_path(const std::string& command) { return quiet("command -v " + quoted(command)) == 0; }

std::string file_suffix(const std::string& lang) { return lang == "sh" ? ".sh" : lang == "python" ? ".py" : ".R"; }

// The interpreters to try for a language, best first: the system's own
// (where Debian's python3-pandas or r-cran-* serve it; a pyenv or conda
// python3 first on PATH often lacks them), then the one on PATH.
std::vector<std::string> candidates(const std::string& lang) {
    const std::string exe = lang == "python" ? "python3" : "Rscript";
    std::vector<std::string> found;
    for (const std::string& c : {"/usr/bin/" + exe, exe})
        if (on_path(c)) found.push_back(c);
    return found;
}

// The packages an interpreter lacks of those the blocks use, or "".
std::string missing_in(const std::string& exe, const std::string& lang, const std::vector<DocBlock>& blocks) {
    std::string missing;
    std::vector<std::string> seen;
    for (const DocBlock& b : blocks) {
        const auto uses = lang == "python" ? cellsim::doctest::python_imports(b.text)
                                           : cellsim::doctest::r_packages(b.text);
        for (const std::string& u : uses) {
            if (std::find(seen.begin(), seen.end(), u) != seen.end()) continue;
            seen.push_back(u);
            const std::string probe = lang == "python" ? quoted(exe) + " -c " + quoted("import " + u)
                                                       : quoted(exe) + " -e " +
                                                             quoted("if (!requireNamespace(\"" + u +
                                                                    "\", quietly = TRUE)) quit(status = 1)");
            if (quiet(probe) != 0) missing += (missing.empty() ? "" : ", ") + u;
        }
    }
    return missing;
}

// The first candidate interpreter that has every package the blocks use;
// "" and what is missing (in each candidate) when none has.
std::string interpreter_for(const std::string& lang, const std::vector<DocBlock>& blocks, std::string& missing) {
    const auto found = candidates(lang);
    if (found.empty()) {
        missing = std::string(lang == "python" ? "python3" : "Rscript") + " is not on PATH";
        return "";
    }
    std::string why;
    for (const std::string& exe : found) {
        const std::string lacks = missing_in(exe, lang, blocks);
        if (lacks.empty()) return exe;
        why += (why.empty() ? "" : "; ") + lacks + " in " + exe;
    }
    missing = "not installed: " + why;
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: doc_test_runner DOC sh|python|r SCRATCH SOURCE_DIR CELLSIM_DIR\n";
        return 2;
    }
    const fs::path doc = argv[1], scratch = argv[3], source = argv[4], bin = argv[5];
    const std::string lang = argv[2];
    const std::string name = fs::relative(doc, source).string();
    std::vector<DocBlock> all;
    try {
        all = cellsim::doctest::marked_blocks(read_file(doc), name);
    } catch (const cellsim::doctest::DocError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::vector<DocBlock> blocks;
    for (const DocBlock& b : all)
        if (b.lang == lang) blocks.push_back(b);

    std::string interpreter = "sh -e";
    if (lang == "sh") {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::copy(source / "scenarios", scratch / "scenarios", fs::copy_options::recursive);
    } else {
        if (blocks.empty()) {
            std::cout << name << ": no marked " << lang << " blocks\n";
            return 0;
        }
        if (!fs::is_directory(scratch)) {
            std::cerr << scratch << " is missing: the document's sh test makes it\n";
            return 1;
        }
        std::string missing;
        interpreter = interpreter_for(lang, blocks, missing);
        if (interpreter.empty()) {
            std::cout << name << ": " << lang << " blocks skipped, " << missing << "\n";
            return kSkipped;
        }
    }

    const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    setenv("MPLBACKEND", "Agg", 1);  // matplotlib without a display
    int failures = 0, n = 0;
    for (const DocBlock& b : blocks) {
        ++n;
        const std::string where = name + ":" + std::to_string(b.line);
        std::string absent;
        for (const std::string& c : b.needs)
            if (!on_path(c)) absent += (absent.empty() ? "" : ", ") + c;
        if (!absent.empty()) {
            std::cout << where << ": skipped, not on PATH: " << absent << "\n";
            continue;
        }
        const fs::path script = scratch / (".doc-block-" + std::to_string(n) + file_suffix(lang));
        const fs::path out = scratch / (".doc-block-" + std::to_string(n) + ".out");
        std::ofstream(script, std::ios::binary) << b.text;
        const auto start = std::chrono::steady_clock::now();
        const int status = exit_status(std::system(("cd " + quoted(scratch.string()) + " && " + interpreter + " " +
                                                    quoted(script.filename().string()) + " >" +
                                                    quoted(out.filename().string()) + " 2>&1 </dev/null")
                                                       .c_str()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string output = read_file(out);
        // R's plot functions without a device open write Rplots.pdf unasked.
        const bool stray_plot = lang == "r" && fs::exists(scratch / "Rplots.pdf");
        if (stray_plot) fs::remove(scratch / "Rplots.pdf");
        char took[32];
        std::snprintf(took, sizeof took, "%.1f s", seconds);
        if (status != 0) {
            ++failures;
            std::cout << where << ": FAILED with status " << status << " (" << took << ")\n"
                      << "--- block\n"
                      << b.text << "--- output\n"
                      << output << "---\n";
        } else if (stray_plot) {
            ++failures;
            std::cout << where << ": the block plotted into Rplots.pdf: open a named device (png(\"FILE\")) first\n";
        } else if (b.has_expected && !cellsim::doctest::output_matches(b.expected, output)) {
            ++failures;
            std::cout << where << ": the output differs from the one quoted at line " << b.expected_line << "\n"
                      << "--- quoted\n"
                      << b.expected << "--- output\n"
                      << output << "---\n";
        } else {
            std::cout << where << ": ok (" << took << (b.hidden ? ", not shown in the document" : "") << ")\n";
        }
    }
    std::cout << name << ": " << n - failures << " of " << n << " " << lang << " blocks ran as written\n";
    return failures == 0 ? 0 : 1;
}
