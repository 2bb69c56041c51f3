// Memory categories: registration, allocation with the init procedure,
// and the counts a leak report reads.
#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/api/kernel_api.h"
#include "support/memory_counts.h"

namespace {

// Exercises category memory through the kernel API and checks each outcome against the counts from
// category_usage(). mark() is the init procedure of one category and g_inits tallies its calls,
// which shows whether it ran per block or per allocation. usage_of() looks a category up by name;
// since registrations are found that way, each test registers names of its own.
struct Block {
    int current_block;
    double value;
};

int g_inits = 0;
void mark(void* p) {
    ++g_inits;
    static_cast<Block*>(p)->current_block = 42;
}

// A copy: category_usage() returns a fresh vector each call.
std::optional<cellsim::support::for_tests::CategoryUsage> usage_of(
    const std::vector<cellsim::support::for_tests::CategoryUsage>& all, const std::string& name) {
    // Stays empty when no entry carries the name.
    std::optional<cellsim::support::for_tests::CategoryUsage> found;
    for (const auto& u : all)
        if (u.name == name) found = u;  // the newest of that name
    return found;
}

TEST(Categories, RegistrationRefusesBadArgumentsWithoutTouchingTheHandle) {
    // Starts null so that a write by any of the refused registrations shows in the check below.
    VosT_Cm_Obj handle = nullptr;
    EXPECT_EQ(Vos_Catmem_Register(nullptr, 16, Vos_Vnop, &handle), -1);
    EXPECT_EQ(Vos_Catmem_Register("zero", 0, Vos_Vnop, &handle), -1);
    EXPECT_EQ(Vos_Catmem_Register("negative", -8, Vos_Vnop, &handle), -1);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(Vos_Catmem_Register("no handle", 8, Vos_Vnop, nullptr), -1);
}

TEST(Categories, BlocksAreInitialisedAndCounted) {
    VosT_Cm_Obj handle = nullptr;
    ASSERT_EQ(Vos_Catmem_Register("proc state vars (test_model)", sizeof(Block), mark, &handle), 0);
    ASSERT_NE(handle, nullptr);

    // Reset here so the tally covers just the two allocations below: 1 + 3 blocks give 4 init
    // calls, where one call per allocation would give 2.
    g_inits = 0;
    auto* one = static_cast<Block*>(Vos_Catmem_Alloc(handle, 1));
    auto* three = static_cast<Block*>(Vos_Catmem_Alloc(handle, 3));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(g_inits, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(three[i].current_block, 42);
    // Callers cast the block to their own struct, so it must suit any ordinary type.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % alignof(std::max_align_t), 0u);
    three[2].value = 1.5;  // the whole run of blocks is usable

    auto u = usage_of(cellsim::support::for_tests::category_usage(), "proc state vars (test_model)");
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->block_size, static_cast<int>(sizeof(Block)));
    EXPECT_EQ(u->allocated, 4u);
    EXPECT_EQ(u->live, 4u);

    // The pointer to the first block releases the whole run: live drops from 4 to 1, while
    // allocated is cumulative and stays at 4. The null release changes neither.
    Vos_Catmem_Dealloc(three);
    Vos_Catmem_Dealloc(nullptr);
    auto after = usage_of(cellsim::support::for_tests::category_usage(), "proc state vars (test_model)");
    EXPECT_EQ(after->allocated, 4u);
    EXPECT_EQ(after->live, 1u);  // the leak a report would show
    Vos_Catmem_Dealloc(one);
    EXPECT_EQ(usage_of(cellsim::support::for_tests::category_usage(), "proc state vars (test_model)")->live, 0u);

    EXPECT_EQ(Vos_Catmem_Alloc(handle, 0), nullptr);
    EXPECT_EQ(Vos_Catmem_Alloc(handle, -1), nullptr);
    EXPECT_EQ(Vos_Catmem_Alloc(nullptr, 1), nullptr);
}

TEST(Categories, ANameRegisteredTwiceGivesSeparateCategories) {
    VosT_Cm_Obj first = nullptr, second = nullptr;
    ASSERT_EQ(Vos_Catmem_Register("shared name", 8, Vos_Vnop, &first), 0);
    // The differing block size lets the loop below tell the two entries apart. A null init
    // procedure is accepted too.
    ASSERT_EQ(Vos_Catmem_Register("shared name", 24, nullptr, &second), 0);
    EXPECT_NE(first, second);
    void* a = Vos_Catmem_Alloc(first, 1);
    void* b = Vos_Catmem_Alloc(second, 2);
    auto all = cellsim::support::for_tests::category_usage();
    int seen = 0;
    for (const auto& u : all) {
        if (u.name != "shared name") continue;
        ++seen;
        EXPECT_EQ(u.live, u.block_size == 8 ? 1u : 2u);
    }
    EXPECT_EQ(seen, 2);
    Vos_Catmem_Dealloc(a);
    Vos_Catmem_Dealloc(b);
}

TEST(Categories, ADoubleReleaseIsReportedAndIgnored) {
    VosT_Cm_Obj handle = nullptr;
    ASSERT_EQ(Vos_Catmem_Register("double release", 32, Vos_Vnop, &handle), 0);
    void* block = Vos_Catmem_Alloc(handle, 1);
    // Stays live throughout, so a repeated release that wrongly lowered the count would give 0
    // instead of 1 at the end.
    void* keep = Vos_Catmem_Alloc(handle, 1);
    Vos_Catmem_Dealloc(block);
    int not_ours = 0;
    testing::internal::CaptureStderr();
    Vos_Catmem_Dealloc(block);
    Vos_Catmem_Dealloc(&not_ours);
    std::string err = testing::internal::GetCapturedStderr();
    // One line for each refused release: the block already released and the address of a local
    // variable.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("not a live category block"), std::string::npos) << err;
    EXPECT_EQ(usage_of(cellsim::support::for_tests::category_usage(), "double release")->live, 1u);
    Vos_Catmem_Dealloc(keep);
}

}  // namespace
