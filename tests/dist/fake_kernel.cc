/*
 * Serves the kernel's C calls from one shared State: tests set names, refusals and files there,
 * and the calls add what they were asked to it. Lists and their elements come from the heap and
 * are released in two steps, first the elements and then the list block. Call reset before each
 * test's setup, since it wipes whatever was set earlier.
 */
#include "fake_kernel.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "kernel/api/kernel_api.h"

// The elements are heap blocks that free_elements releases with std::free, so whatever is inserted
// must come from malloc.
struct KernelList {
    std::vector<void*> items;
    bool is_name_list = false;
};

struct KernelDistribution {
    std::string name;
    double first;
    int draws = 0;
};

namespace fake_kernel {
namespace {
// Holds the lists not yet freed, which is how free_block tells a list from a plain block.
std::set<KernelList*> lists;
// Keeps handles reachable across resets, because the library's cache may still point to them.
std::vector<KernelDistribution*> dists;

KernelList* new_list() {
    auto* list = new KernelList;
    lists.insert(list);
    ++state().live_lists;
    return list;
}

char* copy(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

Report report(std::initializer_list<const char*> lines) {
    Report r;
    // Building a std::string from a null pointer is undefined, so a null line is recorded as text.
    for (const char* l : lines) r.lines.push_back(l ? l : "(null)");
    return r;
}

void free_block(void* block) {
    auto* list = static_cast<KernelList*>(block);
    // Only the pointer value is compared, so a block that is not a list is never read as one.
    // Deleting a list does not free its elements; callers release or remove those first.
    if (lists.erase(list)) {
        --state().live_lists;
        delete list;
    } else {
        std::free(block);
    }
}

// The list itself stays live and counted until its block is freed.
void free_elements(KernelList* list) {
    for (void* p : list->items) std::free(p);
    list->items.clear();
}
}  // namespace

State& state() {
    static State s;
    return s;
}

void reset(std::vector<std::string> names) {
    // Read before the state is wiped, so run numbers keep rising: the first reset moves from 1 to
    // 2.
    uint64_t next_run = state().run_id + 1;
    int live = state().live_lists;  // the library's cache outlives a reset
    state() = State{};
    state().live_lists = live;
    state().names = std::move(names);
    state().run_id = next_run;
}

}  // namespace fake_kernel

using fake_kernel::state;

extern "C" {

uint64_t prim_sim_run_id(void) { return state().run_id; }

KernelDist prim_dist_load(const char* name, double arg1, double arg2) {
    // Recorded before the checks, so refused loads are seen too.
    state().loads.push_back({name, arg1, arg2});
    bool listed = std::string(name) == "constant";
    for (const auto& n : state().names) listed = listed || n == name;
    // "constant" needs no entry in names, but the refused set can still block it.
    if (!listed || state().refused.count(name)) return nullptr;
    auto* d = new KernelDistribution{name, arg1};
    fake_kernel::dists.push_back(d);
    return d;
}

double prim_dist_outcome(KernelDist dist) {
    if (dist->name == "constant") return dist->first;
    // With first = 5 successive draws give 5, 6, 7.
    return dist->first + dist->draws++;
}

void prim_sim_message(const char* line1, const char* line2) {
    state().messages.push_back(fake_kernel::report({line1, line2}));
}

void prim_sim_end(const char* line1, const char* line2, const char* line3, const char* line4) {
    state().ends.push_back(fake_kernel::report({line1, line2, line3, line4}));
}

void prim_prg_odb_print_minor(const char* line, ...) {
    fake_kernel::Report r;
    va_list ap;
    va_start(ap, line);
    // The arguments must end with a null pointer, which stops the loop and is not recorded.
    for (const char* l = line; l; l = va_arg(ap, const char*)) r.lines.push_back(l);
    va_end(ap);
    state().minor_warnings.push_back(r);
}

KernelList* prg_str_decomp(const char* text, const char* delimiters) {
    KernelList* list = fake_kernel::new_list();
    std::string token;
    for (const char* p = text;; ++p) {
        // The terminator acts as a last delimiter, so the final token is stored before the loop
        // ends. Runs of delimiters yield no empty tokens: with a space as delimiter, "a  b" gives
        // two.
        if (*p == '\0' || std::strchr(delimiters, *p)) {
            if (!token.empty()) list->items.push_back(fake_kernel::copy(token));
            token.clear();
            if (*p == '\0') break;
        } else {
            token += *p;
        }
    }
    return list;
}

int prg_list_size(KernelList* list) { return static_cast<int>(list->items.size()); }

void* prg_list_access(KernelList* list, int index) {
    // Counted before the range check, so a probe past the end counts as well.
    if (list->is_name_list) ++state().name_list_probes;
    if (index < 0 || index >= static_cast<int>(list->items.size())) return nullptr;
    return list->items[index];
}

void prg_list_free(KernelList* list) { fake_kernel::free_elements(list); }
void prg_mem_free(void* block) { fake_kernel::free_block(block); }

KernelList* prg_tfile_name_list_get(int kind) {
    state().name_list_kinds.push_back(kind);
    KernelList* list = fake_kernel::new_list();
    list->is_name_list = true;
    for (const auto& n : state().names) list->items.push_back(fake_kernel::copy(n));
    return list;
}

KernelList* prim_prg_list_create(void) { return fake_kernel::new_list(); }
int prim_prg_list_size(KernelList* list) { return prg_list_size(list); }
void* prim_prg_list_access(KernelList* list, int index) { return prg_list_access(list, index); }

// The list takes over the element. Any position other than the tail marker must lie between 0 and
// the size.
void prim_prg_list_insert(KernelList* list, void* element, int position) {
    if (position == PRIM_LIST_POS_TAIL) list->items.push_back(element);
    else list->items.insert(list->items.begin() + position, element);
}

// Ownership of the element passes to the caller, and later elements move down by one index.
void* prim_prg_list_remove(KernelList* list, int index) {
    if (index < 0 || index >= static_cast<int>(list->items.size())) return nullptr;
    void* element = list->items[index];
    list->items.erase(list->items.begin() + index);
    return element;
}

void prim_prg_list_free(KernelList* list) { fake_kernel::free_elements(list); }
void prim_prg_mem_free(void* block) { fake_kernel::free_block(block); }

KernelList* prim_prg_gdf_read(const char* path) {
    auto it = state().files.find(path);
    // An unknown path returns null before a list is created, so the live count is unchanged.
    if (it == state().files.end()) return nullptr;
    KernelList* list = fake_kernel::new_list();
    for (const auto& entry : it->second) list->items.push_back(fake_kernel::copy(entry));
    return list;
}

}  // extern "C"
