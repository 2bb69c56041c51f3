// Loading model libraries: what a user sees when one cannot be used.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cellsim/model_library.h"
#include "core/elf_symbols.h"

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
        {"missing library",
         {"core_nosuchlib"},
         "core_probe",
         {"core_nosuchlib", "not found", test_plugin_dir() + "/core_nosuchlib.so", CELLSIM_PLUGIN_DIR}},
        {"missing entry point", {"core_testmodel"}, "core_partial", {"core_partial_svar", "core_testmodel"}},
        {"unknown model", {"core_testmodel"}, "core_nosuchmodel", {"core_nosuchmodel", "core_testmodel"}},
        // The loader's own message names the other release's marker.
        {"other release",
         {"core_oldrelease"},
         "core_probe",
         {"core_oldrelease", "This_File_Was_Compiled_With_Kernel_Release_60"}},
        {"no release marker",
         {"core_nomarker"},
         "core_bare",
         {"core_nomarker", "This_File_Was_Compiled_With_Kernel_Release_70"}},
        // Names, not paths: other directories come through model_dirs.
        {"absolute path",
         {test_plugin_dir() + "/core_testmodel"},
         "core_probe",
         {"is not a library name", "model_dirs"}},
        {"climbing out", {"../test-plugins/core_testmodel"}, "core_probe", {"is not a library name"}},
        {"dot dot", {".."}, "core_probe", {"\"..\" is not a library name"}},
        // A process model is looked up in the library itself, not in the
        // libraries it links to.
        {"C library function as a model", {"core_testmodel"}, "exit", {"\"exit\" is exported by none"}},
    };
    for (const LoadCase& c : cases) {
        const std::string msg = load_error(c);
        for (const std::string& part : c.expected)
            EXPECT_NE(msg.find(part), std::string::npos) << c.what << ": \"" << part << "\" not in: " << msg;
    }
}

// The marker is read from the file: a library without it is refused before
// the system loader runs any of its code.
TEST(CoreLibraries, ReleaseIsCheckedBeforeTheLibraryIsLoaded) {
    unsetenv("CORE_NOMARKER_LOADED");
    EXPECT_THROW(ModelLibrary::open("core_nomarker", {test_plugin_dir()}), ScenarioError);
    EXPECT_EQ(std::getenv("CORE_NOMARKER_LOADED"), nullptr) << "the refused library's constructor ran";
    EXPECT_EQ(referenced_release_markers(test_plugin_dir() + "/core_oldrelease.so"),
              std::vector<std::string>{"This_File_Was_Compiled_With_Kernel_Release_60"});
    EXPECT_TRUE(referenced_release_markers(CELLSIM_TEST_FIXTURES "/tarq_tiny.toml").empty());
}

// The process models named in a scenario's "not exported" message: those
// with all five entry points (core_partial lacks its _svar), read from the
// file.
TEST(CoreLibraries, ExportedProcessModelsAreTheNamesWithAllFiveEntryPoints) {
    EXPECT_EQ(exported_process_models(test_plugin_dir() + "/core_testmodel.so"),
              (std::vector<std::string>{"core_noinit", "core_probe"}));
    EXPECT_EQ(exported_process_models(std::string(CELLSIM_PLUGIN_DIR) + "/TARQ_subnet-scenario1.so"),
              (std::vector<std::string>{"TARQ_queue", "TARQ_source"}));
    EXPECT_TRUE(exported_process_models(CELLSIM_TEST_FIXTURES "/tarq_tiny.toml").empty());
}

TEST(CoreLibraries, TypedLookupFindsOnlyTheLibrarysOwnSymbols) {
    const ModelLibrary& lib = ModelLibrary::open("core_testmodel", {test_plugin_dir()});
    EXPECT_NE(lib.find<double (*)(int)>("link_delay"), nullptr);
    EXPECT_EQ(lib.find<void (*)(int)>("exit"), nullptr);  // the C library's, through a dependency
    EXPECT_EQ(lib.find<void (*)()>("core_no_such_symbol"), nullptr);
    try {
        lib.entry<void (*)()>("core_no_such_symbol");
        FAIL() << "no error";
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("model library \"core_testmodel\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("does not export core_no_such_symbol"), std::string::npos) << e.what();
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

// A stage resolves only among the delay stages: any other symbol (a
// process model, a C library function) would be called with the wrong
// signature.
TEST(CoreLibraries, StagesResolveOnlyAmongTheDelayStages) {
    const struct {
        const char* stage;
        const char* expected;
    } cases[] = {
        {"core_nosuchstage", "link delay stage \"core_nosuchstage\" is not a delay stage"},
        {"core_probe", "link delay stage \"core_probe\" is not a delay stage"},
        {"exit", "link delay stage \"exit\" is not a delay stage (the stages are link_delay and xdsl_link_delay)"},
        // The test model exports link_delay only.
        {"xdsl_link_delay",
         "link delay stage \"xdsl_link_delay\" is exported by none of the libraries (core_testmodel)"},
    };
    for (const auto& c : cases) {
        ScenarioBuilder b(1.0);
        b.probe("a", "m", "");
        b.probe("b", "m", "");
        Link l;
        l.name = "ab";
        l.from_node = "a";
        l.to_node = "b";
        l.delay_stage = c.stage;
        b.sc.links.push_back(l);
        try {
            run_simulation(b.sc, RunOptions{});
            ADD_FAILURE() << c.stage << ": no error";
        } catch (const ScenarioError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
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
