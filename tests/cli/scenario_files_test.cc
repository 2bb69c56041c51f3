// A scenario away from its files: a packet format, process model or model
// library that is not found is a scenario error when the scenario is loaded
// (status 2), printed once, with where it was looked for and the two ways
// to reach it; `run` and `sweep` start nothing. A shipped scenario copied
// elsewhere finds the shipped packet format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_cellsim.h"

namespace fs = std::filesystem;
using namespace cellsim_test;

namespace {

const std::string fixtures = CELLSIM_TEST_FIXTURES;

// The one-cell fixture in `dir`, its process model name replaced by `source`
// and its own packet format left out (the models name "call").
std::string study_scenario(const std::string& dir, const std::string& source = "TARQ_source") {
    std::string text = read_file(fixtures + "/tarq_tiny.toml");
    const std::string process = "process = \"TARQ_source\"";
    text.replace(text.find(process), process.size(), "process = \"" + source + "\"");
    const std::string format = "[packet_formats.call]";
    const size_t at = text.find(format);
    text.erase(at, text.find('\n', text.find("fields", at)) + 1 - at);
    const std::string path = dir + "/study.toml";
    std::ofstream(path) << text;
    return path;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct MissingCase {
    const char* name;
    const char* source;              // the process model the scenario names
    std::vector<std::string> set;    // --set options
    const char* what;                // the message's words for what is missing, once in it
    std::vector<std::string> parts;  // more of the message; "{dir}" is the scenario's directory
};

const MissingCase missing_cases[] = {
    {"packet_format",
     "TARQ_source",
     {"net.source.Packet Format=callx"},
     "packet format \"callx\" (\"Packet Format\") is not found",
     {"study.toml:", "module 'net.source'", "no [packet_formats.callx]", "looked in: {dir}, ", "/scenarios)",
      "keep callx.pkformat.toml beside the scenario (in {dir})",
      "or name the directory that holds it in [simulation] model_dirs"}},
    {"process_model",
     "TARQ_sourcex",
     {},
     "process model \"TARQ_sourcex\" is exported by none of the libraries",
     {"study.toml:", "module 'net.source'", "TARQ_subnet-scenario1 (",
      "TARQ_subnet-scenario1.so; its process models: 'TARQ_queue', 'TARQ_source')", "did you mean 'TARQ_source'?",
      "name the library in [simulation] libraries",
      "keep its file beside the scenario (in {dir}), or name the directory that holds it in [simulation] model_dirs",
      "libraries are looked for in: ", ", {dir})"}},
    {"library",
     "TARQ_source",
     {"simulation.libraries=TARQ_nosuch"},
     "model library \"TARQ_nosuch\" not found",
     {"study.toml:", "[simulation] libraries", "looked for:\n", "\n  {dir}/TARQ_nosuch.so\n",
      "keep TARQ_nosuch.so beside the scenario (in {dir}), or name the directory that holds it in [simulation] "
      "model_dirs"}},
};

class Missing : public testing::TestWithParam<MissingCase> {};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

std::string with_dir(std::string part, const std::string& dir) {
    for (size_t at = part.find("{dir}"); at != std::string::npos; at = part.find("{dir}")) part.replace(at, 5, dir);
    return part;
}

}  // namespace

TEST_P(Missing, IsAScenarioErrorPrintedOnceThatSaysWhereAndHow) {
    const MissingCase& c = GetParam();
    const std::string dir = fs::canonical(fresh_dir(std::string("files_") + c.name)).string();
    const std::string scenario = study_scenario(dir, c.source);
    const std::string work = fresh_dir(std::string("files_") + c.name + "_work");
    struct Command {
        const char* name;
        std::vector<std::string> args;
    };
    const Command commands[] = {
        {"run", {"run", scenario, "--out", work + "/r.db"}},
        {"sweep", {"sweep", scenario, "--vary", "net.queue.Network Grid Size=1,2", "--out", work + "/c.db"}},
    };
    for (const Command& cmd : commands) {
        std::vector<std::string> args = cmd.args;
        for (const std::string& s : c.set) {
            args.push_back("--set");
            args.push_back(s);
        }
        const Outcome o = run_cellsim(args, in_dir(work));
        SCOPED_TRACE(std::string(cmd.name) + ": " + o.err);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(occurrences(o.err, c.what), 1u);
        for (const std::string& part : c.parts) EXPECT_NE(o.err.find(with_dir(part, dir)), std::string::npos) << part;
        EXPECT_EQ(o.err.find("error at"), std::string::npos) << "a run started";
        EXPECT_TRUE(fs::is_empty(work)) << "files were written";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Missing, testing::ValuesIn(missing_cases),
                         [](const testing::TestParamInfo<MissingCase>& i) { return std::string(i.param.name); });

// The two ways the message names, and the shipped format: each makes the
// scenario of the packet-format case run.
TEST(ScenarioFiles, AFormatBesideTheScenarioInModelDirsOrShippedIsFound) {
    const std::string format = "fields = { remain = \"int\", distance = \"double\", service = \"int\" }\n";
    struct Way {
        const char* name;
        const char* format_name;
        const char* file;  // under the scenario's directory; empty: none written
        std::vector<std::string> set;
    } ways[] = {
        {"beside", "callx", "callx.pkformat.toml", {}},
        {"model_dirs", "callx", "formats/callx.pkformat.toml", {"simulation.model_dirs=formats"}},
        {"shipped", "call", "", {}},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        const std::string dir = fresh_dir(std::string("files_way_") + w.name);
        const std::string scenario = study_scenario(dir);
        if (*w.file) {
            fs::create_directories(fs::path(dir + "/" + w.file).parent_path());
            std::ofstream(dir + "/" + w.file) << format;
        }
        std::vector<std::string> args{
            "run",   scenario,      "--set",     std::string("net.source.Packet Format=") + w.format_name,
            "--out", dir + "/r.db", "--console", "none"};
        for (const std::string& s : w.set) {
            args.push_back("--set");
            args.push_back(s);
        }
        const Outcome o = run_cellsim(args, in_dir(dir));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find("completed:"), std::string::npos) << o.err;
    }
}

// The README's study: a shipped campaign copied to a directory of its own
// runs as it does from scenarios/, and find-model says which format it uses.
TEST(ScenarioFiles, ACopiedShippedScenarioRunsWithTheShippedFormat) {
    const std::string dir = fresh_dir("files_copied_shipped");
    fs::copy_file(std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml", dir + "/tarq-load.toml");
    const Outcome o = run_cellsim({"sweep", dir + "/tarq-load.toml", "--set", "simulation.duration=200", "--set",
                                   "simulation.warmup=0", "--vary", "load=60", "--reps", "1", "--out", dir + "/c.db"},
                                  in_dir(dir));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("1 completed, 0 failed"), std::string::npos) << o.err;
    const Outcome f = run_cellsim({"find-model", "call", dir + "/tarq-load.toml"});
    EXPECT_EQ(f.out, std::string(CELLSIM_SOURCE_DIR) + "/scenarios/call.pkformat.toml\n") << f.err;
}
