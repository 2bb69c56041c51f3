// cellsim find-model: plug-ins, packet-format files, formats a scenario
// defines itself, and the places looked when nothing is found.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_cellsim.h"

using namespace cellsim_test;

namespace {
const std::string full = std::string(CELLSIM_TEST_FIXTURES) + "/scenario_full/full.toml";
}

TEST(FindModel, FindsFilesFormatsAndPlugins) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // standard output
    };
    const Case cases[] = {
        {{"find-model", "signal", full},
         std::string(CELLSIM_TEST_FIXTURES) + "/scenario_full/formats/signal.pkformat.toml\n"},
        {{"find-model", "empty.pkformat.toml", full},
         std::string(CELLSIM_TEST_FIXTURES) + "/scenario_full/formats/empty.pkformat.toml\n"},
        {{"find-model", "call", full}, full + ":9:1: [packet_formats.call]\n"},  // shadows formats/call.pkformat.toml
        {{"find-model", "TARQ_subnet-scenario1", full},
         std::string(CELLSIM_PLUGIN_DIR) + "/TARQ_subnet-scenario1.so\n"},
        // The shipped default scenario's directory holds the call format.
        {{"find-model", "call"}, std::string(CELLSIM_SOURCE_DIR) + "/scenarios/call.pkformat.toml\n"},
    };
    for (const Case& c : cases) {
        Outcome o = run_cellsim(c.args, in_dir(CELLSIM_TEST_FIXTURES));
        EXPECT_EQ(o.status, 0) << c.args[1] << "\n" << o.err;
        EXPECT_EQ(o.out, c.expected);
    }
}

TEST(FindModel, NotFoundListsEveryPlaceLookedAndExitsOne) {
    Outcome o = run_cellsim({"find-model", "nowhere.gdf", full}, in_dir(fresh_dir("find_model")));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    for (const std::string& dir : {std::string(CELLSIM_TEST_FIXTURES) + "/scenario_full",
                                   std::string(CELLSIM_TEST_FIXTURES) + "/scenario_full/formats"})
        EXPECT_NE(o.err.find(dir + "/nowhere.gdf\n"), std::string::npos) << dir << "\n" << o.err;
    // The plug-in directory is searched for plug-ins only, as a run does:
    // a data file there is one the run never reads.
    EXPECT_EQ(o.err.find(std::string(CELLSIM_PLUGIN_DIR) + "/nowhere.gdf\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(std::string(CELLSIM_PLUGIN_DIR) + "/nowhere.gdf.so"), std::string::npos) << o.err;

    Outcome bad = run_cellsim({"find-model", "x", std::string(CELLSIM_TEST_FIXTURES) + "/bad/no_nodes.toml"});
    EXPECT_EQ(bad.status, 2);
}
