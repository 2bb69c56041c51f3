// C ABI of the support libraries: prg lists and strings, kernel lists,
// memory and data files, vos memory categories, thread data and error
// reports. Adapters only; the work is in kernel/support/.
#include <new>

#include "random/random.h"
#include "kernel/api/kernel_api.h"
#include "support/categories.h"
#include "support/data_file.h"
#include "support/error_report.h"
#include "support/kernel_list.h"
#include "support/prg_memory.h"
#include "support/run_state.h"
#include "support/text_split.h"
#include "support/thread_data.h"

namespace sup = cellsim::support;

extern "C" {

// ---- prg lists and strings ------------------------------------------------

// A null text has no tokens; null delimiters split nothing.
KernelList* prg_str_decomp(const char* text, const char* delimiters) {
    try {
        if (!text) return sup::alloc_list();
        return sup::text_list(sup::split_at(text, delimiters ? delimiters : ""));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int prg_list_size(KernelList* list) { return sup::list_size(list); }
void* prg_list_access(KernelList* list, int index) { return sup::list_access(list, index); }
void prg_list_free(KernelList* list) { sup::list_free_elements(list); }
void prg_mem_free(void* block) { sup::release(block); }

// 15: the kernel distributions, sorted; 13: the run's packet formats; any
// other kind: an empty list. A new list on every call.
KernelList* prg_tfile_name_list_get(int kind) {
    try {
        if (kind == PRG_TFILE_DISTRIBUTION) return sup::text_list(cellsim::random::distribution_names());
        if (kind == PRG_TFILE_PACKET_FORMAT) return sup::text_list(sup::run_packet_format_names());
        return sup::alloc_list();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- kernel lists, memory, data files ------------------------------------

KernelList* prim_prg_list_create(void) { return sup::alloc_list(); }
int prim_prg_list_size(KernelList* list) { return sup::list_size(list); }
void* prim_prg_list_access(KernelList* list, int index) { return sup::list_access(list, index); }
void prim_prg_list_insert(KernelList* list, void* element, int position) { sup::list_insert(list, element, position); }
void* prim_prg_list_remove(KernelList* list, int index) { return sup::list_remove(list, index); }
void prim_prg_list_free(KernelList* list) { sup::list_free_elements(list); }
void* prim_prg_mem_alloc(size_t bytes) { return sup::alloc_block(bytes); }
void prim_prg_mem_free(void* block) { sup::release(block); }

KernelList* prim_prg_gdf_read(const char* path) {
    if (!path) return nullptr;
    try {
        auto entries = sup::read_data_file(path);
        return entries ? sup::text_list(*entries) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- memory categories ----------------------------------------------------

int Vos_Catmem_Register(const char* category_name, int block_size, VosT_Init_Proc init, VosT_Cm_Obj* handle) {
    if (!handle) return -1;
    VosCategory* c = sup::register_category(category_name, block_size, init);
    if (!c) return -1;
    *handle = c;
    return 0;
}
void* Vos_Catmem_Alloc(VosT_Cm_Obj handle, int count) { return sup::category_alloc(handle, count); }
void Vos_Catmem_Dealloc(void* block) { sup::category_dealloc(block); }
void Vos_Vnop(void*) {}

// ---- thread data ------------------------------------------------------------

// One simulation thread: the models take the single record.
int VosS_Mt_Multiple_Threads = 0;
void* VosS_Single_Thread_Local_Data_Ptr = &sup::g_main_thread_record;
uint32_t VosS_Thread_Data_Key = sup::kThreadDataKey;

void* TlsGetValue(uint32_t key) {
    if (key != sup::kThreadDataKey) return nullptr;
    try {
        return sup::calling_thread_record();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- error reports and the program's end ----------------------------------

const char* VosI_Package_String = "vos";
const char* VosS_Fstack_Abnml_Err_String = "function stack corrupted: records removed below the current one";
const char* VosS_Fstack_Std_Err_String = "function stack imbalance: a callee left a record behind";

// The stack shown is the one the models keep (the frames are not given).
void Vos_Error_Print(int severity, const char* package, const char* error, const char* line1, const char* line2) {
    try {
        std::vector<std::string> details;
        if (line1) details.emplace_back(line1);
        if (line2) details.emplace_back(line2);
        const VosT_Fstack* s = sup::model_stack();
        uint32_t depth = s ? s->depth : 0;
        sup::print_error_report(
            sup::error_report_lines(severity, package, error, nullptr, details, depth,
                                    s ? sup::stack_lines(depth, s->table) : std::vector<std::string>{}));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "cellsim: %s error: %s\n", package ? package : "kernel", error ? error : "");
    }
}

void Vos_Error_Print_Fstack_Size(int severity, const char* package, const char* error, const char* label,
                                 int /*unused*/, uint32_t depth, VosT_Fcall_Record* const* frames) {
    try {
        sup::print_error_report(
            sup::error_report_lines(severity, package, error, label, {}, depth, sup::stack_lines(depth, frames)));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "cellsim: %s error: %s\n", package ? package : "kernel", error ? error : "");
    }
}

void Vos_End_Program(void) { sup::end_program(); }
}
