// Both deliverables loaded into one process: each keeps its own cell_users
// table (through real runs of its models) and distribution cache; the
// dual-mode cell controller resets only the cell_users entries of its grid;
// and the dual-mode plug-in's entry points (state variables by name, the
// capacity entry) answer as listed.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dist/dist_handle.h"
#include "tests/source/tarq_run.h"

namespace {

const char* const tarq_lib = "TARQ_subnet-scenario1";
const char* const dual_lib = "UMTSandTARQ_subnet-scenario1";

struct Plugin {
    std::string path;
    void* handle = nullptr;
    int* cell_users = nullptr;  // the library's own table of 256 counters
    DistHandle* (*load_from_string)(const char*) = nullptr;
};

// The offset of a hidden (non-exported) object in the file's full symbol
// table, 0 when absent. The table is there unless the plug-in was stripped.
uint64_t hidden_symbol_offset(const std::string& path, const char* name) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr)) return 0;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; i++) {
        if (sh[i].sh_type != SHT_SYMTAB) continue;
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sh[i].sh_offset);
        const char* strings = file.data() + sh[sh[i].sh_link].sh_offset;
        for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); k++)
            if (ELF64_ST_TYPE(syms[k].st_info) == STT_OBJECT && std::strcmp(strings + syms[k].st_name, name) == 0)
                return syms[k].st_value;
    }
    return 0;
}

// Opens the plug-in the kernel will load (the same file, so the same copy
// in this process) and finds its table and its loader.
Plugin open_plugin(const char* deliverable) {
    Plugin p;
    p.path = std::string(CELLSIM_PLUGIN_DIR) + "/" + deliverable + ".so";
    p.handle = dlopen(p.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p.handle) return p;
    link_map* map = nullptr;
    const uint64_t offset = hidden_symbol_offset(p.path, "cell_users");
    if (offset != 0 && dlinfo(p.handle, RTLD_DI_LINKMAP, &map) == 0)
        p.cell_users = reinterpret_cast<int*>(map->l_addr + offset);
    p.load_from_string = reinterpret_cast<DistHandle* (*)(const char*)>(dlsym(p.handle, "oms_dist_load_from_string"));
    return p;
}

int sum(const int* table, int from, int to) {
    int s = 0;
    for (int c = from; c < to; c++) s += table[c];
    return s;
}

tarq_test::Run quiet_run(const std::string& fixture, const std::vector<std::string>& sets) {
    return tarq_test::run(tarq_test::fixture(fixture), sets);
}

// One TARQ run, then one dual-mode run, each admitting three calls that
// never end: each run's counts land in its own library's table, and the
// other library's table keeps what it held. The dual-mode run, on a 4 x 4
// grid, resets entries 0 to 15 only.
TEST(BothPlugins, CellUsersTablesStayApart) {
    Plugin tarq = open_plugin(tarq_lib);
    Plugin dual = open_plugin(dual_lib);
    ASSERT_NE(tarq.handle, nullptr) << dlerror();
    ASSERT_NE(dual.handle, nullptr) << dlerror();
    ASSERT_NE(tarq.cell_users, nullptr) << "no cell_users in " << tarq.path << " (stripped?)";
    ASSERT_NE(dual.cell_users, nullptr) << "no cell_users in " << dual.path << " (stripped?)";
    ASSERT_NE(tarq.cell_users, dual.cell_users);

    for (int c = 0; c < 256; c++) tarq.cell_users[c] = 40, dual.cell_users[c] = 50;
    const tarq_test::Run first = quiet_run("tarq_tiny.toml", {});
    ASSERT_EQ(first.results.status, cellsim::RunStatus::Completed);
    EXPECT_EQ(tarq.cell_users[0], 3);
    EXPECT_EQ(sum(tarq.cell_users, 1, 256), 0);  // the first library resets all 256
    EXPECT_EQ(sum(dual.cell_users, 0, 256), 50 * 256);

    const tarq_test::Run second = quiet_run("dual_tiny.toml", {"net.queue.Network Grid Size=4"});
    ASSERT_EQ(second.results.status, cellsim::RunStatus::Completed);
    EXPECT_EQ(sum(dual.cell_users, 0, 16), 3);
    for (int c = 0; c < 16; c++) EXPECT_GE(dual.cell_users[c], 0) << c;
    EXPECT_EQ(sum(dual.cell_users, 16, 256), 50 * 240);  // outside the grid: untouched
    EXPECT_EQ(tarq.cell_users[0], 3);
    EXPECT_EQ(sum(tarq.cell_users, 1, 256), 0);
}

// One run with a network of each library side by side: each cell
// controller counts its three calls in its own library's table.
TEST(BothPlugins, OneRunTwoNetworksTwoTables) {
    Plugin tarq = open_plugin(tarq_lib);
    Plugin dual = open_plugin(dual_lib);
    ASSERT_NE(tarq.cell_users, nullptr);
    ASSERT_NE(dual.cell_users, nullptr);
    cellsim::Scenario sc = cellsim::load_scenario(tarq_test::fixture("tarq_tiny.toml"));
    const cellsim::Scenario other = cellsim::load_scenario(tarq_test::fixture("dual_tiny.toml"));
    sc.sim.libraries.push_back(dual_lib);
    cellsim::Node node = other.nodes.at(0);
    node.name = "dualnet";
    sc.nodes.push_back(node);
    cellsim::Stream stream = other.streams.at(0);
    stream.from.node = stream.to.node = "dualnet";
    sc.streams.push_back(stream);
    testing::internal::CaptureStdout();
    const cellsim::RunResults r = cellsim::run_simulation(sc, cellsim::RunOptions{});
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.status, cellsim::RunStatus::Completed);
    EXPECT_EQ(tarq_test::scalar(r, "net.queue", "accepted users"), 6.0);
    EXPECT_EQ(tarq_test::scalar(r, "dualnet.queue", "accepted users(UMTS)"), 6.0);
    EXPECT_EQ(tarq.cell_users[0], 3);
    EXPECT_EQ(dual.cell_users[0], 3);
}

// Each library's distribution cache hands out its own handles: the same
// text loaded in both gives two handles, and loading it again in one
// library shares that library's handle only.
TEST(BothPlugins, DistributionCachesStayApart) {
    Plugin tarq = open_plugin(tarq_lib);
    Plugin dual = open_plugin(dual_lib);
    ASSERT_NE(dual.load_from_string, nullptr);
    ASSERT_NE(tarq.load_from_string, nullptr);
    ASSERT_NE(dual.load_from_string, tarq.load_from_string);
    DistHandle* in_dual = dual.load_from_string("exponential (4321)");
    DistHandle* in_tarq = tarq.load_from_string("exponential (4321)");
    ASSERT_NE(in_dual, nullptr);
    ASSERT_NE(in_tarq, nullptr);
    EXPECT_NE(in_dual, in_tarq);
    EXPECT_EQ(dual.load_from_string("exponential (4321.0)"), in_dual);
    EXPECT_EQ(in_dual->reference_count, 2);
    EXPECT_EQ(in_tarq->reference_count, 1);
}

// UMTSandTARQ_queue_svar answers QueueState's thirteen names and Type_net and
// Alpha, in declared order, and nothing else; TARQand_source_svar the
// source's eighteen.
TEST(DualPlugin, StateVariablesByName) {
    Plugin dual = open_plugin(dual_lib);
    ASSERT_NE(dual.handle, nullptr);
    using Init = int (*)(void**);
    using Svar = void (*)(void*, const char*, void**);
    using Terminate = void (*)(void);
    const struct {
        const char* model;
        std::vector<const char*> names;
    } models[] = {
        {"UMTSandTARQ_queue",
         {"newcall_total", "newcall_drop", "handover_total", "handover_drop", "call_rcvd_hndl", "grid_size", "cell_nb",
          "unknown_drop", "handover_time_ptr", "next_handover_time", "cell_newcall_drops", "cell_handover_drops",
          "cell_other_calls", "Type_net", "Alpha"}},
        {"TARQand_source",
         {"own_id", "format_str", "start_time", "stop_time", "interarrival_dist_ptr", "pksize_dist_ptr",
          "generate_unformatted", "next_pk_evh", "next_intarr_time", "bits_sent_hndl", "packets_sent_hndl",
          "packet_size_hndl", "interarrivals_hndl", "interarrival_mean", "call_mean", "parents", "fils",
          "cell_nb_scr"}},
    };
    for (const auto& m : models) {
        const std::string model = m.model;
        auto init = reinterpret_cast<Init>(dlsym(dual.handle, (model + "_init").c_str()));
        auto svar = reinterpret_cast<Svar>(dlsym(dual.handle, (model + "_svar").c_str()));
        auto terminate = reinterpret_cast<Terminate>(dlsym(dual.handle, (model + "_terminate").c_str()));
        ASSERT_NE(init, nullptr) << model;
        ASSERT_NE(svar, nullptr) << model;
        ASSERT_NE(terminate, nullptr) << model;
        void* block = nullptr;
        init(&block);
        ASSERT_NE(block, nullptr) << model;
        char* previous = static_cast<char*>(block);  // current_block comes first
        for (const char* name : m.names) {
            void* at = nullptr;
            svar(block, name, &at);
            ASSERT_NE(at, nullptr) << model << ": " << name;
            EXPECT_GT(static_cast<char*>(at), previous) << model << ": " << name;
            previous = static_cast<char*>(at);
        }
        void* none = reinterpret_cast<void*>(1);
        svar(block, "current_block", &none);
        EXPECT_EQ(none, nullptr) << model;
        none = reinterpret_cast<void*>(1);
        svar(block, nullptr, &none);
        EXPECT_EQ(none, nullptr) << model;
        SimI_Mod_State_Ptr = block;
        terminate();
        SimI_Mod_State_Ptr = nullptr;
    }
}

// The capacity entry: the library's own compiled tests on plain counts.
TEST(DualPlugin, CapacityEntry) {
    Plugin dual = open_plugin(dual_lib);
    Plugin tarq = open_plugin(tarq_lib);
    using Entry = int (*)(int, float, float, int, int, float*, float*);
    auto entry = reinterpret_cast<Entry>(dlsym(dual.handle, "cellsim_capacity_dual"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(dlsym(tarq.handle, "cellsim_capacity_dual"), nullptr);
    const struct {
        int type_net;
        float alpha, distance;
        int n_other, n_class0, accept;
        float pmax;  // 0: not checked
    } cases[] = {
        {0, 0.5f, 1000, 0, 37, 1, 0.01317f},   {0, 0.5f, 1000, 0, 38, 0, 0},
        {0, 0.5f, 1000, 99, 0, 1, 0.01631f},   {0, 0.5f, 1000, 100, 0, 0, 0},
        {1, 0.7f, 1000, 0, 182, 1, 0.02026f},  {2, 0.7f, 1000, 0, 183, 0, 0},
        {-1, 0.7f, 1000, 20, 59, 1, 0.01809f}, {1, 0.7f, 1000, 20, 60, 0, 0},
        {1, 0.5f, 100, 0, 1, 1, 2.058e-8f},    {0, 0.5f, 1000, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        float lo = 0, hi = 0;
        EXPECT_EQ(entry(c.type_net, c.alpha, c.distance, c.n_other, c.n_class0, &lo, &hi), c.accept)
            << c.type_net << ": " << c.n_other << " + " << c.n_class0;
        if (c.pmax != 0) {
            EXPECT_NEAR(hi, c.pmax, c.pmax * 3e-4) << c.n_other << " + " << c.n_class0;
        }
        if (c.n_other + c.n_class0 == 0) {
            EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
        } else {
            EXPECT_LE(lo, hi);
        }
    }
    EXPECT_EQ(entry(0, 0.5f, 1000, -1, 3, nullptr, nullptr), -1);
}

}  // namespace
