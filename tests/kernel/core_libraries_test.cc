// Loading model libraries: what a user sees when one cannot be used.
#include <gtest/gtest.h>

#include "core_test_helpers.h"

using namespace cellsim;
using namespace cellsim::testing;

namespace {

struct LoadCase {
    const char* what;
    std::vector<std::string> libraries;
    std::string process;
    std::vector<std::string> expected;  // parts of the error message
};

std::string load_error(const LoadCase& c) {
    ScenarioBuilder b(1.0);
    b.sc.sim.libraries = c.libraries;
    b.probe("n", "m", "", c.process);
    try {
        run_simulation(b.sc, RunOptions{});
    } catch (const ScenarioError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(CoreLibraries, UnusableLibrariesAreScenarioErrors) {
    const LoadCase cases[] = {
        {"missing library", {"core_nosuchlib"}, "core_probe",
         {"core_nosuchlib", "not found", test_plugin_dir() + "/core_nosuchlib.so", CELLSIM_PLUGIN_DIR}},
        {"missing entry point", {"core_testmodel"}, "core_partial", {"core_partial_svar", "core_testmodel"}},
        {"unknown model", {"core_testmodel"}, "core_nosuchmodel", {"core_nosuchmodel", "core_testmodel"}},
        // The loader's own message names the other release's marker.
        {"other release", {"core_oldrelease"}, "core_probe",
         {"core_oldrelease", "This_File_Was_Compiled_With_Kernel_Release_60"}},
        {"no release marker", {"core_nomarker"}, "core_bare",
         {"core_nomarker", "This_File_Was_Compiled_With_Kernel_Release_70"}},
    };
    for (const LoadCase& c : cases) {
        const std::string msg = load_error(c);
        for (const std::string& part : c.expected)
            EXPECT_NE(msg.find(part), std::string::npos) << c.what << ": \"" << part << "\" not in: " << msg;
    }
}

TEST(CoreLibraries, ModelsResolveInTheScenariosLibraryOrderAndLoadOnce) {
    ScenarioBuilder b(1.0);
    b.probe("n", "m", "begin: scalar one 1");
    RunResults first = run_simulation(b.sc, RunOptions{});
    RunResults second = run_simulation(b.sc, RunOptions{});  // cached library, fresh state
    ASSERT_EQ(first.status, RunStatus::Completed);
    ASSERT_EQ(second.status, RunStatus::Completed);
    ASSERT_EQ(second.library_versions.size(), 1u);
    EXPECT_EQ(second.library_versions[0].first, "core_testmodel");
    EXPECT_NE(second.library_versions[0].second.find("core_testmodel.so"), std::string::npos);
    EXPECT_EQ(first.scalars.size(), second.scalars.size());
}

TEST(CoreLibraries, MissingDelayStageIsAScenarioError) {
    ScenarioBuilder b(1.0);
    b.probe("a", "m", "");
    b.probe("b", "m", "");
    Link l;
    l.name = "ab";
    l.from_node = "a";
    l.to_node = "b";
    l.delay_stage = "core_nosuchstage";
    b.sc.links.push_back(l);
    try {
        run_simulation(b.sc, RunOptions{});
        FAIL() << "no error";
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("core_nosuchstage"), std::string::npos) << e.what();
    }
}

TEST(CoreLibraries, SearchPathStartsWithThePluginDirectory) {
    Scenario sc;
    sc.sim.model_dirs = {"/somewhere"};
    std::vector<std::string> path = model_search_path(sc);
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), CELLSIM_PLUGIN_DIR);
    EXPECT_EQ(path.back(), "/somewhere");
    EXPECT_EQ(plugin_file_name("TARQ_subnet-scenario1"), "TARQ_subnet-scenario1.so");
}
