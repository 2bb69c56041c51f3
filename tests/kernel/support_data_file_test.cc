// Data files: lookup in the model directories and division into entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/api/kernel_api.h"
#include "support/support.h"

namespace {

const std::string kRoot = std::string(CELLSIM_TEST_FIXTURES) + "/support_data";
const std::string kFirst = kRoot + "/first";
const std::string kSecond = kRoot + "/second";

std::vector<std::string> read_entries(const char* path) {
    KernelList* list = prim_prg_gdf_read(path);
    // Not an ASSERT, since those return without a value and cannot be used in a function that
    // returns one. The null case is therefore handled again below.
    EXPECT_NE(list, nullptr) << path;
    std::vector<std::string> out;
    if (!list) return out;
    for (int i = 0; i < prim_prg_list_size(list); ++i)
        out.emplace_back(static_cast<const char*>(prim_prg_list_access(list, i)));
    // Frees the entries, so they must have been copied into out before this. The list itself is a
    // separate block, released next.
    prim_prg_list_free(list);
    prim_prg_mem_free(list);
    return out;
}

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override { cellsim::support::begin_run({}, {kFirst, kSecond}); }
    void TearDown() override { cellsim::support::end_run(); }
};

TEST_F(DataFiles, EntriesSplitAtWhiteSpaceWithoutComments) {
    EXPECT_EQ(read_entries("values.gdf"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(read_entries("comments.gdf"),
              (std::vector<std::string>{"alpha", "beta", "3", "epsilon"}));  // "delta" follows a '#'
    // An empty file still gives a list, with no entries. Null is kept for files that cannot be
    // read.
    EXPECT_EQ(read_entries("empty.gdf"), std::vector<std::string>{});
}

TEST_F(DataFiles, DirectoriesAreSearchedInOrder) {
    // values.gdf is in both: the first directory wins.
    EXPECT_EQ(read_entries("values.gdf")[0], "1");
    EXPECT_EQ(read_entries("only_second.gdf"), (std::vector<std::string>{"4.5e2", "-7"}));
    // Starting a run again without ending the first replaces the directories, so the order is now
    // reversed and the second copy, starting with "10", is found.
    cellsim::support::begin_run({}, {kSecond, kFirst});
    EXPECT_EQ(read_entries("values.gdf")[0], "10");
}

TEST_F(DataFiles, PathsWithASlashAreTakenAsGiven) {
    EXPECT_EQ(read_entries((kSecond + "/values.gdf").c_str())[0], "10");
    // Not searched: "first/..." relative to the current directory only.
    EXPECT_EQ(prim_prg_gdf_read("first/values.gdf"), nullptr);
}

TEST_F(DataFiles, UnreadableGivesNull) {
    EXPECT_EQ(prim_prg_gdf_read("missing.gdf"), nullptr);
    EXPECT_EQ(prim_prg_gdf_read("nested.gdf"), nullptr);  // a directory
    EXPECT_EQ(prim_prg_gdf_read(""), nullptr);
    EXPECT_EQ(prim_prg_gdf_read(nullptr), nullptr);
    EXPECT_EQ(prim_prg_gdf_read((kRoot + "/none/values.gdf").c_str()), nullptr);
    // TearDown calls end_run once more after this, so a second call in a row has to be harmless.
    cellsim::support::end_run();  // no directories outside a run
    EXPECT_EQ(prim_prg_gdf_read("only_second.gdf"), nullptr);
}

TEST(FindModelFile, ReportsEveryPathTriedAndFallsBackToTheCurrentDirectory) {
    std::vector<std::string> looked;
    // The slash at the end of the second directory must not be doubled in the result. The list of
    // tried paths includes the one that was found, as its last element.
    auto found = cellsim::support::find_model_file("only_second.gdf", {kFirst, kSecond + "/"}, &looked);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, kSecond + "/only_second.gdf");
    EXPECT_EQ(looked, (std::vector<std::string>{kFirst + "/only_second.gdf", kSecond + "/only_second.gdf"}));

    looked.clear();
    EXPECT_FALSE(cellsim::support::find_model_file("missing.gdf", {kFirst}, &looked));
    // After the last directory the bare name is tried in the current directory, so a failed search
    // of one directory lists two paths.
    EXPECT_EQ(looked, (std::vector<std::string>{kFirst + "/missing.gdf", "missing.gdf"}));

    // The bare name relative to the current directory comes last.
    auto cwd = std::filesystem::current_path();
    // The current directory belongs to the whole process. It is restored before the results are
    // asserted, because a failed ASSERT returns at once and would leave later tests in the wrong
    // place.
    ASSERT_EQ(chdir(kFirst.c_str()), 0);
    looked.clear();
    // The current directory now has its own values.gdf, yet the listed directory must win. The
    // following call finds empty.gdf only through the fallback, and passes null because the list
    // of tried paths is optional.
    found = cellsim::support::find_model_file("values.gdf", {kSecond}, &looked);
    auto in_cwd = cellsim::support::find_model_file("empty.gdf", {kSecond}, nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, kSecond + "/values.gdf");
    ASSERT_TRUE(in_cwd);
    EXPECT_EQ(*in_cwd, "empty.gdf");
}

// A relative name with a directory ("data/gaps.txt") is searched like a
// bare one, not taken from wherever the program started; an absolute one
// is taken as it is.
TEST(FindModelFile, RelativePathsWithADirectoryAreSearchedToo) {
    std::vector<std::string> looked;
    // prim_prg_gdf_read differs here: it takes any name with a slash as given, whereas this search
    // joins it to each directory in turn.
    auto found = cellsim::support::find_model_file("second/only_second.gdf", {kFirst, kRoot}, &looked);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, kRoot + "/second/only_second.gdf");
    EXPECT_EQ(looked,
              (std::vector<std::string>{kFirst + "/second/only_second.gdf", kRoot + "/second/only_second.gdf"}));
    looked.clear();
    found = cellsim::support::find_model_file(kSecond + "/values.gdf", {kFirst}, &looked);
    ASSERT_TRUE(found);
    // One entry only: the absolute path was not joined to kFirst first.
    EXPECT_EQ(looked, (std::vector<std::string>{kSecond + "/values.gdf"}));
}

}  // namespace
