// prg and kernel lists, string decomposition, tagged blocks and the
// model-file name lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/api/kernel_api.h"
#include "support/memory_counts.h"
#include "support/support.h"

namespace {

// Checks the list, string-splitting, tagged-memory and name-list calls through the same prg and
// prim entry points that models use. texts() copies a list's elements, read as C strings, into a
// vector for comparison, and release() then frees the elements and the list. Most checks of
// ownership rest on live_prg_blocks(), which must return to its starting value once a test has
// freed what it was given.
std::vector<std::string> texts(KernelList* list) {
    std::vector<std::string> out;
    for (int i = 0; i < prg_list_size(list); ++i) out.emplace_back(static_cast<const char*>(prg_list_access(list, i)));
    return out;
}

// Frees as the models do: elements, then the list.
void release(KernelList* list) {
    // The elements go first because they are reached through the list; this call leaves the list
    // itself allocated, so it needs its own release.
    prg_list_free(list);
    prg_mem_free(list);
}

// Each character of delims is a delimiter by itself; the string is not matched as a whole.
struct DecompCase {
    const char* text;
    const char* delims;
    std::vector<std::string> tokens;
};

// Neighbouring delimiters yield no empty tokens: "uniform((2,,6))" split at " (,)" gives uniform,
// 2 and 6. A text of delimiters alone gives an empty list, and an empty delimiter set leaves the
// text as one token.
TEST(StrDecomp, SplitsAtAnyDelimiterAndDropsEmptyTokens) {
    const DecompCase cases[] = {
        {"exponential (300)", " (,)", {"exponential", "300"}},
        {"normal (1, 4)", " (,)", {"normal", "1", "4"}},
        {"  uniform((2,,6))  ", " (,)", {"uniform", "2", "6"}},
        {"scripted (dur.gdf)", " (,)", {"scripted", "dur.gdf"}},
        {"constant", " (,)", {"constant"}},
        {"", " (,)", {}},
        {" (,) ", " (,)", {}},
        {"a:b;c", ":;", {"a", "b", "c"}},
        {"no delimiters here", "", {"no delimiters here"}},
    };
    for (const auto& c : cases) {
        KernelList* list = prg_str_decomp(c.text, c.delims);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(texts(list), c.tokens) << '"' << c.text << '"';
        release(list);
    }
    // A null text still yields a list that the caller must release.
    KernelList* none = prg_str_decomp(nullptr, " ");
    EXPECT_EQ(prg_list_size(none), 0);
    release(none);
    // Compared with zero, not with an earlier reading, so it also needs every earlier test in the
    // process to have released its blocks.
    EXPECT_EQ(cellsim::support::for_tests::live_prg_blocks(), 0u);
}

TEST(KernelLists, InsertAccessRemoveByPositionCode) {
    uint64_t live_before = cellsim::support::for_tests::live_prg_blocks();
    KernelList* list = prim_prg_list_create();
    // Elements come from the prg allocator because freeing the list hands them back to it; foreign
    // memory would be refused.
    auto text = [](const char* s) {
        char* p = static_cast<char*>(prim_prg_mem_alloc(std::strlen(s) + 1));
        std::strcpy(p, s);
        return p;
    };
    prim_prg_list_insert(list, text("b"), PRIM_LIST_POS_TAIL);
    prim_prg_list_insert(list, text("d"), PRIM_LIST_POS_TAIL);
    // From b, d the positions act on the list as it then stands: 0 gives a, b, d and 2 gives a, b,
    // c, d.
    prim_prg_list_insert(list, text("a"), 0);
    prim_prg_list_insert(list, text("c"), 2);
    prim_prg_list_insert(list, text("e"), 4);   // n: the end
    prim_prg_list_insert(list, text("0"), -1);  // the head
    EXPECT_EQ(texts(list), (std::vector<std::string>{"0", "a", "b", "c", "d", "e"}));

    // A refused insert leaves the element with the caller, so one block serves both attempts and
    // is freed here. With six elements, 6 is the last position an insert accepts.
    char* refused = text("x");
    prim_prg_list_insert(list, refused, 7);
    prim_prg_list_insert(list, refused, -3);
    EXPECT_EQ(prim_prg_list_size(list), 6);
    prim_prg_mem_free(refused);

    EXPECT_STREQ(static_cast<char*>(prim_prg_list_access(list, PRIM_LIST_POS_TAIL)), "e");
    // The size itself is a valid place to insert but not to read: the elements sit at 0 to 5.
    EXPECT_EQ(prim_prg_list_access(list, 6), nullptr);
    EXPECT_EQ(prim_prg_list_access(list, -3), nullptr);
    EXPECT_EQ(prg_list_access(list, 100), nullptr);

    // Removal passes the element to the caller, who must free it.
    void* c = prim_prg_list_remove(list, 3);
    EXPECT_STREQ(static_cast<char*>(c), "c");
    prim_prg_mem_free(c);
    void* last = prim_prg_list_remove(list, PRIM_LIST_POS_TAIL);
    EXPECT_STREQ(static_cast<char*>(last), "e");
    prim_prg_mem_free(last);
    // Two removals leave four elements, so 4 is now past the end.
    EXPECT_EQ(prim_prg_list_remove(list, 4), nullptr);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"0", "a", "b", "d"}));

    prim_prg_list_free(list);
    EXPECT_EQ(prim_prg_list_size(list), 0);
    prim_prg_list_insert(list, text("again"), PRIM_LIST_POS_TAIL);  // an emptied list is still usable
    EXPECT_EQ(prim_prg_list_size(list), 1);
    release(list);
    EXPECT_EQ(cellsim::support::for_tests::live_prg_blocks(), live_before);
}

TEST(KernelLists, NullListIsEmptyAndInert) {
    EXPECT_EQ(prg_list_size(nullptr), 0);
    EXPECT_EQ(prim_prg_list_access(nullptr, 0), nullptr);
    EXPECT_EQ(prim_prg_list_remove(nullptr, 0), nullptr);
    // These last three calls return nothing to check; the test passes if they come back without
    // crashing.
    prim_prg_list_insert(nullptr, nullptr, PRIM_LIST_POS_TAIL);
    prg_list_free(nullptr);
    prg_mem_free(nullptr);
}

TEST(PrgMemory, BlocksAreAlignedAndForeignOrTwiceReleasedPointersAreRefused) {
    uint64_t live_before = cellsim::support::for_tests::live_prg_blocks();
    // A request for zero bytes still gives a distinct, counted block that has to be released.
    void* zero = prim_prg_mem_alloc(0);
    void* big = prim_prg_mem_alloc(1000);
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_NE(zero, big);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % alignof(std::max_align_t), 0u);
    std::memset(big, 0xab, 1000);
    EXPECT_EQ(cellsim::support::for_tests::live_prg_blocks(), live_before + 2);
    prim_prg_mem_free(zero);
    // Allocated by the prim call and freed by the prg one: both work on the same blocks and the
    // same count.
    prg_mem_free(big);
    EXPECT_EQ(cellsim::support::for_tests::live_prg_blocks(), live_before);

    // A list whose element the caller made with malloc: freeing the
    // elements reports it instead of corrupting the heap.
    KernelList* list = prim_prg_list_create();
    void* foreign = std::malloc(8);
    prim_prg_list_insert(list, foreign, PRIM_LIST_POS_TAIL);
    testing::internal::CaptureStderr();
    prim_prg_list_free(list);
    prim_prg_mem_free(zero);  // released already
    std::string err = testing::internal::GetCapturedStderr();
    // One line for the malloc element and one for the repeated release.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    // The refused element leaves the list all the same, and its memory stays with the test, which
    // frees it below.
    EXPECT_EQ(prim_prg_list_size(list), 0);
    prg_mem_free(list);
    std::free(foreign);
    EXPECT_EQ(cellsim::support::for_tests::live_prg_blocks(), live_before);
}

TEST(NameLists, DistributionsPacketFormatsAndOtherKinds) {
    KernelList* dists = prg_tfile_name_list_get(PRG_TFILE_DISTRIBUTION);
    std::vector<std::string> names = texts(dists);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* n : {"constant", "erlang", "exponential", "normal", "poisson", "uniform", "weibull"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    // Ties the list to the loader: a name that is listed but cannot be loaded fails here.
    for (const auto& n : names) EXPECT_NE(prim_dist_load(n.c_str(), 1, 1), nullptr) << n;

    // A fresh list on each call: freeing one leaves the next intact.
    KernelList* again = prg_tfile_name_list_get(PRG_TFILE_DISTRIBUTION);
    // Both lists are live at this point, so different addresses prove separate lists.
    EXPECT_NE(again, dists);
    release(dists);
    EXPECT_EQ(texts(again), names);
    release(again);

    // Packet format names belong to the current run: they appear after begin_run() and are gone
    // after end_run().
    cellsim::support::begin_run({"call", "signal"}, {});
    KernelList* formats = prg_tfile_name_list_get(PRG_TFILE_PACKET_FORMAT);
    EXPECT_EQ(texts(formats), (std::vector<std::string>{"call", "signal"}));
    release(formats);
    cellsim::support::end_run();
    formats = prg_tfile_name_list_get(PRG_TFILE_PACKET_FORMAT);
    EXPECT_EQ(prg_list_size(formats), 0);
    release(formats);

    // A kind without names gives an empty list, not null, so callers can release it as usual.
    for (int kind : {0, 14, 16, -1}) {
        KernelList* l = prg_tfile_name_list_get(kind);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(prg_list_size(l), 0) << kind;
        release(l);
    }
}

}  // namespace
