// Two model libraries in one process keep their own per-library state:
// the same model loaded from two plug-ins registers its category once in
// each and counts calls in its own label cells.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/fcall_record.h"
#include "support/memory_counts.h"

namespace {

using InitFn = int (*)(void**);
using TerminateFn = void (*)(void);

struct Plugin {
    void* handle = nullptr;
    InitFn init = nullptr;
    TerminateFn terminate = nullptr;
};

Plugin open_plugin(const char* file) {
    Plugin p;
    p.handle = dlopen((std::string(CELLSIM_PLUGIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (p.handle == nullptr) return p;
    p.init = reinterpret_cast<InitFn>(dlsym(p.handle, "toy_init"));
    p.terminate = reinterpret_cast<TerminateFn>(dlsym(p.handle, "toy_terminate"));
    return p;
}

int toy_categories() {
    int n = 0;
    for (const auto& c : cellsim::support::for_tests::category_usage())
        if (c.name == "proc state vars (toy)") ++n;
    return n;
}

// The record of the entry point just returned from stays in slot 0.
const VosT_Fcall_Record& last_record() { return pm_thread_fstack()->records[0]; }

TEST(LibraryIsolation, EachLibraryKeepsItsOwnLabelCellsAndCategory) {
    Plugin one = open_plugin("cellsim_toy_models.so");
    Plugin two = open_plugin("cellsim_toy_models_copy.so");
    ASSERT_NE(one.init, nullptr) << dlerror();
    ASSERT_NE(two.init, nullptr) << dlerror();
    ASSERT_EQ(pm_thread_fstack()->depth, 0u);

    void* blocks[3] = {};
    ASSERT_EQ(one.init(&blocks[0]), -1);
    ASSERT_EQ(one.init(&blocks[1]), -1);
    const VosT_Label_Cell* cell_one = last_record().cell;
    EXPECT_EQ(last_record().call_count, 2);
    EXPECT_EQ(toy_categories(), 1);

    ASSERT_EQ(two.init(&blocks[2]), -1);
    EXPECT_NE(last_record().cell, cell_one);
    EXPECT_STREQ(last_record().cell->label, "toy_init (gen_state_pptr)");
    EXPECT_EQ(last_record().call_count, 1);  // its own count, not the first library's
    EXPECT_EQ(toy_categories(), 2);          // its own category handle was still 0
    EXPECT_EQ(cell_one->call_count, 2);

    TerminateFn owner[3] = {one.terminate, one.terminate, two.terminate};
    for (int i = 0; i < 3; ++i) {
        SimI_Mod_State_Ptr = blocks[i];
        owner[i]();
    }
    SimI_Mod_State_Ptr = nullptr;
    EXPECT_EQ(pm_thread_fstack()->depth, 0u);
}

}  // namespace
