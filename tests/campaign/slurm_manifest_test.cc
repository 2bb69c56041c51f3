// A Slurm submission's manifest read by one array task: the task gets
// exactly its slice of the runs, whether it finds its place in the file
// (the slices line) or reads a manifest without one, with argv text that
// the file escapes (tabs, newlines, backslashes) in every run.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "campaign/slurm_executor.h"
#include "test_support.h"

using namespace cellsim::campaign;
using campaign_test::fresh_dir;
using campaign_test::read_lines;

namespace {

SlurmManifest manifest_of(size_t runs, int tasks) {
    SlurmManifest m;
    m.scenario_path = "/scenarios/a\tb.toml";
    m.overrides = "simulation.duration=10";
    m.tasks = tasks;
    for (size_t i = 0; i < runs; ++i) {
        SlurmManifest::Entry e;
        e.run.run_number = static_cast<int64_t>(3 * i + 1);
        e.run.point = i % 4;
        e.run.replication = static_cast<int64_t>(i / 4);
        e.run.seed = 1000 + i;
        e.run.params = {{"net.queue.Handover Time", "exponential (" + std::to_string(i) + ")"}};
        // Run lines of different lengths, with text the file escapes.
        e.argv = {"cellsim", "run", "x\\y\tz", "--set", "a=" + std::string(i % 9, 'q') + "\nend"};
        e.command = "cellsim run 'x\\y' # " + std::to_string(i);
        m.runs.push_back(e);
    }
    return m;
}

std::vector<std::string> described(const std::vector<SlurmManifest::Entry>& runs, size_t first, size_t last) {
    std::vector<std::string> out;
    for (size_t i = first; i < last; ++i) {
        const SlurmManifest::Entry& e = runs[i];
        std::string s = std::to_string(e.run.run_number) + "|" + std::to_string(e.run.seed) + "|" + e.command;
        for (const std::string& a : e.argv) s += "|" + a;
        for (const auto& p : e.run.params) s += "|" + p.path + "=" + p.value;
        out.push_back(s);
    }
    return out;
}

}  // namespace

TEST(SlurmManifest, EachTaskReadsExactlyItsSliceOfTheRuns) {
    const std::string dir = fresh_dir("manifest");
    struct Case {
        size_t runs;
        int tasks;
    };
    for (const Case c : {Case{1, 1}, Case{5, 1}, Case{7, 3}, Case{10, 10}, Case{1000, 7}, Case{999, 1000}}) {
        const SlurmManifest written = manifest_of(c.runs, c.tasks);
        const std::string path = dir + "/manifest.tsv", older = dir + "/older.tsv";
        written.write(path);
        // The same manifest without the slices line, as an older sweep wrote it.
        {
            std::ofstream out(older, std::ios::binary);
            for (const std::string& line : read_lines(path))
                if (!line.starts_with("slices\t")) out << line << '\n';
        }
        const SlurmManifest whole = SlurmManifest::read(path);
        ASSERT_EQ(described(whole.runs, 0, whole.runs.size()), described(written.runs, 0, written.runs.size()));
        for (const std::string& file : {path, older}) {
            std::vector<std::string> all;
            for (int task = 0; task < written.tasks; ++task) {
                SCOPED_TRACE(file + ": " + std::to_string(c.runs) + " runs, task " + std::to_string(task) + " of " +
                             std::to_string(c.tasks));
                const SlurmManifest part = SlurmManifest::read(file, task);
                const auto [first, last] = written.slice(task);
                const std::vector<std::string> got = described(part.runs, 0, part.runs.size());
                EXPECT_EQ(got, described(written.runs, first, last));
                EXPECT_EQ(part.scenario_path, written.scenario_path);
                EXPECT_EQ(part.overrides, written.overrides);
                all.insert(all.end(), got.begin(), got.end());
            }
            EXPECT_EQ(all, described(written.runs, 0, written.runs.size())) << file;
        }
    }
}
