/*
 * Builds the argument vector of one campaign run and works out where the campaign's files lie. The
 * worker's command and the one shown to users start from the same run_argv words, so both carry
 * the same overrides, parameters and seed. The directory of per-run files is named only after
 * links to the database are followed.
 */
#include "campaign/worker_command.h"

#include <filesystem>

#include "campaign/shell_quote.h"

namespace cellsim::campaign {

std::string self_executable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the /proc path itself is returned instead of an error.
    return ec ? std::string("/proc/self/exe") : p.string();
}

std::vector<std::string> run_argv(const std::string& program, const CampaignSpec& spec, const RunSpec& run) {
    std::vector<std::string> argv{program, "run", spec.scenario_path};
    for (const std::string& o : spec.overrides) {
        argv.push_back("--set");
        argv.push_back(o);
    }
    for (const ParamValue& p : run.params) {
        argv.push_back("--set");
        argv.push_back(p.path + "=" + p.value);
    }
    argv.push_back("--seed");
    argv.push_back(std::to_string(run.seed));
    if (spec.strict) argv.push_back("--strict");
    if (spec.check_decisions) argv.push_back("--check-decisions");
    return argv;
}

std::vector<std::string> with_output(std::vector<std::string> argv, const std::string& out_file) {
    // Each word is copied into a std::string, so the c_str() pointer is needed only during this
    // loop.
    for (const char* a : {"--out", out_file.c_str(), "--quiet", "--console", "none"}) argv.emplace_back(a);
    return argv;
}

std::vector<std::string> worker_argv(const std::string& program, const CampaignSpec& spec, const RunSpec& run,
                                     const std::string& out_file) {
    return with_output(run_argv(program, spec, run), out_file);
}

std::string reproduce_command(const std::string& program, const CampaignSpec& spec, const RunSpec& run) {
    return shell_join(run_argv(program, spec, run));
}

std::string followed_links(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p(path);
    // As many links as the system follows in one path before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        // A path that does not exist, or whose status cannot be read, is no link either and ends
        // the loop unchanged.
        if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the link's own directory: /data/link.db -> c.db gives
        // /data/c.db.
        p = target.is_absolute() ? target : (p.parent_path() / target).lexically_normal();
    }
    return p.string();
}

std::string campaign_dir(const std::string& db_path) {
    std::filesystem::path p(followed_links(db_path));
    // Only a .db ending is replaced; sweep.sqlite becomes sweep.sqlite.runs.
    if (p.extension() == ".db") p.replace_extension(".runs");
    else p += ".runs";
    return p.string();
}

}  // namespace cellsim::campaign
