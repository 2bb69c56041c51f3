// Both built plug-ins in one process: each carries its own copy of the
// distribution support, so their caches never share a handle, and each
// exports exactly the distribution operations of its list.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dist/dist_handle.h"

namespace {

struct Plugin {
    void* handle = nullptr;
    DistHandle* (*load_from_string)(const char*) = nullptr;
    double (*outcome)(DistHandle*) = nullptr;
};

Plugin open_plugin(const std::string& deliverable) {
    Plugin p;
    const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" + deliverable + ".so";
    p.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p.handle) {
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        return p;
    }
    p.load_from_string = reinterpret_cast<DistHandle* (*)(const char*)>(dlsym(p.handle, "oms_dist_load_from_string"));
    p.outcome = reinterpret_cast<double (*)(DistHandle*)>(dlsym(p.handle, "oms_dist_outcome"));
    return p;
}

const char* const deliverables[] = {"TARQ_subnet-scenario1", "UMTSandTARQ_subnet-scenario1"};

TEST(DistInBothPlugins, CachesAreSeparate) {
    Plugin first = open_plugin(deliverables[0]);
    Plugin second = open_plugin(deliverables[1]);
    ASSERT_NE(first.load_from_string, nullptr);
    ASSERT_NE(second.load_from_string, nullptr);
    ASSERT_NE(first.load_from_string, second.load_from_string);  // two copies, not one shared

    DistHandle* a = first.load_from_string("exponential (30)");
    DistHandle* b = second.load_from_string("exponential (30)");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->reference_count, 1);
    EXPECT_EQ(b->reference_count, 1);

    // Sharing still works within each library, and stays there.
    EXPECT_EQ(first.load_from_string("exponential (30.0)"), a);
    EXPECT_EQ(a->reference_count, 2);
    EXPECT_EQ(b->reference_count, 1);
    EXPECT_GE(first.outcome(a), 0.0);
    EXPECT_GE(second.outcome(b), 0.0);
}

TEST(DistInBothPlugins, ExportEveryListedOperationAndHideTheRest) {
    std::ifstream list(std::string(CELLSIM_SOURCE_DIR) + "/dist/exports.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) names.push_back(line);
    ASSERT_GE(names.size(), 17u);
    for (const char* deliverable : deliverables) {
        Plugin p = open_plugin(deliverable);
        ASSERT_NE(p.handle, nullptr);
        for (const auto& name : names) EXPECT_NE(dlsym(p.handle, name.c_str()), nullptr) << deliverable << ": " << name;
        // Internal helpers stay hidden.
        EXPECT_EQ(dlsym(p.handle, "_Z16dist_cache_holdsPK10DistHandle"), nullptr) << deliverable;
    }
}

}  // namespace
